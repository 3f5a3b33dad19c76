/*
 * Keeps one row per supported application, keyed by text, with its default COM class, dispatch
 * kind, opener and detector names and detector rank. A single table lives in ProgramTypes(). Find,
 * DefaultRecord and Detectors read its rows, and the constructor and InstallLinks write through
 * pointers that Find returns.
 */
#include "launcher/ProgramTypes.h"

#include <algorithm>

#include "platform/rt/Text.h"

namespace launcher {

namespace {
// A null className means the type has no default record, and detector 0 leaves it out of
// Detectors. The add and import names are not parameters; the constructor sets them afterwards.
ProgramType row(const char* key, const char* className, Dispatch d, const char* opener, int detector, const char* detectorName) {
    ProgramType t;
    t.keyText = QString::fromLatin1(key);
    t.hasDefaultRecord = className != nullptr;
    t.defaultClassName = className ? QString::fromLatin1(className) : QString();
    t.dispatch = d;
    t.openerName = QString::fromLatin1(opener);
    t.detectorOrder = detector;
    t.detectorName = detectorName ? QString::fromLatin1(detectorName) : QString();
    return t;
}
} // namespace

ProgramTypeTable::ProgramTypeTable() {
    using D = Dispatch;
    // Find returns the first matching row, so keys must stay distinct.
    rows_ = {
        row("Word", "Word.Application", D::DocumentArgument, "mdlWord.WordAppDocumentOpen", 1, "mdlWord.WordAppDataImport"),
        row("Excel", "Excel.Application", D::DocumentArgument, "mdlExcel.ExcelAppDocumentOpen", 2, "mdlExcel.ExcelAppDataImport"),
        row("Outlook", "Outlook.Application", D::DocumentArgument, "mdlOutlook.OutlookAppDocumentOpen", 0, nullptr),
        // AutoCAD's detector adds both "Acad" and "AcLt" programs; it is listed once, under "Acad".
        row("AcLt", nullptr, D::Document, "mdlAcad.AcadAppDocumentOpen", 0, nullptr),
        row("Acad", "AutoCAD.Application", D::Document, "mdlAcad.AcadAppDocumentOpen", 3, "mdlAcad.AcadAppDataImport"),
        row("Inventor", "Inventor.Application", D::Document, "mdlInventor.InventorAppDocumentOpen", 4,
            "mdlInventor.InventorAppDataImport"),
        row("SolidEdge", "SolidEdge.Application", D::Document, "mdlSolidEdge.SolidEdgeAppDocumentOpen", 5,
            "mdlSolidEdge.SolidEdgeAppDataImport"),
        row("SolidWorks", "SldWorks.Application", D::SolidWorks, "mdlSolidWorks.SolidWorksAppDocumentOpen", 6,
            "mdlSolidWorks.SolidWorksAppDataImport"),
        row("MasterCam", nullptr, D::DocumentArgument, "mdlMasterCam.MasterCamAppDocumentOpen", 7,
            "mdlMasterCam.MasterCamAppDataImport"),
        row("TopSolid", "TopSolid.Application", D::TopSolid, "mdlTopSolid.TopSolidAppDocumentOpen", 0, nullptr),
    };
    Find(QStringLiteral("SolidWorks"))->addName = QStringLiteral("mdlSolidWorks.SolidWorksAppComponentsAdd");
    ProgramType* top = Find(QStringLiteral("TopSolid"));
    top->addName = QStringLiteral("mdlTopSolid.TopSolidAppComponentsAdd");
    top->importName = QStringLiteral("mdlTopSolid.TopSolidAppGraphicFileImport");
}

ProgramType* ProgramTypeTable::Find(const QString& keyText) {
    for (ProgramType& t : rows_)
        if (rt::TextEqual(t.keyText, keyText)) return &t;
    return nullptr;
}

std::shared_ptr<clsProgram> ProgramTypeTable::DefaultRecord(const QString& key) {
    const ProgramType* t = Find(key);
    // Unknown keys and rows without a class name (AcLt, MasterCam) give nullptr. Key and program
    // type take the table's spelling of the key.
    if (!t || !t->hasDefaultRecord) return nullptr;
    auto p = std::make_shared<clsProgram>();
    p->SetKey(t->keyText);
    p->SetProgramType(t->keyText);
    p->SetClassName(t->defaultClassName);
    return p;
}

std::vector<const ProgramType*> ProgramTypeTable::Detectors() const {
    std::vector<const ProgramType*> out;
    for (const ProgramType& t : rows_)
        if (t.detectorOrder > 0) out.push_back(&t);
    std::stable_sort(out.begin(), out.end(),
                     [](const ProgramType* a, const ProgramType* b) { return a->detectorOrder < b->detectorOrder; });
    return out;
}

ProgramTypeTable& ProgramTypes() {
    static ProgramTypeTable table;
    return table;
}

// Every row is rebuilt by row(), which sets no function slots, so InstallLinks has to run again
// after this.
void ResetProgramTypes() { ProgramTypes() = ProgramTypeTable(); }

} // namespace launcher
