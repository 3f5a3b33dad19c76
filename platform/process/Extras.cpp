#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

#include "platform/fs/HostPath.h"
#include "platform/fs/Platform.h"
#include "platform/process/Process.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"

namespace proc {

int OpenWithAssociated(const QString& file, WindowStyle style, const QString& workDir, OpenFailure* failure) {
    if (failure) *failure = {};
    const QString host = fs::HostPath(file);
    QFileInfo fi(host);
    if (!fi.exists()) return QFileInfo(fi.absolutePath()).isDir() ? 2 : 3;
    QString ext = fi.isDir() ? QString() : QLatin1Char('.') + fi.suffix();
    if (ext == QLatin1String(".")) ext.clear();
    QString command, key = ext.isEmpty() ? QStringLiteral(".*") : ext;
    if (!ext.isEmpty()) command = fs::PlatformValue(QStringLiteral("Associations"), ext);
    if (command.isEmpty()) {
        command = fs::PlatformValue(QStringLiteral("Associations"), QStringLiteral(".*"));
        if (!command.isEmpty()) key = QStringLiteral(".*");
    }
    const bool desktop = command.isEmpty();
    QStringList argv;
    if (desktop) {
        argv = {QStringLiteral("xdg-open"), host};
    } else {
        argv = SplitCommandLine(command);
        bool placed = false;
        for (QString& a : argv)
            if (a.contains(QStringLiteral("%1"))) {
                a.replace(QStringLiteral("%1"), host);
                placed = true;
            }
        if (!placed) argv << host;
    }
    OpenFailure f;
    f.file = host;
    f.program = argv.value(0);
    f.setting = QStringLiteral("[Associations] ") + key;
    f.lead = QStringLiteral("No program opened the file");
    f.what = ProgramProblem(f.program);
    int code = 31;
    if (f.what.isEmpty()) {
        try {
            const qint64 pid = StartDetached(ResolveProgram(f.program), argv.mid(1), style, workDir);
            // xdg-open hands the file on and ends; a program of the setting runs on
            const int exit = desktop ? WaitDetached(pid, kOpenerWaitMs) : -1;
            if (exit <= 0) return 42;
            f.what = OpenerExitProblem(f.program, exit);
            code = exit == 3 || exit == 4 ? 31 : 8;
        } catch (const rt::Error& e) {
            f.what = e.Description() + QLatin1Char('.');
            code = 8;
        }
    }
    rt::RunFailed(f.Text());
    if (failure) *failure = f;
    return code;
}

QList<ProcessInfo> ProcessList() {
    QList<ProcessInfo> out;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& e : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        qint64 pid = e.toLongLong(&ok);
        if (!ok) continue;
        ProcessInfo pi;
        pi.pid = pid;
        pi.path = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!pi.path.isEmpty())
            pi.name = QFileInfo(pi.path).fileName();
        else if (comm.open(QIODevice::ReadOnly))
            pi.name = QString::fromLocal8Bit(comm.readAll()).trimmed();
        out << pi;
    }
    return out;
}

bool ProcessExists(qint64 pid) { return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }

QList<ProcessInfo> FindProcesses(const QString& name) {
    QString want = QFileInfo(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    QString bare = want.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) ? want.left(want.size() - 4) : want;
    QList<ProcessInfo> out;
    for (const ProcessInfo& p : ProcessList())
        if (rt::TextEqual(p.name, want) || rt::TextEqual(p.name, bare)) out << p;
    return out;
}

namespace {

const QString kLockSource = QStringLiteral("SingleInstance");

// The folder of the suite's instance locks: the session's runtime folder
// when it is a private folder of ours, else <temp>/ncsuite-<uid>, mode 0700.
// A folder of that name that is no plain folder of ours is refused: another
// user could read or replace our locks there.
QString lockFolder() {
    const uid_t uid = ::geteuid();
    struct stat st {};
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && ::lstat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
        (st.st_mode & 07777) == 0700)
        return QFile::decodeName(runtime);
    const QString folder = QDir::tempPath() + QStringLiteral("/ncsuite-") + QString::number(uid);
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        rt::Raise(rt::errPathFileAccess, QStringLiteral("The lock folder %1 cannot be made: %2").arg(folder, why), kLockSource);
    }
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        rt::Raise(rt::errPermissionDenied, QStringLiteral("The lock folder %1 is no folder.").arg(folder), kLockSource);
    if (st.st_uid != uid)
        rt::Raise(
            rt::errPermissionDenied,
            QStringLiteral("The lock folder %1 belongs to user %2, not to this user (%3).").arg(folder).arg(st.st_uid).arg(uid),
            kLockSource);
    if ((st.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        rt::Raise(rt::errPermissionDenied, QStringLiteral("The lock folder %1 cannot be made private.").arg(folder), kLockSource);
    return folder;
}

// Starts of one name take its lock one at a time, so a lock file found
// empty is none that another start is still writing (QLockFile creates the
// file before it writes the holder into it). The flock goes with the process.
class StartGuard {
public:
    explicit StartGuard(const QString& lockFile) {
        const QString path = lockFile + QStringLiteral(".start");
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0)
            rt::Raise(rt::errPathFileAccess, QStringLiteral("The lock file %1 cannot be written.").arg(path), kLockSource);
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
    }
    ~StartGuard() { ::close(fd_); }
    StartGuard(const StartGuard&) = delete;
    StartGuard& operator=(const StartGuard&) = delete;

private:
    int fd_ = -1;
};

// A lock file left by a crash between its making and its writing, one that
// holds no process id, or one whose process has ended.
bool namesNoLiveProcess(const QLockFile& lock) {
    qint64 pid = 0;
    return !lock.getLockInfo(&pid, nullptr, nullptr) || !ProcessExists(pid);
}

} // namespace

struct SingleInstance::Impl {
    QString name;
    std::unique_ptr<QLockFile> lock;
};

SingleInstance::SingleInstance(const QString& name) : d_(std::make_unique<Impl>()) {
    d_->name = name;
    for (QChar& c : d_->name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('_') && c != QLatin1Char('-'))
            c = QLatin1Char('_');
}

SingleInstance::~SingleInstance() {
    if (held_) d_->lock->unlock();
}

QString SingleInstance::LockFile() const {
    const QString folder = lockFolder();
    return folder + QStringLiteral("/ncsuite-") + d_->name + QStringLiteral(".lock");
}

bool SingleInstance::Acquire() {
    if (held_) return true;
    if (!d_->lock) {
        d_->lock = std::make_unique<QLockFile>(LockFile());
        // Never stale by age: a holder that died is found by its process id.
        d_->lock->setStaleLockTime(0);
    }
    StartGuard guard(d_->lock->fileName());
    held_ = d_->lock->tryLock(0);
    // Removed only while no one holds its flock, as QLockFile removes a stale lock.
    if (!held_ && d_->lock->error() == QLockFile::LockFailedError && namesNoLiveProcess(*d_->lock) &&
        d_->lock->removeStaleLockFile())
        held_ = d_->lock->tryLock(0);
    if (!held_ && d_->lock->error() != QLockFile::LockFailedError)
        rt::Raise(rt::errPathFileAccess, QStringLiteral("The lock file %1 cannot be written.").arg(d_->lock->fileName()),
                  kLockSource);
    return held_;
}

qint64 SingleInstance::HolderPid() const {
    qint64 pid = 0;
    if (held_) return QCoreApplication::applicationPid();
    if (d_->lock && d_->lock->getLockInfo(&pid, nullptr, nullptr)) return pid;
    return 0;
}

} // namespace proc
