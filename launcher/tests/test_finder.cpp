// The running-application finder and the window services over the fake
// window backend; program files of real processes.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>

#include "launcher/clsApplications.h"
#include "launcher/mdlMain.h"
#include "launcher/mdlWinApi.h"
#include "lib/mdlProperties.h"
#include "platform/testkit/TestKit.h"
#include "platform/window/FakeWindows.h"

namespace {

class Finder : public ::testing::Test {
protected:
    testkit::TempDir dir;
    QString c = dir.Mkdir("c");
    testkit::PlatformSettings settings{dir, "[Drives]\nC=" + c + "\n"};
    win::FakeWindowsScope fake;
    QString prog, other;
    void SetUp() override {
        // two program files; the fake reports them for the processes 10 and 20
        prog = dir.Write("c/Apps/Prog Dir/prog", "x");
        other = dir.Write("c/Apps/other", "x");
        QFile::setPermissions(prog, QFile::permissions(prog) | QFileDevice::ExeOwner);
        fake->SetProgramFile(10, prog);
        fake->SetProgramFile(11, prog);
        fake->SetProgramFile(20, other);
    }
};

TEST_F(Finder, RequeryTakesMainWindowsOfTheProgramByTitlePrefix) {
    const win::Handle a = fake->AddWindow("Prog - a.ipt", 10);
    const win::Handle otherProgram = fake->AddWindow("Prog - c.ipt", 20);
    const win::Handle hidden = fake->AddWindow("Prog - hidden.ipt", 10);
    fake->At(hidden).visible = false;
    const win::Handle noBorder = fake->AddWindow("Prog - tip", 10);
    fake->At(noBorder).border = false;
    const win::Handle untitled = fake->AddWindow("", 10);
    const win::Handle b = fake->AddWindow("PROG", 11);
    const win::Handle elsewhere = fake->AddWindow("Viewer - Prog", 10);
    (void)otherProgram, (void)untitled;

    clsApplications apps;
    // the program named the Windows way: "C:\...\prog.exe" finds the file "prog"
    apps.Requery("prog", "C:\\Apps\\Prog Dir\\prog.exe");
    ASSERT_EQ(apps.Count(), 2);
    EXPECT_EQ(apps.Item(1)->hWnd, a);
    EXPECT_EQ(apps.Item(1)->ProcessId, 10);
    EXPECT_EQ(apps.Item(1)->Title, "Prog - a.ipt");
    EXPECT_EQ(apps.Item(1)->Path, QFileInfo(prog).canonicalFilePath());
    EXPECT_EQ(apps.Item(2)->hWnd, b);
    EXPECT_EQ(apps.Item(QString::number(b))->Title, "PROG"); // under the decimal handle
    EXPECT_TRUE(apps.IsItem(QString::number(a)));
    EXPECT_FALSE(apps.IsItem(3));
    EXPECT_EQ(testkit::ErrorOf([&] { apps.Item(3); }), 9);
    EXPECT_EQ(testkit::ErrorOf([&] { apps.Item("123456"); }), 5);

    // an empty title takes every titled main window of the program
    apps.Requery("", prog);
    ASSERT_EQ(apps.Count(), 3);
    EXPECT_EQ(apps.Item(3)->hWnd, elsewhere);

    // an empty path matches only windows whose program file is unknown
    apps.Requery("", "");
    EXPECT_EQ(apps.Count(), 0);
    const win::Handle unknown = fake->AddWindow("Unknown", 0);
    apps.Requery("", "");
    ASSERT_EQ(apps.Count(), 1);
    EXPECT_EQ(apps.Item(1)->hWnd, unknown);
    // ... and never a path that does not exist
    apps.Requery("", "C:\\Missing\\prog.exe");
    EXPECT_EQ(apps.Count(), 0);
}

TEST_F(Finder, DocumentsFromMdiChildrenOrTheTitle) {
    const win::Handle single = fake->AddWindow("Prog - part.ipt", 10);
    const win::Handle noDash = fake->AddWindow("Prog", 10);
    const win::Handle mdi = fake->AddWindow("Prog Multi", 11);
    const win::Handle client = fake->AddChild(mdi, "", "MDIClient");
    const win::Handle d1 = fake->AddChild(client, "C:\\Jobs\\one.ipt", "Doc");
    const win::Handle d2 = fake->AddChild(client, "two.ipt", "Doc");
    const win::Handle dup = fake->AddChild(client, "TWO.IPT", "Doc"); // a second window of the same document
    const win::Handle d3 = fake->AddChild(client, "three.ipt", "Doc");
    (void)noDash, (void)dup;

    clsApplications apps;
    apps.Requery("Prog", prog);
    ASSERT_EQ(apps.Count(), 3);
    const clsDocuments& one = apps.Item(1)->Documents;
    ASSERT_EQ(one.Count(), 1);
    EXPECT_EQ(one.Item(1)->FullFile, "part.ipt");
    EXPECT_EQ(one.Item(1)->hWnd, single);
    EXPECT_EQ(apps.Item(2)->Documents.Count(), 0);
    // the scan goes on behind the duplicate, the first window kept
    const clsDocuments& many = apps.Item(3)->Documents;
    ASSERT_EQ(many.Count(), 3);
    EXPECT_EQ(many.Item(1)->hWnd, d1);
    EXPECT_EQ(many.Item(2)->hWnd, d2);
    EXPECT_EQ(many.Item("two.ipt")->hWnd, d2);
    EXPECT_EQ(many.Item(3)->hWnd, d3);

    // ShowDocument: the whole name, any case; main window first, then the document
    EXPECT_TRUE(apps.ShowDocument("TWO.ipt"));
    EXPECT_EQ(fake->log, (QStringList{QString("activate %1").arg(mdi), QString("activate %1").arg(d2)}));
    fake->log.clear();
    EXPECT_FALSE(apps.ShowDocument("one.ipt")); // a full path is shown, not the name
    EXPECT_FALSE(apps.ShowDocument("Jobs\\one.ipt"));
    EXPECT_TRUE(fake->log.isEmpty());
    EXPECT_TRUE(apps.ShowDocument("part.ipt"));
    EXPECT_EQ(fake->log, (QStringList{QString("activate %1").arg(single), QString("activate %1").arg(single)}));
}

TEST_F(Finder, OpenDocumentDropsOnTheFirstAndLeavesTheClipboard) {
    QGuiApplication::clipboard()->setText("the user's text");
    clsApplications apps;
    apps.Requery("Prog", prog);
    EXPECT_FALSE(apps.OpenDocument("C:\\Jobs\\a.ipt")); // nothing found: no drop
    EXPECT_TRUE(fake->drops.isEmpty());
    EXPECT_TRUE(fake->log.isEmpty());

    const win::Handle first = fake->AddWindow("Prog - x.ipt", 10);
    fake->AddWindow("Prog - y.ipt", 11);
    fake->At(first).minimized = true;
    apps.Requery("Prog", prog);
    EXPECT_TRUE(apps.OpenDocument("C:\\Jobs\\a 1.ipt"));
    ASSERT_EQ(fake->drops.size(), 1);
    EXPECT_EQ(fake->drops[0].handle, first);
    EXPECT_EQ(fake->drops[0].hostPaths, QStringList{c + "/Jobs/a 1.ipt"});
    // a minimised window is restored, not brought to the front
    EXPECT_EQ(fake->log, (QStringList{QString("restore %1").arg(first), QString("drop %1").arg(first)}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "the user's text");
}

TEST_F(Finder, WindowServices) {
    const win::Handle a = fake->AddWindow("Editor - a", 10);
    const win::Handle b = fake->AddWindow("Editor - b", 10);
    const win::Handle hidden = fake->AddWindow("Editor - hidden", 10);
    fake->At(hidden).visible = false;
    fake->AddWindow("Other", 20);
    EXPECT_EQ(mdlWinApi::GetProcessWindowTitle(10), "Editor - b"); // the later one
    EXPECT_EQ(mdlWinApi::GetProcessWindowTitle(99), "");

    EXPECT_TRUE(mdlWinApi::ActivateWindow(a));
    fake->At(b).minimized = true;
    EXPECT_TRUE(mdlWinApi::ActivateWindow(b));
    EXPECT_EQ(fake->ActiveWindow(), a); // restored, not activated
    EXPECT_FALSE(fake->At(b).minimized);
    fake->refuseActivation = true;
    EXPECT_FALSE(mdlWinApi::ActivateWindow(a));
    fake->refuseActivation = false;
    fake->Close(a);
    EXPECT_FALSE(mdlWinApi::ActivateWindow(a));
    EXPECT_FALSE(mdlWinApi::DropFileOnWindow("C:\\x", a));

    // ActivateApp: the exact title first, else the first that begins with it
    fake->log.clear();
    const win::Handle exact = fake->AddWindow("editor", 10);
    mdlMain::ActivateApp("Editor", false);
    EXPECT_EQ(fake->log, QStringList{QString("activate %1").arg(exact)});
    fake->Close(exact);
    fake->log.clear();
    mdlMain::ActivateApp("EDITOR - ", false);
    EXPECT_EQ(fake->log, QStringList{QString("activate %1").arg(b)});
    fake->log.clear();
    EXPECT_NO_THROW(mdlMain::ActivateApp("Nothing", false));
    EXPECT_TRUE(fake->log.isEmpty());
}

TEST_F(Finder, RealProcessesAreMatchedByTheirProgramFile) {
    // a real process: its program file comes from the system, not the fake's table
    const QString sleeper = dir.File("c/Tools/sleeper");
    QDir().mkpath(QFileInfo(sleeper).absolutePath());
    ASSERT_TRUE(QFile::copy("/bin/sleep", sleeper));
    QProcess p;
    p.start(sleeper, {"5"});
    ASSERT_TRUE(p.waitForStarted());
    const win::Handle h = fake->AddWindow("Sleeper", p.processId());
    clsApplications apps;
    apps.Requery("sleep", "C:\\Tools\\SLEEPER.EXE");
    ASSERT_EQ(apps.Count(), 1);
    EXPECT_EQ(apps.Item(1)->hWnd, h);
    apps.Requery("sleep", "/bin/sleep"); // another file, though of the same content
    EXPECT_EQ(apps.Count(), 0);
    EXPECT_EQ(mdlWinApi::GetProcessWindowTitle(p.processId()), "Sleeper");
    p.kill();
    p.waitForFinished();
}

} // namespace
