#pragma once
#include <QString>

namespace fs {

// Maps a path in the suite's form to the host path to open: the drive letter
// or UNC name through the drive table of the platform settings, "\" and "/"
// as separators, "." and ".." folded (never above the drive's root), and,
// where the exact name does not exist, each component resolved without
// regard to case. A path that begins with "/" (or a single "\") is a host
// path; a relative path stays relative to the current folder. A drive or
// share missing from the drive table, or an empty path, gives the empty text.
QString HostPath(const QString& suitePath);

// Why HostPath gave the empty text (for error messages); empty when it did not.
QString HostPathProblem(const QString& suitePath);

} // namespace fs
