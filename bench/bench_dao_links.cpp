// Rows of an ODBC source read through a linked table (the file opened, which
// reads the link, then a forward-only recordset over it) against the same
// rows fetched with the unixODBC C API from the same data source, alternately
// in one run: at most 2x; 100,000 rows take about ten times 10,000.
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "bench/BenchTiming.h"
#include "platform/dao/Dao.h"
#include "platform/dao/Links.h"
#include "platform/odbc/PrivateConfig.h"
#include "platform/testkit/TestKit.h"

namespace {

// Link read of 100,000 rows against the plain C API read of the same rows.
constexpr double kMaxRatio = 2.0;
// Compares time per row, so 1.4 lets 100,000 rows take up to 14 times what 10,000 take.
constexpr double kMaxGrowth = 1.4; // per row, 100,000 against 10,000

// Rebuilds the file and fills Parts with n rows inside the transaction that the first exec opens:
// IDs 0 to n-1, odd rows Steel and even ones Aluminium, Weight i * 0.25 (row 3 weighs 0.75). The
// loop stops at the first failed step and the result is false.
bool makeSource(const QString& file, int n) {
    QFile::remove(file);
    sqlite3* db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) return false;
    bool ok = sqlite3_exec(db, "CREATE TABLE Parts (ID INTEGER, Name VARCHAR(50), Material VARCHAR(30), Weight DOUBLE); BEGIN",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO Parts VALUES (?, ?, ?, ?)", -1, &st, nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < n; ++i) {
        const QByteArray name = "Part " + QByteArray::number(i);
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_text(st, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, i % 2 ? "Steel" : "Aluminium", -1, SQLITE_STATIC);
        sqlite3_bind_double(st, 4, i * 0.25);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Connect, run the statement, fetch every cell as text.
long long plainRead(const char* dsn) {
    // Returns -1 when connecting or running the query fails, so the caller's row-count check
    // catches it.
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The ODBC version must be set on the environment before a connection handle is allocated from
    // it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    QByteArray c = QByteArray("DSN=") + dsn;
    long long rows = -1;
    if (SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(c.data()), SQL_NTS, nullptr, 0, nullptr,
                                       SQL_DRIVER_NOPROMPT))) {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        if (SQL_SUCCEEDED(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT * FROM Parts")), SQL_NTS))) {
            rows = 0;
            SQLSMALLINT cols = 0;
            SQLNumResultCols(st, &cols);
            char buf[256];
            while (SQL_SUCCEEDED(SQLFetch(st))) {
                // Every cell is fetched as text into a 256-byte buffer and turned into a QString,
                // matching the link side's ToString of every field.
                for (SQLUSMALLINT i = 1; i <= cols; ++i) {
                    SQLLEN len = 0;
                    SQLGetData(st, i, SQL_C_CHAR, buf, sizeof buf, &len);
                    // A NULL cell becomes a null QString rather than reading the buffer.
                    const QString v = len == SQL_NULL_DATA ? QString() : QString::fromUtf8(buf, static_cast<qsizetype>(len));
                    rows += v.isNull() ? 0 : 0;
                }
                ++rows;
            }
        }
        // The statement handle is freed before disconnecting, then the connection and environment
        // in that order.
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return rows;
}

// Opens the file holding the link, then a forward-only recordset named by the link; each row's
// fields are turned into strings and the rows counted.
long long linkRead(const QString& target, const QString& link) {
    auto db = dao::DBEngine().OpenDatabase(target);
    auto rs = db->OpenRecordset(link, dao::dbOpenForwardOnly);
    long long rows = 0;
    for (; !rs->EOF_(); rs->MoveNext()) {
        for (int i = 0; i < rs->GetFields().Count(); ++i) rows += rs->Fields(i).Value().ToString().isNull() ? 0 : 0;
        ++rows;
    }
    rs->Close();
    db->Close();
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testkit::TempDir dir;
    // When the private ODBC configuration cannot be set up, the run stops with exit code 1 before
    // any source is registered.
    if (!odbc::UsePrivateConfig(dir.File(QStringLiteral("odbc")))) return 1;
    const QString small = dir.File(QStringLiteral("parts10.db")), large = dir.File(QStringLiteral("parts100.db"));
    if (!makeSource(small, 10000) || !makeSource(large, 100000)) {
        std::printf("cannot make the sources\n");
        return 1;
    }
    // Two data sources through the SQLite3 driver, one per source file.
    odbc::AddDataSource(QStringLiteral("Small"), {QStringLiteral("Driver=SQLite3"), QStringLiteral("Database=") + small});
    odbc::AddDataSource(QStringLiteral("Large"), {QStringLiteral("Driver=SQLite3"), QStringLiteral("Database=") + large});
    const QString target = dir.File(QStringLiteral("target.mdb"));
    {
        auto db = dao::DBEngine().CreateDatabase(target);
        // Each target file holds one link; its name is what linkRead opens as a recordset.
        dao::AppendLink(*db, {QStringLiteral("SmallParts"), QStringLiteral("ODBC;DSN=Small"), QStringLiteral("Parts"), 0, {}});
        db->Close();
    }
    const QString largeTarget = dir.File(QStringLiteral("large.mdb"));
    {
        auto db = dao::DBEngine().CreateDatabase(largeTarget);
        dao::AppendLink(*db, {QStringLiteral("LargeParts"), QStringLiteral("ODBC;DSN=Large"), QStringLiteral("Parts"), 0, {}});
        db->Close();
    }
    // Each reader aborts on a wrong row count, so a failed connect (-1) or short read ends the run
    // instead of timing nothing.
    auto plainLarge = [&] {
        if (plainRead("Large") != 100000) std::abort();
    };
    auto linkLarge = [&] {
        if (linkRead(largeTarget, QStringLiteral("LargeParts")) != 100000) std::abort();
    };
    auto linkSmall = [&] {
        if (linkRead(target, QStringLiteral("SmallParts")) != 10000) std::abort();
    };
    // Two untimed rounds of all three readers first, so first-use costs such as cold file pages
    // fall on none of the timed runs.
    for (int i = 0; i < 2; ++i) plainLarge(), linkLarge(), linkSmall();
    // Three sides over seven rounds; each round begins with the next side, so each goes first in
    // two or three of them.
    const std::vector<double> m = bench::TakeTurns(
        {[&] { return bench::Ms(linkLarge); }, [&] { return bench::Ms(plainLarge); }, [&] { return bench::Ms(linkSmall); }}, 7);
    const bench::Paired read{m[0], m[1]};
    const double small10 = m[2];
    bool ok = bench::Report("read 100,000 rows: link vs unixODBC C API", read, kMaxRatio);
    // Per-row times, e.g. 500 ms for 100,000 rows (0.005 ms a row) against 60 ms for 10,000
    // (0.006) gives ratio 0.83, within 1.4.
    ok = bench::Report("link read per row: 100,000 vs 10,000", {read.ours / 100000.0, small10 / 10000.0}, kMaxGrowth) && ok;
    return ok ? 0 : 1;
}
