// Docking command bars: commands, toolbar groups, status panes, clicks,
// shortcuts, the client area and the layout file.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"
#include "platform/ui/DockStudio.h"
#include "platform/ui/Form.h"
#include "platform/ui/Twips.h"

using namespace ui;

namespace {

// A 24×24 solid square, used as a command picture.
QIcon square(QColor c) {
    QPixmap p(24, 24);
    p.fill(c);
    return QIcon(p);
}

// Each test gets a new form with one DockStudio on it and a temporary folder for layout files.
struct DockFixture : ::testing::Test {
    Form form{QStringLiteral("frmMain")};
    DockStudio* ds = new DockStudio(&form, QStringLiteral("DockStudio1"));
    testkit::TempDir dir;

    // SetUpdating(false) at the start and SetUpdating(true) at the end enclose the whole setup.
    void build() {
        ds->SetUpdating(false);
        ds->AddPicture(QStringLiteral("Help"), square(Qt::blue), 0);
        ds->AddPicture(QStringLiteral("MoveFirst"), square(Qt::red), 1);
        ds->AddCategory(QStringLiteral("catStandard"));
        // These five commands, the Search box and the two status items make the eight commands the
        // damaged-layout test counts.
        for (const char* k : {"Help", "MoveFirst", "MoveNext", "Find", "AddIn_Report"})
            ds->AddCommand(QString::fromLatin1(k), {}, QString::fromLatin1(k), QStringLiteral("catStandard"));
        // The first test expects this shortcut to be Ctrl+F.
        ds->Command(QStringLiteral("Find")).AddShortcut(2, 70);
        ds->AddTextBox(QStringLiteral("Search"), QStringLiteral("search"), QStringLiteral("catStandard"));
        DsCommandBar& tb = ds->AddToolbar(QStringLiteral("tbStandard"));
        tb.SetDockPosition(dsDockTop);
        tb.AddCommand(QStringLiteral("Help"));
        // A true second argument starts a new group: MoveFirst, Find and AddIn_Report each start
        // one, so six items make four groups with three separators.
        tb.AddCommand(QStringLiteral("MoveFirst"), true);
        tb.AddCommand(QStringLiteral("MoveNext"));
        tb.AddCommand(QStringLiteral("Find"), true);
        tb.AddCommand(QStringLiteral("Search"));
        tb.AddCommand(QStringLiteral("AddIn_Report"), true);
        ds->AddStatusText(QStringLiteral("StatusRecord"), {});
        ds->AddProgress(QStringLiteral("StatusProgress"));
        DsCommandBar& sb = ds->AddStatusBar(QStringLiteral("StatusBar"));
        // Status items are commands too, and go on the status bar by key just as toolbar items do.
        sb.AddCommand(QStringLiteral("StatusRecord"));
        sb.AddCommand(QStringLiteral("StatusProgress"));
        ds->AddPane(QStringLiteral("paneList"));
        ds->SetUpdating(true);
    }
};

TEST_F(DockFixture, ToolbarGroupsClicksShortcutsAndStatusPanes) {
    build();
    // Bar names ignore case, so "tbstandard" finds tbStandard.
    DsCommandBar& tb = ds->Bar(QStringLiteral("tbstandard"));
    EXPECT_EQ(tb.Count(), 6);
    EXPECT_EQ(tb.GroupCount(), 4);
    int separators = 0;
    for (QAction* a : tb.ToolBar()->actions()) separators += a->isSeparator();
    EXPECT_EQ(separators, 3);
    QStringList clicked;
    QObject::connect(ds, &DockStudio::CommandClick, [&](DsCommand* c) { clicked << c->Name(); });
    // Both ClickCommand and triggering the action emit CommandClick; the disabled Help is not
    // reported, so Help appears only once.
    ds->ClickCommand(QStringLiteral("MoveNext"));
    ds->Command(QStringLiteral("Help")).Action()->trigger();
    ds->Command(QStringLiteral("Help")).SetEnabled(false);
    ds->ClickCommand(QStringLiteral("Help"));
    EXPECT_EQ(clicked, (QStringList{"MoveNext", "Help"}));
    EXPECT_EQ(ds->Command(QStringLiteral("Find")).Action()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    // An unknown command raises rt::Error, as does adding "help", which clashes with Help because
    // case is ignored.
    EXPECT_THROW(ds->Command(QStringLiteral("Nope")), rt::Error);
    EXPECT_THROW(ds->AddCommand(QStringLiteral("help"), {}, {}, {}), rt::Error);

    ds->Command(QStringLiteral("StatusRecord")).SetText(QStringLiteral("Record 3 of 7"));
    ds->Command(QStringLiteral("StatusProgress")).SetValue(40);
    // The status text command appears as a QLabel, named by its key, in the frame's status bar.
    auto* label = ds->Frame()->statusBar()->findChild<QLabel*>(QStringLiteral("StatusRecord"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Record 3 of 7");
    ds->Command(QStringLiteral("Search")).SetText(QStringLiteral("A12"));
    EXPECT_EQ(ds->Command(QStringLiteral("Search")).Text(), "A12");
    form.resize(500, 300);
    form.show();
    // The short wait lets the shown form lay out its bars before visibility is checked.
    QTest::qWait(20);
    EXPECT_TRUE(tb.ToolBar()->isVisible());
    testkit::SaveScreenshot(&form, QStringLiteral("ui_dock_toolbar"));
}

TEST_F(DockFixture, ClientAreaIsWhatTheBarsLeaveFree) {
    build();
    form.resize(500, 300);
    form.show();
    QTest::qWait(10);
    int changes = 0;
    QObject::connect(ds, &DockStudio::ClientAreaChange, [&] { ++changes; });
    // Client values are in twips: the top lies below the toolbar, and the width equals the form's
    // full 500 pixels (7500 twips).
    EXPECT_GT(ds->ClientTop(), 0); // below the toolbar
    EXPECT_LT(ds->ClientHeight(), PixelsToTwips(300));
    EXPECT_EQ(ds->ClientWidth(), PixelsToTwips(500));
    form.resize(600, 350);
    QTest::qWait(10);
    // Resizing the form must emit ClientAreaChange at least once and report the new 600-pixel
    // width.
    EXPECT_GT(changes, 0);
    EXPECT_EQ(ds->ClientWidth(), PixelsToTwips(600));
}

TEST_F(DockFixture, LayoutRoundTripKeepsBarsCommandsCaptionsAndDocking) {
    build();
    ds->Command(QStringLiteral("AddIn_Report")).SetCaption(QStringLiteral("Report"));
    ds->Bar(QStringLiteral("tbStandard")).SetNameLocal(QStringLiteral("Standard"));
    ds->Bar(QStringLiteral("tbStandard")).SetDockPosition(dsDockLeft);
    QString file = dir.File("frmMain.dsl");
    // The file written here is loaded below by a second DockStudio on another form with the same
    // name.
    ds->SaveLayout(file, 0, 0xFFF, 0, 0);

    Form other(QStringLiteral("frmMain"));
    DockStudio ds2(&other, QStringLiteral("DockStudio1"));
    // The checks that follow show that pictures, shortcuts, captions, local names, dock position
    // and group starts all come back from the file.
    ds2.LoadLayout(file);
    EXPECT_EQ(ds2.CommandCount(), ds->CommandCount());
    EXPECT_EQ(ds2.Command(QStringLiteral("AddIn_Report")).Caption(), "Report");
    EXPECT_EQ(ds2.Command(QStringLiteral("Find")).Shortcuts().size(), 1);
    EXPECT_FALSE(ds2.Picture(QStringLiteral("Help")).isNull());
    DsCommandBar& tb = ds2.Bar(QStringLiteral("tbStandard"));
    EXPECT_EQ(tb.NameLocal(), "Standard");
    EXPECT_EQ(tb.DockPosition(), dsDockLeft);
    EXPECT_EQ(tb.GroupCount(), 4);
    // dsDockLeft puts the QToolBar into the frame's left toolbar area.
    EXPECT_EQ(ds2.Frame()->toolBarArea(tb.ToolBar()), Qt::LeftToolBarArea);
    EXPECT_EQ(ds2.Bar(QStringLiteral("StatusBar")).Count(), 2);
    EXPECT_EQ(ds2.PaneCount(), 1);
}

TEST_F(DockFixture, MissingOrDamagedLayoutRaisesAndChangesNothing) {
    build();
    EXPECT_THROW(ds->LoadLayout(dir.File("none.dsl")), rt::Error);
    // The files are: not JSON, the wrong format, a bar item naming command B that the file does
    // not define, and a picture whose png field is not image data.
    const QByteArray damaged[] = {
        "not json at all",
        R"({"format":"other","version":1})",
        R"({"format":"ncsuite-commandbars","version":1,"commands":[{"key":"A"}],"bars":[{"name":"tb","items":[{"key":"B"}]}]})",
        R"({"format":"ncsuite-commandbars","version":1,"pictures":[{"key":"P","png":"!!!"}]})",
    };
    for (const QByteArray& bytes : damaged) {
        SCOPED_TRACE(bytes.toStdString());
        QString f = dir.Write("bad.dsl", bytes);
        EXPECT_THROW(ds->LoadLayout(f), rt::Error);
        // After each failed load the eight commands and the toolbar are still there.
        EXPECT_EQ(ds->CommandCount(), 8);
        EXPECT_NE(ds->FindBar(QStringLiteral("tbStandard")), nullptr);
    }
    // Saving into a folder that does not exist raises.
    EXPECT_THROW(ds->SaveLayout(dir.File("no/such/folder/x.dsl")), rt::Error);
}

TEST_F(DockFixture, SavedLayoutKeepsTheFilesModeAndLinkAndReadOnlyIsRefused) {
    build();
    // The real file sits in a subfolder and is reached through a symbolic link in the temporary
    // folder.
    const QString real = dir.Write("layouts/frmMain.dsl", "{}");
    const QString link = dir.File("frmMain.dsl");
    ASSERT_TRUE(QFile::link(real, link));
    QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner);
    // Saving through the link must keep it a link and keep the target's owner read and write
    // permissions.
    ds->SaveLayout(link);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // The User bits describe the current user; masking them out compares only the owner bits.
    EXPECT_EQ(QFileInfo(real).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(testkit::ReadAll(real).contains("ncsuite-commandbars"));
    QFile::setPermissions(real, QFile::ReadOwner);
    const QByteArray before = testkit::ReadAll(real);
    EXPECT_THROW(ds->SaveLayout(link), rt::Error); // read-only, also for root
    // The refused save leaves the file's bytes unchanged.
    EXPECT_EQ(testkit::ReadAll(real), before);
}

} // namespace
