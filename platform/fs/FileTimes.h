#pragma once
// File times on host paths. The creation time is the birth time where the
// file system records one; a creation time that was set is kept in an
// extended attribute (as Samba keeps DOS creation times), which reading
// prefers. Where extended attributes are not supported, setting it is skipped.
#include <QDateTime>
#include <QString>

namespace fs {

enum FileTimeBits : int { ftCreation = 1, ftLastAccess = 2, ftLastWrite = 4 };

// Name of the extended attribute holding a set creation time.
extern const char* const kCreationTimeXattr;

// One time (ftCreation, ftLastAccess or ftLastWrite) in UTC; an invalid
// QDateTime when the path cannot be read or the kind is not one of the three.
QDateTime GetFileTime(const QString& hostPath, int kind);

// Sets every time whose bit is in kinds. False when the path cannot be
// changed; an unsupported creation time alone is no failure.
bool SetFileTimes(const QString& hostPath, int kinds, const QDateTime& value);

} // namespace fs
