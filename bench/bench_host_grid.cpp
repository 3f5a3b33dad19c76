// The host grid against the plain work through the SQLite C API, in
// processor time, the sides in turns (bench/BenchTiming.h):
//  1. the grid's load of NCDATA (every row and column kept) against the same
//     SELECT stepped into nothing, each column's value read once: at most 2x;
//  2. CellValue of 10,000 selected rows, late-bound as an add-in reads it,
//     against the same rows and column by one SELECT: at most 2x;
//  3. size: the load of 4x the jobs at most 4.5x the time;
//  4. `jobhost run` of the test add-in on 100,000 jobs (the whole program:
//     start, grid load, add-in, end) at most 1.5x the processor time of
//     `sqlite3 -readonly <db> 'SELECT * FROM NCDATA'` into /dev/null; 4x the
//     jobs at most 4.5x; its peak memory at most 1 KB a job above that of the
//     run on the sample's six jobs.
// Prints the times and ratios; exits non-zero when a limit is missed.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/BenchProcess.h"
#include "bench/BenchTiming.h"
#include "host/HostGrid.h"
#include "host/jobdb.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Dao.h"
#include "platform/testkit/BuildPaths.h"

namespace {

QString jobName(int i) { return QStringLiteral("J%1").arg(i, 7, 10, QLatin1Char('0')); }

// Jobs with the columns a shop fills; the side tables hold a row per job.
void fill(const QString& path, int jobs) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    const QByteArray n = QByteArray::number(jobs);
    const QByteArray sql =
        "BEGIN;"
        "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < " +
        n +
        " - 1) "
        "INSERT INTO DATA (Filename, ProgramNumber, Machine, DataType, Name, Author, CreateDate, LastEditDate, "
        "Released, Version, OrderNumber, Material, Materialthickness, Quantity) "
        "SELECT printf('J%07d', i), printf('P%07d', i), 'M' || (i % 7), i % 3, 'Part ' || i, 'anna', "
        "'2024-03-05 10:00:00', '2024-03-06 11:30:00', -1, 1, 'O-' || (i / 10), 'Steel ' || (i % 97), 1.5 + i % 9, i % 50 "
        "FROM k;"
        "INSERT INTO Electrode (Filename, ElecId) SELECT Filename, 'E' || rowid FROM DATA;"
        "INSERT INTO Extra (Filename, Text01) SELECT Filename, 'x' FROM DATA;"
        "INSERT INTO Nest (Filename, NestStatus) SELECT Filename, 0 FROM DATA;"
        "COMMIT;";
    char* err = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "fill: %s\n", err);
        std::exit(2);
    }
    sqlite3_close(db);
}

QString makeDb(const QString& dir, int jobs) {
    const QString path = dir + QStringLiteral("/jobs%1.mdb").arg(jobs);
    host::CreateJobDatabase(path);
    fill(path, jobs);
    // The first open through the layer sets its journal mode and marks the
    // file; both sides then read the same file.
    dao::DBEngine().OpenDatabase(path)->Close();
    return path;
}

// The plain work: the same SELECT stepped into nothing, each column's value
// read once as its storage class gives it.
size_t rawLoad(const QString& path, const QString& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr);
    const int n = sqlite3_column_count(s);
    size_t rows = 0;
    volatile int64_t seen = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        int64_t sum = 0;
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(s, c)) {
            case SQLITE_INTEGER: sum += sqlite3_column_int64(s, c); break;
            case SQLITE_FLOAT: sum += static_cast<int64_t>(sqlite3_column_double(s, c)); break;
            case SQLITE_TEXT: sum += sqlite3_column_text(s, c)[0] + sqlite3_column_bytes(s, c); break;
            default: break;
            }
        }
        seen = seen + sum;
        ++rows;
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

bench::Starter* starter = nullptr;

int gridLoad(const QString& path) {
    auto db = dao::DBEngine().OpenDatabase(path);
    auto grid = host::HostGrid::Open(db);
    int rows = grid->Rows();
    grid.reset();
    db->Close();
    return rows;
}

void selectRows(const rt::Variant& grid, int first, int count) {
    rt::Variant sel = com::Get(grid, QStringLiteral("SelBookmarks"));
    com::Call(sel, QStringLiteral("RemoveAll"));
    for (int i = first; i < first + count; ++i) com::Call(sel, QStringLiteral("Add"), {jobName(i)});
}

// The selected rows' CellValue, late-bound as an add-in reads it.
qint64 gridRead(const rt::Variant& grid) {
    rt::Variant col = com::Get(grid, QStringLiteral("Columns"), {QStringLiteral("Material")});
    qint64 sum = 0;
    for (const rt::Variant& bm : com::Items(com::Get(grid, QStringLiteral("SelBookmarks"))))
        sum += com::Call(col, QStringLiteral("CellValue"), {bm}).ToString().size();
    return sum;
}

qint64 rawRead(sqlite3* db, int first, int count) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT Filename, Material FROM NCDATA WHERE Filename >= ? AND Filename < ?", -1, &s, nullptr);
    QByteArray a = jobName(first).toUtf8(), b = jobName(first + count).toUtf8();
    sqlite3_bind_text(s, 1, a.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, b.constData(), -1, SQLITE_TRANSIENT);
    qint64 sum = 0;
    while (sqlite3_step(s) == SQLITE_ROW)
        sum += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)), sqlite3_column_bytes(s, 1)).size();
    sqlite3_finalize(s);
    return sum;
}

// `jobhost run` of the test add-in on an installation whose job database
// holds the given file (the sample's own when db is empty).
bench::ProcessRun jobhostRun(const QString& install, const QString& db) {
    const QString target = install + QStringLiteral("/D/Marbrin/Jobs.mdb");
    QFile::remove(target);
    QFile::remove(target + QStringLiteral("-wal"));
    QFile::remove(target + QStringLiteral("-shm"));
    QFile::copy(db.isEmpty() ? install + QStringLiteral("/Jobs.sample.mdb") : db, target);
    return starter->Run({testkit::Built(JOBHOST_EXE), QStringLiteral("--install"), install, QStringLiteral("run"),
                         QStringLiteral("TestAddIn.IFace"), QStringLiteral("--parameter"), QStringLiteral("/Status=0")},
                        {QStringLiteral("NCSUITE_PLATFORM")});
}

bench::ProcessRun sqliteRun(const QString& db) {
    return starter->Run(
        {QStringLiteral("/usr/bin/sqlite3"), QStringLiteral("-readonly"), db, QStringLiteral("SELECT * FROM NCDATA")});
}

} // namespace

int main(int argc, char** argv) {
    bench::Starter start;
    starter = &start;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const int kJobs = 100000, kSelected = 10000;
    QElapsedTimer t;
    t.start();
    const QString small = makeDb(dir.path(), kJobs / 4);
    const QString base = makeDb(dir.path(), kJobs);
    const QString big = makeDb(dir.path(), kJobs * 4);
    std::printf("databases of %d, %d and %d jobs made in %.0f ms\n", kJobs / 4, kJobs, kJobs * 4, t.nsecsElapsed() / 1e6);
    bool ok = true;
    const QString select = QStringLiteral("SELECT * FROM [NCDATA]");

    // 1. Load.
    const std::vector<double> load = bench::TakeTurns({[&] {
                                                           return bench::CpuMs([&] {
                                                               if (gridLoad(base) != kJobs) std::exit(4);
                                                           });
                                                       },
                                                       [&] {
                                                           return bench::CpuMs([&] {
                                                               if (rawLoad(base, select) != static_cast<size_t>(kJobs))
                                                                   std::exit(4);
                                                           });
                                                       }},
                                                      5);
    ok &= bench::Report("grid load of 100,000 jobs vs the SELECT", {load[0], load[1]}, 2.0);

    // 2. CellValue of selected rows.
    {
        auto db = dao::DBEngine().OpenDatabase(base);
        rt::Variant grid{rt::ObjectPtr(host::HostGrid::Open(db))};
        sqlite3* raw = nullptr;
        sqlite3_open_v2(QFile::encodeName(base).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        qint64 gs = 0, rs = 0;
        selectRows(grid, 20000, kSelected);
        const std::vector<double> r =
            bench::TakeTurns({[&] { return bench::CpuMs([&] { gs = gridRead(grid); }); },
                              [&] { return bench::CpuMs([&] { rs = rawRead(raw, 20000, kSelected); }); }},
                             7);
        const bench::Paired reads{r[0], r[1]};
        sqlite3_close(raw);
        if (gs != rs) {
            std::printf("FAIL: the grid read other values than the SELECT (%lld against %lld)\n", static_cast<long long>(gs),
                        static_cast<long long>(rs));
            return 2;
        }
        ok &= bench::Report("CellValue of 10,000 selected rows", reads, 2.0);
        grid = rt::Variant();
        db->Close();
    }

    // 3. Size: the load of 4x the jobs, against 1x, alternately.
    {
        auto cpu = [](const std::function<void()>& f) { return [f] { return bench::CpuMs(f); }; };
        const std::vector<double> t =
            bench::TakeTurns({cpu([&] { gridLoad(big); }), cpu([&] { gridLoad(base); }), cpu([&] { gridLoad(small); }),
                              cpu([&] { rawLoad(big, select); }), cpu([&] { rawLoad(base, select); })},
                             5);
        ok &= bench::Report("grid load of 400,000 against 100,000 jobs", {t[0], t[1]}, 4.5);
        ok &= bench::Report("grid load of 100,000 against 25,000 jobs", {t[1], t[2]}, 4.5);
        bench::Report("(for comparison) the SELECT, 400,000 against 100,000", {t[3], t[4]}, 1e9);
    }

    // 4. The add-in run of the job manager on the whole database.
    {
        const QString install = dir.path() + QStringLiteral("/inst");
        QProcess init;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("NCSUITE_PLATFORM"));
        init.setProcessEnvironment(env);
        init.start(testkit::Built(JOBHOST_EXE), {QStringLiteral("init"), install});
        init.waitForFinished(120000);
        if (init.exitCode() != 0) {
            std::fprintf(stderr, "jobhost init failed: %s\n", init.readAllStandardError().constData());
            return 3;
        }
        QFile::copy(install + QStringLiteral("/D/Marbrin/Jobs.mdb"), install + QStringLiteral("/Jobs.sample.mdb"));
        std::vector<double> peaks(3);
        auto cpuOf = [&](int k, const std::function<bench::ProcessRun()>& f) {
            return [&peaks, k, f] {
                const bench::ProcessRun r = f();
                if (k >= 0) peaks[size_t(k)] = std::max(peaks[size_t(k)], r.peakKb);
                return r.cpuMs;
            };
        };
        const std::vector<double> runs = bench::TakeTurns(
            {cpuOf(0, [&] { return jobhostRun(install, base); }), cpuOf(1, [&] { return jobhostRun(install, big); }),
             cpuOf(-1, [&] { return sqliteRun(base); }), cpuOf(2, [&] { return jobhostRun(install, QString()); })},
            3);
        ok &= bench::Report("jobhost run on 100,000 jobs vs sqlite3", {runs[0], runs[2]}, 1.5);
        ok &= bench::Report("jobhost run on 400,000 against 100,000 jobs", {runs[1], runs[0]}, 4.5);
        const double perJob = (peaks[0] - peaks[2]) / kJobs;
        std::printf("%-44s %9.0f KB  sample %9.0f KB  %5.2f KB a job  (limit 1.0) %s\n", "jobhost peak memory, 100,000 jobs",
                    peaks[0], peaks[2], perJob, perJob <= 1.0 ? "ok" : "MISSED");
        std::printf("%-44s %9.0f KB  %5.2f KB a job\n", "jobhost peak memory, 400,000 jobs", peaks[1],
                    (peaks[1] - peaks[2]) / (4 * kJobs));
        ok &= perJob <= 1.0;
    }
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
