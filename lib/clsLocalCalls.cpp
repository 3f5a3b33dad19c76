/*
 * Declares the three text fields of a local call record, in the order that FieldIndex numbers
 * them.
 */
#include "lib/clsLocalCalls.h"

const clsRecord::Schema& clsLocalCall::Fields() {
    static const Schema schema{{QStringLiteral("TorvoCall"), rt::VarType::String},
                               {QStringLiteral("NCExportDirectory"), rt::VarType::String},
                               {QStringLiteral("DfltNestGap"), rt::VarType::String}};
    return schema;
}
