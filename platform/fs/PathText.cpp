/*
 * Text helpers for the suite's path form, where "\" and "/" both separate and a drive prefix is
 * either a letter with a colon or a UNC server and share. DriveName splits off that prefix, so
 * FileName, BaseName and ExtensionName search only the rest for separators and dots. JoinPath
 * keeps the separator the path already uses, and every function scans characters with IsSep, so
 * mixed separators work.
 */
#include "platform/fs/PathText.h"

#include "platform/rt/Text.h"

namespace fs {

QChar SeparatorOf(const QString& path) {
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (IsSep(path[i])) return path[i];
    return u'\\';
}

QString StripTrailingSeps(const QString& path) {
    qsizetype n = path.size();
    while (n > 0 && IsSep(path[n - 1])) --n;
    return path.left(n);
}

QString StripLeadingSeps(const QString& path) {
    qsizetype i = 0;
    while (i < path.size() && IsSep(path[i])) ++i;
    return path.mid(i);
}

static qsizetype findSep(const QString& s, qsizetype from) {
    for (qsizetype i = from; i < s.size(); ++i)
        if (IsSep(s[i])) return i;
    return -1;
}

static qsizetype lastSep(const QString& s) {
    for (qsizetype i = s.size() - 1; i >= 0; --i)
        if (IsSep(s[i])) return i;
    return -1;
}

static bool isLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

QString DriveName(const QString& path) {
    // UNC case: a is the separator after the server and b the one after the share; "\\Srv\Sh\Dir"
    // gives a=5, b=8 and so "\\Srv\Sh".
    if (path.size() >= 2 && IsSep(path[0]) && IsSep(path[1])) {
        const qsizetype a = findSep(path, 2);
        if (a < 0) return path; // \\Server
        const qsizetype b = findSep(path, a + 1);
        if (b >= 0) return path.left(b);      // \\Server\Share of \\Server\Share\Dir
        if (path.size() > a + 1) return path; // \\Server\Share
        return {};                            // \\Server\ (no share)
    }
    if (path.size() >= 2 && path[1] == u':' && isLetter(path[0])) return path.left(2);
    return {};
}

// The separator is taken from the unstripped path, so "C:\Jobs\" joined with "/A12" gives
// "C:\Jobs\A12", and an empty path gives "\A12".
QString JoinPath(const QString& path, const QString& name) {
    return StripTrailingSeps(path) + SeparatorOf(path) + StripLeadingSeps(name);
}

QString ParentFolderName(const QString& path) {
    QString p = path;
    if (!p.isEmpty() && IsSep(p.back())) p.chop(1);
    const qsizetype i = lastSep(p);
    return i < 0 ? QString() : p.left(i);
}

QString FileName(const QString& path) {
    const QString d = DriveName(path);
    QString rest = path.mid(d.size());
    // Skipping one separator after the drive makes "C:\" yield empty and "\\Srv\Sh\A" yield "A".
    if (!d.isEmpty() && !rest.isEmpty() && IsSep(rest[0])) rest = rest.mid(1);
    const qsizetype i = lastSep(rest);
    return i < 0 ? rest : rest.mid(i + 1);
}

// Unlike FileName, trailing separators are stripped first, so "C:\Jobs\" gives "Jobs".
static QString lastComponent(const QString& path) {
    const QString p = StripTrailingSeps(path);
    const QString d = DriveName(p);
    const QString rest = p.mid(d.size());
    const qsizetype i = lastSep(rest);
    return i < 0 ? rest : rest.mid(i + 1);
}

QString BaseName(const QString& path) {
    const QString c = lastComponent(path);
    // Only the last dot of the component counts: "A12.tar.nc" gives base "A12.tar", and ".ini"
    // gives an empty base with extension "ini".
    const qsizetype dot = c.lastIndexOf(u'.');
    return dot < 0 ? c : c.left(dot);
}

QString ExtensionName(const QString& path) {
    const QString c = lastComponent(path);
    const qsizetype dot = c.lastIndexOf(u'.');
    return dot < 0 ? QString() : c.mid(dot + 1);
}

bool IsRooted(const QString& path) {
    if (path.isEmpty()) return false;
    if (IsSep(path[0])) return true;
    return path.size() >= 2 && path[1] == u':' && isLetter(path[0]);
}

qsizetype LastFolderMarker(const QString& path, const QString& folderName) {
    const qsizetype n = folderName.size();
    // i is the opening separator and i+n+1 the closing one; "C:\AddIns\x" with "AddIns" starts at
    // i=3 and matches at i=2. A path too short for the marker skips the loop.
    for (qsizetype i = path.size() - n - 2; i >= 0; --i) {
        if (!IsSep(path[i]) || !IsSep(path[i + n + 1])) continue;
        if (rt::TextEqual(path.mid(i + 1, n), folderName)) return i;
    }
    return -1;
}

} // namespace fs
