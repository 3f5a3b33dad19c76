/*
 * Exercises the host's job grid as add-ins see it: through the dispatch layer (com::Get, Put and
 * Call on a Variant) over a freshly made sample job database. The tests cover column lookup and
 * layout, the current row and the selection by bookmark, and rows added or changed through the
 * grid landing in the database. They also check the data control following the grid and rows
 * changed by other programs after a refresh. CheckSteps replays a list of actions on a grid and
 * checks after each one that row order, selection, current row and every cell agree with the
 * database. Two unit tests check the grid's row store (GridRows) and its case-blind filename index
 * (FilenameIndex) directly.
 */
#include <gtest/gtest.h>

#include <functional>

#include "host/HostData.h"
#include "host/HostGrid.h"
#include "host/jobdb.h"
#include "platform/com/Dispatch.h"
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"

namespace {

// Each test gets its own temporary folder, platform settings, a sample database holding five jobs,
// and a grid over it with a three-column layout. grid_ serves direct calls such as Rows(); g_
// wraps the same object so that com:: calls go through dispatch as an add-in's calls do.
class HostGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        ps_ = std::make_unique<testkit::PlatformSettings>(dir_);
        dbPath_ = dir_.File("jobs.mdb");
        host::CreateSampleJobDatabase(dbPath_, dir_.File("shop"));
        db_ = dao::DBEngine().OpenDatabase(dbPath_);
        // Judging by the first test, each entry gives field, caption, visibility and position.
        // Fields the layout does not list come after these, hidden, with their own names as
        // captions.
        QList<host::ColumnLayout> layout = {
            {"ProgramNumber", "Program no.", true, 1, 0},
            {"filename", "File name", true, 0, 0},
            {"Machine", "Machine", false, 2, 0},
        };
        grid_ = host::HostGrid::Open(db_, layout);
        g_ = rt::Variant(rt::ObjectPtr(grid_));
    }
    // table is pasted into the SQL text and only file is bound, so callers pass fixed table names.
    int count(const QString& table, const QString& file) {
        auto rs = db_->OpenRecordset("SELECT Count(*) FROM " + table + " WHERE Filename = ?", {file}, dao::dbOpenSnapshot);
        return rs->Fields(0).Value().ToLong();
    }
    // Column lookup by name; the first test shows that any letter case finds the column.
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
    // The count covers every field of the grid's source, not just the three in the layout.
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
    // Indexing by number follows layout positions: Filename holds position 0 and ProgramNumber
    // position 1, so index 1 gives ProgramNumber.
    EXPECT_EQ(com::Get(com::Get(g_, "Columns", {1}), "Name").ToString(), "ProgramNumber");

    // An unknown name raises rt::Error instead of returning an empty column; FAIL catches the case
    // where nothing is thrown.
    try {
        col("NoSuchColumn");
        FAIL();
    } catch (const rt::Error& e) { EXPECT_EQ(e.Number(), 3265); }
}

TEST_F(HostGridTest, CurrentRowSelectionAndCellValues) {
    // A key given in lower case finds row A102. Value then returns the stored spelling, "A102".
    com::Put(g_, "Bookmark", "a102"); // bookmarks compare as the key does
    EXPECT_EQ(com::Get(col("Filename"), "Value").ToString(), "A102");
    EXPECT_EQ(com::Get(col("Material"), "Text").ToString(), "1.4301");
    EXPECT_EQ(com::Get(col("Programmer"), "Text").ToString(), "carl");

    // The selection keeps the order of the Add calls: A103 comes before A101, so the materials
    // read back as S355 and then AlMg3, and SelBookmarks index 0 is A103.
    rt::Variant sel = com::Get(g_, "SelBookmarks");
    com::Call(sel, "Add", {"A103"});
    com::Call(sel, "Add", {"A101"});
    EXPECT_EQ(com::Get(sel, "Count").ToLong(), 2);
    rt::Variant material = col("Material");
    QStringList seen;
    for (const rt::Variant& bm : com::Items(sel)) seen << com::Call(material, "CellValue", {bm}).ToString();
    EXPECT_EQ(seen, QStringList({"S355", "AlMg3"}));
    EXPECT_EQ(com::Call(col("Filename"), "CellText", {com::Get(g_, "SelBookmarks", {0})}).ToString(), "A103");
    // A Null cell gives Null from CellValue but empty text from CellText.
    EXPECT_TRUE(com::Call(col("Programmer"), "CellValue", {"A101"}).IsNull());
    EXPECT_EQ(com::Call(col("Programmer"), "CellText", {"A101"}).ToString(), "");
    // A bookmark with no job behind it fails in CellValue and in Add alike, so the selection can
    // only hold existing jobs.
    try {
        com::Call(material, "CellValue", {"Z999"});
        FAIL();
    } catch (const rt::Error& e) { EXPECT_EQ(e.Number(), 3159); }
    EXPECT_THROW(com::Call(sel, "Add", {"Z999"}), rt::Error);
}

// AddNew stages a row and Update writes it. MoveLast then shows the new job at the end with six
// rows in total. The later Updates edit B200 in place, because the current row stays on it.
// Text10, ElecRefFilename and NestComment are set and then cleared, so the side tables see both a
// value and an empty value.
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

    // One B200 row in each of the four tables shows that one Update wrote all of them.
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

// With no file name, Update raises an error and writes nothing. CancelUpdate drops the staged row,
// and both the grid and the DATA table keep five rows.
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
    // "a100" differs from A100 only in letter case, and the database rejects it as a duplicate
    // key. The grid is unchanged after CancelUpdate.
    com::Put(col("Filename"), "Value", "a100");
    EXPECT_THROW(com::Call(g_, "Update"), rt::Error);
    com::Call(g_, "CancelUpdate");
    EXPECT_EQ(grid_->Rows(), 5);
}

// The data control is built over the grid and the database file. Its recordset and the grid share
// one position: setting the grid's bookmark to A103 moves the recordset to A103's machine, and
// MoveFirst on the recordset moves the grid to A100.
TEST_F(HostGridTest, DataControlFollowsTheGrid) {
    auto data = std::make_shared<host::HostData>(grid_, dbPath_);
    rt::Variant d{rt::ObjectPtr(data)};
    rt::Variant rs = com::Get(d, "Recordset");
    EXPECT_EQ(com::Get(rs, "RecordCount").ToLong(), 5);
    com::Put(g_, "Bookmark", "A103");
    EXPECT_EQ(com::Get(com::Get(rs, "Fields", {"machine"}), "Value").ToString(), "LASER");
    com::Call(rs, "MoveFirst");
    EXPECT_EQ(com::Get(g_, "Bookmark").ToString(), "A100");

    // Database hands out the open database, so add-ins can query other tables, here MACHINE in
    // sorted order.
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
    // Item is counted from 1: item 1 is the first path given.
    EXPECT_EQ(com::Get(f, "Item", {1}).ToString(), "D:\\Shop\\Jobs\\A100.job");
}

namespace {

// The same kind and value: what a database read gives must come back from
// the grid's store as it was.
::testing::AssertionResult SameValue(const rt::Variant& a, const rt::Variant& b) {
    // Types must match first. Floating kinds then compare raw doubles, strings compare text and
    // null-ness (so QString() and "" differ), and other scalars compare raw ints. Null, Empty,
    // objects and arrays match on type alone.
    bool same = a.Type() == b.Type();
    using rt::VarType;
    const VarType t = a.Type();
    if (same && (t == VarType::Double || t == VarType::Date || t == VarType::Single || t == VarType::Currency))
        same = a.RawDouble() == b.RawDouble();
    else if (same && a.IsString())
        same = a.RawString() == b.RawString() && a.RawString().isNull() == b.RawString().isNull();
    else if (same && !a.IsNull() && !a.IsEmpty() && !a.IsObject() && !a.IsArray())
        same = a.RawInt() == b.RawInt();
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "type " << int(a.Type()) << " \"" << host::CellTextOf(a).toStdString()
                                         << "\" against type " << int(b.Type()) << " \"" << host::CellTextOf(b).toStdString()
                                         << "\"";
}

} // namespace

// Every kind of value a row can hold comes back as it went in, beside rows
// written anew (a refreshed or renamed row) and a text longer than a block.
TEST(GridRows, EveryKindOfValueComesBackAsItWas) {
    const QString surrogate = QString(QChar(0xD800)) + QStringLiteral("x"); // no valid UTF-16
    const QString big(70000, u'\u00e9');
    // Twenty-four values, one per row kind and edge: integer limits, a 64-bit value, the narrow
    // Integer and Byte kinds, and null, empty, long and invalid strings.
    const std::vector<rt::Variant> kinds = {rt::Variant::Null(),
                                            rt::Variant(),
                                            rt::Variant(true),
                                            rt::Variant(false),
                                            rt::Variant(0),
                                            rt::Variant(-128),
                                            rt::Variant(300),
                                            rt::Variant(-70000),
                                            rt::Variant(2147483647),
                                            rt::Variant(static_cast<long long>(1) << 40),
                                            rt::Variant(static_cast<long long>(5)),
                                            rt::Variant::Integer(-32768),
                                            rt::Variant::Byte(255),
                                            rt::Variant(2.5),
                                            rt::Variant::Date(45357.4375),
                                            rt::Variant::Single(1.25f),
                                            rt::Variant::Currency(3.5),
                                            rt::Variant(QString()),
                                            rt::Variant(QStringLiteral("")),
                                            rt::Variant(QStringLiteral("A100")),
                                            rt::Variant(QStringLiteral("\u00c4nderung \u20ac \U0001F600")),
                                            rt::Variant(QString(200, u'x')),
                                            rt::Variant(surrogate),
                                            rt::Variant(big)};
    const int n = int(kinds.size());
    // A store with one column per kind.
    host::GridRows rows(n);
    // Rows shifted by one kind each, so every kind meets every column.
    auto rowOf = [&](int r) {
        std::vector<rt::Variant> v;
        // Row r, column c holds kinds[(r + c) % n]. With n = 24, row 3, column 22 holds kinds[1],
        // the Empty value.
        for (int c = 0; c < n; ++c) v.push_back(kinds[size_t((r + c) % n)]);
        return v;
    };
    // Forty rows is more than the 24 kinds, so every kind lands in every column at least once.
    for (int r = 0; r < 40; ++r) rows.append(rowOf(r));
    // Texts straight from a statement's bytes, as the grid's load adds them.
    rows.begin();
    rows.addText("J0001");
    rows.add(rt::Variant(7));
    rows.addText("");
    rows.end();
    // setRow replaces row 3 with row 4's values, and set changes one cell of row 5. The checking
    // loop expects exactly these two changes and nothing else.
    rows.setRow(3, rowOf(4));
    rows.set(5, 2, rt::Variant(QStringLiteral("B201")));
    ASSERT_EQ(rows.size(), 41);
    for (int r = 0; r < 40; ++r) {
        std::vector<rt::Variant> want = rowOf(r == 3 ? 4 : r);
        if (r == 5) want[2] = rt::Variant(QStringLiteral("B201"));
        for (int c = 0; c < n; ++c) {
            EXPECT_TRUE(SameValue(rows.value(r, c), want[size_t(c)])) << r << "/" << c;
            EXPECT_EQ(rows.text(r, c), host::CellTextOf(want[size_t(c)])) << r << "/" << c;
        }
    }
    EXPECT_TRUE(SameValue(rows.value(40, 0), rt::Variant(QStringLiteral("J0001"))));
    EXPECT_TRUE(SameValue(rows.value(40, 1), rt::Variant(7)));
    // SameValue also compares null-ness, so this fixes addText("") to the same kind of empty
    // string that fromUtf8 gives.
    EXPECT_TRUE(SameValue(rows.value(40, 2), rt::Variant(QString::fromUtf8("", 0))));
    EXPECT_TRUE(rows.value(40, 3).IsNull()) << "cells not added are Null";
    // reset empties the store; no rows remain.
    rows.reset(2);
    EXPECT_EQ(rows.size(), 0);
}

// The rows of a grid after each step: in the order its source gives them,
// every cell what the database holds, and bookmarks, the current row and
// the selection following the jobs.
struct GridStep {
    // Label shown through SCOPED_TRACE when a check fails.
    const char* what;
    // Changes the database or the grid before the checks of this step run.
    std::function<void()> act;
    // Expected bookmarks: every row top to bottom, and the selection in its own order.
    QStringList order, selected;
    // Expected bookmark of the current row.
    const char* current;
};

// After each action this compares the row order through RowBookmark, the selection, and the
// current bookmark. For every job listed it then compares each grid column's CellValue with the
// same-numbered field of the NCDATA query. The key is looked up in lower case, which also checks
// that bookmarks are case-blind. This relies on column i of the grid matching field i of NCDATA.
void CheckSteps(const dao::DatabasePtr& db, const std::shared_ptr<host::HostGrid>& grid, const QList<GridStep>& steps) {
    rt::Variant g{rt::ObjectPtr(grid)};
    rt::Variant sel = com::Get(g, "SelBookmarks");
    for (const GridStep& c : steps) {
        SCOPED_TRACE(c.what);
        c.act();
        QStringList order;
        for (int r = 0; r < grid->Rows(); ++r) order << grid->RowBookmark(r).ToString();
        EXPECT_EQ(order, c.order);
        QStringList selected;
        for (const rt::Variant& bm : com::Items(sel)) selected << bm.ToString();
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(grid->Bookmark().ToString(), QString::fromUtf8(c.current));
        for (const QString& job : c.order) {
            auto rs = db->OpenRecordset("SELECT * FROM NCDATA WHERE Filename = ?", {job}, dao::dbOpenSnapshot);
            // ASSERT returns from CheckSteps, so a missing job also ends the checks of all later
            // steps.
            ASSERT_FALSE(rs->EOF_()) << job.toStdString();
            dao::Fields& f = rs->GetFields();
            for (int i = 0; i < f.Count(); ++i) {
                const rt::Variant cell = com::Call(com::Get(g, "Columns", {i}), "CellValue", {job.toLower()});
                EXPECT_TRUE(SameValue(cell, f[i].Value())) << job.toStdString() << " " << f[i].Name().toStdString();
            }
        }
    }
}

// A grid over a sorted view of the jobs: rows deleted, added and re-sorted
// by another program, then refreshed.
TEST_F(HostGridTest, RowsFollowJobsDeletedAddedAndResortedElsewhere) {
    // The view sorts by Material and then Filename. A grid opened on it takes that order, not key
    // order.
    db_->Execute("CREATE VIEW JobsByMaterial AS SELECT * FROM NCDATA ORDER BY Material, Filename");
    auto grid = host::HostGrid::Open(db_, {}, "JobsByMaterial");
    grid->SetBookmark("A102");
    grid->SelBookmarks() << rt::Variant("A101") << rt::Variant("A103");
    auto refresh = [&] { grid->Refresh(); };
    CheckSteps(db_, grid,
               {
                   {"loaded", [] {}, {"A104", "A102", "A101", "A100", "A103"}, {"A101", "A103"}, "A102"},
                   {"deleted",
                    [&] {
                        db_->Execute("DELETE FROM DATA WHERE Filename = 'A103'");
                        refresh();
                    },
                    {"A104", "A102", "A101", "A100"},
                    {"A101"},
                    "A102"},
                   {"added",
                    [&] {
                        db_->Execute(
                            "INSERT INTO NCDATA (Filename, ProgramNumber, Machine, Material, Materialthickness) "
                            "VALUES ('B200', 'B200', 'M2', 'Brass', 4.5)");
                        refresh();
                    },
                    {"A104", "A102", "A101", "B200", "A100"},
                    {"A101"},
                    "A102"},
                   {"re-sorted",
                    [&] {
                        db_->Execute("UPDATE NCDATA SET Material = '0-first', Version = 7 WHERE Filename = 'A100'");
                        refresh();
                    },
                    {"A104", "A100", "A102", "A101", "B200"},
                    {"A101"},
                    "A102"},
                   {"current row deleted",
                    [&] {
                        // When the current row is deleted, the current row falls to A104, here the
                        // first row.
                        db_->Execute("DELETE FROM DATA WHERE Filename = 'A102'");
                        refresh();
                    },
                    {"A104", "A100", "A101", "B200"},
                    {"A101"},
                    "A104"},
               });
}

// A grid over the job record: rows added and renamed through the grid go
// to the end, or stay, with the values the database stored; a refresh puts
// a job deleted and made anew elsewhere where the database gives it.
TEST_F(HostGridTest, RowsAddedAndRenamedThroughTheGrid) {
    // At load the rows come in Filename order. A row added through the grid goes to the end and
    // becomes current. A renamed row keeps its place, and the selection and current row follow it
    // to its new key.
    auto grid = host::HostGrid::Open(db_);
    rt::Variant g{rt::ObjectPtr(grid)};
    auto put = [&](const char* column, const rt::Variant& v) { com::Put(com::Get(g, "Columns", {column}), "Value", v); };
    grid->SelBookmarks() << rt::Variant("A103");
    CheckSteps(db_, grid,
               {
                   {"loaded", [] {}, {"A100", "A101", "A102", "A103", "A104"}, {"A103"}, "A100"},
                   {"added",
                    [&] {
                        com::Call(g, "AddNew");
                        put("Filename", "C300");
                        put("Materialthickness", "2.5");
                        put("CreateDate", rt::Variant::Date(45357.5));
                        com::Call(g, "Update");
                    },
                    {"A100", "A101", "A102", "A103", "A104", "C300"},
                    {"A103"},
                    "C300"},
                   {"renamed",
                    [&] {
                        // A lower-case key finds A103 before the rename.
                        grid->SetBookmark("a103");
                        put("Filename", "A199");
                        put("Name", QStringLiteral("Gusset \u00e4"));
                        com::Call(g, "Update");
                    },
                    {"A100", "A101", "A102", "A199", "A104", "C300"},
                    {"A199"},
                    "A199"},
                   {"made anew elsewhere",
                    [&] {
                        db_->Execute("DELETE FROM DATA WHERE Filename = 'A100'");
                        // After the refresh, A100 comes last, where the database now returns it,
                        // not back at its old place.
                        db_->Execute("INSERT INTO NCDATA (Filename, ProgramNumber, Machine) VALUES ('A100', 'A100', 'M1')");
                        grid->Refresh();
                    },
                    {"A101", "A102", "A199", "A104", "C300", "A100"},
                    {"A199"},
                    "A199"},
               });
}

namespace {

// The index reads each key back from its row: a table of names stands in
// for the grid's rows.
TEST(FilenameIndex, FindsEveryKeyCaseBlindAfterRemovalsAndRenames) {
    // The index keeps row numbers, not keys. It reads each key through the callback from the owner
    // passed in, and matches keys in any letter case.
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
    // Case-blind matching also covers letters outside ASCII: Ä matches ä.
    EXPECT_EQ(index.find(QStringLiteral("\u00e4NDERUNG")), 1);
    EXPECT_EQ(index.find("Job1"), -1);
    // An equal key indexed again points to its newest row.
    rows << QStringLiteral("JOB2");
    // JOB2 matches row 2's Job2 case-blind, and the newer entry, row 5000, is the one found.
    index.insert(rows.last(), 5000);
    EXPECT_EQ(index.find("job2"), 5000);
    // After clear, no key is found.
    index.clear();
    EXPECT_EQ(index.find("Job4"), -1);
}

} // namespace
