/*
 * Runs the launcher: start-up checks in a fixed order, then either a configuration run or the
 * dispatch of a launch string "key;document;field2;...". Main sets the options, checks the ini
 * file, country code and resource file, and loads the resource strings. "/r" deletes the layout
 * files and continues as "/c"; any other line goes to launchRun. launchRun takes the program
 * record from the programs file, or else the type table's default record for the key, finds its
 * program type and lets dispatch call the function chosen by the type's dispatch kind. A
 * configuration run keeps a single-instance object in static storage, which ConfigurationRunning
 * reads and EndConfigurationRun and Main's error path release.
 */
#include "launcher/mdlMain.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <memory>

#include "launcher/ProgramTypes.h"
#include "launcher/clsProgram.h"
#include "lib/ExitCodes.h"
#include "lib/ProgramInstance.h"
#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/clsResStrs.h"
#include "lib/mdlMain.h"
#include "lib/mdlProperties.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/PathText.h"
#include "platform/process/Process.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/rt/Variant.h"
#include "platform/window/Window.h"

namespace launcher {

namespace {
// A function-local static, so configurationRun, ConfigurationRunning and EndConfigurationRun share
// the same holder for the whole run.
std::unique_ptr<proc::SingleInstance>& instance() {
    static std::unique_ptr<proc::SingleInstance> held;
    return held;
}
} // namespace

void UseLauncherOptions() {
    mdlProperties::Options& o = mdlProperties::GetOptions();
    o.layoutUserPrefix = false;
    o.createLayoutFolder = false;
}

std::function<bool()>& ConfigurationWindow() {
    static std::function<bool()> show;
    return show;
}

// False when no instance was created, or when the one created is not held.
bool ConfigurationRunning() { return instance() && instance()->Held(); }
void EndConfigurationRun() { instance().reset(); }

} // namespace launcher

namespace mdlMain {

namespace {

// The switches are compared with the trimmed command line and without regard to case, so " /C "
// also starts a configuration run.
const QString kSwitchReset = QStringLiteral("/r");
const QString kSwitchConfig = QStringLiteral("/c");

// A launch field as a number: its leading decimal number, to 16 bits with
// halves to the even neighbour; overflow raises error 6.
int16_t launchNumber(const QString& field) { return rt::RoundToInt(rt::Val(field)); }

// Never returns, so every call after a check in dispatch runs only with its function set; the
// raised error ends in Main's box.
[[noreturn]] void missingLink(const launcher::ProgramType& type, const QString& procedure) {
    rt::Raise(rt::errInvalidCall,
              QStringLiteral("The link of program type %1 (%2) is not part of this program.").arg(type.keyText, procedure));
}

// The box for a key or type that is not known; an empty key is a refused
// command line rather than a missing program.
int keyError(const QString& argument) {
    clsResStrs& res = clsResStrs::Shared();
    rt::MsgBox(res.Msg(QStringLiteral("MSG(KeyErr)"), argument), rt::vbInformation | rt::vbOKOnly | rt::vbSystemModal,
               res.Item(QStringLiteral("Msg(Information)")));
    // A launch line ";x.doc" has the empty key and gives exitUsage; an unknown key "Foo" gives
    // exitMissing.
    return argument.isEmpty() ? lib::exitUsage : lib::exitMissing;
}

// Hands the launch to the row's opener; its success flag.
bool dispatch(const launcher::ProgramType& type, clsProgram& program, const QString& launch) {
    // Field 1 is always the document. The meaning of field 2 depends on the dispatch kind: an
    // argument, a SolidWorks mode, or "Add"/"Import".
    const QString document = GetLaunchPart(launch, 1);
    const QString field2 = GetLaunchPart(launch, 2);
    using D = launcher::Dispatch;
    switch (type.dispatch) {
    case D::DocumentArgument:
        if (!type.openDocumentArgument) missingLink(type, type.openerName);
        return type.openDocumentArgument(program, document, field2);
    case D::Document:
        if (!type.openDocument) missingLink(type, type.openerName);
        return type.openDocument(program, document);
    case D::SolidWorks: {
        // "Add" is compared without regard to case and passes fields 3 and 4 to the type's add
        // function.
        if (rt::TextEqual(field2, QStringLiteral("Add"))) {
            if (!type.add) missingLink(type, type.addName);
            return type.add(program, document, GetLaunchPart(launch, 3), GetLaunchPart(launch, 4));
        }
        // The numbers are converted before anything starts.
        const int16_t mode = launchNumber(field2);
        const QString f3 = GetLaunchPart(launch, 3);
        // Rounding takes halves to the even neighbour: "2.5" gives 2 and "3.5" gives 4.
        const int16_t f4 = launchNumber(GetLaunchPart(launch, 4));
        const QString f5 = GetLaunchPart(launch, 5);
        if (!type.openSolidWorks) missingLink(type, type.openerName);
        return type.openSolidWorks(program, document, mode, f3, f4, f5);
    }
    case D::TopSolid:
        if (rt::TextEqual(field2, QStringLiteral("Add"))) {
            if (!type.add) missingLink(type, type.addName);
            return type.add(program, document, GetLaunchPart(launch, 3), GetLaunchPart(launch, 4));
        }
        // TopSolid checks "Add" first, then "Import", and otherwise opens the document.
        if (rt::TextEqual(field2, QStringLiteral("Import"))) {
            if (!type.import) missingLink(type, type.importName);
            return type.import(program, document, GetLaunchPart(launch, 3), GetLaunchPart(launch, 4));
        }
        if (!type.openDocument) missingLink(type, type.openerName);
        return type.openDocument(program, document);
    }
    // Reached only for a dispatch kind that no case handles; the caller then treats the launch as
    // failed.
    return false;
}

int configurationRun() {
    auto& held = launcher::instance();
    held = std::make_unique<proc::SingleInstance>(InstanceName());
    // When the instance cannot be taken, the holder is reset so that ConfigurationRunning reports
    // false.
    if (!lib::TakeProgramInstance(*held, lib::ProgramName())) {
        held.reset();
        return lib::exitRunning;
    }
    // Help file, picture file and DLR file are checked in this order; the first failure stops the
    // run and frees the instance.
    if (!mdlProperties::CheckHelpFile() || !mdlProperties::CheckPictureFile() || !mdlProperties::CheckDlrFile()) {
        held.reset();
        return lib::exitMissing;
    }
    CreateFolderPath(mdlProperties::GetLayoutPath());
    const auto& show = launcher::ConfigurationWindow();
    // The instance stays held while the window is open.
    if (!show || !show()) held.reset();
    // Reported as done whether or not the window stays open.
    return lib::exitDone;
}

int launchRun(const QString& launch) {
    const QString key = GetLaunchPart(launch, 0);
    clsPrograms programs;
    programs.Load(mdlProperties::ProgramsFile());
    launcher::ProgramTypeTable& types = launcher::ProgramTypes();
    std::shared_ptr<clsProgram> program = programs.Item(key);
    // A record in the programs file wins over the type table's default record for the same key.
    if (!program) program = types.DefaultRecord(key);
    if (!program) return keyError(key);
    const launcher::ProgramType* type = types.Find(program->ProgramType());
    if (!type) return keyError(program->ProgramType());
    if (dispatch(*type, *program, launch)) return lib::exitDone;
    // The opener has shown why; a document that is not there is the likely one.
    const QString document = GetLaunchPart(launch, 1);
    // A named document that does not exist gives exitMissing. An empty document, or one that
    // exists, gives exitFailed.
    return !document.isEmpty() && !mdlProperties::GetFso().FileExists(document) ? lib::exitMissing : lib::exitFailed;
}

} // namespace

int Main(const QString& commandLine) {
    try {
        // Options, host ini file and add-in start-up are set before the checks, which read them.
        launcher::UseLauncherOptions();
        mdlProperties::UseManagerConfigAsHostIniFile();
        mdlMain::AddInStartUp(mdlProperties::GetFso());
        if (!mdlProperties::CheckIniFile() || !mdlProperties::CheckCountryCode() || !mdlProperties::CheckResourceFile())
            return lib::exitMissing;
        clsResStrs::Shared().Load(mdlProperties::ResourceFile());
        mdlProperties::InitProgramsFile();

        QString line = commandLine;
        // "/r" deletes the layout files and then runs exactly as "/c" would.
        if (rt::TextEqual(rt::Trim(line), kSwitchReset)) {
            DeleteLayoutFiles();
            line = kSwitchConfig;
        }
        if (rt::TextEqual(rt::Trim(line), kSwitchConfig)) return configurationRun();
        return launchRun(line);
    } catch (const std::exception& e) {
        // Releases a held instance, so an error during a configuration run does not block the next
        // one.
        launcher::EndConfigurationRun();
        // 51 is used for exceptions that carry no runtime error; an rt::Error supplies its own
        // number and description.
        int number = 51;
        QString description = QString::fromLocal8Bit(e.what());
        if (const auto* re = dynamic_cast<const rt::Error*>(&e)) {
            number = re->Number();
            description = re->Description();
        }
        rt::ShowErrorBox(number, description, rt::ErrorTitleBracket(lib::ProgramName(), QStringLiteral("Main")), true);
        return lib::exitFailed;
    }
}

QString GetLaunchPart(const QString& text, int16_t index) {
    // A negative index or an empty text gives "". For "Word; C:\a.doc ;x", index 1 gives
    // "C:\a.doc" and index 3 gives "".
    if (text.isEmpty() || index < 0) return {};
    const QStringList fields = text.split(u';');
    return index < fields.size() ? rt::Trim(fields[index]) : QString();
}

bool CreateFolderPath(const QString& path) {
    if (path.isEmpty()) return false;
    clsFso& fso = mdlProperties::GetFso();
    if (fso.FolderExists(path)) return true;
    // The path is rebuilt level by level from its drive. "C:\a\b" with drive "C:" creates "C:\a",
    // then "C:\a\b", each joined with the separator found in the path.
    const QString drive = fso.GetDriveName(path);
    const QChar sep = fs::SeparatorOf(path);
    QString rest = path.mid(drive.size());
    if (!rest.isEmpty() && fs::IsSep(rest[0])) rest = rest.mid(1);
    QString prefix = drive;
    for (const QString& piece : rest.split(QRegularExpression(QStringLiteral("[\\\\/]")))) {
        // Empty pieces from doubled separators, such as "a\\b", add no level.
        if (piece.isEmpty()) continue;
        prefix += sep + piece;
        if (!fso.FolderExists(prefix)) fso.CreateFolder(prefix);
    }
    return true;
}

// Every caller passes wait = false: nothing waits for the focus.
void ActivateApp(const QString& title, bool wait) {
    try {
        // The first pass looks for an exact title over all windows before the second pass accepts
        // a prefix. An exact match therefore wins even when a prefix match comes earlier in the
        // list.
        win::Handle found = 0;
        const QList<win::Handle> windows = win::Windows();
        for (win::Handle h : windows)
            if (rt::TextEqual(win::WindowTitle(h), title)) {
                found = h;
                break;
            }
        if (!found)
            for (win::Handle h : windows)
                if (rt::TextEqual(rt::Left(win::WindowTitle(h), static_cast<int>(title.size())), title)) {
                    found = h;
                    break;
                }
        if (found) win::ActivateWindow(found);
    } catch (...) {}
}

QString InstanceName() {
    QString folder = fs::HostPath(mdlProperties::GetAddInPath());
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty()) folder = canonical;
    // The canonical folder is used when it resolves, else the host path form; the name becomes the
    // program name, "-" and the first 12 hex digits of the folder's SHA-1.
    const QByteArray id = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return lib::ProgramName() + u'-' + QString::fromLatin1(id);
}

} // namespace mdlMain
