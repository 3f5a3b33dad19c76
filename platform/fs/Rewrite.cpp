#include "platform/fs/Rewrite.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/fs/Files.h"
#include "platform/fs/Platform.h"

namespace fs {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultTimeoutMs = 10000;
const char kTempMark[] = ".ncsuite-tmp-";
constexpr int kTempRandom = 6;

QByteArray folderOf(const QByteArray& p) {
    const qsizetype i = p.lastIndexOf('/');
    if (i < 0) return ".";
    if (i == 0) return "/";
    return p.left(i);
}

QByteArray nameOf(const QByteArray& p) {
    const qsizetype i = p.lastIndexOf('/');
    return i < 0 ? p : p.mid(i + 1);
}

// The file a rewrite replaces: links followed to their end (a dangling link
// names the file to create), the folder canonical.
int resolveTarget(const QByteArray& path, QByteArray* out) {
    if (path.isEmpty() || path.endsWith('/')) return EINVAL;
    QByteArray p = path;
    for (int hop = 0;; ++hop) {
        if (hop > 40) return ELOOP;
        struct stat st;
        if (::lstat(p.constData(), &st) != 0) {
            if (errno != ENOENT) return errno;
            break;
        }
        if (!S_ISLNK(st.st_mode)) break;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(p.constData(), buf, sizeof buf);
        if (n < 0) return errno;
        if (n >= static_cast<ssize_t>(sizeof buf)) return ENAMETOOLONG;
        QByteArray t(buf, n);
        if (!t.startsWith('/')) t = folderOf(p) + '/' + t;
        p = t;
    }
    const QByteArray name = nameOf(p);
    if (name.isEmpty() || name == "." || name == "..") return EINVAL;
    char real[PATH_MAX];
    if (!::realpath(folderOf(p).constData(), real)) return errno;
    const QByteArray dir(real);
    *out = (dir == "/" ? QByteArray() : dir) + '/' + name;
    return 0;
}

// The in-process side of the lock: one slot per locked folder, owned by one
// thread (re-entrant there); other threads wait for the slot to go.
struct Slot {
    int fd = -1;
    std::thread::id owner;
    int depth = 0;
};

struct Table {
    std::mutex m;
    std::condition_variable cv;
    std::map<std::pair<dev_t, ino_t>, Slot> holders;
};

Table& table() {
    static Table* t = new Table; // never destroyed: writers may run during exit
    return *t;
}

// A blocking flock in a helper thread, so that the wait has a time-out and a
// waiter is woken the moment the holder lets go (polling would let a busy
// holder take the lock again every time). A helper that outlives its time-out
// releases and closes the descriptor itself.
struct Attempt {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool abandoned = false;
    int err = 0;
};

// 0: locked; ETIMEDOUT: not in time (the descriptor is then no longer ours,
// *fdGone set); another errno: flock failed.
int lockFolder(int fd, Clock::time_point deadline, bool* fdGone) {
    *fdGone = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        break;
    }
    // No flock on this file system: only this process's writers are serialised.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL || errno == EBADF) return 0;
    if (errno != EWOULDBLOCK) return errno;
    if (Clock::now() >= deadline) return ETIMEDOUT;
    auto a = std::make_shared<Attempt>();
    std::thread([a, fd] {
        int r;
        do r = ::flock(fd, LOCK_EX);
        while (r != 0 && errno == EINTR);
        const int e = r == 0 ? 0 : errno;
        std::lock_guard<std::mutex> g(a->m);
        a->done = true;
        a->err = e;
        if (a->abandoned) ::close(fd);
        a->cv.notify_all();
    }).detach();
    std::unique_lock<std::mutex> l(a->m);
    if (a->cv.wait_until(l, deadline, [&] { return a->done; })) return a->err;
    a->abandoned = true;
    *fdGone = true;
    return ETIMEDOUT;
}

// What the last look into a folder found: the names of our temporaries in
// it, and the folder's stamp after our last change there. A rewrite takes
// its file's leftovers from here instead of reading the folder again (a job
// import writes thousands of files into one folder, and each read all the
// others) until mustLookAgain says the look is out of date.
struct FolderStamp {
    std::pair<dev_t, ino_t> id;
    timespec mtime{};
    timespec birth{};
    bool hasBirth = false; // where the file system keeps it: tells a new folder under a reused inode
};

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool stampOf(const QByteArray& dir, FolderStamp* out) {
    struct statx sx;
    if (::statx(AT_FDCWD, dir.constData(), 0, STATX_INO | STATX_MTIME | STATX_BTIME, &sx) != 0) return false;
    out->id = {makedev(sx.stx_dev_major, sx.stx_dev_minor), static_cast<ino_t>(sx.stx_ino)};
    out->mtime = {static_cast<time_t>(sx.stx_mtime.tv_sec), static_cast<long>(sx.stx_mtime.tv_nsec)};
    out->hasBirth = (sx.stx_mask & STATX_BTIME) != 0;
    if (out->hasBirth) out->birth = {static_cast<time_t>(sx.stx_btime.tv_sec), static_cast<long>(sx.stx_btime.tv_nsec)};
    return true;
}

struct FolderTemps {
    FolderStamp stamp;
    Clock::time_point seen;
    std::vector<QByteArray> names;
};
constexpr int kTempLookAgainMs = 250;
constexpr int kTempLookMs = 2000;
constexpr size_t kTempFolders = 64;

struct TempIndex {
    std::mutex m;
    std::map<std::pair<dev_t, ino_t>, FolderTemps> folders;
};

TempIndex& tempIndex() {
    static TempIndex* t = new TempIndex; // never destroyed: writers may run during exit
    return *t;
}

bool isOurTemp(const char* name, size_t n) {
    const size_t mark = sizeof kTempMark - 1;
    return name[0] == '.' && n > 1 + mark + kTempRandom && std::memcmp(name + n - kTempRandom - mark, kTempMark, mark) == 0;
}

// Another folder under the inode, a look older than kTempLookMs (a same-tick
// change can hide from the time stamp), or a change by someone else.
bool mustLookAgain(const FolderTemps& last, const FolderStamp& now, Clock::time_point t) {
    const FolderStamp& was = last.stamp;
    const bool births = was.hasBirth && now.hasBirth;
    if (births && !sameTime(was.birth, now.birth)) return true; // another folder under the inode
    const auto age = t - last.seen;
    if (age > std::chrono::milliseconds(kTempLookMs)) return true;
    if (sameTime(was.mtime, now.mtime)) return false;
    // Changed by someone else: looked at again, but not more often than
    // kTempLookAgainMs where births tell that it is still the same folder.
    return !births || age > std::chrono::milliseconds(kTempLookAgainMs);
}

// Removes the temporaries of the file whose temporary names start with
// prefix; the caller holds the folder's write lock.
void removeStaleTemps(const QByteArray& dir, const QByteArray& prefix) {
    FolderStamp now;
    if (!stampOf(dir, &now)) return;
    TempIndex& idx = tempIndex();
    std::lock_guard<std::mutex> l(idx.m);
    const auto t = Clock::now();
    auto it = idx.folders.find(now.id);
    if (it == idx.folders.end() || mustLookAgain(it->second, now, t)) {
        DIR* d = ::opendir(dir.constData());
        if (!d) return;
        FolderTemps found;
        found.stamp = now;
        found.seen = t;
        while (dirent* e = ::readdir(d)) {
            const size_t n = std::strlen(e->d_name);
            if (isOurTemp(e->d_name, n)) found.names.emplace_back(e->d_name, static_cast<qsizetype>(n));
        }
        ::closedir(d);
        if (it == idx.folders.end() && idx.folders.size() >= kTempFolders) {
            auto oldest = std::min_element(idx.folders.begin(), idx.folders.end(),
                                           [](const auto& a, const auto& b) { return a.second.seen < b.second.seen; });
            idx.folders.erase(oldest);
        }
        it = idx.folders.insert_or_assign(now.id, std::move(found)).first;
    }
    // The rewrite's own change of the folder is noted when it ends.
    std::vector<QByteArray>& names = it->second.names;
    for (size_t i = 0; i < names.size();) {
        if (names[i].size() == prefix.size() + kTempRandom && names[i].startsWith(prefix)) {
            ::unlink((dir + '/' + names[i]).constData());
            names[i] = std::move(names.back());
            names.pop_back();
        } else {
            ++i;
        }
    }
}

// After our own change of the folder: the last look still holds.
void noteOwnChange(const QByteArray& dir) {
    FolderStamp now;
    if (!stampOf(dir, &now)) return;
    TempIndex& idx = tempIndex();
    std::lock_guard<std::mutex> l(idx.m);
    auto it = idx.folders.find(now.id);
    if (it != idx.folders.end()) it->second.stamp.mtime = now.mtime;
}

// ".<name>.ncsuite-tmp-": the name cut so that the temporary name fits NAME_MAX.
QByteArray tempPrefix(const QByteArray& name) {
    const qsizetype room = NAME_MAX - 1 - static_cast<qsizetype>(sizeof kTempMark - 1) - kTempRandom;
    return '.' + name.left(room) + kTempMark;
}

void copyXattrs(const char* from, int to) {
    ssize_t n = ::llistxattr(from, nullptr, 0);
    if (n <= 0) return;
    QByteArray names(n, 0);
    n = ::llistxattr(from, names.data(), static_cast<size_t>(names.size()));
    if (n <= 0) return;
    for (const char* p = names.constData(); p < names.constData() + n; p += std::strlen(p) + 1) {
        ssize_t vl = ::lgetxattr(from, p, nullptr, 0);
        if (vl < 0) continue;
        QByteArray v(vl, 0);
        vl = ::lgetxattr(from, p, v.data(), static_cast<size_t>(v.size()));
        if (vl < 0) continue;
        ::fsetxattr(to, p, v.constData(), static_cast<size_t>(vl), 0); // not supported or not allowed: skip
    }
}

} // namespace

int WriteLockTimeoutMs() {
    bool ok = false;
    const int v = PlatformValue(QStringLiteral("Files"), QStringLiteral("WriteLockTimeout")).trimmed().toInt(&ok);
    return ok && v >= 0 ? v : kDefaultTimeoutMs;
}

struct FileWriteLock::Key {
    std::pair<dev_t, ino_t> id;
};

FileWriteLock::FileWriteLock(const QString& hostPath, int timeoutMs) {
    QByteArray target;
    error_ = resolveTarget(QFile::encodeName(hostPath), &target);
    if (error_) return;
    target_ = QFile::decodeName(target);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? WriteLockTimeoutMs() : timeoutMs);
    int fd = ::open(folderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error_ = errno;
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error_ = errno;
        ::close(fd);
        return;
    }
    const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    Table& t = table();
    std::unique_lock<std::mutex> l(t.m);
    for (;;) {
        auto it = t.holders.find(id);
        if (it == t.holders.end()) break;
        if (it->second.owner == std::this_thread::get_id()) {
            ++it->second.depth;
            ::close(fd);
            key_ = std::make_unique<Key>(Key{id});
            return;
        }
        if (!t.cv.wait_until(l, deadline, [&] { return t.holders.find(id) == t.holders.end(); })) {
            ::close(fd);
            error_ = ETIMEDOUT;
            return;
        }
    }
    t.holders[id] = Slot{fd, std::this_thread::get_id(), 1};
    l.unlock();
    bool fdGone = false;
    const int e = lockFolder(fd, deadline, &fdGone);
    if (e) {
        if (!fdGone) ::close(fd);
        l.lock();
        t.holders.erase(id);
        t.cv.notify_all();
        error_ = e;
        return;
    }
    key_ = std::make_unique<Key>(Key{id});
}

FileWriteLock::~FileWriteLock() {
    if (!key_) return;
    Table& t = table();
    std::lock_guard<std::mutex> l(t.m);
    auto it = t.holders.find(key_->id);
    if (it == t.holders.end() || --it->second.depth > 0) return;
    ::close(it->second.fd); // drops the flock
    t.holders.erase(it);
    t.cv.notify_all();
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int RewriteFile(const QString& hostPath, const QByteArray& bytes) {
    return RewriteFile(hostPath, [&bytes](int fd) { return WriteAll(fd, bytes.constData(), static_cast<size_t>(bytes.size())); });
}

int RewriteFile(const QString& hostPath, const std::function<bool(int fd)>& writer) {
    FileWriteLock lock(hostPath);
    if (!lock.Held()) return lock.Error();
    const QByteArray target = QFile::encodeName(lock.Target());
    const QByteArray dir = folderOf(target);
    const QByteArray prefix = tempPrefix(nameOf(target));
    removeStaleTemps(dir, prefix);

    struct stat st;
    const bool exists = ::lstat(target.constData(), &st) == 0;
    if (!exists && errno != ENOENT) return errno;
    if (exists) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        if (!S_ISREG(st.st_mode)) return EINVAL;
        // Read-only as Windows sees it: refused for every user, root too.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
        int dos = 0;
        if (ReadDosAttribBits(target, &dos) && (dos & AttrReadOnly)) return EACCES;
        if (::access(target.constData(), W_OK) != 0) return errno;
    }

    QByteArray temp;
    int fd = -1;
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir + '/' + prefix;
        for (int i = 0; i < kTempRandom; ++i) temp += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;
    auto fail = [&](int e) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.constData());
        noteOwnChange(dir);
        return e ? e : EIO;
    };
    errno = 0;
    if (!writer(fd)) return fail(errno);
    if (exists) {
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0)
            (void)!::fchown(fd, static_cast<uid_t>(-1), st.st_gid); // a user may still give it the group
        copyXattrs(target.constData(), fd);
        // After the owner: chown drops set-id bits.
        if (::fchmod(fd, st.st_mode & 07777) != 0) return fail(errno);
    }
    if (::fsync(fd) != 0) return fail(errno);
    const int c = ::close(fd);
    fd = -1;
    if (c != 0) return fail(errno);
    if (::rename(temp.constData(), target.constData()) != 0) return fail(errno);
    noteOwnChange(dir);
    return 0;
}

QString RewriteErrorText(int err) {
    switch (err) {
    case 0: return {};
    case ETIMEDOUT: return QStringLiteral("another writer holds the file's write lock");
    case EACCES: return QStringLiteral("the file is read-only or access is denied");
    case EISDIR: return QStringLiteral("the name is a folder");
    case EINVAL: return QStringLiteral("the name is not a plain file");
    case ENOENT: return QStringLiteral("the folder does not exist");
    case ENOSPC: return QStringLiteral("the disk is full");
    default: return QString::fromLocal8Bit(std::strerror(err));
    }
}

} // namespace fs
