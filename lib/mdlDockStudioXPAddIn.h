#pragma once
// The add-ins' forms of the docking helpers: names from resource keys that
// carry the form name, the fixed look without its last setting, and the
// build of a window's toolbar and status bar from a table of commands
// (or the user's saved arrangement instead).
#include <QList>
#include <QString>
#include <QStringList>

namespace ui {
class DockStudio;
}

namespace mdlDockStudioXP {

// Bars "<F>.<C>.CommandBars(<bar>).NameLocal"; categories
// "<F>.<C>.Categories(<name>).NameLocal" (the first name stays the key);
// commands of types 0, 4, 7 the caption and of type 2 the label from
// "<F>.<C>.Commands(<name>).NameLocal" (a name holding "AddIn_" keeps its
// caption). An empty text falls back to the name.
void IDsXpLoadNamesAddIn(ui::DockStudio& DockStudio);
void IDsXpInitializeAddIn(ui::DockStudio& DockStudio);

struct DsXpCommandSpec {
    QString key;
    int pictureCell = 0;
    bool groupStart = false;
};

struct DsXpBarSpec {
    QList<DsXpCommandSpec> commands; // toolbar order
    QString toolbar = QStringLiteral("tbTools");
    QString category = QStringLiteral("catTools");
    QStringList statusPanes;   // none: no status bar
    QStringList progressPanes; // those of statusPanes that are progress bars
    QString statusBar = QStringLiteral("StatusBar");
    QString pictureFile; // empty: <ResPic>\tb_24x24.bmp
};

// Updating off; pictures 360 x 360 twips; the language file (GetDlrFile);
// the saved arrangement <layout path><form>.dsl when it exists and can be
// used, else the table (nothing when the picture strip cannot be loaded);
// names by IDsXpLoadNamesAddIn; updating on again in every case. Errors
// show the error box "IDsXpCommandBarLoad". True when bars were built or
// restored.
bool IDsXpCommandBarLoadAddIn(ui::DockStudio& DockStudio, const DsXpBarSpec& spec);

} // namespace mdlDockStudioXP
