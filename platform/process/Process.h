#pragma once
// Starting programs. A command line is split into arguments by the Windows
// command-line rules and the program is started without a shell, so text
// inside one argument can never add arguments or commands. The window style
// is passed to the child as a hint (environment NCSUITE_WINDOW_STYLE).
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace proc {

// The runtime's window styles (vbHide ... vbMinimizedNoFocus).
enum WindowStyle : int {
    vbHide = 0,
    vbNormalFocus = 1,
    vbMinimizedFocus = 2,
    vbMaximizedFocus = 3,
    vbNormalNoFocus = 4,
    vbMinimizedNoFocus = 6,
};

// Windows rules: the program name ends at the first blank or is quoted (no
// escapes in it); in arguments, 2n backslashes before a quote give n and the
// quote toggles quoting, 2n+1 give n and a literal quote, "" inside quotes is
// a literal quote, other backslashes are literal.
QStringList SplitCommandLine(const QString& commandLine);
// The program name of a command line by those rules; *end (when given) is
// where its text ends in the line.
QString CommandLineProgram(const QString& commandLine, int* end = nullptr);
// The inverse for one argument: quoted when it holds blanks or quotes.
QString QuoteArgument(const QString& arg);
// The inverse for the program name: quoted whole when it is empty or holds a
// blank or a tab (a backslash before the closing quote stays one). The rules
// have no form for a quote in a program name: error 52.
QString QuoteProgram(const QString& program);
QString JoinCommandLine(const QStringList& argv);
// The arguments of an argument text (no program name in front), by the same rules.
QStringList SplitArguments(const QString& arguments);

// The host program for a program name of the suite's form: drive and UNC
// paths through the drive table; a missing "x.exe" falls back to "x"; a bare
// name is looked up on PATH. Empty when nothing is found.
QString ResolveProgram(const QString& program);
// True for a bare program name (no folder, no drive), which is looked up on PATH.
bool BareProgramName(const QString& program);

class Process {
public:
    Process();
    ~Process(); // leaves a still-running child running
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // False with ErrorText() when the program cannot be started.
    bool Start(const QString& program, const QStringList& args, WindowStyle style = vbNormalFocus, const QString& workDir = {});
    bool StartCommandLine(const QString& commandLine, WindowStyle style = vbNormalFocus, const QString& workDir = {});
    // True when the process ended within the time (ms; -1 waits without end).
    bool Wait(int timeoutMs);
    bool Running() const;
    int ExitCode() const; // -1 after a crash or while running
    bool Crashed() const;
    qint64 Pid() const;
    void Kill();
    QString ErrorText() const { return error_; }
    QString Program() const { return program_; }
    QStringList Arguments() const { return args_; }

private:
    std::unique_ptr<QProcess> p_;
    QString error_, program_;
    QStringList args_;
    bool detached_ = false;
};

// Starts the program with the arguments as they stand (no splitting, no
// shell) and leaves it running on its own; the process id. Error 53 when the
// program does not exist, 5 for an empty name, 75 when it cannot be started.
qint64 StartDetached(const QString& program, const QStringList& args, WindowStyle style = vbNormalFocus,
                     const QString& workDir = {});
// The exit code of a program StartDetached started, once it ends within
// the time (ms); 128 + the signal that ended it; -1 while it runs on (it is
// reaped later).
int WaitDetached(qint64 pid, int timeoutMs);

// The runtime's Shell: starts the command line and returns the process id;
// error 53 when the program does not exist, 5 for an empty line.
qint64 Shell(const QString& commandLine, WindowStyle style = vbMinimizedFocus);
// Starts the command line and waits; the exit code, or -1 on time-out (the
// process keeps running) with *timedOut set. Errors as Shell.
int ShellAndWait(const QString& commandLine, WindowStyle style, int timeoutMs, bool* timedOut = nullptr);

} // namespace proc

namespace proc {

// Why the program that was to open or show a file did not: the one wording
// of every box that reports it, built where the program was tried.
struct OpenFailure {
    QString file;    // host path
    QString program; // as the setting or the default names it
    QString what;    // a sentence: what went wrong with the program
    QString setting; // the platform setting that chooses another: "[Associations] .pdf", "[Help] Viewer"
    QString lead;    // the first line when the caller has no text of its own
    bool Failed() const { return !what.isEmpty(); }
    // The caller's text (else lead), the file on the next line, what went
    // wrong, and the setting in the platform settings file.
    QString Text(const QString& callerText = {}) const;
    // The box of a failure (none when it did not fail).
    void ShowBox() const;
};
// Empty when the program (a bare name looked up on PATH) can be started;
// else the sentence that says why not.
QString ProgramProblem(const QString& program);
// What the opener's exit code says (-1: it crashed); empty for 0.
QString OpenerExitProblem(const QString& program, int exitCode);
// How long an opener that hands the file on (xdg-open) is waited for.
inline constexpr int kOpenerWaitMs = 3000;

// Open-with-associated-program (the shell's "open" verb) for a file in the
// suite's form. The program comes from [Associations] of the platform
// settings (".pdf=okular %1", "%1" the host path of the file, appended when
// missing; ".*" for any extension), else xdg-open. Returns a value above 32
// on success, else the Windows codes: 2 file not found, 3 path not found,
// 31 no program for the file, 8 out of resources (start failed). xdg-open
// is given a few seconds to say it found no program (exit codes 3 and 4:
// 31; others 8); one still running then has opened the file.
// When the program tried fails, *failure (when given) says why and the
// prompter in force is told the run failed (rt::RunFailed).
int OpenWithAssociated(const QString& file, WindowStyle style = vbNormalFocus, const QString& workDir = {},
                       OpenFailure* failure = nullptr);

struct ProcessInfo {
    qint64 pid = 0;
    QString name; // program file name ("torvo")
    QString path; // host path of the program file, when readable
};
// The running processes of this machine (from /proc).
QList<ProcessInfo> ProcessList();
bool ProcessExists(qint64 pid);
// Processes whose program name equals name without regard to case; a
// Windows name "torvo.exe" also matches "torvo".
QList<ProcessInfo> FindProcesses(const QString& name);

// One instance per name and user: the first object to Acquire holds it until
// it ends; a later one (in any process) is refused. A lock file that names
// no live process (empty, as a crash while it was made leaves it, unreadable,
// or of a process that ended) is taken over. The lock file lies in
// XDG_RUNTIME_DIR when that is the user's own folder of mode 0700, else in
// <temp>/ncsuite-<uid>, made mode 0700. A folder of that name that another
// user owns, or that is no folder, raises error 70, so no other user can
// hold or plant our locks; a folder or lock file that cannot be written, 75.
class SingleInstance {
public:
    explicit SingleInstance(const QString& name);
    ~SingleInstance();
    // True when this object now holds the instance; false when another holds it.
    bool Acquire();
    bool Held() const { return held_; }
    // The process that holds the instance (after a refused Acquire: the
    // other one); 0 when not known.
    qint64 HolderPid() const;
    // Host path of the lock file (makes the lock folder when needed).
    QString LockFile() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    bool held_ = false;
};

} // namespace proc

namespace proc {

// The shell's execute form: operation "open" (or empty) on a file. A program
// file (an executable file) starts with the parameters, an argument text
// split by the Windows rules; any other file or a folder opens with its
// associated program (OpenWithAssociated). showCommand is the show-window
// code (0 hide, 1 normal, 2 minimised, 3 maximised, 4 without activation,
// 5 show, 6 minimise, 7 minimised without activation, 8 show without
// activation, 9 restore, 10 default), passed on as the window-style hint.
// Returns 42 on success, else the Windows codes: 2 file not found, 3 path not
// found, 31 no association (also for any other operation), 8 start failed.
// A document whose program fails fills *failure (OpenWithAssociated).
int ShellExecute(const QString& operation, const QString& file, const QString& parameters, const QString& directory,
                 int showCommand, OpenFailure* failure = nullptr);
// The window style for a show-window code.
WindowStyle StyleOfShowCommand(int showCommand);

} // namespace proc
