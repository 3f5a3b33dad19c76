#pragma once
// The add-in's forms of the NC program record and the job file list.
#include <QStringList>

#include "lib/ClsFiles.h"
#include "lib/clsRsData.h"

namespace Wistral {

// Record-set options of the engine's run ([Config] OpenRecordsetOptions).
int32_t& RunRecordsetOptions();

class clsRsDataWistral : public clsRsData {
public:
    // "$(Country)" is always the fixed code 049 here.
    QString GetProgramCall(const QString& sProgramCall, const QString& sFullFile, bool bIsTorvoCall);

protected:
    int32_t RecordsetOptions() const override;
    // No local machine settings are consulted.
    void ReadLocalCalls(const QString&) override {}
    // The export and optimised-NC folders with their path and field macros
    // put in; the library's record leaves them in place.
    void FinishFolders() override;
};

class ClsFilesWistral : public ClsFiles {
public:
    ClsFilesWistral();
    // The folders that Initialize scanned.
    QStringList GetCFolder() const { return folders_; }
};

} // namespace Wistral
