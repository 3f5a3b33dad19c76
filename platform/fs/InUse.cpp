/*
 * Files and folders are tested for being busy. FileInUse first looks for an fd of this process on
 * the same inode, then opens a probe and asks for an open-file-description write-lock conflict and
 * a nonblocking flock. FolderInUse walks /proc, checking each process's cwd link and fd links for
 * targets inside the folder's canonical path. Both depend on the Linux /proc layout.
 */
#include "platform/fs/InUse.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs {

namespace {

// Whether some fd of this process refers to the file: closing a probe fd
// would drop this process's own fcntl locks on it (SQLite relies on those).
bool OpenInThisProcess(dev_t dev, ino_t ino) {
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return false;
    bool found = false;
    // The listing's own fd appears among the entries and is skipped.
    int self = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        int fd = std::atoi(e->d_name);
        if (fd == self) continue;
        struct stat st;
        // Comparing device and inode also catches the same file opened under another name or hard
        // link.
        if (::fstat(fd, &st) == 0 && st.st_dev == dev && st.st_ino == ino) {
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

bool LinkInside(const QByteArray& link, const QByteArray& dir) {
    char buf[4096];
    // readlink does not terminate its result; one byte is kept for the NUL.
    ssize_t n = ::readlink(link.constData(), buf, sizeof buf - 1);
    if (n <= 0) return false;
    buf[n] = 0;
    QByteArray t(buf, n);
    // Comparing against dir plus "/" keeps "/a/bc" from counting as inside "/a/b".
    return t == dir || t.startsWith(dir + '/');
}

} // namespace

bool FileInUse(const QString& hostPath) {
    QByteArray p = QFile::encodeName(hostPath);
    struct stat st;
    if (p.isEmpty() || ::stat(p.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (OpenInThisProcess(st.st_dev, st.st_ino)) return true;
    int fd = ::open(p.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // A refusal for permission, a read-only file system, or a running executable (ETXTBSY) counts
    // as in use; any other failure does not.
    if (fd < 0) return errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY;
    bool inUse = false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // With l_start and l_len zero, the query covers the whole file. GETLK leaves l_type as F_UNLCK
    // when nothing would conflict.
    if (::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK) inUse = true;
    if (!inUse) {
        // A taken flock is released at once, so the probe changes nothing.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            inUse = (errno == EWOULDBLOCK);
        else
            ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return inUse;
}

bool FolderInUse(const QString& hostPath) {
    QFileInfo fi(hostPath);
    if (!fi.isDir()) return false;
    QString canon = fi.canonicalFilePath();
    // The root folder, or one whose path cannot be resolved, always counts as in use.
    if (canon.isEmpty() || canon == QLatin1String("/")) return true;
    QByteArray dir = QFile::encodeName(canon);
    QByteArray parent = QFile::encodeName(QFileInfo(canon).absolutePath());
    // Renaming a folder needs write and search permission on its parent.
    if (::access(parent.constData(), W_OK | X_OK) != 0) return true;
    DIR* proc = ::opendir("/proc");
    if (!proc) return false;
    bool inUse = false;
    while (!inUse) {
        dirent* e = ::readdir(proc);
        if (!e) break;
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        QByteArray base = QByteArray("/proc/") + e->d_name;
        // Links of other users' processes usually cannot be read, so those processes are not
        // found.
        if (LinkInside(base + "/cwd", dir)) {
            inUse = true;
            break;
        }
        DIR* fds = ::opendir((base + "/fd").constData());
        if (!fds) continue;
        while (dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            if (LinkInside(base + "/fd/" + f->d_name, dir)) {
                inUse = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return inUse;
}

} // namespace fs
