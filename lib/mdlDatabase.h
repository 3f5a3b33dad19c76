#pragma once
// SELECT statements for the manager database's job records (NCDATA) and
// machine records (MACHINE). They join text only: conditions and orders come
// from the caller with their values already written as text literals.
#include <QString>
#include <cstdint>

namespace mdlDatabase {

// "SELECT <fields> FROM NCDATA", then " WHERE [DataType]=<n>" when
// lDataType >= 0, the condition joined with " AND " or " WHERE ", and
// " ORDER BY <order>" when each is given and used.
QString BuildNcDataSelect(const QString& sFields, int32_t lDataType, const QString& sWhere, bool bWhere, const QString& sOrderBy,
                          bool bOrderBy);
// "SELECT <fields> FROM MACHINE" with " WHERE " and " ORDER BY " as above.
QString BuildMachineSelect(const QString& sFields, const QString& sWhere, bool bWhere, const QString& sOrderBy, bool bOrderBy);

} // namespace mdlDatabase
