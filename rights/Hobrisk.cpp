/*
 * Sets up the program's start: library path options, settings read from the [Configuration]
 * section of the settings file, the language-specific resource and help files, and removal of
 * saved layouts. Main ties these together. It claims the single instance, initialises the file
 * system object with the settings file, deletes layouts when asked, loads the resource strings and
 * shows the main window. Every way out leaves an exit code in Program.
 */
#include "rights/Hobrisk.h"

#include "lib/ExitCodes.h"
#include "lib/ProgramInstance.h"
#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/clsResStrs.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPropertiesAddIn.h"
#include "platform/fs/PathText.h"
#include "platform/process/Process.h"
#include "platform/rt/App.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "rights/frmMain.h"

namespace rights {

namespace P = mdlProperties;

void UseProgramOptions() {
    P::Options& o = P::GetOptions();
    // The options are reset to their defaults first so that no earlier setting survives; only the
    // fields below differ.
    o = P::Options();
    o.layoutUserPrefix = false;
    o.layoutFilePrefix = QStringLiteral("Layout_");
    o.resStrFolder.clear();
    o.countryCode = &GetCountryCode;
    P::UseFourPathMacros();
}

QString GetIniFile() { return P::GetIniFile(); }

QString ReadSetting(const QString& key) { return mdlIniFile::ReadIni(GetIniFile(), QStringLiteral("Configuration"), key); }

QString GetCountryCode() { return ReadSetting(QStringLiteral("Country")); }

namespace {
// The file of the country, else of 044, else the critical message.
QString languageFile(const QString& what, const QString& stem, const QString& ext) {
    clsFso& fso = P::GetFso();
    const QString base = P::GetResStrPath() + P::GetExeName() + stem;
    // The country code is used exactly as read, so an empty Country setting first looks for the
    // name with no code, then falls back to 044.
    const QString first = base + GetCountryCode() + ext;
    if (fso.FileExists(first)) return first;
    const QString second = base + QStringLiteral("044") + ext;
    if (fso.FileExists(second)) return second;
    rt::MsgBox(what + QStringLiteral(":' ") + second + QStringLiteral("' does not exist!"), rt::vbCritical,
               rt::ErrorTitle(P::GetExeName(), QString(), QStringLiteral("Main")));
    return {};
}
} // namespace

QString GetResourceFile() { return languageFile(QStringLiteral("Resourcenfile"), QStringLiteral("."), QString()); }

QString GetHelpFile() { return languageFile(QStringLiteral("Helpfile"), QStringLiteral("_"), QStringLiteral(".chm")); }

QString GetPicturePath() { return fs::StripTrailingSeps(P::GetAddInPath()); }

void DeleteLayoutFiles() {
    clsFso& fso = P::GetFso();
    const QString folder = fso.BuildPath(P::GetComDocsAddInPath(), QStringLiteral("Layout"));
    if (fso.FolderExists(folder)) fso.DeleteFiles(folder + QStringLiteral("\\*.*"), false, 148);
}

Program::Program() = default;
Program::~Program() = default;

bool Main(const QStringList& args, Program& program) {
    // exitMissing stays the code for each early false return that sets no other code, such as a
    // missing resource or help file or a failed string load.
    program.exitCode = lib::exitMissing;
    try {
        program.instance = std::make_unique<proc::SingleInstance>(P::GetExeName());
        if (!lib::TakeProgramInstance(*program.instance, P::GetExeName())) {
            program.exitCode = lib::exitRunning;
            return false;
        }
        P::GetFso().Initialize(GetIniFile());
        // InStr returns a 1-based position, so > 0 means /-l occurs anywhere in an argument,
        // compared without regard to case; one match is enough.
        for (const QString& a : args)
            if (rt::InStr(a, QStringLiteral("/-l"), rt::Compare::Text) > 0) {
                DeleteLayoutFiles();
                break;
            }
        const QString resources = GetResourceFile();
        if (resources.isEmpty()) return false;
        const QString help = GetHelpFile();
        if (help.isEmpty()) return false;
        if (!clsResStrs::Shared().Load(resources)) return false;
        rt::App().helpFile = help;
        program.form = std::make_unique<frmMain>();
        program.form->ShowModeless();
        program.exitCode = lib::exitDone;
        return true;
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, QStringLiteral("Main"));
        program.exitCode = lib::exitFailed;
        return false;
    }
}

} // namespace rights
