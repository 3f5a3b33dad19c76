#pragma once
// The suite's Jet/DAO stand-in over SQLite: engine, workspaces with
// transactions, databases, recordsets with fields, statements with bound
// parameters, table and query definitions. Statements are written in the
// Jet dialect and translated when they reach SQLite (JetToSqlite).
//
// Errors are rt::Error with the DAO numbers listed in DaoError.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/rt/Variant.h"

struct sqlite3;

namespace dao {

enum RecordsetTypeEnum : int {
    dbOpenTable = 1,
    dbOpenDynaset = 2,
    dbOpenSnapshot = 4,
    dbOpenForwardOnly = 8,
};

// Options of OpenRecordset and Execute. The value is passed through as the
// callers hold it; only dbReadOnly, dbAppendOnly and dbForwardOnly change
// what a recordset does. Every statement fails as a whole on an error, as
// with dbFailOnError; the other bits are accepted and have no effect.
enum RecordsetOptionEnum : int {
    dbDenyWrite = 1,
    dbDenyRead = 2,
    dbReadOnly = 4,
    dbAppendOnly = 8,
    dbInconsistent = 16,
    dbConsistent = 32,
    dbSQLPassThrough = 64,
    dbFailOnError = 128,
    dbForwardOnly = 256,
    dbSeeChanges = 512,
};

enum DataTypeEnum : int {
    dbBoolean = 1,
    dbByte = 2,
    dbInteger = 3,
    dbLong = 4,
    dbCurrency = 5,
    dbSingle = 6,
    dbDouble = 7,
    dbDate = 8,
    dbBinary = 9,
    dbText = 10,
    dbLongBinary = 11,
    dbMemo = 12,
};

enum EditModeEnum : int { dbEditNone = 0, dbEditInProgress = 1, dbEditAdd = 2 };

// DAO error numbers raised by this layer (rt::Error::Number()).
enum DaoError : int {
    errReservedError = 3000, // engine error without a better number
    errInvalidArgument = 3001,
    errUpdateWithoutEdit = 3020, // Update/CancelUpdate without AddNew or Edit
    errNoCurrentRecord = 3021,
    errDuplicateKey = 3022,  // unique index or primary key violated
    errFileNotFound = 3024,  // database file missing
    errReadOnly = 3027,      // object or database is read-only
    errNoTransaction = 3034, // CommitTrans/Rollback without BeginTrans
    errFileInUse = 3045,     // database locked by another user
    errCannotOpen = 3051,    // no permission or cannot open the file
    errTableExists = 3010,
    errObjectExists = 3012,
    errParameters = 3061,    // too few parameters / unknown name in a statement
    errInputTable = 3078,    // no such table or query
    errExpression = 3075,    // syntax error in a statement or expression
    errCriteria = 3077,      // syntax error in a FindFirst criteria text
    errBookmark = 3159,      // not a valid bookmark
    errFieldTooSmall = 3163, // text longer than the field's size
    errRecordDeleted = 3167,
    errDataChanged = 3197,     // the row changed since Edit read it
    errRelatedRequired = 3201, // foreign key: related record required
    errRelatedRecords = 3200,  // foreign key: record has related records
    errDatabaseExists = 3204,
    errLocked = 3218,             // could not update; currently locked
    errInvalidOperation = 3219,   // e.g. MovePrevious on a forward-only recordset
    errNotSupported = 3251,       // operation not supported for this type of object
    errItemNotFound = 3265,       // item not found in this collection (field name)
    errNullValue = 3314,          // a required field holds Null
    errUnrecognizedFormat = 3343, // the file is no database
    errObjectClosed = 3420,       // object invalid or no longer set
    errConversion = 3421,         // data type conversion error
    errTypeMismatch = 3464,       // type mismatch in an expression
};

class Database;
class Recordset;
class Workspace;
class Engine;
struct DbCore;
struct RsCore;
using DatabasePtr = std::shared_ptr<Database>;
using RecordsetPtr = std::shared_ptr<Recordset>;
using Params = QList<rt::Variant>;

// One column of a recordset. Value() reads the current record; SetValue()
// writes the edit buffer of AddNew/Edit.
class Field {
public:
    const QString& Name() const { return name_; }
    int Type() const { return type_; } // DataTypeEnum
    int Size() const { return size_; } // characters for text, bytes otherwise; 0 for long text
    int OrdinalPosition() const { return index_; }
    rt::Variant Value() const;
    // The current value's text as the statement gives it (UTF-8), without a
    // Variant, valid until the next move: for scans that only collect texts.
    // False where Value() is not that text (Null, a number, a date column,
    // held rows, an edit under way); Value() then answers.
    bool TextBytes(QByteArrayView& out) const;
    // Writes v into the edit buffer, converted by ConvertForField (a field
    // whose type the database does not declare takes v as it is).
    void SetValue(const rt::Variant& v);
    // The value SetValue(v) would store, for a writer that binds it into a
    // statement for this field's column; error 3421 or 3163 as SetValue.
    rt::Variant Convert(const rt::Variant& v) const;

private:
    friend class Recordset;
    friend struct RsCore;
    RsCore* rs_ = nullptr;
    int index_ = 0;  // position among the visible fields
    int column_ = 0; // column of the statement
    QString name_;
    int type_ = dbText;
    int size_ = 0;
    int kind_ = 0;        // storage class of the declared type (internal)
    bool stored_ = false; // a column of a table, not an expression
};

class Fields {
public:
    int Count() const { return static_cast<int>(list_.size()); }
    Field& operator[](int i);
    Field& operator[](const QString& name); // first field of that name, case ignored
    bool Exists(const QString& name) const;
    int IndexOf(const QString& name) const; // -1 when missing
    auto begin() { return list_.begin(); }
    auto end() { return list_.end(); }

private:
    friend class Recordset;
    friend struct RsCore;
    std::vector<Field> list_;
    QHash<QString, int> byName_;  // folded names
    QHash<QString, int> byExact_; // names as spelled, tried first
};

class Recordset {
public:
    ~Recordset();
    int Type() const;
    ::dao::Fields& GetFields();
    Field& Fields(int index) { return GetFields()[index]; }
    Field& Fields(const QString& name) { return GetFields()[name]; }
    Field& operator[](const QString& name) { return GetFields()[name]; }
    Field& operator[](int index) { return GetFields()[index]; }

    bool EOF_() const;
    bool BOF() const;
    bool IsEOF() const { return EOF_(); }
    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    void Move(int rows);
    int RecordCount() const;
    int AbsolutePosition() const; // 0-based; -1 without a current record
    void SetAbsolutePosition(int pos);
    QByteArray Bookmark() const;
    void SetBookmark(const QByteArray& bookmark);
    bool Bookmarkable() const;
    QByteArray LastModified() const;
    bool NoMatch() const;
    // Criteria in the Jet dialect, field names as in the recordset.
    void FindFirst(const QString& criteria);
    void FindNext(const QString& criteria);
    void FindPrevious(const QString& criteria);
    void FindLast(const QString& criteria);
    // Array(field, row) of up to n rows from the current one (all when n < 0);
    // the current record moves past the rows read.
    rt::Variant GetRows(int n = -1);

    void AddNew();
    void Edit();
    void Update();
    void CancelUpdate();
    void Delete();
    int EditMode() const;
    bool Updatable() const;
    void Requery();
    void Close();

private:
    friend struct DbCore;
    friend class Database;
    friend class QueryDef;
    explicit Recordset(std::shared_ptr<RsCore> core);
    std::shared_ptr<RsCore> core_;
};

// A table column of a table definition.
struct FieldDef {
    QString name;
    int type = dbText;
    int size = 255; // text size; ignored for other types
    bool required = false;
    rt::Variant defaultValue;
};

struct IndexDef {
    QString name;
    QStringList fields;
    bool primary = false;
    bool unique = false;
};

struct TableDef {
    QString name;
    QList<FieldDef> fields;
    QList<IndexDef> indexes;
    // Builders in the DAO style.
    FieldDef& CreateField(const QString& name, int type, int size = 0);
    IndexDef& CreateIndex(const QString& name, const QStringList& fields, bool primary = false, bool unique = false);
    bool HasField(const QString& name) const;
};

class TableDefs {
public:
    int Count() const;
    QStringList Names() const; // tables in creation order, no system tables
    bool Exists(const QString& name) const;
    TableDef Item(const QString& name) const; // fields and indexes as stored; error 3265 when missing
    void Append(const TableDef& def);         // CREATE TABLE and its indexes
    void Delete(const QString& name);         // DROP TABLE

private:
    friend class Database;
    explicit TableDefs(std::shared_ptr<DbCore> db) : db_(std::move(db)) {}
    std::shared_ptr<DbCore> db_;
};

// A statement with parameters. Named: a view of the database (no
// parameters). Unnamed: lives with the object; parameters are "?" in order
// or the names of a leading "PARAMETERS name type, ...;" clause.
class QueryDef {
public:
    const QString& Name() const { return name_; }
    const QString& SQL() const { return sql_; }
    void SetSQL(const QString& sql);
    int ParameterCount() const { return static_cast<int>(params_.size()); }
    QStringList ParameterNames() const { return paramNames_; }
    void SetParameter(int index, const rt::Variant& v);
    void SetParameter(const QString& name, const rt::Variant& v);
    void Execute(int options = 0);
    int RecordsAffected() const { return affected_; }
    RecordsetPtr OpenRecordset(int type = dbOpenDynaset, int options = 0);

private:
    friend class Database;
    friend class QueryDefs;
    std::shared_ptr<DbCore> db_;
    QString name_, sql_;
    QStringList paramNames_;
    Params params_;
    int affected_ = 0;
};
using QueryDefPtr = std::shared_ptr<QueryDef>;

class QueryDefs {
public:
    int Count() const;
    QStringList Names() const;
    bool Exists(const QString& name) const;
    QueryDefPtr Item(const QString& name) const;
    void Delete(const QString& name);

private:
    friend class Database;
    explicit QueryDefs(std::shared_ptr<DbCore> db) : db_(std::move(db)) {}
    std::shared_ptr<DbCore> db_;
};

// A foreign key between two tables, named <Table><ForeignTable> as Jet does.
struct Relation {
    QString name;
    QString table;        // the referenced (primary) table
    QString foreignTable; // the table holding the foreign key
    QStringList fields, foreignFields;
    bool cascadeDelete = false, cascadeUpdate = false;
};

class Database {
public:
    ~Database();
    QString Name() const;
    bool IsOpen() const;
    void Close();

    // Source: a table or query name, or a statement. Type 0 chooses a table
    // recordset for a table name and a dynaset otherwise.
    RecordsetPtr OpenRecordset(const QString& source, int type = 0, int options = 0, int lockEdits = 0);
    // The same with bound parameters ("?" in order).
    RecordsetPtr OpenRecordset(const QString& sql, const Params& params, int type = dbOpenDynaset, int options = 0);
    void Execute(const QString& sql, int options = 0);
    void Execute(const QString& sql, const Params& params, int options = 0);
    int RecordsAffected() const;
    // The value the column of the table or view holds once value is assigned
    // to it (Field::Convert of that column): for a statement that binds a
    // value for one column, such as "UPDATE t SET [c] = ?". Error 3078 for an
    // unknown table, 3061 for an unknown column (as in a statement), 3421 or
    // 3163 as SetValue.
    rt::Variant ColumnValue(const QString& table, const QString& column, const rt::Variant& value);

    TableDefs GetTableDefs() const;
    QueryDefs GetQueryDefs() const;
    // Named: creates the view at once. Empty name: a temporary statement.
    QueryDefPtr CreateQueryDef(const QString& name, const QString& sql);
    QList<Relation> Relations() const;

    sqlite3* Handle() const;

private:
    friend class Workspace;
    friend class QueryDef;
    explicit Database(std::shared_ptr<DbCore> core);
    std::shared_ptr<DbCore> core_;
};

class Workspace {
public:
    // Options: true/1 = exclusive (accepted, not enforced). readOnly opens
    // the file read-only. connect (";pwd=...") is accepted and ignored.
    DatabasePtr OpenDatabase(const QString& name, const rt::Variant& options = false, bool readOnly = false,
                             const QString& connect = {});
    // A new, empty database file; error 3204 when the file exists.
    DatabasePtr CreateDatabase(const QString& name);
    void BeginTrans();
    void CommitTrans();
    void Rollback();
    int TransactionLevel() const { return level_; }
    void Close();

private:
    friend class Engine;
    Workspace() = default;
    void join(const std::shared_ptr<DbCore>& db);
    std::vector<std::weak_ptr<DbCore>> dbs_;
    int level_ = 0;
};

class Engine {
public:
    Engine();
    ~Engine();
    Workspace& DefaultWorkspace() { return *ws_; }
    DatabasePtr OpenDatabase(const QString& name, const rt::Variant& options = false, bool readOnly = false,
                             const QString& connect = {}) {
        return ws_->OpenDatabase(name, options, readOnly, connect);
    }
    DatabasePtr CreateDatabase(const QString& name) { return ws_->CreateDatabase(name); }
    void BeginTrans() { ws_->BeginTrans(); }
    void CommitTrans() { ws_->CommitTrans(); }
    void Rollback() { ws_->Rollback(); }
    // Milliseconds a statement waits for another connection's lock: the
    // platform setting [Database] BusyTimeout (default 2000) until set here;
    // a negative value goes back to the setting.
    void SetBusyTimeout(int ms);
    int BusyTimeout() const;

private:
    std::unique_ptr<Workspace> ws_;
};

// The engine of the program or add-in library, created on first use.
Engine& DBEngine();
// Closes the pooled idle connections, e.g. before a database file is moved.
void CloseIdleConnections();

// Jet dialect to SQLite: double-quoted text, #date#, True/False, &, DELETE *,
// DISTINCTROW, TOP n, Mod, PARAMETERS clause (names become ?N), Left/Right.
struct Translation {
    QString sql;
    QStringList paramNames; // from a PARAMETERS clause, in order
    // Items of the outermost select list that are dates: a #date# literal or
    // a date function (Now, Date, CDate), with or without an alias.
    QList<int> dateItems;
};
Translation JetToSqlite(const QString& jet);

// Storage form of a date value: "yyyy-mm-dd hh:nn:ss".
QString DateToStorage(double serial);

// The value a field of the type (DataTypeEnum) holds once value is assigned
// to it, converted as Jet converts on assignment. Every writer of a field
// value goes through it: Field::SetValue, and the writers that bind a value
// for a column into a statement (Field::Convert, Database::ColumnValue).
//   Empty and Null           Null (a required field refuses it on Update)
//   Byte, Integer, Long      the number rounded half to even (2.5 gives 2,
//                            3.5 gives 4); a text must be a number ("3.5")
//   Single, Double, Currency the number (Single to its precision, Currency
//                            to 4 places)
//   Date                     a date or a date text, a number as a serial
//   Boolean                  True for any number but 0; "True"/"False"
//   Text, Memo               the value's text; a Text field takes at most
//                            size characters (size 0: any)
//   Binary, Long Binary      the value as it is
// A text that is no such value ("abc" for a number), a number beyond the
// type's range, an object or an array raises error 3421 (data type
// conversion error), a text longer than the field error 3163; field names
// the field in those messages.
rt::Variant ConvertForField(const rt::Variant& value, int type, int size = 0, const QString& field = {});

} // namespace dao
