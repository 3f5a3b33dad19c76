// Linked tables against a real SQLite source reached through the SQLite
// ODBC driver, with the test's own odbc.ini.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/dao/Dao.h"
#include "platform/dao/Links.h"
#include "platform/odbc/PrivateConfig.h"
#include "platform/odbc/tests/PrivateConfigEnv.h"
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"

namespace {

using odbctest::ConfigDir;
using odbctest::Sql;

// Each test gets a new temporary directory holding a SQLite source file with three Parts rows, an
// ODBC data source PartsSrc pointing at it, and a target database with tables Local and Child,
// where Child references Local. Row 3 has a null Name and a null Weight, and several tests count
// on that row being there.
class Links : public ::testing::Test {
protected:
    Links() {
        source = dir.File(QStringLiteral("parts.db"));
        Sql(source,
            "CREATE TABLE Parts (ID INTEGER, Name VARCHAR(50), Weight DOUBLE);"
            "INSERT INTO Parts VALUES (1, 'Flange', 2.5), (2, 'Shaft; long', 7.25), (3, NULL, NULL);");
        odbc::AddDataSource(QStringLiteral("PartsSrc"), {QStringLiteral("Driver=SQLite3"), QStringLiteral("Database=") + source});
        target = dir.File(QStringLiteral("target.mdb"));
        // The new database is closed before Sql writes into it, so the file exists and no dao
        // handle holds it while raw SQL adds the tables.
        dao::DBEngine().CreateDatabase(target)->Close();
        Sql(target,
            "CREATE TABLE Local (K INTEGER PRIMARY KEY, V TEXT);"
            "CREATE TABLE Child (C INTEGER, K INTEGER REFERENCES Local (K));"
            "INSERT INTO Local VALUES (1, 'kept');");
        // Saved logins go to a file inside the temporary directory, so a test's saved password
        // stays there; the destructor passes an empty name to undo this.
        dao::SetSavedLoginsFile(dir.File(QStringLiteral("home/logins")));
    }
    ~Links() override { dao::SetSavedLoginsFile({}); }
    // The connect text carries a user and a password, so tests can check that the password is
    // dropped before anything is stored; attributes 0 and no key fields are the plain case.
    dao::LinkDef Def(const QString& name = QStringLiteral("L1")) const {
        return {name, QStringLiteral("ODBC;DSN=PartsSrc;UID=bob;PWD=s3cret"), QStringLiteral("Parts"), 0, {}};
    }
    // Runs the query as a snapshot and returns column 0 of each row as text, in recordset order;
    // no rows gives an empty list.
    static QStringList Names(dao::Database& db, const QString& sql) {
        QStringList out;
        auto rs = db.OpenRecordset(sql, dao::dbOpenSnapshot);
        for (; !rs->EOF_(); rs->MoveNext()) out << rs->Fields(0).Value().ToString();
        return out;
    }
    testkit::TempDir dir;
    QString source, target;
};

// The first connection is closed inside the block before the source gains row 4, so finding Bolt
// after the reopen shows the link reads the source as it is then and does not keep a copy taken
// when the link was made.
TEST_F(Links, LinkReadsLikeATableAndFollowsTheSourceOnTheNextOpen) {
    {
        auto db = dao::DBEngine().OpenDatabase(target);
        dao::AppendLink(*db, Def());
        EXPECT_TRUE(db->GetTableDefs().Exists(QStringLiteral("L1")));
        // ID < 3 leaves out the all-null row; the semicolon in 'Shaft; long' has to pass through
        // as data, not be split as a separator.
        EXPECT_EQ(Names(*db, QStringLiteral("SELECT Name FROM L1 WHERE ID < 3 ORDER BY ID")),
                  QStringList({"Flange", "Shaft; long"}));
        // Opening the link by name as a forward-only recordset counts all three rows, including
        // the one with null fields.
        auto rs = db->OpenRecordset(QStringLiteral("L1"), 0, dao::dbForwardOnly);
        int n = 0;
        for (; !rs->EOF_(); rs->MoveNext()) ++n;
        EXPECT_EQ(n, 3);
        db->Close();
    }
    Sql(source, "INSERT INTO Parts VALUES (4, 'Bolt', 0.1)");
    auto db = dao::DBEngine().OpenDatabase(target);
    EXPECT_EQ(Names(*db, QStringLiteral("SELECT Name FROM L1 WHERE ID = 4")), QStringList({"Bolt"}));
    auto links = dao::Links(*db);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].sourceTable, "Parts");
    // the password never reaches the file
    EXPECT_EQ(links[0].connect, "ODBC;DSN=PartsSrc;UID=bob");
    db->Close();
    // The raw bytes are read only after the database and idle connections are closed, so the
    // password must be missing from everything written to the file, not only from what Links()
    // returns.
    dao::CloseIdleConnections();
    EXPECT_FALSE(testkit::ReadAll(target).contains("s3cret"));
}

// Every refused definition must throw rt::Error and leave neither a link record nor an L1 table
// definition; the Local row checked after the loop shows existing data is not touched. The name
// "local" is refused while Local exists, so the name clash is found whatever the letter case.
TEST_F(Links, RefusedLinksChangeNothing) {
    auto db = dao::DBEngine().OpenDatabase(target);
    struct Case {
        const char* what;
        dao::LinkDef def;
    };
    const QList<Case> cases{
        {"unknown DSN", {"L1", "ODBC;DSN=NoSuchSource", "Parts", 0, {}}},
        {"unknown source table", {"L1", "ODBC;DSN=PartsSrc", "NoSuchTable", 0, {}}},
        {"empty link name", {"", "ODBC;DSN=PartsSrc", "Parts", 0, {}}},
        {"local table", {"local", "ODBC;DSN=PartsSrc", "Parts", 0, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(dao::AppendLink(*db, c.def), rt::Error);
        EXPECT_TRUE(dao::Links(*db).isEmpty());
        EXPECT_FALSE(db->GetTableDefs().Exists(QStringLiteral("L1")));
    }
    EXPECT_EQ(Names(*db, QStringLiteral("SELECT V FROM Local")), QStringList({"kept"}));
    // The unknown-DSN case is run again to read its message, which must carry the SQLSTATE IM002
    // reported by the ODBC layer.
    try {
        dao::AppendLink(*db, cases[0].def);
    } catch (const rt::Error& e) {
        EXPECT_TRUE(e.Description().contains(QStringLiteral("IM002"))) << e.Description().toStdString();
    }
}

TEST_F(Links, PseudoIndexIsKeptWithTheLinkAndChecksItsFields) {
    {
        auto db = dao::DBEngine().OpenDatabase(target);
        dao::AppendLink(*db, Def());
        // An index on a link is kept with the link as its key fields; [id] is stored in the
        // source's spelling ID, as checked after the reopen.
        db->Execute(QStringLiteral("CREATE UNIQUE INDEX PrimaryKey ON [L1] ([id])WITH DISALLOW NULL;"));
        // A field the source table lacks must be refused.
        EXPECT_THROW(db->Execute(QStringLiteral("CREATE UNIQUE INDEX PrimaryKey ON [L1] ([Nope])")), rt::Error);
        db->Close();
    }
    auto db = dao::DBEngine().OpenDatabase(target);
    auto links = dao::Links(*db);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].keyFields, QStringList({"ID"}));
    // replacing and deleting the link through the table definitions
    dao::AppendLink(*db, Def());
    EXPECT_EQ(dao::Links(*db).size(), 1);
    db->GetTableDefs().Delete(QStringLiteral("L1"));
    EXPECT_TRUE(dao::Links(*db).isEmpty());
    EXPECT_FALSE(db->GetTableDefs().Exists(QStringLiteral("L1")));
}

// The second connection deletes the link while the first still has it open, and DeleteLink reports
// true. Each round of the loop opens two connections at once, so neither a single open nor one
// made beside another may bring the link back.
TEST_F(Links, ALinkRemovedByAnotherConnectionIsGoneOnTheNextOpen) {
    auto first = dao::DBEngine().OpenDatabase(target);
    dao::AppendLink(*first, Def());
    auto second = dao::DBEngine().OpenDatabase(target);
    EXPECT_TRUE(dao::DeleteLink(*second, QStringLiteral("L1")));
    first->Close();
    second->Close();
    for (int i = 0; i < 2; ++i) {
        auto db = dao::DBEngine().OpenDatabase(target);
        auto again = dao::DBEngine().OpenDatabase(target);
        EXPECT_FALSE(db->GetTableDefs().Exists(QStringLiteral("L1")));
        EXPECT_FALSE(again->GetTableDefs().Exists(QStringLiteral("L1")));
    }
}

TEST_F(Links, SavedLoginGoesToAFileOfTheUserAlone) {
    auto db = dao::DBEngine().OpenDatabase(target);
    auto def = Def();
    // dbAttachSavePWD asks for the login to be saved, which must create the saved-logins file.
    def.attributes = dao::dbAttachSavePWD;
    dao::AppendLink(*db, def);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dao::SavedLoginsFile()).constData(), &st), 0);
    // Only the permission bits are compared: 0600 lets only the owner read and write, so any group
    // or other bit fails the test.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    db->Close();
    dao::CloseIdleConnections();
    // Saving the login must still keep the password out of the target file.
    EXPECT_FALSE(testkit::ReadAll(target).contains("s3cret"));
}

// Source column types must map to dao types: INTEGER to dbLong, DOUBLE to dbDouble, VARCHAR to
// dbText, TIMESTAMP to dbDate and BIT to dbBoolean. The two long texts are inserted after the link
// exists, so they are read from the source as it is at query time.
TEST_F(Links, ReadsStreamTheSourceAsItIsNowWithItsTypes) {
    Sql(source,
        "CREATE TABLE Kinds (N INTEGER, D DOUBLE, T VARCHAR(10), Made TIMESTAMP, Ok BIT);"
        "INSERT INTO Kinds VALUES (7, 0.5, 'short', '2024-03-01 08:30:00', 1), (NULL, NULL, NULL, NULL, NULL);");
    auto db = dao::DBEngine().OpenDatabase(target);
    dao::AppendLink(*db, {"K1", "ODBC;DSN=PartsSrc", "Kinds", 0, {}});
    // Longer than any first buffer of a text, and again much longer.
    const QByteArray mid(300, 'm'), huge(200000, 'h');
    Sql(source, QByteArray("INSERT INTO Kinds (N, T) VALUES (8, '" + mid + "'), (9, '" + huge + "')").constData());
    auto rs = db->OpenRecordset(QStringLiteral("SELECT N, D, T, Made, Ok FROM K1 ORDER BY N"), dao::dbOpenSnapshot);
    EXPECT_EQ(rs->Fields(0).Type(), dao::dbLong);
    EXPECT_EQ(rs->Fields(1).Type(), dao::dbDouble);
    EXPECT_EQ(rs->Fields(2).Type(), dao::dbText);
    EXPECT_EQ(rs->Fields(3).Type(), dao::dbDate);
    EXPECT_EQ(rs->Fields(4).Type(), dao::dbBoolean);
    // Sorting ascending on N puts the row whose N is null first, so every field of the first
    // record must be null.
    ASSERT_FALSE(rs->EOF_());
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(rs->Fields(i).Value().IsNull()) << i;
    rs->MoveNext();
    EXPECT_EQ(rs->Fields(0).Value().ToLong(), 7);
    EXPECT_EQ(rs->Fields(1).Value().ToDouble(), 0.5);
    EXPECT_EQ(rs->Fields(2).Value().ToString(), "short");
    EXPECT_EQ(rs->Fields(3).Value().ToDateTime(), QDateTime(QDate(2024, 3, 1), QTime(8, 30)));
    EXPECT_TRUE(rs->Fields(4).Value().ToBool());
    rs->MoveNext();
    EXPECT_EQ(rs->Fields(2).Value().ToString(), QString::fromLatin1(mid));
    rs->MoveNext();
    // The length is checked before the content, so a cut-off value shows up as a size mismatch and
    // not as a 200000-character diff.
    EXPECT_EQ(rs->Fields(2).Value().ToString().size(), huge.size());
    EXPECT_EQ(rs->Fields(2).Value().ToString(), QString::fromLatin1(huge));
    rs->Close();
    // The same forward-only read again, on the connection kept from the first.
    auto fwd = db->OpenRecordset(QStringLiteral("SELECT T FROM K1 WHERE N >= 8 ORDER BY N"), dao::dbOpenForwardOnly);
    QStringList lens;
    for (; !fwd->EOF_(); fwd->MoveNext()) lens << QString::number(fwd->Fields(0).Value().ToString().size());
    EXPECT_EQ(lens, QStringList({"300", "200000"}));
}

TEST_F(Links, JoinsAndCriteriaFollowTheFilesRules) {
    auto db = dao::DBEngine().OpenDatabase(target);
    dao::AppendLink(*db, Def());
    // K=5 has no matching part, so the inner join drops it, while K=1 'kept' pairs with Flange and
    // K=2 pairs with Shaft.
    Sql(target, "INSERT INTO Local VALUES (2, 'second'), (5, 'none')");
    struct Case {
        const char* sql;
        QStringList rows;
    };
    const QList<Case> cases{
        {"SELECT L1.Name & '/' & Local.V FROM Local INNER JOIN L1 ON L1.ID = Local.K ORDER BY Local.K",
         {"Flange/kept", "Shaft; long/second"}},
        {"SELECT Local.V FROM L1 INNER JOIN Local ON Local.K = L1.ID WHERE L1.ID = 2", {"second"}},
        // the text rule is the file's (case ignored), not the source's
        {"SELECT Name FROM L1 WHERE Name = 'FLANGE'", {"Flange"}},
        {"SELECT Name FROM L1 WHERE ID = '1'", {"Flange"}},
        {"SELECT Name FROM L1 WHERE ID = 1.5", {}},
        {"SELECT CStr(Count(*)) FROM L1", {"3"}},
        {"SELECT CStr(Count(*)) FROM L1 AS a INNER JOIN L1 AS b ON a.ID = b.ID", {"3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(Names(*db, QString::fromLatin1(c.sql)), c.rows);
    }
}

TEST_F(Links, LinksAreReadOnlyAndSourceErrorsAreReported) {
    auto db = dao::DBEngine().OpenDatabase(target);
    dao::AppendLink(*db, Def());
    // Each write through the link must throw with errReadOnly, and the read after the loop shows
    // row 1 was not changed.
    for (const char* sql : {"UPDATE L1 SET Name = 'x'", "DELETE FROM L1", "INSERT INTO L1 (ID) VALUES (9)"}) {
        SCOPED_TRACE(sql);
        try {
            db->Execute(QString::fromLatin1(sql));
            // Execute returning normally counts as a failure.
            ADD_FAILURE() << "no error";
        } catch (const rt::Error& e) { EXPECT_EQ(e.Number(), dao::errReadOnly) << e.Description().toStdString(); }
    }
    EXPECT_EQ(Names(*db, QStringLiteral("SELECT Name FROM L1 WHERE ID = 1")), QStringList({"Flange"}));
    // After the source table is renamed, a read must fail with number 3146 and a description
    // naming the SQLSTATE and the link L1. Renaming it back must let the same open database read
    // again without reopening.
    Sql(source, "ALTER TABLE Parts RENAME TO Gone");
    try {
        Names(*db, QStringLiteral("SELECT Name FROM L1"));
        ADD_FAILURE() << "no error";
    } catch (const rt::Error& e) {
        EXPECT_EQ(e.Number(), 3146);
        EXPECT_TRUE(e.Description().contains(QStringLiteral("SQLSTATE"))) << e.Description().toStdString();
        EXPECT_TRUE(e.Description().contains(QStringLiteral("L1"))) << e.Description().toStdString();
    }
    Sql(source, "ALTER TABLE Gone RENAME TO Parts");
    EXPECT_EQ(Names(*db, QStringLiteral("SELECT Name FROM L1 WHERE ID = 1")), QStringList({"Flange"}));
}

TEST_F(Links, AKeptConnectionSeesALinkChangedElsewhere) {
    Sql(source, "CREATE TABLE Other (Code VARCHAR(10)); INSERT INTO Other VALUES ('o1');");
    {
        auto db = dao::DBEngine().OpenDatabase(target);
        dao::AppendLink(*db, Def());
        // This open reads through the link once before the record is changed.
        EXPECT_EQ(Names(*db, QStringLiteral("SELECT Name FROM L1 WHERE ID = 1")), QStringList({"Flange"}));
        db->Close();
    }
    // another process points the link elsewhere
    {
        sqlite3* raw = nullptr;
        // The target is opened with the plain SQLite library, outside dao, so no dao object learns
        // of the edit; the next open must follow the edited MSysLinks row to the Other table.
        ASSERT_EQ(sqlite3_open(target.toUtf8().constData(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "UPDATE MSysLinks SET SourceTable = 'Other', Fields = '200\tCode' WHERE Name = 'L1'", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    auto db = dao::DBEngine().OpenDatabase(target);
    EXPECT_EQ(Names(*db, QStringLiteral("SELECT Code FROM L1")), QStringList({"o1"}));
}

TEST_F(Links, LinksRecordedWithoutTheirFieldsStillRead) {
    // MSysLinks is created by hand with no Fields column, and its key fields are given only as
    // text. dao must still read the link and report ID as its key.
    Sql(target,
        "CREATE TABLE MSysLinks (Name VARCHAR(255) COLLATE NOCASE PRIMARY KEY, Connect LONGTEXT, SourceTable VARCHAR(255), "
        "Attributes INTEGER, KeyFields LONGTEXT);"
        "INSERT INTO MSysLinks VALUES ('Old', 'ODBC;DSN=PartsSrc', 'Parts', 0, 'ID');");
    auto db = dao::DBEngine().OpenDatabase(target);
    EXPECT_EQ(Names(*db, QStringLiteral("SELECT Name FROM Old WHERE ID = 2")), QStringList({"Shaft; long"}));
    // value(0) returns a default LinkDef on an empty list, so a missing link fails the comparison
    // and does not index out of range.
    EXPECT_EQ(dao::Links(*db).value(0).keyFields, QStringList({"ID"}));
    // linking it again records the fields
    dao::AppendLink(*db, {"Old", "ODBC;DSN=PartsSrc", "Parts", 0, {"ID"}});
    EXPECT_EQ(Names(*db, QStringLiteral("SELECT CStr(Count(*)) FROM Old")), QStringList({"3"}));
}

TEST(ConnectText, ValuesAreQuotedAndParsedBack) {
    struct Case {
        QString value, quoted;
    };
    // Values holding ';' or starting with '{' get wrapped in braces, and a '}' inside is doubled
    // ("x}y" becomes "{x}}y}"); plain and empty values stay as they are.
    const QList<Case> cases{{"plain", "plain"}, {"a;b", "{a;b}"}, {"x}y", "{x}}y}"}, {"{z", "{{z}"}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(dao::QuoteConnectValue(c.value), c.quoted);
        // Parsing drops the ODBC prefix and gives three pairs, DSN, PWD and UID, so index 1 is the
        // password; UID must still parse after an empty or braced value.
        auto parsed = dao::ParseConnect(QStringLiteral("ODBC;DSN=S;PWD=") + c.quoted + QStringLiteral(";UID=u"));
        ASSERT_EQ(parsed.size(), 3);
        EXPECT_EQ(parsed[1].second, c.value);
        EXPECT_EQ(parsed[2].second, "u");
    }
    // Pwd is found whatever its letter case, and its braced value with ';' and '}}' inside is
    // removed whole, together with its separator.
    EXPECT_EQ(dao::ConnectWithoutPassword(QStringLiteral("ODBC;DSN=S;Pwd={a;}}b};UID=u")), "ODBC;DSN=S;UID=u");
}

} // namespace
