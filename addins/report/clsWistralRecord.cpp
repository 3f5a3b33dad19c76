/*
 * Adapts the library's NC record and file list for the report add-in: the record fills $(Country)
 * with 049, takes its record-set options from one shared value and expands macros in its three
 * folders.
 */
#include "addins/report/clsWistralRecord.h"

namespace Wistral {

// A function-local static, zero until Report stores the ini value for the run.
int32_t& RunRecordsetOptions() {
    static int32_t options = 0;
    return options;
}

QString clsRsDataWistral::GetProgramCall(const QString& sProgramCall, const QString& sFullFile, bool bIsTorvoCall) {
    QString line = sProgramCall;
    line.replace(QStringLiteral("$(Country)"), QStringLiteral("049"), Qt::CaseInsensitive);
    return clsRsData::GetProgramCall(line, sFullFile, bIsTorvoCall);
}

int32_t clsRsDataWistral::RecordsetOptions() const { return RunRecordsetOptions(); }

void clsRsDataWistral::FinishFolders() {
    SetDirNcExport(ReplaceDbParams(ExpandPaths(DirNcExport()), true, true));
    SetDirExport(ReplaceDbParams(ExpandPaths(DirExport()), true, true));
    SetDirOpt(ReplaceDbParams(ExpandPaths(DirOpt()), true, false));
}

ClsFilesWistral::ClsFilesWistral() {
    listMatch_ = mdlString::ListMatch::Pattern;
    optFolderIsNc_ = true;
    purgeDatPaths_ = true;
}

} // namespace Wistral
