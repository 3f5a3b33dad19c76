/*
 * Exercises a DAO-style database layer over SQLite with GoogleTest, checking results against Jet's
 * rules and the runtime's own functions. The DaoTest fixture writes a small Parts/Child schema and
 * three rows through raw sqlite3 calls, then reopens the file through DBEngine so every fixture
 * test starts from the same data. Tests drive forward-only, snapshot, dynaset and table
 * recordsets, Jet SQL translation, LIKE against rt::Like, bound and declared parameters,
 * transactions, table and query definitions, and value conversion on assignment. Failures are
 * checked through testkit::ErrorOf, which yields the raised error number and 0 when nothing was
 * thrown. Later tests build their own files to check bad files, connection reuse, held-row storage
 * and write protection.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/xattr.h>

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <iterator>

#include "platform/dao/Dao.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"
#include "platform/testkit/TestKit.h"

using dao::Params;
using rt::Variant;

namespace {

// Gives each test a fresh file in its own temporary directory, with three Parts rows: A1, b2 and
// C3. Their Name and Note columns compare without case.
class DaoTest : public ::testing::Test {
protected:
    // The schema goes in through sqlite3_exec on the raw handle, so it bypasses the Jet
    // translation, and any failure here is ignored. The declared types (VARCHAR(10), SMALLINT,
    // DOUBLE, DATETIME, BOOLEAN, LONGTEXT) are what the field tests later read back as dbText 10,
    // dbInteger, dbDouble, dbDate, dbBoolean and dbMemo. A1's Ok is stored as -1, which is Jet's
    // True.
    void SetUp() override {
        path = dir.File(QStringLiteral("t.db"));
        auto db = dao::DBEngine().CreateDatabase(path);
        sqlite3_exec(
            db->Handle(),
            "CREATE TABLE Parts (Name VARCHAR(10) COLLATE NOCASE PRIMARY KEY, Qty SMALLINT, Price DOUBLE, "
            "Made DATETIME, Ok BOOLEAN, Note LONGTEXT COLLATE NOCASE);"
            "CREATE TABLE Child (Name VARCHAR(10) COLLATE NOCASE REFERENCES Parts (Name) ON DELETE CASCADE, Pos INTEGER);"
            "INSERT INTO Parts VALUES ('A1', 3, 1.5, '2024-03-01 10:00:00', -1, NULL);"
            "INSERT INTO Parts VALUES ('b2', 7, 2.25, '2024-03-02 11:30:00', 0, 'second');"
            "INSERT INTO Parts VALUES ('C3', 1, NULL, NULL, 0, 'third');",
            nullptr, nullptr, nullptr);
        // The tests work on a connection obtained from OpenDatabase, not on the one CreateDatabase
        // returned.
        db->Close();
        this->db = dao::DBEngine().OpenDatabase(path);
    }
    // db stays null if SetUp stopped before the reopen, hence the check.
    void TearDown() override {
        if (db) db->Close();
    }
    // The where text is spliced into Jet SQL, so any Jet dialect in it goes through translation
    // before SQLite sees it. The default "1=1" counts every row.
    int count(const QString& where = QStringLiteral("1=1")) {
        auto rs = db->OpenRecordset(QStringLiteral("SELECT Count(*) FROM Parts WHERE ") + where, dao::dbOpenForwardOnly);
        return rs->Fields(0).Value().ToLong();
    }
    // Members are destroyed in reverse order, so db is released before path and dir, and the
    // database goes before its directory is removed.
    testkit::TempDir dir;
    QString path;
    dao::DatabasePtr db;
};

// Rows sort A1, b2, C3 because Name compares without case, so the first row read is A1.
TEST_F(DaoTest, FieldsReportNameTypeSizeAndValuesInColumnOrder) {
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM Parts ORDER BY Name"), dao::dbOpenSnapshot);
    struct {
        const char* name;
        int type;
        int size;
    } want[] = {{"Name", dao::dbText, 10}, {"Qty", dao::dbInteger, 2}, {"Price", dao::dbDouble, 8},
                {"Made", dao::dbDate, 8},  {"Ok", dao::dbBoolean, 1},  {"Note", dao::dbMemo, 0}};
    // One field per declared column, in declaration order.
    ASSERT_EQ(rs->GetFields().Count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rs->Fields(i).Name(), QString::fromLatin1(want[i].name));
        EXPECT_EQ(rs->Fields(i).Type(), want[i].type) << want[i].name;
        EXPECT_EQ(rs->Fields(i).Size(), want[i].size) << want[i].name;
    }
    // Field lookup by name ignores case, as "qty" and "OK" show.
    EXPECT_EQ(rs->Fields("qty").Value().Type(), rt::VarType::Integer);
    EXPECT_EQ(rs->Fields("OK").Value().Type(), rt::VarType::Boolean);
    // A1's stored -1 comes back as a Boolean holding -1.
    EXPECT_EQ(rs->Fields("Ok").Value().ToLong(), -1);
    EXPECT_TRUE(rs->Fields("made").Value().IsDate());
    // The stored '2024-03-01 10:00:00' is read as a Date, and rt::DateText prints it month first.
    EXPECT_EQ(rt::DateText(rs->Fields("made").Value().ToDateSerial()), QStringLiteral("03-01-2024 10:00:00"));
    EXPECT_TRUE(rs->Fields("Note").Value().IsNull());
    // An unknown field name raises errItemNotFound instead of returning an empty field.
    EXPECT_EQ(testkit::ErrorOf([&] { rs->Fields("NoSuch"); }), dao::errItemNotFound);
}

// TextBytes hands out the raw UTF-8 of the current value, and only for a non-Null value in a text
// column of a forward-only statement. It returns false for numbers, date columns and Null, rather
// than converting them.
TEST_F(DaoTest, TextBytesGiveTheTextValueWouldGive) {
    auto rs = db->OpenRecordset(QStringLiteral("SELECT Name, Qty, Made, Note FROM Parts ORDER BY Name"), dao::dbOpenForwardOnly);
    QByteArrayView b;
    ASSERT_TRUE(rs->Fields(0).TextBytes(b));
    EXPECT_EQ(QString::fromUtf8(b), rs->Fields(0).Value().ToString());
    EXPECT_FALSE(rs->Fields(1).TextBytes(b)); // a number
    EXPECT_FALSE(rs->Fields(2).TextBytes(b)); // a date column
    EXPECT_FALSE(rs->Fields(3).TextBytes(b)); // Null
    // The second row, b2, has the Note 'second', so its bytes are now available.
    rs->MoveNext();
    ASSERT_TRUE(rs->Fields(3).TextBytes(b));
    EXPECT_EQ(QString::fromUtf8(b), QStringLiteral("second"));
    // Two more moves step past C3 to EOF, where there is no record to read from.
    rs->MoveNext();
    rs->MoveNext();
    EXPECT_EQ(testkit::ErrorOf([&] { rs->Fields(0).TextBytes(b); }), dao::errNoCurrentRecord);
    // Held rows answer through Value() only.
    auto held = db->OpenRecordset(QStringLiteral("SELECT Name FROM Parts"), dao::dbOpenSnapshot);
    // A snapshot keeps its rows apart from the statement, so TextBytes returns false there even
    // for a text value.
    EXPECT_FALSE(held->Fields(0).TextBytes(b));
}

// Each case is counted over the three fixture rows. For example, '?#' is one character then one
// digit and fits all three names. '[a-b]#' fits A1 and b2 without case. Nz(Price, 0) = 0 holds
// only for C3, whose Price is NULL. IIf(...) > 1 takes Mid(Name, 2) as 1, 2 and 3, so two rows
// pass. Format(Made, 'yyyy') misses C3's NULL date, and Qty 3, 7 and 1 are all odd.
TEST_F(DaoTest, JetDialectIsTranslated) {
    struct {
        const char* where;
        int rows;
    } cases[] = {
        {"Name = \"a1\"", 1},        // double-quoted literal, text without case
        {"Made >= #03/02/2024#", 1}, // date literal
        {"Made > #03-01-2024 10:00:00#", 1},
        {"Name LIKE 'a*'", 1}, // Jet wildcards
        {"Name LIKE '?#'", 3},
        {"Name LIKE '??#'", 0},
        {"Name LIKE '[a-b]#'", 2},
        {"Name LIKE '[!a]*'", 2},
        {"Nz(Price, 0) = 0", 1},
        {"Nz(Note) = ''", 1},
        {"Ok = True", 1},
        {"Ok = False", 2},
        {"Name & \"x\" = 'b2x'", 1},
        {"IIf(IsNumeric(Mid(Name, 2)), CDbl(Mid(Name, 2)), 0) > 1", 2},
        {"Val(Name) = 0 AND Left(Name, 1) = 'C' AND Right(Name, 1) = '3'", 1},
        {"Len(Trim(UCase(Name))) = 2 AND InStr(Name, 'B') = 1", 1},
        {"Format(Made, 'yyyy') = '2024'", 2},
        {"Not(Note Is Null)", 2},
        {"CLng(Qty) Mod 2 = 1", 3},
    };
    // The streamed message names the failing expression.
    for (const auto& c : cases) EXPECT_EQ(count(QString::fromUtf8(c.where)), c.rows) << c.where;
    // A double-quoted name is a literal, never a column.
    EXPECT_EQ(count(QStringLiteral("\"Name\" = 'Name'")), 3);
    // Jet's "DELETE *" form removes exactly C3.
    db->Execute(QStringLiteral("DELETE * FROM Parts WHERE Name = \"C3\""));
    EXPECT_EQ(db->RecordsAffected(), 1);
    // With C3 gone, descending order without case puts b2 first, and TOP 1 keeps only that row.
    auto top = db->OpenRecordset(QStringLiteral("SELECT TOP 1 Name FROM Parts ORDER BY Name DESC"), dao::dbOpenSnapshot);
    EXPECT_EQ(top->RecordCount(), 1);
    EXPECT_EQ(top->Fields(0).Value().ToString(), QStringLiteral("b2"));
}

// LIKE keeps its compiled pattern with the statement: a pattern from a column
// changes row by row, a bound one between runs, and each row still gets the
// runtime's answer.
TEST_F(DaoTest, LikeFollowsAPatternThatChangesRowByRowOrBetweenRuns) {
    // Each pair is first checked against rt::Like, so the table itself states the runtime's
    // answer. Each pair is then stored with N as its index (0 to 23) and matched again in SQL.
    // Take "zz" with "a[": it gives false without an error, because 'z' fails against 'a' before
    // the open list is reached.
    struct {
        const char* text;
        const char* pattern;
        bool match;
    } rows[] = {
        {"AB12", "ab*", true},
        {"AB12", "AB#", false},
        {"AB12", "a?##", true},
        {"ab1x", "?b#[a-z]", true},
        {"ab1X", "?b#[!x]", false},
        {"ärger", "Ä*", true},
        {"ÄRGERN", "*rgern", true},
        {"x*y", "x[*]y", true},
        {"xzy", "x[*]y", false},
        {"a[b", "a[[]b", true},
        {"", "*", true},
        {"", "?", false},
        {"abcbc", "a*bc", true},
        {"abc", "*b", false},
        {"Straße", "STRA?E", true},
        {"\u212A", "k", true},
        {"k9", "\u212A#", true},
        {"a-c", "a[-]c", true},
        {"Q", "[a-c]", false},
        {"B", "[a-c]", true},
        {"zz", "a[", false},
        {"x", "[]", false},
        {"ab", "a[!]", false},
        {"Mod7 (R3)", "mod* (r#)", true},
    };
    db->Execute(QStringLiteral("CREATE TABLE L (N INTEGER, T TEXT, P TEXT)"));
    for (int i = 0; i < int(std::size(rows)); ++i) {
        const QString t = QString::fromUtf8(rows[i].text), p = QString::fromUtf8(rows[i].pattern);
        // The ASSERT stops the test if the table disagrees with the runtime, so any later mismatch
        // can only come from the SQL side.
        ASSERT_EQ(rt::Like(t, p, rt::Compare::Text), rows[i].match) << rows[i].text << " " << rows[i].pattern;
        db->Execute(QStringLiteral("INSERT INTO L VALUES (?, ?, ?)"), {i, t, p});
    }
    // N = 100 sorts after every indexed row, so this NULL-pattern row is read last.
    db->Execute(QStringLiteral("INSERT INTO L VALUES (100, 'a', NULL)"));
    auto rs = db->OpenRecordset(QStringLiteral("SELECT N, T LIKE P FROM L ORDER BY N"), dao::dbOpenForwardOnly);
    for (const auto& r : rows) {
        ASSERT_FALSE(rs->EOF_());
        // A nonzero result counts as a match.
        EXPECT_EQ(rs->Fields(1).Value().ToLong() != 0, r.match) << r.text << " LIKE " << r.pattern;
        rs->MoveNext();
    }
    ASSERT_FALSE(rs->EOF_());
    // A NULL pattern makes the whole LIKE Null, not false.
    EXPECT_TRUE(rs->Fields(1).Value().IsNull());
    // Closed before the statements below are opened.
    rs->Close();

    // One statement text, run again with other bound patterns.
    auto counted = [&](const QString& pattern) {
        // The expected count for a pattern is taken from rt::Like over the same 24 texts.
        int n = 0;
        for (const auto& r : rows) n += rt::Like(QString::fromUtf8(r.text), pattern, rt::Compare::Text);
        return n;
    };
    // "a*" comes first and again after five other patterns, so the rerun statement must match with
    // the pattern bound for that run, not one kept from an earlier run.
    for (const char* p : {"a*", "AB*", "*r*", "?", "a*", "[!a]*", "x*"}) {
        const QString pattern = QString::fromUtf8(p);
        // N < 100 leaves out the row whose pattern is NULL, which rows[] does not hold.
        auto c = db->OpenRecordset(QStringLiteral("SELECT Count(*) FROM L WHERE N < 100 AND T LIKE ?"), Params{pattern},
                                   dao::dbOpenForwardOnly);
        EXPECT_EQ(c->Fields(0).Value().ToLong(), counted(pattern)) << p;
    }

    // The escape character makes the next one plain; it must be one character.
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("SELECT Count(*) FROM L WHERE T LIKE 'x!*y' ESCAPE '!'"), dao::dbOpenForwardOnly)
                  ->Fields(0)
                  .Value()
                  .ToLong(),
              1);
    // In the one-character ESCAPE case above, "!*" is a plain star, so only "x*y" matches and the
    // count is 1, not 2 with "xzy". A two-character escape is refused with errInvalidArgument when
    // the recordset opens.
    EXPECT_EQ(testkit::ErrorOf([&] {
                  db->OpenRecordset(QStringLiteral("SELECT Count(*) FROM L WHERE T LIKE 'x*' ESCAPE '!!'"),
                                    dao::dbOpenForwardOnly);
              }),
              dao::errInvalidArgument);
    // A list without its "]" is an error once a match reaches it, not a crash.
    EXPECT_NE(testkit::ErrorOf(
                  [&] { db->OpenRecordset(QStringLiteral("SELECT Count(*) FROM L WHERE T LIKE 'a['"), dao::dbOpenForwardOnly); }),
              0);
}

// Now() in an UPDATE must be stored in the date form, so that reading it back gives a Date.
TEST_F(DaoTest, NowStoresTheDateForm) {
    // The bound 'C3' and the later 'c3' find the same row because Name compares without case.
    db->Execute(QStringLiteral("UPDATE Parts SET Made = Now() WHERE Name = ?"), {QStringLiteral("C3")});
    auto rs = db->OpenRecordset(QStringLiteral("SELECT Made FROM Parts WHERE Name = 'c3'"), dao::dbOpenForwardOnly);
    Variant v = rs->Fields(0).Value();
    ASSERT_TRUE(v.IsDate());
    // The tolerance is 1/1440, one minute of a serial that counts days.
    EXPECT_NEAR(v.ToDateSerial(), rt::Now(), 1.0 / 1440);
}

// Only a column declared as a date, a #date# literal or a date function is a
// Date; the text functions give texts, also when they look like dates.
TEST_F(DaoTest, TextResultsStayTextsAndDatesStayDates) {
    // A case with date true must read back as a Date and report dbDate. The others must read back
    // as text or numbers, even when their text looks like a date.
    struct {
        const char* expr;
        bool date;
        const char* text;
    } cases[] = {
        {"Format(Made, \"yyyy-mm-dd\")", false, "2024-03-01"},
        {"Format(Made, 'yyyy-mm-dd hh:nn:ss')", false, "2024-03-01 10:00:00"},
        {"CStr(\"2024-03-05\")", false, "2024-03-05"},
        {"CStr('2024-03-05 06:07:08')", false, "2024-03-05 06:07:08"},
        {"CStr(Format(Made, 'yyyy-mm-dd'))", false, "2024-03-01"},
        {"Trim(CStr(\"2024-03-05\"))", false, "2024-03-05"},
        {"UCase(\"2024-03-05\")", false, "2024-03-05"},
        {"'2024-03-05'", false, "2024-03-05"},
        {"Nz(Note, \"2024-01-01\")", false, "2024-01-01"},
        {"IIf(Ok, '2024-03-05', 'x')", false, "2024-03-05"},
        {"Year(Made)", false, "2024"},
        {"Made", true, "03-01-2024 10:00:00"},
        {"#03/05/2024#", true, "03-05-2024"},
        {"#03/05/2024 06:07:08# AS D", true, "03-05-2024 06:07:08"},
        {"CDate(\"2024-03-05\") D", true, "03-05-2024"},
        {"Date() AS [Today]", true, ""},
        {"Format(#03/05/2024#, 'yyyy-mm-dd')", false, "2024-03-05"},
    };
    // Every case runs under all three recordset kinds, so each kind must infer the same value
    // type.
    for (int type : {dao::dbOpenForwardOnly, dao::dbOpenSnapshot, dao::dbOpenDynaset}) {
        for (const auto& c : cases) {
            auto rs = db->OpenRecordset(
                QStringLiteral("SELECT Name, %1 FROM Parts WHERE Name = 'A1' ORDER BY Name").arg(QString::fromUtf8(c.expr)),
                type);
            Variant v = rs->Fields(1).Value();
            EXPECT_EQ(v.IsDate(), c.date) << c.expr << " type " << type;
            // The field's declared type must agree with the kind of value it holds.
            EXPECT_EQ(rs->Fields(1).Type() == dao::dbDate, c.date) << c.expr;
            // Date() has an empty expected text because its value depends on the day the test
            // runs.
            if (*c.text) { EXPECT_EQ(v.ToString(), QString::fromUtf8(c.text)) << c.expr << " type " << type; }
        }
    }
    // The same expressions also work in WHERE. CStr(...) = '2024-03-05' holds on all three rows,
    // and Made < #03/02/2024# matches only A1, since C3's NULL date fails the comparison.
    EXPECT_EQ(count(QStringLiteral("Format(Made, \"yyyy-mm-dd\") = '2024-03-01'")), 1);
    EXPECT_EQ(count(QStringLiteral("CStr(\"2024-03-05\") = '2024-03-05'")), 3);
    EXPECT_EQ(count(QStringLiteral("Made < #03/02/2024#")), 1);
}

// Dates out of range raise rt::errOverflow from SQL functions and from a bound Date parameter. A
// field assignment raises dao::errConversion instead.
TEST_F(DaoTest, DatesOutsideTheRuntimesRangeOverflow) {
    for (const char* expr : {"CDate(1e300)", "Day(3e6)", "Year(-1e7)", "Format(3e6, 'yyyy')"})
        EXPECT_EQ(testkit::ErrorOf([&] {
                      db->OpenRecordset(QStringLiteral("SELECT %1 FROM Parts").arg(QString::fromLatin1(expr)),
                                        dao::dbOpenSnapshot);
                  }),
                  rt::errOverflow)
            << expr;
    // This UPDATE has no WHERE clause, yet the check below finds C3's Made still NULL, so the
    // failed statement changed no row.
    EXPECT_EQ(testkit::ErrorOf([&] { db->Execute(QStringLiteral("UPDATE Parts SET Made = ?"), {Variant::Date(1e7)}); }),
              rt::errOverflow);
    // The edit is left pending and is never updated; only the failed assignment is checked.
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM Parts"), dao::dbOpenDynaset);
    rs->Edit();
    EXPECT_EQ(testkit::ErrorOf([&] { rs->Fields(QStringLiteral("Made")).SetValue(3e6); }), dao::errConversion);
    // Exactly one row has a NULL Made, as before, so neither failure wrote anything.
    EXPECT_EQ(count(QStringLiteral("Made IS NULL")), 1);
}

// odd holds both quote characters, so only binding, never splicing, keeps it intact.
TEST_F(DaoTest, BoundParametersCarryQuotesAndTypes) {
    const QString odd = QStringLiteral("O'Neil\"x");
    db->Execute(QStringLiteral("INSERT INTO Parts (Name, Qty, Made, Ok) VALUES (?, ?, ?, ?)"),
                {odd, Variant::Integer(5), Variant::Date(rt::DateSerial(2025, 1, 2)), Variant(true)});
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM Parts WHERE Name = ?"), Params{odd}, dao::dbOpenSnapshot);
    ASSERT_FALSE(rs->EOF_());
    EXPECT_EQ(rs->Fields("Qty").Value().ToLong(), 5);
    // A bound true is stored and read back as -1.
    EXPECT_EQ(rs->Fields("Ok").Value().ToLong(), -1);
    EXPECT_EQ(rs->Fields("Made").Value().ToDateSerial(), rt::DateSerial(2025, 1, 2));
    // The PARAMETERS clause declares names that are later set without regard to case, one of them
    // bracketed with a space. The query matches the odd row by name and b2 by Qty 7 >= 7, giving 2
    // rows.
    auto qd = db->CreateQueryDef(
        QString(),
        QStringLiteral(
            "PARAMETERS [Part Name] Text, MinQty Short; SELECT Name FROM Parts WHERE Name = [Part Name] OR Qty >= MinQty"));
    ASSERT_EQ(qd->ParameterCount(), 2);
    qd->SetParameter(QStringLiteral("part name"), odd);
    qd->SetParameter(QStringLiteral("MINQTY"), 7);
    EXPECT_EQ(qd->OpenRecordset(dao::dbOpenSnapshot)->RecordCount(), 2);
    // One value for two placeholders raises errParameters.
    EXPECT_EQ(testkit::ErrorOf([&] { db->Execute(QStringLiteral("UPDATE Parts SET Qty = ? WHERE Name = ?"), {1}); }),
              dao::errParameters);
}

// AbsolutePosition counts from 0, so the third of three rows is at 2.
TEST_F(DaoTest, MovesBookmarksFindAndGetRows) {
    auto rs = db->OpenRecordset(QStringLiteral("SELECT Name, Qty FROM Parts ORDER BY Name"), dao::dbOpenDynaset);
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_FALSE(rs->BOF());
    EXPECT_EQ(rs->AbsolutePosition(), 0);
    rs->MoveLast();
    EXPECT_EQ(rs->Fields("Name").Value().ToString(), QStringLiteral("C3"));
    QByteArray last = rs->Bookmark();
    // From C3, three steps back pass b2 and A1 and land on BOF.
    rs->MovePrevious();
    rs->MovePrevious();
    rs->MovePrevious();
    EXPECT_TRUE(rs->BOF());
    // At BOF there is no current record to read.
    EXPECT_EQ(testkit::ErrorOf([&] { rs->Fields(0).Value(); }), dao::errNoCurrentRecord);
    rs->SetBookmark(last);
    EXPECT_EQ(rs->AbsolutePosition(), 2);
    // The criteria run through the Jet comparison without case, so 'B2' finds b2 with Qty 7.
    rs->FindFirst(QStringLiteral("Name = 'B2'"));
    EXPECT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->Fields("Qty").Value().ToLong(), 7);
    // FindNext searches from b2 onward, and C3's Qty of 1 is the next below 5. There is no later
    // row, so the search after it sets NoMatch.
    rs->FindNext(QStringLiteral("Qty < 5"));
    EXPECT_EQ(rs->Fields("Name").Value().ToString(), QStringLiteral("C3"));
    rs->FindNext(QStringLiteral("Qty < 5"));
    EXPECT_TRUE(rs->NoMatch());
    // Incomplete criteria raise errCriteria.
    EXPECT_EQ(testkit::ErrorOf([&] { rs->FindFirst(QStringLiteral("Qty <")); }), dao::errCriteria);
    rs->MoveFirst();
    // GetRows(2) returns an array indexed field first, then row. Both upper bounds are 1, and
    // At(0, 1) is the Name of the second row. Reading the rows also advances the current record
    // past them, to C3.
    Variant rows = rs->GetRows(2);
    ASSERT_TRUE(rows.IsArray());
    EXPECT_EQ(rows.RawArray()->UBound(1), 1);
    EXPECT_EQ(rows.RawArray()->UBound(2), 1);
    EXPECT_EQ(rows.RawArray()->At(0, 1).ToString(), QStringLiteral("b2"));
    EXPECT_EQ(rs->Fields("Name").Value().ToString(), QStringLiteral("C3"));
    rs->MoveNext();
    EXPECT_TRUE(rs->EOF_());
    // Moving forward at EOF raises errNoCurrentRecord.
    EXPECT_EQ(testkit::ErrorOf([&] { rs->MoveNext(); }), dao::errNoCurrentRecord);
}

// The forward-only pass reads each of the three rows once, then refuses to move back or to edit.
TEST_F(DaoTest, ForwardOnlyReadsOnceAndRefusesBackwardMoves) {
    auto rs = db->OpenRecordset(QStringLiteral("SELECT Name FROM Parts ORDER BY Name"), dao::dbOpenForwardOnly);
    int n = 0;
    while (!rs->EOF_()) {
        ++n;
        rs->MoveNext();
    }
    EXPECT_EQ(n, 3);
    EXPECT_EQ(testkit::ErrorOf([&] { rs->MovePrevious(); }), dao::errInvalidOperation);
    EXPECT_EQ(testkit::ErrorOf([&] { rs->Edit(); }), dao::errReadOnly);
    // With no rows, BOF and EOF are both true from the start.
    auto empty = db->OpenRecordset(QStringLiteral("SELECT * FROM Parts WHERE 0"), dao::dbOpenForwardOnly);
    EXPECT_TRUE(empty->EOF_());
    EXPECT_TRUE(empty->BOF());
}

// Qty > 2 selects A1 (3) and b2 (7). A recordset opened from SQL without a type accepts Edit,
// AddNew and Delete here.
TEST_F(DaoTest, DynasetEditsAddsAndDeletes) {
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM Parts WHERE Qty > ? ORDER BY Name"), Params{2});
    ASSERT_EQ(rs->RecordCount(), 2);
    rs->Edit();
    // The text "12" is converted by the column type and stored as the Integer 12.
    rs->Fields("Qty").SetValue(QStringLiteral("12")); // converted by the field's type
    rs->Fields("Note").SetValue(QStringLiteral("edited"));
    rs->Update();
    EXPECT_EQ(rs->Fields("Qty").Value().Type(), rt::VarType::Integer);
    // 'EDITED' matches the stored 'edited' because Note compares without case.
    EXPECT_EQ(count(QStringLiteral("Qty = 12 AND Note = 'EDITED'")), 1);

    rs->AddNew();
    EXPECT_EQ(rs->EditMode(), dao::dbEditAdd);
    rs->Fields("Name").SetValue(QStringLiteral("D4"));
    // Text dates are read month first, so this is April 5, which the #04/05/2024 06:07:08# literal
    // below matches.
    rs->Fields("Made").SetValue(QStringLiteral("04-05-2024 06:07:08"));
    // Both failed assignments leave the new row pending, so the Update below still succeeds with
    // D4.
    EXPECT_EQ(testkit::ErrorOf([&] { rs->Fields("Name").SetValue(QStringLiteral("much too long")); }), dao::errFieldTooSmall);
    EXPECT_EQ(testkit::ErrorOf([&] { rs->Fields("Qty").SetValue(QStringLiteral("abc")); }), dao::errConversion);
    rs->Update();
    // LastModified is the bookmark of the row just added, and the recordset can move to it.
    rs->SetBookmark(rs->LastModified());
    EXPECT_EQ(rs->Fields("Name").Value().ToString(), QStringLiteral("D4"));
    EXPECT_EQ(count(QStringLiteral("Made = #04/05/2024 06:07:08#")), 1);

    rs->AddNew();
    // 'a1' clashes with the existing A1, so the Update fails and CancelUpdate drops the pending
    // row.
    rs->Fields("Name").SetValue(QStringLiteral("a1")); // duplicate without regard to case
    EXPECT_EQ(testkit::ErrorOf([&] { rs->Update(); }), dao::errDuplicateKey);
    rs->CancelUpdate();

    rs->MoveFirst();
    // Until the next move, the deleted current row raises errRecordDeleted on read.
    rs->Delete();
    EXPECT_EQ(testkit::ErrorOf([&] { rs->Fields(0).Value(); }), dao::errRecordDeleted);
    rs->MoveNext();
    // The recordset now holds b2 and the added D4 (A1 was deleted). The table has b2, C3 and D4,
    // so count() is 3.
    EXPECT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(count(), 3);
    // With no Edit or AddNew pending, Update raises errUpdateWithoutEdit.
    EXPECT_EQ(testkit::ErrorOf([&] { rs->Update(); }), dao::errUpdateWithoutEdit);

    auto snap = db->OpenRecordset(QStringLiteral("Parts"), dao::dbOpenSnapshot);
    EXPECT_EQ(testkit::ErrorOf([&] { snap->Edit(); }), dao::errReadOnly);
    // A bare table name with no type opens a table-type recordset, which is updatable.
    auto table = db->OpenRecordset(QStringLiteral("Parts"));
    EXPECT_EQ(table->Type(), dao::dbOpenTable);
    EXPECT_TRUE(table->Updatable());
}

// Transactions are begun on the default workspace and also cover Execute on this database.
TEST_F(DaoTest, TransactionsRollBackEverything) {
    auto& ws = dao::DBEngine().DefaultWorkspace();
    ws.BeginTrans();
    db->Execute(QStringLiteral("INSERT INTO Parts (Name, Qty) VALUES ('E5', 1)"));
    db->Execute(QStringLiteral("UPDATE Parts SET Qty = 99"));
    // Inside the transaction, 'e5' clashes with the 'E5' just inserted. With dbFailOnError the
    // duplicate is raised as errDuplicateKey.
    EXPECT_EQ(
        testkit::ErrorOf([&] { db->Execute(QStringLiteral("INSERT INTO Parts (Name) VALUES ('e5')"), dao::dbFailOnError); }),
        dao::errDuplicateKey);
    // Rolling back undoes both the insert and the UPDATE, as the two counts show.
    ws.Rollback();
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(count(QStringLiteral("Qty = 99")), 0);
    ws.BeginTrans();
    db->Execute(QStringLiteral("INSERT INTO Parts (Name, Qty) VALUES ('E5', 1)"));
    ws.CommitTrans();
    EXPECT_EQ(count(), 4);
    // A CommitTrans with no open transaction raises errNoTransaction.
    EXPECT_EQ(testkit::ErrorOf([&] { ws.CommitTrans(); }), dao::errNoTransaction);
}

// An insert into Child that names no existing part is refused with errRelatedRequired.
TEST_F(DaoTest, ForeignKeysAreOnForEveryConnection) {
    EXPECT_EQ(testkit::ErrorOf([&] { db->Execute(QStringLiteral("INSERT INTO Child VALUES ('nobody', 1)")); }),
              dao::errRelatedRequired);
    // 'a1' refers to A1 through the NOCASE comparison. Deleting A1 then cascades to this Child
    // row, leaving 0.
    db->Execute(QStringLiteral("INSERT INTO Child VALUES ('a1', 1)"));
    db->Execute(QStringLiteral("DELETE FROM Parts WHERE Name = 'A1'"));
    auto rs = db->OpenRecordset(QStringLiteral("SELECT Count(*) AS n FROM Child"), dao::dbOpenSnapshot);
    EXPECT_EQ(rs->Fields("n").Value().ToLong(), 0);
    // The one REFERENCES clause from SetUp is reported as a single relation with cascade delete
    // on.
    auto rel = db->Relations();
    ASSERT_EQ(rel.size(), 1);
    EXPECT_EQ(rel[0].name, QStringLiteral("PartsChild"));
    EXPECT_TRUE(rel[0].cascadeDelete);
}

// Table names are looked up without case. A table named "Made" is allowed even though a column of
// Parts has that name.
TEST_F(DaoTest, TableAndQueryDefinitions) {
    auto tds = db->GetTableDefs();
    EXPECT_TRUE(tds.Exists(QStringLiteral("parts")));
    EXPECT_FALSE(tds.Exists(QStringLiteral("Nothing")));
    dao::TableDef def;
    def.name = QStringLiteral("Made");
    // Fields are read back in creation order, with their size and type.
    def.CreateField(QStringLiteral("Key"), dao::dbText, 20);
    def.CreateField(QStringLiteral("Count"), dao::dbLong);
    def.CreateField(QStringLiteral("When"), dao::dbDate);
    // The third argument marks the index primary and the fourth unique, as the read-back checks
    // show.
    def.CreateIndex(QStringLiteral("PrimaryKey"), {QStringLiteral("Key")}, true);
    def.CreateIndex(QStringLiteral("ByCount"), {QStringLiteral("Count")}, false, true);
    tds.Append(def);
    dao::TableDef back = tds.Item(QStringLiteral("MADE"));
    ASSERT_EQ(back.fields.size(), 3);
    EXPECT_EQ(back.fields[0].size, 20);
    EXPECT_EQ(back.fields[2].type, dao::dbDate);
    ASSERT_EQ(back.indexes.size(), 2);
    EXPECT_TRUE(back.indexes[0].primary);
    EXPECT_TRUE(back.indexes[1].unique);
    // Appending the same name again raises errTableExists.
    EXPECT_EQ(testkit::ErrorOf([&] { tds.Append(def); }), dao::errTableExists);
    EXPECT_EQ(testkit::ErrorOf([&] { db->OpenRecordset(QStringLiteral("SELECT * FROM NoSuchTable")); }), dao::errInputTable);

    // A named query definition is saved with the database. It is listed among query definitions,
    // not tables. Opening it by name runs it: Price < 2 matches only A1 (1.5), since C3's Price is
    // NULL.
    db->CreateQueryDef(QStringLiteral("Cheap"), QStringLiteral("SELECT Name FROM Parts WHERE Price < 2"));
    auto qds = db->GetQueryDefs();
    EXPECT_TRUE(qds.Exists(QStringLiteral("cheap")));
    EXPECT_FALSE(tds.Exists(QStringLiteral("Cheap")));
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("Cheap"))->RecordCount(), 1);
    qds.Delete(QStringLiteral("Cheap"));
    EXPECT_FALSE(qds.Exists(QStringLiteral("Cheap")));
}

// A missing file raises errFileNotFound and is not created. A file of 4096 'x' bytes raises
// errUnrecognizedFormat and keeps its bytes. A directory raises errCannotOpen.
TEST(DaoOpen, BadFilesGiveTheirErrors) {
    testkit::TempDir dir;
    EXPECT_EQ(testkit::ErrorOf([&] { dao::DBEngine().OpenDatabase(dir.File(QStringLiteral("missing.db"))); }),
              dao::errFileNotFound);
    EXPECT_FALSE(QFile::exists(dir.File(QStringLiteral("missing.db"))));
    QString junk = dir.Write(QStringLiteral("junk.db"), QByteArray(4096, 'x'));
    EXPECT_EQ(testkit::ErrorOf([&] { dao::DBEngine().OpenDatabase(junk); }), dao::errUnrecognizedFormat);
    EXPECT_EQ(testkit::ReadAll(junk), QByteArray(4096, 'x'));
    EXPECT_EQ(testkit::ErrorOf([&] { dao::DBEngine().OpenDatabase(dir.Path()); }), dao::errCannotOpen);

    // Locked by another connection that is writing.
    QString path = dir.File(QStringLiteral("locked.db"));
    // The returned database is used for this one statement and not kept.
    dao::DBEngine().CreateDatabase(path)->Execute(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    sqlite3* other = nullptr;
    sqlite3_open(path.toUtf8().constData(), &other);
    // The other connection holds an exclusive transaction with an insert pending.
    sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO T VALUES (1);", nullptr, nullptr, nullptr);
    int saved = dao::DBEngine().BusyTimeout();
    // The busy timeout is set to 50 so the blocked attempt fails quickly, and the saved value is
    // put back after. Either error is accepted, since the lock may be met at open or at the
    // insert.
    dao::DBEngine().SetBusyTimeout(50);
    int err = testkit::ErrorOf([&] {
        auto db = dao::DBEngine().OpenDatabase(path);
        db->Execute(QStringLiteral("INSERT INTO T VALUES (2)"));
    });
    EXPECT_TRUE(err == dao::errFileInUse || err == dao::errLocked) << err;
    dao::DBEngine().SetBusyTimeout(saved);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

// Closing the database also ends its recordsets: both further reads and further statements raise
// errObjectClosed.
TEST(DaoOpen, ClosedDatabaseAndRecordsetsRefuseWork) {
    testkit::TempDir dir;
    auto db = dao::DBEngine().CreateDatabase(dir.File(QStringLiteral("c.db")));
    db->Execute(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    db->Execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    auto rs = db->OpenRecordset(QStringLiteral("SELECT A FROM T"), dao::dbOpenForwardOnly);
    db->Close();
    EXPECT_EQ(testkit::ErrorOf([&] { rs->Fields(0).Value(); }), dao::errObjectClosed);
    EXPECT_EQ(testkit::ErrorOf([&] { db->Execute(QStringLiteral("DELETE FROM T")); }), dao::errObjectClosed);
    // CreateDatabase refuses a path that already holds a file.
    EXPECT_EQ(testkit::ErrorOf([&] { dao::DBEngine().CreateDatabase(dir.File(QStringLiteral("c.db"))); }),
              dao::errDatabaseExists);
}

// Each Jet text must translate to the given SQLite text. simplified() collapses whitespace, so
// spacing the translation adds or keeps does not matter. Doubled double quotes become a plain '"'
// inside a single-quoted literal, and the apostrophe is doubled. A #date# becomes ISO text. True
// becomes -1, but not when it is part of a name like T.True or [Date]. & becomes ||, Left/Right
// become jet_ functions, and WITH DISALLOW NULL is dropped.
TEST(DaoTranslate, LiteralsAndNames) {
    struct {
        const char* jet;
        const char* sql;
    } cases[] = {
        {"SELECT * FROM T WHERE A = \"it's \"\"x\"\"\"", "SELECT * FROM T WHERE A = 'it''s \"x\"'"},
        {"WHERE D = #12/31/2024 23:59:58#", "WHERE D = '2024-12-31 23:59:58'"},
        {"WHERE [Date] = Date() AND B = True", "WHERE [Date] = Date() AND B = -1"},
        {"DELETE * FROM T", "DELETE FROM T"},
        {"DELETE T.* FROM T", "DELETE FROM T"},
        {"WHERE A LIKE 'a*#' & 'x'", "WHERE A LIKE 'a*#' || 'x'"},
        {"SELECT Left(A, 2), Right(A, 1) FROM T", "SELECT jet_Left(A, 2), jet_Right(A, 1) FROM T"},
        {"CREATE UNIQUE INDEX PrimaryKey ON L (A)WITH DISALLOW NULL;", "CREATE UNIQUE INDEX PrimaryKey ON L (A);"},
        {"SELECT T.True FROM T", "SELECT T.True FROM T"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dao::JetToSqlite(QString::fromUtf8(c.jet)).sql.simplified(), QString::fromUtf8(c.sql)) << c.jet;
    // An unterminated string and an unreadable date literal both raise errExpression.
    EXPECT_EQ(testkit::ErrorOf([] { dao::JetToSqlite(QStringLiteral("WHERE A = \"open")); }), dao::errExpression);
    EXPECT_EQ(testkit::ErrorOf([] { dao::JetToSqlite(QStringLiteral("WHERE A = #no date#")); }), dao::errExpression);
}

} // namespace

namespace {

// A closed connection kept for reuse never serves a file made anew at its path.
TEST(DaoOpen, AFileMadeAnewIsNotReadThroughAnOldConnection) {
    // Each round writes its own number into a file created anew at the same path, so a read served
    // from an earlier round's file would show the wrong value.
    testkit::TempDir dir;
    const QString path = dir.File(QStringLiteral("again.db"));
    for (int round = 0; round < 5; ++round) {
        auto db = dao::DBEngine().CreateDatabase(path);
        db->Execute(QStringLiteral("CREATE TABLE T (A INTEGER)"));
        db->Execute(QStringLiteral("INSERT INTO T VALUES (?)"), Params{round});
        db->Close();
        db = dao::DBEngine().OpenDatabase(path);
        auto rs = db->OpenRecordset(QStringLiteral("SELECT A FROM T"), dao::dbOpenSnapshot);
        ASSERT_EQ(rs->RecordCount(), 1);
        EXPECT_EQ(rs->Fields(0).Value().ToLong(), round);
        db->Close();
        // Removes the database with SQLite's write-ahead log and shared-memory files, so the next
        // round's CreateDatabase finds no file there.
        for (const char* end : {"", "-wal", "-shm"}) QFile::remove(path + QLatin1StringView(end));
    }
}

} // namespace

// Held rows keep their values in chunks reused after Close: every type and
// length, over several chunks, must read as a forward-only pass reads it,
// also in recordsets opened after others were closed.
TEST_F(DaoTest, HeldRowsReadAsTheStatementGaveThemAcrossChunksAndReuse) {
    // Fills Big with 3000 rows that vary the text by Id. Ids divisible by 500 get 40000 'x'
    // characters. Otherwise, multiples of 7 get NULL, multiples of 11 get '', and all others get
    // 'row <Id> Ä'. Every third row also gets a blob. For Id 2004, none of these divide it, so its
    // text is 'row 2004 Ä'.
    sqlite3_exec(db->Handle(),
                 "CREATE TABLE Big (Id INTEGER, T TEXT, B BLOB, D DOUBLE, W DATETIME);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                 "INSERT INTO Big SELECT i, CASE WHEN i % 500 = 0 THEN printf('%.*c', 40000, 'x') "
                 "WHEN i % 7 = 0 THEN NULL WHEN i % 11 = 0 THEN '' ELSE 'row ' || i || ' Ä' END, "
                 "CASE WHEN i % 3 = 0 THEN x'00ff41' END, i / 4.0, '2024-03-05 10:00:00' FROM n;",
                 nullptr, nullptr, nullptr);
    // Renders every value as its type number, a colon and its text, with Null as the empty text,
    // so both type and value are compared.
    auto read = [&](int type) {
        auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM Big"), type);
        std::vector<QStringList> out;
        while (!rs->EOF_()) {
            QStringList row;
            for (int c = 0; c < rs->GetFields().Count(); ++c) {
                Variant v = rs->Fields(c).Value();
                row << QString::number(static_cast<int>(v.Type())) + u':' + (v.IsNull() ? QString() : rt::CStr(v));
            }
            out.push_back(row);
            rs->MoveNext();
        }
        rs->Close();
        return out;
    };
    // The forward-only pass reads straight from the statement and serves as the reference.
    const auto want = read(dao::dbOpenForwardOnly);
    ASSERT_EQ(want.size(), 3000u);
    // Id 500, at index 499, keeps its full 40000 characters.
    EXPECT_EQ(want[499][1], QStringLiteral("8:") + QString(40000, u'x'));
    // The second round opens its recordsets after the first round's were closed.
    for (int round = 0; round < 2; ++round)
        for (int type : {dao::dbOpenSnapshot, dao::dbOpenDynaset}) EXPECT_EQ(read(type), want) << type << " " << round;
    // An edited row keeps its new values beside rows read from the statement.
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM Big"), dao::dbOpenDynaset);
    // Moving 2002 from the first row (Id 1) lands on Id 2003, whose text is edited. After
    // MoveFirst, the same move returns to it, and the next row, Id 2004, still reads its original
    // text.
    rs->Move(2002);
    rs->Edit();
    rs->Fields("T").SetValue(QStringLiteral("changed"));
    rs->Update();
    rs->MoveFirst();
    rs->Move(2002);
    EXPECT_EQ(rs->Fields("T").Value().RawString(), QStringLiteral("changed"));
    rs->MoveNext();
    EXPECT_EQ(rs->Fields("T").Value().RawString(), QStringLiteral("row 2004 Ä"));
}

// ---- values assigned to fields -------------------------------------------------

namespace {

// One row per value assigned to a column of each type, as Jet converts on
// assignment: what the field then holds (type and text), or the error, in
// which case the row keeps what it held.
struct Assignment {
    // A null stored means the expected text is CStr of the value itself. An error of 0 means the
    // assignment must succeed.
    const char* column;
    Variant value;
    rt::VarType type; // of the value read back
    const char* stored;
    int error;
};

// Raw is declared without a type, so no conversion applies to it.
const QString kTypesTable = QStringLiteral(
    "CREATE TABLE Types (Id INTEGER PRIMARY KEY, B TINYINT, I SMALLINT, L INTEGER, D DOUBLE, T VARCHAR(5), M LONGTEXT, "
    "Dt DATETIME, Bo BOOLEAN, Raw)");
// Every case starts from this row: 9 in each number column, 'nine' in the texts, a known date and
// False.
const QString kTypesRow =
    QStringLiteral("INSERT INTO Types VALUES (1, 9, 9, 9, 9, 'nine', 'nine', '2000-01-09 00:00:00', 0, 'raw')");

// The cases show halves rounding to the even neighbour ("3.5" gives 4, 2.5 gives 2, "-0.5" gives
// 0). Text is trimmed before conversion, while a comma decimal, an empty string and "yes" are
// refused. Out-of-range values raise errConversion: 40000 for SMALLINT, 255.5 (rounding to 256) or
// -1 for TINYINT, 3e10 for INTEGER. Empty and Null both store Null, and "abcdef" overflows
// VARCHAR(5).
std::vector<Assignment> assignments() {
    using T = rt::VarType;
    return {
        {"I", Variant(QStringLiteral("3.5")), T::Integer, "4", 0},
        {"I", Variant(2.5), T::Integer, "2", 0},
        {"I", Variant(QStringLiteral("2.5")), T::Integer, "2", 0},
        {"I", Variant(QStringLiteral("-0.5")), T::Integer, "0", 0},
        {"I", Variant(QStringLiteral(" 12 ")), T::Integer, "12", 0},
        {"I", Variant(true), T::Integer, "-1", 0},
        {"I", Variant(QStringLiteral("abc")), T::Null, "", dao::errConversion},
        {"I", Variant(QStringLiteral("12,7")), T::Null, "", dao::errConversion},
        {"I", Variant(QString()), T::Null, "", dao::errConversion},
        {"I", Variant(40000), T::Null, "", dao::errConversion},
        {"I", Variant(), T::Null, "", 0},
        {"I", Variant::Null(), T::Null, "", 0},
        {"B", Variant(QStringLiteral("254.5")), T::Byte, "254", 0},
        {"B", Variant(255.5), T::Null, "", dao::errConversion},
        {"B", Variant(-1), T::Null, "", dao::errConversion},
        {"L", Variant(QStringLiteral("123456.5")), T::Long, "123456", 0},
        {"L", Variant(QStringLiteral("1e3")), T::Long, "1000", 0},
        {"L", Variant(3e10), T::Null, "", dao::errConversion},
        {"L", Variant(QStringLiteral("x1")), T::Null, "", dao::errConversion},
        {"D", Variant(QStringLiteral("3.25")), T::Double, "3.25", 0},
        {"D", Variant(QStringLiteral("3,25")), T::Null, "", dao::errConversion},
        {"D", Variant(7), T::Double, "7", 0},
        {"T", Variant(12.5), T::String, "12.5", 0},
        {"T", Variant(QStringLiteral("abcde")), T::String, "abcde", 0},
        {"T", Variant(QStringLiteral("abcdef")), T::Null, "", dao::errFieldTooSmall},
        {"M", Variant(QString(300, u'm')), T::String, nullptr, 0},
        {"Dt", Variant(QStringLiteral("2024-03-05 06:07:08")), T::Date, "2024-03-05 06:07:08", 0},
        {"Dt", Variant(QStringLiteral("abc")), T::Null, "", dao::errConversion},
        {"Bo", Variant(QStringLiteral("True")), T::Boolean, "True", 0},
        {"Bo", Variant(2), T::Boolean, "True", 0},
        {"Bo", Variant(QStringLiteral("yes")), T::Null, "", dao::errConversion},
        {"Raw", Variant(QStringLiteral("3.5")), T::String, "3.5", 0},
    };
}

// Dates are rendered in the storage form, such as "2024-03-05 06:07:08". Other values go through
// Nz, so Null gives the empty text the cases expect.
QString storedText(const Variant& v) {
    if (v.IsDate()) return dao::DateToStorage(v.RawDouble());
    return rt::CStr(rt::Nz(v));
}

} // namespace

// Both writers must give the same result for every case. If an assignment fails, the row must keep
// what it held.
TEST(DaoValues, AssignedValuesAreConvertedByTheColumnTypeAsJetConverts) {
    testkit::TempDir dir;
    auto db = dao::DBEngine().CreateDatabase(dir.File(QStringLiteral("v.db")));
    db->Execute(kTypesTable);
    // The two writers: a recordset's field, and a statement that binds the
    // value Database::ColumnValue gives for the column.
    struct Writer {
        const char* name;
        std::function<void(const QString&, const Variant&)> write;
    } const writers[] = {
        {"Field::SetValue",
         [&](const QString& col, const Variant& v) {
             auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM Types WHERE Id = 1"), dao::dbOpenDynaset);
             rs->Edit();
             try {
                 rs->Fields(col).SetValue(v);
             } catch (...) {
                 rs->CancelUpdate();
                 throw;
             }
             rs->Update();
         }},
        {"ColumnValue and UPDATE",
         [&](const QString& col, const Variant& v) {
             // ColumnValue converts the value by the column's type, and the UPDATE then binds the
             // result.
             db->Execute(QStringLiteral("UPDATE Types SET [%1] = ? WHERE Id = 1").arg(col),
                         Params{db->ColumnValue(QStringLiteral("Types"), col, v)});
         }},
    };
    for (const Writer& w : writers) {
        for (const Assignment& a : assignments()) {
            // Each case starts again from the single known row.
            db->Execute(QStringLiteral("DELETE FROM Types"));
            db->Execute(kTypesRow);
            const QString col = QString::fromLatin1(a.column);
            auto read = [&] {
                auto rs = db->OpenRecordset(QStringLiteral("SELECT [%1] FROM Types").arg(col), dao::dbOpenSnapshot);
                return rs->Fields(0).Value();
            };
            // The value before the write is kept to prove that a failed write changed nothing.
            const Variant before = read();
            // The label names the writer, the column, the value's text and its type number. Object
            // values get no text.
            const QString what = QStringLiteral("%1: %2 = %3 (%4)")
                                     .arg(QString::fromLatin1(w.name), col,
                                          a.value.IsObject() ? QString() : rt::CStr(rt::Nz(a.value, QStringLiteral("Null"))))
                                     .arg(int(a.value.Type()));
            EXPECT_EQ(testkit::ErrorOf([&] { w.write(col, a.value); }), a.error) << what.toStdString();
            const Variant after = read();
            if (a.error) {
                EXPECT_EQ(storedText(after), storedText(before)) << what.toStdString() << ": the row is unchanged";
                continue;
            }
            EXPECT_EQ(after.Type(), a.type) << what.toStdString();
            // The long memo case has no stored text, so it compares against the assigned text of
            // 300 'm' characters.
            if (a.stored)
                EXPECT_EQ(storedText(after), QString::fromLatin1(a.stored)) << what.toStdString();
            else
                EXPECT_EQ(storedText(after), rt::CStr(a.value)) << what.toStdString();
        }
    }
    // Asking ColumnValue about an unknown column raises errParameters.
    EXPECT_EQ(testkit::ErrorOf([&] { db->ColumnValue(QStringLiteral("Types"), QStringLiteral("Nothing"), Variant(1)); }),
              dao::errParameters);
    db->Close();
}

// An empty file is no database: Jet's error names it, and the file stays empty.
TEST(DaoOpen, AnEmptyFileIsAnUnrecognizedFormatAndStaysEmpty) {
    // Both values of the read-only flag are tried. The error description must name the file. The
    // file must keep its zero size, and no other file may appear in the directory.
    testkit::TempDir dir;
    const QString file = dir.Write(QStringLiteral("Jobs.mdb"), QByteArray());
    for (bool readOnly : {false, true}) {
        try {
            dao::DBEngine().OpenDatabase(file, false, readOnly);
            ADD_FAILURE() << "opened";
        } catch (const rt::Error& e) {
            EXPECT_EQ(e.Number(), dao::errUnrecognizedFormat);
            EXPECT_TRUE(e.Description().contains(file)) << e.Description().toStdString();
        }
        EXPECT_EQ(QFileInfo(file).size(), 0);
        EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList{QStringLiteral("Jobs.mdb")});
    }
}

// A file without write permission (or with the DOS read-only attribute) is
// read-only for every user, root too, as the file rewrites treat it: reads go
// on, every write is Jet's read-only error, and the file is unchanged.
TEST(DaoOpen, AWriteProtectedDatabaseRefusesWritesAlsoForRoot) {
    // The database is written, closed and released by CloseIdleConnections, so no kept connection
    // still holds the file. Its bytes are then recorded for the final comparison.
    testkit::TempDir dir;
    const QString file = dir.File(QStringLiteral("Jobs.mdb"));
    {
        auto db = dao::DBEngine().CreateDatabase(file);
        db->Execute(QStringLiteral("CREATE TABLE T (Id INTEGER PRIMARY KEY, N INTEGER)"));
        db->Execute(QStringLiteral("INSERT INTO T VALUES (1, 5)"));
        db->Close();
    }
    // CloseIdleConnections releases the connection Close left idle, before the file is read and
    // protected.
    dao::CloseIdleConnections();
    const QByteArray bytes = testkit::ReadAll(file);
    struct Protection {
        const char* what;
        std::function<void()> apply, undo;
    } const protections[] = {
        {"mode 0444", [&] { ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther)); },
         [&] { QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther); }},
        {"DOS read-only attribute",
         [&] { ASSERT_EQ(::setxattr(QFile::encodeName(file).constData(), "user.DOSATTRIB", "0x1", 3, 0), 0) << errno; },
         [&] { ::removexattr(QFile::encodeName(file).constData(), "user.DOSATTRIB"); }},
    };
    // Each protection is applied in turn and undone before the next. Reads still work under it,
    // but Updatable is false.
    for (const Protection& p : protections) {
        p.apply();
        auto db = dao::DBEngine().OpenDatabase(file);
        auto rs = db->OpenRecordset(QStringLiteral("SELECT N FROM T"), dao::dbOpenDynaset);
        EXPECT_EQ(rs->Fields(0).Value().ToLong(), 5) << p.what;
        EXPECT_FALSE(rs->Updatable()) << p.what;
        // Five kinds of write are tried: a statement, Edit, AddNew, a new table definition, and a
        // delete inside an engine transaction. Each must raise errReadOnly.
        const std::function<void()> writes[] = {
            [&] { db->Execute(QStringLiteral("UPDATE T SET N = 6")); },
            [&] { rs->Edit(); },
            [&] { rs->AddNew(); },
            [&] {
                dao::TableDef def;
                def.name = QStringLiteral("U");
                def.CreateField(QStringLiteral("A"), dao::dbLong);
                db->GetTableDefs().Append(def);
            },
            [&] {
                // If the delete fails, the transaction is rolled back before the error is
                // rethrown, so no transaction stays open for the checks that follow.
                dao::DBEngine().BeginTrans();
                try {
                    db->Execute(QStringLiteral("DELETE FROM T"));
                } catch (...) {
                    dao::DBEngine().Rollback();
                    throw;
                }
                dao::DBEngine().CommitTrans();
            },
        };
        for (const auto& w : writes) EXPECT_EQ(testkit::ErrorOf(w), dao::errReadOnly) << p.what;
        rs->Close();
        db->Close();
        // After every connection is released, the file must hold exactly the bytes it held before
        // protection.
        dao::CloseIdleConnections();
        EXPECT_EQ(testkit::ReadAll(file), bytes) << p.what;
        // With the protection undone, the same file accepts an UPDATE again.
        p.undo();
        // Writable again: writes go through.
        auto again = dao::DBEngine().OpenDatabase(file);
        again->Execute(QStringLiteral("UPDATE T SET N = 5"));
        again->Close();
        dao::CloseIdleConnections();
    }
}
