/*
 * Suite paths become host paths in two stages. split picks a root (a UNC share or server, a drive
 * letter, "/", or none) from the drive table and breaks the rest into components, dropping "." and
 * folding "..". HostPath then joins the components. When the exact path is missing, it repairs
 * names with FindEntryNoCase, first only the last name, then component by component from the
 * deepest prefix that exists. The optional HostEntry tells callers what the lstat and folder
 * searches learned, so they need not look again.
 */
#include "platform/fs/HostPath.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <sys/stat.h>
#include <vector>

#include "platform/fs/ChangeNotice.h"
#include "platform/fs/PathText.h"
#include "platform/fs/Platform.h"
#include "platform/rt/Text.h"

namespace fs {
namespace {

// A component of the path: a stretch of Split::rest.
struct Part {
    // Offsets into Split::rest rather than copies; they are valid only while that rest lives.
    qsizetype from;
    qsizetype size;
};

struct Split {
    QString root; // host folder the components hang from ("" = relative)
    QString rest; // the text the parts are taken from
    std::vector<Part> parts;
    // Non-empty when the root could not be found; the parts are then left empty.
    QString problem;

    QStringView part(size_t i) const { return QStringView(rest).mid(parts[i].from, parts[i].size); }
};

bool exists(const QString& host, struct stat* st = nullptr) {
    struct stat local;
    // lstat, so a dangling link counts as existing and the stat returned describes the link
    // itself.
    return ::lstat(QFile::encodeName(host).constData(), st ? st : &local) == 0;
}

void appendChild(QString& folder, QStringView name) {
    // The separator is added only when needed: root "/" plus "a" gives "/a". An empty folder gives
    // the bare name, which stays relative.
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    folder += name;
}

QString child(const QString& folder, QStringView name) {
    QString out = folder;
    appendChild(out, name);
    return out;
}

Split split(const QString& path) {
    Split s;
    if (path.size() >= 2 && IsSep(path[0]) && IsSep(path[1])) {
        // \\server\share\...: the share, else the whole server, from the table.
        const QStringList bits = path.mid(2).split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::KeepEmptyParts);
        const QString server = bits.value(0);
        const QString share = bits.value(1);
        if (server.isEmpty()) {
            s.problem = QStringLiteral("no server name in \"%1\"").arg(path);
            return s;
        }
        QString root;
        int used = 0;
        // The share is tried first. If only the server is in the table, its root is used and the
        // share becomes the first component: "\\srv\pub\a" gives the server's root plus "pub/a".
        if (!share.isEmpty()) {
            root = DriveRoot(QStringLiteral("\\\\") + server + u'\\' + share);
            used = 2;
        }
        if (root.isEmpty()) {
            root = DriveRoot(QStringLiteral("\\\\") + server);
            used = 1;
        }
        if (root.isEmpty()) {
            s.problem = QStringLiteral("the network name \\\\%1\\%2 is not in the drive table of %3")
                            .arg(server, share, PlatformSettingsFile());
            return s;
        }
        s.root = root;
        // Empty bits from doubled separators become empty stretches, which the scan below skips.
        s.rest = QStringList(bits.mid(used)).join(u'/');
    } else if (path.size() >= 2 && path[1] == u':' && path[0].isLetter()) {
        const QString root = DriveRoot(path.left(2));
        if (root.isEmpty()) {
            s.problem = QStringLiteral("the drive %1 is not in the drive table of %2")
                            .arg(path.left(2).toUpper(), PlatformSettingsFile());
            return s;
        }
        s.root = root;
        s.rest = path.mid(2);
    } else if (!path.isEmpty() && IsSep(path[0])) {
        s.root = QStringLiteral("/");
        // The leading separator stays in rest; the scan skips it.
        s.rest = path;
    } else {
        s.rest = path; // relative to the current folder
    }
    const QString& rest = s.rest;
    qsizetype i = 0;
    const qsizetype n = rest.size();
    while (i < n) {
        while (i < n && IsSep(rest[i])) ++i;
        qsizetype j = i;
        while (j < n && !IsSep(rest[j])) ++j;
        if (j > i) {
            const QStringView part = QStringView(rest).mid(i, j - i);
            if (part == u'.') {
            } else if (part == u"..") {
                // ".." removes the previous component unless that is itself a kept "..". Under a
                // root with nothing to remove, it is dropped, so "C:\..\x" becomes the drive root
                // plus "x". A relative path keeps leading ones: "../../a" stays as written.
                if (!s.parts.empty() && s.part(s.parts.size() - 1) != u"..")
                    s.parts.pop_back();
                else if (s.root.isEmpty())
                    s.parts.push_back({i, j - i}); // relative paths may climb
            } else {
                s.parts.push_back({i, j - i});
            }
        }
        i = j;
    }
    return s;
}

} // namespace

QString HostPath(const QString& suitePath) { return HostPath(suitePath, nullptr); }

QString HostPath(const QString& suitePath, HostEntry* entry) {
    HostEntry none;
    HostEntry& e = entry ? *entry : none;
    // Resets a reused entry so that no earlier state survives into this result.
    e = HostEntry();
    if (suitePath.isEmpty()) return {};
    // One question to the kernel's change notices for the drive table and
    // the folder names alike.
    ChangeNotice::Look look;
    const Split s = split(suitePath);
    if (!s.problem.isEmpty()) return {};
    const size_t count = s.parts.size();
    QString exact;
    // The root, one separator per component, and the component texts, so the appends below need no
    // reallocation.
    qsizetype length = s.root.size() + qsizetype(count);
    for (const Part& p : s.parts) length += p.size;
    exact.reserve(length);
    exact.append(s.root.constData(), s.root.size());
    // exact.left(ends[k - 1]) is the path through component k-1, which the searches below use as
    // folders.
    std::vector<qsizetype> ends; // length of exact after each component
    ends.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        appendChild(exact, s.part(i));
        ends.push_back(exact.size());
    }
    // Only a relative path can fold to nothing ("a\.." for example), and it means the current
    // folder.
    if (exact.isEmpty()) return s.root.isEmpty() ? QStringLiteral(".") : s.root;
    // A bare root is returned without being checked.
    if (count == 0) return exact;
    struct stat st;
    if (exists(exact, &st)) {
        e.state = HostEntry::Present;
        e.mode = st.st_mode;
        e.folderSeen = true; // the name was reached through it
        return exact;
    }
    const QString last = s.part(count - 1).toString();
    // Most often only the last name is missing: its folder answers at once.
    if (last != QStringLiteral("..")) {
        const QString folder = count > 1 ? exact.left(ends[count - 2]) : s.root;
        bool seen = false;
        const QString found = FindEntryNoCase(folder, last, &seen);
        // When the folder could be searched, its answer is final: the case-folded match, or the
        // exact text marked Missing.
        if (seen) {
            e.folderSeen = true;
            if (found.isEmpty()) {
                e.state = HostEntry::Missing;
                return exact;
            }
            return child(folder, found);
        }
    }
    // From the longest leading part that exists as written, component by
    // component where the exact name is missing.
    size_t k = count - 1;
    while (k > 0 && !exists(exact.left(ends[k - 1]))) --k;
    // k is now the first component whose prefix is not known to exist as written. For
    // "/Data/Reports/x.txt" on a host holding "/data/reports/x.txt", neither prefix exists, so k
    // ends at 0 and cur is "/".
    QString cur = k > 0 ? exact.left(ends[k - 1]) : s.root;
    // The first candidate is the shortest part found missing above.
    for (bool missing = true; k < count; ++k, missing = false) {
        const QStringView p = s.part(k);
        QString cand = child(cur, p);
        // The first component is always searched, since it is known missing. Later ones are
        // searched only if missing under the repaired folder; the example above resolves "Data" to
        // "data", then "Reports" to "reports", then "x.txt".
        if (p != u".." && (missing || !exists(cand))) {
            bool seen = false;
            const QString found = FindEntryNoCase(cur, p.toString(), &seen);
            // With no match, the rest is appended as written. Missing is reported only when the
            // folder was searched, and folderSeen only when that folder holds the last name.
            if (found.isEmpty()) {
                for (size_t r = k + 1; r < count; ++r) appendChild(cand, s.part(r));
                if (seen) e.state = HostEntry::Missing;
                if (seen && k + 1 == count) e.folderSeen = true;
                return cand;
            }
            cand = child(cur, found);
        }
        cur = cand;
    }
    return cur;
}

QString HostPathProblem(const QString& suitePath) {
    if (suitePath.isEmpty()) return QStringLiteral("empty path");
    // Runs only split, so it reports root and server-name problems; missing components give the
    // empty text.
    return split(suitePath).problem;
}

} // namespace fs
