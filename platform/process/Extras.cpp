#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include "platform/fs/HostPath.h"
#include "platform/fs/Platform.h"
#include "platform/process/Process.h"
#include "platform/rt/Text.h"

namespace proc {

int OpenWithAssociated(const QString& file, WindowStyle style, const QString& workDir) {
    const QString host = fs::HostPath(file);
    QFileInfo fi(host);
    if (!fi.exists()) return QFileInfo(fi.absolutePath()).isDir() ? 2 : 3;
    QString ext = fi.isDir() ? QString() : QLatin1Char('.') + fi.suffix();
    QString command;
    if (!ext.isEmpty() && ext != QLatin1String(".")) command = fs::PlatformValue(QStringLiteral("Associations"), ext);
    if (command.isEmpty()) command = fs::PlatformValue(QStringLiteral("Associations"), QStringLiteral(".*"));
    QStringList argv;
    if (command.isEmpty()) {
        QString xdg = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (xdg.isEmpty()) return 31;
        argv = {xdg, host};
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
    if (argv.isEmpty() || ResolveProgram(argv[0]).isEmpty()) return 31;
    QProcess p;
    p.setProgram(ResolveProgram(argv[0]));
    p.setArguments(argv.mid(1));
    if (!workDir.isEmpty()) p.setWorkingDirectory(fs::HostPath(workDir));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NCSUITE_WINDOW_STYLE"), QString::number(static_cast<int>(style)));
    p.setProcessEnvironment(env);
    return p.startDetached() ? 42 : 8;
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

struct SingleInstance::Impl {
    QLockFile lock;
    explicit Impl(const QString& file) : lock(file) { lock.setStaleLockTime(0); }
};

SingleInstance::SingleInstance(const QString& name) {
    QString safe = name;
    for (QChar& c : safe)
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('_') && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    // The session's own runtime folder where there is one: one instance per
    // user and session, and a test's private folder keeps parallel runs apart.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = !runtime.isEmpty() && QDir(runtime).exists() ? runtime : QDir::tempPath();
    d_ = std::make_unique<Impl>(folder + QStringLiteral("/ncsuite-") + qEnvironmentVariable("USER") + QLatin1Char('-') + safe +
                                QStringLiteral(".lock"));
}

SingleInstance::~SingleInstance() {
    if (held_) d_->lock.unlock();
}

bool SingleInstance::Acquire() {
    if (held_) return true;
    held_ = d_->lock.tryLock(0);
    return held_;
}

} // namespace proc
