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
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"

namespace {

QTemporaryDir& ConfigDir() {
    static QTemporaryDir dir;
    return dir;
}

class OdbcEnv : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(odbc::UsePrivateConfig(ConfigDir().path() + QStringLiteral("/odbc"))); }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new OdbcEnv);

void Sql(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

class Links : public ::testing::Test {
protected:
    Links() {
        source = dir.File(QStringLiteral("parts.db"));
        Sql(source,
            "CREATE TABLE Parts (ID INTEGER, Name VARCHAR(50), Weight DOUBLE);"
            "INSERT INTO Parts VALUES (1, 'Flange', 2.5), (2, 'Shaft; long', 7.25), (3, NULL, NULL);");
        odbc::AddDataSource(QStringLiteral("PartsSrc"), {QStringLiteral("Driver=SQLite3"), QStringLiteral("Database=") + source});
        target = dir.File(QStringLiteral("target.mdb"));
        dao::DBEngine().CreateDatabase(target)->Close();
        Sql(target,
            "CREATE TABLE Local (K INTEGER PRIMARY KEY, V TEXT);"
            "CREATE TABLE Child (C INTEGER, K INTEGER REFERENCES Local (K));"
            "INSERT INTO Local VALUES (1, 'kept');");
        dao::SetSavedLoginsFile(dir.File(QStringLiteral("home/logins")));
    }
    ~Links() override { dao::SetSavedLoginsFile({}); }
    dao::LinkDef Def(const QString& name = QStringLiteral("L1")) const {
        return {name, QStringLiteral("ODBC;DSN=PartsSrc;UID=bob;PWD=s3cret"), QStringLiteral("Parts"), 0, {}};
    }
    static QStringList Names(dao::Database& db, const QString& sql) {
        QStringList out;
        auto rs = db.OpenRecordset(sql, dao::dbOpenSnapshot);
        for (; !rs->EOF_(); rs->MoveNext()) out << rs->Fields(0).Value().ToString();
        return out;
    }
    testkit::TempDir dir;
    QString source, target;
};

TEST_F(Links, LinkReadsLikeATableAndFollowsTheSourceOnTheNextOpen) {
    {
        auto db = dao::DBEngine().OpenDatabase(target);
        dao::AppendLink(*db, Def());
        EXPECT_TRUE(db->GetTableDefs().Exists(QStringLiteral("L1")));
        EXPECT_EQ(Names(*db, QStringLiteral("SELECT Name FROM L1 WHERE ID < 3 ORDER BY ID")),
                  QStringList({"Flange", "Shaft; long"}));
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
    dao::CloseIdleConnections();
    EXPECT_FALSE(testkit::ReadAll(target).contains("s3cret"));
}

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
        db->Execute(QStringLiteral("CREATE UNIQUE INDEX PrimaryKey ON [L1] ([id])WITH DISALLOW NULL;"));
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
    def.attributes = dao::dbAttachSavePWD;
    dao::AppendLink(*db, def);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dao::SavedLoginsFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    db->Close();
    dao::CloseIdleConnections();
    EXPECT_FALSE(testkit::ReadAll(target).contains("s3cret"));
}

TEST(ConnectText, ValuesAreQuotedAndParsedBack) {
    struct Case {
        QString value, quoted;
    };
    const QList<Case> cases{{"plain", "plain"}, {"a;b", "{a;b}"}, {"x}y", "{x}}y}"}, {"{z", "{{z}"}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(dao::QuoteConnectValue(c.value), c.quoted);
        auto parsed = dao::ParseConnect(QStringLiteral("ODBC;DSN=S;PWD=") + c.quoted + QStringLiteral(";UID=u"));
        ASSERT_EQ(parsed.size(), 3);
        EXPECT_EQ(parsed[1].second, c.value);
        EXPECT_EQ(parsed[2].second, "u");
    }
    EXPECT_EQ(dao::ConnectWithoutPassword(QStringLiteral("ODBC;DSN=S;Pwd={a;}}b};UID=u")), "ODBC;DSN=S;UID=u");
}

} // namespace
