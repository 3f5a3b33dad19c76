#pragma once
// What the transfer import puts into the settings dialog shell: the
// [General] rows and the two commands.
#include "lib/frmErpConfig.h"

namespace Selvath {

frmErpConfig::Spec ErpConfigSpec();
void ErpConfigRowsLoad(frmErpConfig& dialog);

} // namespace Selvath
