/*
 * Wraps the ODBC C API, as found through unixODBC, in Connection, Command, Recordset and Cursor
 * objects. Connection opens a driver connection and runs transactions. Command::Execute and
 * Connection::Execute prepare the rewritten statement, bind input parameters and return a
 * Recordset already on its first row. OpenCursor returns a Cursor that fetches into bound column
 * buffers when the driver allows it, else reads each value with SQLGetData. ConnCore keeps weak
 * references to its statements while each StmtCore keeps the ConnCore alive, so closing a
 * connection frees every open statement handle and leaves its readers at EOF. Failures raise
 * rt::Error carrying the first ODBC diagnostic record.
 */
#include "platform/odbc/Odbc.h"

#include <sql.h>
#include <sqlext.h>

#include <QByteArray>
#include <QDate>
#include <QTime>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace odbc {

namespace {

const QString kSource = QStringLiteral("ODBC");

SQLHENV Env() {
    // One environment handle for the process, made on the first call and set to ODBC 3 behaviour.
    // If allocation raises, the static stays unset and the next call tries again, as C++ retries a
    // thrown static initialisation.
    static SQLHENV env = [] {
        SQLHENV h = SQL_NULL_HENV;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
            rt::Raise(errOdbc, QStringLiteral("The ODBC driver manager cannot be loaded"), kSource);
        SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return h;
    }();
    return env;
}

// The first diagnostic record of a handle, as "SQLSTATE xxxxx: message".
QString Diagnostic(SQLSMALLINT type, SQLHANDLE h, const QString& fallback) {
    // Five SQLSTATE characters plus the terminating NUL.
    SQLCHAR state[6] = {0};
    SQLINTEGER native = 0;
    SQLCHAR msg[1024] = {0};
    SQLSMALLINT len = 0;
    // Only record 1 is read. With a null handle or no record, the fallback text is used instead.
    if (h != SQL_NULL_HANDLE && SQL_SUCCEEDED(SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len))) {
        return QStringLiteral("SQLSTATE %1: %2")
            .arg(QString::fromLatin1(reinterpret_cast<char*>(state)), QString::fromUtf8(reinterpret_cast<char*>(msg)).trimmed());
    }
    return fallback;
}

[[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE h, const QString& fallback) {
    rt::Raise(errOdbc, Diagnostic(type, h, fallback), kSource);
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h, const char* what) {
    // SQL_NO_DATA passes as well as success, so callers can test for it themselves.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) Fail(type, h, QString::fromLatin1(what));
}

// Maps an ODBC SQL type to the ad* type that decides how a column is read and bound. TINYINT
// widens to adSmallInt, NUMERIC and DECIMAL come back as double, and any unlisted type is read as
// text.
int AdoType(SQLSMALLINT sqlType) {
    switch (sqlType) {
    case SQL_SMALLINT:
    case SQL_TINYINT: return adSmallInt;
    case SQL_INTEGER: return adInteger;
    case SQL_BIGINT: return adBigInt;
    case SQL_BIT: return adBoolean;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL: return adDouble;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATETIME:
    case SQL_TIMESTAMP: return adDate;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR: return adLongVarChar;
    case SQL_CHAR:
    case SQL_WCHAR: return adChar;
    default: return adVarChar;
    }
}

// A connection string as key=value pairs; a value in {} may hold ";".
struct Pair {
    // key and value are trimmed; start is the pair's first character, end the index of its closing
    // ";" or the text's end.
    QString key, value;
    int start, end; // of the whole pair in the text
    // Index of the value's first character after the blanks behind "=", including an opening "{".
    int valueStart;
};

// Walks the text pair by pair; a segment with no "=" before the next ";" is skipped. Example:
// "Driver={a;b};PWD=p" gives Driver with value "{a;b}" (start 0, valueStart 7, end 12), then PWD
// with value "p". The ";" inside braces is not a separator because the braced scan runs before the
// plain one.
QList<Pair> ParseConnectionString(const QString& cnn) {
    QList<Pair> out;
    int i = 0;
    const int n = static_cast<int>(cnn.size());
    while (i < n) {
        const int start = i;
        int eq = cnn.indexOf(QLatin1Char('='), i);
        int semi = cnn.indexOf(QLatin1Char(';'), i);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            i = semi < 0 ? n : semi + 1;
            continue;
        }
        int j = eq + 1;
        while (j < n && cnn[j] == QLatin1Char(' ')) ++j;
        const int valueStart = j;
        if (j < n && cnn[j] == QLatin1Char('{')) {
            ++j;
            while (j < n) {
                if (cnn[j] == QLatin1Char('}')) {
                    // Inside braces "}}" is an escaped "}" and does not close the value.
                    if (j + 1 < n && cnn[j + 1] == QLatin1Char('}')) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            while (j < n && cnn[j] != QLatin1Char(';')) ++j;
        } else {
            while (j < n && cnn[j] != QLatin1Char(';')) ++j;
        }
        out.append({cnn.mid(start, eq - start).trimmed(), cnn.mid(valueStart, j - valueStart).trimmed(), start, j, valueStart});
        i = j + 1;
    }
    return out;
}

// The value of the first key that matches without regard to case, or an empty string when there is
// none.
QString ConnValue(const QString& cnn, const QString& key) {
    for (const Pair& p : ParseConnectionString(cnn))
        if (p.key.compare(key, Qt::CaseInsensitive) == 0) return p.value;
    return {};
}

// A value as the driver reads it: "{SQLite3}" is SQLite3, "}}" one "}".
QString Unbraced(const QString& v) {
    if (v.size() < 2 || !v.startsWith(QLatin1Char('{')) || !v.endsWith(QLatin1Char('}'))) return v;
    // Example: "{a}}b}" gives "a}b"; a value without both braces is returned as it is.
    return v.mid(1, v.size() - 2).replace(QStringLiteral("}}"), QStringLiteral("}"));
}

// unixODBC's IM002 names neither what it looked for nor where: the hint
// names the data source (or driver) and the file that should hold it.
QString UnknownSourceHint(const QString& cnn) {
    // A DSN wins over a Driver, matching which key the hint talks about first.
    const QString dsn = Unbraced(ConnValue(cnn, QStringLiteral("DSN")));
    if (dsn.isEmpty()) {
        const QString driver = Unbraced(ConnValue(cnn, QStringLiteral("Driver")));
        if (driver.isEmpty()) return QStringLiteral("the connection names no data source (DSN) and no driver (Driver)");
        return QStringLiteral("driver %1 is not known to unixODBC; add it to odbcinst.ini").arg(driver);
    }
    const QString hint = QStringLiteral("data source %1 is not known to unixODBC; ").arg(dsn);
    const QString ini = qEnvironmentVariable("ODBCINI");
    if (ini.isEmpty()) return hint + QStringLiteral("add it to ~/.odbc.ini or point ODBCINI at the odbc.ini that names it");
    // unixODBC makes a missing ODBCINI file itself, so the file is there by now.
    return hint +
           QStringLiteral("ODBCINI names %1, which does not name it; point ODBCINI at the odbc.ini that names it").arg(ini);
}

QString WithHint(const QString& diagnostic, const QString& cnn) {
    // Only the "not found" state IM002 gets the hint; any other diagnostic passes unchanged.
    if (!diagnostic.startsWith(QLatin1String("SQLSTATE IM002"))) return diagnostic;
    return diagnostic + QStringLiteral(": ") + UnknownSourceHint(cnn);
}

} // namespace

struct ConnCore {
    SQLHDBC dbc = SQL_NULL_HDBC;
    Dialect dialect = Dialect::SqlServer;
    QString dbms;
    bool inTrans = false;
    // -1 until OpenCursor first asks the driver, then the bit mask, or 0 if the query failed.
    int getDataExt = -1; // SQL_GETDATA_EXTENSIONS, asked once
    // Weak, so a statement that readers have dropped can go while the connection stays open.
    std::vector<std::weak_ptr<StmtCore>> stmts;

    ~ConnCore() { close(); }
    void close();
    void requireOpen() const {
        if (dbc == SQL_NULL_HDBC)
            rt::Raise(errOdbc, QStringLiteral("Operation is not allowed when the object is closed."), kSource);
    }
    std::shared_ptr<StmtCore> newStatement(const std::shared_ptr<ConnCore>& self);
};

struct StmtCore {
    // Because a statement owns its connection core, Recordsets and Cursors stay usable after the
    // Connection object is gone.
    std::shared_ptr<ConnCore> conn; // keeps the connection alive while rows are read
    SQLHSTMT h = SQL_NULL_HSTMT;
    QList<Field> fields;
    QList<rt::Variant> row;
    bool eof = true;
    // Reusable buffer for text pieces, grown once to 4096 bytes and kept for later columns and
    // rows.
    QByteArray buf;

    ~StmtCore() { free(); }
    // Frees the handle at most once; afterwards the statement reads as closed and at EOF with no
    // row.
    void free() {
        if (h != SQL_NULL_HSTMT) {
            SQLFreeHandle(SQL_HANDLE_STMT, h);
            h = SQL_NULL_HSTMT;
        }
        eof = true;
        row.clear();
    }
    void describe();
    void fetch();
    rt::Variant readColumn(int i);
};

void ConnCore::close() {
    // Statement handles are freed before the disconnect, so no live statement outlasts the
    // connection.
    for (auto& w : stmts)
        if (auto s = w.lock()) s->free();
    stmts.clear();
    if (dbc != SQL_NULL_HDBC) {
        // An open transaction is rolled back, never committed, when the connection closes.
        if (inTrans) SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
        inTrans = false;
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        dbc = SQL_NULL_HDBC;
    }
}

std::shared_ptr<StmtCore> ConnCore::newStatement(const std::shared_ptr<ConnCore>& self) {
    requireOpen();
    auto s = std::make_shared<StmtCore>();
    s->conn = self;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s->h), SQL_HANDLE_DBC, dbc, "Cannot create a statement");
    // Dropped handles of finished recordsets are not kept.
    std::erase_if(stmts, [](const std::weak_ptr<StmtCore>& w) { return w.expired(); });
    stmts.push_back(s);
    return s;
}

void StmtCore::describe() {
    fields.clear();
    SQLSMALLINT n = 0;
    // A statement without a result set reports 0 columns, which leaves fields empty.
    Check(SQLNumResultCols(h, &n), SQL_HANDLE_STMT, h, "Cannot describe the result");
    for (SQLSMALLINT i = 1; i <= n; ++i) {
        // Names longer than 511 bytes are cut to fit.
        SQLCHAR name[512] = {0};
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        Check(SQLDescribeCol(h, i, name, sizeof name, &nameLen, &type, &size, &digits, &nullable), SQL_HANDLE_STMT, h,
              "Cannot describe a column");
        Field f;
        f.Name = QString::fromUtf8(reinterpret_cast<char*>(name));
        f.SqlType = type;
        f.Type = AdoType(type);
        fields.append(f);
    }
}

rt::Variant StmtCore::readColumn(int i) {
    const SQLUSMALLINT col = static_cast<SQLUSMALLINT>(i + 1);
    SQLLEN ind = 0;
    // Each value is read with the C type of its column kind; fetch calls this in ascending column
    // order right after SQLFetch, the order SQLGetData needs without extensions.
    switch (fields[i].Type) {
    case adSmallInt:
    case adInteger:
    case adBigInt:
    case adBoolean: {
        SQLBIGINT v = 0;
        // Every integer kind is read as a 64-bit value and then narrowed to the column's own
        // width.
        Check(SQLGetData(h, col, SQL_C_SBIGINT, &v, sizeof v, &ind), SQL_HANDLE_STMT, h, "Cannot read a value");
        if (ind == SQL_NULL_DATA) return rt::Variant::Null();
        if (fields[i].Type == adSmallInt) return rt::Variant::Integer(static_cast<int16_t>(v));
        if (fields[i].Type == adInteger) return rt::Variant(static_cast<int>(v));
        if (fields[i].Type == adBoolean) return rt::Variant(v != 0);
        return rt::Variant(static_cast<long long>(v));
    }
    case adDouble: {
        double v = 0;
        Check(SQLGetData(h, col, SQL_C_DOUBLE, &v, sizeof v, &ind), SQL_HANDLE_STMT, h, "Cannot read a value");
        if (ind == SQL_NULL_DATA) return rt::Variant::Null();
        return rt::Variant(v);
    }
    case adDate: {
        SQL_TIMESTAMP_STRUCT ts{};
        Check(SQLGetData(h, col, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind), SQL_HANDLE_STMT, h, "Cannot read a value");
        if (ind == SQL_NULL_DATA) return rt::Variant::Null();
        return rt::Variant(QDateTime(QDate(ts.year, ts.month, ts.day),
                                     QTime(ts.hour, ts.minute, ts.second, static_cast<int>(ts.fraction / 1000000))));
    }
    default: break;
    }
    // Text in pieces: a long value comes back over several calls.
    if (buf.size() < 4096) buf.resize(4096);
    QByteArray out;
    for (;;) {
        const SQLRETURN rc = SQLGetData(h, col, SQL_C_CHAR, buf.data(), buf.size(), &ind);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, h, QStringLiteral("Cannot read a value"));
        if (ind == SQL_NULL_DATA) return rt::Variant::Null();
        // Success with info and a length that is unknown or at least the buffer size means the
        // piece was cut. The buffer then holds a NUL-terminated part, so its strlen is appended
        // and the next call gets the rest. Example with 4096 bytes and a 10000-byte value: 4095,
        // then 4095, then the last 1810 with ind 1810.
        if (rc == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || ind >= buf.size())) {
            out.append(buf.constData(), std::strlen(buf.constData()));
            continue;
        }
        out.append(buf.constData(), static_cast<qsizetype>(ind));
        break;
    }
    return rt::Variant(QString::fromUtf8(out));
}

void StmtCore::fetch() {
    row.clear();
    // A freed statement ends the rows quietly instead of calling the driver.
    if (h == SQL_NULL_HSTMT) {
        eof = true;
        return;
    }
    const SQLRETURN rc = SQLFetch(h);
    if (rc == SQL_NO_DATA) {
        eof = true;
        return;
    }
    if (!SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, h, QStringLiteral("Cannot read the next row"));
    eof = false;
    row.reserve(fields.size());
    // Every column of the new row is read at once, so values stay available through Value until
    // the next fetch.
    for (int i = 0; i < fields.size(); ++i) row.append(readColumn(i));
}

// ---------------------------------------------------------------- Recordset

Recordset::Recordset(std::shared_ptr<StmtCore> core) : core_(std::move(core)) {}
Recordset::~Recordset() = default;

int Recordset::FieldCount() const { return static_cast<int>(core_->fields.size()); }

const Field& Recordset::FieldAt(int index) const {
    // 3265 is the error number used for an unknown field name or index.
    if (index < 0 || index >= core_->fields.size())
        rt::Raise(3265, QStringLiteral("Item cannot be found in the collection"), kSource);
    return core_->fields[index];
}

int Recordset::FieldIndex(const QString& name) const {
    for (int i = 0; i < core_->fields.size(); ++i)
        if (rt::TextCompare(core_->fields[i].Name, name) == 0) return i;
    return -1;
}

const rt::Variant& Recordset::Value(int index) const {
    // Checks the index first, so a bad index raises 3265 even at EOF, where the row is empty.
    FieldAt(index);
    // 3021 is the error for reading at EOF; Execute has already fetched the first row, so an empty
    // result is EOF at once.
    if (core_->eof)
        rt::Raise(3021, QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."), kSource);
    return core_->row[index];
}

const rt::Variant& Recordset::Value(const QString& name) const {
    const int i = FieldIndex(name);
    if (i < 0) rt::Raise(3265, QStringLiteral("Item cannot be found in the collection: %1").arg(name), kSource);
    return Value(i);
}

bool Recordset::EOF_() const { return core_->eof; }

void Recordset::MoveNext() {
    // Moving past the last row is an error, not a no-op.
    if (core_->eof)
        rt::Raise(3021, QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."), kSource);
    core_->fetch();
}

// Frees the handle at once; the StmtCore itself lives while this Recordset holds it.
void Recordset::Close() { core_->free(); }
bool Recordset::IsOpen() const { return core_->h != SQL_NULL_HSTMT; }

// --------------------------------------------------------------- Connection

Connection::Connection() : core_(std::make_shared<ConnCore>()) {}
Connection::~Connection() { Close(); }

void Connection::Open(const QString& connectionString, const QString& user, const QString& password) {
    // An empty argument reuses the ConnectionString stored before.
    if (!connectionString.isEmpty()) ConnectionString = connectionString;
    // Any earlier connection, with its statements and open transaction, is closed first.
    Close();
    // Raises the same IM002 text the driver manager gives, with the hint, without calling the
    // driver.
    if (ConnectionString.trimmed().isEmpty())
        rt::Raise(errOdbc,
                  WithHint(QStringLiteral("SQLSTATE IM002: [unixODBC][Driver Manager]Data source name not found and no "
                                          "default driver specified"),
                           ConnectionString),
                  kSource);
    QString cnn = ConnectionString;
    // User and password are appended as UID and PWD, after any given in the string.
    if (!user.isEmpty()) cnn += QStringLiteral(";UID=") + user;
    if (!password.isEmpty()) cnn += QStringLiteral(";PWD=") + password;
    // The SQLite driver makes an empty file for a name that does not exist;
    // a mistyped path must fail instead.
    if (Unbraced(ConnValue(cnn, QStringLiteral("Driver"))).startsWith(QLatin1String("SQLite"), Qt::CaseInsensitive) &&
        ConnValue(cnn, QStringLiteral("NoCreat")).isEmpty())
        cnn += QStringLiteral(";NoCreat=1");

    SQLHDBC dbc = SQL_NULL_HDBC;
    // The environment handle comes from Env, made on first use.
    Check(SQLAllocHandle(SQL_HANDLE_DBC, Env(), &dbc), SQL_HANDLE_ENV, Env(), "Cannot create a connection");
    const QByteArray in = cnn.toUtf8();
    SQLCHAR out[1024];
    SQLSMALLINT outLen = 0;
    const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(in.constData())),
                                          static_cast<SQLSMALLINT>(in.size()), out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
    // The completed connection string is not used; it is zeroed right away.
    std::memset(out, 0, sizeof out); // the completed string may carry the password
    if (!SQL_SUCCEEDED(rc)) {
        // The diagnostic is read before the handle is freed, because freeing it discards its
        // records.
        const QString msg = WithHint(Diagnostic(SQL_HANDLE_DBC, dbc, QStringLiteral("The connection cannot be opened")), cnn);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        rt::Raise(errOdbc, msg, kSource);
    }
    core_->dbc = dbc;
    SQLCHAR name[256] = {0};
    SQLSMALLINT nameLen = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &nameLen)))
        core_->dbms = QString::fromUtf8(reinterpret_cast<char*>(name));
    // Only a DBMS name containing SQLite selects the SQLite dialect; every other name, and a
    // failed SQLGetInfo, gives SqlServer.
    core_->dialect = core_->dbms.contains(QLatin1String("SQLite"), Qt::CaseInsensitive) ? Dialect::Sqlite : Dialect::SqlServer;
}

void Connection::Close() { core_->close(); }
bool Connection::IsOpen() const { return core_->dbc != SQL_NULL_HDBC; }
Dialect Connection::GetDialect() const { return core_->dialect; }
QString Connection::DbmsName() const { return core_->dbms; }
bool Connection::InTransaction() const { return core_->inTrans; }

int Connection::BeginTrans() {
    core_->requireOpen();
    // Transactions do not nest: a second BeginTrans raises.
    if (core_->inTrans) rt::Raise(errOdbc, QStringLiteral("Only one transaction can be open on a connection"), kSource);
    // A transaction is the connection leaving autocommit; it always reports level 1.
    Check(SQLSetConnectAttr(core_->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0), SQL_HANDLE_DBC,
          core_->dbc, "Cannot start a transaction");
    core_->inTrans = true;
    return 1;
}

namespace {
void EndTrans(ConnCore& c, SQLSMALLINT how) {
    c.requireOpen();
    if (!c.inTrans) rt::Raise(errOdbc, QStringLiteral("No transaction is active."), kSource);
    // Cleared before the end is attempted, so a failed commit does not leave the connection marked
    // as in a transaction.
    c.inTrans = false;
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, c.dbc, how);
    // Autocommit is restored before Check can raise, so even a failed commit or rollback returns
    // the connection to autocommit.
    SQLSetConnectAttr(c.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    Check(rc, SQL_HANDLE_DBC, c.dbc, "Cannot end the transaction");
}
} // namespace

void Connection::CommitTrans() { EndTrans(*core_, SQL_COMMIT); }
void Connection::RollbackTrans() { EndTrans(*core_, SQL_ROLLBACK); }

RecordsetPtr Connection::Execute(const QString& sql, int* recordsAffected) {
    // No shared_ptr to this object exists here, so a temporary command holds
    // an aliasing one that does not own it.
    Command cmd;
    // The aliasing pointer has an empty owner and only points at this Connection, and it is gone
    // once the call returns. The Recordset it yields holds core_, not this object.
    cmd.ActiveConnection = ConnectionPtr(ConnectionPtr(), this);
    cmd.CommandText = sql;
    return cmd.Execute(recordsAffected);
}

QStringList Connection::Tables() {
    auto s = core_->newStatement(core_);
    SQLCHAR types[] = "TABLE,VIEW";
    // Lists tables and views of every catalog and schema.
    Check(SQLTables(s->h, nullptr, 0, nullptr, 0, nullptr, 0, types, SQL_NTS), SQL_HANDLE_STMT, s->h, "Cannot list the tables");
    s->describe();
    QStringList out;
    // Index 2 is TABLE_NAME in the SQLTables result.
    for (s->fetch(); !s->eof; s->fetch()) out << s->row.value(2).ToString();
    return out;
}

QList<Field> Connection::Columns(const QString& table) {
    auto s = core_->newStatement(core_);
    const QByteArray t = table.toUtf8();
    Check(SQLColumns(s->h, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(const_cast<char*>(t.constData())),
                     static_cast<SQLSMALLINT>(t.size()), nullptr, 0),
          SQL_HANDLE_STMT, s->h, "Cannot list the columns");
    s->describe();
    QList<Field> out;
    for (s->fetch(); !s->eof; s->fetch()) {
        Field f;
        // Indexes 3 and 4 are COLUMN_NAME and DATA_TYPE in the SQLColumns result.
        f.Name = s->row.value(3).ToString();
        f.SqlType = s->row.value(4).ToInt();
        f.Type = AdoType(static_cast<SQLSMALLINT>(f.SqlType));
        out << f;
    }
    return out;
}

// ------------------------------------------------------------------ Command

Parameter Command::CreateParameter(const QString& name, int type, int direction, int size, const rt::Variant& value) {
    Parameter p;
    p.Name = name;
    p.Type = type;
    p.Direction = direction;
    p.Size = size;
    p.Value = value;
    return p;
}

namespace {
// Bound values must stay put until the statement has run.
struct Bound {
    // SQLBindParameter keeps the addresses of these fields, so each parameter gets its own Bound
    // that must not move before SQLExecute.
    QByteArray text;
    SQLBIGINT big = 0;
    SQLINTEGER i32 = 0;
    SQLSMALLINT i16 = 0;
    double dbl = 0;
    SQL_TIMESTAMP_STRUCT ts{};
    SQLLEN ind = 0;
};

// pos is 1-based. Only input parameters bind, and each ad* type picks its C and SQL types.
void Bind(SQLHSTMT h, int pos, const Parameter& p, Bound& b) {
    if (p.Direction != adParamInput)
        rt::Raise(errOdbc, QStringLiteral("Only input parameters are supported (%1)").arg(p.Name), kSource);
    const SQLUSMALLINT n = static_cast<SQLUSMALLINT>(pos);
    // Both Null and Empty bind as SQL NULL.
    const bool isNull = p.Value.IsNull() || p.Value.IsEmpty();
    b.ind = 0;
    SQLRETURN rc = SQL_SUCCESS;
    // A failed conversion raises again with its own number and the parameter's name added to the
    // description.
    auto number = [&](auto convert) {
        try {
            return convert();
        } catch (const rt::Error& e) {
            rt::Raise(e.Number(), QStringLiteral("%1 (parameter %2)").arg(e.Description(), p.Name), kSource);
        }
    };
    switch (p.Type) {
    case adSmallInt:
        if (isNull)
            b.ind = SQL_NULL_DATA;
        else
            b.i16 = number([&] { return p.Value.ToInt(); });
        rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_SSHORT, SQL_SMALLINT, 0, 0, &b.i16, 0, &b.ind);
        break;
    case adInteger:
        if (isNull)
            b.ind = SQL_NULL_DATA;
        else
            b.i32 = number([&] { return p.Value.ToLong(); });
        rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &b.i32, 0, &b.ind);
        break;
    case adBigInt:
        if (isNull)
            b.ind = SQL_NULL_DATA;
        else
            b.big = number([&] { return p.Value.ToLongLong(); });
        rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b.big, 0, &b.ind);
        break;
    case adBoolean:
        if (isNull)
            b.ind = SQL_NULL_DATA;
        else
            b.i16 = number([&] { return p.Value.ToBool(); }) ? 1 : 0;
        rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_SSHORT, SQL_BIT, 0, 0, &b.i16, 0, &b.ind);
        break;
    case adDouble:
        if (isNull)
            b.ind = SQL_NULL_DATA;
        else
            b.dbl = number([&] { return p.Value.ToDouble(); });
        rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &b.dbl, 0, &b.ind);
        break;
    case adDate: {
        if (isNull) {
            b.ind = SQL_NULL_DATA;
        } else {
            const QDateTime dt = number([&] { return p.Value.ToDateTime(); });
            b.ts.year = static_cast<SQLSMALLINT>(dt.date().year());
            b.ts.month = static_cast<SQLUSMALLINT>(dt.date().month());
            b.ts.day = static_cast<SQLUSMALLINT>(dt.date().day());
            b.ts.hour = static_cast<SQLUSMALLINT>(dt.time().hour());
            b.ts.minute = static_cast<SQLUSMALLINT>(dt.time().minute());
            b.ts.second = static_cast<SQLUSMALLINT>(dt.time().second());
            // Milliseconds become ODBC nanoseconds: 250 ms gives 250000000.
            b.ts.fraction = static_cast<SQLUINTEGER>(dt.time().msec()) * 1000000u;
        }
        // Column size 23 and 3 decimal digits fit "yyyy-mm-dd hh:mm:ss.fff".
        rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &b.ts, 0, &b.ind);
        break;
    }
    case adChar:
    case adVarChar:
    case adLongVarChar:
    case adVarWChar: {
        const QString text = isNull ? QString() : p.Value.ToString();
        // Size limits characters, counted before UTF-8 encoding.
        if (p.Size > 0 && text.size() > p.Size)
            rt::Raise(errOdbc, QStringLiteral("The value of parameter %1 is longer than its size %2").arg(p.Name).arg(p.Size),
                      kSource);
        b.text = text.toUtf8();
        b.ind = isNull ? SQL_NULL_DATA : static_cast<SQLLEN>(b.text.size());
        // The column size is at least 1 and at least the UTF-8 byte length. Example: "Größe" with
        // Size 5 passes the check but is 7 bytes, so the column is 7.
        const SQLULEN column = std::max<SQLULEN>(1, std::max<SQLULEN>(p.Size, b.text.size()));
        // adVarWChar is bound as UTF-8 in SQL_VARCHAR like the other text kinds; only
        // adLongVarChar gets SQL_LONGVARCHAR.
        rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_CHAR, p.Type == adLongVarChar ? SQL_LONGVARCHAR : SQL_VARCHAR, column,
                              0, b.text.data(), static_cast<SQLLEN>(b.text.size()), &b.ind);
        break;
    }
    default:
        rt::Raise(errOdbc, QStringLiteral("Parameter %1 has a type the layer does not bind (%2)").arg(p.Name).arg(p.Type),
                  kSource);
    }
    Check(rc, SQL_HANDLE_STMT, h, "Cannot bind a parameter");
}
} // namespace

RecordsetPtr Command::Execute(int* recordsAffected) {
    if (!ActiveConnection) rt::Raise(errOdbc, QStringLiteral("The command has no connection."), kSource);
    if (CommandType != adCmdText) rt::Raise(errOdbc, QStringLiteral("Only text commands are supported"), kSource);
    ConnCore& c = *ActiveConnection->core_;
    auto s = c.newStatement(ActiveConnection->core_);
    // The statement is rewritten for the connection's dialect with TranslateTSql before it is
    // prepared.
    const QByteArray sql = TranslateTSql(CommandText, c.dialect).toUtf8();
    Check(SQLPrepare(s->h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.constData())), static_cast<SQLINTEGER>(sql.size())),
          SQL_HANDLE_STMT, s->h, "Cannot prepare the statement");
    // Sized before any binding, so no Bound moves while the driver holds its addresses.
    std::vector<Bound> bound(static_cast<size_t>(Parameters.size()));
    for (int i = 0; i < Parameters.size(); ++i) Bind(s->h, i + 1, Parameters[i], bound[static_cast<size_t>(i)]);
    const SQLRETURN rc = SQLExecute(s->h);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) Fail(SQL_HANDLE_STMT, s->h, QStringLiteral("The statement failed"));
    if (recordsAffected) {
        SQLLEN n = -1;
        // The return code is not checked, so *recordsAffected stays -1 when the driver gives no
        // count.
        SQLRowCount(s->h, &n);
        *recordsAffected = static_cast<int>(n);
    }
    s->describe();
    // A statement without result columns, such as an UPDATE, frees its handle and yields no
    // Recordset.
    if (s->fields.isEmpty()) {
        s->free();
        return nullptr;
    }
    // The first row is fetched now, so EOF_ is correct as soon as the Recordset is returned.
    s->fetch();
    return RecordsetPtr(new Recordset(s));
}

QString DriverOf(const QString& cnn) {
    // A Driver key wins; a DSN is looked up only without one.
    const QString driver = Unbraced(ConnValue(cnn, QStringLiteral("Driver")));
    if (!driver.isEmpty()) return driver;
    const QString dsn = Unbraced(ConnValue(cnn, QStringLiteral("DSN")));
    if (dsn.isEmpty()) return {};
    // SQLDataSources with FETCH_FIRST and FETCH_NEXT walks a position kept in the one shared
    // environment, so concurrent lookups are serialized.
    static std::mutex lock;
    std::lock_guard<std::mutex> g(lock);
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1], desc[512];
    SQLSMALLINT nameLen = 0, descLen = 0;
    QString found;
    for (SQLUSMALLINT dir = SQL_FETCH_FIRST;; dir = SQL_FETCH_NEXT) {
        const SQLRETURN rc = SQLDataSources(Env(), dir, name, sizeof name, &nameLen, desc, sizeof desc, &descLen);
        if (!SQL_SUCCEEDED(rc)) break;
        // The description that SQLDataSources returns for a data source is its driver. The walk
        // goes on to the end, and the first name that matches without regard to case counts; no
        // match gives an empty string.
        if (found.isEmpty() && QString::fromUtf8(reinterpret_cast<char*>(name)).compare(dsn, Qt::CaseInsensitive) == 0)
            found = QString::fromUtf8(reinterpret_cast<char*>(desc));
    }
    return found;
}

QString RedactConnectionString(const QString& cnn) {
    QString out = cnn;
    const QList<Pair> pairs = ParseConnectionString(cnn);
    // Replaces from the last pair back, so the positions of earlier pairs stay valid as lengths
    // change. Example: "UID=a;PWD=secret" becomes "UID=a;PWD=***". A braced value loses its braces
    // too, since valueStart points at "{".
    for (auto it = pairs.crbegin(); it != pairs.crend(); ++it) {
        if (it->key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 ||
            it->key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0)
            out.replace(it->valueStart, it->end - it->valueStart, QStringLiteral("***"));
    }
    return out;
}

// ------------------------------------------------------------------- Cursor

struct CursorCore {
    struct Col {
        // Chosen in OpenCursor from the column's ad* type; every non-number, non-date type is
        // text.
        int kind = 0; // 0 integer, 1 double, 2 date, 3 text
        SQLBIGINT i = 0;
        double d = 0;
        SQL_TIMESTAMP_STRUCT ts{};
        // Length or SQL_NULL_DATA from the last fetch or read.
        SQLLEN ind = 0;
        std::vector<char> buf; // bound text
        // Filled by readText when the bound buffer was too short or the cursor is unbound; Text
        // returns it while useWhole is set.
        QByteArray whole;      // a text longer than buf
        bool useWhole = false;
    };
    std::shared_ptr<StmtCore> stmt;
    std::vector<Col> cols;
    // Decided per cursor from the driver's SQL_GETDATA_EXTENSIONS.
    bool bound = false; // else every value through SQLGetData
    // Set once the rows are exhausted or the cursor is closed; Next then returns false without
    // calling the driver.
    bool done = false;

    SQLHSTMT h() const { return stmt ? stmt->h : SQL_NULL_HSTMT; }
    void bindText(SQLUSMALLINT n, Col& c) {
        Check(SQLBindCol(h(), n, SQL_C_CHAR, c.buf.data(), static_cast<SQLLEN>(c.buf.size()), &c.ind), SQL_HANDLE_STMT, h(),
              "Cannot bind a column");
    }
    // The whole text of a column through SQLGetData, in pieces.
    void readText(SQLUSMALLINT n, Col& c) {
        // Reads the value in pieces with the same cut-piece rule as readColumn. It works in the
        // column's own buffer, grown to 256 bytes, and leaves ind as the total length or
        // SQL_NULL_DATA.
        if (c.buf.size() < 256) c.buf.resize(256);
        c.whole.clear();
        c.useWhole = true;
        for (;;) {
            SQLLEN ind = 0;
            const SQLRETURN rc = SQLGetData(h(), n, SQL_C_CHAR, c.buf.data(), static_cast<SQLLEN>(c.buf.size()), &ind);
            if (rc == SQL_NO_DATA) break;
            if (!SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, h(), QStringLiteral("Cannot read a value"));
            c.ind = ind;
            if (ind == SQL_NULL_DATA) return;
            if (rc == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(c.buf.size()))) {
                c.whole.append(c.buf.data(), static_cast<qsizetype>(std::strlen(c.buf.data())));
                continue;
            }
            c.whole.append(c.buf.data(), static_cast<qsizetype>(ind));
            break;
        }
        c.ind = c.whole.size();
    }
    void readUnbound(SQLUSMALLINT n, Col& c) {
        // Unbound columns are read in ascending order after each fetch, the only order SQLGetData
        // allows without extensions.
        switch (c.kind) {
        case 0:
            Check(SQLGetData(h(), n, SQL_C_SBIGINT, &c.i, sizeof c.i, &c.ind), SQL_HANDLE_STMT, h(), "Cannot read a value");
            break;
        case 1:
            Check(SQLGetData(h(), n, SQL_C_DOUBLE, &c.d, sizeof c.d, &c.ind), SQL_HANDLE_STMT, h(), "Cannot read a value");
            break;
        case 2:
            Check(SQLGetData(h(), n, SQL_C_TYPE_TIMESTAMP, &c.ts, sizeof c.ts, &c.ind), SQL_HANDLE_STMT, h(),
                  "Cannot read a value");
            break;
        default: readText(n, c);
        }
    }
};

Cursor::Cursor(std::shared_ptr<CursorCore> core) : core_(std::move(core)) {}
Cursor::~Cursor() { Close(); }

int Cursor::FieldCount() const { return core_->stmt ? static_cast<int>(core_->stmt->fields.size()) : 0; }

const Field& Cursor::FieldAt(int index) const {
    if (!core_->stmt || index < 0 || index >= core_->stmt->fields.size())
        rt::Raise(3265, QStringLiteral("Item cannot be found in the collection"), kSource);
    return core_->stmt->fields[index];
}

bool Cursor::Next() {
    CursorCore& c = *core_;
    // A closed or finished cursor returns false; it never raises.
    if (c.done || c.h() == SQL_NULL_HSTMT) return false;
    const SQLRETURN rc = SQLFetch(c.h());
    if (rc == SQL_NO_DATA) {
        c.done = true;
        return false;
    }
    if (!SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, c.h(), QStringLiteral("Cannot read the next row"));
    const auto n = static_cast<SQLUSMALLINT>(c.cols.size());
    // Without bound columns every value of the row is read here, so the getters below only copy
    // from cols.
    if (!c.bound) {
        for (SQLUSMALLINT i = 0; i < n; ++i) c.readUnbound(i + 1, c.cols[i]);
        return true;
    }
    // Cleared each row, so Text reads the bound buffer unless this row needed a re-read.
    for (auto& col : c.cols) col.useWhole = false;
    // Only a cut text makes the driver report more than success.
    if (rc == SQL_SUCCESS_WITH_INFO) {
        for (SQLUSMALLINT i = 0; i < n; ++i) {
            CursorCore::Col& col = c.cols[i];
            if (col.kind != 3 || col.ind == SQL_NULL_DATA) continue;
            // Skips texts that fit: a known length under the buffer size.
            if (col.ind != SQL_NO_TOTAL && col.ind < static_cast<SQLLEN>(col.buf.size())) continue;
            const SQLLEN want = col.ind;
            // The driver still holds the value, so SQLGetData fetches it whole into col.whole
            // (allowed by SQL_GD_BOUND).
            c.readText(i + 1, col);
            // Later rows of that column are likely as long.
            const size_t grow = want == SQL_NO_TOTAL ? col.buf.size() * 2 : static_cast<size_t>(want) + 1;
            // The new size is the cut length plus 1 for the NUL, or double the old size when the
            // length is unknown. It never shrinks and is capped at 65536. Example: a 1000-byte
            // text in 256 bytes grows the buffer to 1001, so later rows up to 1000 bytes fit.
            std::vector<char> bigger(std::min<size_t>(std::max(grow, col.buf.size()), 1 << 16));
            col.buf.swap(bigger);
            // Keeps the whole length from readText across the rebinding.
            const SQLLEN keep = col.ind;
            c.bindText(i + 1, col);
            col.ind = keep;
        }
    }
    return true;
}

bool Cursor::IsNull(int index) const {
    FieldAt(index);
    // Valid only after a successful Next; before it, ind still holds 0 and reads as not null.
    return core_->cols[index].ind == SQL_NULL_DATA;
}

long long Cursor::Int(int index) const {
    FieldAt(index);
    const auto& c = core_->cols[index];
    if (c.kind != 0) rt::Raise(errOdbc, QStringLiteral("The field is no number field"), kSource);
    // A boolean true reads as -1 and false as 0.
    if (core_->stmt->fields[index].Type == adBoolean) return c.i != 0 ? -1 : 0;
    return c.i;
}

double Cursor::Real(int index) const {
    FieldAt(index);
    const auto& c = core_->cols[index];
    if (c.kind != 1) rt::Raise(errOdbc, QStringLiteral("The field is no number field"), kSource);
    return c.d;
}

DateParts Cursor::Date(int index) const {
    FieldAt(index);
    const auto& c = core_->cols[index];
    if (c.kind != 2) rt::Raise(errOdbc, QStringLiteral("The field is no date field"), kSource);
    // ODBC nanoseconds are turned into milliseconds.
    return {c.ts.year, c.ts.month, c.ts.day, c.ts.hour, c.ts.minute, c.ts.second, static_cast<int>(c.ts.fraction / 1000000)};
}

QByteArrayView Cursor::Text(int index) const {
    FieldAt(index);
    const auto& c = core_->cols[index];
    if (c.kind != 3) rt::Raise(errOdbc, QStringLiteral("The field is no text field"), kSource);
    // The view points into buffers that the next Next or Close reuses, so it is valid only until
    // then.
    if (c.ind == SQL_NULL_DATA) return {};
    if (c.useWhole) return QByteArrayView(c.whole);
    return QByteArrayView(c.buf.data(), static_cast<qsizetype>(c.ind));
}

void Cursor::Close() {
    if (core_->stmt) core_->stmt->free();
    // Dropping the statement also releases its hold on the connection core.
    core_->stmt.reset();
    core_->done = true;
}

CursorPtr Connection::OpenCursor(const QString& sql, const QList<Parameter>& params) {
    ConnCore& c = *core_;
    // newStatement raises if the connection is closed.
    auto s = c.newStatement(core_);
    const QByteArray text = TranslateTSql(sql, c.dialect).toUtf8();
    Check(SQLPrepare(s->h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.constData())), static_cast<SQLINTEGER>(text.size())),
          SQL_HANDLE_STMT, s->h, "Cannot prepare the statement");
    // The parameter buffers live until SQLExecute has run, which is all the driver needs.
    std::vector<Bound> bound(static_cast<size_t>(params.size()));
    for (int i = 0; i < params.size(); ++i) Bind(s->h, i + 1, params[i], bound[static_cast<size_t>(i)]);
    const SQLRETURN rc = SQLExecute(s->h);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) Fail(SQL_HANDLE_STMT, s->h, QStringLiteral("The statement failed"));
    s->describe();
    auto core = std::make_shared<CursorCore>();
    core->stmt = s;
    core->cols.resize(static_cast<size_t>(s->fields.size()));
    // Bound columns need the driver to hand out a cut text again.
    if (c.getDataExt < 0) {
        SQLUINTEGER ext = 0;
        c.getDataExt = SQL_SUCCEEDED(SQLGetInfo(c.dbc, SQL_GETDATA_EXTENSIONS, &ext, sizeof ext, nullptr)) ? int(ext) : 0;
    }
    // Columns are bound only when the driver can also read bound columns, any column and any order
    // with SQLGetData, as Next needs to re-read a cut text.
    core->bound = (c.getDataExt & SQL_GD_BOUND) && (c.getDataExt & SQL_GD_ANY_COLUMN) && (c.getDataExt & SQL_GD_ANY_ORDER);
    for (int i = 0; i < s->fields.size(); ++i) {
        CursorCore::Col& col = core->cols[static_cast<size_t>(i)];
        const auto n = static_cast<SQLUSMALLINT>(i + 1);
        switch (s->fields[i].Type) {
        case adSmallInt:
        case adInteger:
        case adBigInt:
        case adBoolean: col.kind = 0; break;
        case adDouble: col.kind = 1; break;
        case adDate: col.kind = 2; break;
        default: col.kind = 3; break;
        }
        if (!core->bound) continue;
        switch (col.kind) {
        case 0:
            Check(SQLBindCol(s->h, n, SQL_C_SBIGINT, &col.i, sizeof col.i, &col.ind), SQL_HANDLE_STMT, s->h,
                  "Cannot bind a column");
            break;
        case 1:
            Check(SQLBindCol(s->h, n, SQL_C_DOUBLE, &col.d, sizeof col.d, &col.ind), SQL_HANDLE_STMT, s->h,
                  "Cannot bind a column");
            break;
        case 2:
            Check(SQLBindCol(s->h, n, SQL_C_TYPE_TIMESTAMP, &col.ts, sizeof col.ts, &col.ind), SQL_HANDLE_STMT, s->h,
                  "Cannot bind a column");
            break;
        // Text starts with 256 bytes; Next grows the buffer for longer values.
        default: col.buf.resize(256); core->bindText(n, col);
        }
    }
    return CursorPtr(new Cursor(core));
}

} // namespace odbc
