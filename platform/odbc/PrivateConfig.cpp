/*
 * Points the ODBC driver manager at a per-process configuration folder and edits the data sources
 * in it. UsePrivateConfig keeps the absolute folder in a function-local static. It writes the
 * driver file naming the SQLite driver library, creates an empty data source file when none
 * exists, and sets three environment variables. AddDataSource rewrites that data source file, so
 * it needs an earlier successful UsePrivateConfig. Both write through WriteWhole, which raises a
 * file access error when the open, the full write or the commit fails.
 */
#include "platform/odbc/PrivateConfig.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include "platform/rt/Error.h"

namespace odbc {

namespace {
QString& Folder() {
    static QString folder;
    return folder;
}

void WriteWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        rt::Raise(rt::errPathFileAccess, QStringLiteral("Cannot write %1").arg(path), QStringLiteral("ODBC"));
}
} // namespace

QString SqliteDriverLibrary() {
#ifdef NCSUITE_SQLITE_ODBC_DRIVER
    return QStringLiteral(NCSUITE_SQLITE_ODBC_DRIVER);
#else
    return {};
#endif
}

bool UsePrivateConfig(const QString& folder) {
    const QString abs = QDir(folder).absolutePath();
    // A repeat call only compares folders: a relative and an absolute spelling of the same folder
    // return true without rewriting anything, while any other folder returns false and changes
    // nothing.
    if (!Folder().isEmpty()) return Folder() == abs;
    QDir().mkpath(abs);
    const QString lib = SqliteDriverLibrary();
    WriteWhole(abs + QStringLiteral("/odbcinst.ini"),
               QStringLiteral("[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=%1\nSetup=%1\n").arg(lib).toUtf8());
    const QString ini = abs + QStringLiteral("/odbc.ini");
    // An existing odbc.ini is kept, so its data sources survive a new process.
    if (!QFile::exists(ini)) WriteWhole(ini, QByteArray());
    qputenv("ODBCSYSINI", QFile::encodeName(abs));
    qputenv("ODBCINSTINI", "odbcinst.ini");
    qputenv("ODBCINI", QFile::encodeName(ini));
    Folder() = abs;
    return true;
}

void AddDataSource(const QString& name, const QStringList& keyValues) {
    if (Folder().isEmpty())
        rt::Raise(rt::errInvalidCall, QStringLiteral("No private ODBC configuration"), QStringLiteral("ODBC"));
    const QString ini = Folder() + QStringLiteral("/odbc.ini");
    QFile f(ini);
    QStringList lines;
    if (f.open(QIODevice::ReadOnly)) lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    f.close();
    QStringList out;
    bool skipping = false;
    for (const QString& l : lines) {
        const QString t = l.trimmed();
        // Each section header switches skipping: lines of a section whose name matches, in any
        // case, are dropped until the next header. Blank lines are dropped too.
        if (t.startsWith(QLatin1Char('[')))
            skipping = t.compare(QLatin1Char('[') + name + QLatin1Char(']'), Qt::CaseInsensitive) == 0;
        if (!skipping && !t.isEmpty()) out << l;
    }
    out << QLatin1Char('[') + name + QLatin1Char(']');
    out << keyValues;
    WriteWhole(ini, (out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

} // namespace odbc
