#pragma once
// Whole-file rewrites and the write lock that serialises them across
// processes. Every layer that replaces a file as a whole (INI, XML tables,
// resource texts, the registry, command-bar layouts) goes through here.
//
// A read-change-write cycle takes the lock before it reads and keeps it until
// the rewrite is done, so a second process's cycle starts from the first
// one's result instead of undoing it:
//
//     fs::FileWriteLock lock(path);
//     if (!lock.Held()) return fail(lock.Error());   // ETIMEDOUT: busy
//     QByteArray old = read(path);
//     int err = fs::RewriteFile(path, change(old));   // 0 on success
//
// RewriteFile takes the lock itself when the caller does not hold it; the
// lock is re-entrant within a thread, and threads of one process queue for it
// like other processes do.
//
// The lock is an flock() on the folder that holds the file (after symbolic
// links are resolved): no lock files lie beside the user's files, and the
// lock does not follow the file's inode, which every rename replaces. Where
// the file system offers no flock (some network file systems), only writers
// inside one process are serialised.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace fs {

// Milliseconds a writer waits for the lock: [Files] WriteLockTimeout of the
// platform settings, default 10000.
int WriteLockTimeoutMs();

class FileWriteLock {
public:
    // Waits up to timeoutMs for the lock of hostPath's folder (negative: the
    // platform setting). The file itself need not exist; its folder must.
    explicit FileWriteLock(const QString& hostPath, int timeoutMs = -1);
    ~FileWriteLock();
    FileWriteLock(const FileWriteLock&) = delete;
    FileWriteLock& operator=(const FileWriteLock&) = delete;

    bool Held() const { return error_ == 0; }
    // 0 when held; ETIMEDOUT when another writer kept it too long, else the
    // errno of resolving the path or opening its folder.
    int Error() const { return error_; }
    // The file a rewrite replaces: hostPath with symbolic links followed.
    QString Target() const { return target_; }

private:
    struct Key;
    std::unique_ptr<Key> key_;
    QString target_;
    int error_ = 0;
};

// Writes the new content into a temporary file beside the target (the file
// hostPath names after symbolic links, so a link stays a link), gives it the
// old file's mode, owner (where the process may) and extended attributes
// (the DOS attributes among them), flushes it to disk and renames it over the
// target. Returns 0 or an errno value; on failure the file is as it was.
//
// Refused with EACCES: a file without any write bit or with the DOS read-only
// attribute (also for root, as on Windows), and a file the process may not
// write. A target that is not a regular file gives EISDIR or EINVAL. A
// missing file is created (mode 0666 less the umask); a missing folder is not.
// Temporary files are named ".<name>.ncsuite-tmp-XXXXXX"; ones a killed
// writer left behind are removed by the next rewrite of that file (in a folder
// that is written many times a second, by the first one after the folder was
// last read, which happens at most four times a second).
int RewriteFile(const QString& hostPath, const QByteArray& bytes);
// Same, with the content streamed by a writer into the temporary file's
// descriptor; the writer returns false on failure (errno says why, EIO when
// it says nothing).
int RewriteFile(const QString& hostPath, const std::function<bool(int fd)>& writer);

// Writes all bytes to fd (retrying short writes); false with errno set.
bool WriteAll(int fd, const char* data, size_t size);

// The error of a failed lock or rewrite in words, for error messages.
QString RewriteErrorText(int err);

} // namespace fs
