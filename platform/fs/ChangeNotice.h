#pragma once
// Tells without a look at the file system whether a file may have changed:
// settings and registry files are asked for on every read, and a stat() per
// read costs more than the look-up itself. On a local file system the kernel
// reports changes (inotify on the file's folder: writes, renames over it,
// deletion, a new file of that name); elsewhere, or when that is not
// available, every call says "maybe", so the caller compares stamps as before.
#include <QByteArray>
#include <cstdint>
#include <string>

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

} // namespace fs
