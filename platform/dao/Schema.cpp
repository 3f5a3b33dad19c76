// Table definitions, query definitions and relations read from and written
// to the SQLite schema.
#include <QRegularExpression>

#include "platform/dao/DaoCore.h"
#include "platform/dao/Links.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace dao {

namespace {

// Source name passed with every error this file raises for tables; the query-definition methods
// pass "DAO.QueryDefs" instead.
const QString kSrc = QStringLiteral("DAO.TableDefs");

// Lists the names of schema objects of one type, such as "table" or "view", in sqlite_master rowid
// order, and skips SQLite's own objects whose names begin with "sqlite_" in any case. Count and
// Names of both collections rest on it, so Count runs the query again on each call.
QStringList objects(DbCore& db, const char* type) {
    Stmt st = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ?1 ORDER BY rowid"));
    BindVariant(st.get(), 1, rt::Variant(QString::fromLatin1(type)));
    QStringList out;
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
        QString n = ColumnText(st.get(), 0);
        if (!n.startsWith(QLatin1StringView("sqlite_"), Qt::CaseInsensitive)) out << n;
    }
    return out;
}

// Maps a field's type constant to the column type declared in CREATE TABLE, with NOCASE collation
// on text columns so that comparisons ignore case. Any type not listed falls to VARCHAR, and a
// size of zero or less becomes 255, e.g. size 0 gives "VARCHAR(255) COLLATE NOCASE".
QString declFor(const FieldDef& f) {
    switch (f.type) {
    case dbBoolean: return QStringLiteral("BOOLEAN");
    case dbByte: return QStringLiteral("TINYINT");
    case dbInteger: return QStringLiteral("SMALLINT");
    case dbLong: return QStringLiteral("INTEGER");
    // Currency and Single are declared as DOUBLE, the same as Double.
    case dbCurrency:
    case dbSingle:
    case dbDouble: return QStringLiteral("DOUBLE");
    case dbDate: return QStringLiteral("DATETIME");
    case dbMemo: return QStringLiteral("LONGTEXT COLLATE NOCASE");
    case dbBinary:
    case dbLongBinary: return QStringLiteral("BLOB");
    default: return QStringLiteral("VARCHAR(%1) COLLATE NOCASE").arg(f.size > 0 ? f.size : 255);
    }
}

// Renders a default value as an SQL literal. Null or empty gives NULL, strings are quoted with
// each single quote doubled (O'Brien becomes 'O''Brien'), dates are quoted in the form
// DateToStorage gives, and any other value uses its own string form.
QString literal(const rt::Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return QStringLiteral("NULL");
    if (v.IsString()) return u'\'' + QString(v.RawString()).replace(u'\'', QStringLiteral("''")) + u'\'';
    if (v.IsDate()) return u'\'' + DateToStorage(v.RawDouble()) + u'\'';
    return v.ToString();
}

// Runs the SQL after beginWrite. On failure it frees SQLite's message and raises through
// RaiseSqlite with the extended error code and the SQL text, so callers get an exception rather
// than a return code.
void exec(DbCore& db, const QString& sql) {
    db.beginWrite();
    char* err = nullptr;
    if (sqlite3_exec(db.handle(), sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        sqlite3_free(err);
        RaiseSqlite(db.conn->db, sqlite3_extended_errcode(db.conn->db), sql, kSrc);
    }
}

} // namespace

// Text fields given no positive size get 255 and other types get 0, e.g. (dbText, 0) gives 255 and
// (dbLong, -1) gives 0.
FieldDef& TableDef::CreateField(const QString& name, int type, int size) {
    FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size > 0 ? size : (type == dbText ? 255 : 0);
    fields.push_back(f);
    return fields.back();
}

// A primary index is always stored as unique, whatever the unique argument says.
IndexDef& TableDef::CreateIndex(const QString& name, const QStringList& cols, bool primary, bool unique) {
    indexes.push_back(IndexDef{name, cols, primary, unique || primary});
    return indexes.back();
}

bool TableDef::HasField(const QString& name) const {
    for (const auto& f : fields)
        if (rt::TextEqual(f.name, name)) return true;
    return false;
}

int TableDefs::Count() const { return static_cast<int>(Names().size()); }
QStringList TableDefs::Names() const { return objects(*db_, "table"); }

// Only a table answers true; a view or index with the same name gives false.
bool TableDefs::Exists(const QString& name) const { return db_->objectType(name) == QLatin1StringView("table"); }

TableDef TableDefs::Item(const QString& name) const {
    if (!Exists(name)) RaiseDao(errItemNotFound, QStringLiteral("Item not found in this collection. (%1)").arg(name), kSrc);
    TableDef def;
    Stmt st = db_->prepare(QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1) ORDER BY cid"));
    BindVariant(st.get(), 1, rt::Variant(name));
    QStringList pk;
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
        FieldDef f;
        f.name = ColumnText(st.get(), 0);
        QByteArray decl = ColumnText(st.get(), 1).toUtf8();
        ColumnType ct = ClassifyDecltype(decl.constData());
        f.type = ct.daoType;
        f.size = ct.size;
        f.required = sqlite3_column_int(st.get(), 2) != 0;
        // pk is the column's position in the primary key and 0 for other columns; the key columns
        // are gathered in cid order.
        if (sqlite3_column_int(st.get(), 3) > 0) pk << f.name;
        def.fields << f;
    }
    // Stored name of the table, as created.
    Stmt nm = db_->prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name = ?1 COLLATE NOCASE"));
    BindVariant(nm.get(), 1, rt::Variant(name));
    // Falls back to the name as passed when no row is found.
    def.name = sqlite3_step(nm.get()) == SQLITE_ROW ? ColumnText(nm.get(), 0) : name;
    if (!pk.isEmpty()) def.indexes << IndexDef{QStringLiteral("PrimaryKey"), pk, true, true};
    Stmt ix = db_->prepare(QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(?1)"));
    BindVariant(ix.get(), 1, rt::Variant(name));
    while (sqlite3_step(ix.get()) == SQLITE_ROW) {
        QString origin = ColumnText(ix.get(), 2);
        // Indexes that SQLite made for the PRIMARY KEY are skipped because the PrimaryKey entry
        // above already stands for them; other indexes are kept.
        if (origin == QLatin1StringView("pk")) continue;
        IndexDef d;
        d.name = ColumnText(ix.get(), 0);
        d.unique = sqlite3_column_int(ix.get(), 1) != 0;
        // One statement per index reads its columns in key order.
        Stmt cols = db_->prepare(QStringLiteral("SELECT name FROM pragma_index_info(?1) ORDER BY seqno"));
        BindVariant(cols.get(), 1, rt::Variant(d.name));
        while (sqlite3_step(cols.get()) == SQLITE_ROW) d.fields << ColumnText(cols.get(), 0);
        def.indexes << d;
    }
    return def;
}

// Builds CREATE TABLE from a definition: each field becomes a bracketed column with its declared
// type, NOT NULL when required and a DEFAULT literal when set. Raises errInvalidArgument for a
// missing name or no fields, and errTableExists when an object of any type already has the name.
void TableDefs::Append(const TableDef& def) {
    if (def.name.isEmpty() || def.fields.isEmpty()) RaiseDao(errInvalidArgument, QStringLiteral("Invalid argument."), kSrc);
    if (!db_->objectType(def.name).isEmpty())
        RaiseDao(errTableExists, QStringLiteral("Table '%1' already exists.").arg(def.name), kSrc);
    QStringList cols;
    for (const FieldDef& f : def.fields) {
        QString c = QStringLiteral("[%1] %2").arg(f.name, declFor(f));
        if (f.required) c += QStringLiteral(" NOT NULL");
        if (!f.defaultValue.IsEmpty()) c += QStringLiteral(" DEFAULT ") + literal(f.defaultValue);
        cols << c;
    }
    // Primary indexes become PRIMARY KEY table constraints rather than separate CREATE INDEX
    // statements.
    for (const IndexDef& ix : def.indexes)
        if (ix.primary) {
            QStringList names;
            for (const QString& n : ix.fields) names << QStringLiteral("[%1]").arg(n);
            cols << QStringLiteral("PRIMARY KEY (%1)").arg(names.join(u','));
        }
    // The savepoint makes the table and its indexes one unit: if any CREATE fails, the catch rolls
    // back to it and releases it, so no half-built table stays, and then rethrows the error.
    exec(*db_, QStringLiteral("SAVEPOINT dao_tabledef"));
    try {
        exec(*db_, QStringLiteral("CREATE TABLE [%1] (%2)").arg(def.name, cols.join(QStringLiteral(", "))));
        for (const IndexDef& ix : def.indexes) {
            if (ix.primary) continue;
            QStringList names;
            for (const QString& n : ix.fields) names << QStringLiteral("[%1]").arg(n);
            exec(*db_, QStringLiteral("CREATE %1INDEX [%2] ON [%3] (%4)")
                           .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(), ix.name, def.name, names.join(u',')));
        }
        exec(*db_, QStringLiteral("RELEASE dao_tabledef"));
    } catch (...) {
        // Runs on the raw handle with its result ignored, so a failure here cannot replace the
        // exception being rethrown.
        sqlite3_exec(db_->conn->db, "ROLLBACK TO dao_tabledef; RELEASE dao_tabledef", nullptr, nullptr, nullptr);
        throw;
    }
}

// When DeleteLinkOn handles the name, nothing else is done; otherwise the name must be an existing
// table.
void TableDefs::Delete(const QString& name) {
    if (DeleteLinkOn(db_->handle(), name)) return;
    if (!Exists(name)) RaiseDao(errItemNotFound, QStringLiteral("Item not found in this collection. (%1)").arg(name), kSrc);
    exec(*db_, QStringLiteral("DROP TABLE [%1]").arg(name));
}

int QueryDefs::Count() const { return static_cast<int>(Names().size()); }
QStringList QueryDefs::Names() const { return objects(*db_, "view"); }
bool QueryDefs::Exists(const QString& name) const { return db_->objectType(name) == QLatin1StringView("view"); }

// Finds the view by name ignoring case and keeps its stored spelling. It strips the CREATE VIEW
// ... AS prefix from the stored DDL so that sql_ holds only the query, and keeps the whole DDL
// when the pattern does not match.
QueryDefPtr QueryDefs::Item(const QString& name) const {
    Stmt st = db_->prepare(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='view' AND name = ?1 COLLATE NOCASE"));
    BindVariant(st.get(), 1, rt::Variant(name));
    if (sqlite3_step(st.get()) != SQLITE_ROW)
        RaiseDao(errItemNotFound, QStringLiteral("Item not found in this collection. (%1)").arg(name),
                 QStringLiteral("DAO.QueryDefs"));
    auto q = std::make_shared<QueryDef>();
    q->db_ = db_;
    q->name_ = ColumnText(st.get(), 0);
    QString ddl = ColumnText(st.get(), 1);
    // The statement after "CREATE VIEW name AS".
    static const QRegularExpression re(QStringLiteral("^\\s*CREATE\\s+VIEW\\s+.*?\\s+AS\\s+"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
    auto m = re.match(ddl);
    q->sql_ = m.hasMatch() ? ddl.mid(m.capturedEnd()) : ddl;
    return q;
}

void QueryDefs::Delete(const QString& name) {
    if (!Exists(name))
        RaiseDao(errItemNotFound, QStringLiteral("Item not found in this collection. (%1)").arg(name),
                 QStringLiteral("DAO.QueryDefs"));
    exec(*db_, QStringLiteral("DROP VIEW [%1]").arg(name));
}

QList<Relation> Database::Relations() const {
    QList<Relation> out;
    for (const QString& t : objects(*core_, "table")) {
        Stmt st = core_->prepare(QStringLiteral(
            "SELECT id, \"table\", \"from\", \"to\", on_update, on_delete FROM pragma_foreign_key_list(?1) ORDER BY id, seq"));
        BindVariant(st.get(), 1, rt::Variant(t));
        // Reset for each table, since foreign key ids start again for each table.
        int lastId = -1;
        while (sqlite3_step(st.get()) == SQLITE_ROW) {
            int id = sqlite3_column_int(st.get(), 0);
            if (id != lastId) {
                Relation r;
                r.table = ColumnText(st.get(), 1);
                r.foreignTable = t;
                r.name = r.table + t;
                r.cascadeUpdate = ColumnText(st.get(), 4) == QLatin1StringView("CASCADE");
                r.cascadeDelete = ColumnText(st.get(), 5) == QLatin1StringView("CASCADE");
                out << r;
                lastId = id;
            }
            // "from" is the referencing column and "to" the referenced one.
            out.back().foreignFields << ColumnText(st.get(), 2);
            out.back().fields << ColumnText(st.get(), 3);
        }
    }
    return out;
}

} // namespace dao
