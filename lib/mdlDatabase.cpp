/*
 * Assembles SELECT text for NCDATA and MACHINE by string concatenation; no values are quoted or
 * escaped here.
 */
#include "lib/mdlDatabase.h"

#include "platform/rt/Text.h"

namespace mdlDatabase {

namespace {
// Case-insensitive check whether a WHERE already follows the table name, so that a further
// condition is joined with AND instead.
QString whereJoin(const QString& sql) {
    return rt::InStr(sql, QStringLiteral(" FROM NCDATA WHERE "), rt::Compare::Text) ? QStringLiteral(" AND ")
                                                                                    : QStringLiteral(" WHERE ");
}
} // namespace

QString BuildNcDataSelect(const QString& sFields, int32_t lDataType, const QString& sWhere, bool bWhere, const QString& sOrderBy,
                          bool bOrderBy) {
    QString sql = QStringLiteral("SELECT ") + sFields + QStringLiteral(" FROM ") + QStringLiteral("NCDATA");
    if (lDataType >= 0) sql += whereJoin(sql) + QStringLiteral("[DataType]=") + QString::number(lDataType);
    // With type 2 and condition [A]='x' the text is "SELECT * FROM NCDATA WHERE [DataType]=2 AND
    // [A]='x'"; with type -1 the condition follows WHERE directly.
    if (!sWhere.isEmpty() && bWhere) sql += whereJoin(sql) + sWhere;
    if (!sOrderBy.isEmpty() && bOrderBy) sql += QStringLiteral(" ORDER BY ") + sOrderBy;
    return sql;
}

QString BuildMachineSelect(const QString& sFields, const QString& sWhere, bool bWhere, const QString& sOrderBy, bool bOrderBy) {
    QString sql = QStringLiteral("SELECT ") + sFields + QStringLiteral(" FROM ") + QStringLiteral("MACHINE");
    // MACHINE has no type filter, so a condition always opens the WHERE clause.
    if (!sWhere.isEmpty() && bWhere) sql += QStringLiteral(" WHERE ") + sWhere;
    if (!sOrderBy.isEmpty() && bOrderBy) sql += QStringLiteral(" ORDER BY ") + sOrderBy;
    return sql;
}

} // namespace mdlDatabase
