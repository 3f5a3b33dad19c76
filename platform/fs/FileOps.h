#pragma once
// Copy, move and delete on host paths with the shell file operation's rules.
// Results are the shell's status codes: 0 success, otherwise a Windows error
// or DE_* code (see FileOpStatus).
#include <QString>
#include <cstdint>

namespace fs {

enum FofFlag : uint16_t {
    FOF_MULTIDESTFILES = 0x0001,
    FOF_SILENT = 0x0004,
    FOF_NOCONFIRMATION = 0x0010,
    FOF_ALLOWUNDO = 0x0040,
    FOF_FILESONLY = 0x0080,
    FOF_NOCONFIRMMKDIR = 0x0200,
};

enum class ShellOp { Move = 1, Copy = 2, Delete = 3 };

enum FileOpStatus : int {
    opOk = 0,
    opFileNotFound = 2,    // ERROR_FILE_NOT_FOUND
    opPathNotFound = 3,    // ERROR_PATH_NOT_FOUND
    opAccessDenied = 5,    // ERROR_ACCESS_DENIED
    opDiskFull = 112,      // ERROR_DISK_FULL
    opAlreadyExists = 183, // ERROR_ALREADY_EXISTS
    opSameFile = 0x71,     // DE_SAMEFILE
    opDestSubtree = 0x76,  // DE_DESTSUBTREE: folder into itself
    opRefused = 0x78,      // DE_ACCESSDENIEDSRC: protected path
    opInvalidFiles = 0x7C, // DE_INVALIDFILES: empty or malformed name
    opFolderDestIsFile = 0x7E,
    opFileDestIsFolder = 0x80,
    opFailed = 0x402, // any other failure
};

// Status for an errno value of a failed call.
int StatusFromErrno(int err);

// One regular file to the exact name dst, keeping permission bits, times and
// extended attributes. The destination appears whole or not at all: the data
// goes to a temporary file beside it, which is renamed over dst. Without
// overwrite an existing dst is left alone (opAlreadyExists).
int CopyFileAtomic(const QString& src, const QString& dst, bool overwrite);
// The same for a caller that has just found dst missing: it is not looked at
// again unless it turns up before the copy is in place.
int CopyFileAtomic(const QString& src, const QString& dst, bool overwrite, bool dstSeenMissing);

// A folder tree to dstDir (created, merged into when it exists). Files of the
// same name are replaced only with overwrite, else opAlreadyExists is reported
// after the rest was copied. Symbolic links are copied as links.
int CopyTree(const QString& srcDir, const QString& dstDir, bool overwrite);

enum class MoveMode {
    NoReplace, // an existing destination is an error
    Replace,   // dst is replaced as a whole; restored when the move fails
    Merge,     // folders: the source's entries are moved into dst
};
// A file or folder to the exact name dst, across file systems too.
int MovePath(const QString& src, const QString& dst, MoveMode mode);

// A file, link or whole folder tree, permanently.
int RemovePath(const QString& path);

// The shell file operation: src may end in a pattern (Windows rules) for
// delete, copy and move; FOF_ALLOWUNDO on delete moves to the trash;
// FOF_FILESONLY limits a pattern to files. Missing folders of the destination
// are created. Existing destination files are replaced.
int ShellFileOperation(ShellOp op, const QString& src, const QString& dst, uint16_t flags);

// True when a is b or lies below it (whole components, after resolving links
// of the existing part).
bool IsSameOrInside(const QString& a, const QString& b);

} // namespace fs
