/*
 * Connects to SolidWorks through the shell or through automation, chosen by the open mode and
 * whether an instance is already running. Modes that start the program use a command from the
 * given program file or, when that is empty, the LocalServer32 text registered for the class. A
 * running or newly created instance is made visible, brought to the front and handed the document:
 * an open copy is activated, otherwise the file is opened by its extension's type. Add-in files
 * from the comma list are loaded or unloaded around that step according to the add-in mode. The
 * component add works on the active document, and the create helper attaches to or makes the
 * automation object.
 */
#include "launcher/mdlSolidWorks.h"

#include <memory>

#include "launcher/Links.h"
#include "launcher/mdlShell.h"
#include "launcher/mdlWinApi.h"
#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/mdlProperties.h"
#include "lib/mdlRegistry.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Factory.h"
#include "platform/process/Process.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace {

const QString kOpener = QStringLiteral("SolidWorksAppDocumentOpen");
const QString kAdd = QStringLiteral("SolidWorksAppComponentsAdd");

// GetObject with no file name attaches to a running instance. Any failure is read as not running
// and gives Nothing, which callers test with IsNothing.
rt::Variant runningObject(const QString& className) {
    try {
        return com::GetObject(QString(), className);
    } catch (const std::exception&) { return com::Nothing(); }
}

// Errors ignored: the window is a courtesy.
void toFront(const rt::Variant& app) {
    try {
        // The frame's gethwnd result is used as the window handle; 0 or less is not activated.
        const win::Handle h = rt::CLng(com::Call(com::Get(app, QStringLiteral("Frame")), QStringLiteral("gethwnd")));
        if (h > 0) mdlWinApi::ActivateWindow(h);
    } catch (const std::exception&) {}
}

// Maps the extension to the type code that OpenDoc6 takes: part or part template 1, assembly 2,
// drawing 3. Any other extension gives 0, and the opener then skips opening. "Box.SLDPRT" gives 1
// because the compare ignores case.
int documentType(const QString& document) {
    const QString ext = mdlProperties::GetFso().GetExtensionName(document);
    const struct {
        const char *a, *b;
        int type;
    } types[] = {{"sldprt", "prtdot", 1}, {"sldasm", "asmdot", 2}, {"slddrw", "drwdot", 3}};
    for (const auto& t : types)
        if (rt::TextEqual(ext, QLatin1String(t.a)) || rt::TextEqual(ext, QLatin1String(t.b))) return t.type;
    return 0;
}

// Files that are not on disk are skipped silently. member is the automation method called with
// each file, "LoadAddin" or "UnloadAddin".
void eachAddin(const rt::Variant& app, const QStringList& addins, const char* member) {
    for (const QString& file : addins)
        if (mdlProperties::GetFso().FileExists(file)) com::Call(app, QString::fromLatin1(member), {file});
}

// A non-empty field wins. An empty one falls back to the registry lookup, which is given a copy of
// the class name so the record is not changed.
QString programFileOf(const clsProgram& program, const QString& field) {
    if (!field.isEmpty()) return field;
    QString className = program.ClassName();
    return GetSolidWorksAppPath(className);
}

// ShellRun of the program with the document, the registration's arguments first.
void startProgram(const QString& programFile, const QString& document) {
    // The registration's arguments, such as "/x", become leading arguments, so the document
    // follows them as a single argument.
    QStringList command = mdlSolidWorks::SolidWorksAppCommand(programFile);
    const QString exe = command.isEmpty() ? QString() : command.takeFirst();
    QString argument = document;
    mdlShell::ShellRun(exe, argument, 1, command);
}

// Same command split as startProgram but through the shell with no verb, so a failure shows the
// shell's code message instead of ShellRun's box.
void shellStartProgram(const QString& programFile, const QString& document) {
    QStringList command = mdlSolidWorks::SolidWorksAppCommand(programFile);
    const QString exe = command.isEmpty() ? QString() : command.takeFirst();
    QString parameters = document;
    win::Handle h = 0;
    mdlShell::RunShellExecute(exe, QString(), parameters, 1, h, command);
}

} // namespace

namespace mdlSolidWorks {

void SolidWorksAppDataImport(clsPrograms& programs) {
    auto p = std::make_shared<clsProgram>();
    p->SetKey(QStringLiteral("SolidWorks"));
    p->SetProgramType(QStringLiteral("SolidWorks"));
    p->SetClassName(QStringLiteral("SldWorks.Application"));
    p->SetWinStyle(1);
    p->SetPath(QString());
    p->SetTitle(QString());
    if (programs.IsItem(p->Key())) programs.Remove(p->Key());
    programs.Add(p);
}

QStringList SolidWorksAppCommand(const QString& programFile) {
    const QString text = rt::Trim(programFile);
    if (text.isEmpty()) return {};
    if (!text.startsWith(u'"') && mdlProperties::GetFso().FileExists(text)) return {text};
    return proc::SplitCommandLine(text);
}

bool SolidWorksAppDocumentOpen(clsProgram& program, const QString& document, int16_t openMode, const QString& programFile,
                               int16_t addInMode, const QString& addInList) {
    try {
        QStringList addins;
        // A comma list such as "a.dll,b.dll" gives two files; spaces around the commas are kept as
        // part of the names.
        if (!addInList.isEmpty()) addins = addInList.split(u',');
        rt::Variant app = runningObject(program.ClassName());
        const bool running = !com::IsNothing(app);
        // Mode 0 always returns inside its case. Modes 1, 2 and the default start or create only
        // when no instance runs; with one running they break out to the automation step below.
        switch (openMode) {
        case 0:
            if (running) {
                QString none;
                win::Handle h = 0;
                // With an instance running, mode 0 leaves the choice of program to the shell's
                // association for the document file.
                mdlShell::RunShellExecute(document, QStringLiteral("open"), none, 1, h);
            } else {
                startProgram(programFileOf(program, programFile), document);
            }
            return true;
        case 1:
            if (running) break;
            shellStartProgram(programFileOf(program, programFile), document);
            return true;
        case 2:
            if (running) break;
            startProgram(programFileOf(program, programFile), document);
            return true;
        default:
            if (running) break;
            // The create helper shows its own box and returns Nothing on failure; the IsNothing
            // test then keeps the add-ins from being loaded into it.
            app = SolidWorksAppCreateObject(program);
            if (addInMode == 1 && !addins.isEmpty() && !com::IsNothing(app)) eachAddin(app, addins, "LoadAddin");
            break;
        }
        com::Put(app, QStringLiteral("Visible"), true);
        toFront(app);
        if (document.isEmpty()) return true;
        clsFso& fso = mdlProperties::GetFso();
        // A missing file still returns true, after the program has been shown and brought to the
        // front.
        if (!fso.FileExists(document)) return true;
        for (rt::Variant doc = com::Call(app, QStringLiteral("GetFirstDocument")); !com::IsNothing(doc);
             doc = com::Call(doc, QStringLiteral("GetNext"))) {
            // Open documents are walked with GetFirstDocument and GetNext until Nothing, and their
            // paths are compared without regard to case.
            if (!rt::TextEqual(rt::CStr(com::Call(doc, QStringLiteral("GetPathName"))), document)) continue;
            com::Args args{com::Call(doc, QStringLiteral("GetTitle")), false, rt::Variant(0)};
            // The matched document is activated by its title, read with GetTitle, rather than by
            // its path.
            com::CallRef(app, QStringLiteral("ActivateDoc2"), args);
            return true;
        }
        // Mode 3 unloads before opening and loads after it. Modes 2 and 3 load nothing when an
        // open copy was activated, because that branch returns above.
        if (addInMode == 3) eachAddin(app, addins, "UnloadAddin");
        // Type 0 skips opening, but loading for modes 2 and 3 still runs afterwards.
        if (const int type = documentType(document)) {
            // The file and its type are passed with options 0 and an empty configuration; the last
            // two slots are passed by reference for errors and warnings.
            com::Args args{document, type, 0, QString(), rt::Variant(0), rt::Variant(0)};
            com::CallRef(app, QStringLiteral("OpenDoc6"), args);
        }
        if (addInMode == 2 || addInMode == 3) eachAddin(app, addins, "LoadAddin");
        return true;
    } catch (const std::exception& e) {
        launcher::ShowLinkError(e, kOpener);
        return false;
    }
}

bool SolidWorksAppComponentsAdd(clsProgram& program, const QString& partFile, const QString& position, const QString&) {
    // A running instance is used when there is one; otherwise a new one is created and shown, and
    // a creation failure gives the link box and false.
    rt::Variant app = runningObject(program.ClassName());
    if (com::IsNothing(app)) {
        try {
            app = com::CreateObject(program.ClassName());
            com::Put(app, QStringLiteral("Visible"), true);
        } catch (const std::exception& e) {
            launcher::ShowLinkError(e, kAdd);
            return false;
        }
    }
    try {
        com::Put(app, QStringLiteral("Visible"), true);
        // The document count is checked before ActiveDoc is asked for, so a session with no
        // documents is only shown and returns true.
        if (rt::CLng(com::Call(app, QStringLiteral("GetDocumentCount"))) == 0) return true;
        const rt::Variant doc = com::Get(app, QStringLiteral("ActiveDoc"));
        toFront(app);
        if (!mdlProperties::GetFso().FileExists(partFile)) return true;
        // Type 1 inserts into a part and type 2 adds to an assembly; any other type adds nothing
        // and still returns true.
        const int type = rt::CLng(com::Call(doc, QStringLiteral("GetType")));
        if (type == 1) {
            com::Put(com::Get(doc, QStringLiteral("ActiveView")), QStringLiteral("FrameState"), 1);
            com::Call(doc, QStringLiteral("InsertPart2"), {partFile, 17});
            com::Call(doc, QStringLiteral("ClearSelection2"), {true});
        } else if (type == 2) {
            const auto [x, y, z] = launcher::PositionValues(position);
            com::Put(com::Get(doc, QStringLiteral("ActiveView")), QStringLiteral("FrameState"), 1);
            // The part is opened as type 1 so that AddComponent can use its path. The part is
            // closed again after the assembly is rebuilt.
            const rt::Variant part = com::Call(app, QStringLiteral("OpenDoc"), {partFile, 1});
            const QString path = rt::CStr(com::Call(part, QStringLiteral("GetPathName")));
            com::Args args{path, rt::Variant(x), rt::Variant(y), rt::Variant(z)};
            com::CallRef(doc, QStringLiteral("AddComponent"), args);
            com::Call(doc, QStringLiteral("ForceRebuild3"), {true});
            com::Call(app, QStringLiteral("CloseDoc"), {path});
        }
        return true;
    } catch (const std::exception& e) {
        // Failures after the instance is obtained use the trapped-error box rather than the link
        // box.
        lib::ShowTrappedError(e, kAdd, true);
        return false;
    }
}

} // namespace mdlSolidWorks

// Reads ClassesRoot "<class>\CLSID" for the class id, then "CLSID\<id>\LocalServer32" for the
// command text. A missing class id gives an empty text without the second read.
QString GetSolidWorksAppPath(QString& className) {
    try {
        if (className.isEmpty()) className = QStringLiteral("SldWorks.Application");
        const auto root = reg::Root::ClassesRoot;
        auto serverOf = [&](bool view64) {
            auto read = [&](const QString& key) {
                return rt::CStr(view64 ? mdlRegistry::GetRegValue64(root, key, QString())
                                       : mdlRegistry::GetRegValue(root, key, QString()));
            };
            const QString id = read(className + QStringLiteral("\\CLSID"));
            if (id.isEmpty()) return QString();
            return read(QStringLiteral("CLSID\\") + id + QStringLiteral("\\LocalServer32"));
        };
        QString path = serverOf(false);
        // The 64-bit view is tried only when the default view gave nothing or only blanks and the
        // process runs under WOW64.
        if (rt::Trim(path).isEmpty() && mdlWin::IsWow64()) path = serverOf(true);
        return path;
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, QStringLiteral("GetSolidWorksAppPath"), true);
        return {};
    }
}

// A failed attach is ignored and creation is tried; only a failed creation shows a box.
rt::Variant SolidWorksAppCreateObject(clsProgram& program) {
    try {
        return com::GetObject(QString(), program.ClassName());
    } catch (const std::exception&) {}
    try {
        rt::Variant app = com::CreateObject(program.ClassName());
        com::Put(app, QStringLiteral("Visible"), true);
        return app;
    } catch (const std::exception& e) {
        launcher::ShowLinkError(e, QStringLiteral("SolidWorksAppCreateObject"));
        return com::Nothing();
    }
}
