/*
 * Connects the per-application modules to the program-type table and supplies helpers the openers
 * share. InstallLinks fills function slots in rows that ProgramTypes.cpp builds by key, so it must
 * run after the table exists and again after any reset. The other functions stand alone: an error
 * box for a failed opener, getting a running COM object or a new one, removing the document
 * placeholder from a start command, and parsing a three-part position.
 */
#include "launcher/Links.h"

#include "launcher/ProgramTypes.h"
#include "launcher/mdlAcad.h"
#include "launcher/mdlMasterCam.h"
#include "launcher/mdlExcel.h"
#include "launcher/mdlInventor.h"
#include "launcher/mdlOutlook.h"
#include "launcher/mdlSolidEdge.h"
#include "launcher/mdlSolidWorks.h"
#include "launcher/mdlTopSolid.h"
#include "launcher/mdlWord.h"
#include "lib/TrappedError.h"
#include "platform/com/Factory.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"

namespace launcher {

// Each slot follows the row's dispatch kind: openDocumentArgument for DocumentArgument,
// openDocument for Document, and openSolidWorks for SolidWorks. TopSolid, whose kind is TopSolid,
// gets openDocument plus add and import. Every key looked up here is a row of the table.
void InstallLinks() {
    ProgramTypeTable& t = ProgramTypes();
    ProgramType* word = t.Find(QStringLiteral("Word"));
    word->openDocumentArgument = mdlWord::WordAppDocumentOpen;
    word->detect = mdlWord::WordAppDataImport;
    ProgramType* excel = t.Find(QStringLiteral("Excel"));
    excel->openDocumentArgument = mdlExcel::ExcelAppDocumentOpen;
    excel->detect = mdlExcel::ExcelAppDataImport;
    t.Find(QStringLiteral("Outlook"))->openDocumentArgument = mdlOutlook::OutlookAppDocumentOpen;
    ProgramType* acad = t.Find(QStringLiteral("Acad"));
    acad->openDocument = mdlAcad::AcadAppDocumentOpen;
    acad->detect = mdlAcad::AcadAppDataImport;
    t.Find(QStringLiteral("AcLt"))->openDocument = mdlAcad::AcadAppDocumentOpen;
    ProgramType* mastercam = t.Find(QStringLiteral("MasterCam"));
    mastercam->openDocumentArgument = mdlMasterCam::MasterCamAppDocumentOpen;
    mastercam->detect = mdlMasterCam::MasterCamAppDataImport;
    ProgramType* inventor = t.Find(QStringLiteral("Inventor"));
    inventor->openDocument = mdlInventor::InventorAppDocumentOpen;
    inventor->detect = mdlInventor::InventorAppDataImport;
    ProgramType* solidEdge = t.Find(QStringLiteral("SolidEdge"));
    solidEdge->openDocument = mdlSolidEdge::SolidEdgeAppDocumentOpen;
    solidEdge->detect = mdlSolidEdge::SolidEdgeAppDataImport;
    ProgramType* solidWorks = t.Find(QStringLiteral("SolidWorks"));
    solidWorks->openSolidWorks = mdlSolidWorks::SolidWorksAppDocumentOpen;
    solidWorks->add = mdlSolidWorks::SolidWorksAppComponentsAdd;
    solidWorks->detect = mdlSolidWorks::SolidWorksAppDataImport;
    ProgramType* topSolid = t.Find(QStringLiteral("TopSolid"));
    topSolid->openDocument = mdlTopSolid::TopSolidAppDocumentOpen;
    topSolid->add = mdlTopSolid::TopSolidAppComponentsAdd;
    topSolid->import = mdlTopSolid::TopSolidAppGraphicFileImport;
}

void ShowLinkError(const std::exception& e, const QString& procedure) {
    // This number is used when the exception is not an rt::Error, and the text then comes from
    // what(), read in the local 8-bit encoding.
    int number = 51;
    QString description = QString::fromLocal8Bit(e.what());
    if (const auto* re = dynamic_cast<const rt::Error*>(&e)) {
        number = re->Number();
        description = re->Description();
    }
    rt::ShowErrorBox(number, description, rt::ErrorTitleBracket(lib::ProgramName(), procedure), true);
}

rt::Variant AttachOrCreate(const QString& className) {
    try {
        // An empty path asks for the running instance. An rt::Error from that falls through to
        // creating one, and errors from creation are not caught.
        return com::GetObject(QString(), className);
    } catch (const rt::Error&) { return com::CreateObject(className); }
}

QString StartCommandWithoutDocument(const QString& path) {
    const QString placeholder = QStringLiteral("$(FullFile)");
    // The quoted form goes first, so '"C:\x.exe" "$(FullFile)"' ends as '"C:\x.exe"' rather than
    // keeping an empty quote pair. Start 1 and count -1 replace every match.
    QString out = rt::Replace(path, u'"' + placeholder + u'"', QString(), 1, -1, rt::Compare::Text);
    out = rt::Replace(out, placeholder, QString(), 1, -1, rt::Compare::Text);
    return rt::Trim(out);
}

std::array<double, 3> PositionValues(const QString& position) {
    const QString pos = position.isEmpty() ? QStringLiteral("0,0,0") : position;
    const int first = pos.indexOf(u',');
    const int second = first < 0 ? -1 : pos.indexOf(u',', first + 1);
    // With "1.5,2,3,4", first is 3 and second is 5, giving "1.5", "2" and "3,4", which Val reads
    // as 1.5, 2 and 3. "5,6" has no second comma and raises the subscript error.
    if (second < 0) rt::Raise(rt::errSubscript, QStringLiteral("Subscript out of range"), lib::ProgramName());
    return {rt::Val(pos.left(first)), rt::Val(pos.mid(first + 1, second - first - 1)), rt::Val(pos.mid(second + 1))};
}

} // namespace launcher
