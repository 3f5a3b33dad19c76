/*
 * Files and folders named by suite paths are mapped to host paths through HostPath and then
 * answered with POSIX calls: attributes, existence, folder creation and directory search.
 * Attributes merge the stat mode (the folder bit, and read-only when no write bit is set) with
 * hidden, system and archive from the user.DOSATTRIB extended attribute. A name that starts with a
 * dot also counts as hidden. The public calls first check the name with IsValidPath and treat an
 * empty host path as failure. FindEntries filters readdir names through MatchPattern and then
 * through the same attribute reader that GetAttributes uses.
 */
#include "platform/fs/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/fs/HostPath.h"
#include "platform/fs/Listing.h"
#include "platform/fs/PathText.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace fs {
namespace {

const char kDosAttrib[] = "user.DOSATTRIB";
// Only these three bits are stored in or read from the extended attribute; read-only and folder
// come from the mode alone.
constexpr int kXattrBits = AttrHidden | AttrSystem | AttrArchive;

bool attributesOfHost(const QString& host, const QString& name, int* out) {
    const QByteArray h = QFile::encodeName(host);
    struct stat st;
    if (::stat(h.constData(), &st) != 0) return false;
    int a = 0;
    const bool dir = S_ISDIR(st.st_mode);
    if (dir) a |= AttrDirectory;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) a |= AttrReadOnly;
    int x = 0;
    // A present extended attribute replaces the defaults. Without one, a file counts as archived
    // and a folder does not, which is the "plain" case that SetAttributes may leave unwritten.
    if (ReadDosAttribBits(h, &x))
        a |= x & kXattrBits;
    else if (!dir)
        a |= AttrArchive;
    // "." and ".." are left out so that a folder and its parent are not reported as hidden.
    if (name.startsWith(u'.') && name != u'.' && name != QStringLiteral("..")) a |= AttrHidden;
    *out = a;
    return true;
}

// Gives the text after the last "/", or all of it when there is none: "/a/b" gives "b", and "/a/"
// gives "".
QString lastName(const QString& host) {
    const qsizetype i = host.lastIndexOf(u'/');
    return i < 0 ? host : host.mid(i + 1);
}

} // namespace

// Samba's value starts with the attributes as hex text ("0x22"), in its old
// text form and in front of its binary forms alike.
bool ReadDosAttribBits(const QByteArray& host, int* bits) {
    char buf[256];
    // getxattr fails when the value is missing or longer than the buffer. A value of two bytes or
    // fewer cannot hold "0x" and a digit, so it counts as none.
    ssize_t n = ::getxattr(host.constData(), kDosAttrib, buf, sizeof buf);
    if (n <= 2) return false;
    QByteArray v(buf, static_cast<qsizetype>(n));
    // Binary forms put their data after a NUL, so only the text before it is parsed. For example,
    // "0x22" gives 34, which is hidden (2) plus archive (32).
    const qsizetype nul = v.indexOf('\0');
    if (nul >= 0) v.truncate(nul);
    v = v.trimmed();
    if (v.startsWith('"') && v.endsWith('"') && v.size() >= 2) v = v.mid(1, v.size() - 2);
    if (!v.startsWith("0x") && !v.startsWith("0X")) return false;
    bool ok = false;
    // "0x" with no digits, or any non-hex digit, fails the parse and reports no attribute.
    const int x = v.mid(2).toInt(&ok, 16);
    if (!ok) return false;
    *bits = x;
    return true;
}

bool IsValidPath(const QString& path, bool allowWildcards) {
    if (path.isEmpty()) return false;
    const QString d = DriveName(path);
    // "//" or "/\" begins a UNC name, not a host path, so only a single leading separator allows
    // ":".
    const bool host = path.startsWith(u'/') && !(path.size() > 1 && IsSep(path[1])); // host names may hold ":"
    // The scan starts after DriveName's text, so the colon of "C:" itself is allowed.
    for (qsizetype i = d.size(); i < path.size(); ++i) {
        const char16_t c = path[i].unicode();
        if (c < 0x20) return false;
        switch (c) {
        case u':':
            if (!host) return false;
            break;
        case u'<':
        case u'>':
        case u'"':
        case u'|': return false;
        case u'*':
        case u'?':
            if (!allowWildcards) return false;
            break;
        default: break;
        }
    }
    return true;
}

bool GetAttributes(const QString& path, int* attributes) {
    if (!IsValidPath(path)) return false;
    const QString host = HostPath(path);
    if (host.isEmpty()) return false;
    return attributesOfHost(host, lastName(host), attributes);
}

bool SetAttributes(const QString& path, int attributes) {
    if (!IsValidPath(path)) return false;
    const QString host = HostPath(path);
    if (host.isEmpty()) return false;
    const QByteArray h = QFile::encodeName(host);
    struct stat st;
    if (::stat(h.constData(), &st) != 0) return false;
    // Only the permission and special bits are kept, so the comparison and chmod below ignore the
    // file-type bits.
    mode_t mode = st.st_mode & 07777;
    // Setting read-only clears all three write bits. Clearing it adds only the owner's write bit,
    // and only when no write bit was set, so a group-writable file keeps its mode.
    if (attributes & AttrReadOnly)
        mode &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
    else if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        mode |= S_IWUSR;
    if (mode != (st.st_mode & 07777) && ::chmod(h.constData(), mode) != 0) return false;
    const int x = attributes & kXattrBits;
    int old = 0;
    const bool had = ReadDosAttribBits(h, &old);
    // "plain" is what attributesOfHost reports with no extended attribute. An existing attribute
    // is still rewritten, so that old hidden or system bits do not survive.
    const bool plain = S_ISDIR(st.st_mode) ? x == 0 : x == AttrArchive;
    if (!had && plain) return true; // nothing beyond the defaults to keep
    // The NUL is counted in the size. For example, hidden plus archive (34) is written as "0x22"
    // and a NUL.
    const QByteArray v = "0x" + QByteArray::number(x, 16) + '\0';
    return ::setxattr(h.constData(), kDosAttrib, v.constData(), static_cast<size_t>(v.size()), 0) == 0;
}

namespace {
// Existence needs only the kind of entry, not its attributes.
enum class Kind { Missing, File, Folder };
// A Present entry that is no link is taken from HostPath's lstat without a second call. A link, or
// a case-repaired name, is checked with stat, which follows links, so a dangling link is Missing.
Kind kindOf(const QString& path) {
    if (!IsValidPath(path)) return Kind::Missing;
    HostEntry e;
    const QString host = HostPath(path, &e);
    if (host.isEmpty() || e.state == HostEntry::Missing) return Kind::Missing;
    if (e.state == HostEntry::Present && !S_ISLNK(e.mode)) return S_ISDIR(e.mode) ? Kind::Folder : Kind::File;
    struct stat st;
    if (::stat(QFile::encodeName(host).constData(), &st) != 0) return Kind::Missing;
    return S_ISDIR(st.st_mode) ? Kind::Folder : Kind::File;
}
} // namespace

bool PathExists(const QString& path) { return kindOf(path) != Kind::Missing; }
bool FileExists(const QString& path) { return kindOf(path) == Kind::File; }
bool FolderExists(const QString& path) { return kindOf(path) == Kind::Folder; }

bool PlainFileExists(const QString& path) {
    int a = 0;
    // GetAttributes succeeds for folders too, so the folder bit must be excluded here as well.
    return GetAttributes(path, &a) && !(a & (AttrDirectory | AttrHidden | AttrSystem));
}

void MakeDir(const QString& path) {
    if (!IsValidPath(path)) rt::Raise(52, QStringLiteral("Bad file name or number: ") + path);
    const QString host = HostPath(path);
    if (host.isEmpty()) rt::RaiseNaming(rt::errPathNotFound, path);
    // The process umask narrows 0777. An existing folder (EEXIST) falls to the default case below.
    if (::mkdir(QFile::encodeName(host).constData(), 0777) == 0) return;
    // The message names the folder as the caller named it.
    switch (errno) {
    case ENOENT:
    case ENOTDIR: rt::RaiseNaming(rt::errPathNotFound, path);
    case EACCES:
    case EPERM:
    case EROFS: rt::RaiseNaming(rt::errPermissionDenied, path);
    default: rt::RaiseNaming(rt::errPathFileAccess, path);
    }
}

bool MakePath(const QString& path) {
    // An existing folder succeeds even before the name is validated.
    if (FolderExists(path)) return true;
    if (!IsValidPath(path)) return false;
    const QString host = HostPath(path);
    if (host.isEmpty()) return false;
    return QDir().mkpath(host);
}

QStringList FindEntries(const QString& folder, const QString& pattern, int mask) {
    QStringList out;
    if (!IsValidPath(folder)) return out;
    const QString host = HostPath(folder);
    if (host.isEmpty()) return out;
    DIR* d = ::opendir(QFile::encodeName(host).constData());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        const QString n = QFile::decodeName(e->d_name);
        if (n == u'.' || n == QStringLiteral("..")) continue;
        if (!MatchPattern(n, pattern)) continue;
        int a = 0;
        // Each entry is stat'ed; one that vanished or cannot be stat'ed is skipped. Read-only and
        // archive never filter.
        if (!attributesOfHost(host + u'/' + n, n, &a)) continue;
        if ((a & AttrHidden) && !(mask & AttrHidden)) continue;
        if ((a & AttrSystem) && !(mask & AttrSystem)) continue;
        if ((a & AttrDirectory) && !(mask & AttrDirectory)) continue;
        out << n;
    }
    ::closedir(d);
    return out;
}

// canonicalFilePath follows the /proc link to the running program file.
QString ProgramFile() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(); }

QString ModuleFile(const void* address) {
    Dl_info info{};
    if (address && ::dladdr(address, &info) != 0 && info.dli_fname && *info.dli_fname) {
        // The main program's own entry may be just the name it was started by.
        const QString f = QFile::decodeName(info.dli_fname);
        // A name without "/", or one that cannot be resolved, falls back to the running program,
        // as does a null address or a failed dladdr.
        if (f.contains(u'/')) {
            const QString c = QFileInfo(f).canonicalFilePath();
            if (!c.isEmpty()) return c;
        }
    }
    return ProgramFile();
}

QString CurrentFolder() { return QDir::currentPath(); }

} // namespace fs
