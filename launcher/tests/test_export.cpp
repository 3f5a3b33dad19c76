// The export of configured programs into the job manager's add-in list and
// MACHINE table from the configuration window, on real files and a real job
// database.
#include <QFile>

#include "ConfigFixture.h"
#include "host/jobdb.h"
#include "launcher/clsAddIn.h"
#include "launcher/mdlMarbrin.h"
#include "platform/dao/Dao.h"
#include "platform/testkit/TestKit.h"

namespace {

// Fixture for the export tests. SetUp prepares an empty job database, a cfg that points at it and
// a list of five programs; addIns() and machines() read the results back from the add-in file and
// the MACHINE table.
class Export : public ConfigTest {
protected:
    const QString dbName = "D:\\Marbrin\\Jobs.mdb";
    // This is the path used for byte-for-byte checks of the add-in file. addIns() loads the same
    // file through its Windows-form name.
    QString addInsFile = c + "/Docs/Marbrin/AddIns.xml";

    // Temp=D:\Temp is why each exported TorvoDirectory reads D:\Temp\<key>. The fourth row() value
    // is the program's WinStyle; Word's 4 shows up as field 9 of its add-in record. The key O'Neil
    // has an apostrophe, which the MACHINE insert must store as it is.
    void SetUp() override {
        ConfigTest::SetUp();
        settings.Append("[Environment]\nTemp=D:\\Temp\n");
        dir.Mkdir("d/Marbrin");
        host::CreateJobDatabase(dbName);
        cfg("");
        programsXml(row("Word", "Word", "", 4, "", "Word.Application") + row("Inv", "Inventor", "", 1) +
                    row("Top", "TopSolid", "", 2) + row("sw", "solidworks", "", 1) + row("O'Neil", "Excel", "", 3));
    }
    // Idle DAO connections are closed before the base tear-down, so no pooled handle to the job
    // database outlives the test.
    void TearDown() override {
        dao::CloseIdleConnections();
        ConfigTest::TearDown();
    }
    // The cfg is rewritten whole on each call, with the extra lines after DbName and
    // OpenRecordsetOptions. Tests call it again after opening the window, and the next export sees
    // the new content.
    void cfg(const QString& extra) {
        dir.WriteAnsi("c/Docs/Marbrin/marbrin.cfg", "[MARBRIN]\nDbName=" + dbName + "\nOpenRecordsetOptions=0\n" + extra);
    }
    // Selects the rows of these keys, in this order.
    void select(const QStringList& keys) {
        // Old bookmarks are cleared so an earlier selection cannot leak in. The outer loop over
        // keys sets the selection order, which is the order the exports follow. A key with no
        // matching row adds nothing.
        grid().SelBookmarks().RemoveAll();
        for (const QString& k : keys)
            for (int r = 0; r < grid().Rows(); ++r)
                if (grid().CellTextAt(r, 0) == k) grid().SelBookmarks().Add(grid().RowBookmark(r));
    }
    // The list is loaded afresh on each call. Each record is flattened to its ten fields in the
    // same order as clsAddIns::Keys(), joined by '|', so one string compares a whole record.
    // ShowInForm is written as 1 or 0.
    QStringList addIns() {
        clsAddIns list;
        list.Load("C:\\Docs\\Marbrin\\AddIns.xml");
        QStringList out;
        for (const auto& a : list)
            out << QStringList{a->Key(),
                               QString::number(a->IsDll()),
                               a->ProgramCall(),
                               a->ShowInForm() ? "1" : "0",
                               a->Picture(),
                               a->Extensions(),
                               a->FullFile(),
                               a->Template(),
                               QString::number(a->WinStyle()),
                               QString::number(a->CallMode())}
                       .join('|');
        return out;
    }
    // Seven columns come back, sorted by Machine. A Null becomes "~" so that a column the export
    // left alone can be told apart from an empty string.
    QStringList machines() {
        auto db = dao::DBEngine().OpenDatabase(dbName);
        auto rs = db->OpenRecordset(
            "SELECT Machine, DirectoryType, TorvoDirectory, TorvoCall, TorvoFileExtension, "
            "TemplateFile, NcDirectory FROM MACHINE ORDER BY Machine",
            dao::dbOpenSnapshot);
        QStringList out;
        while (!rs->EOF_()) {
            QStringList cells;
            for (int i = 0; i < rs->GetFields().Count(); ++i) cells << rt::CStr(rt::Nz(rs->Fields(i).Value(), QString("~")));
            out << cells.join('|');
            rs->MoveNext();
        }
        return out;
    }
    // Every expected ProgramCall and TorvoCall begins with this launcher program file.
    const QString exe = install + "\\Tavrel.exe";
};

TEST_F(Export, AddInRecordsAreMergedIntoTheListAndASecondExportChangesNothing) {
    dir.Write("c/Docs/Marbrin/AddIns.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tables>Tables<Table>AddIns"
              "<Row><Key>Dornik</Key><IsDll>1</IsDll><ProgramCall>D:\\AddIns\\Dornik.dll</ProgramCall><ShowInForm>1</ShowInForm>"
              "<Picture></Picture><Extensions></Extensions><FullFile></FullFile><Template></Template><WinStyle>1</WinStyle>"
              "<CallMode>2</CallMode></Row>"
              "<Row><Key>INV</Key><IsDll>0</IsDll><ProgramCall>old</ProgramCall><ShowInForm>1</ShowInForm><Picture></Picture>"
              "<Extensions>ipt;iam,idw</Extensions><FullFile></FullFile><Template>D:\\Mine.ipt</Template><WinStyle>6</WinStyle>"
              "<CallMode>1</CallMode></Row></Table></Tables>\n");
    // Because this template file exists, Word's record gets settingsFolder\Template\Template.dot
    // as its template.
    dir.Write("c/Docs/Marbrin/AddIns/Tavrel/Template/Template.dot", "template");
    open();
    // no selection: the current row alone
    grid().SetRow(0);
    click("AddIn");
    EXPECT_TRUE(boxes().isEmpty());
    // Word's record shows how the fields are derived: ProgramCall is exe + "
    // Word;$(FullFileJob);$(ProgramNumber)", Picture is ResPic\Word.bmp, Extensions is doc, and
    // FullFile is $(DirJob)\$(FileName).doc, built from the first extension.
    const QString word = "Word|0|" + exe + " Word;$(FullFileJob);$(ProgramNumber)|0|" + install +
                         "\\ResPic\\Word.bmp|doc|$(DirJob)\\$(FileName).doc|" + settingsFolder + "\\Template\\Template.dot|4|0";
    // The two stored records, Dornik and INV, come first, so the new Word record is appended at
    // index 2 and the list holds 3.
    EXPECT_EQ(addIns().value(2), word);
    EXPECT_EQ(addIns().size(), 3);

    // the rest in selection order; the stored Inventor record is updated in place with
    // its key, extensions mended, its own template kept; TopSolid takes only the plain fields
    select({"Top", "Inv", "sw"});
    click("AddIn");
    EXPECT_TRUE(boxes().isEmpty());
    // New keys are appended in selection order after Word. The stored INV keeps its place but
    // takes the key Inv. Its "ipt;iam,idw" becomes "ipt;iam;idw" and its WinStyle 6 becomes 1.
    // Dornik, which no program matches, is left untouched.
    const QStringList want{
        "Dornik|1|D:\\AddIns\\Dornik.dll|1|||||1|2",
        "Inv|0|" + exe + " Inv;$(FullFileJob)|0|" + install +
            "\\ResPic\\Inventor.bmp|ipt;iam;idw|$(DirJob)\\$(FileName).ipt|D:\\Mine.ipt|1|0",
        word,
        "Top|0||0|||||2|0",
        "sw|0|" + exe + " sw;$(FullFileJob)|0|" + install +
            "\\ResPic\\solidworks.bmp|sldprt;sldasm;slddrw|$(DirJob)\\$(FileName).sldprt||1|0",
    };
    EXPECT_EQ(addIns(), want);
    // A repeat export must leave the file byte-identical: no duplicate records, no reordering and
    // no changed field.
    const QByteArray once = testkit::ReadAll(addInsFile);
    click("AddIn");
    EXPECT_EQ(testkit::ReadAll(addInsFile), once);
    // a selected key the list does not hold is passed over; the others go, the file is saved
    win->Programs().Remove(QString("Top"));
    grid().SetRow(0);
    grid().Columns()["WinStyle"].SetValue(QString("6"));
    // The grid edit must be committed so the export reads WinStyle 6 for the first row.
    ASSERT_TRUE(grid().Update());
    select({"Top", "Word"});
    click("AddIn");
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(addIns().value(3), "Top|0||0|||||2|0");
    EXPECT_EQ(addIns().value(2).section('|', 8, 8), "6");
    // the job manager creates the class of the call line's program
    clsAddIns list;
    list.Load("C:\\Docs\\Marbrin\\AddIns.xml");
    // The class name follows the call line's program: Tavrel.exe gives Tavrel.IFace, in the same
    // way that Report.dll gives Report.IFace in the list tests.
    EXPECT_EQ(list.Item(QString("Word"))->ClassName(), "Tavrel.IFace");
}

TEST_F(Export, ALauncherFolderWithABlankIsQuoted) {
    open();
    mdlProperties::SetAddInPathOverride("D:\\Program Files\\Marbrin\\AddIns\\Tavrel");
    // The launcher path holds a blank, so the whole file name is wrapped in double quotes before
    // the arguments are added.
    EXPECT_EQ(mdlMarbrin::LauncherProgramFile(), "\"D:\\Program Files\\Marbrin\\AddIns\\Tavrel\\Tavrel.exe\"");
    grid().SetRow(0);
    click("AddIn");
    EXPECT_EQ(addIns().value(0).section('|', 2, 2),
              "\"D:\\Program Files\\Marbrin\\AddIns\\Tavrel\\Tavrel.exe\" Word;$(FullFileJob);$(ProgramNumber)");
    // The override is put back to install so the fixture's launcher path holds again afterwards.
    mdlProperties::SetAddInPathOverride(install);
}

TEST_F(Export, MachineRowsAreInsertedOrUpdatedWithTheirOtherColumnsKept) {
    {
        // The database is opened inside a block, so its handle is gone before the window opens.
        // INV starts with DirectoryType 5, an old TorvoDirectory and its own NcDirectory and
        // TemplateFile. M1 matches no program.
        auto db = dao::DBEngine().OpenDatabase(dbName);
        db->Execute(
            "INSERT INTO MACHINE (Machine, DirectoryType, TorvoDirectory, NcDirectory, TemplateFile) "
            "VALUES ('INV', 5, 'X:\\Old', 'D:\\Nc', 'D:\\Mine.ipt')");
        db->Execute("INSERT INTO MACHINE (Machine, NcDirectory) VALUES ('M1', 'D:\\M1')");
    }
    // Only the .xlt template exists here, so O'Neil (Excel) gets a TemplateFile and Word's stays
    // Null.
    dir.Write("c/Docs/Marbrin/AddIns/Tavrel/Template/Template.xlt", "template");
    open();
    select({"Word", "Inv", "Top", "O'Neil"});
    click("Machine");
    EXPECT_TRUE(boxes().isEmpty());
    // INV is updated in place and renamed Inv. DirectoryType becomes 0 and TorvoDirectory becomes
    // D:\Temp\Inv. Only the first extension, ipt, is stored. D:\Mine.ipt and D:\Nc are kept. Top
    // gets only its directory columns, and M1 is untouched.
    const QStringList want{
        "Inv|0|D:\\Temp\\Inv|" + exe + " Inv;$(FullFileJob)|ipt|D:\\Mine.ipt|D:\\Nc",
        "M1|~|~|~|~|~|D:\\M1",
        "O'Neil|0|D:\\Temp\\O'Neil|" + exe + " O'Neil;$(FullFileJob);$(ProgramNumber)|xls|" + settingsFolder +
            "\\Template\\Template.xlt|~",
        "Top|0|D:\\Temp\\Top|~|~|~|~",
        "Word|0|D:\\Temp\\Word|" + exe + " Word;$(FullFileJob);$(ProgramNumber)|doc|~|~",
    };
    EXPECT_EQ(machines(), want);
    // A second export updates the rows again instead of inserting duplicates, so the table is
    // unchanged.
    click("Machine");
    EXPECT_EQ(machines(), want);

    // upper-case keys by the key case rule: the machine name only
    cfg("KeyValueUpperAndLowerCase=1\n");
    select({"sw"});
    click("Machine");
    // Under the case rule, "sw" is stored as Machine SW while TorvoDirectory and the call keep the
    // key as it was typed.
    EXPECT_TRUE(machines().contains("SW|0|D:\\Temp\\sw|" + exe + " sw;$(FullFileJob)|sldprt|~|~"));
}

TEST_F(Export, MissingFilesAreNamedAndNothingIsWritten) {
    open();
    grid().SetRow(0);
    // The cfg is deleted after the window opened, so each command must notice the missing file
    // when it is clicked. Neither command creates the add-in file.
    QFile::remove(c + "/Docs/Marbrin/marbrin.cfg");
    const QString cfgFile = "C:\\Docs\\Marbrin\\marbrin.cfg";
    for (const char* command : {"AddIn", "Machine"}) {
        click(command);
        EXPECT_EQ(boxes(), QStringList{"Tavrel - Information|The file '" + cfgFile + "' does not exist."}) << command;
    }
    EXPECT_FALSE(QFile::exists(addInsFile));
    // a grid without rows: nothing is read or written, nothing is said
    cfg("");
    // With the cfg back but no rows, neither command shows a box, and both the add-in file and the
    // MACHINE table stay empty.
    grid().RemoveAll();
    for (const char* command : {"AddIn", "Machine"}) click(command);
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_FALSE(QFile::exists(addInsFile));
    EXPECT_TRUE(machines().isEmpty());
    // The cfg names a database that does not exist. The export names it in a box instead of
    // creating it.
    dir.WriteAnsi("c/Docs/Marbrin/marbrin.cfg", "[MARBRIN]\nDbName=D:\\Missing.mdb\n");
    click("Machine");
    EXPECT_EQ(boxes(), QStringList{"Tavrel - Information|The file 'D:\\Missing.mdb' does not exist."});
    EXPECT_FALSE(QFile::exists(d + "/Missing.mdb"));
}

TEST_F(Export, DamagedListOrRefusedRowsEndInTheirBoxes) {
    open();
    // a damaged add-in list is not overwritten
    const QByteArray damaged = "<?xml version=\"1.0\"?>\n<Tables>Tables<Table>AddIns<Row><Key>";
    dir.Write("c/Docs/Marbrin/AddIns.xml", damaged);
    grid().SetRow(0);
    click("AddIn");
    QStringList b = boxes();
    ASSERT_EQ(b.size(), 1);
    EXPECT_TRUE(b[0].contains("XmlWriteTable")) << b[0].toStdString();
    EXPECT_EQ(testkit::ReadAll(addInsFile), damaged);

    // a row the database refuses: the export's box, rows stored before it stay
    {
        auto db = dao::DBEngine().OpenDatabase(dbName);
        // This SQLite trigger aborts only the insert of Top. With the selection Word, Top, Inv,
        // Word is stored, Top fails, and the single remaining row shows Inv was never written.
        db->Execute(
            "CREATE TRIGGER refuse BEFORE INSERT ON MACHINE WHEN NEW.Machine = 'Top' "
            "BEGIN SELECT RAISE(ABORT, 'the row is locked'); END");
    }
    select({"Word", "Top", "Inv"});
    click("Machine");
    b = boxes();
    ASSERT_EQ(b.size(), 1);
    EXPECT_TRUE(b[0].startsWith("Tavrel - [ExportToMarbrinMachine]|")) << b[0].toStdString();
    EXPECT_EQ(machines().size(), 1);
    EXPECT_TRUE(machines().value(0).startsWith("Word|"));
}

TEST_F(Export, ALockedDatabaseEndsTheExportWithoutLosingRows) {
    // This keeps the wait on a held lock short.
    settings.Append("[Database]\nBusyTimeout=100\n");
    open();
    grid().SetRow(0);
    click("Machine");
    // One row, Word, is stored before any lock exists. The final count checks it against the
    // blocked export.
    ASSERT_EQ(machines().size(), 1);
    // another program holds the write lock
    testkit::Child holder("HoldWriteLock", {d + "/Marbrin/Jobs.mdb"});
    // The click must not come before the child has taken the lock.
    ASSERT_TRUE(holder.WaitFor("held"));
    select({"Inv"});
    click("Machine");
    const QStringList b = boxes();
    ASSERT_EQ(b.size(), 1);
    EXPECT_TRUE(b[0].startsWith("Tavrel - [ExportToMarbrinMachine]|")) << b[0].toStdString();
    // Closing the child's input ends its wait, so it rolls back and exits with 0. The table then
    // still holds only Word.
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_EQ(machines().size(), 1);
}

} // namespace

#include <sqlite3.h>

// The child opens the given database and takes the write lock with BEGIN IMMEDIATE. Failures to
// open or to lock return 1 or 2, which the parent sees through Wait(). It reports "held", waits
// for the parent, then rolls back so it ends without having written anything.
TESTKIT_CHILD(HoldWriteLock) {
    sqlite3* db = nullptr;
    if (sqlite3_open(args.value(0).toUtf8().constData(), &db) != SQLITE_OK) return 1;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return 2;
    testkit::Tell("held");
    testkit::Hear();
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}
