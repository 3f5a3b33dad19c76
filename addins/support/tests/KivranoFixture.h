/*
 * Builds a complete setting for the support case add-in before each test and takes it down after.
 * SetUp points ODBC at a private config under the shared root, seeds a sample job database and two
 * SQLite databases (support and customer) from the add-in's schema scripts, and writes the
 * settings files naming them. Only then does it initialise both configuration objects from those
 * files, open the job database with its host grid and publish that grid in the add-in's shared
 * state. TearDown undoes the shared state first. The helpers read results back from the databases
 * and fill a main window so that every check passes.
 */
#pragma once
// The support case add-in's test fixture: a job database file with the host
// grid, support and customer databases through the SQLite ODBC driver, the
// add-in's settings files.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "addins/support/Kivrano.h"
#include "addins/support/frmMain.h"
#include "lib/IFace.h"
#include "host/HostGrid.h"
#include "host/jobdb.h"
#include "lib/clsResStrs.h"
#include "lib/mdlProperties.h"
#include "platform/com/Dispatch.h"
#include "platform/fs/Platform.h"
#include "platform/odbc/PrivateConfig.h"
#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

namespace kivtest {

using Kivrano::Cfg;
using Kivrano::CfgManager;
using Kivrano::GetCfgFile;
using Kivrano::GetIniFile;

// One temporary directory for the whole test process, created on the first call and removed at
// exit, so the private ODBC config and the Docs folder stay at the same path across tests.
inline QTemporaryDir& Root() {
    static QTemporaryDir dir;
    return dir;
}

// Opens the SQLite file, creating it if it is absent, and runs a script that may hold several
// statements; on failure the driver's message goes into the assertion text.
inline void Sql(const QString& path, const QString& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_close(db);
}

// Reads a schema script from the source tree, not the build tree, so tests use the add-in's own
// table definitions.
inline QString Schema(const QString& name) {
    return testkit::ReadAnsi(testkit::SourceDir() + QStringLiteral("/addins/support/sql/") + name);
}

class KivranoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The private ODBC config must be in place before any connection string with
        // Driver=SQLite3 is opened below.
        ASSERT_TRUE(odbc::UsePrivateConfig(Root().path() + QStringLiteral("/odbc")));
        // The returned settings object is kept in ps_ so that the CommonDocuments folder stays
        // redirected under the root for the whole test.
        ps_ = std::make_unique<testkit::PlatformSettings>(
            dir_, QStringLiteral("[Folders]\nCommonDocuments=%1/Docs\n").arg(Root().path()));
        mdlProperties::SetAddInPathOverride(Root().path() + QStringLiteral("/bin/AddIns/Kivrano"));
        mdlProperties::SetExeNameOverride(QStringLiteral("Kivrano"));
        jobs_ = dir_.File(QStringLiteral("jobs.mdb"));
        host::CreateSampleJobDatabase(jobs_, dir_.File(QStringLiteral("shop")));
        support_ = dir_.File(QStringLiteral("support.db"));
        customer_ = dir_.File(QStringLiteral("customer.db"));
        // Seed rows the tests rely on: two Mill modules give one module with two post processors,
        // Torvo is inserted T7 before T6 to expose the list's ordering, the TimeTable row for K1
        // is the booking a save must remove, and NoName lacks a Name column for the lookup error
        // case.
        Sql(support_, Schema(QStringLiteral("support_sqlite.sql")) +
                          QStringLiteral("INSERT INTO Modul VALUES ('Mill', 12, 'Fanuc', 'three axes', 'F');"
                                         "INSERT INTO Modul VALUES ('Mill', 3, 'Heidenhain', 'five axes', 'H');"
                                         "INSERT INTO Torvo VALUES ('T7'); INSERT INTO Torvo VALUES ('T6');"
                                         "INSERT INTO OperatingSystem VALUES ('Linux');"
                                         "INSERT INTO Marbrin VALUES ('M5'); INSERT INTO Dnc VALUES ('D1');"
                                         "INSERT INTO TimeTable VALUES ('K1', 'old', 30, '2020-01-01 10:00:00');"
                                         "CREATE TABLE NoName (Label VARCHAR(20));"
                                         "INSERT INTO Users VALUES ('jsmith', 'jsmith@example.com', 'John', 'Smith');"
                                         "INSERT INTO Users VALUES ('jdoe', 'jdoe@example.com', 'Jane', 'Doe');"
                                         "INSERT INTO Users VALUES ('other', 'otto@elsewhere.org', 'Otto', 'Other');"));
        // Customer 42 holds a real TAB in its address and has the only contact; customer 7 has
        // NULL columns. The filter "mid" matches only customer 42.
        Sql(customer_, Schema(QStringLiteral("customer_sqlite.sql")) +
                           QStringLiteral("INSERT INTO Kunden VALUES (42, 'Schmidt', 'Schmidt GmbH', 'Werk\t2', "
                                          "'12345', 'Berlin', '030 1');"
                                          "INSERT INTO Kunden VALUES (7, 'Almira', 'Almira AG', NULL, '1', 'X', NULL);"
                                          "INSERT INTO KAnsprechp VALUES (1, 42, 'Schmidt', 'Eva', '11', 'e@x.org');"));
        const QString cfgFolder = mdlProperties::GetComDocsAddInPath();
        QDir().mkpath(fs_(cfgFolder));
        testkit::TempDir unused;
        // Both settings files are written before Cfg and CfgManager read them on the next lines;
        // the ini's two connection strings name the seeded support and customer files.
        writeFile(GetCfgFile(), QStringLiteral("[MARBRIN]\r\nDbNameCurrent=%1\r\nUserId=mb\r\n").arg(jobs_));
        writeFile(GetIniFile(), QStringLiteral("[cfg]\r\nCnnStrKivrano=Driver=SQLite3;Database=%1\r\n"
                                               "CnnStrRoreVurIda=Driver=SQLite3;Database=%2\r\nMachine=SUPPORT\r\n")
                                    .arg(support_, customer_));
        Cfg().Init(GetIniFile(), QStringLiteral("cfg"));
        CfgManager().Init(GetCfgFile(), QStringLiteral("marbrin"));
        mdlProperties::UseManagerConfigAsHostIniFile();
        db_ = dao::DBEngine().OpenDatabase(jobs_);
        grid_ = host::HostGrid::Open(db_);
        // The add-in finds the host's grid through this shared state, as it would when the host
        // calls it.
        addin::AddInState().SSDBGrid = rt::Variant(rt::ObjectPtr(grid_));
    }
    void TearDown() override {
        // Clears the shared reference before the fixture drops its own grid pointer and closes the
        // database the grid reads.
        addin::AddInState().SSDBGrid = rt::Variant();
        grid_.reset();
        db_->Close();
    }
    static QString fs_(const QString& p) { return p; }
    // Text is written as Latin-1, so characters outside it cannot be written exactly; the
    // assertion returns from this helper only.
    static void writeFile(const QString& path, const QString& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(text.toLatin1());
    }
    // Opens a second connection to the job file, so it counts what was stored independent of db_;
    // the query must return at least one row, as Count(*) does.
    int count(const QString& sql, const dao::Params& p) {
        auto db = dao::DBEngine().OpenDatabase(jobs_);
        auto rs = db->OpenRecordset(sql, p, dao::dbOpenSnapshot);
        return rs->Fields(0).Value().ToLong();
    }
    // Reads the support file through SQLite directly, not ODBC, counting TimeTable bookings for
    // one file name; SQLITE_TRANSIENT makes SQLite copy the bound text.
    int bookings(const QString& file) {
        sqlite3* db = nullptr;
        sqlite3_open(support_.toUtf8().constData(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT Count(*) FROM TimeTable WHERE Filename = ?", -1, &st, nullptr);
        const QByteArray f = file.toUtf8();
        sqlite3_bind_text(st, 1, f.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        const int n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
        return n;
    }
    // A window with every input acceptable.
    void fillAll(Kivrano::frmMain& f, const QString& caseNo) {
        f.Text1[0]->SetText(caseNo);
        f.FillCompany(QStringLiteral("mid"));
        f.SSDBCombo1[5]->SetValue(QStringLiteral("T7"));
        f.SSDBCombo1[6]->SetValue(QStringLiteral("Mill"));
        // The click on the module box fills box 7 with that module's post processors, so it must
        // come before choosing "3", the Heidenhain row the save test expects.
        f.SSDBCombo1_Click(6);
        f.SSDBCombo1[7]->SetValue(QStringLiteral("3"));
        f.SSDBCombo1[10]->SetValue(QStringLiteral("Linux"));
        f.Text1[15]->SetText(QStringLiteral("Machine stops\r\nat tool 3"));
    }

    testkit::TempDir dir_;
    // Kept alive for the test's duration; releasing it would end the redirected platform settings.
    std::unique_ptr<testkit::PlatformSettings> ps_;
    QString jobs_, support_, customer_;
    dao::DatabasePtr db_;
    std::shared_ptr<host::HostGrid> grid_;
};

} // namespace kivtest
