// CellValue of 10,000 selected rows of a 50,000-job database through the
// late-bound host grid, against the same rows read by one SELECT through the
// DAO layer. Required: the grid at most twice the DAO time, and linear (10,000
// rows at most 20 times 1,000 rows, allowing for timer noise).
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "host/HostGrid.h"
#include "host/jobdb.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Dao.h"

namespace {

constexpr int kJobs = 50000;
constexpr int kSelected = 10000;

QString jobName(int i) { return QStringLiteral("J%1").arg(i, 6, 10, QLatin1Char('0')); }

void fill(const QString& path) {
    host::CreateJobDatabase(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    const char* sql[] = {
        "INSERT INTO DATA (Filename, ProgramNumber, Machine, Material, Materialthickness, DataType) VALUES (?1, ?1, 'M1', ?2, "
        "2.5, 0)",
        "INSERT INTO Electrode (Filename) VALUES (?1)", "INSERT INTO Extra (Filename) VALUES (?1)",
        "INSERT INTO Nest (Filename) VALUES (?1)"};
    for (const char* s : sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, s, -1, &st, nullptr);
        for (int i = 0; i < kJobs; ++i) {
            QByteArray n = jobName(i).toUtf8();
            QByteArray m = QStringLiteral("Steel %1").arg(i % 97).toUtf8();
            sqlite3_bind_text(st, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
            if (sqlite3_bind_parameter_count(st) > 1)
                sqlite3_bind_text(st, 2, m.constData(), static_cast<int>(m.size()), SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The grid side: the selected rows' CellValue, late-bound as an add-in reads it.
double gridRead(const rt::Variant& grid, int first, int count, qint64* checksum) {
    rt::Variant sel = com::Get(grid, QStringLiteral("SelBookmarks"));
    com::Call(sel, QStringLiteral("RemoveAll"));
    for (int i = first; i < first + count; ++i) com::Call(sel, QStringLiteral("Add"), {jobName(i)});
    QElapsedTimer t;
    t.start();
    rt::Variant col = com::Get(grid, QStringLiteral("Columns"), {QStringLiteral("Material")});
    qint64 sum = 0;
    for (const rt::Variant& bm : com::Items(sel)) sum += com::Call(col, QStringLiteral("CellValue"), {bm}).ToString().size();
    *checksum = sum;
    return t.nsecsElapsed() / 1e6;
}

// The DAO side: the same rows and column by one SELECT.
double daoRead(dao::Database& db, int first, int count, qint64* checksum) {
    QElapsedTimer t;
    t.start();
    auto rs = db.OpenRecordset(QStringLiteral("SELECT Filename, Material FROM NCDATA WHERE Filename >= ? AND Filename < ?"),
                               {jobName(first), jobName(first + count)}, dao::dbOpenSnapshot);
    qint64 sum = 0;
    dao::Field& f = rs->Fields(1);
    while (!rs->EOF_()) {
        sum += f.Value().ToString().size();
        rs->MoveNext();
    }
    rs->Close();
    *checksum = sum;
    return t.nsecsElapsed() / 1e6;
}

template <typename F>
double best(F f, int runs = 5) {
    double b = 1e18;
    for (int i = 0; i < runs; ++i) b = std::min(b, f());
    return b;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/jobs.mdb");
    QElapsedTimer t;
    t.start();
    fill(path);
    std::printf("database of %d jobs made in %.0f ms\n", kJobs, t.nsecsElapsed() / 1e6);

    auto db = dao::DBEngine().OpenDatabase(path);
    t.restart();
    auto grid = host::HostGrid::Open(db);
    std::printf("grid loaded (%d rows, %d columns) in %.0f ms\n", grid->Rows(), grid->Cols(), t.nsecsElapsed() / 1e6);
    rt::Variant g{rt::ObjectPtr(grid)};

    qint64 gs = 0, ds = 0;
    const int first = 20000;
    double grid10k = best([&] { return gridRead(g, first, kSelected, &gs); });
    double dao10k = best([&] { return daoRead(*db, first, kSelected, &ds); });
    double grid1k = best([&] {
        qint64 s;
        return gridRead(g, first, kSelected / 10, &s);
    });
    if (gs != ds) {
        std::printf("FAIL: the grid read other values than the SELECT (%lld against %lld)\n", static_cast<long long>(gs),
                    static_cast<long long>(ds));
        return 2;
    }
    double ratio = grid10k / dao10k;
    double linear = grid10k / std::max(grid1k, 1e-3);
    std::printf("CellValue of %d selected rows: grid %.2f ms, DAO SELECT %.2f ms, ratio %.2f (required <= 2.00)\n", kSelected,
                grid10k, dao10k, ratio);
    std::printf("grid 1,000 rows %.2f ms, 10,000 rows %.2f ms: factor %.1f (linear: about 10, required <= 20)\n", grid1k, grid10k,
                linear);
    bool ok = ratio <= 2.0 && linear <= 20.0;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
