/*
 * Registers a fixed "Excel" record in the program list, and opens a job's workbook in a running or
 * newly created Excel before writing the job's database values into the workbook's defined names.
 * ExcelAppDocumentOpen attaches to Excel, shows it and brings it forward, first by its caption and
 * then by its window handle. It then activates an open workbook with the same full name, or opens
 * the document, and passes that workbook to ExcelAppNamesFill. Errors from the attach step, the
 * activation, the open or the fill end in the link error box and a false result.
 */
#include "launcher/mdlExcel.h"

#include <memory>

#include "launcher/Links.h"
#include "launcher/mdlDb.h"
#include "launcher/mdlMain.h"
#include "launcher/mdlWinApi.h"
#include "platform/com/Dispatch.h"
#include "platform/rt/Text.h"

namespace mdlExcel {

namespace {
// The procedure name that both failure paths of the opener show in the link error box.
const QString kOpener = QStringLiteral("ExcelAppDocumentOpen");

// Reads one COM property by name and converts it with CStr; used for Name, Caption and FullName.
QString text(const rt::Variant& obj, const char* member) { return rt::CStr(com::Get(obj, QString::fromLatin1(member))); }
} // namespace

void ExcelAppDataImport(clsPrograms& programs) {
    auto p = std::make_shared<clsProgram>();
    p->SetKey(QStringLiteral("Excel"));
    p->SetProgramType(QStringLiteral("Excel"));
    p->SetClassName(QStringLiteral("Excel.Application"));
    p->SetWinStyle(1);
    p->SetPath(QString());
    p->SetTitle(QString());
    // Removing and then adding puts the record at the end of the list and keeps only one record
    // with the key "Excel".
    if (programs.IsItem(p->Key())) programs.Remove(p->Key());
    programs.Add(p);
}

void ExcelAppNamesFill(const rt::Variant& workbook, const QString& programNumber) {
    if (programNumber.isEmpty()) return;
    // Dates come back as serial day numbers. An empty program number or a job without values
    // leaves every name untouched.
    const mdlDb::JobValueSet values = mdlDb::GetCValues(programNumber, true);
    if (values.Count() == 0) return;
    for (const rt::Variant& name : com::Items(com::Get(workbook, QStringLiteral("Names")))) {
        // A sheet-level name "Sheet1!Material" counts as "Material".
        const QString key = text(name, "Name").split(u'!').last().toLower();
        // Names that are not keys keep their content; "Sheet1!MATERIAL" becomes "material" and
        // matches the key "material".
        if (values.Exists(key)) com::Put(name, QStringLiteral("RefersToRange"), values.Item(key));
    }
}

bool ExcelAppDocumentOpen(clsProgram&, const QString& document, const QString& programNumber) {
    const QString cls = QStringLiteral("Excel.Application");
    rt::Variant app;
    try {
        app = launcher::AttachOrCreate(cls);
    } catch (const std::exception& e) {
        launcher::ShowLinkError(e, kOpener);
        return false;
    }
    try {
        com::Put(app, QStringLiteral("Visible"), true);
        mdlMain::ActivateApp(text(app, "Caption"), false);
        const int32_t hWnd = rt::CLng(com::Get(app, QStringLiteral("hWnd")));
        // A handle of 0 or less skips this second activation; the activation by caption above has
        // already run.
        if (hWnd > 0) mdlWinApi::ActivateWindow(static_cast<win::Handle>(hWnd));
        if (document.isEmpty()) return true;
        for (const rt::Variant& book : com::Items(com::Get(app, QStringLiteral("Workbooks")))) {
            // The first workbook whose FullName matches is activated and filled, and the search
            // stops there.
            if (!rt::TextEqual(text(book, "FullName"), document)) continue;
            com::Call(book, QStringLiteral("Activate"));
            ExcelAppNamesFill(book, programNumber);
            return true;
        }
        // Reached only when no open workbook matches; the workbook that Open returns is the one
        // filled.
        const rt::Variant book = com::Call(com::Get(app, QStringLiteral("Workbooks")), QStringLiteral("Open"), {document});
        ExcelAppNamesFill(book, programNumber);
        return true;
    } catch (const std::exception& e) {
        launcher::ShowLinkError(e, kOpener);
        return false;
    }
}

} // namespace mdlExcel
