#pragma once
// Helpers that are the same for every window with docking command bars:
// localized names, the fixed look, the layout file, fitting the main control.
#include <QString>

namespace ui {
class Control;
class DockStudio;
} // namespace ui

namespace mdlDockStudioXP {

void IDsXpLoadNames(ui::DockStudio& DockStudio);
void IDsXpInitialize(ui::DockStudio& DockStudio);
// "<GetLayoutPath><form name>.dsl"
QString IDsXpLayoutFile(ui::DockStudio& DockStudio);
void IDsXpCommandBarSave(ui::DockStudio& DockStudio);
// Loads the saved layout when its file exists. False when there is none or
// it cannot be used (the caller then builds its defaults; a damaged file is
// left in place and replaced by the next save).
bool IDsXpCommandBarLoadLayout(ui::DockStudio& DockStudio);
void IDsXpClientAreaFit(ui::DockStudio& DockStudio, ui::Control& Control);

} // namespace mdlDockStudioXP
