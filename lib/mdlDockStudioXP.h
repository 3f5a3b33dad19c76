#pragma once
// Helpers that are the same for every window with docking command bars:
// localized names, the fixed look, the layout file, fitting the main control.
#include <QString>
#include <QStringList>

namespace ui {
class Control;
class DockStudio;
} // namespace ui

namespace mdlDockStudioXP {

// Options of a program's own naming rule. With standardNames set, a command
// of the caption kinds takes "<control>.Commands(<name>).NameLocal" only
// when its lower-case name is in the list, else
// "<form>.<control>.Commands(<name>).NameLocal"; popup commands count as a
// caption kind.
struct LoadNamesOptions {
    QStringList standardNames;
    // Every caption kind and popup takes "<form>.<control>.Commands(<name>).NameLocal".
    bool formPrefix = false;
};
void IDsXpLoadNames(ui::DockStudio& DockStudio, const LoadNamesOptions& options = {});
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
