#pragma once
// The order description file that the order generator reads: section
// [Common] with OrderFile, section [Program] with the NC files 1..n.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Brekkon::mdlOrderFile {

inline constexpr const char* kFileName = "OrvTrfOr.txt";

// TEMP\OrvTrfOr.txt. A TEMP folder that others may write (a shared /tmp)
// gets a private folder "<add-in>-<uid>" (mode 0700, ours, no link) below it
// first, so nobody can plant the file or a link in its place. Raises error 75
// when that folder exists but is not private.
QString GetOrderFilePath();

// The file's text: Windows-1252, CR LF, values quoted as the INI writer does.
// Error 5 for a value with a line break.
QByteArray OrderFileText(const QString& orderFile, const QStringList& programs);

// Replaces the file as a whole (temporary file renamed over it), so no key
// of an earlier, longer order survives. Refuses a link in its place. Raises
// error 75 when the file cannot be replaced; the old file is then as it was.
void WriteOrderFile(const QString& path, const QString& orderFile, const QStringList& programs);

} // namespace Brekkon::mdlOrderFile
