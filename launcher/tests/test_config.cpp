// The program configuration window on real files: first start with the
// detectors, the grid and its drop-downs, the command bars and their layout
// file, the row-update check, delete, copy, find, sort and the save question.
#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "ConfigFixture.h"
#include "lib/mdlIniFile.h"
#include "platform/testkit/TestKit.h"
#include "platform/ui/DropDown.h"
#include "platform/ui/FormScript.h"

namespace {

using Config = ConfigTest;

TEST_F(Config, FirstStartDetectsSavesAndShowsTheFullWindow) {
    dir.Write("registry.reg",
              "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Autodesk\\AutoCAD LT\\R9\\LT:409]\r\n"
              "\"ProductId\"=\"LT-9001\"\r\n\"AcadLocation\"=\"D:\\\\Lt\"\r\n");
    dir.Write("d/Lt/aclt.exe", "");
    ASSERT_FALSE(QFile::exists(programsFile()));
    launcher::frmMain& f = open();
    EXPECT_TRUE(boxes().isEmpty());
    // the detectors in the table's order; the list is saved and the key reset
    EXPECT_EQ(rows(), (QStringList{"Word|Word||1||Word.Application", "Excel|Excel||1||Excel.Application",
                                   "AcLt_R9|AcLt|D:\\Lt\\aclt.exe \"$(FullFile)\"|1|AutoCAD LT|",
                                   "Inventor|Inventor||1||Inventor.Application", "SolidEdge|SolidEdge||1||SolidEdge.Application",
                                   "SolidWorks|SolidWorks||1||SldWorks.Application"}));
    EXPECT_TRUE(testkit::ReadAll(programsFile()).contains("<Key>AcLt_R9</Key>"));
    EXPECT_EQ(mdlIniFile::ReadIni(settingsFolder + "\\Tavrel.ini", "Tavrel", "AutoConfig"), "0");
    EXPECT_FALSE(f.Modified());
    EXPECT_EQ(f.Caption(), "Tavrel - Program configuration");

    // six columns; drop-downs without Outlook and without style 5; three cell buttons
    const ui::GridColumns& cols = grid().Columns();
    QStringList names, captions;
    for (int c = 0; c < cols.Count(); ++c) {
        names << cols[c].Name();
        captions << cols[c].Caption();
    }
    EXPECT_EQ(names, (QStringList{"Key", "ProgramType", "Path", "WinStyle", "Title", "ClassName"}));
    EXPECT_EQ(captions,
              (QStringList{"Key", "Program type", "Start command", "Window style", "Window title", "Automation class"}));
    QStringList types, styles;
    for (int r = 0; r < f.SSDBDropDown1[0]->Rows(); ++r)
        types << f.SSDBDropDown1[0]->List().ValueOf(r) + "=" + f.SSDBDropDown1[0]->List().DisplayOf(r);
    for (int r = 0; r < f.SSDBDropDown1[1]->Rows(); ++r) styles << f.SSDBDropDown1[1]->List().ValueOf(r);
    EXPECT_EQ(types, (QStringList{"Word=Word", "Excel=Excel", "AcLt=AutoCAD LT", "Acad=AutoCAD", "Inventor=Inventor",
                                  "SolidEdge=Solid Edge", "SolidWorks=SolidWorks", "MasterCam=Mastercam", "TopSolid=TopSolid"}));
    EXPECT_EQ(styles, (QStringList{"0", "1", "2", "3", "4", "6"}));
    EXPECT_EQ(cols["ProgramType"].DropDown(), f.SSDBDropDown1[0]);
    EXPECT_EQ(cols["WinStyle"].DropDown(), f.SSDBDropDown1[1]);
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(cols[c].Style(), c == 2 || c == 4 || c == 5 ? ui::ssStyleEditButton : ui::ssStyleEdit) << c;

    // the command bars as built: 23 commands with their strip cells, 14 groups, two shortcuts
    ui::DockStudio& d = *f.DockStudio1;
    ui::DsCommandBar& tb = d.Bar("tbStandard");
    ASSERT_EQ(tb.Count(), 23);
    EXPECT_EQ(tb.GroupCount(), 14);
    EXPECT_EQ(tb.DockPosition(), ui::dsDockTop);
    EXPECT_EQ(d.PictureCount(), 23);
    EXPECT_FALSE(d.Picture("AddIn").isNull());
    QStringList keys;
    for (int i = 0; i < tb.Count(); ++i) keys << (tb.GroupStart(i) ? "|" : "") + tb.CommandKey(i);
    EXPECT_EQ(keys.join(','),
              "Help,|MoveFirst,MovePreviousPage,MovePrevious,MoveNext,MoveNextPage,MoveLast,|RecordsetCopy,"
              "|RecordsetSave,|RecordsetDelete,|RecordsetSelectAll,|OrderByAsc,OrderByDesc,|FilterRemove,"
              "|Find,|FindNext,|Restore,|Load,Import,Save,|AddIn,Machine,|Exit");
    ASSERT_EQ(d.Command("Find").Shortcuts().size(), 1);
    EXPECT_EQ(d.Command("Find").Shortcuts()[0].shift, 2);
    EXPECT_EQ(d.Command("Find").Shortcuts()[0].keyCode, 70);
    EXPECT_EQ(d.Command("FindNext").Shortcuts()[0].shift, 0);
    EXPECT_EQ(d.Command("FindNext").Shortcuts()[0].keyCode, 114);
    EXPECT_EQ(d.Command("AddIn").Caption(), "Export to the job manager's add-in list");
    ui::DsCommandBar& sb = d.Bar("StatusBar");
    ASSERT_EQ(sb.Count(), 2);
    EXPECT_EQ(sb.CommandKey(0), "StatusRecord");
    EXPECT_EQ(sb.CommandKey(1), "StatusRecordSelected");

    // the status texts follow the grid through the one-shot timer
    EXPECT_EQ(status("StatusRecord"), "Program 1 of 6");
    EXPECT_EQ(status("StatusRecordSelected"), "0 selected");
    grid().SetRow(2);
    click("RecordsetSelectAll");
    settle();
    EXPECT_EQ(status("StatusRecord"), "Program 3 of 6");
    EXPECT_EQ(status("StatusRecordSelected"), "6 selected");
    grid().SelBookmarks().RemoveAll();
    grid().SetRow(0);
    settle();
    testkit::SaveScreenshot(&f, "launcher_frmMain");

    // a later start with AutoConfig=1 and a list imports nothing but resets the key
    closeWindow();
    settingsIni("[Tavrel]\nCountry=044\nAutoConfig=1\n");
    const QByteArray saved = testkit::ReadAll(programsFile());
    open();
    EXPECT_EQ(testkit::ReadAll(programsFile()), saved);
    EXPECT_EQ(mdlIniFile::ReadIni(settingsFolder + "\\Tavrel.ini", "Tavrel", "AutoConfig"), "0");
}

TEST_F(Config, RowUpdateCheckRefusesEmptyAndTakenKeysAndMovesRenamedPrograms) {
    programsXml(threeRows());
    open();
    ui::SSDBGrid& g = grid();
    ui::Column& key = g.Columns()["Key"];
    // an empty key, or a key another row has in any case: the edit is cancelled silently
    for (const char* k : {"", "excel", "ACAD"}) {
        g.SetRow(0);
        key.SetValue(QString(k));
        EXPECT_FALSE(g.Update()) << k;
        EXPECT_FALSE(g.DataChanged()) << k;
        EXPECT_EQ(rows().value(0), "Word|Word|C:\\Office\\winword.exe \"$(FullFile)\"|1||Word.Application") << k;
    }
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_FALSE(win->Modified());
    EXPECT_EQ(listKeys(), (QStringList{"Word", "Excel", "Acad"}));

    // only the letter case: the stored key stays, the other fields are taken
    g.SetRow(1);
    key.SetValue(QString("EXCEL"));
    g.Columns()["WinStyle"].SetValue(QString("6"));
    ASSERT_TRUE(g.Update());
    EXPECT_EQ(listKeys(), (QStringList{"Word", "Excel", "Acad"}));
    EXPECT_EQ(win->Programs().Item(QString("Excel"))->WinStyle(), 6);
    EXPECT_TRUE(win->Modified());

    // a new key: the program moves to the end of the list, and there after a refill
    g.SetRow(0);
    key.SetValue(QString("Writer"));
    ASSERT_TRUE(g.Update());
    EXPECT_EQ(listKeys(), (QStringList{"Excel", "Acad", "Writer"}));
    EXPECT_EQ(rows().value(0).section('|', 0, 0), "Writer"); // in place until the refill
    click("FilterRemove");
    EXPECT_EQ(rows().value(2).section('|', 0, 0), "Writer");

    // a window style beyond 16 bits is refused with its error and stays open for a correction
    g.SetRow(1);
    g.Columns()["WinStyle"].SetValue(QString("70000"));
    EXPECT_FALSE(g.Update());
    EXPECT_EQ(boxes(), QStringList{"Tavrel / Tavrel / SSDBGrid1_BeforeUpdate|6\r\nOverflow"});
    EXPECT_TRUE(g.DataChanged());
    g.Columns()["WinStyle"].SetValue(QString("2"));
    EXPECT_TRUE(g.Update());
    EXPECT_EQ(win->Programs().Item(QString("Acad"))->WinStyle(), 2);
}

TEST_F(Config, AProgramWithoutAKeyKeepsItsPlaceAndGoesWhenRenamedOrDeleted) {
    programsXml(row("Word", "Word") + row("", "Excel", "C:\\Office\\excel.exe", 3) + row("Acad", "Acad") + row("", "Inventor"));
    open();
    // the empty key keeps its fields in their own columns
    EXPECT_EQ(rows().value(1), "|Excel|C:\\Office\\excel.exe|3||");
    // given a key, the program is the same one, not a second
    grid().SetRow(1);
    grid().Columns()["Key"].SetValue(QString("Excel"));
    ASSERT_TRUE(grid().Update());
    EXPECT_EQ(win->Programs().Count(), 4);
    EXPECT_EQ(listKeys(), (QStringList{"Word", "Acad", "", "Excel"}));
    // deleted without a key, it is gone from the list too
    click("FilterRemove");
    EXPECT_EQ(rows().value(2), "|Inventor||1||");
    selectRow(2);
    prompter->QueueMsgBox(rt::vbYes);
    click("RecordsetDelete");
    boxes();
    EXPECT_EQ(listKeys(), (QStringList{"Word", "Acad", "Excel"}));
}

TEST_F(Config, DeleteAsksWithTheCountAndPositionsOnTheNextRow) {
    programsXml(threeRows());
    open();
    ui::SSDBGrid& g = grid();
    // nothing selected: nothing happens, nothing is asked
    g.SetRow(0);
    click("RecordsetDelete");
    EXPECT_EQ(g.Rows(), 3);
    EXPECT_TRUE(boxes().isEmpty());

    // No keeps everything
    selectRow(0);
    prompter->QueueMsgBox(rt::vbNo);
    click("RecordsetDelete");
    EXPECT_EQ(boxes(), QStringList{"Tavrel - Question|Delete the 1 selected program(s) from the list?"});
    EXPECT_EQ(g.Rows(), 3);
    EXPECT_FALSE(win->Modified());

    // Yes on the first row: the new first row is current
    prompter->QueueMsgBox(rt::vbYes);
    click("RecordsetDelete");
    EXPECT_EQ(prompter->shown.last().style & 0xF0, rt::vbQuestion);
    boxes();
    EXPECT_EQ(listKeys(), (QStringList{"Excel", "Acad"}));
    EXPECT_EQ(g.Rows(), 2);
    EXPECT_EQ(g.Row(), 0);
    EXPECT_EQ(g.Columns()["Key"].Text(), "Excel");
    EXPECT_TRUE(win->Modified());
    EXPECT_FALSE(win->Loading());

    // two rows at once, one of them selected before: each counted once in
    // the question, an empty grid after it
    g.SelBookmarks().Add(g.RowBookmark(1));
    click("RecordsetSelectAll");
    prompter->QueueMsgBox(rt::vbYes);
    click("RecordsetDelete");
    EXPECT_EQ(boxes(), QStringList{"Tavrel - Question|Delete the 2 selected program(s) from the list?"});
    EXPECT_EQ(g.Rows(), 0);
    EXPECT_TRUE(listKeys().isEmpty());
    settle();
    EXPECT_EQ(status("StatusRecord"), "Program 0 of 0");
}

TEST_F(Config, CopyTakesTheClockAndIsWrittenWhenCommitted) {
    programsXml(threeRows());
    open();
    struct Case {
        double seconds;
        int row;
        const char* key;
    };
    for (const Case& c : {Case{12 * 3600 + 34 * 60 + 56.52, 0, "Word_45296.52"}, Case{3600.5, 1, "Excel_3600.5"}}) {
        now = c.seconds;
        grid().SetRow(c.row);
        const QString source = rows().value(c.row);
        click("RecordsetCopy");
        EXPECT_TRUE(grid().IsAddItem());
        EXPECT_EQ(grid().Columns()["Key"].Text(), c.key);
        EXPECT_FALSE(win->Programs().IsItem(QString(c.key))); // not before it is committed
        click("RecordsetSave");
        EXPECT_EQ(rows().last(), c.key + source.mid(source.indexOf('|')));
        EXPECT_TRUE(win->Programs().IsItem(QString(c.key)));
    }
    EXPECT_EQ(listKeys(), (QStringList{"Word", "Excel", "Acad", "Word_45296.52", "Excel_3600.5"}));
    EXPECT_TRUE(win->Modified());
    click("Save");
    EXPECT_FALSE(win->Modified());
    EXPECT_TRUE(testkit::ReadAll(programsFile()).contains("<Key>Excel_3600.5</Key>"));
}

TEST_F(Config, FindAsksInTheCurrentColumnAndFindNextMovesOn) {
    programsXml(threeRows());
    open();
    ui::SSDBGrid& g = grid();
    // find next before any find does nothing
    click("FindNext");
    EXPECT_TRUE(boxes().isEmpty());

    g.SetRow(0);
    g.SetCol(2);
    prompter->QueueText("InputBox", "office");
    click("Find");
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_EQ(prompter->shown[0].text, "Start command:");
    EXPECT_EQ(prompter->shown[0].title, "Find");
    boxes();
    struct Hit {
        int row, start;
    };
    // the current row first, then behind each match, round to the start
    for (const Hit& h : {Hit{0, 3}, Hit{1, 3}, Hit{0, 3}}) {
        EXPECT_EQ(g.Row(), h.row);
        EXPECT_EQ(g.Col(), 2);
        EXPECT_EQ(g.SelStart(), h.start);
        EXPECT_EQ(g.SelLength(), 6);
        click("FindNext");
    }
    // a failed find names the column caption and the text
    prompter->QueueText("InputBox", "zzz");
    click("Find");
    EXPECT_EQ(boxes().last(), "Tavrel - Information|The column 'Start command' holds no 'zzz'.");
    // an empty answer stops
    prompter->QueueText("InputBox", "");
    click("Find");
    EXPECT_EQ(boxes().size(), 1);

    // the keys of the window: Ctrl+F asks in the current column, F3 repeats
    win->activateWindow();
    g.SetRow(0);
    g.SetCol(4);
    prompter->QueueText("InputBox", "excel");
    ui::ScriptKey(g.View(), QStringLiteral("Ctrl+F"));
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_EQ(prompter->shown[0].text, "Window title:");
    boxes();
    EXPECT_EQ(g.Row(), 1);
    ui::ScriptKey(g.View(), QStringLiteral("F3"));
    EXPECT_EQ(g.Row(), 1); // the only match: found again after the round
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(Config, SortingKeepsEditsForTheSaveQuestion) {
    programsXml(threeRows());
    const QByteArray before = testkit::ReadAll(settingsHost + "/Progams.xml");
    open();
    grid().SetRow(1);
    grid().Columns()["Title"].SetValue(QString("Excel 2"));
    ASSERT_TRUE(grid().Update());
    // sorting refills the grid in the key order and keeps the edit marked
    grid().SetCol(0);
    click("OrderByAsc");
    EXPECT_EQ(listKeys(), (QStringList{"Acad", "Excel", "Word"}));
    EXPECT_EQ(rows().value(1).section('|', 4, 4), "Excel 2");
    EXPECT_TRUE(win->Modified());
    click("OrderByDesc");
    EXPECT_EQ(listKeys(), (QStringList{"Word", "Excel", "Acad"}));
    click("FilterRemove");
    EXPECT_TRUE(win->Modified());
    // so closing asks, and No leaves the file as it was
    prompter->QueueMsgBox(rt::vbNo);
    closeWindow();
    EXPECT_EQ(boxes(), QStringList{"Tavrel - Question|The program list was changed.\r\nSave the changes?"});
    EXPECT_EQ(testkit::ReadAll(settingsHost + "/Progams.xml"), before);

    // Load drops edits without a question; Exit with edits asks, Yes saves
    open();
    grid().SetRow(0);
    grid().Columns()["Title"].SetValue(QString("Writer"));
    grid().Update();
    click("Load");
    EXPECT_FALSE(win->Modified());
    EXPECT_EQ(rows().value(0).section('|', 4, 4), "");
    grid().Columns()["Title"].SetValue(QString("Writer"));
    grid().Update();
    prompter->QueueMsgBox(rt::vbYes);
    click("Exit");
    EXPECT_FALSE(win->Loaded());
    EXPECT_EQ(boxes().size(), 1);
    EXPECT_TRUE(testkit::ReadAll(settingsHost + "/Progams.xml").contains("<Title>Writer</Title>"));
}

TEST_F(Config, ADamagedProgramListIsNotOverwritten) {
    programsXml(threeRows());
    open();
    grid().SetRow(0);
    grid().Columns()["Title"].SetValue(QString("Writer"));
    grid().Update();
    const QByteArray damaged = "<?xml version=\"1.0\"?>\n<Tables>Tables<Table>Programs<Row>";
    dir.Write("c/Docs/Marbrin/AddIns/Tavrel/Progams.xml", damaged);
    click("Save");
    const QStringList b = boxes();
    ASSERT_EQ(b.size(), 1);
    EXPECT_TRUE(b[0].startsWith("Tavrel / ")) << b[0].toStdString();
    EXPECT_EQ(testkit::ReadAll(programsFile()), damaged);
    EXPECT_TRUE(win->Modified()); // the edits are still to be saved
}

TEST_F(Config, TheDropDownListsTakeTheWidthsOfTheirColumns) {
    programsXml(threeRows());
    open();
    ui::SSDBGrid& g = grid();
    ui::SSDBDropDown& types = *win->SSDBDropDown1[0];
    ui::SSDBDropDown& styles = *win->SSDBDropDown1[1];
    const int typeCol = g.Columns()["ProgramType"].Index(), styleCol = g.Columns()["WinStyle"].Index();
    // from the start the caption columns are as wide as the grid's columns
    EXPECT_EQ(types.ColumnWidth(1), g.Columns()[typeCol].Width());
    EXPECT_EQ(styles.ColumnWidth(1), g.Columns()[styleCol].Width());
    EXPECT_EQ(types.ColumnWidth(0), 0); // the hidden value column keeps none
    EXPECT_EQ(types.ListWidth(), types.ColumnWidth(1));

    // the user drags the column borders
    QHeaderView* header = g.View()->horizontalHeader();
    header->resizeSection(typeCol, 180);
    EXPECT_EQ(types.ColumnWidth(1), 180 * 15);
    EXPECT_EQ(styles.ColumnWidth(1), g.Columns()[styleCol].Width());
    header->resizeSection(styleCol, 140);
    EXPECT_EQ(styles.ColumnWidth(1), 140 * 15);
    header->resizeSection(g.Columns()["Path"].Index(), 400); // no list of its own
    EXPECT_EQ(types.ColumnWidth(1), 180 * 15);
    EXPECT_EQ(styles.ColumnWidth(1), 140 * 15);

    // the list that opens in the cell is that wide
    g.SetRow(0);
    g.SetCol(typeCol);
    g.View()->edit(g.View()->model()->index(0, typeCol));
    auto* editor = g.View()->findChild<QComboBox*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->view()->minimumWidth(), 180);
    testkit::SaveScreenshot(win.get(), "launcher_frmMain_dropdown");
    g.CancelUpdate();

    // the next start takes the saved widths
    closeWindow();
    open();
    EXPECT_EQ(win->SSDBDropDown1[0]->ColumnWidth(1), 180 * 15);
    EXPECT_EQ(win->SSDBDropDown1[1]->ColumnWidth(1), 140 * 15);
    EXPECT_EQ(testkit::ErrorOf([this] { win->SSDBDropDown1[0]->SetColumnWidth(2, 100); }), 9);
}

// Another user saved the program list since this window read it: the whole
// list would drop that user's program, so Save refuses with the error box,
// the file keeps the other user's list and the edits stay marked unsaved.
TEST_F(Config, AProgramListAnotherUserSavedMeanwhileIsNotOverwritten) {
    programsXml(threeRows());
    open();
    grid().SetRow(0);
    grid().Columns()["Title"].SetValue(QString("Writer"));
    ASSERT_TRUE(grid().Update());
    // the other user, as another Tavrel window does it
    clsPrograms theirs;
    theirs.Load(mdlProperties::ProgramsFile());
    auto p = theirs.NewObject();
    p->SetKey("Mcam");
    p->SetProgramType("Mastercam");
    theirs.Add(p);
    ASSERT_TRUE(theirs.Save(mdlProperties::ProgramsFile()));
    const QByteArray before = testkit::ReadAll(programsFile());
    prompter->QueueMsgBox(rt::vbOK);
    click("Save");
    const QStringList b = boxes();
    ASSERT_EQ(b.size(), 1);
    EXPECT_TRUE(b[0].contains("|75\r\n")) << b[0].toStdString();
    EXPECT_EQ(testkit::ReadAll(programsFile()), before);
    EXPECT_TRUE(win->Modified());
    // Loaded again, the list has both; a save then goes through.
    click("Load");
    EXPECT_FALSE(win->Modified());
    EXPECT_EQ(listKeys(), (QStringList{"Word", "Excel", "Acad", "Mcam"}));
    grid().SetRow(0);
    grid().Columns()["Title"].SetValue(QString("Writer"));
    ASSERT_TRUE(grid().Update());
    click("Save");
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_FALSE(win->Modified());
    const QByteArray after = testkit::ReadAll(programsFile());
    EXPECT_TRUE(after.contains("<Title>Writer</Title>"));
    EXPECT_TRUE(after.contains("<Key>Mcam</Key>"));
}

TEST_F(Config, CommandBarLayoutIsWrittenOnCloseAndLoadedInsteadOfBuilt) {
    programsXml(threeRows());
    const QString layout = settingsHost + "/Layout/frmMain.dsl";
    open();
    EXPECT_FALSE(QFile::exists(layout));
    closeWindow();
    ASSERT_TRUE(QFile::exists(layout));
    // a command the file lacks does not come back: the file, not the build, gives the bars
    QJsonObject o = QJsonDocument::fromJson(testkit::ReadAll(layout)).object();
    ASSERT_FALSE(o.isEmpty());
    QJsonArray cmds = o["commands"].toArray();
    for (int i = 0; i < cmds.size(); ++i)
        if (cmds[i].toObject()["key"].toString() == "Exit" || cmds[i].toObject()["name"].toString() == "Exit") cmds.removeAt(i--);
    o["commands"] = cmds;
    QJsonArray bars = o["bars"].toArray();
    for (int b = 0; b < bars.size(); ++b) {
        QJsonObject bar = bars[b].toObject();
        QJsonArray items = bar["items"].toArray();
        for (int i = 0; i < items.size(); ++i)
            if (items[i].toObject()["key"].toString() == "Exit") items.removeAt(i--);
        bar["items"] = items;
        bars[b] = bar;
    }
    o["bars"] = bars;
    dir.Write("c/Docs/Marbrin/AddIns/Tavrel/Layout/frmMain.dsl", QJsonDocument(o).toJson());
    open();
    EXPECT_EQ(win->DockStudio1->FindCommand("Exit"), nullptr);
    EXPECT_NE(win->DockStudio1->FindCommand("AddIn"), nullptr);
    settle();
    EXPECT_EQ(status("StatusRecord"), "Program 1 of 3");
    // Restore docks the toolbar at its standard place again
    win->DockStudio1->Bar("tbStandard").SetDockPosition(ui::dsDockLeft);
    click("Restore");
    EXPECT_EQ(win->DockStudio1->Bar("tbStandard").DockPosition(), ui::dsDockTop);
    closeWindow();

    // a damaged file: the standard bars, silently
    dir.Write("c/Docs/Marbrin/AddIns/Tavrel/Layout/frmMain.dsl", "{ not a layout");
    open();
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(win->DockStudio1->Bar("tbStandard").Count(), 23);
    EXPECT_NE(win->DockStudio1->FindCommand("Exit"), nullptr);
}

} // namespace
