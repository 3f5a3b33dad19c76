#pragma once
// In-use tests on host paths. Neither test creates or changes anything.
#include <QString>

namespace fs {

// True when the file exists and another open file holds a conflicting lock on
// it (fcntl record or open-file-description lock, or flock), when this program
// itself has it open, or when it cannot be opened for reading and writing
// because of its permissions. A missing file or a folder gives false.
bool FileInUse(const QString& hostPath);

// True when the folder exists and a process has its working folder or an open
// file in it or below it, or when it could not be renamed because its parent
// folder is not writable.
bool FolderInUse(const QString& hostPath);

} // namespace fs
