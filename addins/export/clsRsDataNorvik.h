#pragma once
// The add-in's NC program record: every query runs with the recordset
// options the export window read when it opened.
#include "lib/clsRsData.h"

namespace Norvik {

class clsRsDataNorvik : public clsRsData {
protected:
    int32_t RecordsetOptions() const override;
};

} // namespace Norvik
