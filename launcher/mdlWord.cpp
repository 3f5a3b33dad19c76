/*
 * Links the launcher to Word through automation. WordAppDataImport puts a fixed record into the
 * program list. WordAppDocumentOpen attaches to or creates the application of the record's class
 * and shows it. It then finds the document among Documents by full name, or opens it. Either way,
 * the document's window is raised by a title built from automation properties and its form fields
 * are filled from the job's value set. Errors while opening become the opener's box and a false
 * result.
 */
#include "launcher/mdlWord.h"

#include <memory>

#include "launcher/Links.h"
#include "launcher/mdlDb.h"
#include "launcher/mdlMain.h"
#include "launcher/mdlWinApi.h"
#include "platform/com/Dispatch.h"
#include "platform/rt/Text.h"
#include "platform/window/Window.h"

namespace mdlWord {

namespace {
// This is the name both failure paths of the opener pass to the link error box.
const QString kOpener = QStringLiteral("WordAppDocumentOpen");

QString text(const rt::Variant& obj, const char* member) { return rt::CStr(com::Get(obj, QString::fromLatin1(member))); }

// The document's window: "<document name> - <application caption>".
void activateDocumentWindow(const rt::Variant& app, const rt::Variant& doc) {
    const QString name = text(doc, "Name");
    ActivateWindowByTitle(name + QStringLiteral(" - ") + text(app, "Caption"));
}
} // namespace

void WordAppDataImport(clsPrograms& programs) {
    auto p = std::make_shared<clsProgram>();
    p->SetKey(QStringLiteral("Word"));
    p->SetProgramType(QStringLiteral("Word"));
    p->SetClassName(QStringLiteral("Word.Application"));
    p->SetWinStyle(1);
    p->SetPath(QString());
    p->SetTitle(QString());
    if (programs.IsItem(p->Key())) programs.Remove(p->Key());
    programs.Add(p);
}

void ActivateWindowByTitle(const QString& title) {
    const win::Handle h = win::FindWindowByTitle(title);
    // A handle of 0 or below means no window has that title, and nothing is done.
    if (h > 0) mdlWinApi::ActivateWindow(h);
}

void WordAppFormFieldsFill(const rt::Variant& document, const QString& programNumber) {
    // An empty program number or an empty value set leaves every field as it is.
    if (programNumber.isEmpty()) return;
    const mdlDb::JobValueSet values = mdlDb::GetCValues(programNumber, false);
    if (values.Count() == 0) return;
    for (const rt::Variant& field : com::Items(com::Get(document, QStringLiteral("FormFields")))) {
        // Field names are lowered before the lookup, so the value set's keys are matched in lower
        // case.
        const QString key = text(field, "Name").toLower();
        if (values.Exists(key)) com::Put(field, QStringLiteral("Result"), values.Item(key));
    }
}

bool WordAppDocumentOpen(clsProgram& program, const QString& document, const QString& programNumber) {
    rt::Variant app;
    try {
        app = launcher::AttachOrCreate(program.ClassName());
    } catch (const std::exception& e) {
        launcher::ShowLinkError(e, kOpener);
        return false;
    }
    try {
        com::Put(app, QStringLiteral("Visible"), true);
        mdlMain::ActivateApp(text(app, "Caption"), false);
        ActivateWindowByTitle(text(app, "Caption"));
        // Without a document, showing and raising the application is the whole result.
        if (document.isEmpty()) return true;
        const rt::Variant docs = com::Get(app, QStringLiteral("Documents"));
        for (const rt::Variant& doc : com::Items(docs)) {
            // Full names are compared through rt::TextEqual; the first match is activated and
            // filled, and the loop ends there.
            if (!rt::TextEqual(text(doc, "FullName"), document)) continue;
            com::Call(doc, QStringLiteral("Activate"));
            activateDocumentWindow(app, doc);
            WordAppFormFieldsFill(doc, programNumber);
            return true;
        }
        const rt::Variant doc = com::Call(com::Get(app, QStringLiteral("Documents")), QStringLiteral("Open"), {document});
        activateDocumentWindow(app, doc);
        WordAppFormFieldsFill(doc, programNumber);
        return true;
    } catch (const std::exception& e) {
        launcher::ShowLinkError(e, kOpener);
        return false;
    }
}

} // namespace mdlWord
