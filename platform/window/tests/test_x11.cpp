// The X11 backend on a display of its own (Xvfb and openbox) against the
// test window program, a real process with real windows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "platform/testkit/TestKit.h"
#include "platform/window/TestDisplay.h"
#include "platform/testkit/BuildPaths.h"

namespace {

// Each test gets its own display and program. TearDown stops the program before the display is
// destroyed.
class X11 : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp skips the test body without failing.
        if (win::TestDisplay::XvfbMissing()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
        display = std::make_unique<win::TestDisplay>();
        // A fatal failure in SetUp keeps the body from running and reports the display's error.
        ASSERT_TRUE(display->Ok()) << display->Error().toStdString();
    }
    void TearDown() override {
        program.Stop();
        display.reset();
    }
    std::unique_ptr<win::TestDisplay> display;
    win::TestWindowProgram program;
};

TEST_F(X11, ListsTitlesProcessesAndMainWindows) {
    // The non-ASCII title checks that UTF-8 titles come back unchanged.
    const QStringList titles{"Prog - a.ipt", QString::fromUtf8("Prüfung – ü"), "Zed"};
    // "one arg" contains a space; the log line "[one arg]" shows it arrived as one argument.
    ASSERT_TRUE(program.Start(*display, testkit::Built(TEST_WINDOW_EXE), titles, {"one arg", "two"}));
    const QList<win::Handle> w = program.WaitWindows(3);
    ASSERT_EQ(w.size(), 3);
    EXPECT_TRUE(program.WaitLog("[one arg]"));
    EXPECT_TRUE(program.Log().contains("style "));

    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(win::WindowTitle(w[i]), titles[i]);
        EXPECT_TRUE(win::IsMainWindow(w[i]));
        EXPECT_FALSE(win::IsMinimized(w[i]));
        EXPECT_EQ(win::WindowProcessId(w[i]), program.Pid());
    }
    // The class part of WM_CLASS of the program's window.
    EXPECT_EQ(win::WindowClass(w[0]), "testwindow");
    EXPECT_EQ(win::FindWindowByTitle("Zed"), w[2]);
    // ChildWindows is always empty on X11, so no child class can be found.
    EXPECT_EQ(win::FindChildByClass(w[0], "MDIClient"), 0u);
    // The pid resolves to the canonical path of the built program.
    EXPECT_EQ(win::ProcessProgramFile(program.Pid()), QFileInfo(testkit::Built(TEST_WINDOW_EXE)).canonicalFilePath());

    // topmost first: the activated one leads, the process's windows in that order
    ASSERT_TRUE(win::ActivateWindow(w[1]));
    EXPECT_EQ(win::ActiveWindow(), w[1]);
    EXPECT_EQ(win::Windows().first(), w[1]);
    // Keeps this program's windows in Windows() order; ProcessWindows must give exactly that list.
    QList<win::Handle> mine;
    for (win::Handle h : win::Windows())
        if (w.contains(h)) mine << h;
    EXPECT_EQ(win::ProcessWindows(program.Pid()), mine);
    ASSERT_TRUE(win::ActivateWindow(w[0]));
    EXPECT_EQ(win::Windows().first(), w[0]);
    EXPECT_TRUE(win::ProcessWindows(0).isEmpty());
    // A pid that no window belongs to gives an empty list.
    EXPECT_TRUE(win::ProcessWindows(program.Pid() + 100000).isEmpty());

    EXPECT_TRUE(display->SaveScreenshot(qEnvironmentVariable("NCSUITE_SCREENSHOTS") + "/window_x11_desktop.png"));
}

TEST_F(X11, MinimisedWindowsAreRestored) {
    // The environment asks for window 2 to start minimised.
    ASSERT_TRUE(program.Start(*display, testkit::Built(TEST_WINDOW_EXE), {"First", "Second"}, {}, [] {
        QProcessEnvironment e;
        e.insert("NCSUITE_TESTWINDOW_MINIMIZED", "2");
        return e;
    }()));
    // Only one window is awaited through the program; the second is awaited through Windows()
    // listing both.
    const QList<win::Handle> w = program.WaitWindows(1);
    ASSERT_FALSE(w.isEmpty());
    ASSERT_TRUE(win::WaitFor([&] { return win::Windows().size() == 2; }));
    // the minimised window is listed and still a main window
    const win::Handle second = win::FindWindowByTitle("Second");
    ASSERT_NE(second, 0u);
    // The window manager minimises asynchronously, so the state is polled.
    EXPECT_TRUE(win::WaitFor([&] { return win::IsMinimized(second); }));
    EXPECT_TRUE(win::IsMainWindow(second));
    // Restore waits until the window is mapped again, so the next check needs no polling.
    EXPECT_TRUE(win::RestoreWindow(second));
    EXPECT_FALSE(win::IsMinimized(second));

    // minimised on request
    program.Send("minimize 1");
    // The "minimize 1" command reaches the program through its standard input and takes effect
    // asynchronously.
    ASSERT_TRUE(win::WaitFor([&] { return win::IsMinimized(w[0]); }));
    EXPECT_TRUE(win::RestoreWindow(w[0]));
    EXPECT_FALSE(win::IsMinimized(w[0]));
    // restoring a window that is not minimised changes nothing and succeeds
    EXPECT_TRUE(win::RestoreWindow(w[0]));
}

TEST_F(X11, DropsFilesAsUriList) {
    testkit::TempDir dir;
    // Drive D maps to the temporary "d" folder, the target of the drive path below.
    testkit::PlatformSettings ps(dir, "[Drives]\nD=" + dir.Mkdir("d") + "\n");
    ASSERT_TRUE(program.Start(*display, testkit::Built(TEST_WINDOW_EXE), {"Target", "Other"}));
    const QList<win::Handle> w = program.WaitWindows(2);
    ASSERT_EQ(w.size(), 2);
    // The space and the ü must be percent-encoded in the URI; QUrl::fromLocalFile builds the
    // expected form.
    const QString file = dir.Write(QString::fromUtf8("d/Jobs/A 1 ü.ipt"), "x");
    EXPECT_TRUE(win::DropFiles(w[0], {QString::fromUtf8("D:\\Jobs\\A 1 ü.ipt")}));
    EXPECT_TRUE(program.WaitLog("drop 1 " + QUrl::fromLocalFile(file).toString()));
    // two files at once, on the other window
    EXPECT_TRUE(win::DropFiles(w[1], {file, dir.Path()}));
    EXPECT_TRUE(program.WaitLog("drop 2 " + QUrl::fromLocalFile(dir.Path()).toString()));
    int drops = 0;
    for (const QString& l : program.Log()) drops += l.startsWith(u"drop ");
    // Three drop lines: one from the first drop and two from the second.
    EXPECT_EQ(drops, 3);
    // a window that takes no drops: the root window is not XDND-aware
    EXPECT_FALSE(display->Backend().DropFiles(win::DesktopWindow(), {file}, QPoint(5, 5)));
}

TEST_F(X11, TypesIntoTheActiveWindowAndPostsToAnyWindow) {
    // key presses with text as "<window> <text>" (modifier keys carry none)
    auto keysOf = [](const win::TestWindowProgram& p) {
        // Keeps only key lines with non-empty text, reduced to "<window number> <escaped text>".
        QStringList out;
        for (const QString& l : p.Log())
            if (l.startsWith(u"key ") && !l.section(u' ', 4).isEmpty()) out << l.section(u' ', 1, 1) + u' ' + l.section(u' ', 4);
        return out;
    };
    // A second instance whose windows are never activated, used as the target of PostText.
    win::TestWindowProgram background;
    ASSERT_TRUE(program.Start(*display, testkit::Built(TEST_WINDOW_EXE), {"Typing"}));
    ASSERT_EQ(program.WaitWindows(1).size(), 1);
    ASSERT_TRUE(background.Start(*display, testkit::Built(TEST_WINDOW_EXE), {"Posting", "Second"}));
    const QList<win::Handle> b = background.WaitWindows(2);
    ASSERT_EQ(b.size(), 2);
    const win::Handle typing = program.WaitWindows(1).value(0);
    // XTest types to the focus, so the typing window must be active.
    ASSERT_TRUE(win::ActivateWindow(typing));

    // XTest: to the focus, shifted characters and one the keyboard map lacks
    ASSERT_TRUE(win::SendText(QString::fromUtf8("Ab1 /ß")));
    // Key 13 arrives as text "\r" and {65, 1} as "A", as the expected list shows.
    ASSERT_TRUE(win::SendKey({13, 0}));
    ASSERT_TRUE(win::SendKey({65, 1}));
    // One press with text per character of "Ab1 /ß"; "1  " is window 1 with a space.
    const QStringList typed{"1 A", "1 b", "1 1", "1  ", "1 /", QString::fromUtf8("1 ß"), "1 \\r", "1 A"};
    // Waits for at least as many presses, then compares exactly, so an extra or reordered key
    // fails.
    EXPECT_TRUE(win::WaitFor([&] { return keysOf(program).size() >= typed.size(); }));
    EXPECT_EQ(keysOf(program), typed) << program.Log().join("\n").toStdString();

    // posted to a window of a program without the focus: a, b, line feed
    ASSERT_TRUE(win::PostText(b[0], "ab\n"));
    const QStringList posted{"1 a", "1 b", "1 \\n"};
    EXPECT_TRUE(win::WaitFor([&] { return keysOf(background).size() >= posted.size(); }));
    EXPECT_EQ(keysOf(background), posted) << background.Log().join("\n").toStdString();
    // Neither the typed log nor the focus changed while posting.
    EXPECT_EQ(keysOf(program), typed);
    EXPECT_EQ(win::ActiveWindow(), typing); // the focus stayed
    // a character without a key
    EXPECT_FALSE(win::PostText(b[0], QString(QChar(1))));
}

TEST_F(X11, VanishedWindowsFailEveryCall) {
    ASSERT_TRUE(program.Start(*display, testkit::Built(TEST_WINDOW_EXE), {"Going"}));
    const QList<win::Handle> w = program.WaitWindows(1);
    ASSERT_EQ(w.size(), 1);
    const win::Handle gone = w[0];
    // The quit command ends the program, and the test waits until its window is gone.
    program.Send("quit");
    ASSERT_TRUE(win::WaitFor([&] { return !win::WindowExists(gone); }));
    // The handle of a closed window and one that was never created must both fail.
    for (win::Handle h : {gone, win::Handle(0x7abcdef)}) {
        EXPECT_FALSE(win::ActivateWindow(h));
        EXPECT_FALSE(win::RestoreWindow(h));
        EXPECT_FALSE(win::DropFiles(h, {"/tmp"}));
        EXPECT_FALSE(win::PostText(h, "a"));
        EXPECT_FALSE(win::IsMainWindow(h));
        // A missing window reads as an empty title and pid 0.
        EXPECT_EQ(win::WindowTitle(h), "");
        EXPECT_EQ(win::WindowProcessId(h), 0);
        // the backend itself, past the existence check
        EXPECT_FALSE(display->Backend().Activate(h));
        // Called on the backend directly, these calls bypass the layer's existence check.
        EXPECT_FALSE(display->Backend().Restore(h));
        EXPECT_FALSE(display->Backend().DropFiles(h, {"/tmp"}, QPoint(1, 1)));
        EXPECT_FALSE(display->Backend().PostText(h, "a"));
    }
    // the manager drops it from its list once it has seen it go
    EXPECT_TRUE(win::WaitFor([] { return win::Windows().isEmpty(); }));
}

TEST_F(X11, ALostDisplayFindsNothingAndTheProgramGoesOn) {
    ASSERT_TRUE(program.Start(*display, testkit::Built(TEST_WINDOW_EXE), {"Last"}));
    const QList<win::Handle> w = program.WaitWindows(1);
    ASSERT_EQ(w.size(), 1);
    // The X server is killed under the running backend. The test process goes on, and every later
    // call finds nothing.
    display->KillServer();
    EXPECT_TRUE(win::Windows().isEmpty());
    EXPECT_FALSE(win::ActivateWindow(w[0]));
    EXPECT_FALSE(win::SendText("a"));
    EXPECT_EQ(win::WindowTitle(w[0]), "");
    // The backend reports the lost connection.
    EXPECT_FALSE(display->Backend().Connected());
}

} // namespace
