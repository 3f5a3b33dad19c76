// The DAO stand-in against the SQLite C API on the job database:
//  1. clsRsData.Initialize of 10,000 different jobs vs the same three SELECTs
//     (at most 3x);
//  2. 10,000 inserts into NCDATA in one transaction vs the same values into
//     the four tables (at most 2x);
//  3. forward-only, snapshot and dynaset scans of 100,000 rows vs the raw
//     loop (at most 2x, both sides alternately), and the scan of 4x the rows
//     at most 4.5x the time.
// Prints the times and ratios; exits non-zero when a ratio is missed.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "bench/BenchTiming.h"
#include "host/jobdb.h"
#include "lib/clsRsData.h"
#include "lib/mdlProperties.h"
#include "platform/dao/Dao.h"

namespace {

// Opens an existing file read-write without creating it, then turns on foreign-key enforcement,
// which SQLite sets per connection, so the raw side pays for the same foreign-key checks the
// schema declares as the engine might.
sqlite3* openRaw(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    return db;
}

// A statement that will not prepare prints SQLite's message and ends the benchmark with exit code
// 2, since a side that cannot run leaves nothing to compare.
sqlite3_stmt* prep(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(db));
        std::exit(2);
    }
    return s;
}

// Reads every column of the current row the way a caller of the C API would.
volatile double sink = 0;
// Each cell is fetched in the type it is stored in, and text is decoded into a QString, so the raw
// side also pays for building strings. Every value goes into the volatile sink so the reads cannot
// be optimized away.
void readRow(sqlite3_stmt* s) {
    int n = sqlite3_column_count(s);
    for (int c = 0; c < n; ++c) {
        switch (sqlite3_column_type(s, c)) {
        case SQLITE_INTEGER: sink = sink + static_cast<double>(sqlite3_column_int64(s, c)); break;
        case SQLITE_FLOAT: sink = sink + sqlite3_column_double(s, c); break;
        case SQLITE_TEXT: {
            // The byte count comes from sqlite3_column_bytes after sqlite3_column_text, so it
            // matches the converted text, and an embedded nul byte does not cut the string short.
            QString t = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)), sqlite3_column_bytes(s, c));
            sink = sink + t.size();
            break;
        }
        default: break;
        }
    }
}

// Job names are J and the index padded to five digits, e.g. 42 gives J00042, so all 100,000 jobs
// of the scans (0 to 99,999) get unique names of one width.
QString fileOf(int i) { return QStringLiteral("J%1").arg(i, 5, 10, QLatin1Char('0')); }
// Ten machines chosen by the last digit, e.g. job 42 runs on M2; main inserts exactly M0 to M9, so
// every job's machine exists.
QString machineOf(int i) { return QStringLiteral("M%1").arg(i % 10); }

// All rows go in one transaction opened and committed through DBEngine; each row is one Execute
// with ten bound values, the same values insertRaw stores, so both databases end up holding equal
// rows.
void insertViaDao(dao::Database& db, int from, int count) {
    dao::DBEngine().BeginTrans();
    const QString sql = QStringLiteral(
        "INSERT INTO NCDATA (Filename, ProgramNumber, Machine, DataType, Author, Material, "
        "Materialthickness, ElecId, Text01, NestStatus) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = from; i < from + count; ++i)
        db.Execute(sql, {fileOf(i), fileOf(i), machineOf(i), rt::Variant::Integer(0), QStringLiteral("anna"),
                         QStringLiteral("S235"), 1.5, QStringLiteral("AUTO"), QStringLiteral("t"), rt::Variant::Integer(0)});
    dao::DBEngine().CommitTrans();
}

// Each statement is prepared once and rebound for every row. SQLITE_TRANSIENT makes SQLite copy
// the filename and machine bytes, needed because f and m are freed at the end of each iteration;
// the literals live for the whole program and use SQLITE_STATIC.
void insertRaw(sqlite3* db, int from, int count) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* d = prep(db,
                           "INSERT INTO DATA (Filename, ProgramNumber, Machine, DataType, Author, Material, Materialthickness) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt* e = prep(db, "INSERT INTO Electrode (Filename, ElecId) VALUES (?, ?)");
    sqlite3_stmt* x = prep(db, "INSERT INTO Extra (Filename, Text01) VALUES (?, ?)");
    sqlite3_stmt* n = prep(db, "INSERT INTO Nest (Filename, NestStatus) VALUES (?, ?)");
    for (int i = from; i < from + count; ++i) {
        QByteArray f = fileOf(i).toUtf8(), m = machineOf(i).toUtf8();
        sqlite3_bind_text(d, 1, f.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(d, 2, f.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(d, 3, m.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(d, 4, 0);
        sqlite3_bind_text(d, 5, "anna", -1, SQLITE_STATIC);
        sqlite3_bind_text(d, 6, "S235", -1, SQLITE_STATIC);
        sqlite3_bind_double(d, 7, 1.5);
        // Reset after each step lets the statement run again with the next row's bindings.
        sqlite3_step(d);
        sqlite3_reset(d);
        sqlite3_bind_text(e, 1, f.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(e, 2, "AUTO", -1, SQLITE_STATIC);
        sqlite3_step(e);
        sqlite3_reset(e);
        sqlite3_bind_text(x, 1, f.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(x, 2, "t", -1, SQLITE_STATIC);
        sqlite3_step(x);
        sqlite3_reset(x);
        sqlite3_bind_text(n, 1, f.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(n, 2, 0);
        sqlite3_step(n);
        sqlite3_reset(n);
    }
    // All four statements are finalized before the COMMIT ends the transaction.
    for (auto* s : {d, e, x, n}) sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// Takes seconds, where bench::Report prints milliseconds; e.g. 2.4 s against 1.0 s gives ratio
// 2.40, MISSED under a limit of 2.0.
bool report(const char* what, double dao, double raw, double limit) {
    double ratio = dao / raw;
    std::printf("%-48s dao %8.3f s  raw %8.3f s  ratio %5.2f (limit %.1f) %s\n", what, dao, raw, ratio, limit,
                ratio <= limit ? "ok" : "MISSED");
    return ratio <= limit;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString root = tmp.path();
    {
        // The benchmark writes a host.ini of its own and hands it to mdlProperties before any
        // database is opened.
        QFile ini(root + QStringLiteral("/host.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[MARBRIN]\r\nOpenRecordsetOptions=512\r\nCountry=44\r\n");
    }
    mdlProperties::SetHostIniFile(root + QStringLiteral("/host.ini"));
    bool ok = true;

    // 2. Inserts: each side into its own fresh database.
    const int kJobs = 10000;
    const QString daoDb = root + QStringLiteral("/dao.db"), rawDb = root + QStringLiteral("/raw.db");
    // Removes the database and its -wal and -shm side files, so each round starts from an empty
    // file with no leftover log, then creates the job schema.
    auto fresh = [](const QString& f) {
        for (const char* end : {"", "-wal", "-shm"}) QFile::remove(f + QLatin1StringView(end));
        host::CreateJobDatabase(f);
    };
    // The database is recreated outside the timed part, so only the inserts count; each side
    // reports milliseconds for TakeTurns.
    auto insDao = [&] {
        fresh(daoDb);
        auto db = dao::DBEngine().OpenDatabase(daoDb);
        const double ms = bench::Ms([&] { insertViaDao(*db, 0, kJobs); });
        db->Close();
        return ms;
    };
    auto insRaw = [&] {
        fresh(rawDb);
        sqlite3* raw = openRaw(rawDb);
        const double ms = bench::Ms([&] { insertRaw(raw, 0, kJobs); });
        sqlite3_close(raw);
        return ms;
    };
    const std::vector<double> ins = bench::TakeTurns({insDao, insRaw}, 3);
    // TakeTurns gives milliseconds; dividing by 1e3 yields the seconds that report prints.
    const double tInsDao = ins[0] / 1e3, tInsRaw = ins[1] / 1e3;
    ok &= report("10,000 inserts into NCDATA (one transaction)", tInsDao, tInsRaw, 2.0);

    // Machines for the job database of the other two measurements.
    {
        // After the last insert round daoDb holds the 10,000 jobs; the ten machines are added now
        // so each job's machine lookup finds a row.
        auto db = dao::DBEngine().OpenDatabase(daoDb);
        for (int m = 0; m < 10; ++m)
            db->Execute(
                QStringLiteral("INSERT INTO MACHINE (Machine, DirectoryType, TorvoDirectory, NcDirectory, TorvoFileExtension, "
                               "NcFileExtension, TorvoCall) VALUES (?, ?, ?, ?, 'job', 'nc', 'torvo $(FileName)')"),
                {machineOf(m), rt::Variant::Integer(static_cast<int16_t>(m % 2)), root + QStringLiteral("/Jobs"),
                 root + QStringLiteral("/Nc")});
        db->Close();
    }

    // 1. One record per job.
    auto initDao = [&] {
        clsRsData r;
        // One clsRsData is reused for all jobs; after the loop, an empty machine for the last job
        // ends the run with exit code 3, so lookups that found nothing cannot pass as fast.
        for (int i = 0; i < kJobs; ++i) r.Initialize(daoDb, fileOf(i), QString());
        if (r.Machine().isEmpty()) std::exit(3);
    };
    auto initRaw = [&] {
        sqlite3* raw = openRaw(daoDb);
        // The job query is stepped twice per job and the machine query once, reading only the
        // first row each time.
        sqlite3_stmt* job = prep(raw, "SELECT * FROM NCDATA WHERE filename = ?");
        sqlite3_stmt* mach = prep(raw, "SELECT * FROM MACHINE WHERE Machine = ?");
        for (int i = 0; i < kJobs; ++i) {
            QByteArray f = fileOf(i).toUtf8();
            for (int k = 0; k < 2; ++k) {
                sqlite3_bind_text(job, 1, f.constData(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(job) == SQLITE_ROW) readRow(job);
                sqlite3_reset(job);
            }
            QByteArray m = machineOf(i).toUtf8();
            sqlite3_bind_text(mach, 1, m.constData(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(mach) == SQLITE_ROW) readRow(mach);
            sqlite3_reset(mach);
        }
        sqlite3_finalize(job);
        sqlite3_finalize(mach);
        sqlite3_close(raw);
    };
    const std::vector<double> init =
        bench::TakeTurns({[&] { return bench::Ms(initDao); }, [&] { return bench::Ms(initRaw); }}, 3);
    const double tInitDao = init[0] / 1e3, tInitRaw = init[1] / 1e3;
    ok &= report("clsRsData.Initialize of 10,000 jobs", tInitDao, tInitRaw, 3.0);

    // 3. Forward-only scan of 100,000 rows.
    {
        auto db = dao::DBEngine().OpenDatabase(daoDb);
        // Adds 90,000 more jobs numbered from 10,000, so the scans below find 100,000 rows.
        insertViaDao(*db, kJobs, 90000);
        db->Close();
    }
    const QString scan =
        QStringLiteral("SELECT Filename, ProgramNumber, Machine, DataType, Materialthickness, CreateDate, Author FROM DATA");
    // Opens its own database per call and reads every field of every row into the sink; a row
    // count other than want ends the run with exit code 4, so a scan that stops early cannot pass
    // as fast.
    auto daoScan = [&](const QString& sql, int type, int want) {
        auto db = dao::DBEngine().OpenDatabase(daoDb);
        auto rs = db->OpenRecordset(sql, type, 512);
        int rows = 0;
        auto& fields = rs->GetFields();
        const int n = fields.Count();
        while (!rs->EOF_()) {
            for (int c = 0; c < n; ++c) {
                rt::Variant v = fields[c].Value();
                sink = sink + (v.IsString() ? v.RawString().size() : 1);
            }
            ++rows;
            rs->MoveNext();
        }
        rs->Close();
        db->Close();
        if (rows != want) std::exit(4);
    };
    // The raw side keeps its connection, as the engine keeps its own: both
    // read from a warm page cache.
    sqlite3* rawConn = openRaw(daoDb);
    // Prepares the query anew on each call on the shared connection; the temporary from toUtf8
    // lives until the end of the full expression, long enough for the prepare.
    auto rawScan = [&](const QString& sql, int want) {
        sqlite3_stmt* s = prep(rawConn, sql.toUtf8().constData());
        int rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            readRow(s);
            ++rows;
        }
        sqlite3_finalize(s);
        if (rows != want) std::exit(4);
    };
    const struct {
        int type;
        const char* what;
    } scans[] = {{dao::dbOpenForwardOnly, "forward-only scan of 100,000 rows"},
                 {dao::dbOpenSnapshot, "snapshot scan of 100,000 rows"},
                 {dao::dbOpenDynaset, "dynaset scan of 100,000 rows"}};
    // Each recordset type is timed against the same raw loop, five alternating runs apiece, at
    // most 2x.
    for (const auto& sc : scans)
        ok &= bench::Report(
            sc.what, bench::PairedMedianMs([&] { daoScan(scan, sc.type, 100000); }, [&] { rawScan(scan, 100000); }, 5), 2.0);
    // The quarter query must yield exactly 25,000 rows, which daoScan checks with want.
    const QString quarter = scan + QStringLiteral(" WHERE rowid <= 25000");
    for (const auto& sc : scans) {
        // Builds the label from the scan's own, e.g. "snapshot scan of 100,000 rows" becomes
        // "snapshot 100,000 against 25,000 rows".
        QByteArray what = QByteArray(sc.what).replace("scan of 100,000 rows", "100,000 against 25,000 rows");
        // Both sides go through the DAO with the same recordset type, so four times the rows is
        // allowed 4.5x the time.
        ok &= bench::Report(
            what.constData(),
            bench::PairedMedianMs([&] { daoScan(scan, sc.type, 100000); }, [&] { daoScan(quarter, sc.type, 25000); }, 5), 4.5);
    }
    // The raw connection stays open through both loops and closes only after the last scan.
    sqlite3_close(rawConn);
    return ok ? 0 : 1;
}
