#pragma once
// Moving through a data grid, selecting all or the current row, and the
// user's row height, column widths (and, in the add-in form, column order).
#include <QString>
#include <cstdint>

namespace ui {
class RecordSource;
class SSDBGrid;
} // namespace ui

namespace mdlSSDataWidgets {

enum GridMoveCode : int32_t {
    MoveFirst = 0,
    MovePreviousPage = 1,
    MovePrevious = 2,
    MoveNext = 3,
    MoveNextPage = 4,
    MoveLast = 5
};

// Error box "SSDBGridMove" on failure.
void SSDBGridMove(ui::SSDBGrid& Grid, int32_t Code);
// Adds every row (add-item mode, or no recordset) or every record of the
// recordset (bound mode, from its first record on) to the selection.
void SSDBGridSelectAll(ui::SSDBGrid& Grid, ui::RecordSource* Recordset = nullptr);
void SSDBGridSelectCurrent(ui::SSDBGrid& Grid);

// Where a grid's layout is kept. Launcher form: section "<form>.<grid>" of
// the user layout file, keys "RowHeight" and "Columns(<name>).Width". Add-in
// form: section "<form>" of a given file, keys prefixed with "<grid>." and a
// "<grid>.ColPosition" list of column names in display order.
struct GridLayout {
    QString file;
    QString section;
    QString keyPrefix;
    bool columnOrder = false;
};
GridLayout LauncherLayout(ui::SSDBGrid& Grid);
GridLayout AddInLayout(ui::SSDBGrid& Grid, const QString& file);

// Every step on its own; failing steps are passed over.
void SSDBGridLayoutLoad(ui::SSDBGrid& Grid);
void SSDBGridLayoutSave(ui::SSDBGrid& Grid);
void SSDBGridLayoutLoad(ui::SSDBGrid& Grid, const GridLayout& Layout);
void SSDBGridLayoutSave(ui::SSDBGrid& Grid, const GridLayout& Layout);

// A single-precision number as the layout keeps it: " 255", "-3", " .5".
QString LayoutNumber(double value);

} // namespace mdlSSDataWidgets
