// Time booking of the booking window: 1,000 bookings by 20 users on one
// case in an SQLite file through the SQLite ODBC driver, each
// TimeTableAddMinutes (count, update or insert, removal of an emptied row in
// one transaction) followed by the list read of FillTimeTable, against the
// same statements through plain unixODBC calls on the same file (one kept
// connection, each statement prepared once), in processor time: at most 5x
// (2.8-3.7x; twice the window's cost would not pass);
// 2,000 bookings take about twice the time. All three in turns in one run.
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "addins/support/Kivrano.h"
#include "addins/support/frmOther.h"
#include "bench/BenchTiming.h"
#include "lib/mdlProperties.h"
#include "platform/odbc/PrivateConfig.h"
#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

namespace {

constexpr double kMaxRatio = 5.0;
constexpr double kMaxGrowth = 1.4; // per booking, 2,000 against 1,000
constexpr int kUsers = 20;

// Names cycle through user00 to user19, zero-padded to two digits. For example, i = 23 gives
// user03.
QString user(int i) { return QStringLiteral("user%1").arg(i % kUsers, 2, 10, QLatin1Char('0')); }

// The plain calls on one kept connection, each statement prepared once and
// its parameters bound to members.
class Plain {
public:
    // Autocommit is switched off, so each book and each list ends with an explicit SQLEndTran.
    // That makes one transaction per booking.
    explicit Plain(const QString& cnn) : cnn_(cnn.toUtf8()) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        dbc_ = connect();
        SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
        // Parameters are bound once to member buffers. Every later SQLExecute reads whatever those
        // buffers hold at that moment, so book and list only copy new values in.
        count_ = prepare(dbc_, "SELECT Count(*) FROM TimeTable WHERE (Filename = ? AND Username = ?)");
        bindText(count_, 1, file_);
        bindText(count_, 2, who_);
        update_ = prepare(dbc_,
                          "UPDATE TimeTable SET Minutes = Minutes + ?, EditDate = strftime('%Y-%m-%d %H:%M:%f', 'now', "
                          "'localtime') WHERE (Filename = ? AND Username = ?)");
        bindShort(update_, 1, &minutes_);
        bindText(update_, 2, file_);
        bindText(update_, 3, who_);
        insert_ = prepare(dbc_,
                          "INSERT INTO TimeTable (Filename, Username, Minutes, EditDate) VALUES (?, ?, ?, "
                          "strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime'))");
        bindText(insert_, 1, file_);
        bindText(insert_, 2, who_);
        bindShort(insert_, 3, &minutes_);
        remove_ = prepare(dbc_, "DELETE FROM TimeTable WHERE (Filename = ? AND Username = ? AND Minutes = ?)");
        bindText(remove_, 1, file_);
        bindText(remove_, 2, who_);
        // remove_ is bound to zero_, which stays 0, so it deletes only the row whose minutes have
        // just fallen to 0.
        bindShort(remove_, 3, &zero_);
        list_ = prepare(dbc_, "SELECT Username, Minutes FROM TimeTable WHERE (Filename = ?) ORDER BY EditDate");
        bindText(list_, 1, file_);
    }
    ~Plain() {
        // Statements are freed first, then the connection, then the environment last.
        for (SQLHSTMT st : {count_, update_, insert_, remove_, list_}) SQLFreeHandle(SQL_HANDLE_STMT, st);
        disconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }

    void book(const QByteArray& file, const QByteArray& who, short minutes) {
        setFile(file);
        // The user name is cut to kText bytes, and its length goes into whoLen_, the indicator
        // bound to every who_ parameter.
        whoLen_ = std::min<qsizetype>(who.size(), kText);
        std::memcpy(who_, who.constData(), size_t(whoLen_));
        minutes_ = minutes;
        SQLINTEGER count = 0;
        check(SQLExecute(count_), SQL_HANDLE_STMT, count_);
        SQLLEN ind = 0;
        // If no row comes back, count stays 0 and the booking becomes an insert.
        if (SQL_SUCCEEDED(SQLFetch(count_))) SQLGetData(count_, 1, SQL_C_SLONG, &count, 0, &ind);
        // SQL_CLOSE closes the cursor, so count_ can be executed again on the next booking.
        SQLFreeStmt(count_, SQL_CLOSE);
        // Example: the first pass inserts +5 for user03. Booking 23 then updates that row by -5 to
        // 0, and remove_ deletes it in the same transaction.
        SQLHSTMT st = count ? update_ : insert_;
        check(SQLExecute(st), SQL_HANDLE_STMT, st);
        check(SQLExecute(remove_), SQL_HANDLE_STMT, remove_);
        SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
    }

    int list(const QByteArray& file) {
        setFile(file);
        check(SQLExecute(list_), SQL_HANDLE_STMT, list_);
        int rows = 0;
        char name[256];
        SQLINTEGER minutes = 0;
        while (SQL_SUCCEEDED(SQLFetch(list_))) {
            SQLLEN len = 0, ind = 0;
            SQLGetData(list_, 1, SQL_C_CHAR, name, sizeof name, &len);
            SQLGetData(list_, 2, SQL_C_SLONG, &minutes, 0, &ind);
            // A negative length, such as SQL_NULL_DATA, becomes an empty name. The line is built
            // as the window's list would show it.
            const QString line = QString::fromUtf8(name, len < 0 ? 0 : static_cast<qsizetype>(len)) + QLatin1Char('\t') +
                                 Kivrano::FormatMinutes(static_cast<int16_t>(minutes));
            // Every line contains at least the tab, so each fetched row adds one.
            rows += !line.isEmpty();
        }
        SQLFreeStmt(list_, SQL_CLOSE);
        // The commit ends the read transaction that a connection without autocommit keeps open.
        SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
        return rows;
    }

private:
    // The bound texts are copied into the buffers the statements point at.
    void setFile(const QByteArray& file) {
        // Values are copied into the fixed buffers because the bindings hold the addresses of
        // file_ and who_, not of the caller's arrays.
        fileLen_ = std::min<qsizetype>(file.size(), kText);
        std::memcpy(file_, file.constData(), size_t(fileLen_));
    }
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
    void bindText(SQLHSTMT st, int n, char* buffer) {
        // The indicator is chosen by buffer: file_ gets fileLen_, and any other buffer gets
        // whoLen_.
        SQLLEN* len = buffer == file_ ? &fileLen_ : &whoLen_;
        SQLBindParameter(st, static_cast<SQLUSMALLINT>(n), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, kText, 0, buffer, kText,
                         len);
    }
    void bindShort(SQLHSTMT st, int n, short* v) {
        // shortLen_ stays 0 and is shared as the indicator of every short parameter.
        SQLBindParameter(st, static_cast<SQLUSMALLINT>(n), SQL_PARAM_INPUT, SQL_C_SSHORT, SQL_SMALLINT, 0, 0, v, 0, &shortLen_);
    }
    // SQL_NO_DATA: a statement that changed no row.
    static void check(SQLRETURN rc, SQLSMALLINT type = 0, SQLHANDLE h = nullptr) {
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
            SQLCHAR state[6] = {0}, msg[512] = {0};
            SQLINTEGER native = 0;
            SQLSMALLINT len = 0;
            // A diagnostic record is read only when a handle is given. Otherwise the state and
            // message print empty.
            if (h) SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len);
            std::fprintf(stderr, "%s %s\n", state, msg);
            std::fprintf(stderr, "plain ODBC call failed\n");
            std::abort();
        }
    }
    // Used both as the size of each text buffer and as the declared column size.
    static constexpr qsizetype kText = 64;
    QByteArray cnn_;
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    SQLHSTMT count_ = SQL_NULL_HSTMT, update_ = SQL_NULL_HSTMT, insert_ = SQL_NULL_HSTMT, remove_ = SQL_NULL_HSTMT,
             list_ = SQL_NULL_HSTMT;
    char file_[kText] = {}, who_[kText] = {};
    SQLLEN fileLen_ = 0, whoLen_ = 0, shortLen_ = 0;
    short minutes_ = 0, zero_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testkit::TempDir dir;
    testkit::PlatformSettings ps(dir, QStringLiteral("[Folders]\nCommonDocuments=%1/Docs\n").arg(dir.Path()));
    // Exit code 1 if the private ODBC configuration cannot be set up.
    if (!odbc::UsePrivateConfig(dir.File(QStringLiteral("odbc")))) return 1;
    mdlProperties::SetAddInPathOverride(dir.File(QStringLiteral("bin/AddIns/Kivrano")));
    mdlProperties::SetExeNameOverride(QStringLiteral("Kivrano"));
    QDir().mkpath(mdlProperties::GetComDocsAddInPath());

    const QString file = dir.File(QStringLiteral("support.db"));
    {
        QFile schema(testkit::SourceDir() + QStringLiteral("/addins/support/sql/support_sqlite.sql"));
        sqlite3* db = nullptr;
        // The schema is created directly through SQLite before either side opens an ODBC
        // connection to the file.
        if (!schema.open(QIODevice::ReadOnly) || sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK ||
            sqlite3_exec(db, schema.readAll().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::printf("cannot make the support database\n");
            return 1;
        }
        sqlite3_close(db);
    }
    // Both sides use this one connection string and file.
    const QString cnn = QStringLiteral("Driver=SQLite3;Database=") + file;
    {
        QFile f(Kivrano::GetIniFile());
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(QStringLiteral("[cfg]\r\nCnnStrKivrano=%1\r\n").arg(cnn).toUtf8());
    }
    // Reads the ini written just above, so the window connects to the same file.
    Kivrano::Cfg().Init(Kivrano::GetIniFile(), QStringLiteral("cfg"));

    // The window and the plain connection are each built once and kept for every run.
    Kivrano::frmTimeTable window;
    Plain plain(cnn);
    int run = 0;
    // Each run books on a case of its own; minutes alternate so rows also empty and go.
    auto ours = [&](int n) {
        // Both closures share this counter, so every run's case name is unique, for example
        // ours-1, base-2.
        const QString c = QStringLiteral("ours-%1").arg(++run);
        window.Text1[0]->SetText(c);
        for (int i = 0; i < n; ++i) {
            // The sign flips every 20 bookings. Bookings 0–19 add 5 for each user, 20–39 subtract
            // 5, which empties and removes every row, and 40–59 insert the rows again.
            window.TimeTableAddMinutes(c, user(i), static_cast<int16_t>((i / kUsers) % 2 ? -5 : 5));
            window.FillTimeTable();
        }
        // There is at most one row per user on a case, so more than 20 list rows means the window
        // booked wrongly.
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
    // Forty bookings make two full passes over the 20 users, ending with every row removed.
    ours(40), base(40); // warm up
    const std::vector<double> t =
        bench::TakeTurns({[&] { return bench::CpuMs([&] { ours(1000); }); }, [&] { return bench::CpuMs([&] { base(1000); }); },
                          [&] { return bench::CpuMs([&] { ours(2000); }); }},
                         3);
    const bench::Paired t1000{t[0], t[1]};
    const double t2000 = t[2];

    bool ok = bench::Report("1,000 bookings with the list: window vs plain", t1000, kMaxRatio);
    // Example: 900 ms for 1,000 bookings and 2,300 ms for 2,000 give 1.15 against 0.9 ms per
    // booking, a ratio of 1.28, under 1.4.
    ok = bench::Report("per booking: 2,000 vs 1,000", {t2000 / 2000.0, t1000.ours / 1000.0}, kMaxGrowth) && ok;
    return ok ? 0 : 1;
}
