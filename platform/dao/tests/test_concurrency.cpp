// Several connections and real processes on one database file: edits that
// another writer overtook are refused, readers do not block writers, the
// busy time-out comes from the platform settings, and writes count the rows
// of their target.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "platform/dao/Dao.h"
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"

using rt::Variant;

namespace {

void makeCounter(const QString& path) {
    auto db = dao::DBEngine().CreateDatabase(path);
    db->Execute(QStringLiteral("CREATE TABLE C (Id INTEGER PRIMARY KEY, N INTEGER, Note VARCHAR(20) COLLATE NOCASE)"));
    db->Execute(QStringLiteral("INSERT INTO C VALUES (1, 0, 'start')"));
    db->Execute(QStringLiteral("CREATE TABLE Big (A INTEGER)"));
    db->Execute(
        QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 500) "
                       "INSERT INTO Big SELECT i FROM k"));
    db->Close();
}

int counter(dao::Database& db) {
    auto rs = db.OpenRecordset(QStringLiteral("SELECT N FROM C WHERE Id = 1"), dao::dbOpenSnapshot);
    return rs->Fields(0).Value().ToLong();
}

// ---- the other processes: this program started again with DAO_CHILD set ----

// Child roles. Each says "ready" when set up and waits for a line on stdin.
TEST(DaoChild, Run) {
    const QByteArray role = qgetenv("DAO_CHILD");
    if (role.isEmpty()) GTEST_SKIP() << "started by the tests below";
    const QString path = QString::fromLocal8Bit(qgetenv("DAO_DB"));
    auto db = dao::DBEngine().OpenDatabase(path);
    std::string line;
    if (role == "increment") {
        // Increments through one dynaset opened once, as a loop in a deliverable does.
        const int count = qEnvironmentVariableIntValue("DAO_COUNT");
        auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM C WHERE Id = 1"), dao::dbOpenDynaset);
        std::printf("ready\n");
        std::fflush(stdout);
        std::getline(std::cin, line);
        int conflicts = 0;
        for (int done = 0; done < count;) {
            try {
                rs->Edit();
                rs->Fields(QStringLiteral("N")).SetValue(rs->Fields(QStringLiteral("N")).Value().ToLong() + 1);
                rs->Update();
                ++done;
            } catch (const rt::Error& e) {
                ASSERT_TRUE(e.Number() == dao::errDataChanged || e.Number() == dao::errLocked) << e.Number();
                if (rs->EditMode() != dao::dbEditNone) rs->CancelUpdate();
                ++conflicts;
            }
        }
        std::printf("conflicts=%d\n", conflicts);
    } else if (role == "reader" || role == "transaction") {
        if (role == "transaction") dao::DBEngine().BeginTrans();
        auto rs = db->OpenRecordset(QStringLiteral("SELECT A FROM Big"), dao::dbOpenForwardOnly);
        ASSERT_FALSE(rs->EOF_());
        rs->MoveNext();
        std::printf("ready\n");
        std::fflush(stdout);
        std::getline(std::cin, line);
        rs->MoveNext();
        rs->Close();
        if (role == "transaction") dao::DBEngine().Rollback();
    }
    db->Close();
    std::fflush(stdout);
}

class Child {
public:
    Child(const QString& role, const QString& db, int count = 0) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DAO_CHILD"), role);
        env.insert(QStringLiteral("DAO_DB"), db);
        env.insert(QStringLiteral("DAO_COUNT"), QString::number(count));
        p_.setProcessEnvironment(env);
        p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DaoChild.Run")});
    }
    ~Child() {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(5000);
        }
    }
    // Waits for a line that begins with the text; empty when the time runs out.
    QString waitFor(const QString& start, int ms = 30000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            while (p_.canReadLine()) {
                QString l = QString::fromLocal8Bit(p_.readLine()).trimmed();
                if (l.startsWith(start)) return l;
            }
            if (p_.state() == QProcess::NotRunning && !p_.canReadLine()) return {};
            p_.waitForReadyRead(100);
        }
        return {};
    }
    void go() {
        p_.write("go\n");
        p_.waitForBytesWritten(5000);
    }
    int finish() {
        p_.closeWriteChannel();
        if (!p_.waitForFinished(60000)) return -1;
        return p_.exitStatus() == QProcess::NormalExit ? p_.exitCode() : -1;
    }

private:
    QProcess p_;
};

// ---- the tests --------------------------------------------------------------------

TEST(DaoConcurrency, EditUpdateRefusesARowAnotherWriterChanged) {
    testkit::TempDir dir;
    const QString path = dir.File(QStringLiteral("c.db"));
    makeCounter(path);
    auto mine = dao::DBEngine().OpenDatabase(path);
    auto other = dao::DBEngine().OpenDatabase(path);
    auto rs = mine->OpenRecordset(QStringLiteral("SELECT * FROM C WHERE Id = 1"), dao::dbOpenDynaset);

    // Edit reads the row as it is now, not as the recordset saw it at open.
    other->Execute(QStringLiteral("UPDATE C SET N = 5, Note = 'other'"));
    rs->Edit();
    EXPECT_EQ(rs->Fields(QStringLiteral("N")).Value().ToLong(), 5);
    rs->Fields(QStringLiteral("N")).SetValue(6);
    rs->Update();
    EXPECT_EQ(counter(*other), 6);
    auto note = other->OpenRecordset(QStringLiteral("SELECT Note FROM C"), dao::dbOpenSnapshot);
    EXPECT_EQ(note->Fields(0).Value().ToString(), QStringLiteral("other"));

    // Changed between Edit and Update: refused, nothing written.
    struct {
        const char* between;
    } cases[] = {{"UPDATE C SET N = N + 10"}, {"UPDATE C SET Note = 'OTHER'"}};
    for (const auto& c : cases) {
        rs->Edit();
        const int before = rs->Fields(QStringLiteral("N")).Value().ToLong();
        rs->Fields(QStringLiteral("N")).SetValue(before + 1);
        other->Execute(QString::fromLatin1(c.between));
        const int after = counter(*other);
        EXPECT_EQ(testkit::ErrorOf([&] { rs->Update(); }), dao::errDataChanged) << c.between;
        EXPECT_EQ(counter(*other), after) << c.between;
        EXPECT_EQ(rs->EditMode(), dao::dbEditInProgress);
        // Until Edit reads the row again.
        EXPECT_EQ(testkit::ErrorOf([&] { rs->Update(); }), dao::errDataChanged);
        rs->Edit();
        rs->Fields(QStringLiteral("N")).SetValue(rs->Fields(QStringLiteral("N")).Value().ToLong() + 1);
        rs->Update();
        EXPECT_EQ(counter(*other), after + 1) << c.between;
    }

    // Deleted by the other writer.
    rs->Edit();
    other->Execute(QStringLiteral("DELETE FROM C"));
    EXPECT_EQ(testkit::ErrorOf([&] { rs->Update(); }), dao::errDataChanged);
    rs->CancelUpdate();
    EXPECT_EQ(testkit::ErrorOf([&] { rs->Edit(); }), dao::errRecordDeleted);
    other->Close();
    mine->Close();
}

TEST(DaoConcurrency, IncrementsOfSeveralProcessesAreNeverLost) {
    testkit::TempDir dir;
    const QString path = dir.File(QStringLiteral("c.db"));
    makeCounter(path);
    const int kWriters = 4, kEach = 150;
    std::vector<std::unique_ptr<Child>> writers;
    for (int i = 0; i < kWriters; ++i) writers.push_back(std::make_unique<Child>(QStringLiteral("increment"), path, kEach));
    for (auto& w : writers) ASSERT_EQ(w->waitFor(QStringLiteral("ready")), QStringLiteral("ready"));
    for (auto& w : writers) w->go();
    for (auto& w : writers) {
        EXPECT_TRUE(w->waitFor(QStringLiteral("conflicts="), 120000).startsWith(QStringLiteral("conflicts=")));
        EXPECT_EQ(w->finish(), 0);
    }
    auto db = dao::DBEngine().OpenDatabase(path);
    EXPECT_EQ(counter(*db), kWriters * kEach);
    db->Close();
}

TEST(DaoConcurrency, AnOpenReaderOfAnotherProcessDoesNotBlockWriters) {
    testkit::TempDir dir;
    const QString path = dir.File(QStringLiteral("c.db"));
    makeCounter(path);
    dao::DBEngine().SetBusyTimeout(-1);
    testkit::PlatformSettings settings(dir, QStringLiteral("[Database]\nBusyTimeout=300\n"));
    EXPECT_EQ(dao::DBEngine().BusyTimeout(), 300);
    for (const char* role : {"reader", "transaction"}) {
        Child reader(QString::fromLatin1(role), path);
        ASSERT_EQ(reader.waitFor(QStringLiteral("ready")), QStringLiteral("ready")) << role;
        auto db = dao::DBEngine().OpenDatabase(path);
        QElapsedTimer t;
        t.start();
        db->Execute(QStringLiteral("UPDATE C SET N = N + 1"));
        db->Execute(QStringLiteral("INSERT INTO Big VALUES (0)"));
        EXPECT_LT(t.elapsed(), 300) << role;
        db->Close();
        reader.go();
        EXPECT_EQ(reader.finish(), 0) << role;
    }
    dao::DBEngine().SetBusyTimeout(2000);
}

TEST(DaoConcurrency, AWriterWaitsTheBusyTimeOutOfThePlatformSettings) {
    testkit::TempDir dir;
    const QString path = dir.File(QStringLiteral("c.db"));
    makeCounter(path);
    dao::DBEngine().SetBusyTimeout(-1);
    testkit::PlatformSettings settings(dir, QStringLiteral("[Database]\nBusyTimeout=250\n"));
    // Another writer holds the write lock.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE; UPDATE C SET N = 99;", nullptr, nullptr, nullptr), SQLITE_OK);
    auto db = dao::DBEngine().OpenDatabase(path);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(testkit::ErrorOf([&] { db->Execute(QStringLiteral("UPDATE C SET N = 1")); }), dao::errLocked);
    EXPECT_GE(t.elapsed(), 200);
    EXPECT_LT(t.elapsed(), 1500);
    // Reading goes on meanwhile.
    EXPECT_EQ(counter(*db), 0);
    sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    db->Execute(QStringLiteral("UPDATE C SET N = 1"));
    EXPECT_EQ(counter(*db), 1);
    db->Close();
    dao::DBEngine().SetBusyTimeout(2000);
}

TEST(DaoConcurrency, LocalFilesUseWriteAheadLogging) {
    testkit::TempDir dir;
    const QString path = dir.File(QStringLiteral("c.db"));
    makeCounter(path);
    auto db = dao::DBEngine().OpenDatabase(path);
    auto rs = db->OpenRecordset(QStringLiteral("PRAGMA journal_mode"), dao::dbOpenSnapshot);
    EXPECT_EQ(rs->Fields(0).Value().ToString(), QStringLiteral("wal"));
    db->Close();
}

// Writes count the rows of their target: a view's rows through its INSTEAD OF
// triggers once each, never the rows the triggers or cascades wrote.
TEST(DaoRecordsAffected, CountsTheRowsOfTheTargetAlsoThroughAView) {
    testkit::TempDir dir;
    auto db = dao::DBEngine().CreateDatabase(dir.File(QStringLiteral("v.db")));
    for (const char* ddl : {
             "CREATE TABLE D (K VARCHAR(10) COLLATE NOCASE PRIMARY KEY, A INTEGER)",
             "CREATE TABLE E (K VARCHAR(10) COLLATE NOCASE PRIMARY KEY REFERENCES D (K) ON DELETE CASCADE ON UPDATE "
             "CASCADE, B INTEGER)",
             "CREATE TABLE X (K VARCHAR(10) COLLATE NOCASE PRIMARY KEY REFERENCES D (K) ON DELETE CASCADE ON UPDATE "
             "CASCADE, C INTEGER)",
             "CREATE TABLE N (K VARCHAR(10) COLLATE NOCASE PRIMARY KEY REFERENCES D (K) ON DELETE CASCADE ON UPDATE "
             "CASCADE, M INTEGER)",
             "CREATE VIEW V AS SELECT d.K, d.A, e.B, x.C, n.M FROM D d LEFT JOIN E e ON e.K = d.K LEFT JOIN X x ON x.K = "
             "d.K LEFT JOIN N n ON n.K = d.K",
             "CREATE TRIGGER V_i INSTEAD OF INSERT ON V BEGIN INSERT INTO D VALUES (NEW.K, NEW.A); INSERT INTO E VALUES "
             "(NEW.K, NEW.B); INSERT INTO X VALUES (NEW.K, NEW.C); INSERT INTO N VALUES (NEW.K, NEW.M); END",
             "CREATE TRIGGER V_u INSTEAD OF UPDATE ON V BEGIN UPDATE D SET A = NEW.A WHERE K = OLD.K; UPDATE E SET B = "
             "NEW.B WHERE K = OLD.K; UPDATE X SET C = NEW.C WHERE K = OLD.K; UPDATE N SET M = NEW.M WHERE K = OLD.K; END",
             "CREATE TRIGGER V_d INSTEAD OF DELETE ON V BEGIN DELETE FROM D WHERE K = OLD.K; END",
         })
        db->Execute(QString::fromLatin1(ddl));
    struct {
        const char* sql;
        int affected;
    } cases[] = {
        {"INSERT INTO V (K, A) VALUES ('a', 1)", 1},
        {"INSERT INTO V (K, A) SELECT 'b', 2 UNION ALL SELECT 'c', 3 UNION ALL SELECT 'd', 4", 3},
        {"UPDATE V SET B = 7", 4},
        {"UPDATE V SET C = 8 WHERE K IN ('A', 'b')", 2},
        {"UPDATE V SET C = 9 WHERE K = 'none'", 0},
        {"UPDATE D SET K = 'a2' WHERE K = 'a'", 1}, // the cascade to E is not counted
        {"DELETE FROM V WHERE A >= 3", 2},
        {"DELETE FROM D", 2},
    };
    for (const auto& c : cases) {
        db->Execute(QString::fromLatin1(c.sql));
        EXPECT_EQ(db->RecordsAffected(), c.affected) << c.sql;
    }
    auto qd = db->CreateQueryDef(QString(), QStringLiteral("INSERT INTO V (K, A) VALUES (?, ?)"));
    qd->SetParameter(0, QStringLiteral("q"));
    qd->SetParameter(1, 5);
    qd->Execute();
    EXPECT_EQ(qd->RecordsAffected(), 1);
    // Edits through the view go on working with the count on.
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM V"), dao::dbOpenDynaset);
    rs->Edit();
    rs->Fields(QStringLiteral("M")).SetValue(3);
    rs->Update();
    rs->AddNew();
    rs->Fields(QStringLiteral("K")).SetValue(QStringLiteral("r"));
    rs->Update();
    rs->MoveFirst();
    rs->Delete();
    auto left = db->OpenRecordset(QStringLiteral("SELECT K, M FROM V"), dao::dbOpenSnapshot);
    EXPECT_EQ(left->RecordCount(), 1);
    EXPECT_EQ(left->Fields(0).Value().ToString(), QStringLiteral("r"));
    db->Close();
}

} // namespace
