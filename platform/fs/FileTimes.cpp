/*
 * Reads and sets the access, write and creation times of host paths as UTC QDateTime values.
 * GetFileTime uses statx; for the creation time it prefers the decimal milliseconds in the
 * extended attribute, then the birth time, then the earlier of modification and change time.
 * SetFileTimes writes that attribute for the creation time and uses utimensat for the other two,
 * leaving times not asked for as they are.
 */
#include "platform/fs/FileTimes.h"

#include <QFile>
#include <QTimeZone>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace fs {

const char* const kCreationTimeXattr = "user.ncsuite.creationtime";

namespace {

// Nanoseconds are cut to milliseconds: 1 s and 999999999 ns give 1999 ms.
QDateTime FromTs(qint64 sec, qint64 nsec) { return QDateTime::fromMSecsSinceEpoch(sec * 1000 + nsec / 1000000, Qt::UTC); }

// Stored as decimal milliseconds since 1970-01-01 UTC.
bool ReadCreationXattr(const QByteArray& p, QDateTime* out) {
    char buf[32];
    // One byte is kept for the NUL; a value of 32 bytes or more does not fit and reads as absent.
    ssize_t n = ::getxattr(p.constData(), kCreationTimeXattr, buf, sizeof buf - 1);
    if (n <= 0) return false;
    buf[n] = 0;
    bool ok = false;
    // Whitespace around the number is allowed; anything else that is not a number means no stored
    // time.
    qint64 ms = QByteArray(buf).trimmed().toLongLong(&ok);
    if (!ok) return false;
    *out = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    return true;
}

} // namespace

QDateTime GetFileTime(const QString& hostPath, int kind) {
    QByteArray p = QFile::encodeName(hostPath);
    struct statx sx;
    // Links are followed. STATX_BTIME is only a request, and stx_mask tells whether it was filled.
    if (::statx(AT_FDCWD, p.constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return {};
    switch (kind) {
    case ftLastAccess: return FromTs(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    case ftLastWrite: return FromTs(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    case ftCreation: {
        QDateTime set;
        if (ReadCreationXattr(p, &set)) return set;
        if (sx.stx_mask & STATX_BTIME) return FromTs(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
        // no birth time: the earliest time the file system keeps
        QDateTime m = FromTs(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
        QDateTime c = FromTs(sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec);
        return m < c ? m : c;
    }
    default: return {};
    }
}

bool SetFileTimes(const QString& hostPath, int kinds, const QDateTime& value) {
    // An invalid value fails before any change; the stat only tests that the path exists.
    if (!value.isValid()) return false;
    QByteArray p = QFile::encodeName(hostPath);
    struct stat st;
    if (::stat(p.constData(), &st) != 0) return false;
    qint64 ms = value.toMSecsSinceEpoch();
    if (kinds & ftCreation) {
        QByteArray v = QByteArray::number(ms);
        // Unsupported attributes and EPERM are tolerated, so a creation time that cannot be stored
        // is no failure.
        if (::setxattr(p.constData(), kCreationTimeXattr, v.constData(), v.size(), 0) != 0 && errno != ENOTSUP &&
            errno != EOPNOTSUPP && errno != EPERM)
            return false;
    }
    if (kinds & (ftLastAccess | ftLastWrite)) {
        struct timespec t;
        // Floor division for times before 1970: ms = -1 gives -1 s and 999000000 ns, where plain
        // -1/1000 would give 0 s and a negative nanosecond count.
        t.tv_sec = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
        t.tv_nsec = (ms - t.tv_sec * 1000) * 1000000;
        struct timespec ts[2];
        // UTIME_OMIT leaves a time that was not asked for unchanged.
        ts[0] = (kinds & ftLastAccess) ? t : timespec{0, UTIME_OMIT};
        ts[1] = (kinds & ftLastWrite) ? t : timespec{0, UTIME_OMIT};
        if (::utimensat(AT_FDCWD, p.constData(), ts, 0) != 0) return false;
    }
    return true;
}

} // namespace fs
