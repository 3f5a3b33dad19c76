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

// What HostPath saw of the path it gave on the way, so a caller that tests
// it next need not look again.
struct HostEntry {
    enum State { Unknown, Missing, Present } state = Unknown;
    unsigned mode = 0;       // lstat's st_mode when Present (a link is not followed)
    bool folderSeen = false; // the folder that holds it was found as a folder
};
QString HostPath(const QString& suitePath, HostEntry* entry);

// Why HostPath gave the empty text (for error messages); empty when it did not.
QString HostPathProblem(const QString& suitePath);

} // namespace fs
