// The customer look-up of the support case window over 20,000 customers in
// an SQLite file through the SQLite ODBC driver, against the plain unixODBC
// loop (SQLPrepare, SQLBindParameter, SQLExecute, SQLFetch, SQLGetData) on
// the same file, alternately in one run: the read through platform/odbc at
// most 1.5x, the look-up with the box fill at most 3x; 40,000 customers take
// about twice the time of 20,000.
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

#include "addins/support/Kivrano.h"
#include "addins/support/frmMain.h"
#include "bench/BenchTiming.h"
#include "lib/mdlProperties.h"
#include "platform/odbc/Odbc.h"
#include "platform/odbc/PrivateConfig.h"
#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

namespace {

constexpr double kMaxReadRatio = 1.5;
constexpr double kMaxFillRatio = 3.0;
constexpr double kMaxGrowth = 1.4; // per customer, 40,000 against 20,000
// The plain read runs this text. layerRead sends the same query with dbo.Kunden, as the window
// writes it.
const char* kSql = "SELECT Code, Name, Firma1, Firma2, Plz, Ort, Telefon FROM Kunden WHERE (Name LIKE ?) ORDER BY Name";

// Recreates the file, runs the schema and inserts n rows in one transaction through a single
// prepared statement. It returns false at the first failing step.
bool makeCustomers(const QString& file, int n) {
    QFile::remove(file);
    sqlite3* db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) return false;
    QFile schema(testkit::SourceDir() + QStringLiteral("/addins/support/sql/customer_sqlite.sql"));
    if (!schema.open(QIODevice::ReadOnly)) return false;
    bool ok = sqlite3_exec(db, schema.readAll().constData(), nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO Kunden VALUES (?, ?, ?, ?, ?, ?, ?)", -1, &st, nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < n; ++i) {
        // Names out of key order, so the sort does work.
        const QByteArray name = QStringLiteral("Customer %1").arg((i * 7919) % n, 6, 10, QLatin1Char('0')).toUtf8();
        const QByteArray firm = "Firm " + name, town = "Town " + QByteArray::number(i % 97);
        sqlite3_bind_int(st, 1, i + 1);
        sqlite3_bind_text(st, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, firm.constData(), -1, SQLITE_TRANSIENT);
        // Every row has one NULL value, which both reads turn into an empty string.
        sqlite3_bind_null(st, 4);
        // SQLITE_STATIC suits string literals, which outlive the statement.
        sqlite3_bind_text(st, 5, "12345", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 6, town.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 7, "030 1234567", -1, SQLITE_STATIC);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The plain loop: connect, prepare, bind the pattern, fetch every cell as text.
long long plainRead(const QString& cnn, const QString& pattern) {
    // Returns -1 when the connect or the execute fails; otherwise it returns the number of cells
    // fetched.
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    QByteArray c = cnn.toUtf8();
    long long cells = -1;
    if (SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(c.data()), SQL_NTS, nullptr, 0, nullptr,
                                       SQL_DRIVER_NOPROMPT))) {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        QByteArray p = pattern.toUtf8();
        // The pattern's byte length is passed as its indicator, so the driver does not look for a
        // terminating zero.
        SQLLEN pLen = p.size();
        SQLPrepare(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kSql)), SQL_NTS);
        SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, p.size(), 0, p.data(), p.size(), &pLen);
        if (SQL_SUCCEEDED(SQLExecute(st))) {
            cells = 0;
            SQLSMALLINT cols = 0;
            SQLNumResultCols(st, &cols);
            char buf[512];
            while (SQL_SUCCEEDED(SQLFetch(st))) {
                for (SQLUSMALLINT i = 1; i <= cols; ++i) {
                    SQLLEN len = 0;
                    // Each cell is fetched as text into a 512-byte buffer. Longer values would be
                    // cut.
                    SQLGetData(st, i, SQL_C_CHAR, buf, sizeof buf, &len);
                    const QString v = len == SQL_NULL_DATA ? QString() : QString::fromUtf8(buf, static_cast<qsizetype>(len));
                    // Adds one per cell whatever its content. The conversion to QString is part of
                    // the measured work.
                    cells += v.size() >= 0;
                }
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return cells;
}

// The same statement through the layer, T-SQL as the window writes it.
long long layerRead(const QString& cnnString, const QString& pattern) {
    auto cnn = std::make_shared<odbc::Connection>();
    cnn->Open(cnnString);
    odbc::Command cmd;
    cmd.ActiveConnection = cnn;
    cmd.CommandText =
        QStringLiteral("SELECT Code, Name, Firma1, Firma2, Plz, Ort, Telefon FROM dbo.Kunden WHERE (Name LIKE ?) ORDER BY Name");
    // The parameter's size is the pattern's length in characters.
    cmd.Append(odbc::Command::CreateParameter(QStringLiteral("@UserCompany"), odbc::adVarChar, odbc::adParamInput,
                                              static_cast<int>(pattern.size()), pattern));
    odbc::RecordsetPtr rs = cmd.Execute();
    long long cells = 0;
    for (; !rs->EOF_(); rs->MoveNext())
        for (int i = 0; i < rs->FieldCount(); ++i) cells += rt::CStr(rt::Nz(rs->Value(i), QString())).size() >= 0;
    rs->Close();
    cnn->Close();
    return cells;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testkit::TempDir dir;
    testkit::PlatformSettings ps(dir, QStringLiteral("[Folders]\nCommonDocuments=%1/Docs\n").arg(dir.Path()));
    if (!odbc::UsePrivateConfig(dir.File(QStringLiteral("odbc")))) return 1;
    mdlProperties::SetAddInPathOverride(dir.File(QStringLiteral("bin/AddIns/Kivrano")));
    mdlProperties::SetExeNameOverride(QStringLiteral("Kivrano"));
    QDir().mkpath(mdlProperties::GetComDocsAddInPath());
    const QString small = dir.File(QStringLiteral("customers20.db")), large = dir.File(QStringLiteral("customers40.db"));
    if (!makeCustomers(small, 20000) || !makeCustomers(large, 40000)) {
        std::printf("cannot make the customer databases\n");
        return 1;
    }
    // Rewrites the ini and re-initialises Cfg, so the next FillCompany connects to the given file.
    // It aborts if the ini cannot be written.
    auto useFile = [&](const QString& file) {
        QFile f(Kivrano::GetIniFile());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(QStringLiteral("[cfg]\r\nCnnStrRoreVurIda=Driver=SQLite3;Database=%1\r\n").arg(file).toUtf8());
        f.close();
        Kivrano::Cfg().Init(Kivrano::GetIniFile(), QStringLiteral("cfg"));
    };
    // "%ust%" matches every "Customer …" name, so each read returns all rows: 20,000 rows × 7
    // columns = 140,000 cells, the value of expect.
    const QString pattern = QStringLiteral("%ust%");
    const QString cnn = QStringLiteral("Driver=SQLite3;Database=") + small;
    // A window per size, so that each fill empties a box of its own size's
    // last fill, as a user's next look-up does.
    Kivrano::frmMain f, fLarge;
    const long long expect = 20000LL * 7;
    auto plain = [&] {
        if (plainRead(cnn, pattern) != expect) std::abort();
    };
    auto layer = [&] {
        if (layerRead(cnn, pattern) != expect) std::abort();
    };
    auto fillOf = [&](Kivrano::frmMain& form, const QString& file, int rows) {
        // Captures the form and useFile by reference and the file and row count by value. The ini
        // switch runs before the timer starts.
        return [&form, &useFile, file, rows] {
            useFile(file);
            return bench::Ms([&] {
                form.FillCompany(QStringLiteral("ust"));
                // The box must list every customer, 20,000 or 40,000; otherwise the run aborts.
                if (form.SSDBCombo1[3]->Rows() != rows) std::abort();
                // Closing the box's list is part of the timed look-up.
                form.SSDBCombo1[3]->hidePopup();
            });
        };
    };
    const auto fill = fillOf(f, small, 20000), fillLarge = fillOf(fLarge, large, 40000);
    // Two untimed rounds fill the file cache and load the driver before anything is measured.
    for (int i = 0; i < 2; ++i) plain(), layer(), fill(), fillLarge(); // warm up the file cache and the driver
    const std::vector<double> m =
        bench::TakeTurns({[&] { return bench::Ms(layer); }, [&] { return bench::Ms(plain); }, fill, fillLarge}, 9);
    // Both the layer read and the window's fill are compared with the same plain read.
    const bench::Paired read{m[0], m[1]}, look{m[2], m[1]};
    const double large40 = m[3];

    bool ok = bench::Report("read 20,000 customers: platform/odbc vs plain", read, kMaxReadRatio);
    ok = bench::Report("FillCompany 20,000 with the box vs plain read", look, kMaxFillRatio) && ok;
    // Example: 600 ms for 40,000 and 280 ms for 20,000 give 0.015 against 0.014 ms per customer, a
    // ratio of 1.07, under 1.4.
    ok = bench::Report("FillCompany per customer: 40,000 vs 20,000", {large40 / 40000.0, look.ours / 20000.0}, kMaxGrowth) && ok;
    return ok ? 0 : 1;
}
