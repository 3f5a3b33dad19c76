// The record export engine against real target databases of both schemas
// and real folders.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "NorvikFixture.h"
#include "addins/export/DbExport.h"
#include "addins/export/clsRsDataNorvik.h"

using Norvik::mdlExport::DbExport;

class Export : public NorvikFixture {};

TEST_F(Export, OldSchemaNewRowByTheFieldMapThenOnlyFourFieldsChange) {
    // With an empty machine, the row's machine, machine set and its maximum all come out as "0".
    ASSERT_TRUE(DbExport(old, "K", "", "", "bmp", false, true, "", ""));
    auto row = Row(old, "NC_DATA", "K");
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row["programnumber"], "K");
    EXPECT_EQ(row["type"], "3");
    EXPECT_TRUE(row["dnctime"].contains("2024")) << row["dnctime"].toStdString(); // src DrawingDate, not DncTime
    EXPECT_EQ(row["machine"], "0");
    EXPECT_EQ(row["machineset"], "0");
    EXPECT_EQ(row["machinesetmax"], "0");
    EXPECT_EQ(row["programmer"], "alice");
    EXPECT_EQ(row["name"], "<null>"); // blank text
    EXPECT_EQ(row["extra22"], "t1");
    EXPECT_EQ(row["extra30"], "fp");
    EXPECT_EQ(row["comment"], "<null>");

    // The same name again: only machine set, its max, edit date and programmer.
    {
        auto db = dao::DBEngine().OpenDatabase(dbName);
        // Changes the source after the first export, so the second export shows which fields
        // follow the source and which keep their first values.
        db->Execute("UPDATE NCDATA SET Programmer = 'carol', Author = 'dave', Material = 'X1' WHERE Filename = 'J'");
        db->Close();
    }
    // Although machine OM is passed now, machine stays "0". Author and material keep bob and S235.
    ASSERT_TRUE(DbExport(old, "K", "OM", "4", "", false, true, "", ""));
    auto again = Row(old, "NC_DATA", "K");
    EXPECT_EQ(again["machineset"], "4");
    EXPECT_EQ(again["machinesetmax"], "4");
    EXPECT_EQ(again["programmer"], "carol");
    EXPECT_EQ(again["machine"], "0");
    EXPECT_EQ(again["author"], "bob");
    EXPECT_EQ(again["material"], "S235");
    // The second export updated the row rather than adding one.
    EXPECT_EQ(Rows(old, "NC_DATA"), 1);
}

TEST_F(Export, OldSchemaFilesLandInTheNameFolderWithOneDataFileLine) {
    // missing.nc does not exist and is skipped. J.BMP goes to OM's job folder under the export
    // name. The trailing backslash of that folder does not change the result.
    Files({"D:\\src\\a.nc", "D:\\src\\b.nc", "D:\\src\\c.nc", "D:\\src\\J.BMP", "D:\\src\\missing.nc"});
    ASSERT_TRUE(DbExport(old, "K", "OM", "", "bmp", false, true, "", ""));
    for (const char* f : {"old/nc/K/a.nc", "old/nc/K/b.nc", "old/nc/K/c.nc", "old/jobs/K.BMP"})
        EXPECT_TRUE(Exists(QString::fromLatin1(f))) << f;
    EXPECT_FALSE(Exists("old/nc/K/missing.nc"));
    EXPECT_EQ(Lines("old/nc/K.dat"), QStringList({"D:\\old\\nc\\K\\a.nc", "D:\\old\\nc\\K\\b.nc", "D:\\old\\nc\\K\\c.nc"}));

    dir.Write("d/src/a.nc", "changed");
    // With the sixth argument true, a.nc is overwritten. The data file still has three lines, so
    // it is rewritten rather than appended to.
    ASSERT_TRUE(DbExport(old, "K", "OM", "", "bmp", true, true, "", ""));
    EXPECT_EQ(testkit::ReadAll(d + "/old/nc/K/a.nc"), "changed");
    EXPECT_EQ(Lines("old/nc/K.dat").size(), 3);

    // Without overwrite an existing target stays.
    dir.Write("d/src/b.nc", "changed again");
    ASSERT_TRUE(DbExport(old, "K", "OM", "", "bmp", false, true, "", ""));
    EXPECT_EQ(testkit::ReadAll(d + "/old/nc/K/b.nc"), "data of b.nc");
}

TEST_F(Export, OldSchemaMachineSetBecomesASubFolderAndSubFoldersAreMade) {
    // The blank item in " ;NCSUB" makes no folder. JOB2\deep is created level by level under the
    // set-2 job folder.
    ASSERT_TRUE(DbExport(old, "K", "OM", "2", "", false, false, "JOB1;JOB2\\deep", " ;NCSUB"));
    EXPECT_TRUE(Exists("old/jobs/2/JOB2/deep"));
    EXPECT_TRUE(Exists("old/nc/2/NCSUB"));
    // Directory type 0: the files take the export name although rename is off.
    EXPECT_TRUE(Exists("old/nc/2/K/a.nc"));
    EXPECT_EQ(Lines("old/nc/2/K.dat").size(), 3);
}

// C1 has directory type 1: each file gets a folder named after its base name under <nc>\K, and a
// data file of its own that lists only that file.
TEST_F(Export, CurrentSchemaDirectoryTypeOneWithoutRenameKeepsEachFileApart) {
    ASSERT_TRUE(DbExport(current, "K", "C1", "", "", false, false, "", ""));
    auto row = Row(current, "NCDATA", "K");
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row["programnumber"], "K");
    EXPECT_EQ(row["machine"], "C1");
    EXPECT_EQ(row["material"], "S235");
    EXPECT_EQ(row["machineset"], "<null>");
    EXPECT_TRUE(row["dnctime"].contains("2024")) << row["dnctime"].toStdString();
    // NC folder of directory type 1: <nc>\<name>
    EXPECT_TRUE(Exists("cur/nc/K/a/a.nc"));
    EXPECT_TRUE(Exists("cur/nc/K/b/b.nc"));
    EXPECT_EQ(Lines("cur/nc/K/a.dat"), QStringList({"D:\\cur\\nc\\K\\a\\a.nc"}));
    EXPECT_EQ(Lines("cur/nc/K/b.dat"), QStringList({"D:\\cur\\nc\\K\\b\\b.nc"}));
}

TEST_F(Export, BadTargetsShowTheErrorBoxAndChangeNothing) {
    // A file with the .mdb extension that only holds text.
    dir.Write("d/Export/notadb.mdb", "this is no database at all, just text that goes on for a while");
    {
        auto db = dao::DBEngine().OpenDatabase(old);
        // Without NC_MACHINE the old target cannot be read.
        db->Execute("DROP TABLE NC_MACHINE");
        db->Close();
    }
    struct Case {
        const char* name;
        QString target;
        QString job;
    } cases[] = {{"missing", "D:\\Export\\nothere.mdb", "J"},
                 {"not a database", "D:\\Export\\notadb.mdb", "J"},
                 {"no source row", current, "NOJOB"},
                 {"old without NC_MACHINE", old, "J"}};
    // Each case must fail with exactly one box whose title names DbExport.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addin::AddInState().FileName = c.job;
        prompter->shown.clear();
        EXPECT_FALSE(DbExport(c.target, "K", "", "", "", false, true, "", ""));
        ASSERT_EQ(prompter->shown.size(), 1);
        EXPECT_TRUE(prompter->shown[0].title.contains("DbExport")) << prompter->shown[0].title.toStdString();
    }
    // No case wrote a row to current or created the old target's folders.
    EXPECT_EQ(Rows(current, "NCDATA"), 0);
    EXPECT_FALSE(Exists("old"));
}

TEST_F(Export, EmptyCurrentDatabaseKeyOrUnsafeNameRefusesBeforeWriting) {
    // An empty DbNameCurrent is refused. The box names both the key and the host settings file.
    Marbrin("");
    EXPECT_FALSE(DbExport(old, "K", "OM", "", "", false, true, "", ""));
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_TRUE(prompter->shown[0].text.contains("DbNameCurrent"));
    EXPECT_TRUE(prompter->shown[0].text.contains(hostIni));

    Marbrin(dbName);
    // Covers parent and self names, both separators, the drive colon, wildcards, quotes, angle
    // brackets, the pipe and a tab.
    for (const char* bad : {"..", ".", "a\\b", "a/b", "c:x", "x*", "q?", "\"q\"", "<a>", "p|q", "tab\there"}) {
        SCOPED_TRACE(bad);
        prompter->shown.clear();
        EXPECT_FALSE(DbExport(old, QString::fromLatin1(bad), "OM", "", "", false, true, "", ""));
        EXPECT_EQ(prompter->shown.size(), 1);
    }
    EXPECT_EQ(Rows(old, "NC_DATA"), 0);
    EXPECT_FALSE(Exists("old"));
}

TEST_F(Export, ReadOnlyTargetFolderKeepsTheRowAndReportsTheCopy) {
    dir.Mkdir("d/old/nc/K");
    // Owner read and execute only, so copies into the folder fail. Write permission is restored
    // before any assertion so TearDown can delete the folder.
    QFile::setPermissions(d + "/old/nc/K", QFile::ReadOwner | QFile::ExeOwner);
    const bool ok = DbExport(old, "K", "OM", "", "", false, true, "", "");
    QFile::setPermissions(d + "/old/nc/K", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // If a.nc was still copied, the process ignores permissions and the case cannot be tested.
    if (QFileInfo(d + "/old/nc/K/a.nc").exists()) GTEST_SKIP() << "running with rights that ignore permissions";
    EXPECT_FALSE(ok);
    // The row is written before the copy fails and is kept.
    EXPECT_EQ(Rows(old, "NC_DATA"), 1);
    ASSERT_FALSE(prompter->shown.isEmpty());
    EXPECT_TRUE(prompter->shown.back().title.contains("DbExport"));
}

// With nothing selected, the row and the set-1 folders are still created.
TEST_F(Export, EmptyFileListStillWritesTheRecordAndFolders) {
    Files({});
    ASSERT_TRUE(DbExport(old, "K", "OM", "1", "", false, true, "", ""));
    EXPECT_EQ(Rows(old, "NC_DATA"), 1);
    EXPECT_TRUE(Exists("old/nc/1"));
    EXPECT_TRUE(Exists("old/jobs/1"));
}

// The record's queries take the add-in's options, not the host's.
class ProbeRecord : public Norvik::clsRsDataNorvik {
public:
    int32_t Options() const { return RecordsetOptions(); }
};

TEST_F(Export, RecordUsesTheAddInsRecordsetOptions) {
    ProbeRecord r;
    // A fresh AddInValues gives 0 even though the host file says 512.
    EXPECT_EQ(r.Options(), 0); // host says 512
    Norvik::Values().recordsetOptions = 64;
    EXPECT_EQ(r.Options(), 64);
}
