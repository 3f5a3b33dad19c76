#pragma once
// ODBC sources over unixODBC in the shape the suite's code was written
// against: a connection opened from a connection string, text commands with
// positional "?" input parameters, forward-only read-only recordsets.
//
// Statements are written as SQL Server takes them (T-SQL). On a connection
// whose driver reports SQLite the layer rewrites the few T-SQL forms the
// suite uses (TranslateTSql); everything else reaches the driver verbatim.
//
// Errors are rt::Error number errOdbc with "SQLSTATE <state>: <driver
// message>" as description. No text of this layer ever holds the
// connection string, which may carry a password.
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "platform/rt/Variant.h"

namespace odbc {

// ADO's generic provider failure (0x80004005).
constexpr int errOdbc = -2147467259;

enum DataTypeEnum : int {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adDouble = 5,
    adDate = 7,
    adBoolean = 11,
    adBigInt = 20,
    adChar = 129,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
};
enum ParameterDirectionEnum : int { adParamInput = 1 };
enum CommandTypeEnum : int { adCmdText = 1 };

enum class Dialect { SqlServer, Sqlite };

struct ConnCore;
struct StmtCore;
struct CursorCore;

// One input parameter of a command. Size is the declared length of a text
// (0: the value's length); a longer text is refused, not cut.
struct Parameter {
    QString Name;
    int Type = adVarChar;
    int Direction = adParamInput;
    int Size = 0;
    rt::Variant Value;
};

struct Field {
    QString Name;
    int Type = adVarChar; // DataTypeEnum as the driver describes the column
    int SqlType = 0;      // the driver's SQL type code
};

// Rows in statement order, read once. Values of the current row are read
// when the row is reached, so a field can be asked any number of times.
class Recordset {
public:
    ~Recordset();
    int FieldCount() const;
    const Field& FieldAt(int index) const;
    int FieldIndex(const QString& name) const; // case ignored; -1 when missing
    // Value of the current row; Null for an SQL NULL. Error when at EOF.
    const rt::Variant& Value(int index) const;
    const rt::Variant& Value(const QString& name) const;
    bool EOF_() const;
    void MoveNext();
    void Close();
    bool IsOpen() const;

private:
    friend class Connection;
    friend class Command;
    explicit Recordset(std::shared_ptr<StmtCore> core);
    std::shared_ptr<StmtCore> core_;
};
using RecordsetPtr = std::shared_ptr<Recordset>;

// Calendar parts of a date value.
struct DateParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
};

// Rows of a query handed over as the driver gives them, for a reader that
// passes each value on at once (the linked tables of platform/dao): no Variant
// per value, and where the driver allows it the columns are bound, so a row
// costs one call. A text that outgrows its buffer is read whole and the
// buffer grows. Values are those of the current row, valid until Next.
class Cursor {
public:
    ~Cursor();
    int FieldCount() const;
    const Field& FieldAt(int index) const;
    bool Next(); // to the next row (the first at the first call); false after the last
    bool IsNull(int index) const;
    long long Int(int index) const;       // adSmallInt, adInteger, adBigInt, adBoolean (-1/0)
    double Real(int index) const;         // adDouble
    DateParts Date(int index) const;      // adDate
    QByteArrayView Text(int index) const; // every other type, UTF-8
    void Close();

private:
    friend class Connection;
    explicit Cursor(std::shared_ptr<CursorCore> core);
    std::shared_ptr<CursorCore> core_;
};
using CursorPtr = std::shared_ptr<Cursor>;

class Connection {
public:
    Connection();
    ~Connection(); // closes
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QString ConnectionString;
    // Opens ConnectionString (or the given one, which then replaces it). An
    // empty user and password leave the string's own.
    void Open(const QString& connectionString = {}, const QString& user = {}, const QString& password = {});
    void Close(); // also closes the recordsets still open on it
    bool IsOpen() const;
    Dialect GetDialect() const; // after Open
    QString DbmsName() const;   // as the driver reports it

    // One level: BeginTrans switches auto-commit off until CommitTrans or
    // RollbackTrans. Closing with a transaction open rolls it back.
    int BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const;

    // A statement without parameters; a recordset when it returns rows.
    RecordsetPtr Execute(const QString& sql, int* recordsAffected = nullptr);

    // A query with positional "?" parameters read as a Cursor.
    CursorPtr OpenCursor(const QString& sql, const QList<Parameter>& params = {});

    // The source's tables (TABLE and VIEW) and a table's columns, as the
    // driver's catalogue reports them.
    QStringList Tables();
    QList<Field> Columns(const QString& table);

private:
    friend class Command;
    std::shared_ptr<ConnCore> core_;
};
using ConnectionPtr = std::shared_ptr<Connection>;

class Command {
public:
    ConnectionPtr ActiveConnection;
    QString CommandText;
    int CommandType = adCmdText;
    QList<Parameter> Parameters;

    static Parameter CreateParameter(const QString& name, int type, int direction, int size, const rt::Variant& value);
    void Append(const Parameter& p) { Parameters.append(p); }
    // Runs the statement with its parameters bound in order. Returns the rows
    // of a query, nullptr for a statement without a result set.
    RecordsetPtr Execute(int* recordsAffected = nullptr);
};

// The T-SQL forms the suite writes, for SQLite: dbo.T and [dbo].[T] (the
// file's table T), Getdate() (local time with milliseconds), ISNULL(a, b),
// "+" next to a text literal (concatenation), "Delete T WHERE" without FROM,
// "Update T Set ... From T WHERE" naming the updated table again. Text
// literals, bracketed and quoted names are never changed.
QString TranslateTSql(const QString& sql, Dialect dialect);

// The driver a connection string names, by its Driver key or through the
// data source of its DSN key as the driver manager lists it; "" when unknown.
QString DriverOf(const QString& connectionString);

// The connection string with the values of PWD and Password replaced by
// "***", for the rare place that must show which source failed.
QString RedactConnectionString(const QString& connectionString);

} // namespace odbc
