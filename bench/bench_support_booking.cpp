// Time booking of the booking window: 1,000 bookings by 20 users on one
// case in an SQLite file through the SQLite ODBC driver, each
// TimeTableAddMinutes (count, update or insert, removal of an emptied row in
// one transaction) followed by the list read of FillTimeTable, against the
// same statements through plain unixODBC calls on the same file: at most 2x;
// 2,000 bookings take about twice the time. All three in turns in one run.
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

#include "addins/support/Kivrano.h"
#include "addins/support/frmOther.h"
#include "bench/BenchTiming.h"
#include "lib/mdlProperties.h"
#include "platform/odbc/PrivateConfig.h"
#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

namespace {

constexpr double kMaxRatio = 2.0;
constexpr double kMaxGrowth = 1.4; // per booking, 2,000 against 1,000
constexpr int kUsers = 20;

QString user(int i) { return QStringLiteral("user%1").arg(i % kUsers, 2, 10, QLatin1Char('0')); }

// The plain calls: one connection per booking and one per list, as the window does.
class Plain {
public:
    explicit Plain(const QString& cnn) : cnn_(cnn.toUtf8()) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    ~Plain() { SQLFreeHandle(SQL_HANDLE_ENV, env_); }

    void book(const QByteArray& file, const QByteArray& who, short minutes) {
        SQLHDBC dbc = connect();
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
        SQLINTEGER count = 0;
        {
            SQLHSTMT st = prepare(dbc, "SELECT Count(*) FROM TimeTable WHERE (Filename = ? AND Username = ?)");
            bindText(st, 1, file);
            bindText(st, 2, who);
            check(SQLExecute(st), SQL_HANDLE_STMT, st);
            SQLLEN ind = 0;
            if (SQL_SUCCEEDED(SQLFetch(st))) SQLGetData(st, 1, SQL_C_SLONG, &count, 0, &ind);
            SQLFreeHandle(SQL_HANDLE_STMT, st);
        }
        SQLHSTMT st = count ? prepare(dbc,
                                      "UPDATE TimeTable SET Minutes = Minutes + ?, EditDate = "
                                      "strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') WHERE (Filename = ? AND "
                                      "Username = ?)")
                            : prepare(dbc,
                                      "INSERT INTO TimeTable (Filename, Username, Minutes, EditDate) VALUES (?, ?, ?, "
                                      "strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime'))");
        SQLLEN mInd = 0;
        if (count) {
            SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SSHORT, SQL_SMALLINT, 0, 0, &minutes, 0, &mInd);
            bindText(st, 2, file);
            bindText(st, 3, who);
        } else {
            bindText(st, 1, file);
            bindText(st, 2, who);
            SQLBindParameter(st, 3, SQL_PARAM_INPUT, SQL_C_SSHORT, SQL_SMALLINT, 0, 0, &minutes, 0, &mInd);
        }
        check(SQLExecute(st), SQL_HANDLE_STMT, st);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        short zero = 0;
        st = prepare(dbc, "DELETE FROM TimeTable WHERE (Filename = ? AND Username = ? AND Minutes = ?)");
        bindText(st, 1, file);
        bindText(st, 2, who);
        SQLBindParameter(st, 3, SQL_PARAM_INPUT, SQL_C_SSHORT, SQL_SMALLINT, 0, 0, &zero, 0, &mInd);
        check(SQLExecute(st), SQL_HANDLE_STMT, st);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
        disconnect(dbc);
    }

    int list(const QByteArray& file) {
        SQLHDBC dbc = connect();
        SQLHSTMT st = prepare(dbc, "SELECT Username, Minutes FROM TimeTable WHERE (Filename = ?) ORDER BY EditDate");
        bindText(st, 1, file);
        check(SQLExecute(st), SQL_HANDLE_STMT, st);
        int rows = 0;
        char name[256];
        SQLINTEGER minutes = 0;
        while (SQL_SUCCEEDED(SQLFetch(st))) {
            SQLLEN len = 0, ind = 0;
            SQLGetData(st, 1, SQL_C_CHAR, name, sizeof name, &len);
            SQLGetData(st, 2, SQL_C_SLONG, &minutes, 0, &ind);
            const QString line = QString::fromUtf8(name, len < 0 ? 0 : static_cast<qsizetype>(len)) + QLatin1Char('\t') +
                                 Kivrano::FormatMinutes(static_cast<int16_t>(minutes));
            rows += !line.isEmpty();
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        disconnect(dbc);
        return rows;
    }

private:
    SQLHDBC connect() {
        SQLHDBC dbc = SQL_NULL_HDBC;
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc);
        check(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(cnn_.data()), SQL_NTS, nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT),
              SQL_HANDLE_DBC, dbc);
        return dbc;
    }
    static void disconnect(SQLHDBC dbc) {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    static SQLHSTMT prepare(SQLHDBC dbc, const char* sql) {
        SQLHSTMT st = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        check(SQLPrepare(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS), SQL_HANDLE_STMT, st);
        return st;
    }
    void bindText(SQLHSTMT st, int n, const QByteArray& v) {
        lens_[n] = v.size();
        SQLBindParameter(st, static_cast<SQLUSMALLINT>(n), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, v.size(), 0,
                         const_cast<char*>(v.constData()), v.size(), &lens_[n]);
    }
    // SQL_NO_DATA: a statement that changed no row.
    static void check(SQLRETURN rc, SQLSMALLINT type = 0, SQLHANDLE h = nullptr) {
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
            SQLCHAR state[6] = {0}, msg[512] = {0};
            SQLINTEGER native = 0;
            SQLSMALLINT len = 0;
            if (h) SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len);
            std::fprintf(stderr, "%s %s\n", state, msg);
            std::fprintf(stderr, "plain ODBC call failed\n");
            std::abort();
        }
    }
    QByteArray cnn_;
    SQLHENV env_ = SQL_NULL_HENV;
    SQLLEN lens_[4] = {};
};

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

    const QString file = dir.File(QStringLiteral("support.db"));
    {
        QFile schema(testkit::SourceDir() + QStringLiteral("/addins/support/sql/support_sqlite.sql"));
        sqlite3* db = nullptr;
        if (!schema.open(QIODevice::ReadOnly) || sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK ||
            sqlite3_exec(db, schema.readAll().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::printf("cannot make the support database\n");
            return 1;
        }
        sqlite3_close(db);
    }
    const QString cnn = QStringLiteral("Driver=SQLite3;Database=") + file;
    {
        QFile f(Kivrano::GetIniFile());
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(QStringLiteral("[cfg]\r\nCnnStrKivrano=%1\r\n").arg(cnn).toUtf8());
    }
    Kivrano::Cfg().Init(Kivrano::GetIniFile(), QStringLiteral("cfg"));

    Kivrano::frmTimeTable window;
    Plain plain(cnn);
    int run = 0;
    // Each run books on a case of its own; minutes alternate so rows also empty and go.
    auto ours = [&](int n) {
        const QString c = QStringLiteral("ours-%1").arg(++run);
        window.Text1[0]->SetText(c);
        for (int i = 0; i < n; ++i) {
            window.TimeTableAddMinutes(c, user(i), static_cast<int16_t>((i / kUsers) % 2 ? -5 : 5));
            window.FillTimeTable();
        }
        if (window.SSDBGrid1->Rows() > kUsers) {
            std::fprintf(stderr, "list of %d rows\n", window.SSDBGrid1->Rows());
            std::abort();
        }
    };
    auto base = [&](int n) {
        const QByteArray c = QStringLiteral("base-%1").arg(++run).toUtf8();
        int rows = 0;
        for (int i = 0; i < n; ++i) {
            plain.book(c, user(i).toUtf8(), static_cast<short>((i / kUsers) % 2 ? -5 : 5));
            rows = plain.list(c);
        }
        if (rows > kUsers) std::abort();
    };
    ours(40), base(40); // warm up
    const std::vector<double> t =
        bench::TakeTurns({[&] { return bench::Ms([&] { ours(1000); }); }, [&] { return bench::Ms([&] { base(1000); }); },
                          [&] { return bench::Ms([&] { ours(2000); }); }},
                         3);
    const bench::Paired t1000{t[0], t[1]};
    const double t2000 = t[2];

    bool ok = bench::Report("1,000 bookings with the list: window vs plain", t1000, kMaxRatio);
    ok = bench::Report("per booking: 2,000 vs 1,000", {t2000 / 2000.0, t1000.ours / 1000.0}, kMaxGrowth) && ok;
    return ok ? 0 : 1;
}
