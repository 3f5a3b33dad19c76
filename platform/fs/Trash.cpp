/*
 * Moves a host file, link or folder into a freedesktop trash. MoveToTrash resolves the folder part
 * of the path, then picks the home trash when it lies on the file's device, else the trash at the
 * top of the file's own file system (found by TopDir and TopDirTrash), and falls back to the home
 * trash when that fails. PutInto reserves a free name by creating the .trashinfo file exclusively,
 * then moves the entry without replacing anything, and removes the info file again on every
 * failure after it was made.
 */
#include "platform/fs/Trash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/FileOps.h"

namespace fs {

namespace {

QByteArray encoded(const QString& s) { return QFile::encodeName(s); }

// A slash at index 0 or no slash at all gives "/": "/a" and "a" both yield "/", "/a/b" yields
// "/a".
QString parentDir(const QString& p) {
    int i = p.lastIndexOf(QLatin1Char('/'));
    return i <= 0 ? QStringLiteral("/") : p.left(i);
}

// The mount point of the file system that holds path (path exists).
QString TopDir(const QString& path, dev_t dev) {
    // Climbs one folder at a time while the parent is on the same device; with /mnt/usb a mount,
    // /mnt/usb/docs/x stops at /mnt/usb because /mnt has another st_dev. A failed stat also ends
    // the climb.
    QString cur = path;
    while (cur != QLatin1String("/")) {
        QString up = parentDir(cur);
        struct stat st;
        if (::stat(encoded(up).constData(), &st) != 0 || st.st_dev != dev) break;
        cur = up;
    }
    return cur;
}

bool EnsurePrivateDir(const QString& dir) {
    struct stat st;
    // lstat, so a link to a folder is refused; an existing entry counts only when it is a real
    // folder owned by the effective user, otherwise a new one is made with mode 0700.
    if (::lstat(encoded(dir).constData(), &st) == 0) return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    return ::mkdir(encoded(dir).constData(), 0700) == 0;
}

// The trash of the file's own file system, or "" when it cannot be used.
QString TopDirTrash(const QString& topdir) {
    QString uid = QString::number(::geteuid());
    QString shared = topdir + QStringLiteral("/.Trash");
    struct stat st;
    // The shared .Trash is taken only when it is a real folder (not a link) with the sticky bit
    // set; otherwise, or when its per-user part cannot be made, the per-user .Trash-uid folder is
    // tried.
    if (::lstat(encoded(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        QString t = shared + QLatin1Char('/') + uid;
        if (EnsurePrivateDir(t) && EnsurePrivateDir(t + QStringLiteral("/files")) &&
            EnsurePrivateDir(t + QStringLiteral("/info")))
            return t;
    }
    QString own = topdir + QStringLiteral("/.Trash-") + uid;
    if (EnsurePrivateDir(own) && EnsurePrivateDir(own + QStringLiteral("/files")) &&
        EnsurePrivateDir(own + QStringLiteral("/info")))
        return own;
    return {};
}

QByteArray InfoText(const QString& pathForInfo) {
    // Every byte but "/" that is not a URL-safe character is percent-encoded.
    QByteArray enc = QUrl::toPercentEncoding(pathForInfo, "/");
    return "[Trash Info]\nPath=" + enc +
           "\nDeletionDate=" + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "\n";
}

int PutInto(const QString& trash, const QString& abs, const QString& pathForInfo, QString* trashedAs, QString* infoFile) {
    QString name = QFileInfo(abs).fileName();
    QByteArray text = InfoText(pathForInfo);
    // Candidates are name, name.2, name.3 and so on up to name.9999; when all are taken the result
    // is opFailed.
    for (int n = 1; n < 10000; ++n) {
        QString cand = n == 1 ? name : QStringLiteral("%1.%2").arg(name).arg(n);
        QString info = trash + QStringLiteral("/info/") + cand + QStringLiteral(".trashinfo");
        QString dest = trash + QStringLiteral("/files/") + cand;
        // the info file is claimed first: it reserves the name
        int fd = ::open(encoded(info).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return StatusFromErrno(errno);
        }
        // A short or failed write and a failed close both count as failure, and the half-written
        // info file is removed.
        bool ok = ::write(fd, text.constData(), text.size()) == text.size();
        ok = (::close(fd) == 0) && ok;
        if (!ok) {
            ::unlink(encoded(info).constData());
            return opFailed;
        }
        int rc = MovePath(abs, dest, MoveMode::NoReplace);
        // The files/ name can be taken even though the info name was free; the reservation is
        // dropped and the next number tried.
        if (rc == opAlreadyExists) {
            ::unlink(encoded(info).constData());
            continue;
        }
        if (rc) {
            ::unlink(encoded(info).constData());
            return rc;
        }
        if (trashedAs) *trashedAs = dest;
        if (infoFile) *infoFile = info;
        return opOk;
    }
    return opFailed;
}

} // namespace

QString HomeTrashDir() {
    QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (xdg.isEmpty() || !QDir::isAbsolutePath(xdg)) xdg = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(xdg) + QStringLiteral("/Trash");
}

int MoveToTrash(const QString& hostPath, QString* trashedAs, QString* infoFile) {
    if (hostPath.isEmpty()) return opInvalidFiles;
    QFileInfo fi(hostPath);
    // the link itself is trashed, not its target; the folder part is resolved
    QString parent = QFileInfo(fi.absolutePath()).canonicalFilePath();
    if (parent.isEmpty()) return opPathNotFound;
    // The root parent is left out so the path does not start with "//".
    QString abs = (parent == QLatin1String("/") ? QString() : parent) + QLatin1Char('/') + fi.fileName();
    struct stat st;
    if (::lstat(encoded(abs).constData(), &st) != 0) return StatusFromErrno(errno);

    QString home = HomeTrashDir();
    // Failures of mkpath are not checked here; homeOk below decides whether the home trash is
    // usable at all.
    QDir().mkpath(home + QStringLiteral("/files"));
    QDir().mkpath(home + QStringLiteral("/info"));
    struct stat ht;
    bool homeOk = ::stat(encoded(home).constData(), &ht) == 0;
    // Same device as the home trash: the info file records the absolute path.
    if (homeOk && ht.st_dev == st.st_dev) return PutInto(home, abs, abs, trashedAs, infoFile);

    QString top = TopDir(abs, st.st_dev);
    QString trash = TopDirTrash(top);
    if (!trash.isEmpty()) {
        // The info path is relative to the top folder: top "/mnt/usb" and abs "/mnt/usb/docs/a"
        // give "docs/a"; for top "/" only the leading slash is dropped.
        QString rel = abs.mid(top == QLatin1String("/") ? 1 : top.size() + 1);
        int rc = PutInto(trash, abs, rel, trashedAs, infoFile);
        // A failed top-folder trash falls through to the home trash, but only when the home trash
        // exists; then its error is returned as it is.
        if (rc == opOk || !homeOk) return rc;
    }
    if (!homeOk) return opPathNotFound;
    return PutInto(home, abs, abs, trashedAs, infoFile);
}

} // namespace fs
