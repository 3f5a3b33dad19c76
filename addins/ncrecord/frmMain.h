#pragma once
// Pramwell's new record window: the library's dialog with the add-in's
// settings file, record and job file copy.
#include "lib/frmNewRecord.h"

namespace Pramwell {

class frmMain : public frmNewRecord {
public:
    frmMain();

protected:
    void Form_Load() override;
    QString SettingsFile() const override;
    std::unique_ptr<clsRsData> NewRecord() const override;
    void CopyRecordFiles(const QString& sSrcDb, const QString& sSrcFile, const QString& sDstDb, const QString& sDstFile,
                         QStringList* created) override;
};

} // namespace Pramwell
