/*
 * Starts Yorvane and supplies the settings it reads from marbrin.cfg. Main takes a single-instance
 * hold, parses the command line into Program().switches and requires an fn switch. It then
 * installs Yorvane's library options, sets up Yorvane.ini and loads the resource file, and opens
 * the main window modelessly. Each early exit sets Program().exitCode and, after the hold is
 * taken, releases it. The getters reread [MARBRIN] through GetCfgFile on every call, and
 * UseYorvaneForms installs ExpandPathMacros as the library's path-macro expander.
 */
#include "dnc/Yorvane/YorvaneMain.h"

#include <QStringList>

#include "dnc/Yorvane/frmMain.h"
#include "lib/ExitCodes.h"
#include "lib/ProgramInstance.h"
#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/clsResStrs.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "platform/fs/PathText.h"
#include "platform/fs/Platform.h"
#include "platform/process/Process.h"
#include "platform/rt/App.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/rt/Variant.h"

namespace yorvane {

namespace {

const QString kProgram = QStringLiteral("Yorvane");

QString cfg(const QString& key) { return mdlIniFile::ReadIni(GetCfgFile(), QStringLiteral("MARBRIN"), key); }

QString inProgramFolder(const QString& name) {
    const QString folder = mdlProperties::GetAddInPath();
    return folder + fs::SeparatorOf(folder) + name;
}

// Replaces every occurrence of the macro (text compare) when it occurs.
QString replaceMacro(const QString& text, const QString& macro, const QString& value) {
    // InStr returns 0 when the macro is absent, and the text then comes back untouched. Otherwise
    // every occurrence from position 1 is replaced, since the count -1 has no limit.
    if (rt::InStr(text, macro, rt::Compare::Text) == 0) return text;
    return rt::Replace(text, macro, value, 1, -1, rt::Compare::Text);
}

QString environmentFolder(const QString& name) {
    QString v = fs::Environ(name);
    // A value containing '~' is passed through the file object's LongPath; any other value is
    // returned as read.
    if (v.contains(u'~')) v = mdlProperties::GetFso().LongPath(v);
    return v;
}

} // namespace

ProgramState& Program() {
    // A function-local static: one state for the whole run, created on the first call.
    static ProgramState state;
    return state;
}

QString Switch(const QString& name) { return Program().switches.value(name); }

SwitchTable ReadCommandLine(const QString& commandLine) {
    SwitchTable table;
    // Example: "/fn Job1 /f C:\x.nc /FN other /v" gives fn="Job1" and f="C:\x.nc". The later FN is
    // ignored, and "v" is dropped because it has no blank after its name. A '/' inside a value
    // also splits it.
    for (const QString& raw : commandLine.split(u'/')) {
        const QString piece = rt::Trim(raw);
        if (piece.isEmpty()) continue;
        const int blank = piece.indexOf(u' ');
        if (blank < 0) continue;
        const QString name = rt::LCase(rt::Trim(piece.left(blank)));
        const QString value = rt::Trim(piece.mid(blank + 1));
        if (!table.contains(name)) table.insert(name, value);
    }
    return table;
}

void UseYorvaneForms() {
    mdlProperties::GetOptions().pathMacroExpander = &ExpandPathMacros;
    // The library's [MARBRIN] getters (the record's recordset options) read marbrin.cfg.
    mdlProperties::UseManagerConfigAsHostIniFile();
    // The shared options are read, three flags are changed and the options are written back, so
    // every other option keeps its value.
    clsResStrs::Options o = clsResStrs::Shared().GetOptions();
    o.loadAppends = true;
    o.missingFileIsError = true;
    o.retrimKey = true;
    clsResStrs::Shared().SetOptions(o);
}

bool Main(const QString& commandLine) {
    try {
        ProgramState& p = Program();
        // Starts as exitDone; each early exit below overwrites it.
        p.exitCode = lib::exitDone;
        p.instance = std::make_unique<proc::SingleInstance>(kProgram);
        // If another instance holds the name, this run ends with exitRunning. Only the hold object
        // is dropped; EndProgram is not called.
        if (!lib::TakeProgramInstance(*p.instance, kProgram)) {
            p.instance.reset();
            p.exitCode = lib::exitRunning;
            return false;
        }
        p.switches = ReadCommandLine(commandLine);
        // Without fn there is no job to send. The run ends with the usage code after EndProgram
        // releases the hold.
        if (!p.switches.contains(QStringLiteral("fn"))) {
            EndProgram();
            p.exitCode = lib::exitUsage;
            return false;
        }
        // An f switch holding the literal "$(files(1))", in any case, is emptied as if no file had
        // been given.
        if (p.switches.contains(QStringLiteral("f")) &&
            rt::LCase(p.switches.value(QStringLiteral("f"))) == QStringLiteral("$(files(1))"))
            p.switches[QStringLiteral("f")] = QString();

        // The library options are set before the settings file and the resource strings are used,
        // because clsResStrs::Load runs with the options set here.
        UseYorvaneForms();
        clsFso& fso = mdlProperties::GetFso();
        const QString settings = mdlProperties::GetComDocsAddInPath();
        p.settingsFile = settings + fs::SeparatorOf(settings) + kProgram + QStringLiteral(".ini");
        fso.Initialize(p.settingsFile);
        rt::App().helpFile = GetHelpFile();

        p.resourceFile = GetResourceFile();
        // An empty name means GetResourceFile has already shown its box. A failed Load also ends
        // with exitMissing.
        if (p.resourceFile.isEmpty() || !clsResStrs::Shared().Load(p.resourceFile)) {
            EndProgram();
            p.exitCode = lib::exitMissing;
            return false;
        }
        p.form = new frmMain();
        p.form->setAttribute(Qt::WA_DeleteOnClose);
        p.form->ShowModeless();
        // From here the window's Form_Unload calls EndProgram and quits the application.
        return p.form != nullptr && p.form->Loaded();
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, QStringLiteral("Main"), true);
        // Any error shows a box, releases the state and sets exitFailed.
        EndProgram();
        Program().exitCode = lib::exitFailed;
        return false;
    }
}

void EndProgram() {
    ProgramState& p = Program();
    p.resourceFile.clear();
    // The pointer is only cleared; the form was created with WA_DeleteOnClose. exitCode is left as
    // it is.
    p.form = nullptr;
    p.instance.reset();
}

// ---- settings ---------------------------------------------------------------------------

QString GetCfgFile() {
    const QString docs = mdlProperties::GetComDocsAppPath();
    return docs + fs::SeparatorOf(docs) + QStringLiteral("marbrin.cfg");
}

int32_t GetOpenRecordsetOptions() { return rt::RoundToLong(rt::Val(cfg(QStringLiteral("OpenRecordsetOptions")))); }

QString GetCountryCode() {
    const QString text = cfg(QStringLiteral("Country"));
    bool ok = false;
    // Examples: "44" gives "044", "49.6" gives "050", "-7" gives "-007", and "de" is returned
    // unchanged because it is not a number.
    const double v = rt::Trim(text).toDouble(&ok);
    if (!ok) return text;
    const int32_t n = rt::RoundToLong(v);
    return n < 0 ? QStringLiteral("-%1").arg(-static_cast<qint64>(n), 3, 10, QChar(u'0'))
                 : QStringLiteral("%1").arg(n, 3, 10, QChar(u'0'));
}

int32_t GetSubFolderCount() {
    const QString text = cfg(QStringLiteral("SubFolderCount"));
    if (text.isEmpty()) return -1;
    // Text that is not empty is converted with rt::Val and rounded.
    return rt::RoundToLong(rt::Val(text));
}

QString GetDbNameCurrent() { return cfg(QStringLiteral("DbNameCurrent")); }

QString GetResourceFile() {
    clsFso& fso = mdlProperties::GetFso();
    // The country file is tried first, then the .044 file. Only when both are missing is a
    // critical box shown naming the second one, and the empty result makes Main end with
    // exitMissing.
    const QString first = inProgramFolder(kProgram + u'.' + GetCountryCode());
    if (fso.FileExists(first)) return first;
    const QString second = inProgramFolder(kProgram + QStringLiteral(".044"));
    if (fso.FileExists(second)) return second;
    rt::MsgBox(QStringLiteral("Resourcen file:' ") + second + QStringLiteral("' does not exist!"),
               rt::vbCritical | rt::vbSystemModal, rt::ErrorTitle(kProgram, kProgram, QStringLiteral("Main")));
    return {};
}

QString GetHelpFile() {
    clsFso& fso = mdlProperties::GetFso();
    // Same search as GetResourceFile with "_<code>.chm" names, but with no message.
    const QString first = inProgramFolder(kProgram + u'_' + GetCountryCode() + QStringLiteral(".chm"));
    if (fso.FileExists(first)) return first;
    const QString second = inProgramFolder(kProgram + QStringLiteral("_044.chm"));
    if (fso.FileExists(second)) return second;
    return {};
}

QString ExpandPathMacros(const QString& text) {
    QString s = text;
    // Each stage has its own catch. A failing stage leaves the text as the previous stage made it,
    // and the later stages still run.
    try {
        s = mdlProperties::ExpandStandardPathMacros(s, mdlProperties::MacroAll);
    } catch (const std::exception&) {}
    try {
        if (rt::InStr(s, QStringLiteral("$(Temp)"), rt::Compare::Text) > 0)
            s = replaceMacro(s, QStringLiteral("$(Temp)"), environmentFolder(QStringLiteral("Temp")));
    } catch (const std::exception&) {}
    try {
        if (rt::InStr(s, QStringLiteral("$(WinDir)"), rt::Compare::Text) > 0)
            s = replaceMacro(s, QStringLiteral("$(WinDir)"), environmentFolder(QStringLiteral("WinDir")));
    } catch (const std::exception&) {}
    return s;
}

} // namespace yorvane
