#pragma once
#include <QString>

namespace fs {

// Maps a path in the suite's form (drive letters, UNC names, "\" or "/") to
// the host path to open. Every file access of the suite goes through it.
QString HostPath(const QString& path);

}  // namespace fs
