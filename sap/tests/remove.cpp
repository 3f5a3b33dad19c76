// The removal of the jobs marked for removal after the import: a real job
// database, the jobs' files on disk and the window's run.
#include <QProcess>
#include <sqlite3.h>

#include "GastrellFixture.h"
#include "lib/clsRsData.h"

// Fixture for gastrell::DsRemove: Job seeds one job in all four tables plus its job and NC file,
// and Rows4 reports which tables still hold a job, so each test can compare state before and after
// a removal run.
class SapRemove : public GastrellFixture {
protected:
    // A job in the four tables with its job and NC file; state as given.
    QStringList Job(const QString& name, int state) {
        // Machine 'M1' matches the machine the tests register with Machine("M1", 0) before the
        // run.
        Exec("INSERT INTO DATA (Filename, Machine) VALUES (?, 'M1')", {name});
        for (const QString t : {"Electrode", "Nest"}) Exec("INSERT INTO " + t + " (Filename) VALUES (?)", {name});
        // Extra.Integer01 holds the job's state; the tests pass 12 for a job expected to be
        // removed and 5 for one expected to stay.
        Exec("INSERT INTO Extra (Filename, Integer01) VALUES (?, ?)", {name, rt::Variant::Integer(static_cast<int16_t>(state))});
        clsRsData r;
        // clsRsData gives the job and NC file paths for this database and job name, and HostPath
        // maps them onto the test's file system, so the files made here are the ones the tests
        // expect the removal to delete.
        r.Initialize(dbName, name, QString());
        const QStringList files{fs::HostPath(r.FullFileJob()), fs::HostPath(r.FullFileNc())};
        for (const QString& f : files) {
            // mkpath creates the job and NC folders for the first job; for later jobs they already
            // exist.
            QDir().mkpath(QFileInfo(f).path());
            QFile out(f);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            // One byte is enough, because the tests check only whether each file exists.
            out.write("x");
        }
        // The job file comes first and the NC file second; the immutable-file test relies on index
        // 1 being the NC file.
        return files;
    }
    QStringList Rows4(const QString& name) {
        QStringList out;
        // The tables are checked in this order, so a job with every row yields exactly the list
        // DATA, Electrode, Extra, Nest that the tests compare against.
        for (const QString t : {"DATA", "Electrode", "Extra", "Nest"})
            if (!Rows("SELECT Filename FROM " + t + " WHERE Filename = ?", {name}).isEmpty()) out << t;
        return out;
    }
};

// Each of these OrvClearTimeVal values must switch the removal off: DsRemove still returns true,
// but it reports no phase, writes no log and leaves the configured database file absent.
TEST_F(SapRemove, SwitchedOffOpensNoDatabase) {
    for (const char* value : {"", "0", "0 days", "abc"}) {
        marbrin = QString("OrvClearTimeVal=%1\nDbName=C:\\none.mdb\n").arg(value);
        Settings("");
        // Sets the log file that the Log() checks below read.
        gastrell::SetLogFile(gastrell::LogFileName(QDateTime::currentDateTime()));
        gastrell::RunHost host;
        QStringList phases;
        host.statusPhase = [&](const QString& t) { phases << t; };
        EXPECT_TRUE(gastrell::DsRemove(host)) << value;
        EXPECT_TRUE(phases.isEmpty()) << value;
        EXPECT_TRUE(Log().isEmpty()) << value << Log().toStdString();
        EXPECT_FALSE(Exists("c/none.mdb"));
    }
}

// With removal on, the state 12 job loses both files and all four rows, while the state 5 job is
// untouched. Phase texts get the prefix "1:" and item texts "2:", so one list checks the order in
// which they interleave.
TEST_F(SapRemove, JobsInState12LoseFilesAndRows) {
    marbrin = "OrvClearTimeVal=1\n";
    Settings("");
    Machine("M1", 0);
    const QStringList gone = Job("2000", 12);
    const QStringList kept = Job("2001", 5);
    gastrell::RunHost host;
    QStringList texts;
    int lo = -1, hi = -1, value = -1;
    host.statusPhase = [&](const QString& t) { texts << "1:" + t; };
    host.statusItem = [&](const QString& t) { texts << "2:" + t; };
    host.progressRange = [&](int a, int b) { lo = a, hi = b; };
    host.progressValue = [&](int v) { value = v; };
    ASSERT_TRUE(gastrell::DsRemove(host));
    // A phase heading comes first, then one item per removed job, then an empty item and an empty
    // phase that clear both status lines.
    EXPECT_EQ(texts, (QStringList{"1:Removing old jobs", "2:Job 2000", "2:", "1:"}));
    // For one removed job the progress range is 0 to 1 and the last value reported is 1.
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 1);
    EXPECT_EQ(value, 1);
    for (const QString& f : gone) EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
    for (const QString& f : kept) EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
    EXPECT_TRUE(Rows4("2000").isEmpty());
    EXPECT_EQ(Rows4("2001"), (QStringList{"DATA", "Electrode", "Extra", "Nest"}));

    // the next run finds nothing to remove
    texts.clear();
    // The second run finds no job in state 12, so only the heading and its clearing appear, with
    // no item text.
    ASSERT_TRUE(gastrell::DsRemove(host));
    EXPECT_EQ(texts, (QStringList{"1:Removing old jobs", "1:"}));
    EXPECT_EQ(Rows4("2001").size(), 4);
    EXPECT_TRUE(Log().isEmpty()) << Log().toStdString();
}

// An NC file made immutable with chattr cannot be deleted. The removal must still return true, log
// error 70 with the Windows path and job name, keep all four rows of that job and fully remove the
// second job.
TEST_F(SapRemove, AFileThatCannotBeDeletedIsLoggedAndTheNextJobGoesOn) {
    marbrin = "OrvClearTimeVal=1\n";
    Settings("");
    Machine("M1", 0);
    const QStringList first = Job("2000", 12);
    const QStringList second = Job("2001", 12);
    // an immutable file resists even a privileged user
    if (QProcess::execute("chattr", {"+i", first[1]}) != 0) GTEST_SKIP() << "chattr +i not available here";
    gastrell::RunHost host;
    const bool ok = gastrell::DsRemove(host);
    // The flag is cleared before any assertion, so a failing check cannot leave an undeletable
    // file in the temporary folder.
    QProcess::execute("chattr", {"-i", first[1]});
    EXPECT_TRUE(ok);
    EXPECT_TRUE(QFile::exists(first[1]));
    EXPECT_EQ(Rows4("2000").size(), 4);
    EXPECT_TRUE(Rows4("2001").isEmpty());
    for (const QString& f : second) EXPECT_FALSE(QFile::exists(f));
    EXPECT_TRUE(Log().contains(
        "\r\n70\r\nPermission denied: C:\\Nc\\M1\\2000.nc\r\nGastrell / clsFso / DsRemoveSub / Filename: 2000\r\n"))
        << Log().toStdString();
}

// A second sqlite connection holding an IMMEDIATE transaction keeps the job database write-locked
// during the run; each job's removal is expected to fail and be logged, with the run going on to
// the next job and both jobs keeping every row.
TEST_F(SapRemove, ALockedJobRowIsLoggedAndTheNextJobIsTried) {
    settings.Append("[Database]\nBusyTimeout=100\n");
    marbrin = "OrvClearTimeVal=1\n";
    Settings("");
    Machine("M1", 0);
    Job("2000", 12);
    Job("2001", 12);
    sqlite3* lock = nullptr;
    ASSERT_EQ(sqlite3_open(dir.File("c/Data/Jobs.mdb").toUtf8().constData(), &lock), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    gastrell::RunHost host;
    const bool ok = gastrell::DsRemove(host);
    // The lock is rolled back and closed right after the run, before any assertion, so a failing
    // check still releases it.
    sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(lock);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(Log().contains(" / DsRemoveSub / Filename: 2000\r\n")) << Log().toStdString();
    EXPECT_TRUE(Log().contains(" / DsRemoveSub / Filename: 2001\r\n")) << Log().toStdString();
    EXPECT_EQ(Rows4("2000").size(), 4);
    EXPECT_EQ(Rows4("2001").size(), 4);
}

// A timer tick runs the import and then the removal, unless Command2 was clicked before: the
// stopped form reports RanImport yet leaves the job's rows, while the unstopped form removes them.
TEST_F(SapRemove, TheWindowsRunRemovesAfterTheImportUnlessAStopWasRequested) {
    marbrin = "OrvClearTimeVal=1\n";
    Settings("");
    Machine("M1", 0);
    Job("2000", 12);
    {
        gastrell::frmMain stopped;
        stopped.Command2_Click();
        stopped.Timer1_Timer();
        EXPECT_TRUE(stopped.RanImport());
        EXPECT_EQ(Rows4("2000").size(), 4);
    }
    gastrell::frmMain form;
    form.Timer1_Timer();
    EXPECT_TRUE(form.RanImport());
    EXPECT_TRUE(Rows4("2000").isEmpty());
}
