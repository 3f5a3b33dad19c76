// The transfer import window over a real job database: listing and machine
// proposal, the Modus and row filters, removal, the command bars, the
// progress pane and the settings window.
#include "TransferFixture.h"

#include <QComboBox>

#include "addins/transfer/mdlErpConfig.h"
#include "lib/frmErpConfig.h"
#include "platform/ui/DockStudio.h"
#include "platform/ui/PropertiesList.h"

using Selvath::frmErp;

// Tests frmErp's listing and machine proposal, the Modus filter from the settings, the row filter
// kept in the host ini, the removal of groups, the command bars and progress pane, and the
// settings dialog. Group writes one transfer row per call, and Keys reads the key column
// (Objekt_Version_Modus) in grid order. Before any action that raises a box, the tests queue the
// prompter's answer, then compare the boxes shown.
class TransferWindow : public TransferFixture {
public:
    // Only the group, object, version, Modus and name are set; every other field keeps the Row's
    // defaults.
    void Group(int gruppe, const QString& objekt, const QString& version, int modus, const QString& name = "Ann") {
        Row r;
        r.gruppe = gruppe;
        r.objekt = objekt;
        r.version = version;
        r.modus = modus;
        r.name = name;
        Transfer(r);
    }
    static QStringList Keys(ui::SSDBGrid& g) {
        QStringList out;
        for (int i = 0; i < g.Rows(); ++i) out << g.Columns()["Filename"].CellText(g.RowBookmark(i));
        return out;
    }
};

// Rows of one group are listed once, sorted by key; not-ready rows and rows that already have a
// MarbrinID are left out. The machine is the first one whose kind matches the Modus; when no
// machine has that kind, the host's current job's machine is used.
TEST_F(TransferWindow, ReadyGroupsAreListedOnceWithTheirProposedMachine) {
    Group(1, "4711", "B", 2);
    // A second row of the same group adds no grid row.
    Group(1, "4711", "B", 2); // a second row of the same group
    Group(2, "4711", "A", 1);
    Group(3, "5000", "A", 3);
    Group(4, "6000", "A", 4);
    Row notReady;
    notReady.objekt = "7000";
    notReady.ready = 0;
    Transfer(notReady);
    Row imported;
    imported.objekt = "8000";
    imported.marbrin = "J1";
    Transfer(imported);
    Exec("UPDATE MACHINE SET Machineextra01 = NULL WHERE Machine = 'M1'"); // Null counts as kind 1
    Job("J0");
    // J0's machine M2 becomes the default machine, used for Modus 4, for which no machine kind
    // exists.
    Exec("UPDATE Data SET Machine = 'M2' WHERE Filename = 'J0'");
    OpenHost("J0");
    frmErp f;
    f.Load();
    ui::SSDBGrid& g = *f.SSDBGrid1;
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join('\n').toStdString();
    // 7000 (not ready) and 8000 (already imported) are missing.
    EXPECT_EQ(Keys(g), (QStringList{"4711_A_1", "4711_B_2", "5000_A_3", "6000_A_4"}));
    EXPECT_EQ(RowText(g, 1), "1|P7|4711|B|2|Ann|4711_B_2|M2");
    EXPECT_EQ(g.Columns()["machine"].CellText(g.RowBookmark(0)), "M1");
    EXPECT_EQ(g.Columns()["machine"].CellText(g.RowBookmark(2)), "M3");
    // no machine of kind 4: the host's current job's machine
    EXPECT_EQ(f.DefaultMachine(), "M2");
    EXPECT_EQ(g.Columns()["machine"].CellText(g.RowBookmark(3)), "M2");
    // GruppeID and PDMID are hidden, and Objekt is shown under the caption "Object".
    EXPECT_FALSE(g.Columns()["GruppeID"].Visible());
    EXPECT_FALSE(g.Columns()["PDMID"].Visible());
    EXPECT_EQ(g.Columns()["Objekt"].Caption(), "Object");
    EXPECT_EQ(f.DockStudio1->Command("StatusRecord").Text(), "Row 1 of 4");
    f.show();
    QApplication::processEvents();
    testkit::SaveScreenshot(&f, "Selvath_frmErp");
    f.Unload();
}

// The Filter setting lists Modus numbers separated by commas; blanks around them are allowed, and
// an empty filter lists every Modus. Anything other than whole numbers, such as SQL text or "x",
// lists nothing and raises one box naming [General] Filter.
TEST_F(TransferWindow, TheModusFilterIsBoundAndMustHoldWholeNumbers) {
    for (int m = 1; m <= 4; ++m) Group(m, "O", "V", m);
    OpenHost();
    struct Case {
        const char* filter;
        QStringList keys;
        bool refused;
    };
    const QList<Case> cases = {
        {"1,2", {"O_V_1", "O_V_2"}, false}, {" 4 ", {"O_V_4"}, false}, {"", {"O_V_1", "O_V_2", "O_V_3", "O_V_4"}, false},
        {"1) OR (1=1", {}, true},           {"1,x", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        Set("Filter", c.filter);
        prompter->shown.clear();
        // Only a refused filter raises a box, so only then is an OK queued.
        if (c.refused) prompter->QueueMsgBox(rt::vbOK);
        frmErp f;
        f.Load();
        EXPECT_EQ(Keys(*f.SSDBGrid1), c.keys);
        if (c.refused) {
            ASSERT_EQ(prompter->shown.size(), 1);
            EXPECT_TRUE(prompter->shown[0].text.contains("[General] Filter")) << Boxes().join('\n').toStdString();
        } else {
            EXPECT_TRUE(prompter->shown.isEmpty());
        }
        f.Unload();
    }
}

// "Column;pattern" matches the whole value, with * and ? as wildcards and without regard to case.
// "47*" gives 4711 and 4799, and "a?c" gives ABC but not abcd. A column with no pattern lists
// nothing.
TEST_F(TransferWindow, TheRowFilterMatchesWholeValuesAndIsKeptInTheHostSettings) {
    Group(1, "4711", "A", 1, "ABC");
    Group(2, "4799", "A", 1, "abcd");
    Group(3, "5000", "A", 1, "xyz");
    OpenHost();
    {
        frmErp f;
        f.Load();
        EXPECT_EQ(f.DockStudio1->Command("StatusFilter").Text(), "No filter");
        f.SetRecordFilter("Objekt;47*");
        f.ErpRecordsShow();
        EXPECT_EQ(Keys(*f.SSDBGrid1), (QStringList{"4711_A_1", "4799_A_1"}));
        f.SetRecordFilter("Name;a?c");
        f.ErpRecordsShow();
        EXPECT_EQ(Keys(*f.SSDBGrid1), QStringList{"4711_A_1"});
        f.SetRecordFilter("Name");
        f.ErpRecordsShow();
        EXPECT_EQ(f.SSDBGrid1->Rows(), 0);
        EXPECT_EQ(f.DockStudio1->Command("StatusRecord").Text(), "Row 0 of 0");
        // the Modus column explains its numbers in the prompt
        f.SetRecordFilter({});
        f.ErpRecordsShow();
        // Column 4 is Modus, whose input prompt explains the numbers; the answer "1" keeps all
        // three rows.
        f.SSDBGrid1->SetCol(4);
        prompter->QueueText("InputBox", "1");
        f.FilterShow();
        EXPECT_TRUE(prompter->shown.last().text.contains("contour group"));
        EXPECT_EQ(f.SSDBGrid1->Rows(), 3);
        // With FilterAppendix set, the stored pattern gains a trailing *, so "Name;a" is saved as
        // "Name;a*".
        Set("FilterAppendix", "1");
        f.SetRecordFilter("Name;a");
        f.Unload();
    }
    EXPECT_EQ(mdlIniFile::ReadIni(hostIni, "frmErp", "Filter"), "Name;a*");
    frmErp f;
    f.Load();
    // The saved filter "Name;a*" is applied on load and matches ABC and abcd.
    EXPECT_EQ(Keys(*f.SSDBGrid1), (QStringList{"4711_A_1", "4799_A_1"}));
    EXPECT_EQ(f.DockStudio1->Command("StatusFilter").Text(), "Filter active");
    f.DockStudio1_CommandClick("filterremove");
    EXPECT_EQ(mdlIniFile::ReadIni(hostIni, "frmErp", "Filter"), "");
    // Removing the filter keeps the key in the host ini with an empty value and a CRLF line end.
    EXPECT_TRUE(testkit::ReadAnsi(Host(hostIni)).contains("Filter=\r\n"));
    EXPECT_EQ(f.SSDBGrid1->Rows(), 3);
    f.Unload();
}

// A_1_1 and A_1_2 share GruppeID 1, and B has an extra, already imported row. Removing the
// selected A_1_1 and B_1_1 deletes every B row, the imported one included, but keeps A_1_2.
TEST_F(TransferWindow, RemovalDeletesAllRowsOfTheSelectedGroupsOnly) {
    Group(1, "A", "1", 1);
    Group(1, "A", "1", 2); // same GruppeID, another Modus
    Group(2, "B", "1", 1);
    Row done;
    done.gruppe = 2;
    done.objekt = "B";
    done.version = "1";
    done.marbrin = "OLD";
    Transfer(done);
    Group(3, "C", "1", 1);
    OpenHost();
    frmErp f;
    f.Load();
    ui::SSDBGrid& g = *f.SSDBGrid1;
    ASSERT_EQ(Keys(g), (QStringList{"A_1_1", "A_1_2", "B_1_1", "C_1_1"}));
    // no selection: no question
    f.DockStudio1_CommandClick("RecordRemove");
    EXPECT_TRUE(prompter->shown.isEmpty());
    EXPECT_EQ(f.DockStudio1->Command("StatusProgress").Max(), 1);
    g.SelBookmarks().Add(g.RowBookmark(0));
    g.SelBookmarks().Add(g.RowBookmark(2));
    // Answering No deletes nothing: all five rows remain.
    prompter->QueueMsgBox(rt::vbNo);
    f.DockStudio1_CommandClick("RecordRemove");
    EXPECT_EQ(Value("SELECT Count(*) FROM transfer"), "5");
    prompter->QueueMsgBox(rt::vbYes);
    f.DockStudio1_CommandClick("RecordRemove");
    EXPECT_EQ(Value("SELECT Count(*) FROM transfer WHERE GruppeID = 2"), "0");
    EXPECT_EQ(Value("SELECT Count(*) FROM transfer WHERE GruppeID = 1 AND Modus = 2"), "1");
    EXPECT_EQ(Keys(g), (QStringList{"A_1_2", "C_1_1"}));
    f.Unload();
}

// The tool bar's ten commands and their group starts, and the four status items with the progress
// pane third. After ProgressInit(2), three steps read 1, 2, 0, so the pane starts again after its
// maximum. "ERPIMPORT" in upper case still runs, and on an empty list counts as success.
TEST_F(TransferWindow, TheCommandBarTheProgressPaneAndTheSavedArrangement) {
    OpenHost();
    {
        frmErp f;
        f.Load();
        ui::DsCommandBar& bar = f.DockStudio1->Bar("tbTools");
        QStringList keys, groups;
        for (int i = 0; i < bar.Count(); ++i) {
            keys << bar.CommandKey(i);
            if (bar.GroupStart(i)) groups << bar.CommandKey(i);
        }
        EXPECT_EQ(keys, (QStringList{"ErpConfig", "ErpLoad", "ErpMachine", "RecordSave", "RecordSelect", "RecordRemove",
                                     "FilterOpen", "FilterRemove", "ErpImport", "Exit"}));
        EXPECT_EQ(groups, (QStringList{"ErpLoad", "ErpMachine", "FilterOpen", "ErpImport", "Exit"}));
        ui::DsCommandBar& status = f.DockStudio1->Bar("StatusBar");
        ASSERT_EQ(status.Count(), 4);
        EXPECT_EQ(status.CommandKey(2), "StatusProgress");
        EXPECT_EQ(f.DockStudio1->Command("StatusRecord").Text(), "Row 0 of 0");
        f.ProgressInit(2);
        QStringList values;
        for (int i = 0; i < 3; ++i) {
            f.ProgressStep(QString("job %1").arg(i));
            values << QString::number(f.DockStudio1->Command("StatusProgress").Value());
        }
        EXPECT_EQ(values, (QStringList{"1", "2", "0"}));
        EXPECT_EQ(f.DockStudio1->Command("StatusProgress").Text(), "job 2");
        // an empty list imports nothing and counts as success
        f.DockStudio1_CommandClick("ERPIMPORT");
        EXPECT_TRUE(f.RetVal());
    }
    // The form's arrangement file exists once the first form has gone.
    const QString dsl = mdlProperties::GetLayoutPath() + "frmErp.dsl";
    ASSERT_TRUE(QFile::exists(Host(dsl)));
    {
        // with the arrangement present, the picture strip is not needed
        QFile::rename(Host(install + "\\ResPic\\tb_24x24.bmp"), Host(install + "\\ResPic\\hidden.bmp"));
        frmErp f;
        f.Load();
        EXPECT_TRUE(prompter->shown.isEmpty()) << Boxes().join('\n').toStdString();
        EXPECT_EQ(f.DockStudio1->Bar("tbTools").Count(), 10);
        f.Unload();
    }
    // With the arrangement removed as well, the loader shows one error box and builds no bars. The
    // grid still lists its row, and ProgressStep does nothing.
    QFile::remove(Host(dsl));
    prompter->QueueMsgBox(rt::vbOK);
    Group(1, "A", "1", 1);
    frmErp f;
    f.Load();
    EXPECT_EQ(prompter->shown.size(), 1); // the loader's error
    EXPECT_EQ(f.DockStudio1->BarCount(), 0);
    EXPECT_EQ(f.SSDBGrid1->Rows(), 1);
    f.ProgressStep("no pane"); // without effect
    f.Unload();
}

// A failed reload keeps the rows from the last good load: first because of two groups with the
// same key, then because the transfer table is missing.
TEST_F(TransferWindow, LoadFailuresKeepTheFormerRows) {
    Group(1, "A", "1", 1);
    OpenHost();
    frmErp f;
    f.Load();
    ASSERT_EQ(f.SSDBGrid1->Rows(), 1);
    // two groups with one key: the load stops there, the grid is not refreshed
    Group(2, "A", "1", 1);
    Group(3, "B", "1", 1);
    prompter->QueueMsgBox(rt::vbOK);
    prompter->QueueMsgBox(rt::vbOK);
    f.ErpRecordsLoad();
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_TRUE(prompter->shown[0].title.endsWith("ErpRecordsLoad"));
    EXPECT_EQ(f.SSDBGrid1->Rows(), 1);
    // The dropped table makes the next load fail with a second box.
    Selvath::JobDatabase()->Execute("DROP TABLE transfer");
    f.ErpRecordsLoad();
    EXPECT_EQ(prompter->shown.size(), 2);
    EXPECT_EQ(f.SSDBGrid1->Rows(), 1);
    f.Unload();
}

// The settings dialog lists General with Folder, NumberFormat, Copy and Filter. Copy is offered as
// Move or Copy, and the stored 1 shows as "Copy". Choosing Move saves 0, and FilterAppendix, which
// the list does not show, is kept in the file.
TEST_F(TransferWindow, TheSettingsWindowShowsTheCopyChoiceByItsText) {
    Settings("Folder=D:\\Pdm\nCopy=1\nFilterAppendix=1\n");
    OpenHost();
    frmErp f;
    f.Load();
    frmErpConfig dialog(Selvath::ErpConfigSpec(), &f);
    dialog.Load();
    ui::PropertiesList& list = *dialog.PropertiesList1;
    QStringList keys;
    for (int i = 0; i < list.Count(); ++i) keys << list.Item(i).Key();
    EXPECT_EQ(keys, (QStringList{"General", "General_Folder", "General_NumberFormat", "General_Copy", "General_Filter"}));
    ui::PropertyItem& copy = *list.Find("General_Copy");
    EXPECT_EQ(copy.Choices(), (QStringList{"Move", "Copy"}));
    EXPECT_EQ(rt::CStr(copy.Value()), "1");
    QApplication::processEvents(); // replaced editors go
    QComboBox* combo = nullptr;
    // The Copy editor is taken to be the combo box with exactly two entries.
    for (QComboBox* c : list.findChildren<QComboBox*>())
        if (c->count() == 2) combo = c;
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), "Copy");
    EXPECT_EQ(dialog.DockStudio1->Bar("tbTools").Count(), 2);
    dialog.show();
    QApplication::processEvents();
    testkit::SaveScreenshot(&dialog, "Selvath_frmErpConfig");
    combo->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a user's
    // choice would.
    emit combo->activated(0);
    list.Find("General_Filter")->SetValue("1,2");
    dialog.DockStudio1_CommandClick("RecordSave");
    // After RecordSave the dialog's RetVal reads -1.
    EXPECT_EQ(dialog.RetVal(), -1);
    EXPECT_EQ(mdlIniFile::ReadIni(ini, "General", "Copy"), "0");
    EXPECT_EQ(mdlIniFile::ReadIni(ini, "General", "Filter"), "1,2");
    EXPECT_EQ(mdlIniFile::ReadIni(ini, "General", "FilterAppendix"), "1");
    dialog.Unload();
    f.Unload();
}
