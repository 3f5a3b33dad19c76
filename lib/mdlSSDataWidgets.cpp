/*
 * Drives a data grid: moves by row or page, fills the selection from the grid's rows or a
 * recordset, and saves and restores row height, column widths and column order in a settings file.
 * A GridLayout picks the file, section and key names, in launcher form from the user settings file
 * or in add-in form from a given file; the load and save routines take it and trap each step on
 * its own.
 */
#include "lib/mdlSSDataWidgets.h"

#include <QStringList>

#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/mdlForm.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "platform/rt/Error.h"
#include "platform/rt/Variant.h"
#include "platform/ui/Grid.h"
#include "platform/ui/RecordSource.h"

namespace mdlSSDataWidgets {

void SSDBGridMove(ui::SSDBGrid& grid, int32_t code) {
    try {
        // An empty grid has nothing to move to, so no move is attempted.
        if (grid.Rows() == 0) return;
        int16_t n = 0;
        switch (code) {
        case MoveFirst: grid.MoveFirst(); break;
        case MovePreviousPage:
            // A page is the number of visible rows, rounded; zero still moves one row.
            n = rt::RoundToInt(grid.VisibleRows());
            grid.MoveRecords(-(n == 0 ? 1 : n));
            break;
        case MovePrevious: grid.MovePrevious(); break;
        case MoveNext: grid.MoveNext(); break;
        case MoveNextPage:
            n = rt::RoundToInt(grid.VisibleRows());
            grid.MoveRecords(n == 0 ? 1 : n);
            // a page move that ran past the end lands on the last row
            if (grid.MovedPastEnd()) grid.MoveLast();
            break;
        case MoveLast: grid.MoveLast(); break;
        default: break;
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("SSDBGridMove")); }
}

void SSDBGridSelectAll(ui::SSDBGrid& grid, ui::RecordSource* rs) {
    // The guard below turns redraw back on however the function leaves, the early return for an
    // empty recordset included.
    grid.SetRedraw(false);
    struct RedrawOn {
        ui::SSDBGrid& g;
        ~RedrawOn() { g.SetRedraw(true); }
    } on{grid};
    // Add-item mode, or bound mode without a recordset, selects by the grid's row bookmarks; bound
    // mode with a recordset selects by the recordset's own bookmarks.
    if (grid.DataMode() == ui::ssDataModeAddItem || (grid.DataMode() == ui::ssDataModeBound && !rs)) {
        grid.SelBookmarks().Reserve(grid.Rows());
        for (int i = 0; i < grid.Rows(); ++i) grid.SelBookmarks().Add(grid.RowBookmark(i));
    } else if (grid.DataMode() == ui::ssDataModeBound) {
        // From the first record on: starting at the current one would miss those before it.
        if (rs->EOF_() && rs->BOF_()) return;
        grid.SelBookmarks().Reserve(rs->RecordCount());
        // The walk leaves the recordset at its end.
        rs->MoveFirst();
        while (!rs->EOF_()) {
            grid.SelBookmarks().Add(rs->Bookmark());
            rs->MoveNext();
        }
    }
}

void SSDBGridSelectCurrent(ui::SSDBGrid& grid) {
    // Acts only when rows exist and nothing is selected yet, so an existing selection is never
    // replaced.
    if (grid.Rows() == 0 || grid.SelBookmarks().Count() != 0) return;
    if (grid.DataMode() != ui::ssDataModeAddItem && grid.DataMode() != ui::ssDataModeBound) return;
    rt::Variant bm = grid.Bookmark();
    if (bm.IsEmpty() || bm.IsNull()) return; // no current row: nothing to select
    grid.SelBookmarks().Add(bm);
}

GridLayout LauncherLayout(ui::SSDBGrid& grid) {
    GridLayout l;
    l.file = mdlProperties::GetUserIniFile();
    l.section = mdlForm::GetParentFormName(grid) + QLatin1Char('.') + mdlForm::GetControlName(grid);
    return l;
}

GridLayout AddInLayout(ui::SSDBGrid& grid, const QString& file) {
    GridLayout l;
    l.file = file;
    l.section = mdlForm::GetParentFormName(grid);
    // The add-in form keeps all grids of a form in one section, told apart by the grid-name
    // prefix.
    l.keyPrefix = mdlForm::GetControlName(grid) + QLatin1Char('.');
    l.columnOrder = true;
    return l;
}

QString LayoutNumber(double value) {
    QString s = rt::CStr(rt::Variant::Single(static_cast<float>(value)));
    if (s.startsWith(QLatin1String("0.")))
        s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0.")))
        s.remove(1, 1);
    // 0.5 becomes " .5" and -0.25 becomes "-.25": a zero before the point is dropped and a
    // non-negative number gets a space in place of a sign.
    return value >= 0 ? QLatin1Char(' ') + s : s;
}

void SSDBGridLayoutLoad(ui::SSDBGrid& grid) {
    GridLayout l;
    try {
        l = LauncherLayout(grid);
    } catch (...) { return; }
    SSDBGridLayoutLoad(grid, l);
}

void SSDBGridLayoutSave(ui::SSDBGrid& grid) {
    GridLayout l;
    try {
        l = LauncherLayout(grid);
    } catch (...) { return; }
    SSDBGridLayoutSave(grid, l);
}

void SSDBGridLayoutLoad(ui::SSDBGrid& grid, const GridLayout& l) {
    try {
        if (!mdlProperties::GetFso().FileExists(l.file)) return;
    } catch (...) { return; }
    // Redraw is off while the sizes change and turned on at the end; each setting sits in its own
    // try so one bad key does not stop the rest.
    grid.SetRedraw(false);
    try {
        double h = rt::Val(mdlIniFile::ReadIni(l.file, l.section, l.keyPrefix + QStringLiteral("RowHeight")));
        // A missing or non-numeric value reads as 0 and leaves the height unchanged.
        if (h > 0) grid.SetRowHeight(h);
    } catch (...) {}
    ui::GridColumns& cols = grid.Columns();
    for (int i = 0; i < cols.Count(); ++i) {
        try {
            ui::Column& c = cols.Item(i);
            double w = rt::Val(mdlIniFile::ReadIni(
                l.file, l.section, l.keyPrefix + QStringLiteral("Columns(") + c.Name() + QStringLiteral(").Width")));
            if (w > 0) c.SetWidth(w);
        } catch (...) {}
    }
    if (l.columnOrder) {
        try {
            const QStringList names =
                mdlIniFile::ReadIni(l.file, l.section, l.keyPrefix + QStringLiteral("ColPosition")).split(QLatin1Char(';'));
            // The position is the index in the saved list: "B;A" puts B at 0 and A at 1, and an
            // unknown name still uses up its index.
            int pos = 0;
            for (const QString& n : names) {
                try {
                    // A name of a column the grid no longer has is passed over.
                    if (ui::Column* c = cols.Find(n)) c->SetPosition(pos);
                } catch (...) {}
                ++pos;
            }
        } catch (...) {}
    }
    grid.SetRedraw(true);
}

void SSDBGridLayoutSave(ui::SSDBGrid& grid, const GridLayout& l) {
    try {
        mdlIniFile::WriteIni(l.file, l.section, l.keyPrefix + QStringLiteral("RowHeight"), LayoutNumber(grid.RowHeight()));
    } catch (...) {}
    ui::GridColumns& cols = grid.Columns();
    QStringList order;
    // One empty slot per column lets each column write its name at its own position; a position
    // outside that range is dropped.
    for (int i = 0; i < cols.Count(); ++i) order << QString();
    for (int i = 0; i < cols.Count(); ++i) {
        try {
            ui::Column& c = cols.Item(i);
            mdlIniFile::WriteIni(l.file, l.section,
                                 l.keyPrefix + QStringLiteral("Columns(") + c.Name() + QStringLiteral(").Width"),
                                 LayoutNumber(c.Width()));
            int p = c.Position();
            if (p >= 0 && p < order.size()) order[p] = c.Name();
        } catch (...) {}
    }
    if (l.columnOrder) {
        try {
            mdlIniFile::WriteIni(l.file, l.section, l.keyPrefix + QStringLiteral("ColPosition"), order.join(QLatin1Char(';')));
        } catch (...) {}
    }
}

} // namespace mdlSSDataWidgets
