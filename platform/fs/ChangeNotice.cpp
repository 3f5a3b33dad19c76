#include "platform/fs/ChangeNotice.h"

#include <QFile>
#include <QHash>
#include <cerrno>
#include <climits>
#include <ctime>
#include <dirent.h>
#include <mutex>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "platform/rt/Text.h"

namespace fs {
namespace {

// File systems whose changes the kernel reports for every writer; a network
// file system only reports what this machine did.
bool localFileSystem(const char* dir) {
    struct statfs s;
    if (::statfs(dir, &s) != 0) return false;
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

// A link's changes happen elsewhere: its folder tells nothing of them.
bool plainFile(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    return !S_ISLNK(st.st_mode) && st.st_nlink <= 1;
}

thread_local int lookDepth = 0;
thread_local bool drainedInLook = false;

struct Entry {
    std::string dir;
    std::string name;
    int wd = -1;          // -1: not watched, always "maybe"
    uint64_t changes = 1; // never 0, so a new notice always looks once
};

// Every watch carries the same mask: a second inotify_add_watch of a folder
// replaces the mask of the first.
constexpr uint32_t kMask =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// Folded names of one watched folder.
struct FolderIndex {
    std::string dir;
    QMultiHash<QString, QString> names; // folded -> as stored (several may fold alike)
    uint64_t used = 0;
    dev_t dev = 0; // the folder the path named when it was listed: a move of
    ino_t ino = 0; // a folder above it is not reported
};

QString listNoCase(const QString& folder, const QString& name, FolderIndex* fill, bool* folderSeen) {
    DIR* d = ::opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
    if (folderSeen) *folderSeen = d != nullptr;
    if (!d) return {};
    QString found;
    const QString key = rt::TextKey(name);
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2]))) continue;
        const QString n = QFile::decodeName(e->d_name);
        const QString k = rt::TextKey(n);
        if (found.isEmpty() && k == key) {
            found = n;
            if (!fill) break;
        }
        if (fill) fill->names.insert(k, n);
    }
    ::closedir(d);
    return found;
}

struct Watcher {
    std::mutex m;
    int fd = -2; // -2: not opened yet, -1: no inotify
    std::vector<Entry> watched;
    std::unordered_map<int, FolderIndex> indexes; // by watch
    std::unordered_map<std::string, int> indexOf; // folder -> watch
    uint64_t uses = 0;
    static constexpr size_t kIndexes = 64;

    ~Watcher() {
        if (fd >= 0) ::close(fd);
    }

    void dropIndex(int wd) {
        auto it = indexes.find(wd);
        if (it == indexes.end()) return;
        indexOf.erase(it->second.dir);
        indexes.erase(it);
    }

    // A name came or went: the index learns it without listing the folder.
    void noteName(int wd, uint32_t mask, const char* name) {
        if (!(mask & (IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM))) return; // writes keep the names
        auto it = indexes.find(wd);
        if (it == indexes.end()) return;
        const QString n = QFile::decodeName(name);
        const QString k = rt::TextKey(n);
        auto& names = it->second.names;
        if (mask & (IN_CREATE | IN_MOVED_TO)) {
            if (!names.contains(k, n)) names.insert(k, n);
        } else if (mask & (IN_DELETE | IN_MOVED_FROM)) {
            names.remove(k, n);
        }
    }

    void open() {
        if (fd != -2) return;
        fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0) fd = -1;
    }

    void watch(Entry& s) {
        if (fd < 0 || s.dir.empty() || s.dir[0] != '/' || !localFileSystem(s.dir.c_str())) return;
        s.wd = ::inotify_add_watch(fd, s.dir.c_str(), kMask);
    }

    // force: also inside a look (a new watch must not inherit old events).
    void drain(bool force = false) {
        if (fd < 0) return;
        if (lookDepth > 0 && !force) {
            if (drainedInLook) return;
            drainedInLook = true;
        }
        alignas(inotify_event) char buf[8192];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                return;
            }
            // A read hands over every queued event that fits: room left for
            // the longest one means the queue was empty at that moment.
            const bool emptied = size_t(n) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buf;
            for (ssize_t off = 0; off < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
                off += ssize_t(sizeof(inotify_event) + e->len);
                if (e->mask & IN_Q_OVERFLOW) {
                    for (Entry& s : watched) ++s.changes;
                    indexes.clear();
                    indexOf.clear();
                    continue;
                }
                const bool folderGone = e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT);
                if (folderGone)
                    dropIndex(e->wd);
                else if (e->len)
                    noteName(e->wd, e->mask, e->name);
                for (Entry& s : watched) {
                    if (s.wd != e->wd) continue;
                    if (folderGone) {
                        ++s.changes;
                        s.wd = -1; // looked at by stamps from now on
                    } else if (e->len && s.name == e->name) {
                        ++s.changes;
                    }
                }
            }
            if (emptied) return;
        }
    }
};

// Not a static object: settings are read until the very end, after static
// objects are gone. It goes with its module instead: each add-in or generator
// library links its own copy, and one loaded and unloaded per call would
// otherwise leave an inotify instance behind each time.
Watcher* theWatcher = nullptr;
std::once_flag watcherMade;

Watcher& watcher() {
    std::call_once(watcherMade, [] { theWatcher = new Watcher; });
    return *theWatcher;
}

__attribute__((destructor)) void releaseWatcher() {
    delete theWatcher;
    theWatcher = nullptr;
}

} // namespace

ChangeNotice::Look::Look() {
    if (lookDepth++ == 0) drainedInLook = false;
}

ChangeNotice::Look::~Look() { --lookDepth; }

bool ChangeNotice::MaybeChanged(const QByteArray& hostPath) {
    Watcher& w = watcher();
    std::lock_guard<std::mutex> l(w.m);
    w.open();
    if (slot_ < 0 || path_ != hostPath) {
        path_ = hostPath;
        p_ = hostPath.toStdString();
        const std::string& p = p_;
        const size_t cut = p.rfind('/');
        Entry s;
        s.dir = cut == std::string::npos ? "." : cut == 0 ? "/" : p.substr(0, cut);
        s.name = cut == std::string::npos ? p : p.substr(cut + 1);
        slot_ = -1;
        for (size_t i = 0; i < w.watched.size(); ++i)
            if (w.watched[i].dir == s.dir && w.watched[i].name == s.name) slot_ = int(i);
        if (slot_ < 0) {
            if (plainFile(p)) w.watch(s);
            w.watched.push_back(s);
            slot_ = int(w.watched.size()) - 1;
        }
        seen_ = 0;
    }
    Entry& s = w.watched[size_t(slot_)];
    if (s.wd < 0) { return true; }
    w.drain();
    if (s.wd < 0 || s.changes != seen_) {
        seen_ = s.changes;
        if (s.wd >= 0 && !plainFile(p_)) s.wd = -1;
        return true;
    }
    return false;
}

bool RecentlyChanged(const struct stat& st) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 ageMs = (qint64(now.tv_sec) - st.st_ctim.tv_sec) * 1000 + (now.tv_nsec - st.st_ctim.tv_nsec) / 1000000;
    return ageMs < 100;
}

QString FindEntryNoCase(const QString& hostFolder, const QString& name, bool* folderSeen) {
    const QByteArray dir8 = QFile::encodeName(hostFolder);
    const bool absolute = dir8.startsWith('/');
    Watcher& w = watcher();
    std::unique_lock<std::mutex> l(w.m);
    w.open();
    if (w.fd < 0 || !absolute) {
        l.unlock();
        return listNoCase(hostFolder, name, nullptr, folderSeen);
    }
    std::string dir = dir8.toStdString();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    w.drain();
    struct stat st;
    const bool seen = ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (folderSeen) *folderSeen = seen;
    if (!seen) return {};
    auto at = w.indexOf.find(dir);
    if (at != w.indexOf.end()) {
        const FolderIndex& known = w.indexes[at->second];
        if (known.dev != st.st_dev || known.ino != st.st_ino) {
            w.dropIndex(at->second);
            at = w.indexOf.end();
        }
    }
    if (at == w.indexOf.end()) {
        if (!localFileSystem(dir.c_str())) {
            l.unlock();
            return listNoCase(hostFolder, name, nullptr, folderSeen);
        }
        // Watch first, then list: a name that comes meanwhile is both listed
        // and reported, one that goes is reported after the listing.
        const int wd = ::inotify_add_watch(w.fd, dir.c_str(), kMask);
        if (wd < 0) {
            l.unlock();
            return listNoCase(hostFolder, name, nullptr, folderSeen);
        }
        w.drain(true);
        w.dropIndex(wd); // a folder moved away and another made under its name
        if (w.indexes.size() >= Watcher::kIndexes) {
            auto oldest = w.indexes.begin();
            for (auto it = w.indexes.begin(); it != w.indexes.end(); ++it)
                if (it->second.used < oldest->second.used) oldest = it;
            w.dropIndex(oldest->first);
        }
        FolderIndex& index = w.indexes[wd];
        index.dir = dir;
        index.dev = st.st_dev;
        index.ino = st.st_ino;
        w.indexOf[dir] = wd;
        index.used = ++w.uses;
        return listNoCase(hostFolder, name, &index, folderSeen);
    }
    FolderIndex& index = w.indexes[at->second];
    index.used = ++w.uses;
    return index.names.value(rt::TextKey(name));
}

} // namespace fs
