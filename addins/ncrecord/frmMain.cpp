/*
 * Adapts the library's new record dialog to this add-in. Settings come from the add-in's own file,
 * records are clsRsDataPramwell, and job files are copied by mdlMarbrin.
 */
#include "addins/ncrecord/frmMain.h"

#include "addins/ncrecord/clsRsDataPramwell.h"
#include "addins/ncrecord/mdlMain.h"
#include "addins/ncrecord/mdlMarbrin.h"

namespace Pramwell {

frmMain::frmMain() : frmNewRecord(QStringLiteral("frmMain")) {}

void frmMain::Form_Load() {
    // The base load runs first. Then the options go into the shared values that the records read,
    // and the sub-folder count into those the file copy reads.
    frmNewRecord::Form_Load();
    AddInValues& v = Values();
    v.recordsetOptions = RecordsetOptions();
    v.subFolderCount = SubFolderCount();
    v.countryCode = CountryCode();
}

QString frmMain::SettingsFile() const { return mdlMain::GetIniFile(); }

std::unique_ptr<clsRsData> frmMain::NewRecord() const { return std::make_unique<clsRsDataPramwell>(); }

void frmMain::CopyRecordFiles(const QString& sSrcDb, const QString& sSrcFile, const QString& sDstDb, const QString& sDstFile,
                              QStringList* created) {
    mdlMarbrin::CopyRecordFiles(sSrcDb, sSrcFile, sDstDb, sDstFile, created);
}

} // namespace Pramwell
