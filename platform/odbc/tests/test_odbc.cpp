// The ODBC layer against real SQLite files through the SQLite ODBC driver,
// with the test's own driver and data source files.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/odbc/Odbc.h"
#include "platform/odbc/PrivateConfig.h"
#include "platform/odbc/tests/PrivateConfigEnv.h"
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"

using namespace odbc;

namespace {

using odbctest::ConfigDir;

void Sql(sqlite3* db, const char* sql) {
    char* err = nullptr;
    // An ASSERT inside a void helper returns only from the helper, so the test that called it goes
    // on running after a failure.
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
}

// A support and customer database in one file.
QString MakeDb(const testkit::TempDir& dir, const QString& name = QStringLiteral("support.db")) {
    const QString path = dir.File(name);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    Sql(db,
        "CREATE TABLE Kunden (Code INTEGER PRIMARY KEY, Name VARCHAR(255) COLLATE NOCASE, "
        "Firma1 VARCHAR(255) COLLATE NOCASE, Firma2 VARCHAR(255) COLLATE NOCASE, Plz VARCHAR(255), "
        "Ort VARCHAR(255), Telefon VARCHAR(255));"
        "INSERT INTO Kunden VALUES (42, 'Schmidt', 'Schmidt GmbH', NULL, '12345', 'Berlin', '030 1');"
        "INSERT INTO Kunden VALUES (7, 'Almira', 'Almira AG', 'Werk 2', '80000', 'M\xc3\xbcnchen', NULL);"
        "INSERT INTO Kunden VALUES (9, NULL, 'Nameless', NULL, NULL, NULL, NULL);"
        "CREATE TABLE KAnsprechp (KAnsprechpCode INTEGER PRIMARY KEY, KundenCode INTEGER, "
        "Name VARCHAR(255) COLLATE NOCASE, Vorname VARCHAR(255) COLLATE NOCASE, Telefon VARCHAR(255), "
        "\"E-Mail\" VARCHAR(255));"
        "INSERT INTO KAnsprechp VALUES (1, 42, 'Schmidt', 'Eva', '11', 'eva@example.org');"
        "INSERT INTO KAnsprechp VALUES (2, 42, 'Adler', NULL, NULL, NULL);"
        "INSERT INTO KAnsprechp VALUES (3, 7, 'Other', 'Olaf', NULL, NULL);"
        "CREATE TABLE Modul (Modul VARCHAR(255) COLLATE NOCASE, PPID INTEGER, "
        "PostProcessor VARCHAR(255) COLLATE NOCASE, Description VARCHAR(255), Producer VARCHAR(255));"
        "INSERT INTO Modul VALUES ('Mill', 12, 'Fanuc', 'three axes', 'F');"
        "INSERT INTO Modul VALUES ('Mill', 3, 'Heidenhain', NULL, 'H');"
        "CREATE TABLE TimeTable (Filename VARCHAR(255) COLLATE NOCASE, Username VARCHAR(255) COLLATE NOCASE, "
        "Minutes INTEGER, EditDate DATETIME, UNIQUE (Filename, Username));");
    sqlite3_close(db);
    return path;
}

// Driver=SQLite3 names the section that UsePrivateConfig writes into the private odbcinst.ini.
QString Cnn(const QString& path) { return QStringLiteral("Driver=SQLite3;Database=") + path; }

ConnectionPtr OpenDb(const QString& path) {
    auto c = std::make_shared<Connection>();
    c->Open(Cnn(path), QString(), QString());
    return c;
}

// Execute returns no recordset for statements that give no rows. The affected row count is written
// only when a pointer is given.
RecordsetPtr Exec(const ConnectionPtr& c, const QString& sql, const QList<Parameter>& params = {}, int* affected = nullptr) {
    Command cmd;
    cmd.ActiveConnection = c;
    cmd.CommandText = sql;
    cmd.CommandType = adCmdText;
    for (const auto& p : params) cmd.Append(p);
    return cmd.Execute(affected);
}

Parameter Text(const QString& name, const QString& v) {
    // The declared size is the text's own length, so these parameters never exceed their size. The
    // size test below passes a smaller size on purpose.
    return Command::CreateParameter(name, adVarChar, adParamInput, static_cast<int>(v.size()), v);
}

// Reads the recordset to its end, so it is left at EOF. Cells are joined with '|' and NULL shows
// as <null>.
QStringList Rows(const RecordsetPtr& rs) {
    QStringList out;
    if (!rs) return out;
    for (; !rs->EOF_(); rs->MoveNext()) {
        QStringList cells;
        for (int i = 0; i < rs->FieldCount(); ++i) {
            const rt::Variant& v = rs->Value(i);
            cells << (v.IsNull() ? QStringLiteral("<null>") : v.ToString());
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Returns 0 when f throws no rt::Error. Any other exception passes on to the test.
int ErrorNumber(const std::function<void()>& f, QString* description = nullptr) {
    try {
        f();
    } catch (const rt::Error& e) {
        if (description) *description = e.Description();
        return e.Number();
    }
    return 0;
}

} // namespace

TEST(OdbcRead, LookupStatementsAsSqlServerTakesThemReadRowsInOrderWithNulls) {
    testkit::TempDir dir;
    auto c = OpenDb(MakeDb(dir));
    EXPECT_EQ(c->GetDialect(), Dialect::Sqlite);

    // LIKE '%%' matches every non-NULL Name, so customer 9 with a NULL Name is left out. Ordered
    // by Name, Almira (7) comes before Schmidt (42).
    auto rs = Exec(c,
                   QStringLiteral("SELECT Code, Name, Firma1, Firma2, Plz, Ort, Telefon FROM dbo.Kunden "
                                  "WHERE (Name LIKE ?) ORDER BY Name"),
                   {Text(QStringLiteral("@UserCompany"), QStringLiteral("%%"))});
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->FieldCount(), 7);
    EXPECT_EQ(rs->FieldAt(0).Name, QStringLiteral("Code"));
    EXPECT_EQ(rs->FieldAt(6).Name, QStringLiteral("Telefon"));
    // Field lookup by name ignores case: "firma2" finds Firma2 at index 3.
    EXPECT_EQ(rs->FieldIndex(QStringLiteral("firma2")), 3);
    // Read before Rows, so the current row is still the first one, Almira's.
    EXPECT_EQ(rs->Value(QStringLiteral("ORT")).ToString(), QString::fromUtf8("M\xc3\xbc"
                                                                             "nchen"));
    EXPECT_EQ(Rows(rs), (QStringList{QString::fromUtf8("7|Almira|Almira AG|Werk 2|80000|M\xc3\xbcnchen|<null>"),
                                     QStringLiteral("42|Schmidt|Schmidt GmbH|<null>|12345|Berlin|030 1")}));
    EXPECT_TRUE(rs->EOF_());
    // Moving or reading past the end raises 3021 instead of returning a value.
    EXPECT_EQ(ErrorNumber([&] { rs->MoveNext(); }), 3021);
    EXPECT_EQ(ErrorNumber([&] { rs->Value(0); }), 3021);

    // ISNULL, "+" on text, a bracketed name and an integer parameter given as text.
    rs = Exec(c,
              QStringLiteral("SELECT KAnsprechpCode, ISNULL(Name, '') + ', ' + ISNULL(Vorname, '') AS Ansprechpartner, "
                             "Name, Vorname, Telefon, [E-Mail] From dbo.KAnsprechp Where (KundenCode = ?) "
                             "ORDER BY Name, Vorname"),
              {Command::CreateParameter(QStringLiteral("@KundenCode"), adInteger, adParamInput, 0, QStringLiteral("0042"))});
    EXPECT_EQ(rs->FieldAt(1).Name, QStringLiteral("Ansprechpartner"));
    EXPECT_EQ(rs->FieldAt(5).Name, QStringLiteral("E-Mail"));
    // Adler's NULL first name gives "Adler, " through IFNULL and "||". Adler sorts before Schmidt.
    EXPECT_EQ(Rows(rs), (QStringList{QStringLiteral("2|Adler, |Adler|<null>|<null>|<null>"),
                                     QStringLiteral("1|Schmidt, Eva|Schmidt|Eva|11|eva@example.org")}));

    rs = Exec(c,
              QStringLiteral("SELECT PPID, (PostProcessor + ' ' + cast(PPID AS varchar(10))) as Name, PostProcessor, "
                             "Description, Producer From dbo.Modul Where (Modul = ?) ORDER BY PostProcessor"),
              {Text(QStringLiteral("@Modul"), QStringLiteral("MILL"))});
    // PPID cast to text and joined with the post processor gives "Fanuc 12". Fanuc sorts before
    // Heidenhain.
    EXPECT_EQ(Rows(rs), (QStringList{QStringLiteral("12|Fanuc 12|Fanuc|three axes|F"),
                                     QStringLiteral("3|Heidenhain 3|Heidenhain|<null>|H")}));
    EXPECT_EQ(Rows(Exec(c, QStringLiteral("SELECT Distinct Modul From dbo.Modul ORDER BY Modul"))),
              QStringList{QStringLiteral("Mill")});
}

TEST(OdbcRead, OutsideValuesStayValuesAndTextRoundTrips) {
    testkit::TempDir dir;
    auto c = OpenDb(MakeDb(dir));
    // Each value is bound as a parameter and never becomes part of the SQL. The Kunden count of 3
    // at the end shows the DELETE in the hostile text never ran.
    const QString hostile = QStringLiteral("x'); DELETE FROM Kunden; --");
    const QString umlaut = QString::fromUtf8("M\xc3\xbcller \xe2\x82\xac");
    // 5003 characters, to check that a long text is read back whole.
    const QString longText = QString(5000, QLatin1Char('a')) + QStringLiteral("end");
    // The three values differ, so no insert hits the unique Filename and Username pair.
    for (const QString& v : {hostile, umlaut, longText}) {
        int affected = -1;
        Exec(c, QStringLiteral("Insert Into dbo.TimeTable (Filename, Username, Minutes, EditDate) Values(?, ?, ?, Getdate())"),
             {Text(QStringLiteral("@Filename"), v), Text(QStringLiteral("@Username"), QStringLiteral("u")),
              Command::CreateParameter(QStringLiteral("@Minutes"), adSmallInt, adParamInput, 0, 5)},
             &affected);
        EXPECT_EQ(affected, 1);
        auto rs = Exec(c, QStringLiteral("SELECT Filename FROM dbo.TimeTable WHERE ([Filename] = ?)"),
                       {Text(QStringLiteral("@Filename"), v)});
        ASSERT_FALSE(rs->EOF_());
        EXPECT_EQ(rs->Value(0).ToString(), v);
    }
    EXPECT_EQ(Rows(Exec(c, QStringLiteral("SELECT Count(*) FROM dbo.Kunden"))), QStringList{QStringLiteral("3")});
}

TEST(OdbcWrite, BookingStatementsWithGetdateUpdateFromAndDeleteWithoutFrom) {
    testkit::TempDir dir;
    auto c = OpenDb(MakeDb(dir));
    const auto key = [](int minutes) {
        return QList<Parameter>{Command::CreateParameter(QStringLiteral("@Minutes"), adSmallInt, adParamInput, 0, minutes),
                                Text(QStringLiteral("@Filename"), QStringLiteral("4711")),
                                Text(QStringLiteral("@Username"), QStringLiteral("mb"))};
    };
    // One second of slack before and after, since the stored stamp comes from SQLite's clock and
    // is compared with the test's clock.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    Exec(c, QStringLiteral("Insert Into dbo.TimeTable (Filename, Username, Minutes, EditDate) Values(?, ?, ?, Getdate())"),
         {Text(QStringLiteral("@Filename"), QStringLiteral("4711")), Text(QStringLiteral("@Username"), QStringLiteral("mb")),
          Command::CreateParameter(QStringLiteral("@Minutes"), adSmallInt, adParamInput, 0, 30)});
    int affected = 0;
    // The update adds 30 to the 30 inserted, which gives the 60 checked below. The "From
    // dbo.TimeTable" is dropped by the SQLite translation.
    Exec(c,
         QStringLiteral("Update dbo.TimeTable Set Minutes = Minutes + ? , EditDate = Getdate() From dbo.TimeTable "
                        "WHERE ([Filename] = ? And [Username] = ?)"),
         key(30), &affected);
    EXPECT_EQ(affected, 1);
    auto rs = Exec(c,
                   QStringLiteral("SELECT Username, Minutes, EditDate From dbo.TimeTable WHERE ([Filename] = ?) "
                                  "ORDER BY [EditDate]"),
                   {Text(QStringLiteral("@Filename"), QStringLiteral("4711"))});
    ASSERT_FALSE(rs->EOF_());
    EXPECT_EQ(rs->Value(1).ToLong(), 60);
    // Local time with milliseconds.
    const QString stamp = rs->Value(2).ToDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    const QDateTime at = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    EXPECT_GE(at, before) << stamp.toStdString();
    EXPECT_LE(at, QDateTime::currentDateTime().addSecs(1)) << stamp.toStdString();
    rs->Close();

    // "MB" matches the stored "mb" because Username is NOCASE, so the one row is deleted.
    Exec(c, QStringLiteral("Delete dbo.TimeTable WHERE ([Filename] = ? And [Username] = ? And [Minutes] = ?)"),
         {Text(QStringLiteral("@Filename"), QStringLiteral("4711")), Text(QStringLiteral("@Username"), QStringLiteral("MB")),
          Command::CreateParameter(QStringLiteral("@Minutes"), adSmallInt, adParamInput, 0, 60)},
         &affected);
    EXPECT_EQ(affected, 1);
    EXPECT_EQ(Rows(Exec(c, QStringLiteral("SELECT Count(*) From dbo.TimeTable"))), QStringList{QStringLiteral("0")});
    // A statement without rows gives no recordset.
    EXPECT_EQ(Exec(c, QStringLiteral("Delete dbo.TimeTable WHERE ([Filename] = ?)"),
                   {Text(QStringLiteral("@Filename"), QStringLiteral("none"))}),
              nullptr);
}

TEST(OdbcWrite, TransactionsCommitRollBackAndCloseRollsBack) {
    testkit::TempDir dir;
    const QString path = MakeDb(dir);
    const QString del = QStringLiteral("Delete dbo.Kunden WHERE (Code = ?)");
    const auto code = [](int v) {
        return QList<Parameter>{Command::CreateParameter(QStringLiteral("@Code"), adInteger, adParamInput, 0, v)};
    };
    const auto count = [&] {
        // A second connection sees only committed changes, so each count shows what was committed.
        auto other = OpenDb(path); // another connection sees only committed rows
        return Rows(Exec(other, QStringLiteral("SELECT Count(*) FROM dbo.Kunden"))).value(0);
    };
    {
        auto c = OpenDb(path);
        c->BeginTrans();
        EXPECT_TRUE(c->InTransaction());
        Exec(c, del, code(42));
        // After the rollback customer 42 is still there, so the count stays 3.
        c->RollbackTrans();
        EXPECT_EQ(count(), QStringLiteral("3"));
        c->BeginTrans();
        Exec(c, del, code(42));
        c->CommitTrans();
        EXPECT_FALSE(c->InTransaction());
        EXPECT_EQ(count(), QStringLiteral("2"));
        // CommitTrans with no open transaction, and a second BeginTrans inside one, both raise
        // errOdbc.
        EXPECT_EQ(ErrorNumber([&] { c->CommitTrans(); }), errOdbc);
        c->BeginTrans();
        EXPECT_EQ(ErrorNumber([&] { c->BeginTrans(); }), errOdbc);
        Exec(c, del, code(7));
        // Closing with the transaction open rolls back the deletion of customer 7, so the count
        // below stays 2.
        c->Close(); // with the transaction open
    }
    EXPECT_EQ(count(), QStringLiteral("2"));
}

TEST(OdbcErrors, FailuresCarryTheDriversStateAndMessageButNeverTheConnectionString) {
    testkit::TempDir dir;
    const QString path = MakeDb(dir);
    const QString missing = dir.File(QStringLiteral("nowhere/none.db"));
    // A changed ODBCINI upsets the driver manager's later lookups in this
    // process: the form without it is tested in a process of its own
    // (Mobrelle's installation).
    const QString unknown = QStringLiteral(
        "SQLSTATE IM002: [unixODBC][Driver Manager]Data source name not found and no default driver specified: data "
        "source %1 is not known to unixODBC; ODBCINI names %2, which does not name it; point ODBCINI at the odbc.ini that "
        "names it");
    // The test environment set ODBCINI to the private odbc.ini, and the expected message for an
    // unknown DSN names that path.
    const QString ini = qEnvironmentVariable("ODBCINI");
    struct Case {
        QString cnn;
        QString expect; // part of the description
    };
    // An empty string, unknown DSNs (one braced, with blanks), an unknown driver with a braced
    // password holding ';', and a database in a folder that does not exist. Every case but the
    // first carries a password that must not appear in the description.
    const QList<Case> cases = {
        {QString(), QStringLiteral("SQLSTATE IM002: [unixODBC][Driver Manager]Data source name not found and no default "
                                   "driver specified: the connection names no data source (DSN) and no driver (Driver)")},
        {QStringLiteral("DSN=NoSuchSource;UID=sa;PWD=s3cret"), unknown.arg(QStringLiteral("NoSuchSource"), ini)},
        {QStringLiteral("DSN={No Such Source};PWD=s3cret"), unknown.arg(QStringLiteral("No Such Source"), ini)},
        {QStringLiteral("Driver=NoSuchDriver;PWD={s3cret;x}"), QStringLiteral("SQLSTATE")},
        {Cnn(missing) + QStringLiteral(";PWD=s3cret"), QStringLiteral("SQLSTATE")},
    };
    for (const Case& k : cases) {
        Connection c;
        QString d;
        EXPECT_EQ(ErrorNumber([&] { c.Open(k.cnn, QString(), QString()); }, &d), errOdbc) << k.cnn.toStdString();
        EXPECT_TRUE(d.contains(k.expect)) << d.toStdString();
        EXPECT_FALSE(d.contains(QStringLiteral("s3cret"))) << d.toStdString();
        EXPECT_FALSE(c.IsOpen());
    }
    EXPECT_FALSE(QFile::exists(missing)); // a mistyped path makes no new file

    auto c = OpenDb(path);
    QString d;
    EXPECT_EQ(ErrorNumber([&] { Exec(c, QStringLiteral("SELECT * From dbo.NoTable ORDER BY Name")); }, &d), errOdbc);
    // The description starts with SQLSTATE and its five-character code, followed by the driver's
    // message.
    EXPECT_TRUE(d.contains(QRegularExpression(QStringLiteral("^SQLSTATE [0-9A-Z]{5}: .*no such table")))) << d.toStdString();
    EXPECT_EQ(ErrorNumber([&] { Exec(c, QStringLiteral("SELECT * From dbo.Modul ORDER BY NoColumn")); }), errOdbc);
    // Parameters: a text longer than its size, a 16-bit value out of range, no number.
    EXPECT_EQ(ErrorNumber([&] {
                  Exec(c, QStringLiteral("SELECT * FROM dbo.Kunden WHERE Name = ?"),
                       {Command::CreateParameter(QStringLiteral("@N"), adVarChar, adParamInput, 3, QStringLiteral("four"))});
              }),
              errOdbc);
    // 40000 does not fit a 16-bit adSmallInt, whose largest value is 32767, so binding raises
    // rt::errOverflow.
    EXPECT_EQ(ErrorNumber([&] {
                  Exec(c, QStringLiteral("SELECT * FROM dbo.Kunden WHERE Code = ?"),
                       {Command::CreateParameter(QStringLiteral("@M"), adSmallInt, adParamInput, 0, 40000)});
              }),
              rt::errOverflow);
    EXPECT_EQ(ErrorNumber([&] {
                  Exec(c, QStringLiteral("SELECT * FROM dbo.Kunden WHERE Code = ?"),
                       {Command::CreateParameter(QStringLiteral("@C"), adInteger, adParamInput, 0, QStringLiteral("abc"))});
              }),
              rt::errTypeMismatch);
    // Closing the connection ends its open recordsets.
    auto rs = Exec(c, QStringLiteral("SELECT * FROM dbo.Kunden"));
    c->Close();
    EXPECT_FALSE(rs->IsOpen());
    EXPECT_TRUE(rs->EOF_());
    EXPECT_EQ(ErrorNumber([&] { Exec(c, QStringLiteral("SELECT 1")); }), errOdbc);
}

TEST(OdbcSources, DataSourceOfThePrivateOdbcIniAndTheCatalogue) {
    testkit::TempDir dir;
    const QString path = MakeDb(dir);
    // Writes the section into the private odbc.ini set up by PrivateConfigEnv before the first
    // test, so DSN=PartsSrc resolves to this file.
    AddDataSource(QStringLiteral("PartsSrc"), {QStringLiteral("Driver=SQLite3"), QStringLiteral("Database=") + path});
    Connection c;
    c.Open(QStringLiteral("DSN=PartsSrc"));
    EXPECT_TRUE(c.IsOpen());
    EXPECT_TRUE(c.Tables().contains(QStringLiteral("Kunden")));
    QStringList names;
    for (const Field& f : c.Columns(QStringLiteral("Modul"))) names << f.Name;
    // Columns come in table order, and the INTEGER column PPID maps to adInteger.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Modul"), QStringLiteral("PPID"), QStringLiteral("PostProcessor"),
                                  QStringLiteral("Description"), QStringLiteral("Producer")}));
    EXPECT_EQ(c.Columns(QStringLiteral("Modul")).value(1).Type, adInteger);
}

TEST(OdbcSources, DriverOfAConnectionStringByItsDriverOrItsDataSource) {
    testkit::TempDir dir;
    AddDataSource(QStringLiteral("DriverSrc"), {QStringLiteral("Driver=SQLite3"), QStringLiteral("Database=") + MakeDb(dir)});
    // The data source is looked up regardless of case ("driversrc"), a braced driver name loses
    // its braces, and an unknown DSN gives an empty name.
    EXPECT_EQ(DriverOf(QStringLiteral("DSN=driversrc;UID=u")), "SQLite3");
    EXPECT_EQ(DriverOf(QStringLiteral("Driver={FreeTDS};Server=x")), "FreeTDS");
    EXPECT_EQ(DriverOf(QStringLiteral("DSN=NoSuchSource")), "");
    // a braced driver name is a SQLite connection too: a missing file is no new file
    const QString missing = dir.File(QStringLiteral("missing.db"));
    Connection c;
    // With a braced driver name the open still fails on a missing file and creates none.
    EXPECT_THROW(c.Open(QStringLiteral("Driver={SQLite3};Database=") + missing), rt::Error);
    EXPECT_FALSE(QFile::exists(missing));
}

TEST(OdbcCursor, RowsAsTheDriverGivesThemWithParametersNullsAndLongTexts) {
    testkit::TempDir dir;
    const QString path = MakeDb(dir);
    const QByteArray longName(5000, 'x');
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        // Customer 50 has a 5000-character name, to check that long texts come back whole through
        // the cursor.
        Sql(db, QByteArray("INSERT INTO Kunden (Code, Name) VALUES (50, '" + longName + "'), (51, 'after')").constData());
        Sql(db, "INSERT INTO TimeTable VALUES ('a.nc', 'bob', 15, '2024-05-06 07:08:09')");
        sqlite3_close(db);
    }
    auto c = OpenDb(path);
    // Code >= 42 selects 42, 50 and 51, in that order. Customers 7 and 9 fall below.
    CursorPtr rows = c->OpenCursor(QStringLiteral("SELECT Code, Name, Firma2 FROM dbo.Kunden WHERE Code >= ? ORDER BY Code"),
                                   {Command::CreateParameter(QStringLiteral("c"), adInteger, adParamInput, 0, 42)});
    ASSERT_EQ(rows->FieldCount(), 3);
    QStringList seen;
    while (rows->Next()) {
        // Each row becomes code|name length|Firma2. Schmidt has 7 bytes and "after" has 5, and
        // Firma2 is NULL in all three rows.
        seen << QString::number(rows->Int(0)) + u'|' +
                    (rows->IsNull(1) ? QStringLiteral("null") : QString::number(rows->Text(1).size())) + u'|' +
                    (rows->IsNull(2) ? QStringLiteral("null") : QString::fromUtf8(rows->Text(2)));
        if (rows->Int(0) == 50) { EXPECT_EQ(rows->Text(1), longName); }
    }
    EXPECT_EQ(seen, QStringList({"42|7|null", "50|5000|null", "51|5|null"}));
    EXPECT_FALSE(rows->Next());
    // Reading the integer Code as a real raises rt::Error.
    EXPECT_THROW(rows->Real(0), rt::Error); // an integer field
    rows->Close();
    // Written without dbo, so the name is passed through as it stands.
    CursorPtr times = c->OpenCursor(QStringLiteral("SELECT EditDate, Minutes FROM TimeTable"));
    ASSERT_TRUE(times->Next());
    // Date splits the stored text into its parts, which the comparison rebuilds to the second.
    const DateParts d = times->Date(0);
    EXPECT_EQ(QDateTime(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second)),
              QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    EXPECT_EQ(times->Int(1), 15);
    EXPECT_FALSE(times->Next());
    EXPECT_THROW(c->OpenCursor(QStringLiteral("SELECT Nope FROM Kunden")), rt::Error);
}

TEST(OdbcTranslate, TSqlFormsBecomeSqliteAndLiteralsStayAsWritten) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Cases cover literals and quoted names that stay as written, FROM added only where missing,
    // "+" kept as addition, an UPDATE whose FROM names another table, and IS NULL, which differs
    // from ISNULL( and stays.
    const Case cases[] = {
        {"SELECT * From dbo.Torvo ORDER BY Name", "SELECT * From Torvo ORDER BY Name"},
        {"SELECT * FROM [dbo].[Kunden]", "SELECT * FROM [Kunden]"},
        {"SELECT 'dbo.X', \"dbo\".Y FROM T", "SELECT 'dbo.X', Y FROM T"},
        {"Delete dbo.TimeTable WHERE ([Filename] = ?)", "Delete FROM TimeTable WHERE ([Filename] = ?)"},
        {"DELETE FROM T WHERE a = 1", "DELETE FROM T WHERE a = 1"},
        {"SELECT ISNULL(Name, '') + ', ' + ISNULL(Vorname, '') AS A",
         "SELECT IFNULL(Name, '') || ', ' || IFNULL(Vorname, '') AS A"},
        {"SELECT Minutes + ? , a+1, 'x + y' FROM T", "SELECT Minutes + ? , a+1, 'x + y' FROM T"},
        {"SELECT 'it''s' + Name", "SELECT 'it''s' || Name"},
        {"Update dbo.TimeTable Set Minutes = Minutes + ? , EditDate = Getdate() From dbo.TimeTable WHERE (a = ?)",
         "Update TimeTable Set Minutes = Minutes + ? , EditDate = strftime('%Y-%m-%d %H:%M:%f','now','localtime')  "
         "WHERE (a = ?)"},
        {"Update T Set a = b.x From B WHERE T.k = B.k", "Update T Set a = b.x From B WHERE T.k = B.k"},
        {"SELECT IS NULL, x IS NULL FROM T", "SELECT IS NULL, x IS NULL FROM T"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(TranslateTSql(QString::fromUtf8(k.in), Dialect::Sqlite), QString::fromUtf8(k.out)) << k.in;
        // The SqlServer dialect returns every statement unchanged.
        EXPECT_EQ(TranslateTSql(QString::fromUtf8(k.in), Dialect::SqlServer), QString::fromUtf8(k.in)) << k.in;
    }
}

TEST(OdbcTranslate, RedactedConnectionStringsHideEveryPasswordForm) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Password keys match regardless of case and blanks, and a braced value holding ';' is masked
    // whole. A value's trailing blank goes with it. Strings without a password come back
    // unchanged.
    const Case cases[] = {
        {"DSN=x;UID=sa;PWD=geheim", "DSN=x;UID=sa;PWD=***"},
        {"Driver=FreeTDS;Server=h;Password={a;b}};c};Database=d", "Driver=FreeTDS;Server=h;Password=***;Database=d"},
        {"pwd = x ; Database=y", "pwd = ***; Database=y"},
        {"Driver=SQLite3;Database=/tmp/a.db", "Driver=SQLite3;Database=/tmp/a.db"},
    };
    for (const Case& k : cases) EXPECT_EQ(RedactConnectionString(QString::fromUtf8(k.in)), QString::fromUtf8(k.out)) << k.in;
}
