/*
 * Tests the sample job database that host::CreateJobDatabase lays out and the dao layer opens. It
 * covers the NCDATA view, writes that go through it into the tables DATA, Electrode, Extra and
 * Nest, Jet-style SQL, transactions and refused creations. Each JobDb test gets a fresh database
 * in its own temp folder, so rows one test changes never reach another. count and rowsOf are the
 * shared probes. count reads one scalar, and rowsOf adds up a file's rows over the four tables, so
 * 4 means a whole job and 0 means none is left.
 */
#include <gtest/gtest.h>

#include "host/jobdb.h"
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"

using rt::Variant;

namespace {

class JobDb : public ::testing::Test {
protected:
    // The sample is built before it is opened, at a path inside the fixture's TempDir, so no file
    // outlives the test.
    void SetUp() override {
        path = dir.File(QStringLiteral("jobs.db"));
        host::CreateSampleJobDatabase(path, dir.Path());
        db = dao::DBEngine().OpenDatabase(path);
    }
    void TearDown() override { db->Close(); }
    // Reads field 0 of the first row only. It is meant for single-value SELECTs such as Count(*)
    // or one column of a single matching row.
    int count(const QString& sql, const dao::Params& p = {}) {
        auto rs = db->OpenRecordset(sql, p, dao::dbOpenForwardOnly);
        return rs->Fields(0).Value().ToLong();
    }
    // The file name is bound to the ? parameter for each of the four tables. Because lookups
    // ignore case, 'b1' also counts rows stored as 'B1'.
    int rowsOf(const QString& file) {
        int n = 0;
        for (const char* t : {"DATA", "Electrode", "Extra", "Nest"})
            n += count(QStringLiteral("SELECT Count(*) FROM %1 WHERE Filename = ?").arg(QLatin1StringView(t)), {file});
        return n;
    }
    testkit::TempDir dir;
    QString path;
    dao::DatabasePtr db;
};

TEST_F(JobDb, ViewShowsEveryColumnOnceWithItsTableType) {
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM NCDATA WHERE filename = 'a101'"), dao::dbOpenForwardOnly);
    auto& f = rs->GetFields();
    // Naming columns 0, 29, 30 and 70 pins both ends of the view's column list and one point
    // inside it, so a reordered select list fails here.
    ASSERT_EQ(f.Count(), 71);
    EXPECT_EQ(f[0].Name(), QStringLiteral("Filename"));
    EXPECT_EQ(f[29].Name(), QStringLiteral("ORDAT_SEQUENCE"));
    EXPECT_EQ(f[30].Name(), QStringLiteral("ElecRefFilename"));
    EXPECT_EQ(f[70].Name(), QStringLiteral("NestPartDistance"));
    // Lower-casing before inserting means 71 distinct names proves that no column appears twice,
    // even in a different case.
    QSet<QString> names;
    for (auto& x : f) names.insert(x.Name().toLower());
    EXPECT_EQ(names.size(), 71);
    EXPECT_EQ(f["Machine"].Size(), 100);
    EXPECT_EQ(f["DataType"].Type(), dao::dbInteger);
    EXPECT_EQ(f["CreateDate"].Type(), dao::dbDate);
    EXPECT_TRUE(f["CreateDate"].Value().IsDate());
    EXPECT_EQ(f["DataComment"].Type(), dao::dbMemo);
    EXPECT_EQ(f["Materialthickness"].Type(), dao::dbDouble);
    EXPECT_EQ(f["Integer01"].Type(), dao::dbLong);
    EXPECT_EQ(f["Machineset"].Value().ToString(), QStringLiteral("1"));
    EXPECT_TRUE(f["Programmer"].Value().IsNull());

    // NCDATA is a stored query, not a table. The mixed-case lookup also shows that names are
    // matched without regard to case.
    EXPECT_TRUE(db->GetQueryDefs().Exists(QStringLiteral("NcData")));
    EXPECT_FALSE(db->GetTableDefs().Exists(QStringLiteral("NCDATA")));
    EXPECT_TRUE(db->GetTableDefs().Exists(QStringLiteral("Data")));
    auto m = db->OpenRecordset(QStringLiteral("SELECT * FROM MACHINE"), dao::dbOpenSnapshot);
    EXPECT_EQ(m->GetFields().Count(), 25);
    EXPECT_EQ(m->RecordCount(), 3);
}

TEST_F(JobDb, InsertThroughTheViewMakesAllFourRows) {
    // Five columns that the asserts below find in different tables are set in one insert. The null
    // QString for Text10 is stored as Null.
    db->Execute(QStringLiteral("INSERT INTO NCDATA (Filename, Machine, ElecId, Text10, NestComment) VALUES (?, ?, ?, ?, ?)"),
                {QStringLiteral("B1"), QStringLiteral("m2"), QStringLiteral("AUTO"), QString(), QStringLiteral("n")});
    EXPECT_EQ(rowsOf(QStringLiteral("b1")), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM Electrode WHERE ElecId = 'auto'")), 1);
    // Update: a missing side row is made again, a new file name renames all four.
    db->Execute(QStringLiteral("DELETE FROM Nest WHERE Filename = 'B1'"));
    // The Nest row deleted just before must be made again by this update. Reading NestStatus back
    // as 2 shows that the new row took the updated value.
    db->Execute(QStringLiteral("UPDATE NCDATA SET NestStatus = 2, Filename = 'B2' WHERE Filename = 'b1'"));
    EXPECT_EQ(rowsOf(QStringLiteral("B1")), 0);
    EXPECT_EQ(rowsOf(QStringLiteral("B2")), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT NestStatus FROM NCDATA WHERE Filename = 'B2'")), 2);
    db->Execute(QStringLiteral("DELETE FROM NCDATA WHERE Filename = 'B2'"));
    EXPECT_EQ(rowsOf(QStringLiteral("B2")), 0);
    // Deleting the DATA row removes the side rows.
    db->Execute(QStringLiteral("DELETE FROM DATA WHERE Filename = 'A100'"));
    EXPECT_EQ(rowsOf(QStringLiteral("A100")), 0);
}

TEST_F(JobDb, DynasetOnTheViewWritesThroughTheTriggers) {
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM NCDATA WHERE Filename = 'A102'"), dao::dbOpenDynaset);
    ASSERT_TRUE(rs->Updatable());
    rs->Edit();
    rs->Fields("DataComment").SetValue(QStringLiteral("locked"));
    rs->Fields("DataArchive").SetValue(1);
    rs->Fields("ElecId").SetValue(QStringLiteral("MANUELL"));
    rs->Update();
    // The values were stored as 'locked' and 'MANUELL', and the query matches them as 'LOCKED' and
    // 'manuell'. Text comparisons here ignore case.
    EXPECT_EQ(count(QStringLiteral(
                  "SELECT Count(*) FROM NCDATA WHERE DataComment = 'LOCKED' AND DataArchive = 1 AND ElecId = 'manuell'")),
              1);
    rs->AddNew();
    // Field names given in lower case still resolve.
    rs->Fields("filename").SetValue(QStringLiteral("C9"));
    rs->Fields("machine").SetValue(QStringLiteral("M1"));
    rs->Update();
    EXPECT_EQ(rowsOf(QStringLiteral("C9")), 4);
    // AddNew leaves the recordset on its earlier row. Moving to LastModified makes Delete remove
    // C9 and not A102.
    rs->SetBookmark(rs->LastModified());
    EXPECT_EQ(rs->Fields("Machine").Value().ToString(), QStringLiteral("M1"));
    rs->Delete();
    EXPECT_EQ(rowsOf(QStringLiteral("C9")), 0);
}

TEST_F(JobDb, JetStatementsOnTheJobTables) {
    // The sample has three jobs on machine M1, and the lower-case 'm1' finds them.
    EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM NCDATA WHERE Machine = 'm1'")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM MACHINE WHERE MACHINE = \"laser\"")), 1);
    // Jet syntax: '*' as the LIKE wildcard, a #date# literal, double-quoted strings, Nz and
    // bracketed names.
    EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM NcData WHERE Filename LIKE 'a*' AND CreateDate > #01/01/2000# "
                                   "AND Nz(Programmer, Author) <> \"\" AND [DataType] = 0")),
              3);
    db->Execute(QStringLiteral("UPDATE DATA SET DNCDATE = Now() WHERE FILENAME = ?"), {QStringLiteral("a100")});
    EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM DATA WHERE DNCDATE >= Date()")), 1);
    db->Execute(QStringLiteral("INSERT INTO Status (RNR, [Date], Status, Kennung) VALUES (?, Now(), 3, 'MARBRIN')"),
                {QStringLiteral("4711")});
    auto st = db->OpenRecordset(QStringLiteral("SELECT [Date] FROM Status"), dao::dbOpenSnapshot);
    EXPECT_EQ(st->Fields(0).Type(), dao::dbDate);
    // No file name is numeric as a whole, so Max gives Null and Nz turns it into 0.
    EXPECT_EQ(count(QStringLiteral("SELECT Nz(Max(Val([Filename])), 0) FROM Data WHERE IsNumeric([Filename])")), 0);
    // Mid(..., 2) drops the first letter. For example, 'A104' becomes '104', and CDbl makes that
    // 104, the highest in the sample.
    auto next = db->OpenRecordset(
        QStringLiteral("SELECT Max(IIf(IsNumeric(Mid([Filename], 2)), CDbl(Mid([Filename], 2)), 0)) AS n FROM DATA"),
        dao::dbOpenSnapshot);
    EXPECT_EQ(next->Fields("n").Value().ToLong(), 104);
}

// The first two statements succeed, and the third collides with the existing A100, since keys
// ignore case. Rollback must undo the trigger-made side rows and the MACHINE update, which leaves
// the sample's five jobs.
TEST_F(JobDb, FailedStatementInsideATransactionRollsBackCompletely) {
    auto& ws = dao::DBEngine().DefaultWorkspace();
    ws.BeginTrans();
    int err = testkit::ErrorOf([&] {
        db->Execute(QStringLiteral("INSERT INTO NCDATA (Filename, Machine) VALUES ('T1', 'M1')"), dao::dbFailOnError);
        db->Execute(QStringLiteral("UPDATE MACHINE SET TorvoCall = 'x' WHERE Machine = 'M1'"), dao::dbFailOnError);
        db->Execute(QStringLiteral("INSERT INTO NCDATA (Filename) VALUES ('a100')"), dao::dbFailOnError); // duplicate
    });
    EXPECT_EQ(err, dao::errDuplicateKey);
    ws.Rollback();
    EXPECT_EQ(rowsOf(QStringLiteral("T1")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM MACHINE WHERE TorvoCall = 'x'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM NCDATA")), 5);
}

// An existing file, even an empty one, is refused and left untouched. A missing folder gives
// errCannotOpen and leaves no half-written .new file behind.
TEST(JobDbFile, CreationRefusesAnExistingFileAndOtherSchemas) {
    testkit::TempDir dir;
    QString other = dir.Write(QStringLiteral("other.db"), QByteArray());
    EXPECT_EQ(testkit::ErrorOf([&] { host::CreateJobDatabase(other); }), dao::errDatabaseExists);
    EXPECT_TRUE(testkit::ReadAll(other).isEmpty());
    EXPECT_EQ(testkit::ErrorOf([&] { host::CreateJobDatabase(dir.File(QStringLiteral("no/such/folder/jobs.db"))); }),
              dao::errCannotOpen);
    EXPECT_FALSE(QFile::exists(dir.File(QStringLiteral("no/such/folder/jobs.db.new"))));
    // An empty file is no job database: Jet's format error naming it, and
    // the file stays empty.
    try {
        dao::DBEngine().OpenDatabase(other);
        ADD_FAILURE() << "an empty file opened";
    } catch (const rt::Error& e) {
        EXPECT_EQ(e.Number(), dao::errUnrecognizedFormat);
        EXPECT_TRUE(e.Description().contains(other)) << e.Description().toStdString();
    }
    EXPECT_TRUE(testkit::ReadAll(other).isEmpty());
}

} // namespace

namespace {

// The job record's writes count one per job row, not the four table rows
// its triggers write.
TEST_F(JobDb, RecordsAffectedCountsJobRows) {
    // Counts build on the earlier statements. B1 makes 1, and the copy takes the 3 sample M1 jobs
    // plus B1, which is 4. Updating M1 gives 3+1+4=8, updating all gives 5+1+4=10, and deleting
    // the copies gives 4. That leaves 10-4=6 Nest rows with status 1.
    struct {
        const char* sql;
        int affected;
    } cases[] = {
        {"INSERT INTO NCDATA (Filename, Machine) VALUES ('B1', 'M1')", 1},
        {"INSERT INTO NCDATA (Filename, Machine) SELECT Filename || 'x', Machine FROM DATA WHERE Machine = 'M1'", 4},
        {"UPDATE NCDATA SET Author = 'dora' WHERE Machine = 'm1'", 8},
        {"UPDATE NCDATA SET NestStatus = 1", 10},
        {"DELETE FROM NCDATA WHERE Filename LIKE '*x'", 4},
        {"UPDATE NCDATA SET Author = 'eve' WHERE Filename = 'none'", 0},
    };
    for (const auto& c : cases) {
        db->Execute(QString::fromLatin1(c.sql));
        EXPECT_EQ(db->RecordsAffected(), c.affected) << c.sql;
    }
    EXPECT_EQ(rowsOf(QStringLiteral("B1")), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM Nest WHERE NestStatus = 1")), 6);
}

} // namespace
