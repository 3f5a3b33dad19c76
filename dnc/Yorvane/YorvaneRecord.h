#pragma once
// Yorvane's forms of the NC program record and the job's file list: the
// library's classes with Yorvane's differences as overrides and options.
#include <QStringList>

#include "lib/ClsFiles.h"
#include "lib/clsRsData.h"

namespace yorvane {

// Knows no local call table: the Torvo call line and the NC export folder
// come from the MACHINE row, the default nest gap stays empty.
class clsRsData : public ::clsRsData {
public:
    // A target's Destination expanded as a folder: the call-line macros with
    // their values as they are, field macros of the job's row in the folder
    // form, those of the machine row as stored.
    QString ExpandDestination(const QString& destination);

protected:
    QString ExpandPaths(const QString& text) const override;
    void ReadLocalCalls(const QString& machineRowName) override {}
    QString ArgumentValue(const QString& value) const override;
    QString DbParamValue(const QString& value, bool jobRow, bool bFolder) const override;

private:
    bool destination_ = false;
};

// The library's list with the public AddDatFiles, the scanned folders, the
// whole-pattern extension test, the optimised-NC folder as an NC folder and
// relative data file entries cleaned by PurgePath.
class ClsFiles : public ::ClsFiles {
public:
    ClsFiles();
    void AddDatFiles(const clsFilePtr& dat) override { ::ClsFiles::AddDatFiles(dat); }
    QStringList GetCFolder() const { return folders_; }
};

} // namespace yorvane
