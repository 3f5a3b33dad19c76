#pragma once
// Tells without a look at the file system whether a file may have changed:
// settings and registry files are asked for on every read, and a stat() per
// read costs more than the look-up itself. On a local file system the kernel
// reports changes (inotify on the file's folder: writes, renames over it,
// deletion, a new file of that name); elsewhere, or when that is not
// available, every call says "maybe", so the caller compares stamps as before.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>

struct stat;

namespace fs {

class ChangeNotice {
public:
    // False only when hostPath surely has not changed since the last call with
    // the same path. A caller holds its own lock around its notice.
    bool MaybeChanged(const QByteArray& hostPath);

    // Within one look (an object on the stack), the kernel is asked once for
    // all notices of this thread: a read that checks several files in turn
    // pays for one question.
    class Look {
    public:
        Look();
        ~Look();
        Look(const Look&) = delete;
        Look& operator=(const Look&) = delete;
    };

private:
    QByteArray path_;
    std::string p_;
    int slot_ = -1;
    uint64_t seen_ = 0;
};

// Whether the file was changed less than 100 ms ago (by its change time).
// The file system's clock is coarser than its time stamps: a later change of
// such a file can leave the same stamp, so a reader compares no stamps of it
// and does not let a change notice count as seen (reading it again instead).
bool RecentlyChanged(const struct stat& st);

// The entry of hostFolder whose name equals name without regard to case, or
// empty. On a local file system the folder's names are listed once and kept
// current by the kernel's notices, so resolving many new names in one folder
// (a copy into it) stays linear; elsewhere the folder is listed on each call.
// folderSeen, when given, tells whether hostFolder was found as a folder.
QString FindEntryNoCase(const QString& hostFolder, const QString& name, bool* folderSeen = nullptr);

} // namespace fs
