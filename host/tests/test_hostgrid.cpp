#include <gtest/gtest.h>

#include "host/HostData.h"
#include "host/HostGrid.h"
#include "host/jobdb.h"
#include "platform/com/Dispatch.h"
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"

namespace {

class HostGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        ps_ = std::make_unique<testkit::PlatformSettings>(dir_);
        dbPath_ = dir_.File("jobs.mdb");
        host::CreateSampleJobDatabase(dbPath_, dir_.File("shop"));
        db_ = dao::DBEngine().OpenDatabase(dbPath_);
        QList<host::ColumnLayout> layout = {
            {"ProgramNumber", "Program no.", true, 1, 0},
            {"filename", "File name", true, 0, 0},
            {"Machine", "Machine", false, 2, 0},
        };
        grid_ = host::HostGrid::Open(db_, layout);
        g_ = rt::Variant(rt::ObjectPtr(grid_));
    }
    int count(const QString& table, const QString& file) {
        auto rs = db_->OpenRecordset("SELECT Count(*) FROM " + table + " WHERE Filename = ?", {file}, dao::dbOpenSnapshot);
        return rs->Fields(0).Value().ToLong();
    }
    rt::Variant col(const QString& name) { return com::Get(g_, "Columns", {name}); }

    testkit::TempDir dir_;
    std::unique_ptr<testkit::PlatformSettings> ps_;
    QString dbPath_;
    dao::DatabasePtr db_;
    std::shared_ptr<host::HostGrid> grid_;
    rt::Variant g_;
};

} // namespace

TEST_F(HostGridTest, ColumnsByNameAndIndexWithLayout) {
    EXPECT_EQ(com::Get(g_, "Rows").ToLong(), 5);
    rt::Variant columns = com::Get(g_, "Columns");
    EXPECT_EQ(com::Get(columns, "Count").ToLong(), 71);
    QList<rt::Variant> all = com::Items(columns);
    ASSERT_EQ(all.size(), 71);
    EXPECT_EQ(com::Get(all[0], "Name").ToString(), "Filename");

    for (const char* n : {"FILENAME", "filename", "FileName"}) EXPECT_EQ(com::Get(col(n), "Name").ToString(), "Filename");
    EXPECT_EQ(com::Get(col("filename"), "Caption").ToString(), "File name");
    EXPECT_EQ(com::Get(col("programnumber"), "Position").ToLong(), 1);
    EXPECT_FALSE(com::Get(col("machine"), "Visible").ToBool());
    EXPECT_FALSE(com::Get(col("Material"), "Visible").ToBool()); // not in the layout
    EXPECT_EQ(com::Get(col("Material"), "Caption").ToString(), "Material");
    EXPECT_EQ(com::Get(col("Material"), "Position").ToLong(), 20); // after the listed, in field order
    // data types as the add-ins test them
    EXPECT_EQ(com::Get(col("Filename"), "Datatype").ToLong(), 8);
    EXPECT_EQ(com::Get(col("Materialthickness"), "Datatype").ToLong(), 5);
    EXPECT_EQ(com::Get(col("CreateDate"), "Datatype").ToLong(), 7);
    EXPECT_EQ(com::Get(col("DataType"), "Datatype").ToLong(), 2);
    EXPECT_EQ(com::Get(com::Get(g_, "Columns", {1}), "Name").ToString(), "ProgramNumber");

    try {
        col("NoSuchColumn");
        FAIL();
    } catch (const rt::Error& e) { EXPECT_EQ(e.Number(), 3265); }
}

TEST_F(HostGridTest, CurrentRowSelectionAndCellValues) {
    com::Put(g_, "Bookmark", "a102"); // bookmarks compare as the key does
    EXPECT_EQ(com::Get(col("Filename"), "Value").ToString(), "A102");
    EXPECT_EQ(com::Get(col("Material"), "Text").ToString(), "1.4301");
    EXPECT_EQ(com::Get(col("Programmer"), "Text").ToString(), "carl");

    rt::Variant sel = com::Get(g_, "SelBookmarks");
    com::Call(sel, "Add", {"A103"});
    com::Call(sel, "Add", {"A101"});
    EXPECT_EQ(com::Get(sel, "Count").ToLong(), 2);
    rt::Variant material = col("Material");
    QStringList seen;
    for (const rt::Variant& bm : com::Items(sel)) seen << com::Call(material, "CellValue", {bm}).ToString();
    EXPECT_EQ(seen, QStringList({"S355", "AlMg3"}));
    EXPECT_EQ(com::Call(col("Filename"), "CellText", {com::Get(g_, "SelBookmarks", {0})}).ToString(), "A103");
    EXPECT_TRUE(com::Call(col("Programmer"), "CellValue", {"A101"}).IsNull());
    EXPECT_EQ(com::Call(col("Programmer"), "CellText", {"A101"}).ToString(), "");
    try {
        com::Call(material, "CellValue", {"Z999"});
        FAIL();
    } catch (const rt::Error& e) { EXPECT_EQ(e.Number(), 3159); }
    EXPECT_THROW(com::Call(sel, "Add", {"Z999"}), rt::Error);
}

TEST_F(HostGridTest, AddNewAndUpdatesWriteAllFourTables) {
    com::Call(g_, "AddNew");
    com::Put(col("Filename"), "Value", "B200");
    com::Put(col("ProgramNumber"), "Value", "B200");
    com::Put(col("DataType"), "Value", "0");
    com::Put(col("Machine"), "Value", "M2");
    com::Put(col("Text10"), "Value", "B200");
    com::Put(col("ElecRefFilename"), "Value", "B200");
    com::Put(col("NestComment"), "Value", "B200");
    com::Call(g_, "Update");
    com::Call(g_, "MoveLast");
    EXPECT_EQ(com::Get(g_, "Bookmark").ToString(), "B200");
    EXPECT_EQ(com::Get(g_, "Rows").ToLong(), 6);

    com::Put(col("Text10"), "Value", "");
    com::Put(col("ElecRefFilename"), "Value", "");
    com::Put(col("NestComment"), "Value", "");
    com::Call(g_, "Update");
    com::Put(col("Version"), "Value", 1);
    com::Put(col("Materialthickness"), "Value", "2.5");
    com::Call(g_, "Update");
    com::Put(col("Author"), "Value", "demo");
    com::Put(col("Adresstext"), "Value", "Shop \"North\"");
    com::Call(g_, "Update");

    for (const char* t : {"DATA", "Electrode", "Extra", "Nest"}) EXPECT_EQ(count(t, "B200"), 1) << t;
    auto rs = db_->OpenRecordset("SELECT * FROM NCDATA WHERE Filename = ?", {"B200"}, dao::dbOpenSnapshot);
    EXPECT_EQ(rs->Fields("Machine").Value().ToString(), "M2");
    EXPECT_EQ(rs->Fields("Version").Value().ToLong(), 1);
    EXPECT_DOUBLE_EQ(rs->Fields("Materialthickness").Value().ToDouble(), 2.5);
    EXPECT_EQ(rs->Fields("Adresstext").Value().ToString(), "Shop \"North\"");
    EXPECT_EQ(rs->Fields("Author").Value().ToString(), "demo");
    EXPECT_EQ(com::Get(col("Author"), "Value").ToString(), "demo"); // the grid shows what was stored
    // the empty text of step two reached the side tables as what the view stores
    EXPECT_EQ(com::Get(col("NestComment"), "Text").ToString(), "");

    // the selection and every other row are unchanged; a reopened grid has the job at its end
    auto again = host::HostGrid::Open(db_);
    EXPECT_EQ(again->Rows(), 6);
    again->MoveLast();
    EXPECT_EQ(again->Bookmark().ToString(), "B200");
}

TEST_F(HostGridTest, NewRowWithoutFileNameIsRefusedAndWritesNothing) {
    com::Call(g_, "AddNew");
    com::Put(col("Machine"), "Value", "M1");
    try {
        com::Call(g_, "Update");
        FAIL();
    } catch (const rt::Error& e) { EXPECT_EQ(e.Number(), 3314); }
    com::Call(g_, "CancelUpdate");
    EXPECT_EQ(grid_->Rows(), 5);
    auto rs = db_->OpenRecordset("SELECT Count(*) FROM DATA", dao::dbOpenSnapshot);
    EXPECT_EQ(rs->Fields(0).Value().ToLong(), 5);

    // a duplicate key is the database's error, and the grid keeps its rows
    com::Call(g_, "AddNew");
    com::Put(col("Filename"), "Value", "a100");
    EXPECT_THROW(com::Call(g_, "Update"), rt::Error);
    com::Call(g_, "CancelUpdate");
    EXPECT_EQ(grid_->Rows(), 5);
}

TEST_F(HostGridTest, DataControlFollowsTheGrid) {
    auto data = std::make_shared<host::HostData>(grid_, dbPath_);
    rt::Variant d{rt::ObjectPtr(data)};
    rt::Variant rs = com::Get(d, "Recordset");
    EXPECT_EQ(com::Get(rs, "RecordCount").ToLong(), 5);
    com::Put(g_, "Bookmark", "A103");
    EXPECT_EQ(com::Get(com::Get(rs, "Fields", {"machine"}), "Value").ToString(), "LASER");
    com::Call(rs, "MoveFirst");
    EXPECT_EQ(com::Get(g_, "Bookmark").ToString(), "A100");

    rt::Variant db = com::Get(d, "Database");
    rt::Variant m = com::Call(db, "OpenRecordset", {"SELECT Machine FROM MACHINE ORDER BY Machine"});
    QStringList machines;
    while (!com::Get(m, "EOF").ToBool()) {
        machines << com::Get(com::Get(m, "Fields", {0}), "Value").ToString();
        com::Call(m, "MoveNext");
    }
    EXPECT_EQ(machines, QStringList({"LASER", "M1", "M2"}));

    auto files = host::MakeSelFiles({"D:\\Shop\\Jobs\\A100.job", "D:\\Shop\\Nc\\A100.nc"});
    rt::Variant f{rt::ObjectPtr(files)};
    EXPECT_EQ(com::Get(f, "Count").ToLong(), 2);
    EXPECT_EQ(com::Get(f, "Item", {1}).ToString(), "D:\\Shop\\Jobs\\A100.job");
}

namespace {

// The index reads each key back from its row: a table of names stands in
// for the grid's rows.
TEST(FilenameIndex, FindsEveryKeyCaseBlindAfterRemovalsAndRenames) {
    QStringList rows;
    host::FilenameIndex index(&rows, [](const void* o, int r) { return static_cast<const QStringList*>(o)->at(r); });
    EXPECT_EQ(index.find("A1"), -1); // empty
    for (int i = 0; i < 5000; ++i) {
        rows << QStringLiteral("Job%1").arg(i);
        index.insert(rows.last(), i);
    }
    // Removing every third key moves later entries of long probes back.
    for (int i = 0; i < 5000; i += 3) index.remove(QStringLiteral("JOB%1").arg(i));
    for (int i = 0; i < 5000; ++i) EXPECT_EQ(index.find(QStringLiteral("job%1").arg(i)), i % 3 == 0 ? -1 : i) << i;
    // A renamed row: its row holds the new key before it is indexed again.
    index.remove("Job1");
    rows[1] = QStringLiteral("\u00c4nderung");
    index.insert(rows[1], 1);
    EXPECT_EQ(index.find(QStringLiteral("\u00e4NDERUNG")), 1);
    EXPECT_EQ(index.find("Job1"), -1);
    // An equal key indexed again points to its newest row.
    rows << QStringLiteral("JOB2");
    index.insert(rows.last(), 5000);
    EXPECT_EQ(index.find("job2"), 5000);
    index.clear();
    EXPECT_EQ(index.find("Job4"), -1);
}

} // namespace
