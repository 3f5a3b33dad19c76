#pragma once
// Internals shared by the DAO stand-in's sources (not for other layers).
#include <sqlite3.h>

#include <QHash>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "platform/dao/Dao.h"

namespace dao {

// Storage classes of declared column types.
enum Kind : int { kNone = 0, kBool, kInt16, kInt32, kDouble, kDate, kText, kMemo, kByte, kBlob };

struct ColumnType {
    int kind = kNone;
    int daoType = dbText;
    int size = 0;
};
ColumnType ClassifyDecltype(const char* decltype_);

// Subtype of a value a Jet text function returned: a text, even when it
// looks like a stored date.
constexpr unsigned kTextSubtype = 'T';

// Fields of a prepared statement, kept with it so that a statement taken
// from the cache needs no second look at its columns.
struct FieldsMeta {
    int columns = 0;
    Fields fields;
};

// One SQLite connection, kept by the engine for reuse after Close.
struct Conn {
    QHash<sqlite3_stmt*, std::shared_ptr<FieldsMeta>> meta;
    sqlite3* db = nullptr;
    QString hostPath;
    bool readOnly = false;
    quint64 dev = 0, ino = 0;
    QHash<QString, Translation> translations;        // Jet text -> SQLite text
    QHash<QString, std::vector<sqlite3_stmt*>> idle; // SQLite text -> prepared, unused
    int idleCount = 0;
    ~Conn();
};

// A prepared statement on loan from a connection's cache.
class Stmt {
public:
    Stmt() = default;
    Stmt(std::shared_ptr<Conn> c, const QString& sql);
    ~Stmt() { release(); }
    Stmt(Stmt&& o) noexcept { *this = std::move(o); }
    Stmt& operator=(Stmt&& o) noexcept;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    sqlite3_stmt* get() const { return s_; }
    void release();

private:
    std::shared_ptr<Conn> conn_;
    QString sql_;
    sqlite3_stmt* s_ = nullptr;
};

struct DbCore : std::enable_shared_from_this<DbCore> {
    std::shared_ptr<Conn> conn;
    QString name;
    bool open = true;
    int affected = 0;
    int savepoints = 0;
    // The SQLite transaction under the savepoints was begun by beginWrite
    // (BEGIN IMMEDIATE): the outermost commit or rollback ends it.
    bool began = false;
    std::vector<std::weak_ptr<RsCore>> recordsets;
    ~DbCore();

    sqlite3* handle() const;
    void check() const; // error 3420 when closed
    const Translation& translate(const QString& jet);
    Stmt prepare(const QString& sqliteText);
    void bind(sqlite3_stmt* s, const Params& params, bool all = true);
    void run(const QString& jet, const Params& params);
    // Steps a writing statement to its end; returns the rows it changed
    // (view rows for a view, not the rows its triggers wrote).
    int stepWrite(Stmt& st, const QString& sql);
    void exec(const char* sql, const QString& source);
    // Before a write inside a DAO transaction: the connection's transaction
    // gets the write lock, waiting up to the busy time-out (error 3218 after
    // it). One that has only read so far holds a read snapshot, which SQLite
    // cannot grow into a write transaction once another process wrote (it
    // fails at once); as Jet's transactions read the rows as they are now, it
    // is begun again as a write transaction with its savepoints. Nothing to
    // do outside a transaction (each write is its own transaction then).
    void beginWrite();
    // The outermost transaction level of this connection ended.
    void endTransaction(bool commit);
    void close();
    QString objectType(const QString& name); // "table", "view" or ""
};

// Rows a snapshot or dynaset holds: the values as SQLite gave them, texts and
// blobs in one buffer, made into Variants only when read. Holding a Variant
// per cell cost an allocation per text and per row, which made a scan several
// times the plain C API loop. Cells an edit wrote hold their Variant.
class RowStore {
public:
    RowStore() = default;
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;
    ~RowStore() { reset(0); }
    void reset(int columns);
    void clear() { reset(0); }
    int size() const { return rows_; }
    bool empty() const { return rows_ == 0; }
    void appendFrom(sqlite3_stmt* s); // the statement's current row
    void append(const std::vector<rt::Variant>& row);
    void setRow(int r, const std::vector<rt::Variant>& row);
    void set(int r, int c, const rt::Variant& v);
    rt::Variant get(int r, int c, int kind) const;

private:
    static constexpr quint8 kVariantCell = 0xFF;
    struct Cell {
        union {
            sqlite3_int64 i;
            double d;
            const char* p;
        };
        quint32 len;
        quint8 type; // SQLITE_INTEGER ... SQLITE_NULL, or kVariantCell (i indexes values_)
    };
    // Fixed-size chunks that never move: growing one array would copy all
    // rows again and again, and freshly mapped pages cost more than the copy.
    static constexpr int kCellShift = 12;
    static constexpr size_t kBlock = 64 * 1024;
    Cell& cell(size_t i) const {
        return reinterpret_cast<Cell*>(cells_[i >> kCellShift].get())[i & ((size_t{1} << kCellShift) - 1)];
    }
    Cell& newCell();
    const char* keep(const void* data, size_t n);
    std::vector<std::unique_ptr<char[]>> cells_;  // 1 << kCellShift cells each
    size_t used_ = 0;                             // cells
    std::vector<std::unique_ptr<char[]>> blocks_; // kBlock bytes each
    std::vector<std::unique_ptr<char[]>> large_;  // one long value each
    size_t blockFree_ = 0;
    char* blockAt_ = nullptr;
    std::vector<rt::Variant> values_;
    int cols_ = 0;
    int rows_ = 0;
};

// State of one recordset. Forward-only recordsets read from their statement;
// the others hold their rows (with a hidden key column when updatable).
struct RsCore : std::enable_shared_from_this<RsCore> {
    std::shared_ptr<DbCore> db;
    int type = dbOpenDynaset;
    int options = 0;
    QString source; // as given
    QString sql;    // SQLite text of the rows
    QList<int> dateItems;
    Params params;
    bool closed = false;
    bool readOnly = true;
    // forward-only
    Stmt stmt;
    bool fwdEof = true;
    int fwdCount = 0;
    // held rows
    RowStore rows;
    std::vector<char> deleted;
    // Live rows, kept on add and delete. A Fenwick tree of the live flags,
    // built at the first delete, answers positions in log time; while no row
    // is deleted, positions are row numbers.
    int live = 0;
    std::vector<int> fenwick;
    int pos = -1;      // current row; -1 before the first, rows.size() after the last
    int keyCols = 0;   // 1 when column 0 is the hidden key
    QString table;     // updatable table or view
    QString keyName;   // "rowid" or the view's key column
    QString rowSql;    // one row by its key (empty: filter the rows' statement)
    int keyField = -1; // visible field that holds the key of a view
    // editing
    int editMode = dbEditNone;
    std::vector<rt::Variant> editRow; // the row as Edit read it
    std::vector<rt::Variant> buffer;
    std::vector<char> changed;
    bool noMatch = false;
    int lastModified = -1;
    // FindFirst evaluator
    QString findCriteria;
    Stmt findStmt;
    Fields fields;

    void open();
    void closeNow();
    void resetStatement();
    void check() const;
    bool held() const { return type != dbOpenForwardOnly; }
    void requireCurrent() const;
    rt::Variant value(int field) const;
    void setValue(int field, const rt::Variant& v);
    void load();
    void step();
    int count() const;
    int liveBefore(int row) const; // live rows above the row
    int kthLive(int k) const;      // row of the k-th live row, 1 <= k <= live
    void appendRow(std::vector<rt::Variant> row);
    void markDeleted(int row);
    void moveTo(int p, int dir);
    bool find(const QString& criteria, int from, int dir);
    bool readRow(const rt::Variant& key, std::vector<rt::Variant>* out);
    void refreshRow(int row, const rt::Variant& key);
    bool unchangedSinceEdit(const std::vector<rt::Variant>& now) const;
};

[[noreturn]] void RaiseSqlite(sqlite3* db, int rc, const QString& sql, const QString& source);
[[noreturn]] void RaiseDao(int number, const QString& description, const QString& source);
void BindVariant(sqlite3_stmt* s, int index, const rt::Variant& v);
rt::Variant ColumnValue(sqlite3_stmt* s, int col, int kind);
// A text column, or an empty string for NULL.
inline QString ColumnText(sqlite3_stmt* s, int c) {
    const unsigned char* t = sqlite3_column_text(s, c);
    return t ? QString::fromUtf8(reinterpret_cast<const char*>(t)) : QString();
}
rt::Variant ValueOf(sqlite3_value* v, int kind); // a function's argument
bool ParseStorageDate(const char* text, int len, double* serial);
void RegisterJetFunctions(sqlite3* db);
// Removes a linked table's record and virtual table; false when the name is no link.
bool DeleteLinkOn(sqlite3* db, const QString& name);
// The virtual-table module of linked tables, on every connection.
void RegisterLinkModule(sqlite3* db);
// Closes the idle ODBC connections of a connection's links: a closed
// database holds no session of a source.
void ReleaseLinkSources(sqlite3* db);

} // namespace dao
