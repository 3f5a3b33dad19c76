/*
 * Tests whether a named table exists in a target database, turning any exception into false.
 */
#include "lib/mdlExport.h"

#include "platform/dao/Dao.h"

namespace mdlExport {

bool TableExists(dao::Database& db, const QString& sTable) {
    try {
        return db.GetTableDefs().Exists(sTable);
    } catch (...) { return false; }
}

} // namespace mdlExport
