#include "platform/fs/HostPath.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QHash>
#include <QSet>
#include <dirent.h>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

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

// The names of a folder by their case-blind key, first of each key in
// listing order (as the scan finds them).
// multi (when given) gets the keys that several spellings share.
QHash<QString, QString> listNames(const QString& folder, QSet<QString>* multi = nullptr) {
    QHash<QString, QString> names;
    DIR* d = ::opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        const QString n = QFile::decodeName(e->d_name);
        if (n == u'.' || n == QStringLiteral("..")) continue;
        const QString k = rt::TextKey(n);
        if (!names.contains(k))
            names.insert(k, n);
        else if (multi)
            multi->insert(k);
    }
    ::closedir(d);
    return names;
}

// Folders whose listing the kernel reports changes of for every writer.
bool localFileSystem(const QByteArray& dir) {
    struct statfs s;
    if (::statfs(dir.constData(), &s) != 0) return false;
    switch (static_cast<unsigned long>(s.f_type)) {
    case 0xEF53:     // ext2/3/4
    case 0x01021994: // tmpfs
    case 0x9123683E: // btrfs
    case 0x58465342: // xfs
    case 0x794C7630: // overlay
    case 0xF2F52010: // f2fs
        return true;
    default: return false;
    }
}

// A case-blind look-up scans the whole folder, so writing many files into
// one folder would cost a scan per new file. Listings of large folders are
// kept and brought up to date from inotify's reports of their entries; the
// events are queued by the writer's own system call, so a drain before each
// use sees every change made so far, by any process. A removed name that
// shares its key with another spelling, a lost event or the folder itself
// going makes the next look-up read the folder again.
class ListingCache {
public:
    static constexpr int kMinEntries = 64;
    static constexpr int kMaxFolders = 32;

    QString find(const QString& folder, const QString& name) {
        const QByteArray dir = QFile::encodeName(folder);
        std::lock_guard<std::mutex> lock(m_);
        if (folder.isEmpty() || !folder.startsWith(u'/') || !ready()) return findUncached(folder, name);
        if (!folders_.isEmpty()) drain();
        struct stat st;
        auto it = folders_.find(folder);
        if (it != folders_.end()) {
            if (::stat(dir.constData(), &st) == 0 && it->dev == st.st_dev && it->ino == st.st_ino)
                return it->names.value(rt::TextKey(name));
            drop(it);
        }
        {
            QHash<QString, QString> names = listNames(folder);
            if (names.size() < kMinEntries || ::stat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || !localFileSystem(dir))
                return names.value(rt::TextKey(name));
            // watched before the listing is kept: read again under the watch
            const int wd = ::inotify_add_watch(fd_, dir.constData(),
                                               IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                                   IN_MOVE_SELF | IN_ONLYDIR);
            if (wd < 0) return names.value(rt::TextKey(name));
            if (byWd_.contains(wd)) return names.value(rt::TextKey(name)); // the same folder by another path
            Folder f{st.st_dev, st.st_ino, wd, {}, {}};
            f.names = listNames(folder, &f.multi);
            const QString found = f.names.value(rt::TextKey(name));
            if (folders_.size() >= kMaxFolders) drop(folders_.begin());
            byWd_.insert(wd, folder);
            folders_.insert(folder, std::move(f));
            return found;
        }
    }

private:
    struct Folder {
        dev_t dev;
        ino_t ino;
        int wd;
        QHash<QString, QString> names;
        QSet<QString> multi; // keys of several spellings
    };

    static QString findUncached(const QString& folder, const QString& name) { return listNames(folder).value(rt::TextKey(name)); }
    bool ready() {
        if (fd_ == -1) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) fd_ = -2;
        return fd_ >= 0;
    }
    void drop(QHash<QString, Folder>::iterator it) {
        ::inotify_rm_watch(fd_, it->wd);
        byWd_.remove(it->wd);
        folders_.erase(it);
    }
    void drain() {
        alignas(inotify_event) char buf[16384];
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) return;
            for (ssize_t off = 0; off < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
                off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (e->mask & IN_Q_OVERFLOW) {
                    for (auto it = folders_.begin(); it != folders_.end(); ++it) ::inotify_rm_watch(fd_, it->wd);
                    folders_.clear();
                    byWd_.clear();
                    continue;
                }
                auto w = byWd_.find(e->wd);
                if (w == byWd_.end()) continue;
                auto it = folders_.find(*w);
                if (it == folders_.end()) continue;
                const QString n = e->len ? QFile::decodeName(e->name) : QString();
                const QString k = rt::TextKey(n);
                if (!n.isEmpty() && (e->mask & (IN_CREATE | IN_MOVED_TO))) {
                    auto old = it->names.constFind(k);
                    if (old == it->names.constEnd())
                        it->names.insert(k, n);
                    else if (*old != n)
                        it->multi.insert(k);
                } else if (!n.isEmpty() && (e->mask & (IN_DELETE | IN_MOVED_FROM))) {
                    // another spelling of the same key may remain: read the folder again
                    if (it->multi.contains(k))
                        drop(it);
                    else
                        it->names.remove(k);
                } else {
                    drop(it);
                }
            }
        }
    }

    std::mutex m_;
    int fd_ = -1;
    QHash<QString, Folder> folders_;
    QHash<int, QString> byWd_;
};

// The entry of a folder whose name equals name without regard to case.
QString findNoCase(const QString& folder, const QString& name) {
    static ListingCache* cache = new ListingCache; // lives to the end, for threads still resolving paths
    return cache->find(folder, name);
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
    for (const QString& p : s.parts) exact = child(exact, p);
    if (exact.isEmpty()) return s.root.isEmpty() ? QStringLiteral(".") : s.root;
    if (exists(exact) || s.parts.isEmpty()) return exact;
    // Resolve component by component where the exact name is missing.
    QString cur = s.root;
    for (qsizetype k = 0; k < s.parts.size(); ++k) {
        const QString& p = s.parts[k];
        QString cand = child(cur, p);
        if (p != QStringLiteral("..") && !exists(cand)) {
            const QString found = findNoCase(cur, p);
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
