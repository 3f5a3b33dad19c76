#pragma once
// Whether a database holds a table of that name (letter case ignored).
// TODO: replace with mdlExport::TableExists of lib once it has landed.
#include "platform/dao/Dao.h"

namespace Wistral {

inline bool TableExists(dao::Database& db, const QString& name) { return db.GetTableDefs().Exists(name); }

} // namespace Wistral
