// Ulvenor's window on a real installation, rendered offscreen: start-up,
// the tree by module and version, the node operations, the run with its
// backup question, and the layout written at close or reset.
#include "UlvenorFixture.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QShortcut>
#include <QToolBar>

#include "machines/frmMain.h"
#include "platform/ui/DockStudio.h"
#include "platform/ui/Tree.h"

using namespace machines;
using ui::SSNode;

namespace {
const QString kCall = "C:\\T5\\bin\\KelvarnA.exe";

// Two module folders, 5.12 under T5 and 6.1 under T6, with registry and database machines across
// three modules. Each test opens its own window.
class Window : public UlvenorFixture {
protected:
    void SetUp() override {
        UlvenorFixture::SetUp();
        Torvo("T5", "TorvoModuleRelVer=5\nTorvoModuleBuildNumber=12\n");
        Torvo("T6", "TorvoModuleRelVer=6\nTorvoModuleBuildNumber=1\n");
        // Laser in 5.12 (registry and database) and 6.1 (database), Punch in
        // 5.12 (registry only), Bend in 6.1 and 5.12.
        Registry({{"Laser", {"Torvoexe=" + kCall, "TorvoPath=C:\\T Data"}}, {"Punch", {"Torvoexe=" + kCall}}});
        DbMachine("Laser (5.12)", kCall);
        DbMachine("Laser (6.1)", "C:\\T6\\bin\\KelvarnA.exe");
        DbMachine("Bend", "C:\\T6\\bin\\KelvarnA.exe");
        DbMachine("Bend (old)", kCall);
        // J1 belongs to the machine that later tests merge and rename.
        DbJob("J1", "Laser (6.1)");
    }
    // Shows the window and waits for the start-up timer's load.
    std::unique_ptr<frmMain> Open() {
        // ShowModeless returns at once, and the load runs from Timer1. Open polls events for up to
        // three seconds until the timer stops, then runs one more pass for the updates the load
        // queued. If the timer is still active after that, the window is returned anyway.
        auto f = std::make_unique<frmMain>();
        f->ShowModeless();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000 && f->Timer1->isActive()) QApplication::processEvents(QEventLoop::AllEvents, 50);
        QApplication::processEvents();
        return f;
    }
    static SSNode Node(frmMain& f, const QString& key) { return f.TreeView1->Find(key); }
    // simplified() folds the fixed-width padding into single spaces, so lines compare as short
    // text.
    static QString Line(frmMain& f, const QString& key) { return Node(f, key).Text().simplified(); }
    // Clears first so that only the listed nodes end up selected; an empty list leaves nothing
    // selected.
    static void Select(frmMain& f, const QStringList& keys) {
        f.TreeView1->ClearSelection();
        for (const QString& k : keys) Node(f, k).SetSelected(true);
    }
    QStringList LayoutFiles() {
        QStringList out;
        // Sorted so the comparison does not depend on the directory's order.
        QDirIterator it(Host(layoutDir), QDir::Files);
        while (it.hasNext()) out << QFileInfo(it.next()).fileName();
        out.sort();
        return out;
    }
};
} // namespace

TEST_F(Window, StartsWithTheTreeByModuleAndVersionAndItsCommandBars) {
    auto f = Open();
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join('\n').toStdString();
    EXPECT_EQ(f->Caption(), "Ulvenor - machine consolidation - " + dbName);
    // Five versions: Laser 5.12 and 6.1, Punch 5.12, and Bend 6.1 (its exe is under T6) and 5.12
    // (Bend (old), under T5).
    EXPECT_EQ(f->NodesCount(), 5);
    ui::DsCommandBar& tb = f->DockStudio1->Bar("tbStandard");
    QStringList order;
    for (int i = 0; i < tb.Count(); ++i) order << tb.CommandKey(i);
    EXPECT_EQ(order, QStringList({"Requery", "Filter", "FilterRemove", "NodesExpanded", "NodesMerge", "NodesMergeAll",
                                  "NodesRemove", "Run"}));
    // The progress bar stays hidden until a run starts.
    EXPECT_FALSE(f->DockStudio1->findChild<QProgressBar*>("Progress")->isVisible());
    EXPECT_EQ(f->DockStudio1->Command("NodesMerge").Caption(), "Merge versions");
    EXPECT_EQ(f->DockStudio1->Command("PopupMenu").Caption(), "Nodes");
    EXPECT_EQ(f->DockStudio1->Command("FilterRemove").Caption(), "Remove filter");
    EXPECT_EQ(f->DockStudio1->Command("Status").Text(), "5 versions");

    // Laser 5.12: registry and database; 6.1: database only; both suffixed.
    EXPECT_EQ(Node(*f, "Laser\\5.12").Image(), "REGDB");
    EXPECT_EQ(Line(*f, "Laser\\5.12"), "5.12 | 7 | | | version suffix");
    EXPECT_EQ(Node(*f, "Laser\\6.1").Image(), "DB");
    EXPECT_EQ(Line(*f, "Laser\\6.1"), "6. 1 | 6 | | | version suffix");
    // Punch: one version from the registry only: no suffix, marked new.
    EXPECT_EQ(Node(*f, "Punch\\5.12").Image(), "REG");
    // The first 50 characters hold the version column.
    EXPECT_EQ(Node(*f, "Punch\\5.12").Text().left(50).trimmed(), "5.12");
    EXPECT_EQ(Line(*f, "Punch\\5.12"), "5.12 | 1 | new machine | |");
    // Characters 53 to 57 hold the second column, padded with spaces.
    EXPECT_EQ(Node(*f, "Punch\\5.12").Text().mid(53, 5), " 1   ");
    EXPECT_EQ(Node(*f, "Laser").BackColor(), QColor(236, 233, 216));
    // Node texts are padded to a fixed width: 215 for a module row and 200 for a field row.
    EXPECT_EQ(Node(*f, "Laser").Text().size(), 215);
    // The machine's fields: name cut or padded to 23, then " = ".
    SSNode machine = Node(*f, "Punch\\5.12").Child(0);
    EXPECT_EQ(machine.Image(), "REG");
    // The field name padded to 23, then " = Punch": 31 characters in all.
    EXPECT_EQ(machine.Child(0).Text().left(31), FixedWidth("Machine", 23) + " = Punch");
    EXPECT_EQ(machine.Child(0).Text().size(), 200);
    f->TreeView1->expandAll();
    testkit::SaveScreenshot(f.get(), "ulvenor_main");
}

TEST_F(Window, FilterRebuildsFromWhatWasReadAndDropsTheMerges) {
    auto f = Open();
    Select(*f, {"Laser\\6.1", "Laser\\5.12"});
    // false merges only within the selected versions' module; the first version selected becomes
    // the target.
    f->NodesMerge(false);
    EXPECT_TRUE(Node(*f, "Laser\\6.1").Flags() & flagMerge1);
    // Added after the load, so a rebuild from what was read does not show it.
    DbMachine("Later", kCall); // not seen until a reread
    // Typing into the Filter box rebuilds the tree. Here "l*" keeps Laser, so the pattern is not
    // case-sensitive.
    f->DockStudio1->UiScript("type", "Filter", {"l*"});
    EXPECT_EQ(f->TreeView1->Count() > 0, true);
    EXPECT_TRUE(f->TreeView1->Exists("Laser"));
    EXPECT_FALSE(f->TreeView1->Exists("Bend"));
    EXPECT_FALSE(f->TreeView1->Exists("Later"));
    EXPECT_FALSE(Node(*f, "Laser\\6.1").Flags() & flagMerge1);
    f->DockStudio1->UiScript("type", "Filter", {"x*"});
    // A pattern that matches nothing leaves an empty tree, and the status says 0 versions.
    EXPECT_EQ(f->NodesCount(), 0);
    EXPECT_EQ(f->DockStudio1->Command("Status").Text(), "0 versions");
    // Removing the filter rereads the sources, so Later appears now.
    f->CommandClick("FilterRemove");
    EXPECT_TRUE(f->TreeView1->Exists("Later"));
    EXPECT_EQ(f->DockStudio1->Command("Filter").Text(), "x*"); // the box keeps its text
}

TEST_F(Window, MergesMarkTheVersionsAndRemoveTakesModulesOnly) {
    auto f = Open();
    Select(*f, {"Laser\\6.1", "Laser\\5.12"});
    f->NodesMerge(false);
    SSNode target = Node(*f, "Laser\\6.1"), merged = Node(*f, "Laser\\5.12");
    // The target and the merged version get different back colors.
    EXPECT_EQ(target.BackColor(), QColor(128, 255, 255));
    EXPECT_EQ(merged.BackColor(), QColor(255, 255, 255));
    EXPECT_EQ(Line(*f, "Laser\\6.1"), "6. 1 | 10 | | merge target |");    // suffix gone: both merged
    EXPECT_EQ(Line(*f, "Laser\\5.12"), "5.12 | 19 | deleted | merged |"); // it has a database machine
    EXPECT_EQ(Node(*f, "Laser").Flags(), 2);
    // A merge clears the selection.
    EXPECT_EQ(f->TreeView1->SelectedCount(), 0);

    // Merge all with 5.12 first and 6.1: Bend holds both, Punch only 5.12.
    Select(*f, {"Laser\\5.12", "Laser\\6.1"});
    // true applies the selected order to every module. The first selected (5.12) gets flagMerge1
    // and the second (6.1) gets flagMerge2, and a module that lacks one of them (Punch) is left
    // unmarked.
    f->NodesMerge(true);
    EXPECT_TRUE(Node(*f, "Laser\\5.12").Flags() & flagMerge1);
    EXPECT_TRUE(Node(*f, "Bend\\5.12").Flags() & flagMerge1);
    EXPECT_TRUE(Node(*f, "Bend\\6.1").Flags() & flagMerge2);
    EXPECT_FALSE(Node(*f, "Punch\\5.12").Flags() & (flagMerge1 | flagMerge2));
    // Bend's module node now points at its 5.12 version, the one merged into.
    EXPECT_EQ(KeyLastPart(Node(*f, "Bend").Value().toString()), KeyLastPart(Node(*f, "Bend\\5.12").Value().toString()));

    // One selected version undoes its module's merge.
    Select(*f, {"Bend\\6.1"});
    // Merging one selected version undoes the merge of its own module only; Laser keeps its marks.
    f->NodesMerge(false);
    EXPECT_FALSE(Node(*f, "Bend\\5.12").Flags() & flagMerge1);
    EXPECT_TRUE(Node(*f, "Laser\\5.12").Flags() & flagMerge1);

    // Popup availability by the selected node's level.
    Select(*f, {"Laser\\6.1"});
    // The popup enables commands by the level of the selected node. On a version, Merge is enabled
    // and Remove is not; with nothing selected, Expand is off.
    f->CommandShowPopup();
    EXPECT_TRUE(f->DockStudio1->Command("NodesMerge").Enabled());
    EXPECT_FALSE(f->DockStudio1->Command("NodesRemove").Enabled());
    Select(*f, {});
    f->CommandShowPopup();
    EXPECT_FALSE(f->DockStudio1->Command("NodesExpanded").Enabled());
    for (const char* k : {"NodesExpanded", "NodesMerge", "NodesMergeAll", "NodesRemove"})
        f->DockStudio1->Command(k).SetEnabled(true);

    Select(*f, {"Punch\\5.12", "Bend"});
    // Remove takes module nodes only: Bend and its two versions go, and the selected Punch version
    // stays, so 5 becomes 3.
    f->NodesRemove();
    EXPECT_FALSE(f->TreeView1->Exists("Bend"));
    EXPECT_TRUE(f->TreeView1->Exists("Punch\\5.12"));
    EXPECT_EQ(f->NodesCount(), 3);
    testkit::SaveScreenshot(f.get(), "ulvenor_merged");
}

TEST_F(Window, ShortcutsActAsClicks) {
    auto f = Open();
    Select(*f, {"Bend"});
    // The Delete key acts on the focused node, so Bend is both selected and focused.
    f->TreeView1->SetFocused(Node(*f, "Bend"));
    // A key of the commands' shortcuts runs the command as a script's key does.
    for (QAction* a : f->findChildren<QAction*>())
        if (a->shortcuts().contains(QKeySequence(Qt::Key_Delete))) a->trigger();
    EXPECT_FALSE(f->TreeView1->Exists("Bend"));
    Select(*f, {"Laser\\6.1", "Laser\\5.12"});
    for (QAction* a : f->findChildren<QAction*>())
        if (a->shortcuts().contains(QKeySequence("Ctrl+M"))) a->trigger();
    EXPECT_TRUE(Node(*f, "Laser\\6.1").Flags() & flagMerge1);
    bool expandKey = false, mergeAllKey = false;
    // These two shortcuts are only checked to exist, not triggered.
    for (QAction* a : f->findChildren<QAction*>()) {
        expandKey |= a->shortcuts().contains(QKeySequence("Ctrl+Return"));
        mergeAllKey |= a->shortcuts().contains(QKeySequence("Alt+M"));
    }
    EXPECT_TRUE(expandKey);
    EXPECT_TRUE(mergeAllKey);
}

TEST_F(Window, RunAsksForTheBackupAndWritesTheMachines) {
    auto f = Open();
    Select(*f, {"Laser\\6.1", "Laser\\5.12"});
    f->NodesMerge(false);
    // Cancel writes nothing.
    const QStringList before = Rows("SELECT Machine FROM MACHINE ORDER BY Machine");
    // The answer Cancel to the backup question must stop the run before any write.
    prompter->QueueMsgBox(rt::vbCancel);
    f->CommandClick("Run");
    EXPECT_EQ(Rows("SELECT Machine FROM MACHINE ORDER BY Machine"), before);
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_TRUE(prompter->shown[0].text.contains("Jobs_BackUp_"));
    // The bits masked by 0xF00 pick the default button; the second one is the default.
    EXPECT_EQ(prompter->shown[0].style & 0xF00, rt::vbDefaultButton2); // Enter answers No
    // The run reloaded the tree: the merge is gone.
    EXPECT_FALSE(Node(*f, "Laser\\6.1").Flags() & flagMerge1);

    // Sets a filter before the second run, to show below that the run's reload drops it.
    f->DockStudio1->UiScript("type", "Filter", {"L*"});
    Select(*f, {"Laser\\6.1", "Laser\\5.12"});
    f->NodesMerge(false);
    // Yes makes the backup first; then the requests are written.
    prompter->QueueMsgBox(rt::vbYes);
    f->CommandClick("Run");
    EXPECT_EQ(prompter->shown.size(), 2) << Boxes().join('\n').toStdString();
    // Laser 6.1 is the target: written as Laser, its jobs follow; 5.12 is merged away.
    EXPECT_EQ(Rows("SELECT Machine FROM MACHINE ORDER BY Machine"), QStringList({"Bend", "Bend (old)", "Laser"}));
    EXPECT_EQ(Rows("SELECT Machine FROM DATA"), QStringList({"Laser"}));
    QStringList backups;
    // The backup goes into the database's own folder.
    QDirIterator it(Host("C:\\Data"), {"Jobs_BackUp_*.mdb"}, QDir::Files);
    while (it.hasNext()) backups << it.next();
    ASSERT_EQ(backups.size(), 1);
    // Only the length is compared, because the name holds the time of the run.
    EXPECT_EQ(QFileInfo(backups[0]).fileName().size(), QString("Jobs_BackUp_20261215_114100.mdb").size());
    // The backup holds the state before the run.
    auto db = dao::DBEngine().OpenDatabase(backups[0].mid(c.size()).replace('/', '\\').prepend("C:"));
    auto rs = db->OpenRecordset("SELECT COUNT(*) FROM MACHINE", dao::dbOpenSnapshot);
    // Four machine rows, as before the run wrote anything.
    EXPECT_EQ(rs->Fields(0).Value().ToLong(), 4);
    rs->Close();
    db->Close();
    // The reload after the run ignores the filter, but the box keeps its text.
    EXPECT_TRUE(f->TreeView1->Exists("Bend")); // reloaded without the filter
    EXPECT_EQ(f->DockStudio1->Command("Filter").Text(), "L*");
    EXPECT_FALSE(f->DockStudio1->findChild<QProgressBar*>("Progress")->isVisible());
}

TEST_F(Window, RequestsGoMergeTargetFirstAndAFailureStopsTheRun) {
    prompter->AllowUnexpected(true);
    // A third module folder with version 4.0.0, which gives Bend a third version.
    Torvo("T4", "TorvoModuleRelVer=4\nTorvoModuleSubRelVer=0\nTorvoModuleBuildNumber=0\n");
    DbMachine("Bend (4.0.0)", "C:\\T4\\bin\\KelvarnA.exe");
    auto f = Open();
    // Bend: 6.1 (A), 4 (C), 5.12 (B) in tree order; C selected first, merged with A.
    Select(*f, {"Bend\\4.0.0", "Bend\\6.1"});
    f->NodesMerge(false);
    // The Bend rename fails (trigger): the run stops at its first request.
    Exec("CREATE TRIGGER stop BEFORE UPDATE ON DATA BEGIN SELECT RAISE(ABORT, 'stop'); END");
    DbJob("J2", "Bend");
    // Removing Laser and Punch leaves only Bend's three versions, so the progress maximum is 3.
    f->TreeView1->Remove(Node(*f, "Laser"));
    f->TreeView1->Remove(Node(*f, "Punch"));
    prompter->QueueMsgBox(rt::vbNo);
    f->Run();
    QProgressBar* bar = f->DockStudio1->findChild<QProgressBar*>("Progress");
    // After a stop the progress stays visible. It shows the failed request, Bend (6.1), at step 2
    // of 3.
    EXPECT_TRUE(bar->isVisibleTo(f.get()));
    EXPECT_EQ(f->DockStudio1->Command("Progress").Text(), "Bend (6.1)") << Boxes().join('\n').toStdString();
    EXPECT_EQ(f->DockStudio1->Command("Progress").Value(), 2);
    EXPECT_EQ(f->DockStudio1->Command("Progress").Max(), 3);
    // C (4) went first (its start command); A (6.1) merged into it failed whole.
    EXPECT_EQ(Rows("SELECT Machine FROM MACHINE WHERE Machine LIKE 'Bend*' ORDER BY Machine"),
              QStringList({"Bend", "Bend (4.0.0)", "Bend (old)"}));
    EXPECT_TRUE(Boxes().join('\n').contains("MachineUpdate"));
    testkit::SaveScreenshot(f.get(), "ulvenor_run_stopped");
}

TEST_F(Window, ACommandBeforeTheFirstLoadActsOnTheLoadedTree) {
    auto f = std::make_unique<frmMain>();
    f->ShowModeless();
    // The load has not run yet, because Timer1 is still pending.
    ASSERT_TRUE(f->Timer1->isActive());
    prompter->QueueMsgBox(rt::vbCancel);
    // Clicking before the load makes the window load first. The run then sees five versions and
    // asks its question, and the timer is stopped afterwards.
    f->CommandClick("Run");
    EXPECT_EQ(prompter->shown.size(), 1) << "the run saw no machines";
    EXPECT_FALSE(f->Timer1->isActive());
    EXPECT_EQ(f->NodesCount(), 5);
}

TEST_F(Window, EmptyTreeAsksNothing) {
    Registry({});
    Exec("DELETE FROM MACHINE");
    auto f = Open();
    EXPECT_EQ(f->NodesCount(), 0);
    f->CommandClick("Run");
    // With no versions the run returns before asking about a backup.
    EXPECT_TRUE(prompter->shown.isEmpty());
}

TEST_F(Window, FailedBackupWritesNothing) {
    prompter->AllowUnexpected(true);
    auto f = Open();
    Select(*f, {"Laser\\6.1", "Laser\\5.12"});
    f->NodesMerge(false);
    // Folder permissions do not stop root, so the refused copy cannot be set up.
    if (geteuid() == 0) GTEST_SKIP() << "root writes into every folder";
    const QStringList before = Rows("SELECT Machine FROM MACHINE ORDER BY Machine");
    // The database's folder refuses the copy.
    QFile::setPermissions(Host("C:\\Data"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    prompter->QueueMsgBox(rt::vbYes);
    f->Run();
    // Write access is restored before the checks, so the temporary directory can still be removed.
    QFile::setPermissions(Host("C:\\Data"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(Rows("SELECT Machine FROM MACHINE ORDER BY Machine"), before);
    EXPECT_TRUE(Boxes().join('\n').contains("Run"));
}

TEST_F(Window, ClosingWritesTheLayoutAndCtrlAltF4ForgetsIt) {
    {
        auto f = Open();
        // Unload writes Ulvenor.ini and frmMain.dsl into the layout folder.
        f->Unload();
    }
    EXPECT_EQ(LayoutFiles(), QStringList({"Ulvenor.ini", "frmMain.dsl"}));
    EXPECT_TRUE(testkit::ReadAnsi(Host(layoutDir + "Ulvenor.ini")).contains("[frmMain]"));
    {
        auto f = Open(); // from the layout file, texts set again
        EXPECT_EQ(f->DockStudio1->Command("Run").Caption(), "Run consolidation");
        QShortcut* reset = nullptr;
        for (QShortcut* sc : f->findChildren<QShortcut*>())
            if (sc->key() == QKeySequence("Ctrl+Alt+F4")) reset = sc;
        ASSERT_NE(reset, nullptr);
        // Emits the shortcut's activated signal directly, as a key press would.
        QMetaObject::invokeMethod(reset, "activated");
        QApplication::processEvents();
        // The reset closes the window and deletes the layout files, as the check after this block
        // shows.
        EXPECT_FALSE(f->isVisible());
    }
    EXPECT_TRUE(LayoutFiles().isEmpty());
    // A damaged layout: the standard bars and the error box.
    dir.Write("c/Users/Public/Documents/Marbrin/AddIns/Ulvenor/Layout/frmMain.dsl", "{ not json");
    prompter->AllowUnexpected(true);
    auto f = Open();
    EXPECT_NE(f->DockStudio1->FindBar("tbStandard"), nullptr);
    EXPECT_EQ(Boxes().size(), 1);
}

TEST_F(Window, MissingStartUpFileGivesOneMessageAndAnInertWindow) {
    prompter->AllowUnexpected(true);
    // Without this resource file, the start-up shows one message and builds neither the tree nor
    // the commands.
    QFile::remove(Host("C:\\Program Files\\Marbrin\\AddIns\\Ulvenor\\ResStr\\Ulvenor.044"));
    {
        auto f = Open();
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_TRUE(Boxes()[0].contains("Resourcen file")) << Boxes()[0].toStdString();
        EXPECT_EQ(f->TreeView1->Count(), 0);
        EXPECT_EQ(f->DockStudio1->CommandCount(), 0);
        f->Unload();
    }
    // An inert window writes no layout at Unload and shows no second box.
    EXPECT_TRUE(LayoutFiles().isEmpty());
    EXPECT_EQ(Boxes().size(), 1);
}

TEST_F(Window, BackupIsWholeOrNotThere) {
    prompter->AllowUnexpected(true);
    DbJob("J9", "Bend");
    const QString target = "C:\\Data\\Copy.mdb";
    // The copy is made from the live database file.
    ASSERT_TRUE(frmMain::BackupDatabase(dbName, target));
    {
        auto db = dao::DBEngine().OpenDatabase(target, false, true);
        auto rs = db->OpenRecordset("SELECT Machine FROM DATA WHERE Filename = 'J9'", dao::dbOpenSnapshot);
        // J9 was written just before the copy and is still found in it.
        EXPECT_EQ(rs->Fields(0).Value().ToString(), "Bend"); // rows of the write-ahead log included
        rs->Close();
        db->Close();
    }
    EXPECT_TRUE(Boxes().isEmpty());
    struct Case {
        const char* what;
        QString db, target;
    };
    // 4096 bytes of text that no database engine can open.
    dir.Write("c/Data/text.mdb", QByteArray(4096, 'x'));
    const Case cases[] = {
        {"missing folder", dbName, "C:\\No\\Such\\Copy.mdb"},
        {"missing database", "C:\\Data\\None.mdb", "C:\\Data\\Copy2.mdb"},
        {"no database", "C:\\Data\\text.mdb", "C:\\Data\\Copy3.mdb"},
    };
    for (const Case& c : cases) {
        prompter->shown.clear();
        // Each failure returns false, leaves neither the target nor its .ncsuite-tmp file behind,
        // and shows one box naming Run.
        EXPECT_FALSE(frmMain::BackupDatabase(c.db, c.target)) << c.what;
        EXPECT_FALSE(QFileInfo::exists(Host(c.target))) << c.what;
        EXPECT_FALSE(QFileInfo::exists(Host(c.target) + ".ncsuite-tmp")) << c.what;
        ASSERT_EQ(Boxes().size(), 1) << c.what;
        EXPECT_TRUE(Boxes()[0].contains("Run")) << c.what;
    }
    // The base name is followed by _BackUp_, the zero-padded date and time, and a closing dot.
    EXPECT_EQ(frmMain::BackupName("C:\\Data\\Jobs", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))),
              "C:\\Data\\Jobs_BackUp_20260102_030405.");
}
