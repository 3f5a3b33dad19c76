/*
 * Copies, moves and deletes host paths and reports each result as a shell status code built from
 * errno by StatusFromErrno. ShellFileOperation expands a wildcard in the last name into sources
 * and hands each one to RemovePath or MoveToTrash, CopyTree or CopyFileAtomic, or MovePath. A file
 * copy writes into a new temporary file beside the destination and renames it into place. MovePath
 * tries a rename first; across file systems it copies and then removes the source, and MergeMove
 * recurses into folders. Most loops stop at the first non-zero status, so the sources handled
 * before it stay done.
 */
#include "platform/fs/FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/fs/Listing.h"
#include "platform/fs/Trash.h"

namespace fs {

namespace {

// The file system's byte form of a path, which every POSIX call here takes.
QByteArray B(const QString& s) { return QFile::encodeName(s); }

// Lstat sees a link as itself, while Stat follows it to its target.
bool Lstat(const QString& p, struct stat* st) { return ::lstat(B(p).constData(), st) == 0; }
bool Stat(const QString& p, struct stat* st) { return ::stat(B(p).constData(), st) == 0; }

// "a" gives ".", "/a" gives "/", and "/x/a" gives "/x".
QString ParentOf(const QString& p) {
    int i = p.lastIndexOf(QLatin1Char('/'));
    if (i < 0) return QStringLiteral(".");
    if (i == 0) return QStringLiteral("/");
    return p.left(i);
}

// Everything after the last slash: the whole string when there is no slash, and empty when the
// path ends in one.
QString NameOf(const QString& p) { return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1); }

// Adds a slash only when dir lacks one, so Join("/", "a") is "/a".
QString Join(const QString& dir, const QString& name) {
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

// A lone "/" is kept, so the root stays a path; "a//" becomes "a".
QString StripTrailingSlashes(QString p) {
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    return p;
}

// A name beside target that nobody uses: ".<name>.<tag>-<random>".
QString SiblingTemp(const QString& target, const char* tag) {
    QString dir = ParentOf(target);
    // At most 100 random tries. An entry of any kind, a dangling link included, makes lstat
    // succeed and rejects the name; the result is empty when every try is taken. The random part
    // is 32 bits as 8 hex digits padded with zeros.
    for (int i = 0; i < 100; ++i) {
        QString cand = Join(dir, QStringLiteral(".%1.%2-%3")
                                     .arg(NameOf(target), QLatin1String(tag))
                                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        struct stat st;
        if (!Lstat(cand, &st)) return cand;
    }
    return {};
}

// A new file beside target, opened for writing: the exclusive create is the
// test that the name is free.
int OpenSiblingTemp(const QString& target, const char* tag, QString* tmp) {
    const QString dir = ParentOf(target), name = NameOf(target);
    for (int i = 0; i < 100; ++i) {
        *tmp = Join(dir, QStringLiteral(".%1.%2-%3")
                             .arg(name, QLatin1String(tag))
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        // Only EEXIST leads to another try; any other error returns -1 with errno kept. Mode 0600
        // holds until the source's permissions are applied.
        const int fd = ::open(B(*tmp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    // After 100 names that were all taken, the caller sees EEXIST.
    errno = EEXIST;
    return -1;
}

// rename without replacing; falls back to link/unlink where the file system
// has no RENAME_NOREPLACE.
int RenameNoReplace(const QString& from, const QString& to) {
    QByteArray f = B(from), t = B(to);
    // Returns 0 or an errno value, not a status code.
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0) return 0;
    // EINVAL or ENOSYS means the flag is not supported here; any other failure, EEXIST included,
    // goes back as it is.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    struct stat st;
    // The fallback reports EEXIST when anything exists at the destination, and otherwise renames
    // plainly.
    if (::lstat(t.constData(), &st) == 0) return EEXIST;
    return ::rename(f.constData(), t.constData()) == 0 ? 0 : errno;
}

void CopyXattrs(int from, int to) {
    // A first call with no buffer asks for the size of the NUL-separated name list; zero or an
    // error copies nothing.
    ssize_t n = ::flistxattr(from, nullptr, 0);
    if (n <= 0) return;
    QByteArray names(n, 0);
    n = ::flistxattr(from, names.data(), names.size());
    if (n <= 0) return;
    for (const char* p = names.constData(); p < names.constData() + n; p += std::strlen(p) + 1) {
        // Each value takes the same two steps, size first and then read; an attribute that cannot
        // be read is skipped.
        ssize_t vl = ::fgetxattr(from, p, nullptr, 0);
        if (vl < 0) continue;
        QByteArray v(vl, 0);
        vl = ::fgetxattr(from, p, v.data(), v.size());
        if (vl < 0) continue;
        ::fsetxattr(to, p, v.constData(), vl, 0); // unsupported target: skip
    }
}

bool CopyData(int in, int out) {
    while (true) {
        // With null offsets both file positions advance, up to 1 GiB per call, until 0 marks the
        // end of the input.
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0) return true;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        // These errors mean the kernel cannot copy between these two files. The read/write loop
        // then goes on from the current positions, so bytes already copied are not sent twice. Any
        // other error fails with errno set.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
        break;
    }
    char buf[1 << 16];
    while (true) {
        ssize_t r = ::read(in, buf, sizeof buf);
        if (r == 0) return true;
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Short writes are repeated until the whole chunk read is written.
        for (ssize_t w = 0; w < r;) {
            ssize_t k = ::write(out, buf + w, r - w);
            if (k < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            w += k;
        }
    }
}

int CopyLink(const QString& src, const QString& dst, bool overwrite) {
    QByteArray target(4096, 0);
    // At most 4095 bytes are read, and readlink adds no NUL; truncate sets the length, and
    // constData then ends in NUL.
    ssize_t n = ::readlink(B(src).constData(), target.data(), target.size() - 1);
    if (n < 0) return StatusFromErrno(errno);
    target.truncate(n);
    struct stat st;
    bool exists = Lstat(dst, &st);
    // An existing file or link at dst is replaced; a folder is refused.
    if (exists && !overwrite) return opAlreadyExists;
    if (exists && S_ISDIR(st.st_mode)) return opFileDestIsFolder;
    QString tmp = SiblingTemp(dst, "link");
    // The new link gets a temporary name and is renamed over dst, so dst changes in one step; if
    // the rename fails, the temporary link is removed.
    if (::symlink(target.constData(), B(tmp).constData()) != 0) return StatusFromErrno(errno);
    if (::rename(B(tmp).constData(), B(dst).constData()) != 0) {
        int e = errno;
        ::unlink(B(tmp).constData());
        return StatusFromErrno(e);
    }
    return opOk;
}

// Each entry moves into dst in Merge mode, so subfolders merge recursively and files replace their
// namesakes. Every entry is tried and the first failure is returned. src is removed with rmdir
// only when all entries moved.
int MergeMove(const QString& src, const QString& dst) {
    QList<DirEntry> entries;
    if (!ReadDir(src, &entries)) return StatusFromErrno(errno);
    int first = opOk;
    for (const DirEntry& e : entries) {
        int rc = MovePath(Join(src, e.name), Join(dst, e.name), MoveMode::Merge);
        if (rc && !first) first = rc;
    }
    if (first) return first;
    return ::rmdir(B(src).constData()) == 0 ? opOk : StatusFromErrno(errno);
}

// A file is copied over dst and the source is then removed. A folder is copied into a fresh
// temporary sibling and renamed into place without replacing, so dst appears whole. The temporary
// copy is removed on failure, and the source is removed only once dst is in place.
int MoveAcrossDevices(const QString& src, const QString& dst, bool srcIsDir) {
    if (!srcIsDir) {
        int rc = CopyFileAtomic(src, dst, true);
        if (rc) return rc;
        return RemovePath(src);
    }
    QString tmp = SiblingTemp(dst, "move");
    int rc = CopyTree(src, tmp, false);
    if (rc) {
        RemovePath(tmp);
        return rc;
    }
    if (int e = RenameNoReplace(tmp, dst)) {
        RemovePath(tmp);
        return StatusFromErrno(e);
    }
    return RemovePath(src);
}

// Resolves links in the longest existing prefix: with /a a link to /c and /a/b missing, "/a/b"
// gives "/c/b". canonicalFilePath is empty for a missing path, so the function recurses on the
// parent and appends the name.
QString Canonical(const QString& p) {
    QFileInfo fi(p);
    QString c = fi.canonicalFilePath();
    if (!c.isEmpty()) return c;
    QString parent = ParentOf(QDir::cleanPath(fi.absoluteFilePath()));
    // Ends the recursion when the parent no longer shortens the path, as at the root.
    if (parent == p) return p;
    return Join(Canonical(parent), NameOf(p));
}

} // namespace

// Several errno values share one status; any value not listed becomes opFailed.
int StatusFromErrno(int err) {
    switch (err) {
    case 0: return opOk;
    case ENOENT: return opFileNotFound;
    case ENOTDIR: return opPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EBUSY: return opAccessDenied;
    case EEXIST:
    case ENOTEMPTY: return opAlreadyExists;
    case ENOSPC:
    case EDQUOT: return opDiskFull;
    case ENAMETOOLONG:
    case EINVAL: return opInvalidFiles;
    default: return opFailed;
    }
}

// Canonical forms let a link into b count as inside b. The appended slash compares whole
// components, so "/ab" is not inside "/a"; the root contains every path.
bool IsSameOrInside(const QString& a, const QString& b) {
    QString ca = Canonical(a), cb = Canonical(b);
    if (ca == cb) return true;
    if (cb == QLatin1String("/")) return true;
    return ca.startsWith(cb + QLatin1Char('/'));
}

int CopyFileAtomic(const QString& src, const QString& dst, bool overwrite) { return CopyFileAtomic(src, dst, overwrite, false); }

int CopyFileAtomic(const QString& src, const QString& dst, bool overwrite, bool dstSeenMissing) {
    int in = ::open(B(src).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return StatusFromErrno(errno);
    struct stat st, dt;
    // A directory, or a descriptor that cannot be stat'ed, gives opInvalidFiles. st is used later
    // for mode, owner, times and the same-file test.
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(in);
        return opInvalidFiles;
    }
    // Checks the destination; a non-zero status refuses the copy.
    auto checkDestination = [&](bool* exists) {
        *exists = Stat(dst, &dt);
        if (*exists && S_ISDIR(dt.st_mode)) return int(opFileDestIsFolder);
        if (*exists && dt.st_dev == st.st_dev && dt.st_ino == st.st_ino) return int(opSameFile);
        if (*exists && !overwrite) return int(opAlreadyExists);
        return int(opOk);
    };
    bool exists = false;
    // With dstSeenMissing, exists stays false, so the rename below does not replace.
    if (!dstSeenMissing) {
        if (int rc = checkDestination(&exists)) {
            ::close(in);
            return rc;
        }
    }
    QString tmp;
    int out = OpenSiblingTemp(dst, "copy", &tmp);
    if (out < 0) {
        int e = errno;
        ::close(in);
        return StatusFromErrno(e);
    }
    bool ok = CopyData(in, out);
    // errno is saved before later calls can overwrite it.
    int err = ok ? 0 : errno;
    if (ok) {
        CopyXattrs(in, out);
        // The owner is only ours to give as root, and ours already.
        static const uid_t euid = ::geteuid();
        static const gid_t egid = ::getegid();
        if (euid == 0 && (st.st_uid != euid || st.st_gid != egid)) (void)!::fchown(out, st.st_uid, st.st_gid);
        ::fchmod(out, st.st_mode & 07777);
        // Times are set after all data is written, so the writes do not change them.
        struct timespec ts[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, ts);
        // the old file is only replaced by data that reached the disk
        if (exists && ::fsync(out) != 0) {
            ok = false;
            err = errno;
        }
    }
    // A close error counts only when nothing failed before, so the first error is the one kept.
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok) {
        // An existing dst with overwrite is replaced by a plain rename in one step. Otherwise the
        // rename does not replace, so a file that appeared meanwhile is not lost unseen.
        int e =
            overwrite && exists ? (::rename(B(tmp).constData(), B(dst).constData()) == 0 ? 0 : errno) : RenameNoReplace(tmp, dst);
        // Only with overwrite: the destination checks run again and the temporary file is flushed
        // before it replaces dst. Without overwrite, EEXIST becomes opAlreadyExists.
        if (e == EEXIST && overwrite && !exists) {
            // came meanwhile: replaced only after the same checks and the flush
            if (int rc = checkDestination(&exists)) {
                ::close(in);
                ::unlink(B(tmp).constData());
                return rc;
            }
            // out is already closed, so the temporary file is opened again just to fsync it.
            const int fd = ::open(B(tmp).constData(), O_WRONLY | O_CLOEXEC);
            e = fd >= 0 && ::fsync(fd) == 0 ? 0 : errno;
            if (fd >= 0) ::close(fd);
            if (e == 0) e = ::rename(B(tmp).constData(), B(dst).constData()) == 0 ? 0 : errno;
        }
        ::close(in);
        if (e == 0) return opOk;
        err = e;
    } else {
        ::close(in);
    }
    ::unlink(B(tmp).constData());
    // Each failure after the temporary file was created removes it; the status comes from the
    // recorded errno.
    return StatusFromErrno(err);
}

// Names in a folder without "." and "..", links and all (copy and remove
// must see every entry); a non-zero status when the folder cannot be read.
static int entryNames(const QString& dir, QStringList* names) {
    DIR* d = ::opendir(B(dir).constData());
    if (!d) return StatusFromErrno(errno);
    while (dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        // Skips only "." and ".."; other dot names such as ".x" are kept.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        *names << QFile::decodeName(n);
    }
    ::closedir(d);
    return 0;
}

int CopyTree(const QString& srcDir, const QString& dstDir, bool overwrite) {
    struct stat st, dt;
    if (!Stat(srcDir, &st)) return StatusFromErrno(errno);
    if (!S_ISDIR(st.st_mode)) return opInvalidFiles;
    // A destination equal to or inside the source is refused, since the copy would otherwise reach
    // into its own output.
    if (IsSameOrInside(dstDir, srcDir)) return opDestSubtree;
    // An existing destination is followed through links and must be a folder. A new folder is made
    // 0700 so it can be filled; its real mode is set at the end.
    if (Stat(dstDir, &dt)) {
        if (!S_ISDIR(dt.st_mode)) return opFolderDestIsFile;
    } else if (::mkdir(B(dstDir).constData(), 0700) != 0) {
        return StatusFromErrno(errno);
    }
    QStringList names;
    if (int rc = entryNames(srcDir, &names)) return rc;
    int skipped = opOk;
    for (const QString& n : names) {
        QString from = Join(srcDir, n), to = Join(dstDir, n);
        struct stat es;
        // Lstat lets links be copied as links, not followed; an entry gone since the listing is
        // skipped.
        if (!Lstat(from, &es)) continue; // vanished meanwhile
        int rc;
        if (S_ISLNK(es.st_mode))
            rc = CopyLink(from, to, overwrite);
        else if (S_ISDIR(es.st_mode))
            rc = CopyTree(from, to, overwrite);
        else
            rc = CopyFileAtomic(from, to, overwrite);
        // Without overwrite, existing files are skipped and the rest is still copied, with
        // opAlreadyExists returned at the end. Any other error stops at once and leaves a partial
        // copy.
        if (rc == opAlreadyExists && !overwrite) {
            skipped = rc;
            continue;
        }
        if (rc) return rc;
    }
    ::chmod(B(dstDir).constData(), st.st_mode & 07777);
    struct timespec ts[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, B(dstDir).constData(), ts, 0);
    return skipped;
}

int MovePath(const QString& src, const QString& dst, MoveMode mode) {
    struct stat st, dt;
    if (!Lstat(src, &st)) return StatusFromErrno(errno);
    bool srcIsDir = S_ISDIR(st.st_mode);
    // A textual match catches "a/" onto "a" before any inode comparison.
    if (StripTrailingSlashes(src) == StripTrailingSlashes(dst)) return opSameFile;
    if (srcIsDir && IsSameOrInside(dst, src)) return opDestSubtree;
    bool exists = Lstat(dst, &dt);
    // The same inode through another path, such as a hard link, is a move onto itself.
    if (exists && dt.st_dev == st.st_dev && dt.st_ino == st.st_ino) return opSameFile;
    if (exists) {
        if (mode == MoveMode::NoReplace) return opAlreadyExists;
        bool dstIsDir = S_ISDIR(dt.st_mode);
        // A file never replaces a folder, and a folder never replaces a file.
        if (srcIsDir != dstIsDir) return srcIsDir ? opFolderDestIsFile : opFileDestIsFolder;
        if (!srcIsDir) {
            // rename replaces the destination in one step
            if (::rename(B(src).constData(), B(dst).constData()) == 0) return opOk;
            // EXDEV means the two paths are on different file systems, so the move turns into copy
            // and remove.
            if (errno != EXDEV) return StatusFromErrno(errno);
            return MoveAcrossDevices(src, dst, false);
        }
        if (mode == MoveMode::Merge) return MergeMove(src, dst);
        // Replace a folder: park the old one, move, restore it on failure.
        QString aside = SiblingTemp(dst, "old");
        if (aside.isEmpty() || ::rename(B(dst).constData(), B(aside).constData()) != 0) return StatusFromErrno(errno);
        int rc = MovePath(src, dst, MoveMode::NoReplace);
        if (rc) {
            ::rename(B(aside).constData(), B(dst).constData());
            return rc;
        }
        RemovePath(aside);
        return opOk;
    }
    // Missing parent folders are created. A failure here is not checked; the rename reports it.
    QDir().mkpath(ParentOf(dst));
    // The no-replace rename keeps a destination that appeared after the lstat above.
    int e = RenameNoReplace(src, dst);
    if (e == 0) return opOk;
    if (e != EXDEV) return StatusFromErrno(e);
    return MoveAcrossDevices(src, dst, srcIsDir);
}

// Lstat makes a link itself be unlinked, never its target. Removal is depth-first; entries already
// gone are ignored, and any other failure stops it.
int RemovePath(const QString& path) {
    struct stat st;
    if (!Lstat(path, &st)) return StatusFromErrno(errno);
    if (!S_ISDIR(st.st_mode)) return ::unlink(B(path).constData()) == 0 ? opOk : StatusFromErrno(errno);
    QStringList names;
    if (int rc = entryNames(path, &names)) return rc;
    for (const QString& n : names)
        if (int rc = RemovePath(Join(path, n)); rc && rc != opFileNotFound) return rc;
    return ::rmdir(B(path).constData()) == 0 ? opOk : StatusFromErrno(errno);
}

int ShellFileOperation(ShellOp op, const QString& srcIn, const QString& dstIn, uint16_t flags) {
    if (srcIn.isEmpty()) return opInvalidFiles;
    QString src = StripTrailingSlashes(srcIn);
    QStringList sources;
    // Only the last name may hold wildcards; a wildcard in the folder part gives opInvalidFiles.
    bool pattern = HasWildcards(NameOf(src));
    if (pattern) {
        QString dir = ParentOf(src), pat = NameOf(src);
        if (HasWildcards(dir)) return opInvalidFiles;
        QList<DirEntry> entries;
        if (!ReadDir(dir, &entries)) return errno == ENOENT ? opPathNotFound : StatusFromErrno(errno);
        for (const DirEntry& e : entries) {
            // FOF_FILESONLY skips folders, and only among pattern matches.
            if (e.isDir && (flags & FOF_FILESONLY)) continue;
            if (MatchPattern(e.name, pat)) sources << Join(dir, e.name);
        }
        // A pattern with no match succeeds for delete and gives opFileNotFound for copy or move.
        if (sources.isEmpty()) return op == ShellOp::Delete ? opOk : opFileNotFound;
    } else {
        struct stat st;
        // A plain source must exist; a dangling link counts.
        if (!Lstat(src, &st)) return StatusFromErrno(errno);
        sources << src;
    }

    if (op == ShellOp::Delete) {
        for (const QString& s : sources) {
            // The first failure stops; sources before it stay deleted or trashed.
            int rc = (flags & FOF_ALLOWUNDO) ? MoveToTrash(s) : RemovePath(s);
            if (rc) return rc;
        }
        return opOk;
    }

    if (dstIn.isEmpty()) return opInvalidFiles;
    // A trailing slash means "into this folder" even when it does not exist yet, so it is checked
    // before the slash is stripped.
    bool dstIsFolderForm = dstIn.endsWith(QLatin1Char('/'));
    QString dst = StripTrailingSlashes(dstIn);
    if (HasWildcards(dst)) return opInvalidFiles;
    struct stat dt;
    bool dstIsDir = Stat(dst, &dt) && S_ISDIR(dt.st_mode);
    // Here dst is created as a folder, and each source lands inside it under its own name.
    if (pattern || dstIsFolderForm) {
        if (!QDir().mkpath(dst)) return opPathNotFound;
        dstIsDir = true;
    }
    for (const QString& s : sources) {
        struct stat st;
        // Links are followed first and a dangling link falls back to Lstat, so a link to a folder
        // goes to CopyTree. Sources gone since the listing are skipped.
        if (!Stat(s, &st) && !Lstat(s, &st)) continue; // vanished
        bool srcIsDir = S_ISDIR(st.st_mode);
        QString target;
        // Copying "a.txt" to an existing folder "/d" gives "/d/a.txt", and to "/d/b.txt" gives
        // "/d/b.txt". With FOF_MULTIDESTFILES, a folder source goes to dst as its exact name.
        if (pattern || dstIsFolderForm)
            target = Join(dst, NameOf(s));
        else if ((flags & FOF_MULTIDESTFILES) && (srcIsDir || !dstIsDir))
            target = dst;
        else
            target = dstIsDir ? Join(dst, NameOf(s)) : dst;
        QDir().mkpath(ParentOf(target));
        int rc;
        // Copy always overwrites; move merges folders and replaces files.
        if (op == ShellOp::Copy)
            rc = srcIsDir ? CopyTree(s, target, true) : CopyFileAtomic(s, target, true);
        else
            rc = MovePath(s, target, MoveMode::Merge);
        if (rc) return rc;
    }
    return opOk;
}

} // namespace fs
