#pragma once
// Helpers of the export and report add-ins shared over export target
// databases of both record schemas.
#include <QString>

namespace dao {
class Database;
}

namespace mdlExport {

// True when the open database has a table of that name (letter case
// ignored). A table Data marks the current record schema, its absence the
// old one. Never raises.
bool TableExists(dao::Database& db, const QString& sTable);

} // namespace mdlExport
