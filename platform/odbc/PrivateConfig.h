#pragma once
// ODBC settings of the process's own instead of the system's: an
// odbcinst.ini that registers the SQLite ODBC driver as "SQLite3" and an
// odbc.ini for data sources, both in one folder. The driver manager reads the
// folder's name once, so this must run before the first connection of the
// process; later calls only add data sources.
#include <QString>
#include <QStringList>

namespace odbc {

// The SQLite ODBC driver library found when the suite was built; empty when
// the build found none.
QString SqliteDriverLibrary();

// Writes <folder>/odbcinst.ini and <folder>/odbc.ini (when missing) and points
// ODBCSYSINI and ODBCINI at them. Returns false when ODBC was already pointed
// at another folder by an earlier call.
bool UsePrivateConfig(const QString& folder);

// Adds or replaces the section [name] of the private odbc.ini with the given
// key=value lines. Requires UsePrivateConfig first.
void AddDataSource(const QString& name, const QStringList& keyValues);

} // namespace odbc
