/*
 * Links to Solid Edge by automation. The detector installs a fixed record. The opener attaches to
 * or creates the record's class, makes it visible, brings its window to the front, and then looks
 * through the open documents for the requested file by full name. A match is restored from
 * minimised and activated; otherwise the documents collection opens the file. Failures at
 * attaching or later end in the link error box and false.
 */
#include "launcher/mdlSolidEdge.h"

#include <memory>

#include "launcher/Links.h"
#include "launcher/mdlWinApi.h"
#include "lib/clsFso.h"
#include "lib/mdlProperties.h"
#include "platform/com/Dispatch.h"
#include "platform/rt/Text.h"

namespace mdlSolidEdge {

namespace {
const QString kOpener = QStringLiteral("SolidEdgeAppDocumentOpen");
}

void SolidEdgeAppDataImport(clsPrograms& programs) {
    auto p = std::make_shared<clsProgram>();
    p->SetKey(QStringLiteral("SolidEdge"));
    p->SetProgramType(QStringLiteral("SolidEdge"));
    p->SetClassName(QStringLiteral("SolidEdge.Application"));
    p->SetWinStyle(1);
    p->SetPath(QString());
    p->SetTitle(QString());
    // Removing an existing record under the key first means a repeated import leaves one record
    // holding these values.
    if (programs.IsItem(p->Key())) programs.Remove(p->Key());
    programs.Add(p);
}

void SolidEdgeAppWindowRestore(const rt::Variant& document) {
    try {
        // The document's first window decides the restore; any other windows are left as they are.
        const rt::Variant window = com::Call(com::Get(document, QStringLiteral("Windows")), QStringLiteral("Item"), {1});
        // Only state 1 is changed, to 2; any other state is left as it is.
        if (rt::CLng(com::Get(window, QStringLiteral("WindowState"))) == 1) com::Put(window, QStringLiteral("WindowState"), 2);
    } catch (const std::exception&) {
        // the document is activated all the same
    }
}

bool SolidEdgeAppDocumentOpen(clsProgram& program, const QString& document) {
    rt::Variant app;
    try {
        app = launcher::AttachOrCreate(program.ClassName());
    } catch (const std::exception& e) {
        launcher::ShowLinkError(e, kOpener);
        return false;
    }
    try {
        com::Put(app, QStringLiteral("Visible"), true);
        try {
            // A failure reading hWnd or activating the window is swallowed, so opening still goes
            // on. A handle of 0 or less is not activated.
            const win::Handle h = rt::CLng(com::Get(app, QStringLiteral("hWnd")));
            if (h > 0) mdlWinApi::ActivateWindow(h);
        } catch (const std::exception&) {
            // bringing it to the front is a courtesy
        }
        // No document, or a path that is not on disk, still counts as success: the program is
        // shown and nothing is opened.
        if (document.isEmpty()) return true;
        if (!mdlProperties::GetFso().FileExists(document)) return true;
        const rt::Variant docs = com::Get(app, QStringLiteral("Documents"));
        for (const rt::Variant& doc : com::Items(docs)) {
            // Full names compare without regard to case, so a path given in another case still
            // finds the open document instead of opening it a second time.
            if (!rt::TextEqual(rt::CStr(com::Get(doc, QStringLiteral("FullName"))), document)) continue;
            SolidEdgeAppWindowRestore(doc);
            com::Call(doc, QStringLiteral("Activate"));
            return true;
        }
        com::Call(docs, QStringLiteral("Open"), {document});
        return true;
    } catch (const std::exception& e) {
        launcher::ShowLinkError(e, kOpener);
        return false;
    }
}

} // namespace mdlSolidEdge
