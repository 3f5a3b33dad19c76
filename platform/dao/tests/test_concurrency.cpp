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
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "platform/dao/Dao.h"
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"

using rt::Variant;

namespace {

// Creates a fresh database with a one-row counter C (Id 1, N 0, Note 'start') and a table Big
// holding 1 to 500 from a recursive CTE. It then closes the file so each test opens it anew; Big
// gives forward-only readers rows to hold open between steps.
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

// Reads N of row 1 through a new snapshot on each call, so it shows the value the given connection
// sees at that moment.
int counter(dao::Database& db) {
    auto rs = db.OpenRecordset(QStringLiteral("SELECT N FROM C WHERE Id = 1"), dao::dbOpenSnapshot);
    return rs->Fields(0).Value().ToLong();
}

// ---- the other processes: this program started again with DAO_CHILD set ----

// Child roles. Each says "ready" when set up and waits for a line on stdin.
TEST(DaoChild, Run) {
    // Without DAO_CHILD this test is skipped in a normal run; Child starts this same program
    // filtered to this test, with the role set in the environment.
    const QByteArray role = qgetenv("DAO_CHILD");
    if (role.isEmpty()) GTEST_SKIP() << "started by the tests below";
    const QString path = QString::fromLocal8Bit(qgetenv("DAO_DB"));
    auto db = dao::DBEngine().OpenDatabase(path);
    std::string line;
    if (role == "increment") {
        // Increments through one dynaset opened once, as a loop in a deliverable does.
        const int count = qEnvironmentVariableIntValue("DAO_COUNT");
        // The dynaset is opened once, before the ready handshake, so every Edit in the loop works
        // on the same recordset while other processes change the row.
        auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM C WHERE Id = 1"), dao::dbOpenDynaset);
        std::printf("ready\n");
        std::fflush(stdout);
        std::getline(std::cin, line);
        int conflicts = 0;
        // done only advances on a successful Update. A refused update (data changed or locked)
        // cancels any edit still in progress and is tried again, so each process makes exactly
        // count increments however many conflicts it meets; any other error number fails the
        // assertion.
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
        // The transaction role does the same read inside an engine transaction.
        if (role == "transaction") dao::DBEngine().BeginTrans();
        // After one MoveNext the forward-only statement stays open mid-scan while the parent
        // writes; the MoveNext after "go" shows that the reader still works.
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

// Runs one child role as a separate process of this test program, with the role, database path and
// count in its environment and its stderr forwarded. Its stdout is read line by line and its stdin
// carries the go signal.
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
    // A child still running at destruction is killed and waited for up to five seconds.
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
        // Polls in 100 ms steps, drains every complete line and returns the first one that begins
        // with the text, dropping the others. It returns empty once the process has exited with no
        // line left, or when the time runs out.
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
    // The child is blocked in getline until this line arrives.
    void go() {
        p_.write("go\n");
        p_.waitForBytesWritten(5000);
    }
    // Closing stdin releases a child still waiting in getline. Returns the exit code, or -1 on a
    // time-out or an abnormal exit; a failed gtest assertion in the child gives a nonzero code.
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
    // Two connections to one file: mine edits through a dynaset while other changes the row behind
    // it.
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
    // Update wrote only N, so the Note written by the other connection stays.
    auto note = other->OpenRecordset(QStringLiteral("SELECT Note FROM C"), dao::dbOpenSnapshot);
    EXPECT_EQ(note->Fields(0).Value().ToString(), QStringLiteral("other"));

    // Changed between Edit and Update: refused, nothing written.
    struct {
        const char* between;
    } cases[] = {{"UPDATE C SET N = N + 10"}, {"UPDATE C SET Note = 'OTHER'"}};
    // Each case changes the row between Edit and Update: once in the edited column N, and once
    // only in the case of Note, which is also detected although the column compares without case.
    for (const auto& c : cases) {
        rs->Edit();
        const int before = rs->Fields(QStringLiteral("N")).Value().ToLong();
        rs->Fields(QStringLiteral("N")).SetValue(before + 1);
        other->Execute(QString::fromLatin1(c.between));
        const int after = counter(*other);
        EXPECT_EQ(testkit::ErrorOf([&] { rs->Update(); }), dao::errDataChanged) << c.between;
        // The refused Update leaves the row as the other writer left it and keeps the edit in
        // progress.
        EXPECT_EQ(counter(*other), after) << c.between;
        EXPECT_EQ(rs->EditMode(), dao::dbEditInProgress);
        // Until Edit reads the row again.
        EXPECT_EQ(testkit::ErrorOf([&] { rs->Update(); }), dao::errDataChanged);
        rs->Edit();
        rs->Fields(QStringLiteral("N")).SetValue(rs->Fields(QStringLiteral("N")).Value().ToLong() + 1);
        rs->Update();
        // After a fresh Edit the increment lands on the other writer's value: N is 6, the first
        // case adds 10 to make 16, and the retried increment gives 17; the second case then takes
        // it to 18.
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

// Four processes each make 150 increments through their own dynaset at the same time; the counter
// must end at exactly 4 × 150 = 600, so no update overwrote another's.
TEST(DaoConcurrency, IncrementsOfSeveralProcessesAreNeverLost) {
    testkit::TempDir dir;
    const QString path = dir.File(QStringLiteral("c.db"));
    makeCounter(path);
    const int kWriters = 4, kEach = 150;
    std::vector<std::unique_ptr<Child>> writers;
    for (int i = 0; i < kWriters; ++i) writers.push_back(std::make_unique<Child>(QStringLiteral("increment"), path, kEach));
    // Every child is set up before any gets "go", so their loops overlap as far as possible.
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
    // With the engine's time-out set to -1, the platform settings decide it, here 300 ms. Each
    // child then holds a read open, plain or inside a transaction, while this process updates C
    // and inserts into Big.
    dao::DBEngine().SetBusyTimeout(-1);
    testkit::PlatformSettings settings(dir, QStringLiteral("[Database]\nBusyTimeout=300\n"));
    EXPECT_EQ(dao::DBEngine().BusyTimeout(), 300);
    for (const char* role : {"reader", "transaction"}) {
        Child reader(QString::fromLatin1(role), path);
        ASSERT_EQ(reader.waitFor(QStringLiteral("ready")), QStringLiteral("ready")) << role;
        auto db = dao::DBEngine().OpenDatabase(path);
        // The reader holds on until it is told to go: a writer it blocked
        // could only fail with 3218 once the busy time-out ran out.
        EXPECT_NO_THROW({
            db->Execute(QStringLiteral("UPDATE C SET N = N + 1"));
            db->Execute(QStringLiteral("INSERT INTO Big VALUES (0)"));
        }) << role;
        db->Close();
        reader.go();
        // The child's last MoveNext must still work after the writes, and exit code 0 means its
        // assertions passed.
        EXPECT_EQ(reader.finish(), 0) << role;
    }
    // Sets the engine-wide time-out, shared by every test in this process, back to 2000.
    dao::DBEngine().SetBusyTimeout(2000);
}

TEST(DaoConcurrency, AWriterWaitsTheBusyTimeOutOfThePlatformSettings) {
    testkit::TempDir dir;
    const QString path = dir.File(QStringLiteral("c.db"));
    makeCounter(path);
    // A raw connection takes the write lock with BEGIN IMMEDIATE and keeps it. The DAO write must
    // fail with errLocked after about the 250 ms from the settings, checked to fall between 200
    // and 1500 ms.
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
    // Once ROLLBACK frees the lock, the same write succeeds.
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
    // E, X and N each hang off D by key with cascading updates and deletes. V joins all four; its
    // triggers turn an insert or update into one statement per table, and a delete into a delete
    // from D that cascades.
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
    // Worked through: with a, b, c and d present, setting B = 7 fires four updates per view row
    // yet counts 4, not 16. "K IN ('A', 'b')" matches 2 because K ignores case, and changing D's
    // key counts 1 although E changes too. The view delete removes c and d, leaving a2 and b for
    // the last 2.
    for (const auto& c : cases) {
        db->Execute(QString::fromLatin1(c.sql));
        EXPECT_EQ(db->RecordsAffected(), c.affected) << c.sql;
    }
    // An unnamed query definition with positional parameters also reports 1 for one view row
    // inserted.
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

// ---- transactions that read before they write ----------------------------------

namespace {

// Jobs is keyed by Filename without case, beside a shared one-row Counter that starts at 0.
void makeJobs(const QString& path) {
    auto db = dao::DBEngine().CreateDatabase(path);
    db->Execute(
        QStringLiteral("CREATE TABLE Jobs (Filename VARCHAR(20) COLLATE NOCASE PRIMARY KEY, Machine VARCHAR(10), "
                       "Runs INTEGER)"));
    db->Execute(QStringLiteral("CREATE TABLE Counter (Id INTEGER PRIMARY KEY, N INTEGER)"));
    db->Execute(QStringLiteral("INSERT INTO Counter VALUES (1, 0)"));
    db->Close();
}

// The ERP import's shape: BeginTrans, a read, an insert or an edit, an edit
// of a row every writer shares, CommitTrans.
void importOnce(dao::Database& db, const QString& file) {
    int count = 0;
    {
        // The count is read and its recordset closed before any write, so inside a transaction
        // each import reads first and then writes.
        auto rs =
            db.OpenRecordset(QStringLiteral("SELECT Count(*) FROM Jobs WHERE Filename = ?"), {file}, dao::dbOpenForwardOnly);
        count = rs->Fields(0).Value().ToLong();
        rs->Close();
    }
    // A missing job row is inserted with Runs 0; either way it is then edited to add one run.
    if (count == 0) db.Execute(QStringLiteral("INSERT INTO Jobs (Filename, Machine, Runs) VALUES (?, 'M1', 0)"), {file});
    auto job = db.OpenRecordset(QStringLiteral("SELECT * FROM Jobs WHERE Filename = ?"), {file}, dao::dbOpenDynaset);
    job->Edit();
    job->Fields(QStringLiteral("Runs")).SetValue(job->Fields(QStringLiteral("Runs")).Value().ToLong() + 1);
    job->Update();
    job->Close();
    // Every transaction of every writer edits row 1 of Counter, so all of them contend for the
    // same row.
    auto shared = db.OpenRecordset(QStringLiteral("SELECT * FROM Counter WHERE Id = 1"), dao::dbOpenDynaset);
    shared->Edit();
    shared->Fields(QStringLiteral("N")).SetValue(shared->Fields(QStringLiteral("N")).Value().ToLong() + 1);
    shared->Update();
    shared->Close();
}

// Returns the first column of the first row as a long, reading null as 0, e.g. the Sum of an empty
// table.
int scalar(dao::Database& db, const QString& sql) {
    auto rs = db.OpenRecordset(sql, dao::dbOpenSnapshot);
    return rt::CLng(rt::Nz(rs->Fields(0).Value(), 0));
}

} // namespace

// Each writer runs its transactions and says how many committed and how many
// failed (with the first error).
TESTKIT_CHILD(DaoImporter) {
    // Arguments are the database path, the writer's name and the number of transactions; any word
    // other than "go" ends the child with 2.
    auto db = dao::DBEngine().OpenDatabase(args.value(0));
    const QString me = args.value(1);
    const int count = args.value(2).toInt();
    testkit::Tell(QStringLiteral("ready"));
    if (testkit::Hear() != QStringLiteral("go")) return 2;
    int commits = 0, failures = 0;
    QString first;
    // Each pass is one engine transaction importing "<name>-<i mod 10>", so a writer cycles
    // through ten files: its first ten passes insert and the rest edit. An rt::Error rolls back
    // and is counted, and only the first one is kept.
    for (int i = 0; i < count; ++i) {
        dao::DBEngine().BeginTrans();
        try {
            importOnce(*db, QStringLiteral("%1-%2").arg(me).arg(i % 10));
            dao::DBEngine().CommitTrans();
            ++commits;
        } catch (const rt::Error& e) {
            dao::DBEngine().Rollback();
            if (!failures++) first = QStringLiteral("%1 %2").arg(e.Number()).arg(e.Description());
        }
    }
    db->Close();
    const QString said = QStringLiteral("commits=%1 failures=%2 %3").arg(commits).arg(failures).arg(first);
    std::fprintf(stderr, "%s\n", qPrintable(said)); // for the parent's failure message
    testkit::Tell(said);
    return 0;
}

TEST(DaoTransactions, FourWritersThatReadBeforeTheyWriteCommitEveryTransaction) {
    testkit::TempDir dir;
    const QString path = dir.File(QStringLiteral("jobs.db"));
    makeJobs(path);
    const int kWriters = 4, kEach = 100;
    std::vector<std::unique_ptr<testkit::Child>> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.push_back(std::make_unique<testkit::Child>(
            QStringLiteral("DaoImporter"), QStringList{path, QStringLiteral("W%1").arg(w), QString::number(kEach)}));
    for (auto& w : writers) ASSERT_TRUE(w->WaitFor(QStringLiteral("ready"))) << w->Errors().toStdString();
    for (auto& w : writers) w->Send(QStringLiteral("go"));
    // Each child must report all 100 commits and no failures.
    const QString all = QStringLiteral("commits=%1 failures=0 ").arg(kEach);
    for (auto& w : writers) {
        EXPECT_TRUE(w->WaitFor(all, 120000)) << "a transaction failed; " << w->Errors().toStdString();
        EXPECT_EQ(w->Wait(), 0);
    }
    auto db = dao::DBEngine().OpenDatabase(path);
    // 4 writers × 100 transactions give 400 on Counter, 4 × 10 distinct files give 40 job rows,
    // and the runs add up to 400.
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT N FROM Counter")), kWriters * kEach);
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT Count(*) FROM Jobs")), kWriters * 10);
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT Sum(Runs) FROM Jobs")), kWriters * kEach);
    db->Close();
}

// Another connection commits a write after the transaction read: the
// transaction's write still goes through (it reads the rows as they are now,
// as Jet does), in each of the writes a transaction can begin with.
TEST(DaoTransactions, AWriteAfterAnotherWritersCommitGoesOnInTheTransaction) {
    testkit::TempDir dir;
    const QString path = dir.File(QStringLiteral("jobs.db"));
    makeJobs(path);
    // A raw connection outside the engine commits its own writes between the transaction's read
    // and its write.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    auto db = dao::DBEngine().OpenDatabase(path);
    struct Case {
        const char* what;
        std::function<void()> write;
    } const cases[] = {
        {"Execute", [&] { db->Execute(QStringLiteral("UPDATE Counter SET N = N + 100")); }},
        {"Edit and Update",
         [&] {
             auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM Counter"), dao::dbOpenDynaset);
             rs->Edit();
             rs->Fields(QStringLiteral("N")).SetValue(rs->Fields(QStringLiteral("N")).Value().ToLong() + 100);
             rs->Update();
         }},
        {"AddNew and Update",
         [&] {
             auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM Jobs"), dao::dbOpenDynaset);
             rs->AddNew();
             rs->Fields(QStringLiteral("Filename")).SetValue(QStringLiteral("New"));
             rs->Update();
             db->Execute(QStringLiteral("DELETE FROM Jobs"));
             db->Execute(QStringLiteral("UPDATE Counter SET N = N + 100"));
         }},
    };
    // expected follows Counter: each case adds 1 from the other connection and 100 from the
    // transaction, so the three cases end at 303.
    int expected = 0;
    for (const Case& c : cases) {
        dao::DBEngine().BeginTrans();
        // The first CommitTrans only drops to level 1, as the check after it shows; the second
        // commits to the file.
        dao::DBEngine().BeginTrans(); // nested levels stay
        EXPECT_EQ(scalar(*db, QStringLiteral("SELECT N FROM Counter")), expected) << c.what;
        ASSERT_EQ(sqlite3_exec(other, "UPDATE Counter SET N = N + 1", nullptr, nullptr, nullptr), SQLITE_OK);
        ++expected;
        EXPECT_EQ(testkit::ErrorOf(c.write), 0) << c.what;
        expected += 100;
        dao::DBEngine().CommitTrans();
        EXPECT_EQ(dao::DBEngine().DefaultWorkspace().TransactionLevel(), 1);
        dao::DBEngine().CommitTrans();
        // Read back through the engine and then through the other connection.
        EXPECT_EQ(scalar(*db, QStringLiteral("SELECT N FROM Counter")), expected) << c.what;
        // Committed for the other connection too.
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(other, "SELECT N FROM Counter", -1, &s, nullptr);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(s, 0), expected) << c.what;
        sqlite3_finalize(s);
    }
    // A rolled back transaction that wrote leaves nothing.
    dao::DBEngine().BeginTrans();
    scalar(*db, QStringLiteral("SELECT N FROM Counter"));
    ASSERT_EQ(sqlite3_exec(other, "UPDATE Counter SET N = N + 1", nullptr, nullptr, nullptr), SQLITE_OK);
    ++expected;
    db->Execute(QStringLiteral("UPDATE Counter SET N = 0"));
    dao::DBEngine().Rollback();
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT N FROM Counter")), expected);
    db->Close();
    sqlite3_close(other);
}

// Another writer holds the lock: the transaction's first write waits the busy
// time-out of the platform settings, then fails with 3218 and the transaction
// stays open; once the lock is free it commits.
TEST(DaoTransactions, AWriteWaitsTheBusyTimeOutForAnotherWriter) {
    testkit::TempDir dir;
    const QString path = dir.File(QStringLiteral("jobs.db"));
    makeJobs(path);
    dao::DBEngine().SetBusyTimeout(-1);
    testkit::PlatformSettings settings(dir, QStringLiteral("[Database]\nBusyTimeout=250\n"));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    auto db = dao::DBEngine().OpenDatabase(path);
    // The raw connection holds an uncommitted N = 50. The transaction reads 0, and its first write
    // fails with errLocked after at least 200 ms while the level stays 1; after the other
    // connection commits 50, the retried write makes 51 and commits.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE Counter SET N = 50;", nullptr, nullptr, nullptr), SQLITE_OK);
    dao::DBEngine().BeginTrans();
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT N FROM Counter")), 0);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(testkit::ErrorOf([&] { db->Execute(QStringLiteral("UPDATE Counter SET N = N + 1")); }), dao::errLocked);
    EXPECT_GE(t.elapsed(), 200);
    EXPECT_EQ(dao::DBEngine().DefaultWorkspace().TransactionLevel(), 1);
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    db->Execute(QStringLiteral("UPDATE Counter SET N = N + 1"));
    dao::DBEngine().CommitTrans();
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT N FROM Counter")), 51);
    db->Close();
    sqlite3_close(other);
    // Sets the shared engine time-out back to 2000 for later tests.
    dao::DBEngine().SetBusyTimeout(2000);
}
