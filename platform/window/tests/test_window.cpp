// The window layer's interface over the fake backend and the no-display
// backend; program files of real processes.
#include <gtest/gtest.h>

#include <QFile>
#include <QUrl>
#include <QFileInfo>
#include <QProcess>

#include "platform/testkit/TestKit.h"
#include "platform/window/FakeWindows.h"

namespace {

// Only windows added with AddWindow are top-level, so the three AddChild handles are absent.
// Hidden and borderless windows are listed, in the order they were added, but they are not main
// windows.
TEST(WindowFake, ReadsTheLayoutInEnumerationOrder) {
    win::FakeWindowsScope fake;
    const win::Handle a = fake->AddWindow("Prog - a.ipt", 100);
    const win::Handle hidden = fake->AddWindow("Hidden", 100);
    fake->At(hidden).visible = false;
    const win::Handle borderless = fake->AddWindow("Tool tip", 100);
    fake->At(borderless).border = false;
    const win::Handle mdi = fake->AddWindow("Cad", 200);
    const win::Handle client = fake->AddChild(mdi, "", "MDIClient");
    const win::Handle doc1 = fake->AddChild(client, "x.dwg", "Doc");
    const win::Handle doc2 = fake->AddChild(client, "y.dwg", "Doc");

    EXPECT_EQ(win::Windows(), (QList<win::Handle>{a, hidden, borderless, mdi}));
    EXPECT_EQ(win::WindowTitle(a), "Prog - a.ipt");
    EXPECT_TRUE(win::IsMainWindow(a));
    EXPECT_FALSE(win::IsMainWindow(hidden)); // visible and bordered, both
    EXPECT_FALSE(win::IsMainWindow(borderless));
    EXPECT_EQ(win::WindowProcessId(mdi), 200);
    // The class must match exactly, and a window without that child class gives 0.
    EXPECT_EQ(win::FindChildByClass(mdi, "MDIClient"), client);
    EXPECT_EQ(win::FindChildByClass(mdi, "mdiclient"), 0u); // class names are exact
    EXPECT_EQ(win::FindChildByClass(a, "MDIClient"), 0u);
    // ChildWindows gives the direct children of client, in the order they were added.
    EXPECT_EQ(win::ChildWindows(client), (QList<win::Handle>{doc1, doc2}));
    EXPECT_EQ(win::FindWindowByTitle("Cad"), mdi);
    EXPECT_EQ(win::FindWindowByTitle("cad"), 0u);
    EXPECT_EQ(win::FindWindowByTitle("Prog"), 0u); // exact, not a prefix
    // The desktop is a real nonzero handle, while handle 0 never exists.
    EXPECT_NE(win::DesktopWindow(), 0u);
    EXPECT_FALSE(win::WindowExists(0));
}

// Each action appends one line to fake->log, so the comparison at 293 checks the order of the
// calls as well as their effects.
TEST(WindowFake, ActsAndRecordsInOrder) {
    testkit::TempDir dir;
    // The drive table maps D to the temporary "d" folder; DropFiles turns "D:\Jobs\A 1.dwg" into a
    // host path under it.
    testkit::PlatformSettings ps(dir, "[Drives]\nD=" + dir.Mkdir("d") + "\n");
    win::FakeWindowsScope fake;
    const win::Handle first = fake->AddWindow("First", 1);
    const win::Handle second = fake->AddWindow("Second", 2);
    fake->At(second).minimized = true;

    // SendText needs an active window, and none has been activated yet, so nothing is logged.
    EXPECT_FALSE(win::SendText("x")); // no active window yet
    EXPECT_TRUE(win::RestoreWindow(second));
    EXPECT_FALSE(win::IsMinimized(second));
    EXPECT_TRUE(win::ActivateWindow(second));
    // Activation raises: the window moves to the front of Windows().
    EXPECT_EQ(win::Windows().first(), second); // raised
    EXPECT_EQ(win::ActiveWindow(), second);
    EXPECT_TRUE(win::SendText("G1 X0"));
    EXPECT_TRUE(win::SendKey({13, 0}));
    EXPECT_TRUE(win::DropFiles(first, {"D:\\Jobs\\A 1.dwg"}));
    EXPECT_EQ(fake->log, (QStringList{QString("restore %1").arg(second), QString("activate %1").arg(second), "text G1 X0",
                                      "key 13/0", QString("drop %1").arg(first)}));
    ASSERT_EQ(fake->drops.size(), 1);
    EXPECT_EQ(fake->drops[0].hostPaths, QStringList{dir.Path() + "/d/Jobs/A 1.dwg"});
    EXPECT_EQ(fake->drops[0].uriList, "file://" + QUrl::toPercentEncoding(dir.Path() + "/d/Jobs/A 1.dwg", "/") + "\r\n");
    // Without a point argument, the drop lands at (10, 10).
    EXPECT_EQ(fake->drops[0].point, QPoint(10, 10));

    // posted to one window, whether active or not; a process's windows in order
    const win::Handle third = fake->AddWindow("Third", 2);
    // third is not active, yet the text reaches it and only it.
    EXPECT_TRUE(win::PostText(third, "ab\n"));
    EXPECT_EQ(fake->posted.value(third), "ab\n");
    EXPECT_EQ(fake->log.last(), QString("post %1 ab\n").arg(third));
    // Both windows of process 2 appear in Windows() order; pid 0 matches no window.
    EXPECT_EQ(win::ProcessWindows(2), (QList<win::Handle>{second, third}));
    EXPECT_TRUE(win::ProcessWindows(0).isEmpty());

    // a window that went away fails every call
    fake->Close(first);
    // After Close each call returns false and adds nothing to the log.
    EXPECT_FALSE(win::ActivateWindow(first));
    EXPECT_FALSE(win::RestoreWindow(first));
    EXPECT_FALSE(win::DropFiles(first, {"D:\\x"}));
    EXPECT_FALSE(win::PostText(first, "x"));
    // a drive the table does not know cannot be dropped
    EXPECT_FALSE(win::DropFiles(second, {"Q:\\x"}));
}

TEST(WindowNoDisplay, FindsNothingAndDoesNothing) {
    // SetBackend returns the backend it replaces. A failed EXPECT does not leave the test, so the
    // restore at the end always runs.
    auto previous = win::SetBackend(win::MakeNoDisplayBackend());
    EXPECT_TRUE(win::Windows().isEmpty());
    EXPECT_EQ(win::FindWindowByTitle(""), 0u);
    // Even without a display there is a nonzero desktop handle, but acting on it fails.
    EXPECT_NE(win::DesktopWindow(), 0u);
    EXPECT_FALSE(win::ActivateWindow(win::DesktopWindow()));
    EXPECT_FALSE(win::DropFiles(win::DesktopWindow(), {"/tmp"}));
    EXPECT_FALSE(win::SendText("a"));
    win::SetBackend(previous);
}

TEST(WindowPrograms, ProgramFilesAreCanonicalHostPaths) {
    testkit::TempDir dir;
    testkit::PlatformSettings ps(dir, "[Drives]\nC=" + dir.Mkdir("c") + "\n");
    // a program reached through a link and a name with ".exe"
    const QString real = dir.File("c/Apps/prog");
    // Writing the file first creates c/Apps. The copy of /bin/sleep then replaces it through a
    // rename, so "prog" can be started with "5" below.
    dir.Write("c/Apps/prog", "");
    ASSERT_TRUE(QFile::copy("/bin/sleep", real + ".tmp"));
    QFile::remove(real);
    QFile::rename(real + ".tmp", real);
    ASSERT_TRUE(QFile::link(real, dir.File("c/Apps/link")));
    // The ".exe" of the drive path matches the file without it, and the result is canonical.
    EXPECT_EQ(win::CanonicalProgramFile("C:\\Apps\\prog.exe"), QFileInfo(real).canonicalFilePath());
    // The case differs from the files on disk, and the link resolves to its target.
    EXPECT_EQ(win::CanonicalProgramFile("C:\\APPS\\LINK"), QFileInfo(real).canonicalFilePath());
    EXPECT_EQ(win::CanonicalProgramFile(""), "");
    // A program that does not exist still maps to a non-empty path.
    EXPECT_FALSE(win::CanonicalProgramFile("C:\\Apps\\missing.exe").isEmpty());

    QProcess p;
    // Started through the link, yet ProcessProgramFile reports the canonical target.
    p.start(dir.File("c/Apps/link"), {"5"});
    ASSERT_TRUE(p.waitForStarted());
    EXPECT_EQ(win::ProcessProgramFile(p.processId()), QFileInfo(real).canonicalFilePath());
    EXPECT_EQ(win::ProcessProgramFile(0), "");
    // Killed and awaited so that the process does not outlive the test.
    p.kill();
    p.waitForFinished();
}

} // namespace
