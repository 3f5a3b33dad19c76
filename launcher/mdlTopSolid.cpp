/*
 * Links to TopSolid by automation. The opener and the graphic import attach to a running instance
 * or create one, show it and bring its main window to the front. The opener then shows or opens
 * the job document. The import sets import options for the graphic file's extension, opens the
 * file and saves it as the job document. The component add creates an object through the class and
 * adds a file as a component at a position to the active document's assembly. Waits go through a
 * replaceable pause hook that by default sleeps while processing events.
 */
#include "launcher/mdlTopSolid.h"

#include <QCoreApplication>
#include <QThread>

#include "launcher/Links.h"
#include "launcher/mdlWinApi.h"
#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/mdlProperties.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Factory.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace mdlTopSolid {

namespace {

const QString kOpen = QStringLiteral("TopSolidAppDocumentOpen");
const QString kAdd = QStringLiteral("TopSolidAppComponentsAdd");
const QString kImport = QStringLiteral("TopSolidAppGraphicFileImport");

// A set hook replaces the whole wait and receives its length, such as 1000 after creating or 500
// before Documents. Without a hook, pending events are processed before and after the sleep.
void pause(int ms) {
    if (const auto& hook = PauseHook()) {
        hook(ms);
        return;
    }
    QCoreApplication::processEvents();
    QThread::msleep(static_cast<unsigned long>(ms));
    QCoreApplication::processEvents();
}

// The running object, else a new one (with the opener's pause); the
// creation's error reaches the caller.
rt::Variant attachOrCreate(const QString& className, bool pauseAfterCreating) {
    try {
        return com::GetObject(QString(), className);
    } catch (const std::exception&) {}
    rt::Variant app = com::CreateObject(className);
    // Only a newly created instance gets this one-second wait, and only when the caller asks for
    // it (the opener does, the import does not).
    if (pauseAfterCreating) pause(1000);
    return app;
}

// Errors ignored, a MainWindow text that is no number among them.
void toFront(const rt::Variant& app) {
    try {
        // MainWindow is read as text and converted to a number, so "1234" becomes handle 1234; a
        // text that is no number raises and is ignored.
        const win::Handle h = rt::CLng(rt::Variant(rt::CStr(com::Get(app, QStringLiteral("MainWindow")))));
        mdlWinApi::ActivateWindow(h);
    } catch (const std::exception&) {}
}

// Sets each name and value pair for the extension; an odd part count raises
// error 9 after the pairs before it were set.
void setImportOptions(const rt::Variant& app, const QString& extension, const QString& options) {
    const QStringList parts = options.split(u',');
    // The options "unit,mm,standard,iso" set unit to mm, then standard to iso, for the extension.
    // "a,b,c" sets a to b and then raises on c.
    for (int i = 0; i < parts.size(); i += 2) {
        if (i + 1 >= parts.size()) rt::Raise(rt::errSubscript, QStringLiteral("Subscript out of range"), lib::ProgramName());
        com::Call(app, QStringLiteral("SetImportOption"), {extension, parts[i], parts[i + 1]});
    }
}

} // namespace

// A single function-local hook shared by every caller, empty until assigned, so tests can replace
// the waits.
std::function<void(int ms)>& PauseHook() {
    static std::function<void(int)> hook;
    return hook;
}

bool TopSolidAppDocumentOpen(clsProgram& program, const QString& document) {
    rt::Variant app;
    try {
        app = attachOrCreate(program.ClassName(), true);
    } catch (const std::exception& e) {
        launcher::ShowLinkError(e, kOpen);
        return false;
    }
    try {
        com::Put(app, QStringLiteral("Visible"), true);
        toFront(app);
        if (document.isEmpty()) return true;
        clsFso& fso = mdlProperties::GetFso();
        if (!fso.FileExists(document)) return true;
        // The 500 ms wait comes after the existence check, so a missing file returns at once.
        pause(500);
        const rt::Variant docs = com::Get(app, QStringLiteral("Documents"));
        if (fso.FileExists(document)) {
            for (const rt::Variant& doc : com::Items(docs)) {
                // An open document matched by full name, in any case, is only made visible and is
                // not opened again.
                if (!rt::TextEqual(rt::CStr(com::Get(doc, QStringLiteral("FullName"))), document)) continue;
                com::Put(doc, QStringLiteral("Visible"), true);
                return true;
            }
            com::Call(docs, QStringLiteral("Open"), {document});
        } else {
            const rt::Variant doc = com::Call(docs, QStringLiteral("Add"), {fso.GetExtensionName(document).toLower()});
            com::Call(doc, QStringLiteral("SaveAs"), {document, false});
        }
        return true;
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, kOpen, true);
        return false;
    }
}

bool TopSolidAppComponentsAdd(clsProgram& program, const QString& componentFile, const QString& position,
                              const QString& importOptions) {
    rt::Variant app;
    try {
        // Unlike the other two operations, this one creates through the class without first trying
        // a running instance.
        app = com::CreateObject(program.ClassName());
    } catch (const std::exception& e) {
        launcher::ShowLinkError(e, kAdd);
        return false;
    }
    try {
        com::Put(app, QStringLiteral("Visible"), true);
        // With no document open there is nothing to add to, so true is returned after the program
        // is shown.
        if (rt::CLng(com::Get(com::Get(app, QStringLiteral("Documents")), QStringLiteral("Count"))) == 0) return true;
        toFront(app);
        clsFso& fso = mdlProperties::GetFso();
        if (!fso.FileExists(componentFile)) return true;
        // The options are set for the component file's extension before Components.Add reads the
        // file; an odd part count raises into the catch below.
        if (!importOptions.isEmpty()) setImportOptions(app, fso.GetExtensionName(componentFile), importOptions);
        const auto [x, y, z] = launcher::PositionValues(position);
        const rt::Variant doc = com::Get(app, QStringLiteral("ActiveDocument"));
        com::Args args{componentFile, rt::Variant(x), rt::Variant(y), rt::Variant(z)};
        // The component that Components.Add returns is then added to the elements of the active
        // document's assembly.
        const rt::Variant component = com::CallRef(com::Get(doc, QStringLiteral("Components")), QStringLiteral("Add"), args);
        com::Call(com::Get(com::Get(doc, QStringLiteral("Assembly")), QStringLiteral("Elements")), QStringLiteral("Add"),
                  {component});
        return true;
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, kAdd, true);
        return false;
    }
}

bool TopSolidAppGraphicFileImport(clsProgram& program, const QString& jobDocument, const QString& graphicFile,
                                  const QString& importOptions) {
    rt::Variant app;
    try {
        app = attachOrCreate(program.ClassName(), false);
    } catch (const std::exception& e) {
        launcher::ShowLinkError(e, kImport);
        return false;
    }
    try {
        com::Put(app, QStringLiteral("Visible"), true);
        toFront(app);
        // With no options given, the default sets unit to mm and standard to iso.
        const QString options = importOptions.isEmpty() ? QStringLiteral("unit,mm,standard,iso") : importOptions;
        setImportOptions(app, mdlProperties::GetFso().GetExtensionName(graphicFile), options);
        com::Args args{graphicFile, QString(), false, rt::Variant()};
        // The graphic file is opened with an empty text, false and an empty variant passed by
        // reference, and the resulting document is saved under the job document's name.
        const rt::Variant doc = com::CallRef(com::Get(app, QStringLiteral("Documents")), QStringLiteral("Open"), args);
        com::Call(doc, QStringLiteral("SaveAs"), {jobDocument, false});
        return true;
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, kImport, true);
        return false;
    }
}

} // namespace mdlTopSolid
