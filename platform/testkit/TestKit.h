#pragma once
// Small fixtures for the suite's tests.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <ostream>

#include "platform/rt/Prompter.h"

class QWidget;

// Texts in failure messages as text, not as bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace testkit {

// The runtime error number the call raises; 0 when it raises none.
int ErrorOf(const std::function<void()>& f);

// A temporary folder removed at the end of the test.
class TempDir {
public:
    TempDir();
    QString Path() const;                   // host path, no trailing "/"
    QString File(const QString& rel) const; // Path() + "/" + rel
    // Writes bytes, creating parent folders; returns the host path.
    QString Write(const QString& rel, const QByteArray& bytes) const;
    // Writes text as Windows-1252 with CR LF line ends.
    QString WriteAnsi(const QString& rel, const QString& text) const;
    QString Mkdir(const QString& rel) const;

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

QByteArray ReadAll(const QString& hostPath);
QString ReadAnsi(const QString& hostPath);

// Waits until the condition holds, letting Qt events run; its last value.
// The deadline is for a machine busy with other work: a test waits for what
// it expects (a process's exit, a file renamed into place), never for a time.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 60000);

// Points the platform settings (NCSUITE_PLATFORM) at a fresh file inside the
// given folder for the life of the object (written as UTF-8, as the suite
// writes it); restores the previous value.
class PlatformSettings {
public:
    explicit PlatformSettings(const TempDir& dir, const QString& iniText = {});
    ~PlatformSettings();
    QString File() const { return file_; }
    void Append(const QString& iniText) const;

private:
    QString file_;
    QByteArray previous_;
    bool hadPrevious_ = false;
};

// PATH is a fresh folder inside the given one for the life of the object,
// so only the programs a test puts there are found by name (no xdg-open,
// say); restores the previous value.
class SearchPath {
public:
    explicit SearchPath(const TempDir& dir);
    ~SearchPath();
    QString Folder() const { return folder_; }
    // A shell script of that name in the folder, which itself finds the
    // programs of /usr/bin and /bin; its host path.
    QString Program(const QString& name, const QByteArray& body) const;

private:
    QString folder_;
    QByteArray previous_;
};

// The tests' scripted prompter; it also keeps why it was told the run
// failed (rt::RunFailed).
class TestPrompter : public rt::ScriptedPrompter {
public:
    void RunFailed(const QString& why) override { runFailures << why; }
    QStringList runFailures;
};

// Installs a scripted prompter for the life of the object; a dialog that
// appears without a queued answer fails the test (unless AllowUnexpected).
class ScriptedPrompterScope {
public:
    ScriptedPrompterScope();
    ~ScriptedPrompterScope();
    TestPrompter& operator*() { return *p_; }
    TestPrompter* operator->() { return p_.get(); }

private:
    std::shared_ptr<TestPrompter> p_;
    std::shared_ptr<rt::Prompter> previous_;
};

// Saves a PNG of the widget under the build's screenshots folder; the
// captions of its window are checked first (CheckCaptions).
QString SaveScreenshot(QWidget* w, const QString& name);

// Fails the running test for every caption of the window (a form of the
// window layer, of any copy of it) wider than its control, once the window's
// posted layout work has run. The test main checks every form when it is
// shown.
void CheckCaptions(QWidget* window);

// Child processes for tests that need real concurrency: the test program
// started again in a role registered with TESTKIT_CHILD. Parent and child
// talk in lines (the child's standard output and input), so a test waits for
// the child to say it is ready instead of sleeping.
//
//     TESTKIT_CHILD(Holder) { ...; testkit::Tell("held"); testkit::Hear(); return 0; }
//     testkit::Child c("Holder", {path});
//     ASSERT_TRUE(c.WaitFor("held"));
using ChildFunction = int (*)(const QStringList& args);
struct ChildRole {
    ChildRole(const char* name, ChildFunction f);
};
#define TESTKIT_CHILD(name)                                                                                                      \
    static int name##_childMain(const QStringList& args);                                                                        \
    static const testkit::ChildRole name##_childRole(#name, name##_childMain);                                                   \
    static int name##_childMain([[maybe_unused]] const QStringList& args)

class Child {
public:
    Child(const QString& role, const QStringList& args = {});
    // The child with this environment in place of the test's.
    Child(const QString& role, const QStringList& args, const QProcessEnvironment& env);
    ~Child(); // kills a child still running
    // Reads lines until one equals line; false when the child ends or the
    // time-out (generous by default) passes first.
    bool WaitFor(const QString& line, int timeoutMs = 60000);
    void Send(const QString& line);
    void CloseInput();
    // Exit code; -1 when it crashed or did not end in time.
    int Wait(int timeoutMs = 120000);
    // Everything the child wrote to standard error (for failure messages).
    QString Errors();
    qint64 Pid() const { return p_.processId(); }

private:
    void Start(const QString& role, const QStringList& args);
    QProcess p_;
    QByteArray pending_;
};

// In a child: a line to the parent (flushed at once), the next line from it
// (empty at the end of input).
void Tell(const QString& line);
QString Hear();

// In a child that reads a value other processes count up: says "ready",
// waits for "go", then reads until the value is last ("last", 0); a read
// that goes back says "back <before> <now>" and gives 1.
int ReadCounterUntil(int last, const std::function<int()>& read);

// A writer role counting a value up to last while readers in roles of
// ReadCounterUntil read it: empty when every reader saw the last value
// within a second of the last write and none went back; else what failed.
QString CounterRace(const QString& writerRole, const QString& readerRole, int last, int readers = 3);

// Called by the test main: runs the child role named on the command line and
// sets *ran; otherwise does nothing.
int RunChildIfAsked(int argc, char** argv, bool* ran);

// Called by the test main: HOME and every XDG_* folder of the test point into
// a private temporary folder (kept by the returned object), so no test reads
// or writes the user's own settings and data. A child keeps its parent's.
std::unique_ptr<QTemporaryDir> IsolateHome();

} // namespace testkit
