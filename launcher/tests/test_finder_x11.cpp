// The running-application finder and the window services on real windows:
// a display of the test's own (Xvfb, openbox) and copies of the test window
// program as the programs looked for.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "launcher/clsApplications.h"
#include "launcher/mdlWinApi.h"
#include "platform/testkit/TestKit.h"
#include "platform/window/TestDisplay.h"
#include "platform/testkit/BuildPaths.h"

namespace {

class FinderX11 : public ::testing::Test {
protected:
    testkit::TempDir dir;
    QString c = dir.Mkdir("c");
    testkit::PlatformSettings settings{dir, "[Drives]\nC=" + c + "\n"};
    std::unique_ptr<win::TestDisplay> display;
    QString prog, other;

    void SetUp() override {
        if (win::TestDisplay::XvfbMissing()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
        display = std::make_unique<win::TestDisplay>();
        ASSERT_TRUE(display->Ok()) << display->Error().toStdString();
        // the program looked for and another one, both copies of the test window program
        prog = copyProgram("c/Apps/Prog Dir/prog");
        other = copyProgram("c/Apps/other");
    }
    void TearDown() override { display.reset(); }
    QString copyProgram(const QString& rel) {
        const QString to = dir.File(rel);
        QDir().mkpath(QFileInfo(to).absolutePath());
        EXPECT_TRUE(QFile::copy(testkit::Built(TEST_WINDOW_EXE), to));
        QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::ExeOwner);
        return to;
    }
    QList<win::Handle> start(win::TestWindowProgram& p, const QString& program, const QStringList& titles,
                             const QString& minimized = {}) {
        QProcessEnvironment env;
        if (!minimized.isEmpty()) env.insert("NCSUITE_TESTWINDOW_MINIMIZED", minimized);
        EXPECT_TRUE(p.Start(*display, program, titles, {}, env));
        return p.WaitWindows(titles.size() - (minimized.isEmpty() ? 0 : 1));
    }
};

TEST_F(FinderX11, FindsShowsAndDropsOnRealWindows) {
    win::TestWindowProgram a, b, o;
    const QList<win::Handle> wa = start(a, prog, {"Prog - a.ipt", "Prog"});
    const QList<win::Handle> wb = start(b, prog, {"Prog - b.ipt"});
    const QList<win::Handle> wo = start(o, other, {"Prog - c.ipt"});
    ASSERT_EQ(wa.size(), 2);
    ASSERT_EQ(wb.size(), 1);
    ASSERT_EQ(wo.size(), 1);

    clsApplications apps;
    apps.Requery("prog", "C:\\Apps\\Prog Dir\\prog.exe");
    ASSERT_EQ(apps.Count(), 3); // not the other program's window
    QStringList docs;
    for (const auto& app : apps) {
        EXPECT_EQ(app->Path, QFileInfo(prog).canonicalFilePath());
        EXPECT_EQ(app->ProcessId, app->hWnd == wb[0] ? b.Pid() : a.Pid());
        EXPECT_EQ(apps.Item(QString::number(app->hWnd))->Title, app->Title);
        for (const auto& doc : app->Documents) docs << doc->FullFile;
    }
    docs.sort();
    EXPECT_EQ(docs, (QStringList{"a.ipt", "b.ipt"})); // "Prog" holds no "-": no document

    // an empty title takes every main window of the program; an empty path none
    apps.Requery("", prog);
    EXPECT_EQ(apps.Count(), 3);
    apps.Requery("", "");
    EXPECT_EQ(apps.Count(), 0);

    apps.Requery("prog", prog);
    ASSERT_TRUE(apps.ShowDocument("B.IPT"));
    EXPECT_EQ(win::ActiveWindow(), wb[0]);
    ASSERT_TRUE(apps.ShowDocument("a.ipt"));
    EXPECT_EQ(win::ActiveWindow(), wa[0]);
    EXPECT_FALSE(apps.ShowDocument("c.ipt"));

    // the drop goes to the first window of the scan: after a new one, the one in front
    apps.Requery("prog", prog);
    ASSERT_EQ(apps.Item(1)->hWnd, wa[0]);
    const QString file = dir.Write("c/Jobs/A 1.ipt", "x");
    ASSERT_TRUE(apps.OpenDocument("C:\\Jobs\\A 1.ipt"));
    EXPECT_TRUE(a.WaitLog("drop 1 " + QUrl::fromLocalFile(file).toString())) << a.Log().join("\n").toStdString();

    EXPECT_EQ(mdlWinApi::GetProcessWindowTitle(b.Pid()), "Prog - b.ipt");
    EXPECT_EQ(mdlWinApi::GetProcessWindowTitle(o.Pid()), "Prog - c.ipt");
    EXPECT_EQ(mdlWinApi::GetProcessWindowTitle(999999), "");

    // text through XTest reaches the window in front
    ASSERT_TRUE(win::SendText("G1"));
    EXPECT_TRUE(a.WaitLog("key 1 71 33554432 G")); // with Shift
    EXPECT_TRUE(a.WaitLog("key 1 49 0 1"));
    display->SaveScreenshot(qEnvironmentVariable("NCSUITE_SCREENSHOTS") + "/launcher_finder_x11.png");
}

TEST_F(FinderX11, MinimisedWindowsAreRestoredAndVanishedOnesFail) {
    win::TestWindowProgram p;
    // the minimised window may or may not have been shown by then
    ASSERT_FALSE(start(p, prog, {"Prog - x.ipt", "Prog - y.ipt"}, "2").isEmpty());
    ASSERT_TRUE(win::WaitFor([&] { return win::ProcessWindows(p.Pid()).size() == 2; }));
    clsApplications apps;
    apps.Requery("Prog", prog);
    ASSERT_EQ(apps.Count(), 2); // the minimised one is found too
    const win::Handle y = win::FindWindowByTitle("Prog - y.ipt");
    ASSERT_TRUE(win::WaitFor([&] { return win::IsMinimized(y); }));
    EXPECT_TRUE(mdlWinApi::ActivateWindow(y));
    EXPECT_FALSE(win::IsMinimized(y));
    EXPECT_TRUE(apps.ShowDocument("y.ipt"));
    EXPECT_EQ(win::ActiveWindow(), y);

    // the program ends: its windows fail every call; a new scan finds nothing
    p.Stop();
    ASSERT_TRUE(win::WaitFor([&] { return !win::WindowExists(y); }));
    EXPECT_FALSE(mdlWinApi::ActivateWindow(y));
    EXPECT_FALSE(mdlWinApi::DropFileOnWindow("C:\\x.ipt", y));
    EXPECT_FALSE(apps.OpenDocument("C:\\x.ipt"));
    apps.Requery("Prog", prog);
    EXPECT_EQ(apps.Count(), 0);
}

} // namespace
