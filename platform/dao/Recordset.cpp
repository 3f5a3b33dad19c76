/*
 * Gives DAO-style recordsets over an SQLite connection. open() decides whether the source is a
 * bare table or query name or a statement to translate, picks the recordset type, and makes the
 * recordset updatable only when the SELECT reads a single table or view; in that case it puts that
 * source's key in front of the select list as column 0. A forward-only recordset steps its
 * statement one row at a time, and every other type loads all rows at once. Loaded rows carry
 * deleted flags and a lazily built Fenwick tree of live rows, which position, rank and moves rely
 * on. Edits go through buffer and changed, and Update re-reads the row by its key and refuses to
 * write when the row no longer matches what Edit read.
 */
#include <QRegularExpression>
#include <algorithm>
#include <cstring>

#include "platform/dao/DaoCore.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace dao {

namespace {

const QString kRecordsetSrc = QStringLiteral("DAO.Recordset");
const QString kSrcField = QStringLiteral("DAO.Field");
// Alias of the key column put first in the select list of an updatable recordset; readRow filters
// on it when there is no rowSql.
const QString kKeyAlias = QStringLiteral("__dao_key__");

[[noreturn]] void noCurrent() { RaiseDao(errNoCurrentRecord, QStringLiteral("No current record."), kRecordsetSrc); }
[[noreturn]] void invalidOp() { RaiseDao(errInvalidOperation, QStringLiteral("Invalid operation."), kRecordsetSrc); }

// A bookmark is the row's index in rows as four bytes in native byte order; SetBookmark reads them
// back the same way and accepts only four-byte values.
QByteArray bookmarkOf(int row) {
    QByteArray b(4, 0);
    std::memcpy(b.data(), &row, 4);
    return b;
}

// True when the source is a single name rather than a statement, with the unbracketed name in
// *name. For example, "[Order Details]" gives "Order Details", "Customers;" gives "Customers", and
// "SELECT * FROM T" gives false.
bool isBareName(const QString& s, QString* name) {
    // Statements have blanks or punctuation; names have neither.
    for (QChar c : s)
        if (c == u' ' || c == u'(' || c == u'=' || c == u'*') {
            QString t = s.trimmed();
            // A blank inside one bracketed name is allowed: the loop stops and the pattern below
            // decides.
            if (t.startsWith(u'[') && t.endsWith(u']') && t.count(u'[') == 1) break;
            return false;
        }
    // Matches either one [bracketed] name or a plain identifier, with an optional trailing
    // semicolon.
    static const QRegularExpression re(QStringLiteral("^\\s*(?:\\[([^\\]]+)\\]|([A-Za-z_][A-Za-z0-9_]*))\\s*;?\\s*$"));
    auto m = re.match(s);
    if (!m.hasMatch()) return false;
    *name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    return true;
}

// The one table or view a SELECT reads, when its rows can be updated.
bool singleSource(const QString& sql, QString* table, int* selectEnd, int* fromEnd) {
    // Captures the select list and a table name that may be followed only by WHERE or ORDER BY.
    // selectEnd is where the list starts, and fromEnd is just past the name (past "]" when
    // bracketed). In "SELECT a FROM [T] WHERE x=1", selectEnd is 7 and fromEnd is 17.
    static const QRegularExpression re(QStringLiteral("^\\s*SELECT\\s+(.*?)\\s+FROM\\s+(?:\\[([^\\]]+)\\]|([A-Za-z_][A-Za-z0-9_]*"
                                                      "))\\s*(?:(WHERE|ORDER\\s+BY)\\b.*)?;?\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
    auto m = re.match(sql);
    if (!m.hasMatch()) return false;
    QString list = m.captured(1);
    static const QRegularExpression bad(QStringLiteral("\\b(DISTINCT|count|max|min|sum|avg|group_concat|total)\\b\\s*\\(?|"
                                                       "\\bUNION\\b|\\bGROUP\\s+BY\\b|\\bJOIN\\b|\\bSELECT\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    // Aggregates, DISTINCT, UNION, GROUP BY, JOIN or a nested SELECT, whether in the list or after
    // it, make the rows not traceable to one source row, so the recordset stays read-only.
    if (bad.match(list).hasMatch() || bad.match(sql.mid(m.capturedEnd(1))).hasMatch()) return false;
    *table = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
    *selectEnd = m.capturedStart(1);
    *fromEnd = m.capturedEnd(2) >= 0 && !m.captured(2).isEmpty() ? m.capturedEnd(2) + 1 : m.capturedEnd(3);
    return true;
}

} // namespace

// ---- RsCore --------------------------------------------------------------------

void RsCore::check() const {
    // Every public operation starts here, so a closed recordset or a closed database raises
    // errObjectClosed instead of touching freed state.
    if (closed || !db || !db->open) RaiseDao(errObjectClosed, QStringLiteral("Object invalid or no longer set."), kRecordsetSrc);
}

// Sets type, readOnly, table, keyName, keyCols, sql and the fields, then reads the first row
// (forward-only) or all rows; it must run once, before any other use of the core.
void RsCore::open() {
    QString name;
    bool bare = isBareName(source, &name);
    // dbForwardOnly in the options overrides whatever type was asked for.
    if (options & dbForwardOnly) type = dbOpenForwardOnly;
    QString objType;
    if (bare) {
        objType = db->objectType(name);
        if (objType.isEmpty())
            RaiseDao(errInputTable, QStringLiteral("The database engine cannot find the input table or query '%1'.").arg(name),
                     kRecordsetSrc);
        // Type 0 means the caller chose none: a table opens as dbOpenTable and anything else as a
        // dynaset. dbOpenTable on something other than a table is refused.
        if (type == 0) type = objType == QLatin1StringView("table") ? dbOpenTable : dbOpenDynaset;
        if (type == dbOpenTable && objType != QLatin1StringView("table")) invalidOp();
        // A bare name is read through a plain SELECT, so singleSource below can recognise it as
        // updatable.
        sql = QStringLiteral("SELECT * FROM [%1]").arg(name);
    } else {
        if (type == dbOpenTable) invalidOp();
        if (type == 0) type = dbOpenDynaset;
        const Translation& t = db->translate(source);
        sql = t.sql;
        dateItems = t.dateItems;
    }
    // An updatable recordset ends up with a non-empty table and keyCols of 1; the edit methods
    // rely on column 0 holding the key.
    readOnly = type == dbOpenSnapshot || type == dbOpenForwardOnly || (options & dbReadOnly) || db->conn->readOnly;
    QString rowsSql = sql;
    if (!readOnly) {
        int selEnd = 0, fromEnd = 0;
        QString tbl;
        // Only the source named in the statement is checked; objType from the bare-name case is
        // reused when there is one.
        if (singleSource(sql, &tbl, &selEnd, &fromEnd)) {
            if (objType.isEmpty()) objType = db->objectType(tbl);
            if (objType == QLatin1StringView("table")) {
                keyName = QStringLiteral("rowid");
            } else if (objType == QLatin1StringView("view")) {
                // A view's rows are identified by its first column (NCDATA: Filename).
                Stmt info = db->prepare(QStringLiteral("SELECT name FROM pragma_table_info(?1) ORDER BY cid LIMIT 1"));
                BindVariant(info.get(), 1, rt::Variant(tbl));
                if (sqlite3_step(info.get()) == SQLITE_ROW)
                    keyName = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 0)));
            }
            if (!keyName.isEmpty()) {
                table = tbl;
                keyCols = 1;
                QString keyExpr = keyName == QLatin1StringView("rowid") ? QStringLiteral("[%1].rowid").arg(tbl)
                                                                        : QStringLiteral("[%1].[%2]").arg(tbl, keyName);
                const QString keyItem = keyExpr + QStringLiteral(" AS ") + kKeyAlias + QStringLiteral(", ");
                // The key item goes right after SELECT, so statement column 0 is the key and each
                // field sits at column index + keyCols.
                rowsSql = sql.left(selEnd) + keyItem + sql.mid(selEnd);
                // One row by its key, from the table itself: a row edited out of the
                // criteria still shows what it holds. Parameters in the list keep the
                // filtered form.
                if (!sql.mid(selEnd, fromEnd - selEnd).contains(u'?'))
                    rowSql = sql.left(selEnd) + keyItem + sql.mid(selEnd, fromEnd - selEnd) + QStringLiteral(" WHERE ") +
                             keyExpr + QStringLiteral(" = ?");
            }
        }
        // No single updatable source was found, so writes are refused with errReadOnly.
        if (table.isEmpty()) readOnly = true;
    }
    sql = rowsSql;
    stmt = db->prepare(sql);
    db->bind(stmt.get(), params);
    sqlite3_stmt* s = stmt.get();
    int n = sqlite3_column_count(s);
    // Field metadata is cached on the connection per prepared statement and rebuilt only when the
    // column count differs; fields is then copied from it below.
    auto& meta = db->conn->meta[s];
    if (!meta || meta->columns != n) {
        meta = std::make_shared<FieldsMeta>();
        meta->columns = n;
        Fields& mf = meta->fields;
        // The key column is skipped. index_ is the position among fields and column_ is the column
        // in the statement and in rows.
        for (int c = keyCols; c < n; ++c) {
            Field f;
            f.index_ = c - keyCols;
            f.column_ = c;
            f.name_ = QString::fromUtf8(sqlite3_column_name(s, c));
            ColumnType ct = ClassifyDecltype(sqlite3_column_decltype(s, c));
            f.kind_ = ct.kind;
            f.type_ = ct.daoType;
            f.size_ = ct.size;
            // stored_ marks columns that come straight from a table column; only these are
            // compared when Update checks for changes by others.
            f.stored_ = sqlite3_column_origin_name(s, c) != nullptr;
            // An untyped column that the translation marked as a date item is shown as a date
            // (dbDate, size 8).
            if (f.kind_ == kNone && dateItems.contains(f.index_)) {
                f.kind_ = kDate;
                f.type_ = dbDate;
                f.size_ = 8;
            }
            // byName_ looks names up case-insensitively through TextKey and byExact_ exactly; with
            // duplicate names the first column wins in both.
            QString key = rt::TextKey(f.name_);
            if (!mf.byName_.contains(key)) mf.byName_.insert(key, f.index_);
            if (!mf.byExact_.contains(f.name_)) mf.byExact_.insert(f.name_, f.index_);
            mf.list_.push_back(f);
        }
    }
    fields = meta->fields;
    for (auto& f : fields.list_) f.rs_ = this;
    // keyField is the field that holds a view's key, used as the key of a row added through
    // AddNew. It stays -1 (or unset) for rowid keys.
    if (keyCols && keyName != QLatin1StringView("rowid")) keyField = fields.IndexOf(keyName);
    if (type == dbOpenForwardOnly) {
        fwdCount = 0;
        // The first row is read now, so EOF is known at once and untyped columns can take a type
        // from it.
        step();
        // Columns without a declared type take the type of their first value.
        for (auto& f : fields.list_)
            if (f.kind_ == kNone && !fwdEof) {
                switch (sqlite3_column_type(s, f.column_)) {
                case SQLITE_INTEGER:
                    f.type_ = dbLong;
                    f.size_ = 4;
                    break;
                case SQLITE_FLOAT:
                    f.type_ = dbDouble;
                    f.size_ = 8;
                    break;
                default: break;
                }
            }
    } else {
        // Every non-forward-only type reads all of its rows into memory here.
        load();
    }
}

// Advances a forward-only read. fwdCount counts the rows read so far and fwdEof marks the end; an
// SQLite error also ends the read and is then raised.
void RsCore::step() {
    int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_ROW) {
        fwdEof = false;
        ++fwdCount;
        return;
    }
    fwdEof = true;
    if (rc != SQLITE_DONE) {
        int ext = sqlite3_extended_errcode(db->conn->db);
        stmt.release();
        RaiseSqlite(db->conn->db, ext, source, kRecordsetSrc);
    }
    stmt.release();
}

void RsCore::load() {
    // Resets the deleted flags, the live count and the Fenwick tree for a fresh set of rows. pos
    // goes back to 0, the first row.
    deleted.clear();
    sqlite3_stmt* s = stmt.get();
    rows.reset(sqlite3_column_count(s));
    // With dbAppendOnly no rows are read, so the recordset shows only the rows added through it.
    if (!(options & dbAppendOnly)) {
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) rows.appendFrom(s);
        if (rc != SQLITE_DONE) {
            int ext = sqlite3_extended_errcode(db->conn->db);
            stmt.release();
            RaiseSqlite(db->conn->db, ext, source, kRecordsetSrc);
        }
    }
    stmt.release();
    deleted.assign(rows.size(), 0);
    live = static_cast<int>(rows.size());
    // An empty tree means no row is deleted; markDeleted builds it on the first delete.
    fenwick.clear();
    // Untyped columns take their Jet type from the first row: integers become dbLong, reals
    // dbDouble, dates dbDate. Any other value leaves the type as it is.
    for (auto& f : fields.list_)
        if (f.kind_ == kNone && !rows.empty()) {
            const rt::Variant v = rows.get(0, f.column_, kNone);
            if (v.Type() == rt::VarType::Long || v.Type() == rt::VarType::LongLong) {
                f.type_ = dbLong;
                f.size_ = 4;
            } else if (v.Type() == rt::VarType::Double) {
                f.type_ = dbDouble;
                f.size_ = 8;
            } else if (v.IsDate()) {
                f.type_ = dbDate;
                f.size_ = 8;
            }
        }
    pos = rows.empty() ? 0 : 0;
}

// Drops the statements and the rows; after this, check() raises errObjectClosed for every call.
void RsCore::closeNow() {
    stmt.release();
    findStmt.release();
    closed = true;
    rows.clear();
    deleted.clear();
    live = 0;
    fenwick.clear();
}

void RsCore::resetStatement() {
    // After a rollback a forward-only read cannot go on.
    if (type == dbOpenForwardOnly && stmt.get()) {
        stmt.release();
        fwdEof = true;
    }
}

// A recordset that holds its rows counts its live rows. A forward-only read counts only the rows
// it has read so far.
int RsCore::count() const { return held() ? live : fwdCount; }

// Returns the number of live rows among rows [0, row). Node i of the tree counts the live rows in
// (i - lowbit(i), i]. For example, with rows 0..3 and row 1 deleted, liveBefore(3) is 2.
int RsCore::liveBefore(int row) const {
    const int n = static_cast<int>(rows.size());
    row = std::clamp(row, 0, n);
    if (fenwick.empty()) return row;
    int sum = 0;
    for (int i = row; i > 0; i -= i & -i) sum += fenwick[i];
    return sum;
}

// Returns the index of the k-th live row (k counts from 1) by descending the tree. With live flags
// 1,0,1,1 the nodes are f1=1, f2=1, f3=1, f4=3, and kthLive(2) passes f2 (at becomes 2, k becomes
// 1) and returns row 2.
int RsCore::kthLive(int k) const {
    // With no deletions, the k-th live row is simply row k-1.
    if (fenwick.empty()) return k - 1;
    const int n = static_cast<int>(rows.size());
    int at = 0;
    int step = 1;
    while (step * 2 <= n) step *= 2;
    for (; step > 0; step /= 2)
        if (at + step <= n && fenwick[at + step] < k) {
            at += step;
            k -= fenwick[at];
        }
    return at; // node at + 1 holds it: row at
}

// Adds a live row at the end; when the tree exists it gets one more node so its rule keeps
// holding.
void RsCore::appendRow(std::vector<rt::Variant> row) {
    rows.append(row);
    deleted.push_back(0);
    ++live;
    if (fenwick.empty()) return;
    // The new node covers the rows (i - lowbit(i), i].
    const int i = static_cast<int>(rows.size());
    // For example, when i is 6 (lowbit 2) the node covers rows 4 and 5: 1 for the new row plus the
    // live count of row 4, computed as liveBefore(5) - liveBefore(4). liveBefore here reads only
    // nodes below i, which already exist.
    fenwick.push_back(1 + liveBefore(i - 1) - liveBefore(i - (i & -i)));
}

// Deleting a row that is already deleted changes nothing, so live is never decremented twice.
void RsCore::markDeleted(int row) {
    if (deleted[row]) return;
    const int n = static_cast<int>(rows.size());
    // Builds the tree in one linear pass: each node adds its own row, then passes its sum to its
    // parent i + lowbit(i).
    if (fenwick.empty()) {
        fenwick.assign(n + 1, 0);
        for (int i = 1; i <= n; ++i) {
            fenwick[i] += deleted[i - 1] ? 0 : 1;
            int j = i + (i & -i);
            if (j <= n) fenwick[j] += fenwick[i];
        }
    }
    deleted[row] = 1;
    --live;
    // Every node whose range covers the row loses one live row.
    for (int i = row + 1; i <= n; i += i & -i) --fenwick[i];
}

// Raises unless a row is current. A forward-only read has a current row until its end. For a
// loaded recordset, positions before or past the rows raise errNoCurrentRecord, and a deleted row
// raises errRecordDeleted.
void RsCore::requireCurrent() const {
    check();
    if (!held()) {
        if (fwdEof) noCurrent();
        return;
    }
    if (pos < 0 || pos >= static_cast<int>(rows.size())) noCurrent();
    if (deleted[pos]) RaiseDao(errRecordDeleted, QStringLiteral("Record is deleted."), kRecordsetSrc);
}

// During AddNew, fields not yet set read Null. During Edit they read the current row, which Edit
// refreshed. Set fields always read the buffer.
rt::Variant RsCore::value(int i) const {
    const Field& f = fields.list_[i];
    if (editMode != dbEditNone) {
        check();
        if (changed[i]) return buffer[i];
        if (editMode == dbEditAdd) return rt::Variant::Null();
    }
    requireCurrent();
    if (!held()) return ColumnValue(stmt.get(), f.column_, f.kind_);
    return rows.get(pos, f.column_, f.kind_);
}

// Stores the converted value in the edit buffer; nothing is written until Update.
void RsCore::setValue(int i, const rt::Variant& v) {
    check();
    if (editMode == dbEditNone)
        RaiseDao(errUpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."), kSrcField);
    buffer[i] = fields.list_[i].Convert(v);
    changed[i] = 1;
}

// p may be -1 (before the first row) or n (after the last row). For example, with rows 0,2,3 live
// and row 1 deleted, moving forward onto row 1 lands on row 2 and moving back onto it lands on row
// 0.
void RsCore::moveTo(int p, int dir) {
    // Skips deleted rows in the direction of the move.
    int n = static_cast<int>(rows.size());
    if (p >= 0 && p < n && deleted[p]) {
        const int before = liveBefore(p);
        if (dir > 0)
            p = before < live ? kthLive(before + 1) : n;
        else
            p = before > 0 ? kthLive(before) : -1;
    }
    if (p < -1) p = -1;
    if (p > n) p = n;
    pos = p;
}

// Reads the row with this key as it is in the database now, in the same layout as rows (key column
// first). Returns false when no row has the key.
bool RsCore::readRow(const rt::Variant& key, std::vector<rt::Variant>* out) {
    Stmt st;
    if (!rowSql.isEmpty()) {
        st = db->prepare(rowSql);
    } else {
        // Without rowSql the whole statement is filtered on the key alias, so its parameters are
        // bound again and the key takes the last placeholder.
        st = db->prepare(QStringLiteral("SELECT * FROM (%1) WHERE %2 = ?").arg(sql, kKeyAlias));
        db->bind(st.get(), params, false);
    }
    BindVariant(st.get(), sqlite3_bind_parameter_count(st.get()), key);
    int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW) {
        if (rc == SQLITE_DONE) return false;
        int ext = sqlite3_extended_errcode(db->conn->db);
        st.release();
        RaiseSqlite(db->conn->db, ext, source, QStringLiteral("DAO.Recordset"));
    }
    const int n = sqlite3_column_count(st.get());
    // Columns the statement lacks stay Null, so out always has keyCols + field count entries.
    out->assign(keyCols + fields.Count(), rt::Variant::Null());
    for (int c = 0; c < n && c < static_cast<int>(out->size()); ++c)
        (*out)[c] = ColumnValue(st.get(), c, c < keyCols ? kNone : fields.list_[c - keyCols].kind_);
    return true;
}

// When the row is no longer found, the cached row is left as it was.
void RsCore::refreshRow(int row, const rt::Variant& key) {
    std::vector<rt::Variant> fresh;
    if (readRow(key, &fresh)) rows.setRow(row, fresh);
}

// True when the key and every stored column still hold what Edit read.
bool RsCore::unchangedSinceEdit(const std::vector<rt::Variant>& now) const {
    // Values match only when their types match. Strings are compared exactly, including case, and
    // floating types, dates and currency by their raw double.
    auto same = [](const rt::Variant& a, const rt::Variant& b) {
        if (a.Type() != b.Type()) return false;
        if (a.IsNull() || a.IsEmpty()) return true;
        if (a.IsString()) return a.RawString() == b.RawString();
        if (a.Type() == rt::VarType::Double || a.IsDate() || a.Type() == rt::VarType::Single || a.Type() == rt::VarType::Currency)
            return a.RawDouble() == b.RawDouble();
        return a == b;
    };
    if (keyCols && !same(now[0], editRow[0])) return false;
    // Stored columns only: an expression such as Now() changes by itself.
    for (const Field& f : fields.list_)
        if (f.stored_ && !same(now[f.column_], editRow[f.column_])) return false;
    return true;
}

// Scans the loaded rows from `from` in steps of dir (1 or -1), skipping deleted rows. The first
// row that meets the criteria becomes current; when none does, pos is unchanged and noMatch is
// set.
bool RsCore::find(const QString& criteria, int from, int dir) {
    check();
    if (!held()) RaiseDao(errNotSupported, QStringLiteral("Operation is not supported for this type of object."), kRecordsetSrc);
    // The criteria statement is prepared once per criteria text and reused while the same text is
    // searched again.
    if (criteria != findCriteria || !findStmt.get()) {
        findStmt.release();
        QStringList cols;
        QSet<QString> seen;
        for (const Field& f : fields.list_) {
            QString k = rt::TextKey(f.name_);
            // Field names that repeat (compared case-insensitively) get the alias __dao_<index>,
            // so the subquery has no clashing columns.
            QString alias = seen.contains(k) ? QStringLiteral("__dao_%1").arg(f.index_) : f.name_;
            seen.insert(k);
            // Text and untyped values compare without case, as Jet criteria do.
            bool text = f.kind_ == kText || f.kind_ == kMemo || f.kind_ == kNone;
            cols << QStringLiteral("?%1%2 AS [%3]")
                        .arg(f.index_ + 1)
                        .arg(text ? QStringLiteral(" COLLATE NOCASE") : QString(), alias);
        }
        Translation t = JetToSqlite(criteria);
        // For example, criteria "Name = 'x'" gives SELECT CASE WHEN (Name = 'x') THEN 1 ELSE 0 END
        // FROM (SELECT ?1 COLLATE NOCASE AS [Name], ?2 AS [Qty]). Each row is bound in turn, and a
        // result of 1 is a match.
        QString q = QStringLiteral("SELECT CASE WHEN (%1) THEN 1 ELSE 0 END FROM (SELECT %2)").arg(t.sql, cols.join(u','));
        try {
            findStmt = db->prepare(q);
        } catch (const rt::Error& e) {
            RaiseDao(errCriteria, QStringLiteral("Syntax error in criteria '%1'. (%2)").arg(criteria, e.Description()),
                     kRecordsetSrc);
        }
        findCriteria = criteria;
    }
    sqlite3_stmt* s = findStmt.get();
    int n = static_cast<int>(rows.size());
    for (int r = from; r >= 0 && r < n; r += dir) {
        if (deleted[r]) continue;
        sqlite3_reset(s);
        for (const Field& f : fields.list_) BindVariant(s, f.index_ + 1, rows.get(r, f.column_, f.kind_));
        int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            if (sqlite3_column_int(s, 0)) {
                sqlite3_reset(s);
                pos = r;
                noMatch = false;
                return true;
            }
        } else {
            int ext = sqlite3_extended_errcode(db->conn->db);
            sqlite3_reset(s);
            RaiseSqlite(db->conn->db, ext, criteria, kRecordsetSrc);
        }
    }
    sqlite3_reset(s);
    noMatch = true;
    return false;
}

// ---- Field and Fields ---------------------------------------------------------

rt::Variant Field::Value() const { return rs_->value(index_); }
// Gives a view of the current text without copying, only for a forward-only read outside an edit.
// It points into SQLite's column buffer, which stays valid only until the statement steps again.
bool Field::TextBytes(QByteArrayView& out) const {
    const RsCore& c = *rs_;
    if (c.editMode != dbEditNone || c.held()) return false;
    c.requireCurrent();
    sqlite3_stmt* s = c.stmt.get();
    // As ColumnValue reads it: a text is the text unless the column is a date.
    if (kind_ == kDate || sqlite3_column_type(s, column_) != SQLITE_TEXT) return false;
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s, column_));
    out = QByteArrayView(t, t ? sqlite3_column_bytes(s, column_) : 0);
    return true;
}
void Field::SetValue(const rt::Variant& v) { rs_->setValue(index_, v); }
rt::Variant Field::Convert(const rt::Variant& v) const {
    // A column the database declares no type for (an expression) takes the value as it is.
    if (kind_ == kNone) return v.IsEmpty() ? rt::Variant::Null() : v;
    return ConvertForField(v, type_, size_, name_);
}

// Indexes from 0 up to Count() - 1; anything outside raises errItemNotFound.
Field& Fields::operator[](int i) {
    if (i < 0 || i >= Count()) RaiseDao(errItemNotFound, QStringLiteral("Item not found in this collection."), kRecordsetSrc);
    return list_[i];
}

// An exact spelling is tried first, then a case-insensitive one, so exact matching decides between
// duplicate names that differ only in case.
Field& Fields::operator[](const QString& name) {
    auto exact = byExact_.constFind(name);
    if (exact != byExact_.constEnd()) return list_[*exact];
    auto it = byName_.find(rt::TextKey(name));
    if (it == byName_.end())
        RaiseDao(errItemNotFound, QStringLiteral("Item not found in this collection. (%1)").arg(name), kRecordsetSrc);
    return list_[*it];
}

bool Fields::Exists(const QString& name) const { return byName_.contains(rt::TextKey(name)); }
int Fields::IndexOf(const QString& name) const { return byName_.value(rt::TextKey(name), -1); }

// ---- Recordset -------------------------------------------------------------------

Recordset::Recordset(std::shared_ptr<RsCore> core) : core_(std::move(core)) {}
// Destroying the Recordset closes its core; the database keeps only a weak pointer to it.
Recordset::~Recordset() {
    if (core_) core_->closeNow();
}

int Recordset::Type() const { return core_->type; }
::dao::Fields& Recordset::GetFields() {
    core_->check();
    return core_->fields;
}

// For a loaded recordset, EOF holds when there are no live rows or pos is past the last row.
bool Recordset::EOF_() const {
    core_->check();
    if (!core_->held()) return core_->fwdEof;
    int n = static_cast<int>(core_->rows.size());
    return core_->count() == 0 || core_->pos >= n;
}

bool Recordset::BOF() const {
    core_->check();
    // A forward-only read is at BOF only when it has never read a row.
    if (!core_->held()) return core_->fwdCount == 0;
    return core_->count() == 0 || core_->pos < 0;
}

void Recordset::MoveFirst() {
    auto& c = *core_;
    c.check();
    if (c.editMode != dbEditNone) CancelUpdate();
    if (!c.held()) {
        // A forward-only read may "move first" only while it is still on its first row; after
        // that, going back is an invalid operation.
        if (c.fwdCount <= 1) {
            if (c.fwdEof) noCurrent();
            return;
        }
        invalidOp();
    }
    if (c.count() == 0) noCurrent();
    c.moveTo(0, 1);
}

void Recordset::MoveLast() {
    auto& c = *core_;
    c.check();
    if (c.editMode != dbEditNone) CancelUpdate();
    if (!c.held()) invalidOp();
    if (c.count() == 0) noCurrent();
    // Starting from the last row and moving backward lands on the last live row.
    c.moveTo(static_cast<int>(c.rows.size()) - 1, -1);
}

void Recordset::MoveNext() {
    auto& c = *core_;
    c.check();
    if (c.editMode != dbEditNone) CancelUpdate();
    if (!c.held()) {
        if (c.fwdEof) noCurrent();
        c.step();
        return;
    }
    if (EOF_()) noCurrent();
    c.moveTo(c.pos + 1, 1);
}

void Recordset::MovePrevious() {
    auto& c = *core_;
    c.check();
    if (!c.held()) invalidOp();
    if (c.editMode != dbEditNone) CancelUpdate();
    if (BOF()) noCurrent();
    c.moveTo(c.pos - 1, -1);
}

void Recordset::Move(int n) {
    if (n == 0) {
        core_->requireCurrent();
        return;
    }
    auto& c = *core_;
    c.check();
    if (!c.held()) {
        for (int i = 0; i < n; ++i) {
            if (EOF_()) break;
            MoveNext();
        }
        if (n < 0 && !BOF()) MovePrevious(); // refused as a backward move
        return;
    }
    // By rank among the live rows, as n single moves would go.
    if (n > 0 ? EOF_() : BOF()) return;
    if (c.editMode != dbEditNone) CancelUpdate();
    if (n > 0) {
        // Moves by rank among live rows. With rows 0,2,3 live, pos 0 and n = 2, the target rank is
        // liveBefore(1) + 2 = 3, which is row 3. A rank past the live count puts pos after the
        // end.
        const long long target = static_cast<long long>(c.liveBefore(c.pos + 1)) + n;
        c.pos = target > c.live ? static_cast<int>(c.rows.size()) : c.kthLive(static_cast<int>(target));
    } else {
        // Backward, with pos 3 and n = -2, the target rank is liveBefore(3) - 2 + 1 = 1, which is
        // row 0. A rank below 1 puts pos before the first row.
        const long long target = static_cast<long long>(c.liveBefore(c.pos)) + n + 1;
        c.pos = target < 1 ? -1 : c.kthLive(static_cast<int>(target));
    }
}

int Recordset::RecordCount() const {
    core_->check();
    return core_->count();
}

int Recordset::AbsolutePosition() const {
    auto& c = *core_;
    c.check();
    if (!c.held())
        RaiseDao(errNotSupported, QStringLiteral("Operation is not supported for this type of object."), kRecordsetSrc);
    // Returns the current row's 0-based rank among live rows, or -1 when there is no current row
    // or it is deleted.
    if (c.pos < 0 || c.pos >= static_cast<int>(c.rows.size()) || c.deleted[c.pos]) return -1;
    return c.liveBefore(c.pos);
}

void Recordset::SetAbsolutePosition(int target) {
    auto& c = *core_;
    c.check();
    if (!c.held())
        RaiseDao(errNotSupported, QStringLiteral("Operation is not supported for this type of object."), kRecordsetSrc);
    if (target < 0 || target >= c.count()) RaiseDao(errInvalidArgument, QStringLiteral("Invalid argument."), kRecordsetSrc);
    // target counts from 0, and kthLive counts from 1.
    c.pos = c.kthLive(target + 1);
}

bool Recordset::Bookmarkable() const { return core_->held(); }

QByteArray Recordset::Bookmark() const {
    auto& c = *core_;
    if (!c.held())
        RaiseDao(errNotSupported, QStringLiteral("Operation is not supported for this type of object."), kRecordsetSrc);
    c.requireCurrent();
    return bookmarkOf(c.pos);
}

void Recordset::SetBookmark(const QByteArray& b) {
    auto& c = *core_;
    c.check();
    if (!c.held())
        RaiseDao(errNotSupported, QStringLiteral("Operation is not supported for this type of object."), kRecordsetSrc);
    int row = -1;
    // Any value whose size is not four bytes leaves row at -1 and is refused as an invalid
    // bookmark.
    if (b.size() == 4) std::memcpy(&row, b.constData(), 4);
    if (row < 0 || row >= static_cast<int>(c.rows.size()))
        RaiseDao(errBookmark, QStringLiteral("Not a valid bookmark."), kRecordsetSrc);
    if (c.deleted[row]) RaiseDao(errRecordDeleted, QStringLiteral("Record is deleted."), kRecordsetSrc);
    if (c.editMode != dbEditNone) CancelUpdate();
    c.pos = row;
}

QByteArray Recordset::LastModified() const {
    // lastModified is the row written by the last Update and stays below 0 until then.
    if (core_->lastModified < 0) noCurrent();
    return bookmarkOf(core_->lastModified);
}

bool Recordset::NoMatch() const { return core_->noMatch; }

void Recordset::FindFirst(const QString& criteria) { core_->find(criteria, 0, 1); }
void Recordset::FindLast(const QString& criteria) { core_->find(criteria, static_cast<int>(core_->rows.size()) - 1, -1); }
void Recordset::FindNext(const QString& criteria) {
    // From BOF the search starts at the first row; otherwise it starts after the current row.
    int from = core_->pos < 0 ? 0 : core_->pos + 1;
    core_->find(criteria, from, 1);
}
void Recordset::FindPrevious(const QString& criteria) {
    int n = static_cast<int>(core_->rows.size());
    // From after the end the search starts at the last row.
    core_->find(criteria, core_->pos >= n ? n - 1 : core_->pos - 1, -1);
}

// Reads up to n rows (all remaining rows when n < 0) from the current row and leaves the recordset
// after the last one read. The array is indexed by field, then row. No rows gives an Empty value.
rt::Variant Recordset::GetRows(int n) {
    auto& c = *core_;
    c.check();
    std::vector<std::vector<rt::Variant>> got;
    int nf = c.fields.Count();
    while ((n < 0 || static_cast<int>(got.size()) < n) && !EOF_()) {
        std::vector<rt::Variant> row(nf);
        for (int i = 0; i < nf; ++i) row[i] = c.value(i);
        got.push_back(std::move(row));
        MoveNext();
    }
    if (got.empty()) return rt::Variant();
    rt::Variant a = rt::Variant::NewArray2(0, nf, 0, static_cast<int>(got.size()));
    auto arr = a.RawArray();
    for (int r = 0; r < static_cast<int>(got.size()); ++r)
        for (int f = 0; f < nf; ++f) arr->At(f, r) = got[r][f];
    return a;
}

bool Recordset::Updatable() const { return !core_->readOnly; }
int Recordset::EditMode() const { return core_->editMode; }

// Only the buffer is reset; rows and pos stay untouched until Update inserts the row.
void Recordset::AddNew() {
    auto& c = *core_;
    c.check();
    if (c.readOnly) RaiseDao(errReadOnly, QStringLiteral("Cannot update. Database or object is read-only."), kRecordsetSrc);
    c.editMode = dbEditAdd;
    c.buffer.assign(c.fields.Count(), rt::Variant::Null());
    c.changed.assign(c.fields.Count(), 0);
}

void Recordset::Edit() {
    auto& c = *core_;
    c.check();
    if (c.readOnly) RaiseDao(errReadOnly, QStringLiteral("Cannot update. Database or object is read-only."), kRecordsetSrc);
    // The edit mode is cleared first, so if the checks below raise, no edit is left pending.
    c.editMode = dbEditNone;
    c.requireCurrent();
    // In a transaction the edit takes the write lock now, as Jet's
    // pessimistic locking does: the row read here is the one Update checks.
    c.db->beginWrite();
    // What the row holds now, not when the recordset was opened; Update
    // writes only while the row still holds it.
    std::vector<rt::Variant> now;
    // The key sits in column 0. A row that is gone in the database is reported as deleted.
    if (!c.readRow(c.rows.get(c.pos, 0, kNone), &now))
        RaiseDao(errRecordDeleted, QStringLiteral("Record is deleted."), kRecordsetSrc);
    c.rows.setRow(c.pos, now);
    c.editRow = std::move(now);
    c.editMode = dbEditInProgress;
    c.buffer.assign(c.fields.Count(), rt::Variant::Null());
    c.changed.assign(c.fields.Count(), 0);
}

void Recordset::CancelUpdate() {
    auto& c = *core_;
    c.check();
    if (c.editMode == dbEditNone)
        RaiseDao(errUpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."), kRecordsetSrc);
    c.editMode = dbEditNone;
}

void Recordset::Update() {
    auto& c = *core_;
    c.check();
    if (c.editMode == dbEditNone)
        RaiseDao(errUpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."), kRecordsetSrc);
    QStringList cols;
    Params vals;
    // Only the fields set during the edit are written.
    for (int i = 0; i < c.fields.Count(); ++i)
        if (c.changed[i]) {
            cols << QStringLiteral("[%1]").arg(c.fields.list_[i].name_);
            vals << c.buffer[i];
        }
    sqlite3* h = c.db->handle();
    c.db->beginWrite();
    if (c.editMode == dbEditAdd) {
        QString q;
        // With no field set, the row gets its default values.
        if (cols.isEmpty())
            q = QStringLiteral("INSERT INTO [%1] DEFAULT VALUES").arg(c.table);
        else {
            QStringList marks;
            for (int i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
            q = QStringLiteral("INSERT INTO [%1] (%2) VALUES (%3)").arg(c.table, cols.join(u','), marks.join(u','));
        }
        Stmt st = c.db->prepare(q);
        c.db->bind(st.get(), vals);
        c.db->stepWrite(st, q);
        // The new row's key is the rowid SQLite just assigned, or the value given for a view's key
        // field, or Null when that field was not set.
        rt::Variant key = c.keyName == QLatin1StringView("rowid")
                              ? rt::Variant(static_cast<long long>(sqlite3_last_insert_rowid(h)))
                              : (c.keyField >= 0 ? c.buffer[c.keyField] : rt::Variant::Null());
        std::vector<rt::Variant> row(c.keyCols + c.fields.Count(), rt::Variant::Null());
        if (c.keyCols) row[0] = key;
        for (int i = 0; i < c.fields.Count(); ++i)
            if (c.changed[i]) row[c.fields.list_[i].column_] = c.buffer[i];
        c.appendRow(std::move(row));
        int added = static_cast<int>(c.rows.size()) - 1;
        // An EOF position stays EOF. For example, with 5 rows and pos 5, the added row is 5 and
        // pos becomes 6.
        if (c.pos >= added) c.pos = added + 1; // stays after the end
        c.editMode = dbEditNone;
        c.lastModified = added;
        // Reads back values the database filled in, such as defaults, when the key is known.
        if (!key.IsNull()) c.refreshRow(added, key);
        return;
    }
    int row = c.pos;
    rt::Variant key = c.rows.get(row, 0, kNone);
    // Check and write as one transaction of our own unless one is open.
    const bool own = sqlite3_get_autocommit(h) != 0;
    if (own) c.db->exec("BEGIN IMMEDIATE", kRecordsetSrc);
    try {
        std::vector<rt::Variant> now;
        // If the row is gone or differs from what Edit read, nothing is written and errDataChanged
        // is raised. When the row still exists, the cached row first takes its current values.
        const bool found = c.readRow(key, &now);
        if (!found || !c.unchangedSinceEdit(now)) {
            if (found) c.rows.setRow(row, now);
            RaiseDao(errDataChanged,
                     QStringLiteral("The database engine stopped the process because you and another user are attempting "
                                    "to change the same data at the same time."),
                     kRecordsetSrc);
        }
        if (!cols.isEmpty()) {
            QStringList sets;
            for (const QString& col : cols) sets << col + QStringLiteral(" = ?");
            // The key is bound after the SET values, at position count + 1.
            QString q = QStringLiteral("UPDATE [%1] SET %2 WHERE [%3] = ?").arg(c.table, sets.join(u','), c.keyName);
            Stmt st = c.db->prepare(q);
            c.db->bind(st.get(), vals, false);
            BindVariant(st.get(), static_cast<int>(vals.size()) + 1, key);
            c.db->stepWrite(st, q);
        }
        if (own) c.db->exec("COMMIT", kRecordsetSrc);
    } catch (...) {
        // The transaction is rolled back only when this method began it and it is still open, and
        // the error is then raised again.
        if (own && !sqlite3_get_autocommit(h)) sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (!cols.isEmpty()) {
        for (int i = 0; i < c.fields.Count(); ++i)
            if (c.changed[i]) c.rows.set(row, c.fields.list_[i].column_, c.buffer[i]);
        // When a view's key field was changed, column 0 takes the new key so refreshRow below
        // finds the row.
        if (c.keyField >= 0 && c.changed[c.keyField]) {
            key = c.buffer[c.keyField];
            c.rows.set(row, 0, key);
        }
    }
    c.editMode = dbEditNone;
    c.editRow.clear();
    c.lastModified = row;
    c.refreshRow(row, key);
}

void Recordset::Delete() {
    auto& c = *core_;
    c.check();
    if (c.readOnly) RaiseDao(errReadOnly, QStringLiteral("Cannot update. Database or object is read-only."), kRecordsetSrc);
    // A pending edit is dropped without raising.
    if (c.editMode != dbEditNone) c.editMode = dbEditNone;
    c.requireCurrent();
    c.db->beginWrite();
    QString q = QStringLiteral("DELETE FROM [%1] WHERE [%2] = ?").arg(c.table, c.keyName);
    Stmt st = c.db->prepare(q);
    // The row is deleted by its key in column 0; pos stays on the deleted row, so reading it
    // raises errRecordDeleted until the next move.
    BindVariant(st.get(), 1, c.rows.get(c.pos, 0, kNone));
    c.db->stepWrite(st, q);
    c.markDeleted(c.pos);
}

// Re-runs the statement with the same parameters, dropping any edit and the cached find statement.
// A loaded recordset reloads all rows and returns to the first; a forward-only read starts again.
void Recordset::Requery() {
    auto& c = *core_;
    c.check();
    c.editMode = dbEditNone;
    c.stmt.release();
    c.findStmt.release();
    c.findCriteria.clear();
    c.stmt = c.db->prepare(c.sql);
    c.db->bind(c.stmt.get(), c.params);
    if (c.held()) {
        c.load();
    } else {
        c.fwdCount = 0;
        c.step();
    }
    c.noMatch = false;
}

void Recordset::Close() { core_->closeNow(); }

// ---- Database::OpenRecordset ---------------------------------------------------

RecordsetPtr Database::OpenRecordset(const QString& source, int type, int options, int lockEdits) {
    // Delegates to the overload that takes parameters, passing none.
    return OpenRecordset(source, Params{}, type, options);
}

RecordsetPtr Database::OpenRecordset(const QString& sql, const Params& params, int type, int options) {
    core_->check();
    auto rc = std::make_shared<RsCore>();
    rc->db = core_;
    rc->type = type;
    rc->options = options;
    rc->source = sql;
    rc->params = params;
    rc->open();
    // Entries whose recordset has been destroyed or closed are removed, so the list does not grow
    // with every open.
    std::erase_if(core_->recordsets, [](const std::weak_ptr<RsCore>& w) {
        auto p = w.lock();
        return !p || p->closed;
    });
    core_->recordsets.push_back(rc);
    return RecordsetPtr(new Recordset(rc));
}

} // namespace dao
