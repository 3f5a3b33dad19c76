/*
 * Yorvane's record and file-list subclasses. ExpandDestination sets destination_ for the length of
 * one GetProgramCall. While it is set, ArgumentValue returns values unchanged and DbParamValue
 * gives job-row values in folder form. The guard's destructor clears the flag even when the
 * expansion throws.
 */
#include "dnc/Yorvane/YorvaneRecord.h"

#include "dnc/Yorvane/YorvaneMain.h"

namespace yorvane {

QString clsRsData::ExpandPaths(const QString& text) const { return ExpandPathMacros(text); }

QString clsRsData::ExpandDestination(const QString& destination) {
    struct Mode {
        bool& b;
        explicit Mode(bool& f) : b(f) { b = true; }
        ~Mode() { b = false; }
    } mode(destination_);
    return GetProgramCall(destination, QString(), false);
}

QString clsRsData::ArgumentValue(const QString& value) const { return destination_ ? value : ::clsRsData::ArgumentValue(value); }

QString clsRsData::DbParamValue(const QString& value, bool jobRow, bool bFolder) const {
    if (destination_) return jobRow ? FolderValue(value) : value;
    return ::clsRsData::DbParamValue(value, jobRow, bFolder);
}

ClsFiles::ClsFiles() {
    listMatch_ = mdlString::ListMatch::Pattern;
    optFolderIsNc_ = true;
    purgeDatPaths_ = true;
}

} // namespace yorvane
