#pragma once
// Copies a job's job files to a new job: into the new job's folder tree,
// renamed after the new job.
#include <QString>
#include <QStringList>

class clsRsData;

namespace Pramwell::mdlMarbrin {

// Reads both records (their own machines) and copies. created (optional)
// collects the files the copy made that were not there before. Errors of
// the records, the file list and the file services reach the caller.
void CopyRecordFiles(const QString& sSrcDb, const QString& sSrcFile, const QString& sDstDb, const QString& sDstFile,
                     QStringList* created = nullptr);
void CopyRsDataFiles(const clsRsData& src, const clsRsData& dst, QStringList* created = nullptr);
// The new name part of one file: a leading source name becomes the new name
// (A100_top.job -> B200_top.job); any other file gets the new name with its
// own extension (Plate.job -> B200.job). leading tells which case it was.
QString GetRenamedFileName(const QString& sFullFile, const QString& sSrcName, const QString& sDstName, bool* leading = nullptr);
// The folder moved from the source base to the destination base when it
// lies there (whole path components, letter case ignored); else unchanged.
QString MapFolder(const QString& sFolder, const QString& sSrcBase, const QString& sDstBase);

} // namespace Pramwell::mdlMarbrin
