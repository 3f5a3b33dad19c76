// The import window over a real job database, the host's grid and data
// control and real order folders: gathering, mapping, filters, machine
// assignment, the import with its protocol, the command bars and layout.
#include "ErpFixture.h"

#include "lib/mdlSSDataWidgets.h"
#include "platform/ui/DockStudio.h"
#include "platform/ui/DropDown.h"
#include "platform/ui/Grid.h"

using Dornik::frmErp;

namespace {

// Splits the ANSI protocol on CRLF and drops empty lines, so a trailing line break adds no entry.
QStringList Lines(const QString& hostFile) {
    return testkit::ReadAnsi(hostFile).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

} // namespace

// Each test calls OpenHost itself after arranging host settings and rows, since the window reads
// them at Load.
class ErpWindow : public ErpFixture {};

TEST_F(ErpWindow, OrdersOfBothFoldersBecomeRowsWithTheirMappedValues) {
    // J1 sits on M2 and the host grid stands on it below, so M2 becomes the default machine for
    // orders without a Machine key.
    Job("J1", "M2");
    // Mapping keys spelled in lower case give the window columns those very names; Number is
    // mapped but gets no column.
    Set("Field", "programnumber", "[Order]Program");
    Set("Field", "machine", "[Order]Machine");
    Set("Field", "Material", "[Order]Material");
    Set("Field", "Name", "DEFAULT");
    Set("Field", "Number", "[Order]Number");
    // A1.TIF and a1.ini join into one row spelled as the graphic; notes.txt is skipped, its
    // extension not being tif.
    Graphic("A1.TIF");
    Order("a1.ini", "[Order]\nProgram=P-1\nMaterial=ST37\nNumber=9\n");
    Order("B2.ini", "[Order]\nMachine=M1\n");
    Graphic("C3.tif");
    dir.Write("d/Erp/Graphic/notes.txt", "x");
    OpenHost("J1");
    frmErp f;
    f.Load();
    ui::SSDBGrid& g = *f.SSDBGrid1;
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join('\n').toStdString();
    // the host's Number column never becomes a window column, even when mapped
    EXPECT_EQ(ColumnNames(g), (QStringList{"graphic", "ini", "filename", "programnumber", "machine", "Name", "Material"}));
    EXPECT_EQ(g.Columns()["filename"].Caption(), "File name");
    ASSERT_EQ(g.Rows(), 3);
    // the key missing in the order's INI file: the host job's machine
    EXPECT_EQ(RowText(g, 0), "1|1|A1|P-1|M2|DEFAULT|ST37");
    // Traced: B2 has an INI file without Program, so programnumber shows the order's own name, and
    // its Machine=M1 wins over the default; C3 has no INI file, so it takes the default M2.
    EXPECT_EQ(RowText(g, 1), "0|1|B2|B2|M1|DEFAULT|");
    EXPECT_EQ(RowText(g, 2), "1|0|C3|C3|M2|DEFAULT|");
    EXPECT_EQ(f.DefaultMachine(), "M2");
    // a typed key would reach the file paths and the job key
    EXPECT_TRUE(g.Columns()["filename"].Locked());
    // The machine drop-down lists the two machines of the job database.
    EXPECT_EQ(g.Columns()["machine"].DropDown()->Rows(), 2);
    f.show();
    QApplication::processEvents();
    testkit::SaveScreenshot(&f, "Dornik_frmErp");
    f.Unload();
}

TEST_F(ErpWindow, WithoutGraphicFolderOrHostJobTheIniFilesAndTheFirstMachineServe) {
    // This folder does not exist, so only INI files become rows; with no host job, the first
    // machine M1 fills X1, which lacks a Machine key.
    Set("Graphic", "Folder", "D:\\Erp\\Missing");
    Set("Field", "machine", "[Order]Machine");
    Order("X1.ini", "[Order]\n");
    Order("X2.ini", "[Order]\nMachine=M2\n");
    // An empty Filter in [frmErp] of the host settings file means no filter.
    HostIni("\n[frmErp]\nFilter=\n");
    OpenHost();
    frmErp f;
    f.Load();
    ui::SSDBGrid& g = *f.SSDBGrid1;
    ASSERT_EQ(g.Rows(), 2);
    EXPECT_EQ(RowText(g, 0), "0|1|X1|X1|M1");
    EXPECT_EQ(g.Columns()["machine"].CellText(g.RowBookmark(1)), "M2");
    EXPECT_EQ(f.DefaultMachine(), "M1");
    f.Unload();
}

TEST_F(ErpWindow, FilterPatternsAppendixAndRemovalGoThroughTheHostSettingsFile) {
    Set("Field", "programnumber", "[Order]Program");
    for (auto [key, program] : {std::pair{"O1", "A10"}, {"O2", "a12"}, {"O3", "B1"}})
        Order(QString(key) + ".ini", QString("[Order]\nProgram=%1\n").arg(program));
    // The filter is "column;pattern"; a1* matches A10 and a12 regardless of case and leaves O3,
    // whose program is B1, out.
    HostIni("\n[frmErp]\nFilter=programnumber;a1*\n");
    OpenHost();
    frmErp f;
    f.Load();
    ui::SSDBGrid& g = *f.SSDBGrid1;
    ASSERT_EQ(g.Rows(), 2);
    EXPECT_EQ(g.Columns()["filename"].CellText(g.RowBookmark(0)), "O1");
    EXPECT_EQ(g.Columns()["filename"].CellText(g.RowBookmark(1)), "O2");
    EXPECT_EQ(f.DockStudio1->Command("StatusFilter").Text(), "Filter active");

    // With FilterAppendix on, a pattern without "*" is stored with one appended, so "b" becomes
    // "b*"; the stored filter takes effect at the next ErpRecordsShow.
    Set("General", "FilterAppendix", "-1");
    f.SetRecordFilter("programnumber;b");
    EXPECT_EQ(mdlIniFile::ReadIni(hostIni, "frmErp", "Filter"), "programnumber;b*");
    f.ErpRecordsShow();
    ASSERT_EQ(g.Rows(), 1);
    EXPECT_EQ(g.Columns()["programnumber"].CellText(g.RowBookmark(0)), "B1");

    // the filter entry takes the current column's value as its default
    g.SetRow(0);
    // Column 3 is programnumber, after graphic, ini and filename; the typed a1 also gets its "*"
    // appended.
    g.SetCol(3);
    prompter->QueueText("InputBox", "a1");
    f.FilterShow();
    EXPECT_EQ(prompter->shown.last().title, "Filter");
    EXPECT_EQ(mdlIniFile::ReadIni(hostIni, "frmErp", "Filter"), "programnumber;a1*");
    EXPECT_EQ(g.Rows(), 2);
    // An empty InputBox answer counts as cancel.
    prompter->QueueText("InputBox", "");
    f.FilterShow(); // cancelled: the filter stays
    EXPECT_EQ(mdlIniFile::ReadIni(hostIni, "frmErp", "Filter"), "programnumber;a1*");

    // FilterRemove empties the stored filter, and all three orders show again.
    f.DockStudio1_CommandClick("FilterRemove");
    EXPECT_EQ(mdlIniFile::ReadIni(hostIni, "frmErp", "Filter"), "");
    EXPECT_EQ(g.Rows(), 3);
    EXPECT_EQ(f.DockStudio1->Command("StatusFilter").Text(), "No filter");
    f.Unload();
}

TEST_F(ErpWindow, BadSettingsAndAMissingDatabaseStopTheLoadWithTheirBox) {
    struct Case {
        const char* name;
        std::function<void(ErpWindow&)> arrange;
        const char* procedure;
        int columns;
    };
    // Each case gives the arrangement, the procedure that must end the box title and the column
    // count left afterwards: the mapping error stops after all 6 columns, a missing host grid at
    // 5, the database cases before any.
    const Case cases[] = {
        {"mapping without ]", [](ErpWindow& t) { t.Set("Field", "Material", "[Order"); }, "ErpRecordsLoad", 6},
        {"no DbName",
         [](ErpWindow& t) {
             t.HostIni("");
             t.SetDbName("");
         },
         "Form_Load", 0},
        {"missing database", [](ErpWindow& t) { t.SetDbName("D:\\Marbrin\\Gone.mdb"); }, "Form_Load", 0},
        {"no data control", [](ErpWindow& t) { addin::AddInState().Data = rt::Variant(); }, "Form_Load", 0},
        {"no host grid", [](ErpWindow& t) { addin::AddInState().SSDBGrid = rt::Variant(); }, "ErpColumnsLoad", 5},
    };
    Order("A1.ini", "[Order]\nMaterial=ST37\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten on every pass, because earlier cases empty DbName or point it at a missing
        // file.
        HostIni({});
        Set("Field", "Material", "[Order]Material");
        OpenHost();
        c.arrange(*this);
        // Answers the error box that Load shows.
        prompter->QueueMsgBox(rt::vbOK);
        {
            frmErp f;
            f.Load();
            ASSERT_FALSE(prompter->shown.isEmpty());
            EXPECT_TRUE(prompter->shown.last().title.endsWith(QString(" / ") + c.procedure))
                << prompter->shown.last().title.toStdString();
            EXPECT_EQ(f.SSDBGrid1->Rows(), 0);
            EXPECT_EQ(f.SSDBGrid1->Columns().Count(), c.columns);
            f.Unload();
        }
        // The same cleanup as TearDown, so the next OpenHost starts from an empty add-in state
        // with no host connection open.
        addin::AddInState() = addin::State();
        grid.reset();
        hostDb->Close();
        hostDb.reset();
        prompter->shown.clear();
    }
}

TEST_F(ErpWindow, RunShowsTheWindowAndAnswersTwoOnlyAfterAnImport) {
    OpenHost();
    Dornik::IFace iface;
    // Queued before Run, which shows the window modally; pressing Import makes Run return 2,
    // pressing Exit makes it return 0.
    ErpFixture::OnWindow("frmErp", [](ui::Form& f) { static_cast<frmErp&>(f).DockStudio1_CommandClick("ErpImport"); });
    EXPECT_EQ(iface.Run(), 2); // an empty grid imports without a question
    ErpFixture::OnWindow("frmErp", [](ui::Form& f) { static_cast<frmErp&>(f).DockStudio1_CommandClick("Exit"); });
    EXPECT_EQ(iface.Run(), 0);
    EXPECT_EQ(iface.Parameters(), "IniFile;Filename;RsData;SSDBGrid;Data");
}

TEST_F(ErpWindow, ANewJobGetsItsFourRowsItsRecordItsGraphicAndAProtocolLine) {
    Set("Field", "programnumber", "[Order]Program");
    Set("Field", "Material", "[Order]Material");
    Set("Field", "Name", "[Order]Name");
    Set("Ini", "Remove", "-1");
    // No machine mapping exists, so A1 goes to M1 and its graphic is copied to M1's job folder;
    // Ini Remove is on, Graphic Remove off.
    Graphic("A1.tif", "drawing A1");
    Order("A1.ini", "[Order]\nProgram=P1\nMaterial=ST37\nName=\n");
    // An apostrophe in the order name must not break the import.
    Order("O'Neil.ini", "[Order]\nProgram=P2\n");
    OpenHost();
    frmErp f;
    f.Load();
    ASSERT_EQ(f.SSDBGrid1->Rows(), 2);
    ASSERT_TRUE(f.ErpImport());
    // A new job also gets one row in each of these four tables, the author from UserId, and
    // Released 0.
    for (const char* table : {"Data", "Electrode", "Extra", "Nest"})
        EXPECT_EQ(Value(QString("SELECT Count(*) FROM %1 WHERE Filename = ?").arg(table), {"A1"}), "1") << table;
    EXPECT_EQ(Value("SELECT Author FROM NCDATA WHERE Filename = ?", {"A1"}), "tester");
    EXPECT_EQ(Value("SELECT Released FROM NCDATA WHERE Filename = ?", {"A1"}), "0");
    EXPECT_EQ(Value("SELECT Machine FROM NCDATA WHERE Filename = ?", {"A1"}), "M1");
    EXPECT_EQ(Value("SELECT ProgramNumber FROM NCDATA WHERE Filename = ?", {"A1"}), "P1");
    EXPECT_EQ(Value("SELECT Material FROM NCDATA WHERE Filename = ?", {"A1"}), "ST37");
    EXPECT_EQ(Value("SELECT Name FROM NCDATA WHERE Filename = ?", {"A1"}), ""); // an empty cell leaves the field
    EXPECT_EQ(Value("SELECT Count(*) FROM NCDATA WHERE Filename = ?", {"O'Neil"}), "1");
    EXPECT_EQ(testkit::ReadAll(Host("D:\\Jobs\\M1\\A1.tif")), "drawing A1");
    EXPECT_FALSE(QFile::exists(Host("D:\\Erp\\Ini\\A1.ini")));
    EXPECT_TRUE(QFile::exists(Host("D:\\Erp\\Graphic\\A1.tif"))); // graphic remove is off
    // One protocol line per imported order, in grid order, starting with the order name and the
    // host's UserId.
    const QStringList lines = Lines(Host("D:\\Erp\\Import.txt"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("A1;tester;")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(";2;2"));
    EXPECT_TRUE(lines[1].startsWith("O'Neil;tester;"));
    EXPECT_TRUE(lines[1].endsWith(";2;0"));
    f.Unload();
}

TEST_F(ErpWindow, AnExistingJobKeepsItsRecordUnlessOverwriteAndKeepsASetMachine) {
    // The existing job carries Material OLD and Name Keep to show which fields a later overwrite
    // touches.
    Job("A1", "M2");
    Exec("UPDATE NCDATA SET Material = 'OLD', Name = 'Keep' WHERE Filename = 'A1'");
    Set("Field", "machine", "[Order]Machine");
    Set("Field", "Material", "[Order]Material");
    Set("Field", "Name", "[Order]Name");
    Set("Graphic", "Remove", "-1");
    Set("Ini", "Remove", "-1");
    Graphic("A1.tif", "new drawing");
    // The order asks for M1, but the job already has M2, so the graphic goes to M2's job folder.
    Order("A1.ini", "[Order]\nMachine=M1\nMaterial=NEW\n");
    OpenHost();
    {
        frmErp f;
        f.Load();
        ASSERT_TRUE(f.ErpImport());
        f.Unload();
    }
    // overwrite off: record mode 0, the graphic still copied, the files removed
    EXPECT_EQ(Value("SELECT Material FROM NCDATA WHERE Filename = 'A1'"), "OLD");
    EXPECT_EQ(Value("SELECT Released FROM NCDATA WHERE Filename = 'A1'"), "1");
    EXPECT_EQ(testkit::ReadAll(Host("D:\\Jobs\\M2\\A1.tif")), "new drawing");
    EXPECT_FALSE(QFile::exists(Host("D:\\Erp\\Graphic\\A1.tif")));
    EXPECT_FALSE(QFile::exists(Host("D:\\Erp\\Ini\\A1.ini")));
    EXPECT_TRUE(Lines(Host("D:\\Erp\\Import.txt")).last().endsWith(";0;2"));

    // overwrite on: filled again, the set machine stays, the present graphic stays
    Set("General", "RecordOverwrite", "-1");
    // Both files are written again because the first import removed them.
    Graphic("A1.tif", "newer drawing");
    Order("A1.ini", "[Order]\nMachine=M1\nMaterial=NEW\n");
    {
        frmErp f;
        f.Load();
        ASSERT_TRUE(f.ErpImport());
        f.Unload();
    }
    EXPECT_EQ(Value("SELECT Material FROM NCDATA WHERE Filename = 'A1'"), "NEW");
    // Name keeps Keep because this order has no Name key, while Released and DataType below are
    // set afresh.
    EXPECT_EQ(Value("SELECT Name FROM NCDATA WHERE Filename = 'A1'"), "Keep");
    EXPECT_EQ(Value("SELECT Machine FROM NCDATA WHERE Filename = 'A1'"), "M2");
    EXPECT_EQ(Value("SELECT Released FROM NCDATA WHERE Filename = 'A1'"), "0");
    EXPECT_EQ(Value("SELECT DataType FROM NCDATA WHERE Filename = 'A1'"), "0");
    EXPECT_EQ(testkit::ReadAll(Host("D:\\Jobs\\M2\\A1.tif")), "new drawing");
    EXPECT_TRUE(Lines(Host("D:\\Erp\\Import.txt")).last().endsWith(";1;0"));
}

TEST_F(ErpWindow, AFailingRowIsRolledBackProtocolledAndStopsTheWalk) {
    // Version 40000 in R2 is the value that fails; R1 is imported before it and R3 is never
    // reached.
    Set("Field", "Version", "[Order]Version");
    Order("R1.ini", "[Order]\nVersion=3\n");
    Order("R2.ini", "[Order]\nVersion=40000\n");
    Order("R3.ini", "[Order]\nVersion=4\n");
    OpenHost();
    frmErp f;
    f.Load();
    ASSERT_EQ(f.SSDBGrid1->Rows(), 3);
    // Answers the error box, which names ErpImportRecord.
    prompter->QueueMsgBox(rt::vbOK);
    EXPECT_FALSE(f.ErpImport());
    EXPECT_EQ(Value("SELECT Version FROM NCDATA WHERE Filename = 'R1'"), "3");
    // one transaction: the failed row leaves none of its four rows behind
    for (const char* table : {"Data", "Electrode", "Extra", "Nest"})
        EXPECT_EQ(Value(QString("SELECT Count(*) FROM %1 WHERE Filename = 'R2'").arg(table)), "0") << table;
    EXPECT_EQ(Value("SELECT Count(*) FROM Data WHERE Filename = 'R3'"), "0");
    const QStringList lines = Lines(Host("D:\\Erp\\Import.txt"));
    ASSERT_EQ(lines.size(), 2);
    // R1's line comes first, then an error line with the order name and the error number.
    EXPECT_TRUE(lines[1].startsWith("Error;R2;6;")) << lines[1].toStdString();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].contains("ErpImportRecord"));
    // The grid is left on the failed row, and Redraw is on again after the walk.
    EXPECT_EQ(f.SSDBGrid1->Columns()["filename"].Text(), "R2");
    EXPECT_TRUE(f.SSDBGrid1->Redraw());

    // a second import, the cell mended, completes the job
    f.SSDBGrid1->Columns()["Version"].SetValue("5");
    // Update stores the edited cell before the second import reads the rows.
    f.SSDBGrid1->Update();
    EXPECT_TRUE(f.ErpImport());
    EXPECT_EQ(Value("SELECT Version FROM NCDATA WHERE Filename = 'R2'"), "5");
    f.Unload();
}

TEST_F(ErpWindow, BadCellsUnknownFieldsAndAMachineWithoutJobFolderFailTheRow) {
    // A machine with an empty job folder, used by the second case.
    Exec("INSERT INTO MACHINE (Machine, TorvoDirectory, DirectoryType) VALUES ('NOFOLDER', '', 0)");
    struct Case {
        const char* name;
        const char* field;
        const char* ini;
        int error;
    };
    // Each case maps one field to a value the row cannot take, with the error number that must
    // open the protocol's last line.
    const Case cases[] = {
        {"no date", "CreateDate", "[Order]\nValue=someday\n", 13},
        {"no job folder", "Name", "[Order]\nValue=x\nMachine=NOFOLDER\n", 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewriting the settings file drops the previous case's mapping.
        Settings({});
        Set("Ini", "Remove", "-1");
        Set("Graphic", "Remove", "-1");
        Set("Field", c.field, "[Order]Value");
        Set("Field", "machine", "[Order]Machine");
        Graphic("B1.tif");
        Order("B1.ini", c.ini);
        OpenHost();
        prompter->QueueMsgBox(rt::vbOK);
        {
            frmErp f;
            f.Load();
            EXPECT_FALSE(f.ErpImport());
            f.Unload();
        }
        EXPECT_TRUE(Lines(Host("D:\\Erp\\Import.txt")).last().startsWith(QString("Error;B1;%1;").arg(c.error)));
        // nothing copied or removed
        EXPECT_TRUE(QFile::exists(Host("D:\\Erp\\Graphic\\B1.tif")));
        EXPECT_TRUE(QFile::exists(Host("D:\\Erp\\Ini\\B1.ini")));
        // A graphic copied into an empty job folder would land at this path.
        EXPECT_FALSE(QFile::exists(Host("\\B1.tif")));
        addin::AddInState() = addin::State();
        grid.reset();
        hostDb->Close();
        hostDb.reset();
        // Removed so that each case's last protocol line is its own.
        QFile::remove(Host("D:\\Erp\\Import.txt"));
    }
}

TEST_F(ErpWindow, SelectedRowsWithNoImportEveryRowAndYesOnlyTheSelection) {
    for (const char* k : {"S1", "S2", "S3"}) Order(QString(k) + ".ini", "[Order]\n");
    OpenHost();
    frmErp f;
    f.Load();
    ui::SSDBGrid& g = *f.SSDBGrid1;
    // Selecting row 1, S2, makes the import ask whether to take the selection only.
    g.SelBookmarks().Add(g.RowBookmark(1));
    prompter->QueueMsgBox(rt::vbNo);
    ASSERT_TRUE(f.ErpImport());
    EXPECT_EQ(prompter->shown.last().text, "Import the selected orders only?\r\n\r\nNo: every order in the list is imported.");
    // Answering No imported all three orders; their Data rows are deleted so the Yes run below
    // shows S2 alone.
    EXPECT_EQ(Value("SELECT Count(*) FROM Data"), "3");
    Exec("DELETE FROM Data");
    prompter->QueueMsgBox(rt::vbYes);
    ASSERT_TRUE(f.ErpImport());
    EXPECT_EQ(Value("SELECT Filename FROM Data"), "S2");
    f.Unload();
}

TEST_F(ErpWindow, MachineAssignmentThroughThePicker) {
    OpenHost();
    {
        frmErp f;
        f.Load();
        f.MachineEdit(); // no rows: no picker (a shown picker would never close)
        f.Unload();
    }
    for (const char* k : {"M01", "M02", "M03"}) Order(QString(k) + ".ini", "[Order]\n");
    frmErp f;
    f.Load();
    ui::SSDBGrid& g = *f.SSDBGrid1;
    // Current row 2 with row 0 selected; answering No to the question after the picker gives the
    // machine to every row, as the checks show.
    g.SetRow(2);
    g.SelBookmarks().Add(g.RowBookmark(0));
    int stayedOpen = 0;
    ErpFixture::OnWindow("frmErpMachine", [&](ui::Form& w) {
        auto& picker = static_cast<frmErpMachine&>(w);
        // The picker starts on the default machine, M1 here since no host job exists.
        EXPECT_EQ(picker.SSDBCombo1->Text(), "M1");
        EXPECT_EQ(picker.SSDBCombo1->Rows(), 2);
        picker.SSDBCombo1->SetText("");
        picker.Command1_Click(0); // an empty text keeps the picker open
        stayedOpen = picker.isVisible();
        testkit::SaveScreenshot(&picker, "Dornik_frmErpMachine");
        picker.SSDBCombo1->SetText("M2");
        picker.Command1_Click(0);
    });
    prompter->QueueMsgBox(rt::vbNo);
    f.MachineEdit();
    EXPECT_EQ(stayedOpen, 1);
    EXPECT_EQ(f.DefaultMachine(), "M2");
    for (int r = 0; r < 3; ++r) EXPECT_EQ(g.Columns()["machine"].CellText(g.RowBookmark(r)), "M2");
    // The order records change along with the grid cells, and afterwards the current row and
    // drawing are back.
    for (const auto& o : f.Orders().Records()) EXPECT_EQ(o->Item(QString("machine")), "M2");
    EXPECT_EQ(g.Row(), 2);
    EXPECT_TRUE(g.Redraw());

    // Cancel changes nothing
    ErpFixture::OnWindow("frmErpMachine", [](ui::Form& w) { static_cast<frmErpMachine&>(w).Command1_Click(1); });
    f.MachineEdit();
    EXPECT_EQ(f.DefaultMachine(), "M2");
    f.Unload();
}

TEST_F(ErpWindow, TheCommandBarHasTenCommandsInGroupsAndNeedsItsPictureStrip) {
    OpenHost();
    {
        frmErp f;
        f.Load();
        // A group starts at each listed key, so ErpConfig forms the first group alone, while
        // ErpMachine, RecordSave and RecordSelect share one.
        ui::DsCommandBar& bar = f.DockStudio1->Bar("tbTools");
        QStringList keys, groups;
        for (int i = 0; i < bar.Count(); ++i) {
            keys << bar.CommandKey(i);
            if (bar.GroupStart(i)) groups << bar.CommandKey(i);
        }
        EXPECT_EQ(keys, (QStringList{"ErpConfig", "ErpLoad", "ErpMachine", "RecordSave", "RecordSelect", "FilterOpen",
                                     "FilterRemove", "ErpProtocol", "ErpImport", "Exit"}));
        EXPECT_EQ(groups, (QStringList{"ErpLoad", "ErpMachine", "FilterOpen", "ErpProtocol", "ErpImport", "Exit"}));
        EXPECT_EQ(f.DockStudio1->Command("ErpImport").Caption(), "Import");
        EXPECT_EQ(f.DockStudio1->Bar("StatusBar").Count(), 3);
        EXPECT_TRUE(f.DockStudio1->Updating());
        f.Unload();
    }
    // the second start restores the saved arrangement
    const QString dsl = mdlProperties::GetLayoutPath() + "frmErp.dsl";
    // Unload saved the arrangement under the layout path as frmErp.dsl.
    EXPECT_TRUE(QFile::exists(Host(dsl)));
    QFile::remove(Host(dsl));
    // With both the saved layout and the picture strip gone, Load shows a box, answered below, and
    // builds no bars.
    QFile::remove(Host(install + "\\ResPic\\tb_24x24.bmp"));
    prompter->QueueMsgBox(rt::vbOK);
    Order("W1.ini", "[Order]\n");
    frmErp f;
    f.Load();
    EXPECT_EQ(f.DockStudio1->BarCount(), 0);
    EXPECT_TRUE(f.DockStudio1->Updating());
    EXPECT_EQ(f.SSDBGrid1->Rows(), 1); // the window still works
    f.Unload();
}

TEST_F(ErpWindow, TheGridLayoutGoesToTheSettingsFileInTheFormsSection) {
    Set("Field", "Material", "DEFAULT");
    OpenHost();
    {
        frmErp f;
        f.Load();
        // Moved and widened columns are saved at Unload into [frmErp] of the add-in's settings
        // file, not the host's.
        f.SSDBGrid1->Columns()["Material"].SetPosition(0);
        f.SSDBGrid1->Columns()["filename"].SetWidth(1500);
        f.Unload();
    }
    // The positions as column names joined by ";", in display order.
    EXPECT_EQ(mdlIniFile::ReadIni(erpIni, "frmErp", "SSDBGrid1.ColPosition"),
              "Material;graphic;ini;filename;programnumber;machine");
    EXPECT_TRUE(testkit::ReadAnsi(Host(erpIni)).contains("SSDBGrid1.Columns(filename).Width= 1500"));
    frmErp f;
    f.Load();
    EXPECT_EQ(f.SSDBGrid1->Columns()["Material"].Position(), 0);
    EXPECT_EQ(f.SSDBGrid1->Columns()["filename"].Width(), 1500);
    f.Unload();
}

TEST_F(ErpWindow, TheProtocolRollsOverWithOneRenameWhenTooLarge) {
    OpenHost();
    // An older rollover file exists already, and the single rename replaces it.
    dir.Write("d/Erp/Import.txt.tmp", "older");
    dir.Write("d/Erp/Import.txt", QByteArray(200, 'x'));
    // The leading space matches how the settings file writes numbers; the 200 bytes exceed 100, so
    // Load renames the protocol.
    Set("General", "ProtocolMaxSize", " 100");
    {
        frmErp f;
        f.Load();
        f.Unload();
    }
    EXPECT_FALSE(QFile::exists(Host("D:\\Erp\\Import.txt")));
    EXPECT_EQ(testkit::ReadAll(Host("D:\\Erp\\Import.txt.tmp")), QByteArray(200, 'x'));
    // a missing protocol folder: no line, the import goes on
    Set("General", "Protocol", "D:\\Nowhere\\Import.txt");
    // The protocol now points into a missing folder before this order is added.
    Order("P1.ini", "[Order]\n");
    frmErp f;
    f.Load();
    EXPECT_TRUE(f.ErpImport());
    EXPECT_EQ(Value("SELECT Count(*) FROM Data WHERE Filename = 'P1'"), "1");
    f.Unload();
}
