/*
 * Splits and joins command lines by the Windows quoting rules, maps program names to host
 * executables and starts programs. Process wraps a QProcess whose channels are this process's own,
 * for starts that are waited on. StartDetached spawns into a new session and records the child, so
 * that WaitDetached or the next detached start reaps it. Shell and ShellAndWait split a line first
 * and then go through these, and every start passes the window style as NCSUITE_WINDOW_STYLE in
 * the child's environment.
 */
#include "platform/process/Process.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

#include "platform/fs/HostPath.h"
#include "platform/rt/Error.h"

extern char** environ;

namespace proc {

namespace {
// Only space and tab separate words; newlines and other white space stay inside a word.
bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
} // namespace

QString CommandLineProgram(const QString& s, int* end) {
    int i = 0;
    const int n = static_cast<int>(s.size());
    while (i < n && isBlank(s[i])) ++i;
    QString prog;
    // A quoted name is copied without escapes, so "C:\Program Files\x.exe" -a gives C:\Program
    // Files\x.exe with *end at the blank; an unclosed quote takes the rest of the line as the
    // name.
    if (i < n && s[i] == QLatin1Char('"')) {
        ++i;
        while (i < n && s[i] != QLatin1Char('"')) prog += s[i++];
        if (i < n) ++i;
    }
    // Text after the closing quote, up to a blank, still belongs to the name with its quotes
    // dropped: "a b"c gives a bc.
    while (i < n && !isBlank(s[i])) {
        if (s[i] == QLatin1Char('"')) {
            ++i;
            continue;
        }
        prog += s[i++];
    }
    if (end) *end = i;
    return prog;
}

QStringList SplitCommandLine(const QString& s) {
    QStringList out;
    int i = 0;
    const int n = static_cast<int>(s.size());
    while (i < n && isBlank(s[i])) ++i;
    // A blank line gives no words at all rather than one empty program name; callers test for an
    // empty list.
    if (i >= n) return out;
    // The program name follows its own rules, so backslashes in it are never escapes; i goes on
    // from where the name ended.
    out << CommandLineProgram(s, &i);
    while (true) {
        while (i < n && isBlank(s[i])) ++i;
        if (i >= n) break;
        QString arg;
        bool inQ = false;
        while (i < n) {
            QChar c = s[i];
            if (c == QLatin1Char('\\')) {
                // A run of backslashes is counted whole. Before a quote, three give one backslash
                // and a literal quote; two give one and leave the quote to toggle quoting on the
                // next pass. Elsewhere every one is kept, so a\\b stays a\\b.
                int b = 0;
                while (i < n && s[i] == QLatin1Char('\\')) {
                    ++b;
                    ++i;
                }
                if (i < n && s[i] == QLatin1Char('"')) {
                    arg += QString(b / 2, QLatin1Char('\\'));
                    if (b % 2) {
                        arg += QLatin1Char('"');
                        ++i;
                    }
                    // even: the quote is handled below as a quote
                } else {
                    arg += QString(b, QLatin1Char('\\'));
                }
                continue;
            }
            if (c == QLatin1Char('"')) {
                // Inside quotes a doubled quote gives one literal quote and quoting stays on:
                // "a""b" gives a"b.
                if (inQ && i + 1 < n && s[i + 1] == QLatin1Char('"')) {
                    arg += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                inQ = !inQ;
                ++i;
                continue;
            }
            // Blanks inside quotes are kept; an unclosed quote runs to the end of the line.
            if (!inQ && isBlank(c)) break;
            arg += c;
            ++i;
        }
        // Empty quotes "" give an empty argument, which is kept as one.
        out << arg;
    }
    return out;
}

QString QuoteArgument(const QString& arg) {
    // Left unquoted only when non-empty and free of blanks and quotes; its backslashes are then
    // literal, since none precedes a quote.
    if (!arg.isEmpty() && !arg.contains(QLatin1Char(' ')) && !arg.contains(QLatin1Char('\t')) && !arg.contains(QLatin1Char('"')))
        return arg;
    QString r = QStringLiteral("\"");
    // b holds pending backslashes, doubled only where a quote follows them. Trace: a\"b gives
    // "a\\\"b", which SplitCommandLine reads back as a\"b.
    int b = 0;
    for (QChar c : arg) {
        if (c == QLatin1Char('\\')) {
            ++b;
            continue;
        }
        if (c == QLatin1Char('"')) {
            r += QString(2 * b + 1, QLatin1Char('\\')) + QLatin1Char('"');
            b = 0;
            continue;
        }
        r += QString(b, QLatin1Char('\\')) + c;
        b = 0;
    }
    r += QString(2 * b, QLatin1Char('\\')) + QLatin1Char('"');
    return r;
}

QString QuoteProgram(const QString& program) {
    if (program.contains(QLatin1Char('"')))
        rt::Raise(52, QStringLiteral("Bad file name: a program name cannot hold a quote: %1").arg(program));
    // An empty name becomes "", which the splitter reads back as an empty name.
    if (!program.isEmpty() && !program.contains(QLatin1Char(' ')) && !program.contains(QLatin1Char('\t'))) return program;
    return QLatin1Char('"') + program + QLatin1Char('"');
}

QString JoinCommandLine(const QStringList& argv) {
    QStringList parts;
    // Only the first entry is quoted by the program rules; the rest follow the argument rules, so
    // SplitCommandLine of the result gives argv back.
    for (int i = 0; i < argv.size(); ++i) parts << (i == 0 ? QuoteProgram(argv[0]) : QuoteArgument(argv[i]));
    return parts.join(QLatin1Char(' '));
}

QStringList SplitArguments(const QString& arguments) {
    // A program name in front, so that the argument rules apply from the start.
    QStringList argv = SplitCommandLine(QStringLiteral("p ") + arguments);
    argv.removeFirst();
    return argv;
}

bool BareProgramName(const QString& program) {
    // A colon as second character counts as a drive, as in C:x; a one-character name never does.
    return !program.contains(QLatin1Char('/')) && !program.contains(QLatin1Char('\\')) &&
           !(program.size() > 1 && program[1] == QLatin1Char(':'));
}

QString ResolveProgram(const QString& program) {
    if (program.isEmpty()) return {};
    if (BareProgramName(program)) {
        QString found = QStandardPaths::findExecutable(program);
        // A bare "x.exe" not on PATH is tried as "x", since host programs carry no such suffix.
        if (found.isEmpty() && program.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
            found = QStandardPaths::findExecutable(program.left(program.size() - 4));
        return found;
    }
    // Names with a folder or drive go through the drive table; the .exe suffix is then dropped
    // both from the mapped path and from the name before mapping.
    QString host = fs::HostPath(program);
    if (QFileInfo(host).isFile()) return host;
    if (host.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        QString bare = host.left(host.size() - 4);
        if (QFileInfo(bare).isFile()) return bare;
        QString bare2 = fs::HostPath(program.left(program.size() - 4));
        if (QFileInfo(bare2).isFile()) return bare2;
    }
    return {};
}

Process::Process() = default;

Process::~Process() {
    // Releasing the pointer without deleting it keeps QProcess's destructor from killing the
    // running child.
    if (p_ && p_->state() != QProcess::NotRunning) {
        // keep the child: the original Shell never ended what it started
        p_->setParent(nullptr);
        (void)p_.release();
    }
}

bool Process::Start(const QString& program, const QStringList& args, WindowStyle style, const QString& workDir) {
    error_.clear();
    program_ = program;
    args_ = args;
    // An unresolved name fails before a new QProcess is made, so p_ still holds any earlier
    // process.
    QString host = ResolveProgram(program);
    if (host.isEmpty()) {
        error_ = QStringLiteral("File not found: %1").arg(program);
        return false;
    }
    p_ = std::make_unique<QProcess>();
    p_->setProgram(host);
    p_->setArguments(args);
    // Output and input stay on this process's own channels, so nothing has to be read from the
    // child.
    p_->setProcessChannelMode(QProcess::ForwardedChannels);
    p_->setInputChannelMode(QProcess::ForwardedInputChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NCSUITE_WINDOW_STYLE"), QString::number(static_cast<int>(style)));
    p_->setProcessEnvironment(env);
    if (!workDir.isEmpty()) p_->setWorkingDirectory(fs::HostPath(workDir));
    p_->start();
    // A start that has not succeeded within 10 seconds returns false with error_ set; p_ keeps the
    // QProcess.
    if (!p_->waitForStarted(10000)) {
        error_ = QStringLiteral("%1 cannot be started: %2").arg(program, p_->errorString());
        return false;
    }
    return true;
}

bool Process::StartCommandLine(const QString& commandLine, WindowStyle style, const QString& workDir) {
    QStringList argv = SplitCommandLine(commandLine);
    // An empty line or an empty quoted name ("") is refused here as an empty command line.
    if (argv.isEmpty() || argv[0].isEmpty()) {
        error_ = QStringLiteral("Empty command line");
        return false;
    }
    QString prog = argv.takeFirst();
    return Start(prog, argv, style, workDir);
}

bool Process::Wait(int timeoutMs) {
    if (!p_) return true;
    if (p_->state() == QProcess::NotRunning) return true;
    return p_->waitForFinished(timeoutMs < 0 ? -1 : timeoutMs);
}

bool Process::Running() const { return p_ && p_->state() != QProcess::NotRunning; }

int Process::ExitCode() const {
    // Gives -1 also when nothing was started, while running, and after a kill or crash.
    if (!p_ || Running() || p_->exitStatus() != QProcess::NormalExit) return -1;
    return p_->exitCode();
}

bool Process::Crashed() const { return p_ && !Running() && p_->exitStatus() == QProcess::CrashExit; }

qint64 Process::Pid() const { return p_ ? p_->processId() : 0; }

void Process::Kill() {
    if (Running()) {
        p_->kill();
        // Waits up to 5 seconds so that Running and Crashed reflect the end afterwards.
        p_->waitForFinished(5000);
    }
}

namespace {

// Children of detached starts: reaped as soon as they have ended, at the
// next start, so none lingers as a zombie while the program runs on (the
// system reaps those left when the program ends).
std::vector<pid_t>& detachedChildren() {
    static std::vector<pid_t> pids;
    return pids;
}

void reapEndedChildren() {
    // waitpid returns the pid once a child is reaped and -1 on error, and either drops the entry;
    // 0 keeps children still running.
    auto& pids = detachedChildren();
    pids.erase(std::remove_if(pids.begin(), pids.end(), [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; }),
               pids.end());
}

} // namespace

qint64 StartDetached(const QString& program, const QStringList& args, WindowStyle style, const QString& workDir) {
    if (program.isEmpty()) rt::Raise(rt::errInvalidCall, {}, QStringLiteral("Shell"));
    const QString host = ResolveProgram(program);
    if (host.isEmpty()) rt::Raise(rt::errFileNotFound, QStringLiteral("File not found: %1").arg(program));
    reapEndedChildren();

    // posix_spawn: no copy of this process's memory, and the exec's failure
    // comes back as its result.
    std::vector<QByteArray> argBytes;
    argBytes.reserve(static_cast<size_t>(args.size()) + 1);
    argBytes.push_back(QFile::encodeName(host));
    for (const QString& a : args) argBytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    // The pointers are taken only once argBytes is complete, and argBytes outlives the spawn.
    for (QByteArray& a : argBytes) argv.push_back(a.data());
    argv.push_back(nullptr);

    static const QByteArray kStyleName = QByteArrayLiteral("NCSUITE_WINDOW_STYLE=");
    QByteArray styleEntry = kStyleName + QByteArray::number(static_cast<int>(style));
    std::vector<char*> envp;
    // Any inherited style entry is left out so that the child sees exactly one, this start's.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, kStyleName.constData(), static_cast<size_t>(kStyleName.size())) != 0) envp.push_back(*e);
    envp.push_back(styleEntry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    QByteArray dir;
    if (!workDir.isEmpty()) {
        dir = QFile::encodeName(fs::HostPath(workDir));
        posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own session: the started program outlives this one and its terminal.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    // The path is the resolved host path, so the spawn does no PATH search of its own.
    const int rc = ::posix_spawn(&pid, argBytes[0].constData(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        rt::Raise(rt::errPathFileAccess,
                  QStringLiteral("%1 cannot be started: %2").arg(program, QString::fromLocal8Bit(std::strerror(rc))));
    // Recorded so that the next start or WaitDetached reaps the child.
    detachedChildren().push_back(pid);
    return pid;
}

int WaitDetached(qint64 pid, int timeoutMs) {
    // A negative time-out makes the deadline never expire, so -1 waits until the child ends.
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
        if (r == static_cast<pid_t>(pid)) {
            auto& pids = detachedChildren();
            pids.erase(std::remove(pids.begin(), pids.end(), static_cast<pid_t>(pid)), pids.end());
            // Trace: an exit with code 4 gives 4; an end by signal 9 gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // A pid that is no child of this process, or one already reaped, fails waitpid and gives
        // -1 like a running one.
        if (r < 0 && errno != EINTR) return -1;
        if (deadline.hasExpired()) return -1;
        QThread::msleep(10);
    }
}

qint64 Shell(const QString& commandLine, WindowStyle style) {
    QStringList argv = SplitCommandLine(commandLine);
    if (argv.isEmpty() || argv[0].isEmpty()) rt::Raise(rt::errInvalidCall, {}, QStringLiteral("Shell"));
    const QString program = argv.takeFirst();
    try {
        // Errors of the start are given the source Shell, the runtime function the caller used.
        return StartDetached(program, argv, style);
    } catch (rt::Error& e) {
        e.SetSource(QStringLiteral("Shell"));
        throw;
    }
}

int ShellAndWait(const QString& commandLine, WindowStyle style, int timeoutMs, bool* timedOut) {
    if (timedOut) *timedOut = false;
    auto p = std::make_unique<Process>();
    QStringList argv = SplitCommandLine(commandLine);
    // Split here only to reject an empty line as error 5; StartCommandLine splits again, and any
    // failure to start is raised as file not found with its text.
    if (argv.isEmpty() || argv[0].isEmpty()) rt::Raise(rt::errInvalidCall, {}, QStringLiteral("Shell"));
    if (!p->StartCommandLine(commandLine, style)) rt::Raise(rt::errFileNotFound, p->ErrorText(), QStringLiteral("Shell"));
    // On time-out p is destroyed, and the Process destructor leaves the child running.
    if (!p->Wait(timeoutMs)) {
        if (timedOut) *timedOut = true;
        return -1;
    }
    // Also -1 when the program crashed.
    return p->ExitCode();
}

} // namespace proc
