/*
 * Opens SQLite database files for a DAO layer that follows Jet's rules, and maps SQLite's values,
 * results and errors onto DAO types and error numbers. openConn resolves a host path and checks
 * the file. It then reuses an idle pooled connection of the same file and mode, or opens and
 * configures a new one (collation, Jet functions, journal mode, index order); giveBack returns the
 * connection when a DbCore closes. Values go into statements through BindVariant and come back
 * through the shared convert template, which ColumnValue, ValueOf and the chunk-buffered RowStore
 * all use. Stmt reuses prepared statements cached per connection by SQL text. Workspace keeps
 * nested transactions as savepoints dao_1..dao_n on each joined database, and DbCore::beginWrite
 * moves to an immediate transaction before the first write inside them.
 */
#include <sys/stat.h>
#include <sys/vfs.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/dao/DaoCore.h"
#include "platform/dao/Links.h"
#include "platform/fs/Files.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/Platform.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace dao {

namespace {

// Source names carried by each raised DAO error, telling database, workspace and QueryDef failures
// apart.
const QString kSrcDb = QStringLiteral("DAO.Database");
const QString kSrcWs = QStringLiteral("DAO.Workspace");
const QString kSrcQd = QStringLiteral("DAO.QueryDef");

// Set by Engine::SetBusyTimeout; any negative value sends busyTimeout back to the platform
// setting.
int g_busyTimeout = -1; // -1: the platform setting

// Milliseconds SQLite waits on a locked file before it reports busy. Without an override it reads
// the platform value Database/BusyTimeout: " 500 " trims to 500, while a missing, non-numeric or
// negative value such as "-3" gives 2000.
int busyTimeout() {
    if (g_busyTimeout >= 0) return g_busyTimeout;
    bool ok = false;
    int ms = fs::PlatformValue(QStringLiteral("Database"), QStringLiteral("BusyTimeout")).trimmed().toInt(&ok);
    return ok && ms >= 0 ? ms : 2000;
}

// Marks a file whose NOCASE indexes are ordered by our text rule (the
// header's application id, unused by the suite's databases otherwise).
constexpr int kTextRuleMark = 0x4E435431; // "NCT1"

int pragmaInt(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    int v = 0;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) v = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return v;
}

QByteArray pragmaText(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    QByteArray v;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        v = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))).toLower();
    sqlite3_finalize(s);
    return v;
}

// File systems whose locking does not carry the shared memory of
// write-ahead logging; unknown ones count as such.
bool onNetworkFileSystem(const QString& hostPath) {
    struct statfs st;
    // A path that statfs cannot examine is treated as networked, so the caller keeps the rollback
    // journal for it.
    if (::statfs(QFile::encodeName(hostPath).constData(), &st) != 0) return true;
    switch (static_cast<quint32>(st.f_type)) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x5346414F: // AFS
    case 0x73757245: // Coda
    case 0x564C:     // NCP
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x65735546: // FUSE (sshfs and the like)
    case 0x01161970: // GFS2
    case 0x7461636F: // OCFS2
    case 0x0BD00BD0: // Lustre
    case 0x47504653: // GPFS
    case 0x20030528: // OrangeFS
        return true;
    default: return false;
    }
}

// Write-ahead logging lets readers and a writer of other processes work at
// once; on a network file system the rollback journal stays, as it is the
// safe mode there.
void chooseJournal(Conn& c) {
    // The current mode is read first so nothing switches when it is already right; modes other
    // than delete, truncate and persist (memory, off) stay as they are.
    QByteArray mode = pragmaText(c.db, "PRAGMA journal_mode");
    if (onNetworkFileSystem(c.hostPath)) {
        // A file in write-ahead mode that is now on a network share goes back to the rollback
        // journal.
        if (mode == "wal") pragmaText(c.db, "PRAGMA journal_mode = DELETE");
    } else if (mode == "delete" || mode == "truncate" || mode == "persist") {
        pragmaText(c.db, "PRAGMA journal_mode = WAL");
    }
}

// A file written under SQLite's own NOCASE (before, or by another program)
// has its indexes in that order; rebuilt once by ours, or lookups would miss.
void alignTextIndexes(Conn& c) {
    // Already rebuilt under our rule: return without taking any lock.
    if (pragmaInt(c.db, "PRAGMA application_id") == kTextRuleMark) return;
    if (pragmaInt(c.db, "PRAGMA application_id") != 0) return; // another program's mark: not ours to change
    // The mark is read again under the write lock, because another process may have rebuilt and
    // marked the file between the first read and the lock. When the lock is not had within the
    // busy timeout, nothing changes, and the next writable open tries again.
    if (sqlite3_exec(c.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return;
    bool ok = pragmaInt(c.db, "PRAGMA application_id") == kTextRuleMark;
    if (!ok) {
        const QByteArray mark = "PRAGMA application_id = " + QByteArray::number(kTextRuleMark);
        // The mark is written only after REINDEX succeeds, and a rollback undoes both, so a file
        // is never marked without its indexes rebuilt.
        ok = sqlite3_exec(c.db, "REINDEX NOCASE", nullptr, nullptr, nullptr) == SQLITE_OK &&
             sqlite3_exec(c.db, mark.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // A unique index that our rule finds duplicates in stays as it was.
    sqlite3_exec(c.db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
}

// Idle connections by host path, reused by the next OpenDatabase of the file
// (opening a file and reading its schema costs more than the queries of a
// typical record read).
// Database objects kept in statics (an add-in's job database) can close
// after the pool ended at exit: their connections then just close.
bool poolEnded = false; // constant-initialised, never destroyed
// Destroying the pool at exit closes the idle connections and sets poolEnded, after which openConn
// and giveBack leave the pool alone.
struct Pool {
    // A multimap, as several idle connections of one file can wait at once; giveBack keeps at most
    // four per path.
    std::multimap<QString, std::shared_ptr<Conn>> idle;
    ~Pool() {
        idle.clear();
        poolEnded = true;
    }
};
// Built on first use as a function-local static.
Pool& pool() {
    static Pool p;
    return p;
}

// Read-only as Windows sees it (no write bit, or the DOS read-only
// attribute): Jet opens such a file for reading only, for every user. The
// file rewrites refuse it the same way, root too (fs::RewriteFile).
bool writeProtected(const QString& hostPath, const struct stat& st) {
    // Any one of the three write bits counts as writable; only a mode with none of them is
    // protected here.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    int dos = 0;
    // When no DOS attribute bits can be read, the file counts as writable.
    return fs::ReadDosAttribBits(QFile::encodeName(hostPath), &dos) && (dos & fs::AttrReadOnly);
}

// An empty file is no database: SQLite would make it one on the first write
// (a new header, then the journal mode), Jet refuses it. A main file still
// empty beside a write-ahead log with content is a database another program
// is just making.
bool emptyDatabaseFile(const QString& hostPath, const struct stat& st) {
    // A non-empty file is only a candidate; openConn tells a database from other files later by
    // reading the schema.
    if (st.st_size != 0) return false;
    struct stat wal;
    // A missing or empty -wal file leaves the empty main file as no database; a -wal with content
    // means the file is still being made.
    return ::stat(QFile::encodeName(hostPath + QStringLiteral("-wal")).constData(), &wal) != 0 || wal.st_size == 0;
}

// Fills device and inode, which tell the same file apart from a new one at the same path, and
// optionally the whole stat. Returns true only for a regular file, so a directory reports false
// even though its identity is filled in.
bool fileIdentity(const QString& hostPath, quint64* dev, quint64* ino, struct stat* out = nullptr) {
    struct stat st;
    if (::stat(QFile::encodeName(hostPath).constData(), &st) != 0) return false;
    *dev = static_cast<quint64>(st.st_dev);
    *ino = static_cast<quint64>(st.st_ino);
    if (out) *out = st;
    return S_ISREG(st.st_mode);
}

// Jet's text compare for every letter, by the rule of rt::TextCompare. It
// replaces SQLite's NOCASE (A-Z only) on every connection, so the suite's
// schemas, TableDefs and existing files keep their column declarations.
int textCollate(void*, int n1, const void* p1, int n2, const void* p2) {
    const auto* a = static_cast<const unsigned char*>(p1);
    const auto* b = static_cast<const unsigned char*>(p2);
    // Only the common prefix is compared byte by byte; the lengths decide when it is equal.
    const int n = std::min(n1, n2);
    for (int i = 0; i < n; ++i) {
        unsigned c = a[i], d = b[i];
        // The first byte of 0x80 or above in either text sends both remainders to rt::TextCompare,
        // whose answer stands alone because the bytes before are equal up to ASCII case.
        if ((c | d) >= 0x80) {
            // The bytes before are whole ASCII characters in both texts.
            return rt::TextCompare(QString::fromUtf8(reinterpret_cast<const char*>(a + i), n1 - i),
                                   QString::fromUtf8(reinterpret_cast<const char*>(b + i), n2 - i));
        }
        // Example: "abc" against "ABD" folds a/A and b/B to equal, then c < d gives -1.
        if (c == d) continue;
        if (c >= 'A' && c <= 'Z') c += 32;
        if (d >= 'A' && d <= 'Z') d += 32;
        if (c != d) return c < d ? -1 : 1;
    }
    // A text that is a prefix of the other sorts first: "ab" before "abc".
    return n1 == n2 ? 0 : n1 < n2 ? -1 : 1;
}

void configure(sqlite3* db) {
    // Registering under the name NOCASE overrides SQLite's built-in collation on this connection,
    // so existing COLLATE NOCASE declarations use textCollate.
    sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, textCollate, nullptr);
    int off = 0;
    // With double-quoted string literals off in DML and DDL, a double-quoted word is always an
    // identifier and a wrong name fails instead of becoming a text.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, &off);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, &off);
    int on = 1;
    // Foreign keys are enforced, which is where RaiseSqlite's related-record errors come from.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &on);
    // Extended codes let RaiseSqlite tell primary key, unique, foreign key and not-null failures
    // apart.
    sqlite3_extended_result_codes(db, 1);
    // Read again when a pooled connection is handed out, so a later SetBusyTimeout reaches pooled
    // connections too.
    sqlite3_busy_timeout(db, busyTimeout());
    // Statements through the job record's triggers keep a statement journal;
    // in memory it costs a copy instead of a file write.
    sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    // Writes answer the rows they changed, counted as Jet does: the rows of the
    // statement's target, a view's rows through its INSTEAD OF triggers.
    sqlite3_exec(db, "PRAGMA count_changes = ON", nullptr, nullptr, nullptr);
    // Only new connections pass through configure; pooled ones keep what was registered when they
    // were made.
    RegisterJetFunctions(db);
    RegisterLinkModule(db);
}

// Returns a configured connection for a file: an idle pooled one of the same host path, access
// mode and identity, or a new one. It raises DAO errors for a missing, empty, non-database or busy
// file. With create set, the existence, emptiness and write-protection checks and the pool are all
// skipped.
std::shared_ptr<Conn> openConn(const QString& name, bool readOnly, bool create) {
    QString host = fs::HostPath(name);
    quint64 dev = 0, ino = 0;
    struct stat st {};
    bool exists = fileIdentity(host, &dev, &ino, &st);
    // A directory gets "cannot open"; any other missing path gets "file not found".
    if (!create && !exists) {
        if (QFileInfo(host).isDir())
            RaiseDao(errCannotOpen, QStringLiteral("The database engine cannot open the file '%1'.").arg(name), kSrcWs);
        RaiseDao(errFileNotFound, QStringLiteral("Could not find file '%1'.").arg(name), kSrcWs);
    }
    if (!create && emptyDatabaseFile(host, st))
        RaiseDao(errUnrecognizedFormat, QStringLiteral("Unrecognized database format '%1'.").arg(name), kSrcWs);
    // Asking for write access to a protected file quietly gives a read-only connection instead of
    // failing.
    if (!create && !readOnly && writeProtected(host, st)) readOnly = true;
    // Once the pool has ended at exit, every open makes a new connection.
    if (!create && !poolEnded) {
        auto& idle = pool().idle;
        auto range = idle.equal_range(host);
        for (auto it = range.first; it != range.second; ++it) {
            // The mode has to match, since a read-only connection cannot serve a writer and a
            // writer's connection carries its journal setup. Device and inode have to match, so a
            // file replaced at the same path is not served by an old connection.
            if (it->second->readOnly == readOnly && it->second->dev == dev && it->second->ino == ino) {
                auto c = it->second;
                idle.erase(it);
                // A file deleted and made anew can get the same inode.
                int moved = 1;
                // A failing check counts as moved. The entry is already erased, and the taken
                // connection closes when c leaves scope; the sweep below then drops the rest of
                // the path and a new connection is opened.
                if (sqlite3_file_control(c->db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved) break;
                sqlite3_busy_timeout(c->db, busyTimeout());
                return c;
            }
        }
        // Connections of a replaced file are of no use any more.
        for (auto it = idle.begin(); it != idle.end();) {
            if (it->first == host)
                it = idle.erase(it);
            else
                ++it;
        }
    }
    auto c = std::make_shared<Conn>();
    c->hostPath = host;
    c->readOnly = readOnly;
    // NOMUTEX opens the connection without SQLite's per-connection mutex, so one connection must
    // not be used by two threads at once.
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (create) flags |= SQLITE_OPEN_CREATE;
    QByteArray path = QFile::encodeName(host);
    int rc = sqlite3_open_v2(path.constData(), &c->db, flags, nullptr);
    // sqlite3_open_v2 can return a handle even when it fails; closing it here keeps it from
    // staying open.
    if (rc != SQLITE_OK) {
        if (c->db) {
            sqlite3_close_v2(c->db);
            c->db = nullptr;
        }
        // Only the primary code is compared, so the extended CANTOPEN variants give the same
        // error.
        if ((rc & 0xff) == SQLITE_CANTOPEN)
            RaiseDao(errCannotOpen, QStringLiteral("The database engine cannot open the file '%1'.").arg(name), kSrcWs);
        RaiseDao(errReservedError, QStringLiteral("Cannot open '%1' (%2).").arg(name, QString::fromUtf8(sqlite3_errstr(rc))),
                 kSrcWs);
    }
    // Configured before the schema read, so that read already waits out the busy timeout and uses
    // the NOCASE replacement.
    configure(c->db);
    // Reading the schema tells a database from any other file.
    sqlite3_stmt* s = nullptr;
    rc = sqlite3_prepare_v2(c->db, "SELECT count(*) FROM sqlite_master", -1, &s, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(s);
    sqlite3_finalize(s);
    // NOTADB or CORRUPT means the file is not a database and BUSY or LOCKED means another process
    // holds it; anything else goes through RaiseSqlite. On any raise the shared_ptr c is the only
    // owner, so the connection closes.
    if (rc != SQLITE_ROW) {
        int ext = sqlite3_extended_errcode(c->db);
        if ((ext & 0xff) == SQLITE_NOTADB || (ext & 0xff) == SQLITE_CORRUPT)
            RaiseDao(errUnrecognizedFormat, QStringLiteral("Unrecognized database format '%1'.").arg(name), kSrcWs);
        if ((ext & 0xff) == SQLITE_BUSY || (ext & 0xff) == SQLITE_LOCKED)
            RaiseDao(errFileInUse, QStringLiteral("Could not use '%1'; file already in use.").arg(name), kSrcWs);
        RaiseSqlite(c->db, ext, QString(), kSrcWs);
    }
    // A read-only connection changes nothing on disk: no journal switch and no index rebuild.
    if (!readOnly) {
        chooseJournal(*c);
        alignTextIndexes(*c);
    }
    // Identity is read after opening, so a file this call created records its new inode for later
    // pool matching.
    fileIdentity(host, &c->dev, &c->ino);
    return c;
}

// Rolls back an open transaction so the next user starts in autocommit, then releases link
// sources. The connection is then pooled, unless the pool has ended or four connections of the
// path already wait; otherwise it closes when its last reference goes.
void giveBack(std::shared_ptr<Conn> c) {
    if (!c || !c->db) return;
    if (!sqlite3_get_autocommit(c->db)) {
        char* err = nullptr;
        sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, &err);
        sqlite3_free(err);
    }
    ReleaseLinkSources(c->db);
    if (poolEnded) return;
    auto& idle = pool().idle;
    if (idle.count(c->hostPath) >= 4) return;
    idle.emplace(c->hostPath, std::move(c));
}

// True when the trimmed text begins with the word in any case and the word is not followed by a
// letter or digit: "delete from t" and "DELETE" match, "DELETED x" and "Selection" do not.
bool startsWithWord(const QString& s, const char* word) {
    QString t = s.trimmed();
    QLatin1StringView w(word);
    return t.startsWith(w, Qt::CaseInsensitive) && (t.size() == w.size() || !t[w.size()].isLetterOrNumber());
}

} // namespace

// Empties the pool, so each idle connection that nothing else holds closes now.
void CloseIdleConnections() {
    if (!poolEnded) pool().idle.clear();
}

// ---- errors ----------------------------------------------------------------

void RaiseDao(int number, const QString& description, const QString& source) { throw rt::Error(number, description, source); }

// Turns a SQLite failure into a DAO error and always throws. The order counts: messages the Jet
// functions raised on purpose come first, then exact extended codes, then primary codes, and last
// the message texts.
void RaiseSqlite(sqlite3* db, int rc, const QString& sql, const QString& source) {
    QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    int prim = rc & 0xff;
    // A Jet function can fail with the message "dao:<number>:<text>" to raise that exact DAO error
    // through SQLite: "dao:42:Some text" raises 42 with "Some text".
    static const QRegularExpression own(QStringLiteral("^dao:(\\d+):(.*)$"), QRegularExpression::DotMatchesEverythingOption);
    auto m = own.match(msg);
    if (m.hasMatch()) RaiseDao(m.captured(1).toInt(), m.captured(2), source);
    // Compared against the full extended code, so each constraint kind has its own message; other
    // constraint failures fall through to the generic checks.
    switch (rc) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
        RaiseDao(errDuplicateKey,
                 QStringLiteral("The changes you requested to the table were not successful because they would create "
                                "duplicate values in the index, primary key, or relationship. (%1)")
                     .arg(msg),
                 source);
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        // Judged by the statement's first word: a DELETE or UPDATE gets "related records", and any
        // other statement, an INSERT for one, gets "related record required".
        if (startsWithWord(sql, "DELETE") || startsWithWord(sql, "UPDATE"))
            RaiseDao(errRelatedRecords,
                     QStringLiteral("The record cannot be deleted or changed because a related table includes related records."),
                     source);
        RaiseDao(errRelatedRequired, QStringLiteral("You cannot add or change a record because a related record is required."),
                 source);
    case SQLITE_CONSTRAINT_NOTNULL:
        RaiseDao(errNullValue, QStringLiteral("A required field cannot contain a Null value. (%1)").arg(msg), source);
    default: break;
    }
    // Primary codes cover every extended variant of busy, read-only, format and open failures.
    if (prim == SQLITE_BUSY || prim == SQLITE_LOCKED)
        RaiseDao(errLocked, QStringLiteral("Could not update; currently locked."), source);
    if (prim == SQLITE_READONLY) RaiseDao(errReadOnly, QStringLiteral("Cannot update. Database or object is read-only."), source);
    if (prim == SQLITE_NOTADB || prim == SQLITE_CORRUPT)
        RaiseDao(errUnrecognizedFormat, QStringLiteral("Unrecognized database format. (%1)").arg(msg), source);
    if (prim == SQLITE_CANTOPEN)
        RaiseDao(errCannotOpen, QStringLiteral("The database engine cannot open the file. (%1)").arg(msg), source);
    // section(' ', 3) takes the fourth word: "no such table: main.t" gives "main.t".
    if (msg.startsWith(QLatin1StringView("no such table: ")) || msg.startsWith(QLatin1StringView("no such view: ")))
        RaiseDao(
            errInputTable,
            QStringLiteral("The database engine cannot find the input table or query '%1'.").arg(msg.section(u' ', 3).trimmed()),
            source);
    // An unknown column is reported the way Jet reports a name it cannot resolve: as a missing
    // parameter.
    if (msg.startsWith(QLatin1StringView("no such column: ")) || msg.contains(QLatin1StringView("has no column named")))
        RaiseDao(errParameters, QStringLiteral("Too few parameters. Expected 1. (%1)").arg(msg), source);
    if (msg.contains(QLatin1StringView("already exists"))) {
        if (msg.startsWith(QLatin1StringView("table ")))
            RaiseDao(errTableExists, QStringLiteral("Table '%1' already exists.").arg(msg.section(u' ', 1, 1)), source);
        RaiseDao(errObjectExists, QStringLiteral("Object already exists. (%1)").arg(msg), source);
    }
    // Parse and function-call failures all come back as Jet's expression syntax error, quoting the
    // SQL that failed.
    if (msg.contains(QLatin1StringView("syntax error")) || msg.contains(QLatin1StringView("incomplete input")) ||
        msg.startsWith(QLatin1StringView("near ")) || msg.startsWith(QLatin1StringView("no such function")) ||
        msg.startsWith(QLatin1StringView("wrong number of arguments")))
        RaiseDao(errExpression, QStringLiteral("Syntax error in query expression '%1'. (%2)").arg(sql, msg), source);
    if (prim == SQLITE_RANGE || msg.contains(QLatin1StringView("column index out of range")))
        RaiseDao(errParameters, QStringLiteral("Too few parameters. (%1)").arg(msg), source);
    // Anything unmatched keeps SQLite's own message under the reserved error number.
    RaiseDao(errReservedError, msg, source);
}

// ---- values -----------------------------------------------------------------

QString DateToStorage(double serial) {
    // Serial days count from 1899-12-30, and the fraction is the time of day.
    rt::CheckDateSerial(serial);
    // Whole seconds, rounded, so that stored dates compare as text.
    double days = std::floor(serial);
    double frac = std::fabs(serial - days);
    // For a negative serial the day is rounded toward zero and the fraction still counts forward:
    // -1.25 gives the day before the base at 06:00:00, while 2.75 gives day 2 at 18:00:00.
    if (serial < 0) {
        days = std::ceil(serial);
        frac = std::fabs(serial - days);
    }
    qint64 secs = static_cast<qint64>(std::llround(frac * 86400.0));
    // Rounding can reach a whole day: a fraction of 0.9999999 rounds to 86400 seconds and becomes
    // 00:00:00 of the next day, one further from zero.
    if (secs >= 86400) {
        secs -= 86400;
        days += serial < 0 ? -1 : 1;
    }
    QDate d = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), static_cast<int>(secs / 3600),
                  static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
    return QString::fromLatin1(buf);
}

// Converts a value to a field's DAO type. Empty and Null become Null before any type check, and
// each conversion failure is raised again as a DAO conversion error naming the field; text longer
// than the field's size raises "too small".
rt::Variant ConvertForField(const rt::Variant& value, int type, int size, const QString& field) {
    if (value.IsEmpty() || value.IsNull()) return rt::Variant::Null();
    const QString source = QStringLiteral("DAO.Field");
    rt::Variant out;
    try {
        switch (type) {
        case dbBoolean: out = rt::Variant(rt::CBool(value)); break;
        case dbByte: out = rt::Variant::Byte(value.ToByte()); break;
        case dbInteger: out = rt::Variant::Integer(rt::CInt(value)); break;
        case dbLong: out = rt::Variant::Long(rt::CLng(value)); break;
        case dbSingle: {
            const double d = rt::CDbl(value);
            // Only finite values beyond Single's range raise; infinities and NaN go to float as
            // they are.
            if (std::isfinite(d) && std::fabs(d) > 3.402823466e38) rt::Raise(rt::errOverflow);
            out = rt::Variant::Single(static_cast<float>(d));
            break;
        }
        case dbDouble: out = rt::Variant(rt::CDbl(value)); break;
        case dbCurrency: {
            const double d = rt::CDbl(value);
            // The negated comparison makes NaN raise too. The value is rounded to four decimals,
            // so 1.23456 becomes 1.2346.
            if (!(std::fabs(d) <= 922337203685477.5807)) rt::Raise(rt::errOverflow);
            out = rt::Variant::Currency(std::nearbyint(d * 10000.0) / 10000.0);
            break;
        }
        case dbDate: out = rt::Variant::Date(rt::CDate(value)); break;
        case dbText:
        case dbMemo: out = rt::Variant(rt::CStr(value)); break;
        default:
            // Any other type keeps the value as it is; only objects and arrays are refused.
            if (value.IsObject() || value.IsArray()) rt::Raise(rt::errTypeMismatch);
            return value;
        }
    } catch (const rt::Error&) {
        RaiseDao(errConversion,
                 field.isEmpty() ? QStringLiteral("Data type conversion error.")
                                 : QStringLiteral("Data type conversion error. (field '%1')").arg(field),
                 source);
    }
    // Size counts QString characters and applies only to Text, so Memo is unbounded: size 5
    // refuses "abcdef".
    if (type == dbText && size > 0 && out.RawString().size() > size)
        RaiseDao(errFieldTooSmall,
                 QStringLiteral("The field '%1' is too small to accept the amount of data you attempted to add.").arg(field),
                 source);
    return out;
}

// Reads n decimal digits; any other character gives -1, which then fails the range checks of the
// caller.
static int digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

bool ParseStorageDate(const char* t, int len, double* serial) {
    // Only the exact storage forms are accepted: "YYYY-MM-DD" (10 characters) or "YYYY-MM-DD
    // hh:mm:ss" with a space or T (19 characters).
    if (len != 19 && len != 10) return false;
    if (t[4] != '-' || t[7] != '-') return false;
    int y = digits(t, 4), mo = digits(t + 5, 2), d = digits(t + 8, 2);
    int h = 0, mi = 0, s = 0;
    if (len == 19) {
        if ((t[10] != ' ' && t[10] != 'T') || t[13] != ':' || t[16] != ':') return false;
        h = digits(t + 11, 2);
        mi = digits(t + 14, 2);
        s = digits(t + 17, 2);
    }
    // A year below 100 is refused, which also catches -1 from a bad digit.
    if (y < 100 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return false;
    QDate date(y, mo, d);
    // QDate refuses days the month lacks, such as day 31 of a 30-day month.
    if (!date.isValid()) return false;
    double days = static_cast<double>(QDate(1899, 12, 30).daysTo(date));
    double frac = (h * 3600 + mi * 60 + s) / 86400.0;
    *serial = days >= 0 ? days + frac : days - frac;
    return true;
}

// Maps a declared column type to kind, DAO type and size by substring, taking the first branch
// that matches. SMALLINT is tested before INT, and any type with CHAR or TEXT is text before LONG
// can make it an integer. A null or empty declaration gives a default ColumnType.
ColumnType ClassifyDecltype(const char* decl) {
    ColumnType t;
    if (!decl || !*decl) return t;
    QByteArray u = QByteArray(decl).toUpper();
    // Size from the parentheses: "VARCHAR(50)" gives 50; no parentheses or a non-number gives 0.
    auto sizeOf = [&]() {
        int a = u.indexOf('('), b = u.indexOf(')');
        if (a < 0 || b <= a) return 0;
        return u.mid(a + 1, b - a - 1).trimmed().toInt();
    };
    if (u.contains("CHAR") || u.contains("TEXT") || u.contains("CLOB") || u.contains("MEMO") || u.contains("STRING")) {
        int n = sizeOf();
        // "VARCHAR(50)" is Text of 50; "LONGTEXT", "MEMO", "CLOB" and a bare "TEXT" are Memo;
        // "VARCHAR" or "CHAR" without a size is Text of 255.
        if (n > 0 && !u.startsWith("LONG")) {
            t.kind = kText;
            t.daoType = dbText;
            t.size = n;
        } else if (u.startsWith("LONG") || u.contains("MEMO") || u.contains("CLOB") || u == "TEXT") {
            t.kind = kMemo;
            t.daoType = dbMemo;
            t.size = 0;
        } else {
            t.kind = kText;
            t.daoType = dbText;
            t.size = 255;
        }
    } else if (u.contains("DATE") || u.contains("TIME")) {
        t.kind = kDate;
        t.daoType = dbDate;
        t.size = 8;
    } else if (u.contains("BOOL") || u == "BIT" || u.contains("YESNO") || u.contains("LOGICAL")) {
        t.kind = kBool;
        t.daoType = dbBoolean;
        t.size = 1;
    } else if (u.contains("SMALLINT") || u.contains("SHORT") || u.contains("INT16")) {
        t.kind = kInt16;
        t.daoType = dbInteger;
        t.size = 2;
    } else if (u.contains("TINYINT") || u == "BYTE") {
        t.kind = kByte;
        t.daoType = dbByte;
        t.size = 1;
    } else if (u.contains("INT") || u.contains("LONG") || u.contains("COUNTER")) {
        t.kind = kInt32;
        t.daoType = dbLong;
        t.size = 4;
    } else if (u.contains("DOUBLE") || u.contains("REAL") || u.contains("FLOA") || u.contains("NUMERIC") ||
               u.contains("DECIMAL") || u.contains("CURRENCY") || u.contains("SINGLE") || u.contains("NUMBER")) {
        t.kind = kDouble;
        t.daoType = dbDouble;
        t.size = 8;
    } else if (u.contains("BLOB") || u.contains("BINARY")) {
        t.kind = kBlob;
        t.daoType = dbLongBinary;
        t.size = 0;
    }
    return t;
}

// Binds one value at a 1-based parameter index. Integer types bind as int64, Single, Double and
// Currency as double, and dates in their storage text so that stored dates compare as text.
// Strings bind as UTF-16 that SQLite copies; any other type raises a conversion error.
void BindVariant(sqlite3_stmt* s, int i, const rt::Variant& v) {
    using rt::VarType;
    switch (v.Type()) {
    case VarType::Empty:
    case VarType::Null: sqlite3_bind_null(s, i); return;
    case VarType::Boolean:
    case VarType::Integer:
    case VarType::Long:
    case VarType::LongLong:
    case VarType::Byte: sqlite3_bind_int64(s, i, v.RawInt()); return;
    case VarType::Double:
    case VarType::Single:
    case VarType::Currency: sqlite3_bind_double(s, i, v.RawDouble()); return;
    case VarType::Date: {
        QByteArray t = DateToStorage(v.RawDouble()).toLatin1();
        sqlite3_bind_text(s, i, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        return;
    }
    case VarType::String: {
        const QString& t = v.RawString();
        sqlite3_bind_text16(s, i, t.utf16(), static_cast<int>(t.size() * 2), SQLITE_TRANSIENT);
        return;
    }
    default: RaiseDao(errConversion, QStringLiteral("Data type conversion error."), kSrcDb);
    }
}

// A text in the storage form of a date is a Date where the column is declared
// as a date; in an expression's result it is the text it is (Jet's text
// functions give texts). Arguments of the Jet functions read untyped values
// as dates, unless a text function made them (kTextSubtype).
template <typename Get>
static rt::Variant convert(int type, int kind, bool untypedDates, Get&& get) {
    // Get supplies i64, dbl, text, bytes and blob for one value; kind, from ClassifyDecltype,
    // picks the Variant type the declared column calls for.
    switch (type) {
    case SQLITE_NULL: return rt::Variant::Null();
    case SQLITE_INTEGER: {
        sqlite3_int64 i = get.i64();
        switch (kind) {
        case kBool: return rt::Variant(i != 0);
        case kInt16:
            // Values outside the Integer or Byte range fall through to the general integer result
            // instead of failing.
            if (i >= -32768 && i <= 32767) return rt::Variant::Integer(static_cast<int16_t>(i));
            break;
        case kByte:
            if (i >= 0 && i <= 255) return rt::Variant::Byte(static_cast<uint8_t>(i));
            break;
        case kDouble: return rt::Variant(static_cast<double>(i));
        case kDate: return rt::Variant::Date(static_cast<double>(i));
        case kText:
        case kMemo: return rt::Variant(QString::number(i));
        default: break;
        }
        // Values within 32 bits give an int Variant, larger ones a long long.
        if (i >= INT32_MIN && i <= INT32_MAX) return rt::Variant(static_cast<int>(i));
        return rt::Variant(static_cast<long long>(i));
    }
    case SQLITE_FLOAT: {
        double d = get.dbl();
        if (kind == kDate) return rt::Variant::Date(d);
        if (kind == kText || kind == kMemo) return rt::Variant(rt::CStr(rt::Variant(d)));
        if (kind == kBool) return rt::Variant(d != 0);
        return rt::Variant(d);
    }
    case SQLITE_TEXT: {
        const char* t = get.text();
        int n = get.bytes();
        // Untyped values are read as dates only in the exact storage form; declared date columns
        // also try rt::ParseDate on other text.
        if (kind == kDate || (kind == kNone && untypedDates)) {
            double serial;
            if (ParseStorageDate(t, n, &serial)) return rt::Variant::Date(serial);
            if (kind == kDate && rt::ParseDate(QString::fromUtf8(t, n), &serial)) return rt::Variant::Date(serial);
        }
        return rt::Variant(QString::fromUtf8(t, n));
    }
    // Blob bytes map one to one onto characters 0 to 255 through Latin-1.
    default: {
        QByteArray b(static_cast<const char*>(get.blob()), get.bytes());
        return rt::Variant(QString::fromLatin1(b));
    }
    }
}

// Reads a column of the row the statement has just stepped to; untyped text stays text.
rt::Variant ColumnValue(sqlite3_stmt* s, int col, int kind) {
    struct G {
        sqlite3_stmt* s;
        int c;
        sqlite3_int64 i64() { return sqlite3_column_int64(s, c); }
        double dbl() { return sqlite3_column_double(s, c); }
        const char* text() { return reinterpret_cast<const char*>(sqlite3_column_text(s, c)); }
        const void* blob() { return sqlite3_column_blob(s, c); }
        int bytes() { return sqlite3_column_bytes(s, c); }
    } g{s, col};
    return convert(sqlite3_column_type(s, col), kind, false, g);
}

namespace {
// Chunks of closed recordsets, kept for the next one: the rows of a requery or
// of the next scan then land in memory already mapped, which on a virtual
// machine costs a third of a scan otherwise. Bounded to a few MB.
struct ChunkPool {
    // Guards free across take and give.
    std::mutex lock;
    std::vector<std::unique_ptr<char[]>> free;
    static constexpr size_t kKeep = 256; // 16 MB of 64 KB chunks
    // Any pooled chunk is returned whatever size is asked, so every caller asks for the same size,
    // kBlock; a new chunk is left uninitialised.
    std::unique_ptr<char[]> take(size_t size) {
        {
            std::lock_guard<std::mutex> g(lock);
            if (!free.empty()) {
                auto p = std::move(free.back());
                free.pop_back();
                return p;
            }
        }
        return std::make_unique_for_overwrite<char[]>(size);
    }
    template <typename List>
    void give(List& chunks) {
        std::lock_guard<std::mutex> g(lock);
        for (auto& c : chunks)
            if (free.size() < kKeep) free.push_back(std::move(c));
        chunks.clear();
    }
};
ChunkPool& Pool() {
    static ChunkPool* pool = new ChunkPool; // outlives recordsets closed at exit
    return *pool;
}
} // namespace

// Returns the cell and block chunks to the pool and drops large copies and stored Variants, so
// each pointer handed out by keep becomes invalid.
void RowStore::reset(int columns) {
    Pool().give(cells_);
    Pool().give(blocks_);
    large_.clear();
    used_ = 0;
    blockFree_ = 0;
    blockAt_ = nullptr;
    values_.clear();
    cols_ = columns;
    rows_ = 0;
}

RowStore::Cell& RowStore::newCell() {
    // used_ counts cells, and used_ >> kCellShift is the chunk holding the next one; a chunk is
    // added once every existing one is full.
    if ((used_ >> kCellShift) >= cells_.size()) {
        static_assert(sizeof(Cell) << kCellShift == kBlock);
        cells_.push_back(Pool().take(kBlock));
    }
    return cell(used_++);
}

// Copies bytes into the store and returns a pointer that stays valid until reset; zero bytes
// return a static empty text. Pieces over a quarter block get their own allocation. Smaller ones
// are packed into the current block, and a piece that no longer fits starts a new block, leaving
// the old block's tail unused.
const char* RowStore::keep(const void* data, size_t n) {
    if (n == 0) return "";
    char* at;
    if (n > kBlock / 4) {
        large_.push_back(std::make_unique_for_overwrite<char[]>(n));
        at = large_.back().get();
    } else {
        if (n > blockFree_) {
            blocks_.push_back(Pool().take(kBlock));
            blockAt_ = blocks_.back().get();
            blockFree_ = kBlock;
        }
        at = blockAt_;
        blockAt_ += n;
        blockFree_ -= n;
    }
    std::memcpy(at, data, n);
    return at;
}

// Copies the current row column by column, so row r, column c is cell r * cols + c. Text and blob
// bytes are copied because SQLite's pointers are valid only until the next step.
void RowStore::appendFrom(sqlite3_stmt* s) {
    for (int c = 0; c < cols_; ++c) {
        Cell& cell = newCell();
        cell.type = static_cast<quint8>(sqlite3_column_type(s, c));
        cell.len = 0;
        switch (cell.type) {
        case SQLITE_INTEGER: cell.i = sqlite3_column_int64(s, c); break;
        case SQLITE_FLOAT: cell.d = sqlite3_column_double(s, c); break;
        case SQLITE_NULL: cell.p = nullptr; break;
        default: {
            const void* p =
                cell.type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(s, c)) : sqlite3_column_blob(s, c);
            cell.len = static_cast<quint32>(sqlite3_column_bytes(s, c));
            cell.p = keep(p, cell.len);
        }
        }
    }
    ++rows_;
}

void RowStore::append(const std::vector<rt::Variant>& row) {
    // Cells are reserved first so that set finds them for the new row.
    for (int c = 0; c < cols_; ++c) newCell();
    ++rows_;
    setRow(rows_ - 1, row);
}

void RowStore::setRow(int r, const std::vector<rt::Variant>& row) {
    // Missing trailing values become Null; values beyond the column count are ignored.
    for (int c = 0; c < cols_; ++c) set(r, c, c < static_cast<int>(row.size()) ? row[c] : rt::Variant::Null());
}

void RowStore::set(int r, int c, const rt::Variant& v) {
    // The cell keeps an index into values_. Setting a cell again appends a new Variant, and the
    // old one stays until reset.
    Cell& at = cell(static_cast<size_t>(r) * cols_ + c);
    at.type = kVariantCell;
    at.i = static_cast<sqlite3_int64>(values_.size());
    values_.push_back(v);
}

rt::Variant RowStore::get(int r, int c, int kind) const {
    const Cell& at = cell(static_cast<size_t>(r) * cols_ + c);
    // Variant cells come back as stored, whatever kind asks for.
    if (at.type == kVariantCell) return values_[static_cast<size_t>(at.i)];
    struct G {
        const Cell& cell;
        sqlite3_int64 i64() const { return cell.i; }
        double dbl() const { return cell.d; }
        const char* text() const { return cell.p; }
        const void* blob() const { return cell.p; }
        int bytes() const { return static_cast<int>(cell.len); }
    } g{at};
    return convert(at.type, kind, false, g);
}

// Reads a function argument: untyped text in the storage form counts as a date unless its subtype
// says a text function made it.
rt::Variant ValueOf(sqlite3_value* v, int kind) {
    struct G {
        sqlite3_value* v;
        sqlite3_int64 i64() { return sqlite3_value_int64(v); }
        double dbl() { return sqlite3_value_double(v); }
        const char* text() { return reinterpret_cast<const char*>(sqlite3_value_text(v)); }
        const void* blob() { return sqlite3_value_blob(v); }
        int bytes() { return sqlite3_value_bytes(v); }
    } g{v};
    return convert(sqlite3_value_type(v), kind, sqlite3_value_subtype(v) != kTextSubtype, g);
}

// ---- connection and statements ---------------------------------------------

Conn::~Conn() {
    // Cached statements are finalised before the close, so the connection is not kept open by its
    // own statements.
    for (auto& list : idle)
        for (auto* s : list) sqlite3_finalize(s);
    if (db) sqlite3_close_v2(db);
}

Stmt::Stmt(std::shared_ptr<Conn> c, const QString& sql) : conn_(std::move(c)), sql_(sql) {
    // A cached statement for exactly the same SQL text is taken back without preparing again.
    auto it = conn_->idle.find(sql_);
    if (it != conn_->idle.end() && !it->empty()) {
        s_ = it->back();
        it->pop_back();
        --conn_->idleCount;
        return;
    }
    QByteArray utf8 = sql_.toUtf8();
    const char* tail = nullptr;
    int rc =
        sqlite3_prepare_v3(conn_->db, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_PREPARE_PERSISTENT, &s_, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(s_);
        s_ = nullptr;
        RaiseSqlite(conn_->db, sqlite3_extended_errcode(conn_->db), sql_, kSrcDb);
    }
    // Empty or comment-only SQL prepares to no statement.
    if (!s_) RaiseDao(errExpression, QStringLiteral("Invalid SQL statement: '%1'.").arg(sql_), kSrcDb);
    // Only one statement is allowed: trailing semicolons and spaces pass, so "DELETE FROM t;;" is
    // fine, while "DELETE FROM t; DROP TABLE u" raises.
    if (tail) {
        QByteArray rest = QByteArray(tail).trimmed();
        while (rest.startsWith(';')) rest = rest.mid(1).trimmed();
        if (!rest.isEmpty()) {
            sqlite3_finalize(s_);
            s_ = nullptr;
            RaiseDao(errExpression, QStringLiteral("Characters found after end of SQL statement."), kSrcDb);
        }
    }
}

Stmt& Stmt::operator=(Stmt&& o) noexcept {
    if (this != &o) {
        // The statement held before goes back to the cache first.
        release();
        conn_ = std::move(o.conn_);
        sql_ = std::move(o.sql_);
        s_ = o.s_;
        o.s_ = nullptr;
    }
    return *this;
}

// Resets the statement and clears its bindings so the next user starts clean. It then caches the
// statement, at most 128 across all SQL texts of the connection; beyond that it finalises the
// statement and drops its metadata. The connection reference goes either way.
void Stmt::release() {
    if (!s_) return;
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
    if (conn_ && conn_->db && conn_->idleCount < 128) {
        conn_->idle[sql_].push_back(s_);
        ++conn_->idleCount;
    } else {
        if (conn_) conn_->meta.remove(s_);
        sqlite3_finalize(s_);
    }
    s_ = nullptr;
    conn_.reset();
}

DbCore::~DbCore() {
    // A DbCore still open when destroyed gives its connection back.
    if (open) close();
}

sqlite3* DbCore::handle() const {
    check();
    return conn->db;
}

void DbCore::check() const {
    if (!open || !conn) RaiseDao(errObjectClosed, QStringLiteral("Object invalid or no longer set."), kSrcDb);
}

// Caches Jet-to-SQLite translations per connection; once more than 512 are held, the whole cache
// is emptied before the next one is added.
const Translation& DbCore::translate(const QString& jet) {
    check();
    auto it = conn->translations.find(jet);
    if (it != conn->translations.end()) return *it;
    if (conn->translations.size() > 512) conn->translations.clear();
    return *conn->translations.insert(jet, JetToSqlite(jet));
}

Stmt DbCore::prepare(const QString& sqliteText) {
    check();
    return Stmt(conn, sqliteText);
}

// Binds the parameters in order to markers 1..n and ignores any extra. With all set, too few
// raise: 3 markers and 1 value give "Expected 2".
void DbCore::bind(sqlite3_stmt* s, const Params& params, bool all) {
    int n = sqlite3_bind_parameter_count(s);
    for (int i = 0; i < params.size() && i < n; ++i) BindVariant(s, i + 1, params[i]);
    if (all && params.size() < n)
        RaiseDao(errParameters, QStringLiteral("Too few parameters. Expected %1.").arg(n - params.size()), kSrcDb);
}

int DbCore::stepWrite(Stmt& st, const QString& sql) {
    // With count_changes on, a write answers one row "rows inserted" (updated,
    // deleted): the rows of its target, also through a view's triggers.
    sqlite3_stmt* s = st.get();
    // Only writing statements may take their count from the "rows ..." row; a SELECT whose single
    // column has such a name is not taken for a count.
    const bool write = !sqlite3_stmt_readonly(s);
    int counted = -1;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        if (counted < 0 && write && sqlite3_column_count(s) == 1 && std::strncmp(sqlite3_column_name(s, 0), "rows ", 5) == 0)
            counted = sqlite3_column_int(s, 0);
    }
    // The error code is read before release, so resetting the statement cannot change what is
    // reported.
    if (rc != SQLITE_DONE) {
        int ext = sqlite3_extended_errcode(conn->db);
        st.release();
        RaiseSqlite(conn->db, ext, sql, kSrcDb);
    }
    // Without a count row, the connection's change count of the last statement is used.
    return counted >= 0 ? counted : sqlite3_changes(conn->db);
}

void DbCore::exec(const char* sql, const QString& source) {
    // handle() raises first when the database is closed; sqlite3_exec can run several statements.
    if (sqlite3_exec(handle(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        RaiseSqlite(conn->db, sqlite3_extended_errcode(conn->db), QString::fromUtf8(sql), source);
}

// Translates, prepares and binds every parameter, then moves to a write transaction only for a
// statement that writes, and stores the count it reports.
void DbCore::run(const QString& jet, const Params& params) {
    const Translation t = translate(jet);
    Stmt st = prepare(t.sql);
    bind(st.get(), params);
    if (!sqlite3_stmt_readonly(st.get())) beginWrite();
    affected = stepWrite(st, jet);
}

namespace {

// n = 2 gives "SAVEPOINT dao_1;SAVEPOINT dao_2;".
QByteArray savepointsUpTo(int n) {
    QByteArray sql;
    for (int i = 1; i <= n; ++i) sql += "SAVEPOINT dao_" + QByteArray::number(i) + ";";
    return sql;
}

} // namespace

// Inside a DAO transaction the savepoints run a deferred transaction that would take the write
// lock only at the first write. This ends it and begins an immediate one, so the lock is had at
// once. Nothing happens outside a transaction, on a read-only connection, when a write transaction
// is already open, or while any statement is mid-step.
void DbCore::beginWrite() {
    check();
    if (savepoints == 0 || conn->readOnly) return;
    sqlite3* h = conn->db;
    if (sqlite3_txn_state(h, "main") == SQLITE_TXN_WRITE || sqlite3_txn_state(h, "temp") == SQLITE_TXN_WRITE) return;
    // A read still under way (a forward-only recordset in the middle of its
    // rows) would end with the old transaction: SQLite tries to grow it.
    for (sqlite3_stmt* s = sqlite3_next_stmt(h, nullptr); s; s = sqlite3_next_stmt(h, s))
        if (sqlite3_stmt_busy(s)) return;
    // Nothing was written in this transaction yet: ending it loses nothing.
    sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    // began marks the transaction as one this DbCore started, so endTransaction ends it.
    began = false;
    const int rc = sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    const int ext = rc == SQLITE_OK ? SQLITE_OK : sqlite3_extended_errcode(h);
    if (rc == SQLITE_OK) began = true;
    // The DAO levels as they were, on the new transaction or (after a
    // time-out) on a deferred one as before.
    sqlite3_exec(h, savepointsUpTo(savepoints).constData(), nullptr, nullptr, nullptr);
    // Raised only after the savepoints are back, so the DAO levels match the Workspace's count
    // either way.
    if (rc != SQLITE_OK) RaiseSqlite(h, ext, QString(), kSrcWs);
}

void DbCore::endTransaction(bool commit) {
    // Only a transaction begun by beginWrite is ended here; in autocommit there is none left to
    // end.
    if (!began) return;
    began = false;
    sqlite3* h = conn->db;
    if (sqlite3_get_autocommit(h)) return;
    if (sqlite3_exec(h, commit ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK) return;
    const int ext = sqlite3_extended_errcode(h);
    // A failed rollback is left as it is.
    if (!commit) return;
    // Still open (a commit that found readers in the rollback journal's
    // mode): the level stays, so that CommitTrans can be tried again.
    began = true;
    sqlite3_exec(h, "SAVEPOINT dao_1", nullptr, nullptr, nullptr);
    savepoints = 1;
    RaiseSqlite(h, ext, QString(), kSrcWs);
}

// Recordsets close first so their statements are released before the connection goes back; the
// transaction state is cleared, and giveBack rolls back anything still open.
void DbCore::close() {
    if (!open) return;
    for (auto& w : recordsets)
        if (auto r = w.lock()) r->closeNow();
    recordsets.clear();
    open = false;
    savepoints = 0;
    began = false;
    giveBack(std::move(conn));
    conn.reset();
}

// Returns "table" or "view" for a name in main or temp, matched with the NOCASE rule, or an empty
// text when none exists.
QString DbCore::objectType(const QString& n) {
    Stmt st =
        // temp: the rows of linked tables
        prepare(QStringLiteral("SELECT type FROM (SELECT type, name FROM main.sqlite_master UNION ALL SELECT type, name FROM "
                               "temp.sqlite_master) WHERE name = ?1 COLLATE NOCASE AND type IN ('table','view')"));
    BindVariant(st.get(), 1, rt::Variant(n));
    if (sqlite3_step(st.get()) == SQLITE_ROW)
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
    return {};
}

// ---- Database ----------------------------------------------------------------

Database::Database(std::shared_ptr<DbCore> core) : core_(std::move(core)) {}
Database::~Database() = default;

QString Database::Name() const { return core_->name; }
bool Database::IsOpen() const { return core_->open; }
void Database::Close() { core_->close(); }
sqlite3* Database::Handle() const { return core_->handle(); }
int Database::RecordsAffected() const { return core_->affected; }

void Database::Execute(const QString& sql, int options) { Execute(sql, Params{}, options); }

void Database::Execute(const QString& sql, const Params& params, int options) {
    core_->check();
    // A read-only connection, including a write-protected file opened for writing, refuses every
    // Execute.
    if (core_->conn->readOnly) RaiseDao(errReadOnly, QStringLiteral("Cannot update. Database or object is read-only."), kSrcDb);
    // A plain SELECT is refused; one containing " INTO " with spaces around it passes as a
    // make-table query.
    if (startsWithWord(sql, "SELECT") && !sql.contains(QLatin1StringView(" INTO "), Qt::CaseInsensitive))
        RaiseDao(errInvalidOperation, QStringLiteral("Cannot execute a select query."), kSrcDb);
    // Statements on linked tables are handled by the link code first when there are no parameters.
    if (params.isEmpty() && ExecuteLinkStatement(*this, sql)) return;
    core_->run(sql, params);
}

rt::Variant Database::ColumnValue(const QString& table, const QString& column, const rt::Variant& value) {
    core_->check();
    // A ']' would end the bracketed name early, so such names are refused.
    if (table.contains(u']') || column.contains(u']'))
        RaiseDao(errExpression, QStringLiteral("Invalid name '%1.%2'.").arg(table, column), kSrcDb);
    // WHERE 0 = 1 reads no rows; the recordset is opened only for its field's type and size.
    auto rs = OpenRecordset(QStringLiteral("SELECT [%1] FROM [%2] WHERE 0 = 1").arg(column, table), dbOpenSnapshot);
    const rt::Variant v = rs->Fields(0).Convert(value);
    rs->Close();
    return v;
}

TableDefs Database::GetTableDefs() const {
    core_->check();
    return TableDefs(core_);
}
QueryDefs Database::GetQueryDefs() const {
    core_->check();
    return QueryDefs(core_);
}

// A named QueryDef is stored as a view and its name must not clash with a table or view; an
// unnamed one writes nothing and keeps only its SQL.
QueryDefPtr Database::CreateQueryDef(const QString& name, const QString& sql) {
    core_->check();
    auto q = std::make_shared<QueryDef>();
    q->db_ = core_;
    q->name_ = name;
    if (!name.isEmpty()) {
        if (!core_->objectType(name).isEmpty())
            RaiseDao(errObjectExists, QStringLiteral("Object '%1' already exists.").arg(name), kSrcDb);
        Translation t = JetToSqlite(sql);
        // A view cannot take parameters, so any named or "?" marker refuses the stored query.
        if (!t.paramNames.isEmpty() || t.sql.contains(u'?'))
            RaiseDao(errNotSupported, QStringLiteral("A stored query cannot take parameters."), kSrcDb);
        QString ddl = QStringLiteral("CREATE VIEW [%1] AS %2").arg(name, t.sql);
        // Inside a DAO transaction the write lock is taken before the DDL.
        core_->beginWrite();
        char* err = nullptr;
        if (sqlite3_exec(core_->conn->db, ddl.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            sqlite3_free(err);
            RaiseSqlite(core_->conn->db, sqlite3_extended_errcode(core_->conn->db), sql, kSrcDb);
        }
    }
    q->SetSQL(sql);
    return q;
}

// ---- QueryDef ------------------------------------------------------------------

void QueryDef::SetSQL(const QString& sql) {
    // Every parameter slot starts as Null. Named parameters come from the translation; otherwise
    // each "?" outside single-quoted text counts, so "a = ? AND b = '?'" has one. A doubled quote
    // toggles twice and leaves the state as it was.
    sql_ = sql;
    Translation t = JetToSqlite(sql);
    paramNames_ = t.paramNames;
    int n = static_cast<int>(t.paramNames.size());
    if (n == 0) {
        // Positional "?": count them outside literals.
        bool inStr = false;
        for (QChar c : t.sql) {
            if (c == u'\'')
                inStr = !inStr;
            else if (c == u'?' && !inStr)
                ++n;
        }
    }
    params_ = Params(n, rt::Variant::Null());
}

void QueryDef::SetParameter(int index, const rt::Variant& v) {
    // The index is 0-based.
    if (index < 0 || index >= params_.size())
        RaiseDao(errItemNotFound, QStringLiteral("Item not found in this collection."), kSrcQd);
    params_[index] = v;
}

void QueryDef::SetParameter(const QString& name, const rt::Variant& v) {
    // Matches by rt::TextEqual, first name that fits; positional-only queries have no names, so
    // every name raises.
    for (int i = 0; i < paramNames_.size(); ++i)
        if (rt::TextEqual(paramNames_[i], name)) {
            params_[i] = v;
            return;
        }
    RaiseDao(errItemNotFound, QStringLiteral("Item not found in this collection."), kSrcQd);
}

void QueryDef::Execute(int options) {
    db_->check();
    db_->run(sql_, params_);
    affected_ = db_->affected;
}

RecordsetPtr QueryDef::OpenRecordset(int type, int options) {
    // Type 0 means a dynaset.
    return Database(db_).OpenRecordset(sql_, params_, type == 0 ? dbOpenDynaset : type, options);
}

// ---- Workspace and engine ------------------------------------------------------

DatabasePtr Workspace::OpenDatabase(const QString& name, const rt::Variant& options, bool readOnly, const QString& connect) {
    // An empty or blank name raises before the disk is touched.
    if (name.trimmed().isEmpty()) RaiseDao(errFileNotFound, QStringLiteral("Could not find file ''."), kSrcWs);
    auto core = std::make_shared<DbCore>();
    core->conn = openConn(name, readOnly, false);
    core->name = name;
    join(core);
    DatabasePtr db(new Database(core));
    RefreshLinks(*db);
    return db;
}

DatabasePtr Workspace::CreateDatabase(const QString& name) {
    QString host = fs::HostPath(name);
    // Any existing path is refused, even a directory or an empty file.
    if (QFileInfo::exists(host)) RaiseDao(errDatabaseExists, QStringLiteral("Database already exists."), kSrcWs);
    auto core = std::make_shared<DbCore>();
    core->conn = openConn(name, false, true);
    core->name = name;
    join(core);
    return DatabasePtr(new Database(core));
}

void Workspace::join(const std::shared_ptr<DbCore>& db) {
    // Entries of databases that are closed or gone are dropped before the new one is added.
    std::erase_if(dbs_, [](const std::weak_ptr<DbCore>& w) {
        auto p = w.lock();
        return !p || !p->open;
    });
    dbs_.push_back(db);
    // A database opened inside a transaction takes part in it.
    for (int i = 0; i < level_; ++i) {
        QByteArray sp = "SAVEPOINT dao_" + QByteArray::number(i + 1);
        sqlite3_exec(db->conn->db, sp.constData(), nullptr, nullptr, nullptr);
        db->savepoints = i + 1;
    }
}

void Workspace::BeginTrans() {
    // The level rises first, and each open database then gets the savepoint named after it.
    ++level_;
    QByteArray sp = "SAVEPOINT dao_" + QByteArray::number(level_);
    for (auto& w : dbs_) {
        auto db = w.lock();
        if (!db || !db->open) continue;
        char* err = nullptr;
        if (sqlite3_exec(db->conn->db, sp.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            sqlite3_free(err);
            RaiseSqlite(db->conn->db, sqlite3_extended_errcode(db->conn->db), QString(), kSrcWs);
        }
        db->savepoints = level_;
    }
}

void Workspace::CommitTrans() {
    if (level_ == 0)
        RaiseDao(errNoTransaction,
                 QStringLiteral("You tried to commit or rollback a transaction without first beginning a transaction."), kSrcWs);
    QByteArray sp = "RELEASE dao_" + QByteArray::number(level_);
    for (auto& w : dbs_) {
        auto db = w.lock();
        // Databases with fewer levels were joined or reached after this level began and have
        // nothing to release.
        if (!db || !db->open || db->savepoints < level_) continue;
        char* err = nullptr;
        if (sqlite3_exec(db->conn->db, sp.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            sqlite3_free(err);
            RaiseSqlite(db->conn->db, sqlite3_extended_errcode(db->conn->db), QString(), kSrcWs);
        }
        db->savepoints = level_ - 1;
        // Releasing the last savepoint ends the transaction; endTransaction commits only one that
        // beginWrite started.
        if (db->savepoints == 0) db->endTransaction(true);
    }
    --level_;
}

void Workspace::Rollback() {
    if (level_ == 0)
        RaiseDao(errNoTransaction,
                 QStringLiteral("You tried to commit or rollback a transaction without first beginning a transaction."), kSrcWs);
    // ROLLBACK TO keeps the savepoint in place, so RELEASE follows to drop the level.
    QByteArray sp = "ROLLBACK TO dao_" + QByteArray::number(level_) + "; RELEASE dao_" + QByteArray::number(level_);
    for (auto& w : dbs_) {
        auto db = w.lock();
        if (!db || !db->open || db->savepoints < level_) continue;
        // Each recordset's statement is reset before its changes are rolled back.
        for (auto& rw : db->recordsets)
            if (auto r = rw.lock()) r->resetStatement();
        sqlite3_exec(db->conn->db, sp.constData(), nullptr, nullptr, nullptr);
        db->savepoints = level_ - 1;
        // Reaching level zero rolls back the immediate transaction that beginWrite started.
        if (db->savepoints == 0) db->endTransaction(false);
    }
    --level_;
}

void Workspace::Close() {
    while (level_ > 0) Rollback();
    for (auto& w : dbs_)
        if (auto db = w.lock()) db->close();
    dbs_.clear();
}

Engine::Engine() : ws_(new Workspace) {}
Engine::~Engine() = default;
// Applies to connections opened or taken from the pool afterwards; a negative value returns to the
// platform setting.
void Engine::SetBusyTimeout(int ms) { g_busyTimeout = ms; }
int Engine::BusyTimeout() const { return busyTimeout(); }

// One engine per process, built on the first call.
Engine& DBEngine() {
    static Engine engine;
    return engine;
}

} // namespace dao
