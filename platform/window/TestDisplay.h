#pragma once
// A display of its own for tests and benchmarks: Xvfb on a free display
// number (the server picks it, so parallel runs never share one), an EWMH
// window manager (openbox) on it, and the X11 backend for it installed for
// the life of the object. Everything started is ended again.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <functional>
#include <memory>

#include "platform/window/X11Windows.h"

namespace win {

class TestDisplay {
public:
    explicit TestDisplay(bool windowManager = true);
    ~TestDisplay();
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    // True when Xvfb is not installed at all: the one reason to skip.
    static bool XvfbMissing();
    bool Ok() const { return error_.isEmpty(); }
    QString Error() const { return error_; }
    QString Name() const { return name_; } // ":N"
    X11Windows& Backend() { return *backend_; }
    // The environment for programs on this display (Qt on its xcb platform).
    QProcessEnvironment Environment() const;
    // Ends the server (a lost display for the code under test).
    void KillServer();
    // A PNG of the whole screen; false when it cannot be taken.
    bool SaveScreenshot(const QString& file);

private:
    QProcess xvfb_, wm_;
    QString name_, error_;
    std::shared_ptr<X11Windows> backend_;
    std::shared_ptr<win::Backend> previous_;
    bool installed_ = false;
};

// The test window program (or a copy of it) running on a test display,
// ended with the object. Its windows are known by the ids it logs.
class TestWindowProgram {
public:
    TestWindowProgram() = default;
    ~TestWindowProgram();
    TestWindowProgram(const TestWindowProgram&) = delete;
    TestWindowProgram& operator=(const TestWindowProgram&) = delete;

    // titles as NCSUITE_TESTWINDOW_TITLES; false when it does not start.
    bool Start(const TestDisplay& display, const QString& program, const QStringList& titles, const QStringList& args = {},
               const QProcessEnvironment& extra = {});
    // The windows it showed (by number, from 1), waiting until count were
    // shown and the window manager lists them; empty when that fails.
    QList<Handle> WaitWindows(int count, int ms = 60000);
    // The log lines so far.
    QStringList Log() const;
    // Waits until a log line equals line.
    bool WaitLog(const QString& line, int ms = 60000) const;
    void Send(const QString& command); // a line on its standard input
    qint64 Pid() const { return p_.processId(); }
    QString LogFile() const { return log_; }
    void Stop();

private:
    QProcess p_;
    QString log_;
};

// Waits up to ms for the condition, letting Qt events run; its last value.
// The deadline is for a machine that is busy with other work too.
bool WaitFor(const std::function<bool()>& done, int ms = 60000);

} // namespace win
