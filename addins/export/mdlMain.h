#pragma once
// Add-in-wide values of Norvik and its support procedures.
#include <QString>
#include <cstdint>

namespace Norvik {

// Set by the export window when it opens; read by the export and the record.
struct AddInValues {
    QString settingsFile;         // <settings folder>\Norvik.ini
    int32_t recordsetOptions = 0; // [Config] OpenRecordsetOptions
};
AddInValues& Values();

namespace mdlMain {

// <settings folder>\Norvik.ini, built anew on each call.
QString GetIniFile();
// The Like pattern of the names that share the stem of sText: AB -> A*,
// AZ -> AZ*, A009 -> A*, 999 -> *. Unescaped; see GetNewTargetName.
QString GetIncrementPattern(const QString& sText);
// Makes every missing level of a folder (bFolder) or of a file's folder.
// Empty path: False.
bool CreateFolderPath(const QString& sPath, bool bFolder);
// The base folder and each ";"-item below it; an empty base makes nothing.
bool CreateFolderWithSubFolders(const QString& sBase, const QString& sSubFolders);
// An export name becomes folder and file names: no separators, wildcards,
// quotes, pipes, control characters, and not "." or "..".
bool IsSafeExportName(const QString& sName);

} // namespace mdlMain
} // namespace Norvik
