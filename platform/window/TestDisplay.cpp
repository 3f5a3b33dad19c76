/*
 * Runs an Xvfb server that picks its own display number and writes it on standard output, opens
 * the X11 backend on that display and, if asked, starts openbox and waits until it really manages
 * new windows. Only after all of that succeeds is the backend installed; the destructor restores
 * the previous backend and ends the processes. TestWindowProgram starts a program on the display,
 * giving it a fresh log file and its titles through the environment, and learns its window ids by
 * reading that log. WaitFor polls a condition every 10 ms or so while Qt events are processed.
 */
#include "platform/window/TestDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QElapsedTimer>
#include <QImage>
#include <QStandardPaths>
#include <QMap>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace win {

namespace {

// Whether the manager lists the window among its clients.
bool listedClient(Display* dpy, ::Window w) {
    const Atom list = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    // Reads up to 0x4000 entries of the client list; Xlib returns 32-bit format items as unsigned
    // long values, which is why the data is cast that way.
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), list, 0, 0x4000, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        const auto* ids = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count && !found; ++i) found = ids[i] == w;
    }
    if (data) XFree(data);
    return found;
}

// openbox names itself on the root window before it has taken over, and a
// window mapped in those moments is left unmapped for good. A probe window
// that it lists shows that it manages new windows; the probe asks again while
// it has no answer, since a request dropped then is never answered.
bool managesNewWindows(const QString& name) {
    Display* dpy = XOpenDisplay(name.toLocal8Bit().constData());
    if (!dpy) return false;
    const ::Window probe = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 8, 8, 0, 0, 0);
    QElapsedTimer t;
    t.start();
    bool listed = false;
    // Each round maps the probe again and waits up to a second for it to be listed, for at most 60
    // seconds in all.
    while (!listed && t.elapsed() < 60000) {
        XMapWindow(dpy, probe);
        XSync(dpy, False);
        listed = WaitFor([&] { return listedClient(dpy, probe); }, 1000);
    }
    XDestroyWindow(dpy, probe);
    XSync(dpy, False);
    // the tests start on a display without windows
    const bool gone = listed && WaitFor([&] { return !listedClient(dpy, probe); });
    XCloseDisplay(dpy);
    return gone;
}

// Asks the process to terminate first and kills it only if it has not finished after 3 seconds.
void endProcess(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

} // namespace

bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (done()) return true;
        // On the deadline the condition is checked once more, so a condition met during the last
        // sleep still counts as success.
        if (t.elapsed() > ms) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
}

bool TestDisplay::XvfbMissing() { return QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }

TestDisplay::TestDisplay(bool windowManager) {
    if (XvfbMissing()) {
        error_ = QStringLiteral("Xvfb is not installed");
        return;
    }
    // The server writes the display number it took to the descriptor named.
    xvfb_.setProcessChannelMode(QProcess::SeparateChannels);
    xvfb_.setStandardErrorFile(QProcess::nullDevice());
    // Display file descriptor 1 is standard output, which is read below; -noreset keeps the server
    // from resetting when its last client disconnects.
    xvfb_.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
    if (!xvfb_.waitForStarted(60000)) {
        error_ = QStringLiteral("Xvfb did not start: ") + xvfb_.errorString();
        return;
    }
    QByteArray number;
    QElapsedTimer t;
    t.start();
    // Reading stops at the first newline, after 60 seconds, or when the server exits.
    while (!number.contains('\n') && t.elapsed() < 60000 && xvfb_.state() == QProcess::Running) {
        xvfb_.waitForReadyRead(200);
        number += xvfb_.readAllStandardOutput();
    }
    number = number.trimmed();
    if (number.isEmpty()) {
        error_ = QStringLiteral("Xvfb gave no display number");
        endProcess(xvfb_);
        return;
    }
    // For example, the output "42\n" is trimmed to "42" and gives the name ":42".
    name_ = QStringLiteral(":") + QString::fromLatin1(number);
    backend_ = X11Windows::Open(name_);
    if (!backend_) {
        error_ = QStringLiteral("display %1 cannot be opened").arg(name_);
        endProcess(xvfb_);
        return;
    }
    if (windowManager) {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
            error_ = QStringLiteral("openbox is not installed (scripts/setup installs it)");
            // Returning here leaves the backend open but not installed; Ok() is false, and the
            // destructor still ends Xvfb.
            return;
        }
        QProcessEnvironment env = Environment();
        wm_.setProcessEnvironment(env);
        wm_.setStandardOutputFile(QProcess::nullDevice());
        wm_.setStandardErrorFile(QProcess::nullDevice());
        wm_.start(QStringLiteral("openbox"), {"--sm-disable"});
        // Three stages: the process starts, the backend sees a window manager, and a probe window
        // is actually managed.
        if (!wm_.waitForStarted(60000) || !WaitFor([&] { return backend_->HasWindowManager(); }) || !managesNewWindows(name_)) {
            error_ = QStringLiteral("openbox did not come up on %1").arg(name_);
            return;
        }
    }
    // installed_ is set only here, so the destructor restores the previous backend only when this
    // one was installed.
    previous_ = SetBackend(backend_);
    installed_ = true;
}

TestDisplay::~TestDisplay() {
    if (installed_) SetBackend(previous_);
    // The window manager and the backend's connection are ended before the server, so neither is
    // left talking to a display that has gone.
    endProcess(wm_);
    backend_.reset();
    endProcess(xvfb_);
}

QProcessEnvironment TestDisplay::Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

void TestDisplay::KillServer() {
    // The server is killed rather than asked to terminate, so the code under test sees the display
    // vanish at once.
    xvfb_.kill();
    xvfb_.waitForFinished(3000);
}

bool TestDisplay::SaveScreenshot(const QString& file) {
    // A connection of its own, so the backend's state stays untouched.
    Display* dpy = XOpenDisplay(name_.toLocal8Bit().constData());
    if (!dpy) return false;
    const int screen = DefaultScreen(dpy);
    const int w = DisplayWidth(dpy, screen), h = DisplayHeight(dpy, screen);
    XImage* img =
        XGetImage(dpy, RootWindow(dpy, screen), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    bool ok = false;
    if (img) {
        QImage out(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out.setPixel(x, y, static_cast<QRgb>(XGetPixel(img, x, y)) | 0xff000000u);
        XDestroyImage(img);
        QDir().mkpath(QFileInfo(file).absolutePath());
        ok = out.save(file, "PNG");
    }
    XCloseDisplay(dpy);
    return ok;
}

TestWindowProgram::~TestWindowProgram() { Stop(); }

bool TestWindowProgram::Start(const TestDisplay& display, const QString& program, const QStringList& titles,
                              const QStringList& args, const QProcessEnvironment& extra) {
    // A unique name lets several programs run at the same time without sharing one log.
    log_ = QDir::tempPath() + QStringLiteral("/testwindow-") + QUuid::createUuid().toString(QUuid::Id128) + ".log";
    QProcessEnvironment env = display.Environment();
    env.insert(QStringLiteral("NCSUITE_TESTWINDOW_LOG"), log_);
    env.insert(QStringLiteral("NCSUITE_TESTWINDOW_TITLES"), titles.join(u'|'));
    // Entries in extra override those of the display environment.
    for (const QString& k : extra.keys()) env.insert(k, extra.value(k));
    p_.setProcessEnvironment(env);
    p_.setStandardOutputFile(QProcess::nullDevice());
    p_.start(program, args);
    return p_.waitForStarted(60000);
}

QStringList TestWindowProgram::Log() const {
    QFile f(log_);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // A missing or unreadable log gives no lines.
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

bool TestWindowProgram::WaitLog(const QString& line, int ms) const {
    return WaitFor([&] { return Log().contains(line); }, ms);
}

QList<Handle> TestWindowProgram::WaitWindows(int count, int ms) {
    QList<Handle> found;
    const bool ok = WaitFor(
        [&] {
            QMap<int, Handle> byNumber;
            for (const QString& l : Log())
                if (l.startsWith(u"window ")) byNumber.insert(l.section(u' ', 1, 1).toInt(), l.section(u' ', 2, 2).toUInt());
            if (byNumber.size() < count) return false;
            const QList<Handle> listed = Windows();
            // Every logged window must appear in the window manager's list before the wait counts
            // as done.
            for (Handle h : byNumber)
                if (!listed.contains(h)) return false;
            found = byNumber.values();
            return true;
        },
        ms);
    if (!ok) return {};
    // The manager and the toolkit hand the focus on for a while after a
    // window appears; the caller starts once that has settled.
    Handle active = ActiveWindow();
    QElapsedTimer still;
    still.start();
    WaitFor(
        [&] {
            const Handle now = ActiveWindow();
            // The timer restarts whenever the active window changes; waiting ends after 300 ms
            // without change or after 3 s, and the windows found are returned either way.
            if (now != active) active = now, still.restart();
            return still.elapsed() >= 300;
        },
        3000);
    return found;
}

void TestWindowProgram::Send(const QString& command) {
    // Each command goes to the program as one newline-terminated line.
    p_.write(command.toUtf8() + '\n');
    p_.waitForBytesWritten(1000);
}

void TestWindowProgram::Stop() {
    endProcess(p_);
    // After Stop, log_ is empty, so Log() returns no lines.
    if (!log_.isEmpty()) QFile::remove(log_);
    log_.clear();
}

} // namespace win
