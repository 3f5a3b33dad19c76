#include "platform/fs/ChangeNotice.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "platform/fs/Listing.h"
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

// ---- kept folder listings ----------------------------------------------------
// A folder of many entries is listed once and then kept: on a local file
// system current through the kernel's notices (every writer's change, name
// by name), elsewhere while the folder's stamps stay as they were. A job's
// few names in a machine folder shared by thousands of jobs then cost a
// look-up instead of a listing of the whole folder.
constexpr size_t kKeepFrom = 64;         // entries; smaller folders are read afresh
constexpr size_t kKeptFolders = 64;      // kept listings, the least used one goes first
constexpr size_t kKeptNames = 2000000;   // names of all kept listings together
constexpr int64_t kQuietNs = 1000000000; // a folder kept by its stamps has not changed for this long

enum KeptKind : uint8_t {
    kFile,   // neither folder nor link: stays so until the name goes
    kFolder, // a folder, not a link
    kAsk,    // a link, or not known yet: looked at on each use
};

// Entries are told apart by the bytes the kernel gives: a name that is not
// valid UTF-8 decodes lossily, so its text neither finds it on disk nor
// tells it from another such name.
struct Kept {
    QString name;
    KeptKind kind = kAsk;
    QByteArray raw;
};

struct FolderIndex {
    std::string dir;
    std::multimap<QString, Kept> names; // folded (rt::TextKey) -> entry; several may fold alike
    QSet<QByteArray> folders, ask;      // the raw names of kind kFolder and kAsk
    uint64_t used = 0;
    dev_t dev = 0;        // the folder the path named when it was listed: a move of
    ino_t ino = 0;        // a folder above it is not reported
    bool stamped = false; // kept by its stamps: no notices for this folder
    timespec mtime{};
    timespec ctime{};

    Kept* find(const QByteArray& raw) { return find(rt::TextKey(QFile::decodeName(raw)), raw); }
    Kept* find(const QString& key, const QByteArray& raw) {
        auto [a, b] = names.equal_range(key);
        for (; a != b; ++a)
            if (a->second.raw == raw) return &a->second;
        return nullptr;
    }
    // True when the name is new to the listing.
    bool add(const Kept& entry) {
        folders.remove(entry.raw);
        ask.remove(entry.raw);
        if (entry.kind == kFolder) folders.insert(entry.raw);
        if (entry.kind == kAsk) ask.insert(entry.raw);
        const QString key = rt::TextKey(entry.name);
        if (Kept* k = find(key, entry.raw)) { // a rename over it: the new entry's kind counts
            k->kind = entry.kind;
            return false;
        }
        names.emplace(key, entry);
        return true;
    }
    bool remove(const QByteArray& raw) {
        folders.remove(raw);
        ask.remove(raw);
        auto [a, b] = names.equal_range(rt::TextKey(QFile::decodeName(raw)));
        for (; a != b; ++a)
            if (a->second.raw == raw) {
                names.erase(a);
                return true;
            }
        return false;
    }
};

bool sameStamp(const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The entries of a host folder with their kinds as the listing gives them;
// before gets the folder's stamps as they were when the read began.
bool readKept(const std::string& dir, std::vector<Kept>* out, struct stat* before) {
    out->clear();
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return false;
    if (before && ::fstat(dfd, before) != 0) {
        ::close(dfd);
        return false;
    }
    DIR* d = ::fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return false;
    }
    while (dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2]))) continue;
        const KeptKind k = e->d_type == DT_DIR ? kFolder : e->d_type == DT_LNK || e->d_type == DT_UNKNOWN ? kAsk : kFile;
        out->push_back(Kept{QFile::decodeName(n), k, QByteArray(n)});
    }
    ::closedir(d);
    return true;
}

// A link or an entry of unknown kind as ReadDir gives it; false for a
// dangling link or an entry that is gone. kind learns what a plain entry is.
bool resolveKept(const std::string& dir, const Kept& k, KeptKind* kind, DirEntry* out) {
    const std::string path = dir + (dir.size() > 1 ? "/" : "") + k.raw.toStdString();
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    out->name = k.name;
    if (S_ISLNK(st.st_mode)) {
        if (::stat(path.c_str(), &st) != 0) return false;
        out->isLink = true;
        out->isDir = S_ISDIR(st.st_mode);
        return true;
    }
    out->isDir = S_ISDIR(st.st_mode);
    *kind = out->isDir ? kFolder : kFile;
    return true;
}

// The folded texts every name that a pattern can match begins with, none
// the start of another; empty when any name may match.
QStringList prefixKeys(const QStringList& patterns) {
    QStringList keys;
    for (const QString& p : patterns) {
        qsizetype n = 0;
        while (n < p.size() && p[n] != u'*' && p[n] != u'?') ++n;
        // "name.*" also matches "name", and trailing dots ask for names without a dot.
        while (n > 0 && p[n - 1] == u'.') --n;
        if (n > 0 && p[n - 1].isHighSurrogate()) --n;
        if (n == 0) return {};
        keys << rt::TextKey(p.left(n));
    }
    std::sort(keys.begin(), keys.end());
    QStringList out;
    for (const QString& k : keys)
        if (out.isEmpty() || !k.startsWith(out.last())) out << k;
    return out;
}

QString listNoCase(const QString& folder, const QString& name, bool* folderSeen) {
    DIR* d = ::opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
    if (folderSeen) *folderSeen = d != nullptr;
    if (!d) return {};
    QString found;
    const QString key = rt::TextKey(name);
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2]))) continue;
        const QString n = QFile::decodeName(e->d_name);
        if (rt::TextKey(n) == key) {
            found = n;
            break;
        }
    }
    ::closedir(d);
    return found;
}

struct Watcher {
    std::mutex m;
    int fd = -2; // -2: not opened yet, -1: no inotify
    std::vector<Entry> watched;
    // Kept listings by watch; those kept by their stamps by numbers below -1.
    std::unordered_map<int, FolderIndex> indexes;
    std::unordered_map<std::string, int> indexOf; // folder -> key of indexes
    uint64_t uses = 0;
    size_t keptNames = 0;
    int nextStamped = -2;

    ~Watcher() {
        if (fd >= 0) ::close(fd);
    }

    // unwatch: the watch is still there; kept when a settings file shares it.
    void dropIndex(int key, bool unwatch = false) {
        auto it = indexes.find(key);
        if (it == indexes.end()) return;
        keptNames -= it->second.names.size();
        indexOf.erase(it->second.dir);
        indexes.erase(it);
        if (!unwatch || key < 0 || fd < 0) return;
        for (const Entry& s : watched)
            if (s.wd == key) return;
        ::inotify_rm_watch(fd, key);
    }

    void dropAll() {
        while (!indexes.empty()) dropIndex(indexes.begin()->first, true);
    }

    // Room for one more listing of about names entries.
    void makeRoom(size_t names) {
        while (!indexes.empty() && (indexes.size() >= kKeptFolders || keptNames + names > kKeptNames)) {
            auto oldest = indexes.begin();
            for (auto it = indexes.begin(); it != indexes.end(); ++it)
                if (it->second.used < oldest->second.used) oldest = it;
            dropIndex(oldest->first, true);
        }
    }

    // A name came or went: the listing learns it without reading the folder.
    void noteName(int wd, uint32_t mask, const char* name) {
        if (!(mask & (IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM))) return; // writes keep the names
        auto it = indexes.find(wd);
        if (it == indexes.end()) return;
        const QByteArray n(name);
        FolderIndex& x = it->second;
        if (mask & (IN_CREATE | IN_MOVED_TO))
            keptNames += x.add(Kept{QFile::decodeName(n), (mask & IN_ISDIR) ? kFolder : kAsk, n});
        else
            keptNames -= x.remove(n);
    }

    // The kept listing of dir (st: its stat now) while it still holds; else
    // the folder is read into fresh, and kept when it is large. readable:
    // false when the folder could not be read.
    FolderIndex* listing(const std::string& dir, const struct stat& st, std::vector<Kept>* fresh, bool* readable) {
        *readable = true;
        auto at = indexOf.find(dir);
        if (at != indexOf.end()) {
            FolderIndex& known = indexes[at->second];
            const bool same = known.dev == st.st_dev && known.ino == st.st_ino &&
                              (!known.stamped || (sameStamp(known.mtime, st.st_mtim) && sameStamp(known.ctime, st.st_ctim)));
            if (same) {
                known.used = ++uses;
                return &known;
            }
            dropIndex(at->second, true);
        }
        struct stat before;
        if (!readKept(dir, fresh, &before)) {
            *readable = false;
            return nullptr;
        }
        if (fresh->size() < kKeepFrom) return nullptr;
        if (fd >= 0 && localFileSystem(dir.c_str())) {
            // Watch first, then list: a name that comes meanwhile is both listed
            // and reported, one that goes is reported after the listing.
            const int wd = ::inotify_add_watch(fd, dir.c_str(), kMask);
            if (wd < 0) return nullptr;
            drain(true);
            dropIndex(wd); // a folder moved away and another made under its name
            makeRoom(fresh->size());
            std::vector<Kept> now;
            if (!readKept(dir, &now, nullptr)) return nullptr;
            FolderIndex& x = indexes[wd];
            x.dir = dir;
            x.dev = st.st_dev;
            x.ino = st.st_ino;
            for (const Kept& k : now) keptNames += x.add(k);
            indexOf[dir] = wd;
            x.used = ++uses;
            return &x;
        }
        // Without notices the stamps tell: kept only when the folder was the
        // same throughout and had been quiet so long that a later change
        // cannot share its time stamp.
        struct timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        const int64_t age = (int64_t(now.tv_sec) - before.st_mtim.tv_sec) * 1000000000 + (now.tv_nsec - before.st_mtim.tv_nsec);
        const bool same = before.st_dev == st.st_dev && before.st_ino == st.st_ino && sameStamp(before.st_mtim, st.st_mtim) &&
                          sameStamp(before.st_ctim, st.st_ctim);
        if (!same || age < kQuietNs) return nullptr;
        makeRoom(fresh->size());
        const int key = nextStamped > INT_MIN + 1 ? nextStamped-- : (nextStamped = -2);
        FolderIndex& x = indexes[key];
        x.dir = dir;
        x.dev = st.st_dev;
        x.ino = st.st_ino;
        x.stamped = true;
        x.mtime = st.st_mtim;
        x.ctime = st.st_ctim;
        for (const Kept& k : *fresh) keptNames += x.add(k);
        indexOf[dir] = key;
        x.used = ++uses;
        return &x;
    }

    void open() {
        if (fd != -2) return;
        // Off: every file and folder is judged by its stamps, as on a network share.
        if (qEnvironmentVariable("NCSUITE_FS_NOTICES") == QLatin1String("0")) {
            fd = -1;
            return;
        }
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
                    dropAll();
                    continue;
                }
                const bool folderGone = e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT);
                if (folderGone)
                    dropIndex(e->wd);
                else if (e->len)
                    noteName(e->wd, e->mask, e->name);
                else if (e->mask & IN_ATTRIB)
                    dropIndex(e->wd, true); // the folder's own mode: it may no longer be readable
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
    if (!dir8.startsWith('/')) return listNoCase(hostFolder, name, folderSeen);
    std::string dir = dir8.toStdString();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    Watcher& w = watcher();
    std::lock_guard<std::mutex> l(w.m);
    w.open();
    w.drain();
    struct stat st;
    const bool seen = ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (folderSeen) *folderSeen = seen;
    if (!seen) return {};
    std::vector<Kept> fresh;
    bool readable = true;
    const QString key = rt::TextKey(name);
    if (FolderIndex* x = w.listing(dir, st, &fresh, &readable)) {
        auto it = x->names.find(key);
        return it == x->names.end() ? QString() : it->second.name;
    }
    if (!readable) {
        if (folderSeen) *folderSeen = false;
        return {};
    }
    for (const Kept& k : fresh)
        if (rt::TextKey(k.name) == key) return k.name;
    return {};
}

bool ReadDirFor(const QString& hostDir, const QStringList& patterns, QList<DirEntry>* out, bool folders) {
    out->clear();
    const QByteArray dir8 = QFile::encodeName(hostDir);
    if (!dir8.startsWith('/')) return ReadDir(hostDir, out);
    std::string dir = dir8.toStdString();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    Watcher& w = watcher();
    std::lock_guard<std::mutex> l(w.m);
    w.open();
    w.drain();
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    std::vector<Kept> fresh;
    bool readable = true;
    FolderIndex* x = w.listing(dir, st, &fresh, &readable);
    if (!readable) return false;
    if (!x) {
        // A small folder: every entry, as ReadDir gives them.
        for (Kept& k : fresh) {
            DirEntry e;
            if (k.kind == kAsk) {
                if (!resolveKept(dir, k, &k.kind, &e)) continue;
            } else {
                e.name = k.name;
                e.isDir = k.kind == kFolder;
            }
            out->append(std::move(e));
        }
        return true;
    }
    if (folders)
        for (const QByteArray& n : x->folders) {
            DirEntry e;
            e.name = QFile::decodeName(n);
            e.isDir = true;
            out->append(std::move(e));
        }
    // Links and entries not known yet; a plain one joins the files below.
    for (auto it = x->ask.begin(); it != x->ask.end();) {
        Kept* k = x->find(*it);
        DirEntry e;
        if (!k || !resolveKept(dir, *k, &k->kind, &e)) {
            it = k ? std::next(it) : x->ask.erase(it); // gone: its notice follows
            continue;
        }
        if (k->kind == kAsk) { // a link
            out->append(std::move(e));
            ++it;
            continue;
        }
        if (k->kind == kFolder) {
            x->folders.insert(k->raw);
            if (folders) out->append(std::move(e));
        }
        it = x->ask.erase(it);
    }
    if (patterns.isEmpty()) return true;
    auto file = [&](const Kept& k) {
        if (k.kind != kFile) return;
        DirEntry e;
        e.name = k.name;
        out->append(std::move(e));
    };
    const QStringList keys = prefixKeys(patterns);
    if (keys.isEmpty()) {
        for (const auto& [key, k] : x->names) file(k);
        return true;
    }
    for (const QString& p : keys)
        for (auto it = x->names.lower_bound(p); it != x->names.end() && it->first.startsWith(p); ++it) file(it->second);
    return true;
}

} // namespace fs
