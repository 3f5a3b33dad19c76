/*
 * Registers a fixed "Inventor" record in the program list and brings Inventor forward, with a
 * requested document activated or opened. The opener attaches to or creates "Inventor.Application"
 * whatever the record holds. It shows the application, activates it by caption and by the window
 * found with that title, then searches Documents by FullFileName before calling Open. Failures in
 * either phase end in the link error box and a false result.
 */
#include "launcher/mdlInventor.h"

#include <memory>

#include "launcher/Links.h"
#include "launcher/mdlMain.h"
#include "launcher/mdlWinApi.h"
#include "platform/com/Dispatch.h"
#include "platform/rt/Text.h"
#include "platform/window/Window.h"

namespace mdlInventor {

namespace {
const QString kOpener = QStringLiteral("InventorAppDocumentOpen");
}

void InventorAppDataImport(clsPrograms& programs) {
    auto p = std::make_shared<clsProgram>();
    p->SetKey(QStringLiteral("Inventor"));
    p->SetProgramType(QStringLiteral("Inventor"));
    p->SetClassName(QStringLiteral("Inventor.Application"));
    p->SetWinStyle(1);
    p->SetPath(QString());
    p->SetTitle(QString());
    // Any earlier "Inventor" record is removed, so the new one goes to the end of the list.
    if (programs.IsItem(p->Key())) programs.Remove(p->Key());
    programs.Add(p);
}

bool InventorAppDocumentOpen(clsProgram&, const QString& document) {
    rt::Variant app;
    try {
        app = launcher::AttachOrCreate(QStringLiteral("Inventor.Application"));
    } catch (const std::exception& e) {
        launcher::ShowLinkError(e, kOpener);
        return false;
    }
    try {
        com::Put(app, QStringLiteral("Visible"), true);
        // The caption is used twice: for the title match in ActivateApp and to look up a window
        // handle.
        const QString caption = rt::CStr(com::Get(app, QStringLiteral("Caption")));
        mdlMain::ActivateApp(caption, false);
        const win::Handle h = win::FindWindowByTitle(caption);
        // Only a handle above 0 is activated.
        if (h > 0) mdlWinApi::ActivateWindow(h);
        if (document.isEmpty()) return true;
        const rt::Variant docs = com::Get(app, QStringLiteral("Documents"));
        for (const rt::Variant& doc : com::Items(docs)) {
            // The first document whose full file name matches is activated, and Open is not
            // called.
            if (!rt::TextEqual(rt::CStr(com::Get(doc, QStringLiteral("FullFileName"))), document)) continue;
            com::Call(doc, QStringLiteral("Activate"));
            return true;
        }
        // The result of Open is not used; returning from it without an exception counts as
        // success.
        com::Call(docs, QStringLiteral("Open"), {document});
        return true;
    } catch (const std::exception& e) {
        launcher::ShowLinkError(e, kOpener);
        return false;
    }
}

} // namespace mdlInventor
