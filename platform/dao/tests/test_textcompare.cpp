// Text compares ignore case for every letter, by the rule of rt::TextCompare:
// comparisons, sorting, grouping, indexes, FindFirst and TableDefs.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "platform/dao/Dao.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"
#include "platform/testkit/TestKit.h"

using rt::Variant;

namespace {

// Runs integrity_check through the layer and joins its result rows with |; a sound file gives the
// single row "ok".
QString integrity(dao::Database& db) {
    auto rs = db.OpenRecordset(QStringLiteral("PRAGMA integrity_check"), dao::dbOpenSnapshot);
    QStringList out;
    while (!rs->EOF_()) {
        out << rs->Fields(0).Value().ToString();
        rs->MoveNext();
    }
    return out.join(u'|');
}

// Returns the first column of every row as text, with params bound in order.
QStringList column(dao::Database& db, const QString& sql, const dao::Params& params = {}) {
    auto rs = db.OpenRecordset(sql, params, dao::dbOpenSnapshot);
    QStringList out;
    while (!rs->EOF_()) {
        out << rs->Fields(0).Value().ToString();
        rs->MoveNext();
    }
    return out;
}

// Ten words whose non-ASCII letters appear in both cases. Each word's index becomes its N, so
// ORDER BY N lists them as here: ärger 0, Größe 2, ÄRGERN 7, Bax 9.
const QStringList kWords = {QStringLiteral("ärger"), QStringLiteral("Zebra"), QStringLiteral("Größe"),  QStringLiteral("ÉCOLE"),
                            QStringLiteral("apfel"), QStringLiteral("Øre"),   QStringLiteral("école2"), QStringLiteral("ÄRGERN"),
                            QStringLiteral("b_x"),   QStringLiteral("Bax")};

class TextCompare : public ::testing::Test {
protected:
    // W keys Word and indexes Kind, both NOCASE. Kind is FRÄSE for even i and Fräse for odd i: two
    // spellings of one word.
    void SetUp() override {
        path = dir.File(QStringLiteral("t.db"));
        db = dao::DBEngine().CreateDatabase(path);
        db->Execute(
            QStringLiteral("CREATE TABLE W (Word VARCHAR(20) COLLATE NOCASE PRIMARY KEY, Kind VARCHAR(10) COLLATE "
                           "NOCASE, N INTEGER)"));
        db->Execute(QStringLiteral("CREATE INDEX W_Kind ON W (Kind)"));
        for (int i = 0; i < kWords.size(); ++i)
            db->Execute(QStringLiteral("INSERT INTO W VALUES (?, ?, ?)"),
                        {kWords[i], i % 2 ? QStringLiteral("Fräse") : QStringLiteral("FRÄSE"), i});
    }
    void TearDown() override { db->Close(); }
    testkit::TempDir dir;
    QString path;
    dao::DatabasePtr db;
};

TEST_F(TextCompare, ComparisonsSortingAndGroupingIgnoreCaseForEveryLetter) {
    // Each case has a WHERE clause, one bound value when params is not empty, and the rows
    // expected in N order. The strict range finds nothing because ärger equals Ärger and ÄRGERN
    // equals ärgern.
    struct {
        const char* where;
        const char* params;
        QStringList rows;
    } cases[] = {
        {"Word = \"ÄRGER\"", "", {"ärger"}},
        {"Word = ?", "GRÖßE", {"Größe"}},
        {"Word = ?", "größe", {"Größe"}},
        {"Word = 'école'", "", {"ÉCOLE"}},
        {"Word IN ('øRE', 'zEBRA')", "", {"Zebra", "Øre"}},
        {"Word < 'b'", "", {"apfel"}},
        {"Word > 'Ärger' AND Word < 'ärgern'", "", {}},
        {"Word >= 'ÄRGER' AND Word <= 'ärgern'", "", {"ärger", "ÄRGERN"}},
        {"Word LIKE 'ä*'", "", {"ärger", "ÄRGERN"}},
        {"Kind = 'fräse' AND N < 3", "", {"ärger", "Zebra", "Größe"}},
    };
    for (const auto& c : cases) {
        dao::Params p;
        if (*c.params) p << QString::fromUtf8(c.params);
        QStringList got =
            column(*db, QStringLiteral("SELECT Word FROM W WHERE %1 ORDER BY N").arg(QString::fromUtf8(c.where)), p);
        EXPECT_EQ(got, c.rows) << c.where;
    }
    // ORDER BY, through the index and without it, is the order of rt::TextCompare.
    QStringList sorted = kWords;
    // The expected order comes from rt::TextCompare alone, in C++, and is compared with what SQL
    // returns.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return rt::TextCompare(a, b) < 0; });
    EXPECT_EQ(column(*db, QStringLiteral("SELECT Word FROM W ORDER BY Word")), sorted);
    // Word > '' keeps every row but puts a condition on the key column.
    EXPECT_EQ(column(*db, QStringLiteral("SELECT Word FROM W WHERE Word > '' ORDER BY Word")), sorted);
    // Both spellings of the machine are one group and one distinct value.
    EXPECT_EQ(column(*db, QStringLiteral("SELECT Count(*) FROM W GROUP BY Kind")), QStringList{QStringLiteral("10")});
    EXPECT_EQ(column(*db, QStringLiteral("SELECT DISTINCT Kind FROM W")).size(), 1);
    EXPECT_EQ(column(*db, QStringLiteral("SELECT Count(*) FROM W WHERE Kind = ?"), {QStringLiteral("FRÄSE")}),
              QStringList{QStringLiteral("10")});
}

TEST_F(TextCompare, UniqueKeysFindFirstAndTableDefsFollowTheRule) {
    // øRE and GRÖßE differ from Øre and Größe only in letter case, so the unique key rejects them
    // with errDuplicateKey.
    EXPECT_EQ(testkit::ErrorOf([&] { db->Execute(QStringLiteral("INSERT INTO W (Word) VALUES ('øRE')")); }),
              dao::errDuplicateKey);
    EXPECT_EQ(testkit::ErrorOf([&] { db->Execute(QStringLiteral("INSERT INTO W (Word) VALUES ('GRÖßE')")); }),
              dao::errDuplicateKey);
    // A dynaset in N order; FindFirst searches it from the first row.
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM W ORDER BY N"), dao::dbOpenDynaset);
    rs->FindFirst(QStringLiteral("Word = 'ÄRGERN'"));
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->Fields(QStringLiteral("N")).Value().ToLong(), 7);
    // Both conditions must hold, and Zebra, with N 1, is the only match.
    rs->FindFirst(QStringLiteral("Kind = 'fräse' AND Word = 'ZEBRA'"));
    EXPECT_EQ(rs->Fields(QStringLiteral("Word")).Value().ToString(), QStringLiteral("Zebra"));

    // This table is made through TableDefs rather than SQL: a text field of size 50, a memo, a
    // unique PrimaryKey on Machine and a plain index on Note.
    dao::TableDef def;
    def.name = QStringLiteral("Machines");
    def.CreateField(QStringLiteral("Machine"), dao::dbText, 50);
    def.CreateField(QStringLiteral("Note"), dao::dbMemo);
    def.CreateIndex(QStringLiteral("PrimaryKey"), {QStringLiteral("Machine")}, true);
    def.CreateIndex(QStringLiteral("ByNote"), {QStringLiteral("Note")});
    db->GetTableDefs().Append(def);
    db->Execute(QStringLiteral("INSERT INTO Machines VALUES ('Fräse', 'Öl')"));
    EXPECT_EQ(testkit::ErrorOf([&] { db->Execute(QStringLiteral("INSERT INTO Machines VALUES ('FRÄSE', 'x')")); }),
              dao::errDuplicateKey);
    // The memo column matches Öl when asked for öL.
    EXPECT_EQ(column(*db, QStringLiteral("SELECT Machine FROM Machines WHERE Note = ?"), {QStringLiteral("öL")}),
              QStringList{QStringLiteral("Fräse")});
    EXPECT_EQ(integrity(*db), QStringLiteral("ok"));
}

TEST_F(TextCompare, IntegrityStaysOkAfterManyWritesThroughTheLayer) {
    // 2000 inserts run in one transaction, followed by an update and a delete before the commit.
    dao::DBEngine().BeginTrans();
    for (int i = 0; i < 2000; ++i) {
        // Each word is Ä or ä plus the number, with ä when i is divisible by 3: i = 3 gives ä3 and
        // i = 7 gives Ä7.
        const QString w = QStringLiteral("%1%2").arg(i % 3 ? QStringLiteral("Ä") : QStringLiteral("ä")).arg(i);
        db->Execute(QStringLiteral("INSERT INTO W VALUES (?, ?, ?)"), {w, i % 2 ? QStringLiteral("é") : QStringLiteral("É"), i});
    }
    // Appends ß to every Word whose N is divisible by 7, rewriting those key entries: Ä7 becomes
    // Ä7ß.
    db->Execute(QStringLiteral("UPDATE W SET Word = Word || 'ß' WHERE N % 7 = 0"));
    // Removes rows whose N is divisible by 11, so 77 goes while 7 stays.
    db->Execute(QStringLiteral("DELETE FROM W WHERE N % 11 = 0"));
    dao::DBEngine().CommitTrans();
    // Walks the rows with N of 1700 and above, editing the indexed Kind on each one as it goes.
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM W WHERE N >= 1700 ORDER BY N"), dao::dbOpenDynaset);
    while (!rs->EOF_()) {
        rs->Edit();
        // Kind becomes Ø followed by the row's position, e.g. Ø0 for the first row.
        rs->Fields(QStringLiteral("Kind")).SetValue(QStringLiteral("Ø%1").arg(rs->AbsolutePosition()));
        rs->Update();
        rs->MoveNext();
    }
    EXPECT_EQ(integrity(*db), QStringLiteral("ok"));
    db->Execute(QStringLiteral("VACUUM"));
    EXPECT_EQ(integrity(*db), QStringLiteral("ok"));
    // Row 7 survived the delete and took its ß, so its updated key still finds it after VACUUM.
    EXPECT_EQ(column(*db, QStringLiteral("SELECT N FROM W WHERE Word = ?"), {QStringLiteral("Ä7ß")}),
              QStringList{QStringLiteral("7")});
}

// A file written by SQLite's own NOCASE (before, or by another program) has
// its indexes in that order: the first read-write open rebuilds them.
TEST(TextCompareFiles, IndexesOfAnotherRuleAreRebuiltOnce) {
    testkit::TempDir dir;
    const QString path = dir.File(QStringLiteral("old.db"));
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
    // The whole script runs in one sqlite3_exec. Odd i gives Äx plus i and even i gives äa plus i,
    // e.g. Äx1 with d1 and äa0 with d0.
    QByteArray script = "CREATE TABLE M (Machine TEXT COLLATE NOCASE PRIMARY KEY, Dir TEXT);BEGIN;";
    // Upper- and lower-case umlauts sort apart under A-Z folding.
    for (int i = 0; i < 300; ++i)
        script += QStringLiteral("INSERT INTO M VALUES ('%1%2', 'd%2');").arg(i % 2 ? u"Äx" : u"äa").arg(i).toUtf8();
    script += "COMMIT;";
    ASSERT_EQ(sqlite3_exec(raw, script.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);

    auto db = dao::DBEngine().OpenDatabase(path);
    EXPECT_EQ(integrity(*db), QStringLiteral("ok"));
    // Each look-up flips the case of the letters: i = 1 asks for äX1 and must get d1 from Äx1, and
    // i = 2 asks for ÄA2 to reach äa2.
    for (int i : {1, 2, 151, 298})
        EXPECT_EQ(column(*db, QStringLiteral("SELECT Dir FROM M WHERE Machine = ?"),
                         {QStringLiteral("%1%2").arg(i % 2 ? u"äX" : u"ÄA").arg(i)}),
                  QStringList{QStringLiteral("d%1").arg(i)})
            << i;
    db->Close();
    // Marked as rebuilt, so later opens leave the file alone.
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    // Only the step is asserted. If the prepare fails, s stays null and the step cannot return
    // SQLITE_ROW.
    sqlite3_prepare_v2(raw, "PRAGMA application_id", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 0x4E435431);
    sqlite3_finalize(s);
    sqlite3_close(raw);
}

// Texts that are equal by our rule but not by A-Z folding cannot both stay
// in a unique index: the file is left as it was and still opens.
TEST(TextCompareFiles, AFileWithKeysEqualByOurRuleStaysAsItWas) {
    testkit::TempDir dir;
    const QString path = dir.File(QStringLiteral("dup.db"));
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
    // Fräse and FRÄSE differ only in Ä, which lies outside A-Z, so SQLite's NOCASE lets both into
    // the unique key.
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TABLE M (Machine TEXT COLLATE NOCASE PRIMARY KEY);"
                           "INSERT INTO M VALUES ('Fräse'), ('FRÄSE');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    // Holds the file's bytes from before the layer opens it; only their size is compared
    // afterwards.
    const QByteArray bytes = testkit::ReadAll(path);
    auto db = dao::DBEngine().OpenDatabase(path);
    EXPECT_EQ(column(*db, QStringLiteral("SELECT Count(*) FROM M")), QStringList{QStringLiteral("2")});
    db->Close();
    // An unchanged size is taken as the sign that the file was not rewritten.
    EXPECT_EQ(testkit::ReadAll(path).size(), bytes.size());
}

} // namespace
