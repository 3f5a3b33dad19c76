/*
 * DOS-style wildcard matching and folder reading with optional DOS hidden and system flags.
 * MatchPattern handles the special forms ("*", "*.*", a trailing dot, ".*") and then calls Match,
 * which tries a "*.ext" shortcut before the backtracking MatchFrom. ReadDir lists a folder through
 * an fd, so links and unknown types can be stat'ed relative to it; ReadDosAttributes fills the
 * flags later for entries read without them.
 */
#include "platform/fs/Listing.h"

#include "platform/fs/Files.h"

#include <QFile>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs {

namespace {

inline QChar Fold(QChar c) { return c.toCaseFolded(); }

// Plain "*" / "?" matcher on UTF-16 units with the DOS rule for "?": it may
// match nothing at the end of the name or in front of a dot.
bool MatchFrom(const QChar* n, qsizetype nl, const QChar* p, qsizetype pl) {
    // starP is the latest "*" and starN the name position it was last tried at. On a mismatch,
    // that star absorbs one more unit and matching restarts after it.
    qsizetype ni = 0, pi = 0;
    qsizetype starP = -1, starN = 0;
    while (true) {
        if (pi < pl) {
            QChar pc = p[pi];
            if (pc == QLatin1Char('*')) {
                starP = pi++;
                starN = ni;
                continue;
            }
            if (pc == QLatin1Char('?')) {
                // "?" never consumes a dot.
                if (ni < nl && n[ni] != QLatin1Char('.')) {
                    ++ni;
                    ++pi;
                    continue;
                }
                // zero-width "?" at the end or before a dot
                ++pi;
                continue;
            }
            if (ni < nl && Fold(pc) == Fold(n[ni])) {
                ++ni;
                ++pi;
                continue;
            }
        } else if (ni == nl) {
            return true;
        }
        // Fails when there is no star to retry, or the star has already absorbed the whole name.
        if (starP < 0 || starN >= nl) return false;
        pi = starP + 1;
        ni = ++starN;
    }
}

bool Match(const QString& name, const QString& pat) {
    // the common "*.ext": one comparison of the name's end
    if (pat.size() >= 2 && pat[0] == QLatin1Char('*') && pat.indexOf(QLatin1Char('*'), 1) < 0 &&
        pat.indexOf(QLatin1Char('?'), 1) < 0)
        return name.size() >= pat.size() - 1 &&
               QStringView(name).right(pat.size() - 1).compare(QStringView(pat).mid(1), Qt::CaseInsensitive) == 0;
    return MatchFrom(name.constData(), name.size(), pat.constData(), pat.size());
}

// Hidden (2) and system (4) bits of Samba's user.DOSATTRIB value, which
// starts with the attributes as hex text ("0x22").
int DosBits(const QByteArray& dir, const char* name) {
    int bits = 0;
    // A missing or unreadable attribute leaves bits at 0, so the entry is neither hidden nor
    // system.
    ReadDosAttribBits(dir + '/' + name, &bits);
    return bits & 6;
}

} // namespace

bool HasWildcards(const QString& text) { return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?')); }

bool MatchPattern(const QString& name, const QString& pattern) {
    if (pattern.isEmpty()) return false;
    // "*.*" matches names without any dot as well.
    if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*")) return true;
    if (pattern.endsWith(QLatin1Char('.'))) {
        // "abc." and "*." ask for names without an extension
        if (name.contains(QLatin1Char('.'))) return false;
        QString p = pattern;
        while (p.endsWith(QLatin1Char('.'))) p.chop(1);
        return Match(name, p);
    }
    // "read.*" also matches "read", which has no extension.
    if (pattern.endsWith(QLatin1String(".*")) && Match(name, pattern.left(pattern.size() - 2))) return true;
    return Match(name, pattern);
}

bool ReadDir(const QString& hostDir, QList<DirEntry>* out, bool attributes) {
    out->clear();
    QByteArray dirBytes = QFile::encodeName(hostDir);
    int dfd = ::open(dirBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return false;
    // The stream takes over dfd, so closedir closes it; only a failed fdopendir needs the explicit
    // close.
    DIR* d = ::fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return false;
    }
    while (dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        DirEntry de;
        de.name = QFile::decodeName(n);
        unsigned char t = e->d_type;
        if (t == DT_LNK || t == DT_UNKNOWN) {
            struct stat st;
            if (t == DT_LNK) de.isLink = true;
            // fstatat follows links, so a link's isDir reflects its target.
            if (::fstatat(dfd, n, &st, 0) != 0) continue; // dangling link or vanished
            de.isDir = S_ISDIR(st.st_mode);
        } else {
            de.isDir = (t == DT_DIR);
        }
        if (attributes) {
            int bits = DosBits(dirBytes, n);
            // Any leading dot hides the entry, as in attributesOfHost.
            de.hidden = n[0] == '.' || (bits & 2);
            de.system = bits & 4;
        }
        out->append(std::move(de));
    }
    ::closedir(d);
    return true;
}

void ReadDosAttributes(const QByteArray& hostDir, DirEntry* entry) {
    const QByteArray n = QFile::encodeName(entry->name);
    int bits = DosBits(hostDir, n.constData());
    entry->hidden = entry->name.startsWith(QLatin1Char('.')) || (bits & 2);
    entry->system = bits & 4;
}

} // namespace fs
