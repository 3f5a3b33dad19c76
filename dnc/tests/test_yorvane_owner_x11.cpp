// Yorvane beside the job manager's main window on a real X server (Xvfb
// with openbox): `jobhost window` plays the manager, and Yorvane's window
// becomes its owned window (its transient-for hint names it).
#include <QProcess>

#include "DncFixture.h"
#include "platform/testkit/BuildPaths.h"
#include "platform/window/TestDisplay.h"
#include "platform/window/Window.h"

// Xlib last: its macros collide with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Each test gets its own Xvfb display; x is a direct Xlib connection to it, used to read
// transient-for hints and to send the close request.
class YorvaneOwnerX11 : public DncFixture {
protected:
    std::unique_ptr<win::TestDisplay> display;
    QProcess manager, yorvane;
    Display* x = nullptr;

    void SetUp() override {
        // Without Xvfb the test is skipped rather than failed.
        if (win::TestDisplay::XvfbMissing()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
        Install(QStringLiteral("Yorvane"));
        display = std::make_unique<win::TestDisplay>();
        ASSERT_TRUE(display->Ok()) << display->Error().toStdString();
        x = XOpenDisplay(display->Name().toLocal8Bit().constData());
        ASSERT_NE(x, nullptr);
    }
    // Yorvane is killed before the manager, the Xlib connection is closed before the TestDisplay
    // that provides the server is released, and the fixture's own teardown runs last.
    void TearDown() override {
        for (QProcess* p : {&yorvane, &manager}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill(); // by its process id
            p->waitForFinished(60000);
        }
        if (x) XCloseDisplay(x);
        display.reset();
        DncFixture::TearDown();
    }
    // Both children get the display's environment and the install's platform.ini;
    // NCSUITE_UI_SCRIPT is removed so a window script set for the test process does not drive
    // them.
    void start(QProcess& p, const QString& exe, const QStringList& args) {
        QProcessEnvironment env = display->Environment();
        env.insert(QStringLiteral("NCSUITE_PLATFORM"), install + QStringLiteral("/platform.ini"));
        env.remove(QStringLiteral("NCSUITE_UI_SCRIPT"));
        p.setProcessEnvironment(env);
        // Merged channels let one readAll show both outputs in the failure messages.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(exe, args);
        ASSERT_TRUE(p.waitForStarted(60000)) << exe.toStdString();
    }
    // The main windows of a process as the window layer lists them.
    QList<win::Handle> mainWindows(qint64 pid) {
        QList<win::Handle> out;
        for (win::Handle h : win::ProcessWindows(pid))
            if (win::IsMainWindow(h)) out << h;
        return out;
    }
    win::Handle transientFor(win::Handle h) {
        ::Window owner = 0;
        // XGetTransientForHint returns zero when the window has no hint; that becomes handle 0,
        // which the checks below read as no owner.
        if (!XGetTransientForHint(x, static_cast<::Window>(h), &owner)) return 0;
        return static_cast<win::Handle>(owner);
    }
};

TEST_F(YorvaneOwnerX11, YorvanesWindowIsOwnedByTheManagersMainWindow) {
    start(manager, testkit::Built(JOBHOST_EXE), {QStringLiteral("window")});
    win::Handle main = 0;
    // The manager's main window may appear late, so its process's main windows are polled for up
    // to a minute and the first one is taken.
    ASSERT_TRUE(win::WaitFor(
        [&] {
            const QList<win::Handle> w = mainWindows(manager.processId());
            main = w.isEmpty() ? 0 : w.first();
            return main != 0;
        },
        60000))
        << manager.readAll().toStdString();
    EXPECT_EQ(win::WindowTitle(main), QStringLiteral("MARBRIN 3.1 - Jobs.mdb"));
    EXPECT_EQ(win::WindowClass(main), QStringLiteral("ThunderRT6MDIForm"));

    start(yorvane, testkit::Built(YORVANE_EXE), {QStringLiteral("/fn"), QStringLiteral("A100")});
    win::Handle own = 0;
    // Yorvane's window counts only once its hint names the manager's main window, so the wait also
    // covers the time before the owner is set.
    ASSERT_TRUE(win::WaitFor(
        [&] {
            const QList<win::Handle> w = win::ProcessWindows(yorvane.processId());
            own = w.isEmpty() ? 0 : w.first();
            return own != 0 && transientFor(own) == main;
        },
        60000))
        << "owner " << (own ? transientFor(own) : 0) << " " << yorvane.readAll().toStdString();
    EXPECT_EQ(win::WindowTitle(own), QStringLiteral("Yorvane - send job A100 to a machine"));
    // the manager's window is nobody's
    EXPECT_EQ(transientFor(main), 0u);
    display->SaveScreenshot(testkit::BuildDir() + QStringLiteral("/screenshots/jobhost_window_yorvane_x11.png"));

    // closing the manager's window ends jobhost with 0
    yorvane.kill();
    yorvane.waitForFinished(60000);
    // The close is asked for as a window manager asks it: a 32-bit WM_PROTOCOLS client message
    // carrying WM_DELETE_WINDOW, sent to the main window and flushed so the server has it before
    // the wait.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = static_cast<::Window>(main);
    close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, static_cast<::Window>(main), False, NoEventMask, &close);
    XFlush(x);
    ASSERT_TRUE(manager.waitForFinished(60000));
    EXPECT_EQ(manager.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(manager.exitCode(), 0) << manager.readAll().toStdString();
}

} // namespace
