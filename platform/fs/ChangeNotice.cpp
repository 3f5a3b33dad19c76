#include "platform/fs/ChangeNotice.h"

#include <cerrno>
#include <mutex>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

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

struct Watcher {
    std::mutex m;
    int fd = -2; // -2: not opened yet, -1: no inotify
    std::vector<Entry> watched;

    void open() {
        if (fd != -2) return;
        fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0) fd = -1;
    }

    void watch(Entry& s) {
        if (fd < 0 || s.dir.empty() || s.dir[0] != '/' || !localFileSystem(s.dir.c_str())) return;
        const uint32_t mask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                              IN_DELETE_SELF | IN_MOVE_SELF;
        s.wd = ::inotify_add_watch(fd, s.dir.c_str(), mask);
    }

    void drain() {
        if (fd < 0) return;
        if (lookDepth > 0) {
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
            for (ssize_t off = 0; off < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
                off += ssize_t(sizeof(inotify_event) + e->len);
                if (e->mask & IN_Q_OVERFLOW) {
                    for (Entry& s : watched) ++s.changes;
                    continue;
                }
                const bool folderGone = e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT);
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
        }
    }
};

Watcher& watcher() {
    static Watcher* w = new Watcher; // used by settings reads until the very end
    return *w;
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

} // namespace fs
