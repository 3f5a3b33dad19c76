// Job values for documents against the SQLite C API, in processor time:
// GetCValues for 1,000 different program numbers of a 50,000-job database,
// against the same work through the C API (one kept connection, the two
// SELECTs prepared once, every column read as text), and 4,000 look-ups, all
// three in turns in one run: ours at most 11x the raw work (7.5-8.3x;
// twice its cost would not pass), and 4,000 look-ups at most 4.5x 1,000
// (linear).
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/BenchSettings.h"
#include "bench/BenchTiming.h"
#include "host/jobdb.h"
#include "launcher/mdlDb.h"
#include "lib/mdlProperties.h"
#include "platform/dao/Dao.h"

namespace {

// Every length read is added here. Because the variable is volatile, neither loop's work can be
// dropped.
volatile qsizetype sink = 0;

// For example, 7 gives P00007 and 49999 gives P49999. These are the same keys fill writes, so
// every look-up finds a row.
QString programOf(int i) { return QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')); }

// Inserts ten machines, M0 to M9, with job i on machine M(i % 10). All inserts run in one
// transaction.
void fill(const QString& db, int jobs) {
    auto d = dao::DBEngine().OpenDatabase(db);
    dao::DBEngine().BeginTrans();
    for (int m = 0; m < 10; ++m)
        d->Execute(QStringLiteral("INSERT INTO MACHINE (Machine, DirectoryType, TorvoDirectory, NcDirectory, TorvoCall) "
                                  "VALUES (?, 0, 'D:\\Jobs', 'D:\\Nc', 'torvo $(FileName)')"),
                   {QStringLiteral("M%1").arg(m)});
    const QString sql = QStringLiteral(
        "INSERT INTO NCDATA (Filename, ProgramNumber, Machine, DataType, Author, Material, "
        "Materialthickness, OrderNumber, CreateDate, NestStatus) VALUES (?, ?, ?, 0, 'anna', "
        "'S235', 1.5, ?, Now(), 0)");
    for (int i = 0; i < jobs; ++i)
        d->Execute(
            sql, {QStringLiteral("J%1").arg(i), programOf(i), QStringLiteral("M%1").arg(i % 10), QStringLiteral("O-%1").arg(i)});
    dao::DBEngine().CommitTrans();
    d->Close();
}

// The plain work of a look-up on a kept connection with its two statements.
class Raw {
public:
    // Both statements are prepared once on one kept connection and reused for every look-up. The
    // destructor finalizes them before closing the connection.
    explicit Raw(const QByteArray& file) {
        sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_prepare_v2(db_, "SELECT * FROM NCDATA WHERE ProgramNumber = ?", -1, &job_, nullptr);
        sqlite3_prepare_v2(db_, "SELECT * FROM MACHINE WHERE Machine = ?", -1, &machine_, nullptr);
    }
    ~Raw() {
        sqlite3_finalize(job_);
        sqlite3_finalize(machine_);
        sqlite3_close(db_);
    }
    void LookUp(const QString& program) {
        const QByteArray p = program.toUtf8();
        // Each statement is reset after its step, because a statement must be reset before it can
        // be bound again for the next look-up.
        sqlite3_bind_text(job_, 1, p.constData(), -1, SQLITE_TRANSIENT);
        QByteArray machine;
        if (sqlite3_step(job_) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(job_); ++c) {
                const QString t = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(job_, c)));
                sink = sink + t.size();
                // The machine column is found by a case-insensitive name match, and its value is
                // then bound to the MACHINE query. If no job row is found, `machine` stays empty.
                if (qstricmp(sqlite3_column_name(job_, c), "Machine") == 0) machine = t.toUtf8();
            }
        }
        sqlite3_reset(job_);
        sqlite3_bind_text(machine_, 1, machine.constData(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(machine_) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(machine_); ++c)
                sink = sink + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(machine_, c))).size();
        sqlite3_reset(machine_);
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt *job_ = nullptr, *machine_ = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString root = tmp.path();
    bench::UseOwnPlatformSettings(root);
    {
        QFile f(root + QStringLiteral("/platform.ini"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QStringLiteral("[Drives]\r\n[Folders]\r\nCommonDocuments=%1/Docs\r\n").arg(root).toUtf8());
    }
    const QString db = root + QStringLiteral("/jobs.mdb");
    host::CreateJobDatabase(db);
    fill(db, 50000);
    const QString docs = mdlProperties::GetComDocsAppPath();
    QDir().mkpath(docs);
    {
        QFile cfg(docs + QStringLiteral("/marbrin.cfg"));
        cfg.open(QIODevice::WriteOnly);
        cfg.write(QStringLiteral("[MARBRIN]\r\nDbNameCurrent=%1\r\n").arg(db).toUtf8());
    }
    // A check made before any timing: if P00007's machine values lack torvodirectory, the run
    // exits with 3 instead of timing look-ups that find nothing.
    if (mdlDb::GetCValues(programOf(7), false).Item(QStringLiteral("torvodirectory")).isEmpty()) {
        std::fprintf(stderr, "GetCValues found no machine values\n");
        return 3;
    }
    const QByteArray file = QFile::encodeName(db);
    Raw raw(file);
    auto ours = [&](int n) {
        return [&, n] {
            return bench::CpuMs([&] {
                // (i * 37) % 50000 gives distinct programs for any n below 50,000, because 37
                // shares no factor with 50,000. For example, i = 1,000 gives 37,000, and i = 2,000
                // gives 74,000 % 50,000 = 24,000.
                for (int i = 0; i < n; ++i) sink = sink + mdlDb::GetCValues(programOf((i * 37) % 50000), false).Count();
            });
        };
    };
    auto base = [&](int n) {
        return [&, n] {
            return bench::CpuMs([&] {
                // Uses the same keys, in the same order, on the one kept Raw connection.
                for (int i = 0; i < n; ++i) raw.LookUp(programOf((i * 37) % 50000));
            });
        };
    };
    bool ok = true;
    // The results come back in list order: t[0] is ours at 1,000, t[1] is the raw work, and t[2]
    // is ours at 4,000.
    const std::vector<double> t = bench::TakeTurns({ours(1000), base(1000), ours(4000)}, 5);
    const bench::Paired one{t[0], t[1]};
    ok &= bench::Report("GetCValues, 1,000 look-ups of 50,000 jobs", one, 11.0);
    const double four = t[2];
    // This ratio is checked and printed by hand. Four times the look-ups grows a linear cost about
    // 4x, and the limit of 4.5 leaves room for noise.
    std::printf("%-44s %9.3f ms  1,000 %9.3f ms  ratio %5.2f  (limit 4.5) %s\n", "GetCValues, 4,000 look-ups", four, one.ours,
                four / one.ours, four / one.ours <= 4.5 ? "ok" : "MISSED");
    ok &= four / one.ours <= 4.5;
    return ok ? 0 : 1;
}
