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

struct Split {
    QString root;      // host folder the components hang from ("" = relative)
    QStringList parts; // folded components
    QString problem;
};

bool exists(const QString& host) {
    struct stat st;
    return ::lstat(QFile::encodeName(host).constData(), &st) == 0;
}

QString child(const QString& folder, const QString& name) {
    if (folder.isEmpty()) return name;
    if (folder.endsWith(u'/')) return folder + name;
    return folder + u'/' + name;
}

Split split(const QString& path) {
    Split s;
    QString rest;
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
        rest = QStringList(bits.mid(used)).join(u'/');
    } else if (path.size() >= 2 && path[1] == u':' && path[0].isLetter()) {
        const QString root = DriveRoot(path.left(2));
        if (root.isEmpty()) {
            s.problem = QStringLiteral("the drive %1 is not in the drive table of %2")
                            .arg(path.left(2).toUpper(), PlatformSettingsFile());
            return s;
        }
        s.root = root;
        rest = path.mid(2);
    } else if (!path.isEmpty() && IsSep(path[0])) {
        s.root = QStringLiteral("/");
        rest = path;
    } else {
        rest = path; // relative to the current folder
    }
    qsizetype i = 0;
    const qsizetype n = rest.size();
    while (i < n) {
        while (i < n && IsSep(rest[i])) ++i;
        qsizetype j = i;
        while (j < n && !IsSep(rest[j])) ++j;
        if (j > i) {
            const QString part = rest.mid(i, j - i);
            if (part == u'.') {
            } else if (part == QStringLiteral("..")) {
                if (!s.parts.isEmpty() && s.parts.last() != QStringLiteral(".."))
                    s.parts.removeLast();
                else if (s.root.isEmpty())
                    s.parts << part; // relative paths may climb
            } else {
                s.parts << part;
            }
        }
        i = j;
    }
    return s;
}

} // namespace

QString HostPath(const QString& suitePath) {
    if (suitePath.isEmpty()) return {};
    const Split s = split(suitePath);
    if (!s.problem.isEmpty()) return {};
    QString exact = s.root;
    std::vector<qsizetype> ends; // length of exact after each component
    ends.reserve(size_t(s.parts.size()));
    for (const QString& p : s.parts) {
        exact = child(exact, p);
        ends.push_back(exact.size());
    }
    if (exact.isEmpty()) return s.root.isEmpty() ? QStringLiteral(".") : s.root;
    if (exists(exact) || s.parts.isEmpty()) return exact;
    // The longest leading part that exists as written needs no look-up (a new
    // file in a folder costs one more look, not one per component); from there
    // on component by component where the exact name is missing.
    qsizetype k = s.parts.size() - 1;
    while (k > 0 && !exists(exact.left(ends[size_t(k - 1)]))) --k;
    QString cur = k > 0 ? exact.left(ends[size_t(k - 1)]) : s.root;
    for (; k < s.parts.size(); ++k) {
        const QString& p = s.parts[k];
        QString cand = child(cur, p);
        if (p != QStringLiteral("..") && !exists(cand)) {
            const QString found = FindEntryNoCase(cur, p);
            if (found.isEmpty()) {
                for (qsizetype r = k + 1; r < s.parts.size(); ++r) cand = child(cand, s.parts[r]);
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
    return split(suitePath).problem;
}

} // namespace fs
