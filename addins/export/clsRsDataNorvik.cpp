/*
 * Hands the base record's queries the window's stored recordset options.
 */
#include "addins/export/clsRsDataNorvik.h"

#include "addins/export/mdlMain.h"

namespace Norvik {

int32_t clsRsDataNorvik::RecordsetOptions() const { return Values().recordsetOptions; }

} // namespace Norvik
