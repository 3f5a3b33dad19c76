// The action and category editors on a real rights database, offscreen:
// new rows with free names, deletes with the cursor on the record before,
// the status panes, the right type dialog, and the reload of the lists.
#include "HobriskFixture.h"

#include <QTimer>

#include "lib/DataControl.h"
#include "lib/mdlIniFile.h"
#include "platform/rt/Prompter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DockStudio.h"
#include "platform/ui/Grid.h"
#include "rights/frmAction.h"

using namespace rights;

// Show loads a form and shows it; Status reads a status pane's text and Click presses a dock
// command by its key.
class Editor : public HobriskFixture {
protected:
    template <class F>
    std::unique_ptr<F> Show() {
        auto f = std::make_unique<F>();
        f->Load();
        f->show();
        return f;
    }
    static QString Status(frmRecordEditor& f, const char* pane) { return f.DockStudio1->Command(pane).Text(); }
    void Click(frmRecordEditor& f, const char* key) { f.DockStudio1->ClickCommand(key); }
};

// The first new row has no grid row to copy: it takes the first free name, the category with the
// lowest sort (AddIns at 1, before Jobs at 2), sort 1 and a Null right type.
TEST_F(Editor, NewActionsGetFreeNamesTheNextSortAndThePreviousValues) {
    Exec("INSERT INTO Category VALUES ('Jobs', 2), ('AddIns', 1)");
    auto f = Show<frmAction>();
    ASSERT_EQ(f->SSDBGrid1->Rows(), 0);
    Click(*f, "RecordsetNew");
    EXPECT_EQ(Rows("SELECT * FROM Action"), QStringList({"Action_001|<null>|AddIns|1"}));
    EXPECT_EQ(f->SSDBGrid1->Columns().Item(f->SSDBGrid1->Col()).Name(), "ActionName");
    Exec("INSERT INTO Action VALUES ('Action_003', 5, 'Jobs', 7), ('Action_002', 5, 'Jobs', 3)");
    Click(*f, "Refresh");
    // With Action_002 selected the next row copies its right type 5 and category Jobs, takes
    // Action_004 as 001 to 003 are taken, and sort 8, one past the highest sort 7.
    f->SSDBGrid1->SetRow(1); // Action_002 (sort 3)
    Click(*f, "RecordsetNew");
    EXPECT_EQ(Rows("SELECT * FROM Action WHERE Sort = 8"), QStringList({"Action_004|5|Jobs|8"}));
    EXPECT_EQ(Status(*f, "StatusRecord"), "Record 4 of 4");
    testkit::SaveScreenshot(f.get(), "Hobrisk_frmAction");
    f->Unload();
    // The main window takes the new action without a right type.
    auto main = Open();
    // After Unload the main form loads the new action, and with a Null right type it offers the
    // single choice.
    EXPECT_TRUE(main->Loaded());
    ASSERT_NE(main->PropertiesList2->Model().Find("Action_001"), nullptr);
    EXPECT_EQ(main->PropertiesList2->Model().Find("Action_001")->Choices().size(), 1u);
}

TEST_F(Editor, RestrictedModeShowsAndOffersOnlyAddIns) {
    Exec("INSERT INTO Category VALUES ('Jobs', 1), ('AddIns', 2)");
    Exec("INSERT INTO Action VALUES ('Open', 1, 'Jobs', 9), ('Tool''s', 1, 'AddIns', 1)");
    // EditMode=0 limits the grid to AddIns rows, yet the new row's sort 10 is one past the 9 of
    // the hidden Jobs row, so sorts count over the whole table.
    Ini("DbName=" + dbName + "\nEditMode=0\n");
    auto f = Show<frmAction>();
    EXPECT_EQ(f->SSDBGrid1->Rows(), 1);
    EXPECT_EQ(f->Data2->Recordset()->RecordCount(), 1);
    f->SSDBGrid1->SetRow(0);
    Click(*f, "RecordsetNew");
    EXPECT_EQ(Rows("SELECT * FROM Action WHERE Sort = 10"), QStringList({"Tool't|1|AddIns|10"}));
}

// Without any category a new action has nowhere to go and no row is written.
TEST_F(Editor, NoCategoriesNoNewAction) {
    auto f = Show<frmAction>();
    Click(*f, "RecordsetNew");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Action"), QStringList({"0"}));
}

TEST_F(Editor, DeleteAsksFirstAndLeavesTheCursorBefore) {
    for (int i = 1; i <= 5; ++i) Exec("INSERT INTO Category VALUES (?, ?)", {QString("C%1").arg(i), i});
    auto f = Show<frmCategory>();
    ui::SSDBGrid& g = *f->SSDBGrid1;
    ASSERT_EQ(g.Rows(), 5);
    // With no selected rows Delete asks nothing; with row 2 selected it asks, and No keeps all
    // five records.
    g.SelBookmarks().RemoveAll();
    Click(*f, "RecordsetDelete");
    EXPECT_TRUE(prompter->shown.isEmpty());
    g.SetRow(2);
    g.SelBookmarks().Add(g.RowBookmark(2));
    prompter->QueueMsgBox(rt::vbNo);
    Click(*f, "RecordsetDelete");
    EXPECT_EQ(prompter->shown.last().text, "Delete the 1 selected record(s)?");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Category"), QStringList({"5"}));
    // Yes deletes C3, and the cursor goes to the record before it, row 1, shown as record 2 of 4.
    prompter->QueueMsgBox(rt::vbYes);
    Click(*f, "RecordsetDelete");
    EXPECT_EQ(Rows("SELECT CategoryName FROM Category ORDER BY Sort"), QStringList({"C1", "C2", "C4", "C5"}));
    EXPECT_EQ(g.Row(), 1);
    EXPECT_EQ(Status(*f, "StatusRecord"), "Record 2 of 4");
    // Select all and delete empties the grid, and the status then reads 0 of 0.
    Click(*f, "RecordsetSelectAll");
    EXPECT_EQ(Status(*f, "StatusRecordSelected"), "4 selected");
    prompter->QueueMsgBox(rt::vbYes);
    Click(*f, "RecordsetDelete");
    EXPECT_EQ(g.Rows(), 0);
    EXPECT_EQ(Status(*f, "StatusRecord"), "Record 0 of 0");
    testkit::SaveScreenshot(f.get(), "Hobrisk_frmCategory");
}

TEST_F(Editor, MovesStopAtTheEnds) {
    for (int i = 1; i <= 3; ++i) Exec("INSERT INTO Category VALUES (?, ?)", {QString("C%1").arg(i), i});
    auto f = Show<frmCategory>();
    f->SSDBGrid1->SetRow(1);
    // A page down from row 1 of 3 stops at the last row, 2, and MoveFirst goes back to row 0.
    Click(*f, "MoveNextPage");
    EXPECT_EQ(f->SSDBGrid1->Row(), 2);
    Click(*f, "MoveFirst");
    EXPECT_EQ(f->SSDBGrid1->Row(), 0);
    EXPECT_EQ(Status(*f, "StatusRecord"), "Record 1 of 3");
}

TEST_F(Editor, RightTypeDialogTicksAndComposesTheFlag) {
    struct Case {
        int flag;
        int untick;
        bool ok;
        int expect;
    };
    // Each case is the flag, the box to untick (-1 for none), OK or Cancel, and the result: 15
    // less box 4 gives 11, 18 keeps only its bit 2 as 16 has no box, and Cancel keeps 15.
    const Case cases[] = {{15, 4, true, 11}, {0, -1, true, 0}, {18, -1, true, 2}, {15, 4, false, 15}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.flag);
        frmActionRightType d;
        d.SetFlag(k.flag);
        d.Load();
        // Box 0 is ticked and disabled for each flag tried.
        EXPECT_EQ(d.Check1(0)->Value(), 1);
        EXPECT_FALSE(d.Check1(0)->isEnabled());
        if (k.flag == 15) {
            for (int b : {1, 2, 4, 8}) EXPECT_EQ(d.Check1(b)->Value(), 1);
            d.show();
            testkit::SaveScreenshot(&d, "Hobrisk_frmActionRightType");
        }
        if (k.untick > 0) d.Check1(k.untick)->SetValue(0);
        d.Command1_Click(k.ok ? 0 : 1);
        EXPECT_EQ(d.RetVal(), k.ok);
        EXPECT_EQ(d.Flag(), k.expect);
    }
}

TEST_F(Editor, RightTypeButtonWritesTheCellOrRefusesABadValue) {
    Exec("INSERT INTO Category VALUES ('Jobs', 1)");
    Exec("INSERT INTO Action VALUES ('Open', 15, 'Jobs', 1), ('Bad', NULL, 'Jobs', 2)");
    auto f = Show<frmAction>();
    ui::SSDBGrid& g = *f->SSDBGrid1;
    g.SetRow(0);
    g.SetCol(g.Columns().Item(QString("ActionRightType")).Index());
    // The button opens the dialog and waits for it, so a 10 ms timer unticks box 4 and presses OK
    // once it shows; 15 becomes 11 in the cell and, after the save, in the table.
    auto* poll = new QTimer(f.get());
    QObject::connect(poll, &QTimer::timeout, [&f, poll] {
        auto* d = f->findChild<frmActionRightType*>();
        if (!d || !d->isVisible()) return;
        poll->stop();
        d->Check1(4)->SetValue(0);
        d->Command1_Click(0);
    });
    poll->start(10);
    f->SSDBGrid1_BtnClick();
    EXPECT_EQ(g.Columns().Item(QString("ActionRightType")).Value().ToLong(), 11);
    Click(*f, "RecordsetSave");
    EXPECT_EQ(Rows("SELECT ActionRightType FROM Action WHERE ActionName = 'Open'"), QStringList({"11"}));
    // The second row's right type is Null, which the button refuses with an error box titled after
    // the handler.
    g.SetRow(1);
    prompter->QueueMsgBox(rt::vbOK);
    f->SSDBGrid1_BtnClick();
    EXPECT_TRUE(prompter->shown.last().title.endsWith("SSDBGrid1_BtnClick"));
}

// Without a database file the form still opens with an empty grid and a toolbar of 12 commands in
// 5 groups; Unload writes no column position to the layout ini but does write the form's layout
// file.
TEST_F(Editor, MissingDatabaseBuildsBarsAndKeepsTheLayoutFile) {
    QFile::remove(Host(dbName));
    auto f = Show<frmCategory>();
    EXPECT_EQ(f->SSDBGrid1->Rows(), 0);
    EXPECT_EQ(f->DockStudio1->Bar("Toolbar").Count(), 12);
    EXPECT_EQ(f->DockStudio1->Bar("Toolbar").GroupCount(), 5);
    f->Unload();
    EXPECT_TRUE(mdlIniFile::ReadIni(layoutDir + "\\Layout_Hobrisk.ini", "frmCategory", "SSDBGrid1.ColPosition").isEmpty());
    EXPECT_TRUE(QFile::exists(Host(layoutDir + "\\frmCategory.dsl")));
}

TEST_F(Editor, GridLayoutComesBackAndClosingReloadsTheLists) {
    Sample();
    {
        // The width set here is stored on Unload and read back by the next form within 20 units of
        // 2500.
        auto f = Show<frmCategory>();
        f->SSDBGrid1->Columns().Item(QString("Sort")).SetWidth(2500);
        f->Unload();
    }
    auto f = Show<frmCategory>();
    EXPECT_NEAR(f->SSDBGrid1->Columns().Item(QString("Sort")).Width(), 2500, 20);
    f->Unload();

    // The main window offers its save before the editor opens, then reloads.
    auto main = Open();
    // The unsaved group Test makes ActionShow ask to save first, answered No; as ActionShow waits
    // for the editor, a timer closes it after 50 ms, and the reload from the database brings
    // "Later" in and drops Test.
    prompter->QueueText("InputBox", "Test");
    main->AddGroup();
    prompter->QueueMsgBox(rt::vbNo);
    QTimer::singleShot(50, [&main] {
        if (auto* e = main->findChild<frmAction*>()) e->Unload();
    });
    Exec("INSERT INTO Action VALUES ('Later', 1, 'Jobs', 9)");
    main->ActionShow();
    EXPECT_EQ(prompter->shown.last().text, "Save the changed rights to the database?");
    EXPECT_NE(main->PropertiesList2->Model().Find("Later"), nullptr);
    EXPECT_EQ(main->PropertiesList1->Model().Find("[Test]"), nullptr);
}

// Renaming AddIns to "jobs" clashes with Jobs though the case differs; the save shows one error
// box, keeps the edit pending in the grid and the table unchanged, and a free name then saves.
TEST_F(Editor, ADuplicateNameShowsTheKeyErrorAndStaysPending) {
    Exec("INSERT INTO Category VALUES ('Jobs', 1), ('AddIns', 2)");
    auto f = Show<frmCategory>();
    ui::SSDBGrid& g = *f->SSDBGrid1;
    g.SetRow(1);
    g.Columns().Item(QString("CategoryName")).SetValue(QString("jobs"));
    prompter->QueueMsgBox(rt::vbOK);
    Click(*f, "RecordsetSave");
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_TRUE(prompter->shown[0].text.startsWith("3022")) << prompter->shown[0].text.toStdString();
    EXPECT_TRUE(g.DataChanged());
    EXPECT_EQ(g.Columns().Item(QString("CategoryName")).Value().ToString(), "jobs");
    EXPECT_EQ(Rows("SELECT CategoryName FROM Category ORDER BY Sort"), QStringList({"Jobs", "AddIns"}));
    g.Columns().Item(QString("CategoryName")).SetValue(QString("Tools"));
    Click(*f, "RecordsetSave");
    EXPECT_EQ(Rows("SELECT CategoryName FROM Category ORDER BY Sort"), QStringList({"Jobs", "Tools"}));
}
