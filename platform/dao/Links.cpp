// Linked tables over platform/odbc: each link is a virtual table in the
// connection's TEMP schema whose rows come from the source as a statement
// reads them.
#include "platform/dao/Links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <mutex>
#include <unordered_map>

#include "platform/dao/DaoCore.h"
#include "platform/odbc/Odbc.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace dao {

namespace {

const QString kLinkSrc = QStringLiteral("DAO.TableDefs");
const char* const kModule = "dao_link";

QString& loginsOverride() {
    static QString p;
    return p;
}

// Wraps a name in brackets and doubles each ']' inside it, so "a]b" becomes [a]]b].
QString bracket(const QString& name) { return u'[' + QString(name).replace(u']', QStringLiteral("]]")) + u']'; }

// A source table as the source takes it: "dbo.Parts" is [dbo].[Parts].
QString sourceName(const QString& table) {
    // Each dot-separated part is bracketed on its own.
    QStringList parts;
    for (const QString& p : table.split(u'.')) parts << bracket(p);
    return parts.join(u'.');
}

// Runs one or more statements with no row callback. On failure it frees SQLite's message and
// raises through RaiseSqlite with the extended code and the SQL text.
void exec(sqlite3* db, const QString& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        sqlite3_free(err);
        RaiseSqlite(db, sqlite3_extended_errcode(db), sql, kLinkSrc);
    }
}

// True only when the main schema has a table named MSysLinks. A failed prepare leaves s null,
// which gives false.
bool hasLinkTable(sqlite3* db) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT 1 FROM main.sqlite_master WHERE type='table' AND name='MSysLinks'", -1, &s, nullptr);
    bool found = s && sqlite3_step(s) == SQLITE_ROW;
    sqlite3_finalize(s);
    return found;
}

// "main", "temp" or "" for the object of that name (any case).
QString objectIn(sqlite3* db, const char* schema, const QString& name) {
    // The schema is spliced into the SQL text, so it must be a literal schema name. The name is
    // bound and compared NOCASE, and the type of the first match is returned.
    sqlite3_stmt* s = nullptr;
    QByteArray sql = QByteArray("SELECT type FROM ") + schema + ".sqlite_master WHERE name = ?1 COLLATE NOCASE";
    sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
    BindVariant(s, 1, rt::Variant(name));
    QString type = s && sqlite3_step(s) == SQLITE_ROW ? ColumnText(s, 0) : QString();
    sqlite3_finalize(s);
    return type;
}

// Steps a writing statement to its end: with count_changes on it answers a row first.
int stepDone(sqlite3_stmt* s) {
    // Returns the last code, which is SQLITE_DONE when the statement ran to its end.
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {}
    return rc;
}

// The key is the hex of the UTF-8 connect text without its password. It holds only hex digits and
// never '=' or a newline, which the line format of readLogins relies on.
QString loginKey(const QString& connect) { return QString::fromLatin1(ConnectWithoutPassword(connect).toUtf8().toHex()); }

// Each line is key=hex(password). A missing or unreadable file gives an empty hash. A line with no
// '=' or starting with '=' is skipped, and so is the empty piece after the last newline.
QHash<QString, QString> readLogins() {
    QHash<QString, QString> out;
    QFile f(SavedLoginsFile());
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        int eq = line.indexOf('=');
        if (eq > 0) out.insert(QString::fromLatin1(line.left(eq)), QString::fromUtf8(QByteArray::fromHex(line.mid(eq + 1))));
    }
    return out;
}

// Rewrites the whole file: an entry with the same key replaces the old password. The folder is
// made and set to 0700 and the file to 0600. QSaveFile writes a temporary file and puts it in
// place only on commit.
void saveLogin(const QString& connect, const QString& password) {
    QHash<QString, QString> all = readLogins();
    all.insert(loginKey(connect), password);
    const QString path = SavedLoginsFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    ::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0700);
    QSaveFile f(path);
    // The mode is set on the temporary file's handle before anything is written to it. A failure
    // here raises before any line is written.
    if (!f.open(QIODevice::WriteOnly) || ::fchmod(f.handle(), 0600) != 0)
        RaiseDao(errCannotOpen, QStringLiteral("Cannot write the saved logins '%1'.").arg(path), kLinkSrc);
    // Keys are already hex, and the value is hex of its UTF-8, so no line can hold a stray '=' or
    // newline.
    for (auto it = all.cbegin(); it != all.cend(); ++it) f.write(it.key().toLatin1() + '=' + it.value().toUtf8().toHex() + '\n');
    // The target file is replaced only when every write succeeded; otherwise the old file stays
    // and an error is raised.
    if (!f.commit()) RaiseDao(errCannotOpen, QStringLiteral("Cannot write the saved logins '%1'.").arg(path), kLinkSrc);
}

// The text unixODBC takes: no "ODBC;" and every value quoted as needed.
QString driverConnect(const QString& connect, const QString& password) {
    QStringList parts;
    bool hasPwd = false;
    // An empty PWD is dropped when a password is given, so that the password is appended at the
    // end instead. A non-empty PWD is kept and wins. Example: "DSN=a;PWD=" with password "x" gives
    // "DSN=a;PWD=x"; "DSN=a;PWD=y" with "x" gives "DSN=a;PWD=y".
    for (const auto& [k, v] : ParseConnect(connect)) {
        bool pwd = k.compare(QLatin1StringView("PWD"), Qt::CaseInsensitive) == 0 ||
                   k.compare(QLatin1StringView("Password"), Qt::CaseInsensitive) == 0;
        if (pwd && v.isEmpty() && !password.isEmpty()) continue;
        hasPwd = hasPwd || pwd;
        parts << k + u'=' + QuoteConnectValue(v);
    }
    if (!hasPwd && !password.isEmpty()) parts << QStringLiteral("PWD=") + QuoteConnectValue(password);
    QString out = parts.join(u';');
    // The SQLite driver reads a whole result into memory before the first
    // row unless told to step: a link hands rows on as they come.
    if (odbc::DriverOf(out).startsWith(QLatin1StringView("SQLite"), Qt::CaseInsensitive) &&
        !out.contains(QLatin1StringView("StepAPI"), Qt::CaseInsensitive))
        out += QStringLiteral(";StepAPI=1");
    return out;
}

// Declared type of a virtual table column for an ADO type. BigInt shares INTEGER with Integer.
// Text columns get NOCASE so SQLite's own compares ignore case. Any type not listed falls back to
// VARCHAR(255) NOCASE, and linkColumn hands such values on as text.
QString declFor(int adoType) {
    switch (adoType) {
    case odbc::adSmallInt: return QStringLiteral("SMALLINT");
    case odbc::adInteger:
    case odbc::adBigInt: return QStringLiteral("INTEGER");
    case odbc::adBoolean: return QStringLiteral("BOOLEAN");
    case odbc::adDouble: return QStringLiteral("DOUBLE");
    case odbc::adDate: return QStringLiteral("DATETIME");
    case odbc::adLongVarChar: return QStringLiteral("LONGTEXT COLLATE NOCASE");
    default: return QStringLiteral("VARCHAR(255) COLLATE NOCASE");
    }
}

// A field as the source reported it when the link was made.
struct LinkField {
    QString name;
    int type = 0; // odbc::DataTypeEnum
};

// A link as recorded, with the source's fields as they were linked.
struct Rec : LinkDef {
    // Empty for links recorded before the Fields column existed; linkConnect then asks the source.
    QList<LinkField> fields;
};

// Only these types are pushed to the source by linkBestIndex; Boolean is left to SQLite.
bool isWholeNumber(int adoType) { return adoType == odbc::adSmallInt || adoType == odbc::adInteger || adoType == odbc::adBigInt; }

// Fields as MSysLinks keeps them: one "type<TAB>name" line each.
QString fieldsText(const QList<LinkField>& fields) {
    QStringList lines;
    for (const LinkField& f : fields) lines << QString::number(f.type) + u'\t' + f.name;
    return lines.join(u'\n');
}

// Reverses fieldsText. The name is everything after the first tab. A line with no tab, or a tab at
// its start, is skipped. A type that is not a number reads as 0 and so takes declFor's default.
QList<LinkField> fieldsOf(const QString& text) {
    QList<LinkField> out;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const int tab = line.indexOf(u'\t');
        if (tab > 0) out << LinkField{line.mid(tab + 1), line.left(tab).toInt()};
    }
    return out;
}

// Only links with dbAttachSavePWD read the saved logins file. The answer is empty when nothing is
// saved under that connect text.
QString passwordOf(const LinkDef& d) {
    if (!(d.attributes & dbAttachSavePWD)) return {};
    return readLogins().value(loginKey(d.connect));
}

// ---- connections of the sources ---------------------------------------------

// What one SQLite connection knows of its links: the records it made virtual
// tables of, and the ODBC connections it opened, reused while the database
// is open (closed when it is given back to the pool).
struct Hub {
    // One ODBC connection with the full connect text it was opened with. While busy, a cursor or
    // describe holds it, so one connection serves one statement at a time.
    struct Source {
        QString connect; // with the password: never shown, never stored
        odbc::Connection cn;
        bool busy = false;
    };
    // Replaced wholesale by syncLinks. linkConnect finds its record here by the virtual table's
    // name.
    QHash<QString, Rec> links;         // by rt::TextKey of the name
    // Pruned by syncLinks to names still recorded. These take precedence over saved logins in
    // passwordFor.
    QHash<QString, QString> passwords; // given to AppendLink in this connection
    // Held by unique_ptr so the Source addresses kept by cursors stay valid as the vector grows.
    std::vector<std::unique_ptr<Source>> sources;

    QString passwordFor(const LinkDef& d) const {
        auto it = passwords.constFind(rt::TextKey(d.name));
        return it != passwords.cend() ? *it : passwordOf(d);
    }
    // An idle connection to the source, opened when there is none.
    Source* take(const QString& connect, bool* reused) {
        for (auto& s : sources)
            if (!s->busy && s->connect == connect && s->cn.IsOpen()) {
                s->busy = true;
                *reused = true;
                return s.get();
            }
        auto s = std::make_unique<Source>();
        s->connect = connect;
        s->cn.Open(connect);
        s->busy = true;
        *reused = false;
        sources.push_back(std::move(s));
        return sources.back().get();
    }
    // Null is allowed, since a cursor may be closed before it ever took a connection.
    void give(Source* s) {
        if (s) s->busy = false;
    }
};

// Both outlive every connection, also one a static closes at exit.
std::mutex& hubsLock() {
    static auto* m = new std::mutex;
    return *m;
}
// Maps each SQLite handle to its Hub: filled by RegisterLinkModule, emptied by dropHub.
std::unordered_map<sqlite3*, Hub*>& hubs() {
    static auto* h = new std::unordered_map<sqlite3*, Hub*>;
    return *h;
}

// Null when the link module was never registered on this handle. The lock is held only for the
// lookup.
Hub* hubOf(sqlite3* db) {
    std::lock_guard<std::mutex> g(hubsLock());
    auto it = hubs().find(db);
    return it == hubs().end() ? nullptr : it->second;
}

// A message that RaiseSqlite turns into the DAO error number.
char* daoMessage(int number, const QString& text) { return sqlite3_mprintf("dao:%d:%s", number, text.toUtf8().constData()); }

// Falls back to the link's name when the connect text has no DSN key.
QString dsnOf(const LinkDef& d) {
    for (const auto& [k, v] : ParseConnect(d.connect))
        if (k.compare(QLatin1StringView("DSN"), Qt::CaseInsensitive) == 0) return v;
    return d.name;
}

// The source's fields of a link, from a query that gives no rows.
QList<LinkField> describe(odbc::Connection& cn, const LinkDef& d) {
    // WHERE 1 = 0 gives no rows, but the cursor still reports the columns and their types.
    odbc::CursorPtr c = cn.OpenCursor(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(sourceName(d.sourceTable)));
    QList<LinkField> out;
    for (int i = 0; i < c->FieldCount(); ++i) out << LinkField{c->FieldAt(i).Name, c->FieldAt(i).Type};
    c->Close();
    // A source table that reports no columns is refused with errInputTable.
    if (out.isEmpty())
        RaiseDao(errInputTable, QStringLiteral("The source table '%1' gives no fields.").arg(d.sourceTable), kLinkSrc);
    return out;
}

// ---- the virtual table ------------------------------------------------------

struct LinkTab {
    // base must stay the first member: SQLite hands back the sqlite3_vtab*, and the code casts it
    // to LinkTab.
    sqlite3_vtab base{};
    Hub* hub = nullptr;
    // A copy of the record at connect time. A later change to MSysLinks reaches SQLite only
    // through a new virtual table made by syncLinks.
    Rec def;
};

struct LinkCursor {
    // As in LinkTab, base comes first for the cast from sqlite3_vtab_cursor*.
    sqlite3_vtab_cursor base{};
    Hub::Source* source = nullptr;
    odbc::CursorPtr rows;
    std::vector<int> columnOf; // field of the link -> column of the query, -1 when not read
    std::vector<int> types;    // of the query's columns
    // A row number counted from 1 in each scan, not a key that stays with a row.
    sqlite3_int64 rowid = 0;
    bool eof = true;
    // The ODBC cursor is closed before the connection is marked idle, so take never hands out a
    // connection with an open result. Calling close again does nothing more.
    void close(Hub* hub) {
        if (rows) rows->Close();
        rows.reset();
        hub->give(source);
        source = nullptr;
        eof = true;
    }
};

// Serves both create and connect. argv[2] is the table name; the stamp argument is not read here.
// The name must be in hub->links, which syncLinks fills before it creates the table.
int linkConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
    Hub* hub = static_cast<Hub*>(aux);
    if (argc < 3) return SQLITE_ERROR;
    const QString name = QString::fromUtf8(argv[2]);
    auto it = hub->links.constFind(rt::TextKey(name));
    // A virtual table created by hand, or one whose record is gone, has no entry here and fails
    // with the DAO number for a missing input table.
    if (it == hub->links.cend()) {
        *err =
            daoMessage(errInputTable, QStringLiteral("The database engine cannot find the input table or query '%1'.").arg(name));
        return SQLITE_ERROR;
    }
    auto tab = std::make_unique<LinkTab>();
    tab->hub = hub;
    tab->def = *it;
    if (tab->def.fields.isEmpty()) {
        // Links recorded before the fields were kept: ask the source.
        try {
            bool reused = false;
            // The connection is given back on both paths. Any rt::Error from take or describe is
            // reported as error 3151 with the DSN.
            Hub::Source* s = hub->take(driverConnect(tab->def.connect, hub->passwordFor(tab->def)), &reused);
            try {
                tab->def.fields = describe(s->cn, tab->def);
            } catch (...) {
                hub->give(s);
                throw;
            }
            hub->give(s);
        } catch (const rt::Error& e) {
            *err =
                daoMessage(3151, QStringLiteral("ODBC--connection to '%1' failed. (%2)").arg(dsnOf(tab->def), e.Description()));
            return SQLITE_ERROR;
        }
    }
    QStringList cols;
    // Columns are declared in field order, so a column number from SQLite is an index into
    // def.fields. SQLite ignores the table name x.
    for (const LinkField& f : tab->def.fields) cols << bracket(f.name) + u' ' + declFor(f.type);
    const QByteArray ddl = QStringLiteral("CREATE TABLE x (%1)").arg(cols.join(QStringLiteral(", "))).toUtf8();
    // On failure tab still owns the LinkTab and frees it.
    const int rc = sqlite3_declare_vtab(db, ddl.constData());
    if (rc != SQLITE_OK) {
        *err = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    *out = &tab.release()->base;
    return SQLITE_OK;
}

int linkDisconnect(sqlite3_vtab* v) {
    // Serves both disconnect and destroy. Nothing is kept outside the LinkTab, so freeing it is
    // all there is to do.
    delete reinterpret_cast<LinkTab*>(v);
    return SQLITE_OK;
}

// Equality on a whole-number field goes to the source (the key fields of a
// join); SQLite checks every constraint again, so a text's compare rule
// stays ours. The fields the statement reads are the only ones fetched.
int linkBestIndex(sqlite3_vtab* v, sqlite3_index_info* info) {
    const LinkTab* tab = reinterpret_cast<LinkTab*>(v);
    QByteArray pushed;
    int n = 0;
    // One bit per column already pushed. Only the first equality on a column is pushed, and
    // columns from 64 up are never pushed.
    quint64 seen = 0;
    // keyHit starts true only when key fields exist, and it stays true only if every key field is
    // among the pushed columns.
    bool keyHit = !tab->def.keyFields.isEmpty();
    QList<int> eqCols;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ || c.iColumn < 0 || c.iColumn >= tab->def.fields.size()) continue;
        if (!isWholeNumber(tab->def.fields[c.iColumn].type) || c.iColumn >= 64 || (seen >> c.iColumn & 1)) continue;
        seen |= quint64{1} << c.iColumn;
        // argvIndex counts from 1 in the same order the column numbers are appended to idxStr, so
        // linkFilter can pair argv[j-1] with part j.
        info->aConstraintUsage[i].argvIndex = ++n;
        info->aConstraintUsage[i].omit = 0;
        pushed += ',' + QByteArray::number(c.iColumn);
        eqCols << c.iColumn;
    }
    for (const QString& k : tab->def.keyFields) {
        bool hit = false;
        for (int c : eqCols) hit = hit || rt::TextEqual(tab->def.fields[c].name, k);
        keyHit = keyHit && hit;
    }
    // idxStr is colUsed in hex, then ",col" for each pushed column. Example: columns 0 and 2 read
    // with equality on column 2 gives colUsed 5 and idxStr "5,2". In SQLite's colUsed, bit 63
    // stands for column 63 and every one above it.
    const QByteArray idx = QByteArray::number(static_cast<qulonglong>(info->colUsed), 16) + pushed;
    info->idxStr = sqlite3_mprintf("%s", idx.constData());
    info->needToFreeIdxStr = 1;
    // linkFilter ignores idxNum and reads everything from idxStr.
    info->idxNum = n;
    // A full scan costs 1e6, a bound key 20, any other pushed equality 1e3. This steers the
    // planner to put the link on the inner side of a join when its key can be bound.
    if (n == 0) {
        info->estimatedCost = 1e6;
        info->estimatedRows = 100000;
    } else if (keyHit) {
        info->estimatedCost = 20;
        info->estimatedRows = 1;
    } else {
        info->estimatedCost = 1e3;
        info->estimatedRows = 100;
    }
    return SQLITE_OK;
}

int linkOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    *out = &(new LinkCursor)->base;
    return SQLITE_OK;
}

int linkClose(sqlite3_vtab_cursor* c) {
    auto* cur = reinterpret_cast<LinkCursor*>(c);
    // The connection is given back to the hub before the cursor is freed.
    cur->close(reinterpret_cast<LinkTab*>(c->pVtab)->hub);
    delete cur;
    return SQLITE_OK;
}

int failRead(sqlite3_vtab* v, const LinkDef& d, const rt::Error& e) {
    // Any earlier message is replaced; SQLite frees zErrMsg after it reports it.
    sqlite3_free(v->zErrMsg);
    v->zErrMsg = daoMessage(3146, QStringLiteral("ODBC--call failed on the link '%1'. (%2)").arg(d.name, e.Description()));
    return SQLITE_ERROR;
}

int linkNext(sqlite3_vtab_cursor* c) {
    auto* cur = reinterpret_cast<LinkCursor*>(c);
    auto* tab = reinterpret_cast<LinkTab*>(c->pVtab);
    try {
        // rowid is counted even on the step that reaches the end.
        cur->eof = !cur->rows->Next();
        ++cur->rowid;
    } catch (const rt::Error& e) {
        // On a read error the cursor is closed at once, so its connection is free for other
        // statements.
        cur->close(tab->hub);
        return failRead(c->pVtab, tab->def, e);
    }
    return SQLITE_OK;
}

int linkFilter(sqlite3_vtab_cursor* c, int, const char* idxStr, int argc, sqlite3_value** argv) {
    auto* cur = reinterpret_cast<LinkCursor*>(c);
    auto* tab = reinterpret_cast<LinkTab*>(c->pVtab);
    const Rec& d = tab->def;
    // xFilter can run again on the same cursor, once per outer row of a join, so any earlier scan
    // is closed first.
    cur->close(tab->hub);
    cur->rowid = 0;
    // A null idxStr gives no used bits and no pushed columns.
    const QList<QByteArray> parts = QByteArray(idxStr ? idxStr : "").split(',');
    const quint64 used = parts.value(0).toULongLong(nullptr, 16);
    const int nf = static_cast<int>(d.fields.size());
    QStringList items;
    cur->columnOf.assign(static_cast<size_t>(nf), -1);
    cur->types.clear();
    for (int i = 0; i < nf; ++i)
        if (used >> std::min(i, 63) & 1) {
            cur->columnOf[static_cast<size_t>(i)] = static_cast<int>(items.size());
            items << bracket(d.fields[i].name);
        }
    // When no field is read, as in count(*), one field is still fetched so each row exists. Its
    // columnOf entry stays -1.
    if (items.isEmpty()) items << bracket(d.fields.value(0).name); // count(*): any one field
    QStringList where;
    QList<odbc::Parameter> params;
    // Pairs each argv value with the column number from idxStr. A value that is not an integer is
    // not sent, and the row check SQLite makes anyway, since omit is 0, filters the rows.
    for (int j = 1; j < parts.size() && j - 1 < argc; ++j) {
        sqlite3_value* a = argv[j - 1];
        if (sqlite3_value_type(a) != SQLITE_INTEGER) continue; // SQLite's own check decides
        where << bracket(d.fields.value(parts[j].toInt()).name) + QStringLiteral(" = ?");
        // Every pushed value is bound as a BigInt input parameter.
        params << odbc::Command::CreateParameter(QString(), odbc::adBigInt, odbc::adParamInput, 0,
                                                 rt::Variant(static_cast<long long>(sqlite3_value_int64(a))));
    }
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(items.join(QStringLiteral(", ")), sourceName(d.sourceTable));
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    const QString connect = driverConnect(d.connect, tab->hub->passwordFor(d));
    // At most two tries: a second one only when the first used a kept connection.
    for (int attempt = 0;; ++attempt) {
        bool reused = false;
        try {
            cur->source = tab->hub->take(connect, &reused);
        } catch (const rt::Error& e) {
            sqlite3_free(c->pVtab->zErrMsg);
            c->pVtab->zErrMsg =
                daoMessage(3151, QStringLiteral("ODBC--connection to '%1' failed. (%2)").arg(dsnOf(d), e.Description()));
            return SQLITE_ERROR;
        }
        try {
            cur->rows = cur->source->cn.OpenCursor(sql, params);
            break;
        } catch (const rt::Error& e) {
            // A kept connection the server has dropped: once more on a new one.
            if (reused && attempt == 0) {
                // The dropped connection is closed and given back; take skips it once it is no
                // longer open and opens a fresh one. It stays in sources until ReleaseLinkSources
                // erases idle entries.
                cur->source->cn.Close();
                cur->close(tab->hub);
                continue;
            }
            cur->close(tab->hub);
            return failRead(c->pVtab, d, e);
        }
    }
    // Types are kept by query column, the same index columnOf gives, not by link field.
    for (int i = 0; i < cur->rows->FieldCount(); ++i) cur->types.push_back(cur->rows->FieldAt(i).Type);
    // Fetches the first row, so an empty result leaves eof true right away.
    return linkNext(c);
}

int linkEof(sqlite3_vtab_cursor* c) { return reinterpret_cast<LinkCursor*>(c)->eof; }

int linkColumn(sqlite3_vtab_cursor* c, sqlite3_context* ctx, int i) {
    auto* cur = reinterpret_cast<LinkCursor*>(c);
    // A field the query did not fetch, or a read past the end, is NULL.
    const int col = i >= 0 && i < static_cast<int>(cur->columnOf.size()) ? cur->columnOf[static_cast<size_t>(i)] : -1;
    if (col < 0 || cur->eof || cur->rows->IsNull(col)) {
        sqlite3_result_null(ctx);
        return SQLITE_OK;
    }
    switch (cur->types[static_cast<size_t>(col)]) {
    case odbc::adSmallInt:
    case odbc::adInteger:
    case odbc::adBigInt:
    // Booleans come through Int and reach SQLite as integers.
    case odbc::adBoolean: sqlite3_result_int64(ctx, cur->rows->Int(col)); break;
    case odbc::adDouble: sqlite3_result_double(ctx, cur->rows->Real(col)); break;
    case odbc::adDate: {
        // The storage form of the file's dates: whole seconds.
        const odbc::DateParts p = cur->rows->Date(col);
        QDateTime t(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
        // Milliseconds round half up: 12:00:00.500 becomes 12:00:01, and addSecs carries over
        // midnight.
        if (p.msec >= 500) t = t.addSecs(1);
        const QByteArray s = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        sqlite3_result_text(ctx, s.constData(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArrayView t = cur->rows->Text(col);
        // A null data pointer becomes an empty string, because SQLite turns a null text pointer
        // into SQL NULL.
        sqlite3_result_text(ctx, t.data() ? t.data() : "", static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    }
    return SQLITE_OK;
}

int linkRowid(sqlite3_vtab_cursor* c, sqlite3_int64* rowid) {
    *rowid = reinterpret_cast<LinkCursor*>(c)->rowid;
    return SQLITE_OK;
}

// Writes would be lost with the connection: a link is read-only.
int linkUpdate(sqlite3_vtab* v, int, sqlite3_value**, sqlite3_int64*) {
    sqlite3_free(v->zErrMsg);
    v->zErrMsg = daoMessage(
        errReadOnly,
        QStringLiteral("Cannot update. Database or object is read-only. (%1)").arg(reinterpret_cast<LinkTab*>(v)->def.name));
    return SQLITE_READONLY;
}

// iVersion 1 means SQLite reads only the first-version members. With xCreate set like xConnect,
// CREATE VIRTUAL TABLE makes the tables that syncLinks needs.
sqlite3_module makeModule() {
    sqlite3_module m{};
    m.iVersion = 1;
    m.xCreate = linkConnect;
    m.xConnect = linkConnect;
    m.xBestIndex = linkBestIndex;
    m.xDisconnect = linkDisconnect;
    m.xDestroy = linkDisconnect;
    m.xOpen = linkOpen;
    m.xClose = linkClose;
    m.xFilter = linkFilter;
    m.xNext = linkNext;
    m.xEof = linkEof;
    m.xColumn = linkColumn;
    m.xRowid = linkRowid;
    m.xUpdate = linkUpdate;
    return m;
}

// The destructor SQLite calls when the module goes away or the connection closes. The handle is
// not passed in, so the map entry is found by its value. Deleting the Hub also destroys its
// Sources and their ODBC connections.
void dropHub(void* p) {
    Hub* hub = static_cast<Hub*>(p);
    {
        std::lock_guard<std::mutex> g(hubsLock());
        for (auto it = hubs().begin(); it != hubs().end(); ++it)
            if (it->second == hub) {
                hubs().erase(it);
                break;
            }
    }
    delete hub;
}

// ---- records ------------------------------------------------------------------

QList<Rec> recorded(sqlite3* db, const QString& only = {}) {
    // Only an empty name means every link. Rows come in rowid order.
    QList<Rec> out;
    if (!hasLinkTable(db)) return out;
    sqlite3_stmt* s = nullptr;
    // Files linked before the fields were kept have no column Fields.
    if (sqlite3_prepare_v2(db,
                           "SELECT Name, Connect, SourceTable, Attributes, KeyFields, Fields FROM main.MSysLinks "
                           "WHERE ?1 IS NULL OR Name = ?1 COLLATE NOCASE ORDER BY rowid",
                           -1, &s, nullptr) != SQLITE_OK)
        sqlite3_prepare_v2(db,
                           "SELECT Name, Connect, SourceTable, Attributes, KeyFields, NULL FROM main.MSysLinks "
                           "WHERE ?1 IS NULL OR Name = ?1 COLLATE NOCASE ORDER BY rowid",
                           -1, &s, nullptr);
    // A NULL binding makes "?1 IS NULL" true, which selects every row.
    BindVariant(s, 1, only.isEmpty() ? rt::Variant::Null() : rt::Variant(only));
    while (s && sqlite3_step(s) == SQLITE_ROW) {
        Rec d;
        d.name = ColumnText(s, 0);
        d.connect = ColumnText(s, 1);
        d.sourceTable = ColumnText(s, 2);
        d.attributes = sqlite3_column_int(s, 3);
        d.fields = fieldsOf(ColumnText(s, 5));
        const QString keys = ColumnText(s, 4);
        // Key fields are tab-separated, as SetLinkIndex writes them.
        if (!keys.isEmpty()) d.keyFields = keys.split(u'\t');
        out << d;
    }
    sqlite3_finalize(s);
    return out;
}

// What a link's virtual table is made of; a changed record makes it anew.
QByteArray stampOf(const Rec& d) {
    const QString all =
        QStringList{
            d.name, d.connect, d.sourceTable, QString::number(d.attributes), d.keyFields.join(u'\t'), fieldsText(d.fields)}
            .join(u'\n');
    // 's' plus the first 20 hex digits of SHA-1. It becomes the module argument, so SQLite keeps
    // it in the sql text in temp.sqlite_master, where syncLinks' pattern reads it back.
    return 's' + QCryptographicHash::hash(all.toUtf8(), QCryptographicHash::Sha1).toHex().left(20);
}

// Makes the connection's virtual tables follow MSysLinks: a link added,
// changed or removed by any connection is seen at the next open.
void syncLinks(sqlite3* h) {
    // Without a registered module there are no virtual tables to follow.
    Hub* hub = hubOf(h);
    if (!hub) return;
    const QList<Rec> want = recorded(h);
    QHash<QString, QByteArray> have; // by key: stamp of the virtual table there
    QHash<QString, QString> haveName;
    // The temp schema is read only when some link is recorded or known.
    if (!want.isEmpty() || !hub->links.isEmpty()) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(h, "SELECT name, sql FROM temp.sqlite_master WHERE type = 'table' AND instr(sql, 'dao_link') > 0", -1,
                           &s, nullptr);
        // instr only narrows the rows; only sql ending in "USING dao_link(stamp)" counts as a
        // link's table.
        static const QRegularExpression arg(QStringLiteral("USING\\s+dao_link\\s*\\(\\s*(s[0-9a-f]+)\\s*\\)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            auto m = arg.match(ColumnText(s, 1));
            if (!m.hasMatch()) continue;
            const QString name = ColumnText(s, 0);
            have.insert(rt::TextKey(name), m.captured(1).toLatin1());
            haveName.insert(rt::TextKey(name), name);
        }
        sqlite3_finalize(s);
    }
    QHash<QString, Rec> next;
    for (const Rec& d : want) next.insert(rt::TextKey(d.name), d);
    // Drops each link table whose record is gone or whose stamp changed. Errors are ignored.
    for (auto it = have.cbegin(); it != have.cend(); ++it) {
        auto w = next.constFind(it.key());
        if (w == next.cend() || stampOf(*w) != it.value())
            sqlite3_exec(h, QStringLiteral("DROP TABLE temp.%1").arg(bracket(haveName.value(it.key()))).toUtf8().constData(),
                         nullptr, nullptr, nullptr);
    }
    // Forgets the given passwords of links no longer recorded.
    for (auto it = hub->passwords.begin(); it != hub->passwords.end();)
        it = next.contains(it.key()) ? std::next(it) : hub->passwords.erase(it);
    // Set before the creates below, because CREATE VIRTUAL TABLE calls linkConnect, which reads
    // hub->links.
    hub->links = next;
    for (const Rec& d : want) {
        const QByteArray stamp = stampOf(d);
        if (have.value(rt::TextKey(d.name)) == stamp) continue;
        // A source that cannot be reached leaves only an old link unreadable.
        const QByteArray ddl = QStringLiteral("CREATE VIRTUAL TABLE temp.%1 USING dao_link(%2)")
                                   .arg(bracket(d.name), QString::fromLatin1(stamp))
                                   .toUtf8();
        // Errors are ignored, so a link that cannot be declared has no table until a later sync.
        sqlite3_exec(h, ddl.constData(), nullptr, nullptr, nullptr);
    }
}

} // namespace

// Closes idle connections only; a connection held by an open cursor stays.
void ReleaseLinkSources(sqlite3* db) {
    Hub* hub = hubOf(db);
    if (!hub) return;
    std::erase_if(hub->sources, [](const std::unique_ptr<Hub::Source>& s) { return !s->busy; });
}

// One module value is shared by every connection. The hub goes into the map before registration.
// SQLite calls dropHub even when create_module_v2 fails, and dropHub then removes the entry.
void RegisterLinkModule(sqlite3* db) {
    static const sqlite3_module module = makeModule();
    auto* hub = new Hub;
    {
        std::lock_guard<std::mutex> g(hubsLock());
        hubs()[db] = hub;
    }
    sqlite3_create_module_v2(db, kModule, &module, hub, dropHub);
}

// Keys are trimmed; unbraced values are not. Example: "ODBC;DSN=x;PWD={a;b}}c}" gives DSN "x" and
// PWD "a;b}c".
QList<QPair<QString, QString>> ParseConnect(const QString& connect) {
    QList<QPair<QString, QString>> out;
    QString s = connect;
    if (s.startsWith(QLatin1StringView("ODBC;"), Qt::CaseInsensitive)) s = s.mid(5);
    int i = 0;
    const int n = s.size();
    while (i < n) {
        int eq = s.indexOf(u'=', i);
        int semi = s.indexOf(u';', i);
        if (eq < 0 || (semi >= 0 && semi < eq)) { // a part without "=" is kept as a key
            QString k = s.mid(i, semi < 0 ? n - i : semi - i).trimmed();
            if (!k.isEmpty()) out.append({k, QString()});
            if (semi < 0) break;
            i = semi + 1;
            continue;
        }
        QString key = s.mid(i, eq - i).trimmed();
        i = eq + 1;
        QString value;
        // Inside braces "}}" stands for one '}', and a lone '}' ends the value.
        if (i < n && s[i] == u'{') {
            ++i;
            while (i < n) {
                if (s[i] == u'}') {
                    if (i + 1 < n && s[i + 1] == u'}') {
                        value += u'}';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += s[i++];
            }
            // Any text between the closing brace and the next ';' is dropped.
            int next = s.indexOf(u';', i);
            i = next < 0 ? n : next + 1;
        } else {
            int next = s.indexOf(u';', i);
            value = s.mid(i, next < 0 ? n - i : next - i);
            i = next < 0 ? n : next + 1;
        }
        // A pair with an empty key is dropped.
        if (!key.isEmpty()) out.append({key, value});
    }
    return out;
}

// Reverses the braced form: "a;b}c" becomes "{a;b}}c}". A value without ';', '{' or '}' is left as
// it is.
QString QuoteConnectValue(const QString& value) {
    if (!value.contains(u';') && !value.contains(u'{') && !value.contains(u'}')) return value;
    return u'{' + QString(value).replace(u'}', QStringLiteral("}}")) + u'}';
}

// Rebuilds the text in one form with an "ODBC;" prefix, so equal settings give equal login keys.
QString ConnectWithoutPassword(const QString& connect) {
    QStringList parts;
    for (const auto& [k, v] : ParseConnect(connect)) {
        if (k.compare(QLatin1StringView("PWD"), Qt::CaseInsensitive) == 0 ||
            k.compare(QLatin1StringView("Password"), Qt::CaseInsensitive) == 0)
            continue;
        parts << k + u'=' + QuoteConnectValue(v);
    }
    return QStringLiteral("ODBC;") + parts.join(u';');
}

QString SavedLoginsFile() {
    if (!loginsOverride().isEmpty()) return loginsOverride();
    // Used when no path was set through SetSavedLoginsFile.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/ncsuite/odbc-logins");
}

void SetSavedLoginsFile(const QString& path) { loginsOverride() = path; }

// Checks the arguments, describes the source, writes the record inside a savepoint, then syncs the
// virtual tables. Only after that does it save the login and set the index.
void AppendLink(Database& db, const LinkDef& def) {
    sqlite3* h = db.Handle();
    if (def.name.trimmed().isEmpty())
        RaiseDao(errInvalidArgument, QStringLiteral("Invalid argument: empty link name."), kLinkSrc);
    if (def.sourceTable.trimmed().isEmpty())
        RaiseDao(errInvalidArgument, QStringLiteral("Invalid argument: no source table for '%1'.").arg(def.name), kLinkSrc);
    // Only the main schema is checked; a record of the same name is replaced by the INSERT OR
    // REPLACE below.
    if (!objectIn(h, "main", def.name).isEmpty())
        RaiseDao(errTableExists, QStringLiteral("Table '%1' already exists.").arg(def.name), kLinkSrc);
    Hub* hub = hubOf(h);
    if (!hub) RaiseDao(errReservedError, QStringLiteral("The connection has no link module."), kLinkSrc);
    QString password;
    // If several PWD or Password keys appear, the last one wins.
    for (const auto& [k, v] : ParseConnect(def.connect))
        if (k.compare(QLatin1StringView("PWD"), Qt::CaseInsensitive) == 0 ||
            k.compare(QLatin1StringView("Password"), Qt::CaseInsensitive) == 0)
            password = v;
    Rec stored;
    static_cast<LinkDef&>(stored) = def;
    stored.connect = ConnectWithoutPassword(def.connect);
    // Key fields are written afterwards by SetLinkIndex, which checks them against the described
    // fields.
    stored.keyFields.clear();
    // Connecting and describing the source table first: a refused login or
    // a missing table changes nothing. The connection stays for the reads.
    {
        bool reused = false;
        // The stored connect text has no password; it is passed separately.
        Hub::Source* s = hub->take(driverConnect(stored.connect, password), &reused);
        try {
            stored.fields = describe(s->cn, stored);
        } catch (...) {
            hub->give(s);
            throw;
        }
        hub->give(s);
    }
    try {
        exec(h, QStringLiteral("SAVEPOINT dao_linkdef"));
        exec(h, QStringLiteral(
                    "CREATE TABLE IF NOT EXISTS main.MSysLinks (Name VARCHAR(255) COLLATE NOCASE PRIMARY KEY, "
                    "Connect LONGTEXT, SourceTable VARCHAR(255), Attributes INTEGER, KeyFields LONGTEXT, Fields LONGTEXT)"));
        sqlite3_stmt* s = nullptr;
        // The prepare fails when the table predates the Fields column, and the column is added.
        if (sqlite3_prepare_v2(h, "SELECT Fields FROM main.MSysLinks", -1, &s, nullptr) != SQLITE_OK)
            exec(h, QStringLiteral("ALTER TABLE main.MSysLinks ADD COLUMN Fields LONGTEXT"));
        sqlite3_finalize(s);
        // KeyFields is written as NULL, so replacing a link drops its old index.
        sqlite3_prepare_v2(h,
                           "INSERT OR REPLACE INTO main.MSysLinks (Name, Connect, SourceTable, Attributes, KeyFields, Fields) "
                           "VALUES (?1, ?2, ?3, ?4, NULL, ?5)",
                           -1, &s, nullptr);
        BindVariant(s, 1, rt::Variant(def.name));
        BindVariant(s, 2, rt::Variant(stored.connect));
        BindVariant(s, 3, rt::Variant(def.sourceTable));
        BindVariant(s, 4, rt::Variant(static_cast<int32_t>(def.attributes)));
        BindVariant(s, 5, rt::Variant(fieldsText(stored.fields)));
        int rc = stepDone(s);
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) RaiseSqlite(h, sqlite3_extended_errcode(h), QStringLiteral("MSysLinks"), kLinkSrc);
        exec(h, QStringLiteral("RELEASE dao_linkdef"));
    } catch (...) {
        // Undoes the table creation and the insert, then ends the savepoint.
        sqlite3_exec(h, "ROLLBACK TO dao_linkdef; RELEASE dao_linkdef", nullptr, nullptr, nullptr);
        throw;
    }
    // An empty password removes any older one kept for this name.
    if (!password.isEmpty())
        hub->passwords.insert(rt::TextKey(def.name), password);
    else
        hub->passwords.remove(rt::TextKey(def.name));
    syncLinks(h);
    if ((def.attributes & dbAttachSavePWD) && !password.isEmpty()) saveLogin(stored.connect, password);
    if (!def.keyFields.isEmpty()) SetLinkIndex(db, def.name, def.keyFields);
}

QList<LinkDef> Links(Database& db) {
    QList<LinkDef> out;
    // Each Rec is copied as a LinkDef, without its fields.
    for (const Rec& r : recorded(db.Handle())) out << r;
    return out;
}

bool IsLink(Database& db, const QString& name) { return !recorded(db.Handle(), name).isEmpty(); }

bool DeleteLink(Database& db, const QString& name) { return DeleteLinkOn(db.Handle(), name); }

bool DeleteLinkOn(sqlite3* h, const QString& name) {
    // No record means false, with nothing changed.
    if (recorded(h, name).isEmpty()) return false;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(h, "DELETE FROM main.MSysLinks WHERE Name = ?1 COLLATE NOCASE", -1, &s, nullptr);
    BindVariant(s, 1, rt::Variant(name));
    int rc = stepDone(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) RaiseSqlite(h, sqlite3_extended_errcode(h), QStringLiteral("MSysLinks"), kLinkSrc);
    // The sync drops the link's virtual table.
    syncLinks(h);
    return true;
}

// Names match case-insensitively and are stored as the field spells them: "partid" for a field
// PartID is stored as PartID.
void SetLinkIndex(Database& db, const QString& name, const QStringList& fields) {
    sqlite3* h = db.Handle();
    const QList<Rec> found = recorded(h, name);
    if (found.isEmpty()) RaiseDao(errItemNotFound, QStringLiteral("Item not found in this collection. (%1)").arg(name), kLinkSrc);
    if (fields.isEmpty()) RaiseDao(errInvalidArgument, QStringLiteral("Invalid argument: an index without fields."), kLinkSrc);
    QStringList have;
    for (const LinkField& f : found[0].fields) have << f.name;
    if (have.isEmpty()) {
        // A link recorded without its fields: the virtual table knows them.
        sqlite3_stmt* s = nullptr;
        // Reads the column names of the link's table in the temp schema.
        sqlite3_prepare_v2(h, "SELECT name FROM pragma_table_info(?1, 'temp')", -1, &s, nullptr);
        BindVariant(s, 1, rt::Variant(name));
        while (s && sqlite3_step(s) == SQLITE_ROW) have << ColumnText(s, 0);
        sqlite3_finalize(s);
    }
    QStringList cols;
    for (const QString& f : fields) {
        auto it = std::find_if(have.cbegin(), have.cend(), [&](const QString& h2) { return rt::TextEqual(h2, f); });
        if (it == have.cend())
            RaiseDao(errItemNotFound, QStringLiteral("The field '%1' is no field of the link '%2'.").arg(f, name), kLinkSrc);
        cols << *it;
    }
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(h, "UPDATE main.MSysLinks SET KeyFields = ?2 WHERE Name = ?1 COLLATE NOCASE", -1, &s, nullptr);
    BindVariant(s, 1, rt::Variant(name));
    BindVariant(s, 2, rt::Variant(cols.join(u'\t')));
    int rc = stepDone(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) RaiseSqlite(h, sqlite3_extended_errcode(h), QStringLiteral("MSysLinks"), kLinkSrc);
    // KeyFields is part of the stamp, so the virtual table is made anew and linkBestIndex sees the
    // key.
    syncLinks(h);
}

void RefreshLinks(Database& db) { syncLinks(db.Handle()); }

// Takes only CREATE UNIQUE INDEX on a link and returns false for anything else, leaving it
// untouched. Example: "CREATE UNIQUE INDEX ix ON [Parts] ([PartID], Rev) WITH PRIMARY" sets the
// link Parts to the key PartID and Rev.
bool ExecuteLinkStatement(Database& db, const QString& sql) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*CREATE\\s+UNIQUE\\s+INDEX\\s+(?:\\[[^\\]]*\\]|\\S+)\\s+ON\\s+(\\[(?:[^\\]]|\\]\\])*\\]|[^\\s(\\[]+)"
                       "\\s*\\(([^)]*)\\)\\s*(?:WITH\\s+[A-Za-z ]*)?;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    auto m = re.match(sql);
    if (!m.hasMatch() || !hasLinkTable(db.Handle())) return false;
    auto unbracket = [](QString n) {
        n = n.trimmed();
        // Strips one pair of brackets and undoes doubled ']'.
        if (n.startsWith(u'[') && n.endsWith(u']')) n = n.mid(1, n.size() - 2).replace(QStringLiteral("]]"), QStringLiteral("]"));
        return n;
    };
    const QString link = unbracket(m.captured(1));
    if (!IsLink(db, link)) return false;
    QStringList fields;
    for (const QString& f : m.captured(2).split(u',')) fields << unbracket(f);
    SetLinkIndex(db, link, fields);
    return true;
}

} // namespace dao
