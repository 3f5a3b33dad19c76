#pragma once
// The add-in's NC program record: every query runs with the recordset
// options the new record window read when it opened.
#include "lib/clsRsData.h"

namespace Pramwell {

class clsRsDataPramwell : public clsRsData {
protected:
    int32_t RecordsetOptions() const override;
};

} // namespace Pramwell
