/*
 * Gives every query of the record the recordset options held in the shared add-in values.
 */
#include "addins/ncrecord/clsRsDataPramwell.h"

#include "addins/ncrecord/mdlMain.h"

namespace Pramwell {

int32_t clsRsDataPramwell::RecordsetOptions() const { return Values().recordsetOptions; }

} // namespace Pramwell
