// Linked tables over platform/odbc, read into TEMP tables of the connection.
#include "platform/dao/Links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include "platform/dao/DaoCore.h"
#include "platform/odbc/Odbc.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace dao {

namespace {

const QString kSrc = QStringLiteral("DAO.TableDefs");
const char* const kLinkTable = "MSysLinks";

QString& loginsOverride() {
    static QString p;
    return p;
}

QString bracket(const QString& name) { return u'[' + QString(name).replace(u']', QStringLiteral("]]")) + u']'; }

QString colText(sqlite3_stmt* s, int c) {
    const unsigned char* t = sqlite3_column_text(s, c);
    return t ? QString::fromUtf8(reinterpret_cast<const char*>(t)) : QString();
}

void exec(sqlite3* db, const QString& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        sqlite3_free(err);
        RaiseSqlite(db, sqlite3_extended_errcode(db), sql, kSrc);
    }
}

bool hasLinkTable(sqlite3* db) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT 1 FROM main.sqlite_master WHERE type='table' AND name='MSysLinks'", -1, &s, nullptr);
    bool found = s && sqlite3_step(s) == SQLITE_ROW;
    sqlite3_finalize(s);
    return found;
}

// "main", "temp" or "" for the object of that name (any case).
QString objectIn(sqlite3* db, const char* schema, const QString& name) {
    sqlite3_stmt* s = nullptr;
    QByteArray sql = QByteArray("SELECT type FROM ") + schema + ".sqlite_master WHERE name = ?1 COLLATE NOCASE";
    sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
    BindVariant(s, 1, rt::Variant(name));
    QString type = s && sqlite3_step(s) == SQLITE_ROW ? colText(s, 0) : QString();
    sqlite3_finalize(s);
    return type;
}

// Steps a writing statement to its end: with count_changes on it answers a row first.
int stepDone(sqlite3_stmt* s) {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {}
    return rc;
}

QString loginKey(const QString& connect) { return QString::fromLatin1(ConnectWithoutPassword(connect).toUtf8().toHex()); }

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

void saveLogin(const QString& connect, const QString& password) {
    QHash<QString, QString> all = readLogins();
    all.insert(loginKey(connect), password);
    const QString path = SavedLoginsFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    ::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0700);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || ::fchmod(f.handle(), 0600) != 0)
        RaiseDao(errCannotOpen, QStringLiteral("Cannot write the saved logins '%1'.").arg(path), kSrc);
    for (auto it = all.cbegin(); it != all.cend(); ++it) f.write(it.key().toLatin1() + '=' + it.value().toUtf8().toHex() + '\n');
    if (!f.commit()) RaiseDao(errCannotOpen, QStringLiteral("Cannot write the saved logins '%1'.").arg(path), kSrc);
}

// The text unixODBC takes: no "ODBC;" and every value quoted as needed.
QString driverConnect(const QString& connect, const QString& password) {
    QStringList parts;
    bool hasPwd = false;
    for (const auto& [k, v] : ParseConnect(connect)) {
        bool pwd = k.compare(QLatin1StringView("PWD"), Qt::CaseInsensitive) == 0 ||
                   k.compare(QLatin1StringView("Password"), Qt::CaseInsensitive) == 0;
        if (pwd && v.isEmpty() && !password.isEmpty()) continue;
        hasPwd = hasPwd || pwd;
        parts << k + u'=' + QuoteConnectValue(v);
    }
    if (!hasPwd && !password.isEmpty()) parts << QStringLiteral("PWD=") + QuoteConnectValue(password);
    return parts.join(u';');
}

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

void createIndex(sqlite3* db, const QString& link, const QStringList& fields) {
    QStringList cols;
    for (const QString& f : fields) cols << bracket(f);
    exec(db, QStringLiteral("CREATE UNIQUE INDEX temp.%1 ON %2 (%3)")
                 .arg(bracket(QStringLiteral("PrimaryKey_") + link), bracket(link), cols.join(u',')));
}

// Copies the source's rows into temp.<name>, replacing what was there.
void readLink(sqlite3* db, const LinkDef& def, const QString& password) {
    odbc::Connection cn;
    cn.Open(driverConnect(def.connect, password));
    odbc::RecordsetPtr rs = cn.Execute(QStringLiteral("SELECT * FROM ") + bracket(def.sourceTable));
    if (!rs) RaiseDao(errInputTable, QStringLiteral("The source table '%1' gives no rows.").arg(def.sourceTable), kSrc);
    const int n = rs->FieldCount();
    QStringList cols, marks;
    for (int i = 0; i < n; ++i) {
        cols << bracket(rs->FieldAt(i).Name) + u' ' + declFor(rs->FieldAt(i).Type);
        marks << QStringLiteral("?%1").arg(i + 1);
    }
    exec(db, QStringLiteral("SAVEPOINT dao_link"));
    try {
        exec(db, QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(bracket(def.name)));
        exec(db, QStringLiteral("CREATE TEMP TABLE %1 (%2)").arg(bracket(def.name), cols.join(QStringLiteral(", "))));
        const QByteArray ins =
            QStringLiteral("INSERT INTO temp.%1 VALUES (%2)").arg(bracket(def.name), marks.join(u',')).toUtf8();
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, ins.constData(), -1, &s, nullptr) != SQLITE_OK)
            RaiseSqlite(db, sqlite3_extended_errcode(db), QString::fromUtf8(ins), kSrc);
        for (; !rs->EOF_(); rs->MoveNext()) {
            for (int i = 0; i < n; ++i) BindVariant(s, i + 1, rs->Value(i));
            int rc = stepDone(s);
            sqlite3_reset(s);
            if (rc != SQLITE_DONE) {
                sqlite3_finalize(s);
                RaiseSqlite(db, rc, QString::fromUtf8(ins), kSrc);
            }
        }
        sqlite3_finalize(s);
        if (!def.keyFields.isEmpty()) createIndex(db, def.name, def.keyFields);
        // The copies this connection holds, so that a reused connection drops
        // those whose link another connection removed.
        exec(db, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS MSysLinkRows (Name TEXT PRIMARY KEY COLLATE NOCASE)"));
        exec(db, QStringLiteral("INSERT OR IGNORE INTO temp.MSysLinkRows VALUES ('%1')")
                     .arg(QString(def.name).replace(u'\'', QStringLiteral("''"))));
        exec(db, QStringLiteral("RELEASE dao_link"));
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK TO dao_link; RELEASE dao_link", nullptr, nullptr, nullptr);
        throw;
    }
}

QList<LinkDef> recorded(sqlite3* db, const QString& only = {}) {
    QList<LinkDef> out;
    if (!hasLinkTable(db)) return out;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT Name, Connect, SourceTable, Attributes, KeyFields FROM main.MSysLinks "
                       "WHERE ?1 IS NULL OR Name = ?1 COLLATE NOCASE ORDER BY rowid",
                       -1, &s, nullptr);
    BindVariant(s, 1, only.isEmpty() ? rt::Variant::Null() : rt::Variant(only));
    while (s && sqlite3_step(s) == SQLITE_ROW) {
        LinkDef d{colText(s, 0), colText(s, 1), colText(s, 2), sqlite3_column_int(s, 3), {}};
        const QString keys = colText(s, 4);
        if (!keys.isEmpty()) d.keyFields = keys.split(u'\t');
        out << d;
    }
    sqlite3_finalize(s);
    return out;
}

QString passwordOf(const LinkDef& d) {
    if (!(d.attributes & dbAttachSavePWD)) return {};
    return readLogins().value(loginKey(d.connect));
}

} // namespace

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
            int next = s.indexOf(u';', i);
            i = next < 0 ? n : next + 1;
        } else {
            int next = s.indexOf(u';', i);
            value = s.mid(i, next < 0 ? n - i : next - i);
            i = next < 0 ? n : next + 1;
        }
        if (!key.isEmpty()) out.append({key, value});
    }
    return out;
}

QString QuoteConnectValue(const QString& value) {
    if (!value.contains(u';') && !value.contains(u'{') && !value.contains(u'}')) return value;
    return u'{' + QString(value).replace(u'}', QStringLiteral("}}")) + u'}';
}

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
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/ncsuite/odbc-logins");
}

void SetSavedLoginsFile(const QString& path) { loginsOverride() = path; }

void AppendLink(Database& db, const LinkDef& def) {
    sqlite3* h = db.Handle();
    if (def.name.trimmed().isEmpty()) RaiseDao(errInvalidArgument, QStringLiteral("Invalid argument: empty link name."), kSrc);
    if (def.sourceTable.trimmed().isEmpty())
        RaiseDao(errInvalidArgument, QStringLiteral("Invalid argument: no source table for '%1'.").arg(def.name), kSrc);
    if (!objectIn(h, "main", def.name).isEmpty())
        RaiseDao(errTableExists, QStringLiteral("Table '%1' already exists.").arg(def.name), kSrc);
    QString password;
    for (const auto& [k, v] : ParseConnect(def.connect))
        if (k.compare(QLatin1StringView("PWD"), Qt::CaseInsensitive) == 0 ||
            k.compare(QLatin1StringView("Password"), Qt::CaseInsensitive) == 0)
            password = v;
    // Connecting and reading first: a refused login changes nothing.
    LinkDef stored = def;
    stored.connect = ConnectWithoutPassword(def.connect);
    stored.keyFields.clear();
    readLink(h, stored, password);
    try {
        exec(h, QStringLiteral("SAVEPOINT dao_linkdef"));
        exec(h, QStringLiteral("CREATE TABLE IF NOT EXISTS main.MSysLinks (Name VARCHAR(255) COLLATE NOCASE PRIMARY KEY, "
                               "Connect LONGTEXT, SourceTable VARCHAR(255), Attributes INTEGER, KeyFields LONGTEXT)"));
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(h, "INSERT OR REPLACE INTO main.MSysLinks VALUES (?1, ?2, ?3, ?4, NULL)", -1, &s, nullptr);
        BindVariant(s, 1, rt::Variant(def.name));
        BindVariant(s, 2, rt::Variant(stored.connect));
        BindVariant(s, 3, rt::Variant(def.sourceTable));
        BindVariant(s, 4, rt::Variant(static_cast<int32_t>(def.attributes)));
        int rc = stepDone(s);
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) RaiseSqlite(h, sqlite3_extended_errcode(h), QStringLiteral("MSysLinks"), kSrc);
        exec(h, QStringLiteral("RELEASE dao_linkdef"));
    } catch (...) {
        sqlite3_exec(h, "ROLLBACK TO dao_linkdef; RELEASE dao_linkdef", nullptr, nullptr, nullptr);
        sqlite3_exec(h, QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(bracket(def.name)).toUtf8().constData(), nullptr,
                     nullptr, nullptr);
        throw;
    }
    if ((def.attributes & dbAttachSavePWD) && !password.isEmpty()) saveLogin(stored.connect, password);
    if (!def.keyFields.isEmpty()) SetLinkIndex(db, def.name, def.keyFields);
}

QList<LinkDef> Links(Database& db) { return recorded(db.Handle()); }

bool IsLink(Database& db, const QString& name) { return !recorded(db.Handle(), name).isEmpty(); }

bool DeleteLink(Database& db, const QString& name) { return DeleteLinkOn(db.Handle(), name); }

bool DeleteLinkOn(sqlite3* h, const QString& name) {
    if (recorded(h, name).isEmpty()) return false;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(h, "DELETE FROM main.MSysLinks WHERE Name = ?1 COLLATE NOCASE", -1, &s, nullptr);
    BindVariant(s, 1, rt::Variant(name));
    int rc = stepDone(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) RaiseSqlite(h, sqlite3_extended_errcode(h), QStringLiteral("MSysLinks"), kSrc);
    if (objectIn(h, "temp", name) == QLatin1StringView("table")) exec(h, QStringLiteral("DROP TABLE temp.%1").arg(bracket(name)));
    return true;
}

void SetLinkIndex(Database& db, const QString& name, const QStringList& fields) {
    sqlite3* h = db.Handle();
    if (recorded(h, name).isEmpty())
        RaiseDao(errItemNotFound, QStringLiteral("Item not found in this collection. (%1)").arg(name), kSrc);
    if (fields.isEmpty()) RaiseDao(errInvalidArgument, QStringLiteral("Invalid argument: an index without fields."), kSrc);
    QStringList have;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(h, "SELECT name FROM pragma_table_info(?1, 'temp')", -1, &s, nullptr);
    BindVariant(s, 1, rt::Variant(name));
    while (s && sqlite3_step(s) == SQLITE_ROW) have << colText(s, 0);
    sqlite3_finalize(s);
    QStringList cols;
    for (const QString& f : fields) {
        auto it = std::find_if(have.cbegin(), have.cend(), [&](const QString& h2) { return rt::TextEqual(h2, f); });
        if (it == have.cend())
            RaiseDao(errItemNotFound, QStringLiteral("The field '%1' is no field of the link '%2'.").arg(f, name), kSrc);
        cols << *it;
    }
    exec(h, QStringLiteral("SAVEPOINT dao_linkix"));
    try {
        exec(h, QStringLiteral("DROP INDEX IF EXISTS temp.%1").arg(bracket(QStringLiteral("PrimaryKey_") + name)));
        createIndex(h, name, cols);
        sqlite3_prepare_v2(h, "UPDATE main.MSysLinks SET KeyFields = ?2 WHERE Name = ?1 COLLATE NOCASE", -1, &s, nullptr);
        BindVariant(s, 1, rt::Variant(name));
        BindVariant(s, 2, rt::Variant(cols.join(u'\t')));
        int rc = stepDone(s);
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) RaiseSqlite(h, sqlite3_extended_errcode(h), QStringLiteral("MSysLinks"), kSrc);
        exec(h, QStringLiteral("RELEASE dao_linkix"));
    } catch (...) {
        sqlite3_exec(h, "ROLLBACK TO dao_linkix; RELEASE dao_linkix", nullptr, nullptr, nullptr);
        throw;
    }
}

void RefreshLinks(Database& db) {
    sqlite3* h = db.Handle();
    if (objectIn(h, "temp", QStringLiteral("MSysLinkRows")) == QLatin1StringView("table")) {
        QStringList held;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(h, "SELECT Name FROM temp.MSysLinkRows", -1, &s, nullptr);
        while (s && sqlite3_step(s) == SQLITE_ROW) held << colText(s, 0);
        sqlite3_finalize(s);
        for (const QString& n : held) {
            sqlite3_exec(h, QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(bracket(n)).toUtf8().constData(), nullptr, nullptr,
                         nullptr);
        }
        sqlite3_exec(h, "DELETE FROM temp.MSysLinkRows", nullptr, nullptr, nullptr);
    }
    for (const LinkDef& d : recorded(h)) {
        try {
            readLink(h, d, passwordOf(d));
        } catch (const rt::Error&) {
            sqlite3_exec(h, QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(bracket(d.name)).toUtf8().constData(), nullptr,
                         nullptr, nullptr);
        }
    }
}

bool ExecuteLinkStatement(Database& db, const QString& sql) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*CREATE\\s+UNIQUE\\s+INDEX\\s+(?:\\[[^\\]]*\\]|\\S+)\\s+ON\\s+(\\[(?:[^\\]]|\\]\\])*\\]|[^\\s(\\[]+)"
                       "\\s*\\(([^)]*)\\)\\s*(?:WITH\\s+[A-Za-z ]*)?;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    auto m = re.match(sql);
    if (!m.hasMatch() || !hasLinkTable(db.Handle())) return false;
    auto unbracket = [](QString n) {
        n = n.trimmed();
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
