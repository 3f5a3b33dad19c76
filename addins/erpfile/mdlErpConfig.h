#pragma once
// What the import add-in puts into the settings dialog shell: its rows in
// four groups and, for a field mapping row, the pick from a sample order
// INI file.
#include "lib/frmErpConfig.h"

namespace Dornik {

frmErpConfig::Spec ErpConfigSpec();
// The rows; the host grid's columns give the Field rows.
void ErpConfigRowsLoad(frmErpConfig& dialog);
// A Field row's button: the INI viewer over <Ini_Folder>\*.<Ini_Ext> as the
// list holds them (unsaved, unexpanded).
void ErpConfigRowButton(frmErpConfig& dialog, ui::PropertyItem& row);

} // namespace Dornik
