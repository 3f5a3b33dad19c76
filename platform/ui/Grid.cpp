/*
 * Shows a table of rows in one of two ways: add-item rows held in `rows_` (each with a running id
 * that serves as its bookmark), or the records of a `RecordSource` reached through the bookmarks
 * in `bms_` and the index `bmIndex_`. `GridModel` adapts the grid to the `QTableView`, `GridView`
 * reports the user's moves back, and `GridDelegate` builds editors, combo lists included. A change
 * to the current row is kept in the buffer `edit_` (filled by `beginEdit`) and stored by `Update`
 * before the current row moves. Row selection lives in `GridSelBookmarks`, whose per-row counts
 * are rebuilt lazily after rows move. While redraw is off, model notifications are dropped and
 * `pendingReset_` defers the reset to `SetRedraw(true)`.
 */
#include "platform/ui/Grid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/ui/DropDown.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/RecordSource.h"
#include "platform/ui/Twips.h"

namespace ui {

namespace {
// Raised for an index outside a collection and for a column outside the grid in `CellValueAt`.
[[noreturn]] void badIndex() { rt::Raise(rt::errSubscript); }
// Pixel width of the "..." button at the right edge of edit-button cells. `paint` and
// `cellButtonHit` both use it, so a hit lands where the button is drawn.
constexpr int kButtonWidth = 16;

// The key under which a bookmark that names no row is counted in `others_`: strings as they are,
// other kinds through `ToString`.
QString textOf(const rt::Variant& bm) { return bm.IsString() ? bm.RawString() : bm.ToString(); }
// A Null cell reads as the empty string; any other value reads through `ToString`.
QString cellText(const rt::Variant& v) { return v.IsNull() ? QString() : v.ToString(); }
// Only "-1", "1" or "True" in any case count as checked. "0", "" and any other text count as
// unchecked. `setData` writes "-1" and "0".
bool truthy(const QString& t) {
    return t == QLatin1String("-1") || t == QLatin1String("1") || t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}
} // namespace

// ---- model ---------------------------------------------------------------

class GridModel : public QAbstractTableModel {
public:
    explicit GridModel(SSDBGrid* g) : QAbstractTableModel(g), g_(g) {}
    // The counts come from `shownRows`/`shownCols`, not from the live grid. The view's size then
    // changes only through `reset` and `appended`, which send the begin/end notifications the view
    // needs.
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : shownRows; }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : shownCols; }
    QVariant data(const QModelIndex& i, int role) const override {
        // The shown counts may be larger than the grid's while redraw is off, so indexes past the
        // live rows or columns read as nothing.
        if (!i.isValid() || i.row() >= g_->Rows() || i.column() >= g_->cols_.Count()) return {};
        const Column& c = g_->cols_.Item(i.column());
        switch (role) {
        case Qt::DisplayRole:
            // Check-box columns show no text, only the check state below.
            if (c.Style() == ssStyleCheckBox) return {};
            return g_->CellTextAt(i.row(), i.column());
        case Qt::EditRole: return g_->CellTextAt(i.row(), i.column());
        case Qt::CheckStateRole:
            if (c.Style() != ssStyleCheckBox) return {};
            return truthy(g_->CellTextAt(i.row(), i.column())) ? Qt::Checked : Qt::Unchecked;
        // The view runs with `NoSelection`, so selected rows get their highlight here from the
        // grid's bookmark selection.
        case Qt::BackgroundRole:
            if (g_->RowSelected(i.row())) return QApplication::palette().highlight();
            return {};
        case Qt::ForegroundRole:
            if (g_->RowSelected(i.row())) return QApplication::palette().highlightedText();
            return {};
        default: return {};
        }
    }
    bool setData(const QModelIndex& i, const QVariant& v, int role) override {
        if (!i.isValid() || i.column() >= g_->cols_.Count()) return false;
        Column& c = g_->cols_.Item(i.column());
        if (c.Locked()) return false;
        QString text;
        // A check toggle becomes the text "-1" or "0", the same values `truthy` reads back.
        if (role == Qt::CheckStateRole)
            text = v.toInt() == Qt::Checked ? QStringLiteral("-1") : QStringLiteral("0");
        else if (role == Qt::EditRole)
            text = v.toString();
        else
            return false;
        // Editing a cell of another row first moves there, and the move stores the row being left.
        // If `BeforeUpdate` cancels that store, `row_` stays put and the edit is dropped.
        if (i.row() != g_->row_) g_->setCurrent(i.row(), i.column(), false);
        if (i.row() != g_->row_) return false; // the row change was refused
        // Goes into the edit buffer of the current row; nothing is stored until `Update`.
        c.SetValue(text);
        emit g_->Change();
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& i) const override {
        if (!i.isValid() || i.column() >= g_->cols_.Count()) return Qt::NoItemFlags;
        const Column& c = g_->cols_.Item(i.column());
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Locked columns are never editable. An unlocked check-box column is user-checkable; any
        // other unlocked column is editable.
        if (!c.Locked()) f |= (c.Style() == ssStyleCheckBox) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
        return f;
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override {
        // Every row selector shows an empty caption.
        if (o == Qt::Vertical) return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
        if (s < 0 || s >= g_->cols_.Count()) return {};
        const Column& c = g_->cols_.Item(s);
        switch (role) {
        case Qt::DisplayRole: return c.Caption();
        case Qt::DecorationRole:
            // The picture of the style set the column's `HeadStyleSet` names. An empty or unknown
            // name gives no picture, since `Find` returns null for both.
            if (const StyleSet* st = g_->styles_.Find(c.HeadStyleSet())) return st->Picture;
            return {};
        case Qt::FontRole:
            // Selected columns get a bold caption and a highlighted header background.
            if (c.Selected()) {
                QFont f = QApplication::font();
                f.setBold(true);
                return f;
            }
            return {};
        case Qt::BackgroundRole:
            if (c.Selected()) return QApplication::palette().highlight();
            return {};
        default: return {};
        }
    }
    void reset() {
        beginResetModel();
        shownRows = g_->Rows();
        shownCols = g_->cols_.Count();
        endResetModel();
    }
    // Announces `n` rows added at the end. Every caller passes 1, so the inserted range is never
    // empty.
    void appended(int n) {
        beginInsertRows({}, shownRows, shownRows + n - 1);
        shownRows += n;
        endInsertRows();
    }
    void rowChanged(int r) {
        // Out-of-range rows, including -1, are ignored here. `SSDBGrid::rowChanged` sends all rows
        // through `allChanged` instead.
        if (r >= 0 && r < shownRows && shownCols > 0) emit dataChanged(index(r, 0), index(r, shownCols - 1));
    }
    void allChanged() {
        if (shownRows > 0 && shownCols > 0) emit dataChanged(index(0, 0), index(shownRows - 1, shownCols - 1));
    }
    void header() {
        if (shownCols > 0) emit headerDataChanged(Qt::Horizontal, 0, shownCols - 1);
    }
    // The row and column counts the view was last told about. They lag behind the grid while
    // redraw is off.
    int shownRows = 0;
    int shownCols = 0;

private:
    SSDBGrid* g_;
};

// ---- view and delegate ---------------------------------------------------

class GridView : public QTableView {
public:
    explicit GridView(SSDBGrid* g) : QTableView(g), g_(g) {}
    // The `QLineEdit` editing the current cell: either the index widget at that cell or, failing
    // that, the focus widget. Null when there is no current cell or the widget is not a line edit.
    QLineEdit* editorLine() const {
        QModelIndex i = currentIndex();
        if (!i.isValid()) return nullptr;
        return qobject_cast<QLineEdit*>(indexWidget(i) ? indexWidget(i) : focusWidget());
    }
    // Cleared by Qt when the editor goes, also while the view itself is being destroyed.
    QPointer<QWidget> openEditor;

protected:
    // A move the user makes in the view goes to the grid with `fromView` set, so the grid does not
    // push the index back. Moves made by `syncView` are skipped through `syncing_`.
    void currentChanged(const QModelIndex& cur, const QModelIndex& prev) override {
        QTableView::currentChanged(cur, prev);
        if (!g_->syncing_ && cur.isValid()) g_->setCurrent(cur.row(), cur.column(), true);
    }

private:
    SSDBGrid* g_;
};

class GridDelegate : public QStyledItemDelegate {
public:
    GridDelegate(SSDBGrid* g, GridView* v) : QStyledItemDelegate(v), g_(g), v_(v) {}
    // A column with a drop-down gets a `QComboBox` with each list row's display text and its value
    // as item data. The combo takes free text only when the drop-down allows it. The editor is
    // remembered in `openEditor`, so `Text`, `SelStart` and the window script read the live
    // editor.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& opt, const QModelIndex& i) const override {
        QWidget* ed;
        const Column& c = g_->cols_.Item(i.column());
        if (SSDBDropDown* dd = c.DropDown()) {
            auto* cb = new QComboBox(parent);
            cb->setEditable(dd->AllowFreeText());
            for (int r = 0; r < dd->Rows(); ++r) cb->addItem(dd->List().DisplayOf(r), dd->List().ValueOf(r));
            // `ListWidth` is in twips. A value of 0 or less keeps the popup at the combo's own
            // width.
            if (const double w = dd->ListWidth(); w > 0) cb->view()->setMinimumWidth(TwipsToPixels(w));
            ed = cb;
        } else {
            ed = QStyledItemDelegate::createEditor(parent, opt, i);
        }
        v_->openEditor = ed;
        return ed;
    }
    void setEditorData(QWidget* ed, const QModelIndex& i) const override {
        if (auto* cb = qobject_cast<QComboBox*>(ed)) {
            const Column& c = g_->cols_.Item(i.column());
            QString v = i.data(Qt::EditRole).toString();
            // The cell holds a list value, so the matching list row is looked up by value, not by
            // display text. An unmatched value is shown as typed text only in an editable combo;
            // otherwise the combo's current item stays as it is.
            int r = c.DropDown() ? c.DropDown()->List().FindValue(v) : -1;
            if (r >= 0)
                cb->setCurrentIndex(r);
            else if (cb->isEditable())
                cb->setEditText(v);
            return;
        }
        QStyledItemDelegate::setEditorData(ed, i);
    }
    void setModelData(QWidget* ed, QAbstractItemModel* m, const QModelIndex& i) const override {
        if (auto* cb = qobject_cast<QComboBox*>(ed)) {
            // The shown text is matched to an item case-insensitively, and that item's value is
            // stored, not its display text. Unmatched text is stored as typed only when the combo
            // is editable; otherwise nothing is written.
            int r = cb->findText(cb->currentText(), Qt::MatchFixedString);
            if (r >= 0)
                m->setData(i, cb->itemData(r), Qt::EditRole);
            else if (cb->isEditable())
                m->setData(i, cb->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(ed, m, i);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& i) const override {
        QStyledItemDelegate::paint(p, opt, i);
        if (i.column() < g_->cols_.Count() && g_->cols_.Item(i.column()).Style() == ssStyleEditButton) {
            // The left edge is `right - 16 + 1`, so the button covers exactly 16 pixels ending at
            // the cell's right edge. For example, with `right` at 99 it spans pixels 84 to 99.
            QRect b(opt.rect.right() - kButtonWidth + 1, opt.rect.top(), kButtonWidth, opt.rect.height());
            p->save();
            p->fillRect(b, opt.palette.button());
            p->setPen(opt.palette.mid().color());
            p->drawRect(b.adjusted(0, 0, -1, -1));
            p->setPen(opt.palette.buttonText().color());
            p->drawText(b, Qt::AlignCenter, QStringLiteral("..."));
            p->restore();
        }
    }

private:
    SSDBGrid* g_;
    GridView* v_;
};

// ---- style sets, columns, selection --------------------------------------

StyleSet& GridStyleSets::Add(const QString& name) {
    // Names compare through `rt::TextEqual`; a second set with an equal name raises
    // `errKeyExists`.
    if (Find(name)) rt::Raise(rt::errKeyExists);
    sets_.push_back(std::make_unique<StyleSet>());
    sets_.back()->Name = name;
    // The header is repainted because header pictures are looked up among the style sets by name.
    grid_->headerChanged();
    return *sets_.back();
}
StyleSet& GridStyleSets::Item(int i) {
    if (i < 0 || i >= Count()) badIndex();
    return *sets_[i];
}
StyleSet& GridStyleSets::Item(const QString& name) {
    StyleSet* s = Find(name);
    // A missing name raises `errInvalidCall` here, whereas a missing column name raises the
    // subscript error.
    if (!s) rt::Raise(rt::errInvalidCall);
    return *s;
}
StyleSet* GridStyleSets::Find(const QString& name) const {
    // An empty name never matches, so a column with no head style set gets no picture.
    if (name.isEmpty()) return nullptr;
    for (const auto& s : sets_)
        if (rt::TextEqual(s->Name, name)) return s.get();
    return nullptr;
}
void GridStyleSets::RemoveAll() {
    sets_.clear();
    grid_->headerChanged();
}

void Column::SetName(const QString& n) { name_ = n; }
void Column::SetCaption(const QString& c) {
    caption_ = c;
    grid_->headerChanged();
}
void Column::SetWidth(double twips) {
    // A negative width raises; 0 is allowed. `applyColumn` then resizes the header section in
    // pixels.
    if (twips < 0) RaiseInvalidValue();
    width_ = twips;
    grid_->applyColumn(*this);
}
void Column::SetVisible(bool b) {
    visible_ = b;
    grid_->applyColumn(*this);
}
// The column's place on screen. Sections are movable, so this can differ from `index_`, its place
// in the collection.
int Column::Position() const { return grid_->view_->horizontalHeader()->visualIndex(index_); }
void Column::SetPosition(int p) {
    QHeaderView* h = grid_->view_->horizontalHeader();
    if (p < 0 || p >= grid_->cols_.Count()) RaiseInvalidValue();
    // Moves the header section from where it is now to visual place `p`. The logical index stays
    // the same.
    h->moveSection(h->visualIndex(index_), p);
}
void Column::SetSelected(bool b) {
    selected_ = b;
    grid_->headerChanged();
}
void Column::SetHeadStyleSet(const QString& name) {
    headStyle_ = name;
    grid_->headerChanged();
}
void Column::SetStyle(int s) {
    style_ = s;
    // A style change alters the display, check state and editor of every cell, so all rows
    // repaint.
    grid_->rowChanged(-1);
}
void Column::SetDataField(const QString& f) {
    dataField_ = f;
    // Recomputes the source field of every column, not only this one.
    grid_->resolveFields();
}
// Takes effect the next time an editor opens in the column.
void Column::SetDropDown(SSDBDropDown* d) { dropDown_ = d; }

rt::Variant Column::Value() const {
    // Empty when the grid has no current row. Otherwise the pending edit, if any, wins over the
    // stored value (see `CellValueAt`).
    if (grid_->row_ < 0) return rt::Variant();
    return grid_->CellValueAt(grid_->row_, index_);
}
void Column::SetValue(const rt::Variant& v) {
    // A new record of an empty bound grid has no row yet, but takes values.
    if (grid_->row_ < 0 && !grid_->addRow_) rt::Raise(rt::errInvalidCall, QStringLiteral("No current row"));
    // The first write after a store copies the whole row into `edit_`. Later writes change only
    // the buffer, and `Update` stores all of it.
    grid_->beginEdit();
    grid_->edit_[index_] = v;
    grid_->dirty_ = true;
    // With no current row (a new record of an empty bound grid) there is no row to repaint.
    if (grid_->row_ >= 0) grid_->rowChanged(grid_->row_);
}
// Texts of a bound row: a Null cell (a column the schema lets be empty) reads as "".
QString Column::Text() const { return cellText(Value()); }
// For the current row this includes a pending edit, as `CellValueAt` does.
rt::Variant Column::CellValue(const rt::Variant& bookmark) const {
    int r = grid_->RowIndex(bookmark);
    if (r < 0) rt::Raise(rt::errInvalidCall, QStringLiteral("Invalid bookmark"));
    return grid_->CellValueAt(r, index_);
}
QString Column::CellText(const rt::Variant& bookmark) const { return cellText(CellValue(bookmark)); }
// The stored text, bypassing the edit buffer: it reads the source or `rows_` directly.
QString Column::StoredText(const rt::Variant& bookmark) const {
    const int r = grid_->RowIndex(bookmark);
    if (r < 0) rt::Raise(rt::errInvalidCall, QStringLiteral("Invalid bookmark"));
    if (grid_->dataMode_ == ssDataModeBound) {
        // A row without a bookmark, a column with no field, or no source reads as "".
        if (r >= static_cast<int>(grid_->bms_.size()) || field_ < 0 || !grid_->src_) return {};
        return cellText(grid_->src_->ValueAt(grid_->bms_[r], field_));
    }
    const auto& cells = grid_->rows_[r].cells;
    // An add-item row can have fewer cells than there are columns; a missing cell reads "".
    return index_ < cells.size() ? cells[index_] : QString();
}

Column& GridColumns::Item(int i) const {
    if (i < 0 || i >= Count()) badIndex();
    return *cols_[i];
}
Column* GridColumns::Find(const QString& name) const {
    for (const auto& c : cols_)
        if (rt::TextEqual(c->Name(), name)) return c.get();
    return nullptr;
}
Column& GridColumns::Item(const QString& name) const {
    Column* c = Find(name);
    // An unknown column name raises the subscript error through `badIndex`.
    if (!c) badIndex();
    return *c;
}
Column& GridColumns::Add(int index) {
    // An index outside 0..Count() appends the column.
    if (index < 0 || index > Count()) index = Count();
    cols_.insert(cols_.begin() + index, std::make_unique<Column>(grid_, index));
    renumber();
    for (auto& r : grid_->rows_) {
        // Only rows whose cells already reach past the new column get an empty cell inserted
        // there. Shorter rows stay short and still read "" for it, and the cells of later columns
        // keep their places.
        if (r.cells.size() > index) r.cells.insert(index, QString());
    }
    // A pending edit buffer shifts the same way, so each buffer entry stays with its column.
    if (grid_->edit_.size() > index) grid_->edit_.insert(index, rt::Variant());
    grid_->columnsChanged();
    return *cols_[index];
}
void GridColumns::Remove(int index) {
    if (index < 0 || index >= Count()) badIndex();
    // The cells and buffer entry of the removed column go too, so later columns keep their values.
    cols_.erase(cols_.begin() + index);
    renumber();
    for (auto& r : grid_->rows_)
        if (r.cells.size() > index) r.cells.remove(index);
    if (grid_->edit_.size() > index) grid_->edit_.remove(index);
    grid_->columnsChanged();
}
void GridColumns::RemoveAll() {
    // With the columns gone, the pending edit is dropped and nothing is left to store.
    cols_.clear();
    grid_->edit_.clear();
    grid_->dirty_ = false;
    grid_->columnsChanged();
}
void GridColumns::renumber() {
    // After every insert or erase, `index_` equals the column's place in `cols_`. `CellValueAt`,
    // `edit_` and the header sections all use it.
    for (int i = 0; i < Count(); ++i) cols_[i]->index_ = i;
}

// A bookmark that names a row bumps that row's counter, growing `perRow_` to at least `Rows()`.
// One that names no row is counted by its text in `others_`. A count that falls to 0 is erased,
// and a negative delta never creates an entry. For example, "x" added twice counts 2, and removing
// it once leaves 1.
void GridSelBookmarks::count(int row, const rt::Variant& bm, int delta) const {
    if (row >= 0) {
        if (perRow_.size() <= static_cast<size_t>(row)) perRow_.resize(qMax(row + 1, grid_->Rows()));
        perRow_[row] += delta;
        return;
    }
    const QString k = textOf(bm);
    auto it = others_.find(k);
    if (it == others_.end()) {
        if (delta > 0) others_.insert(k, delta);
    } else if ((*it += delta) <= 0) {
        others_.erase(it);
    }
}
void GridSelBookmarks::recount() const {
    // Rebuilds every count from `list_`, looking up each bookmark's row afresh.
    perRow_.assign(static_cast<size_t>(grid_->Rows()), 0);
    others_.clear();
    for (const rt::Variant& bm : list_) count(grid_->RowIndex(bm), bm, 1);
    stale_ = false;
}
// Row numbers changed, so the per-row counts are wrong. An empty selection is reset at once;
// otherwise the counts are marked stale and rebuilt on the next lookup.
void GridSelBookmarks::rowsMoved() {
    if (list_.isEmpty()) {
        perRow_.clear();
        others_.clear();
        stale_ = false;
    } else {
        stale_ = true;
    }
}
void GridSelBookmarks::rowsAppended() {
    // An entry that named no row may name a new one.
    if (!others_.isEmpty()) stale_ = true;
}
// Rows past the end of `perRow_` read as not selected. Rows appended later therefore need no
// recount unless an entry in `others_` may now name them.
bool GridSelBookmarks::rowSelected(int row) const {
    if (stale_) recount();
    return row >= 0 && static_cast<size_t>(row) < perRow_.size() && perRow_[row] > 0;
}
bool GridSelBookmarks::Contains(const rt::Variant& bm) const {
    // An empty selection answers at once, without a recount.
    if (list_.isEmpty()) return false;
    if (stale_) recount();
    const int r = grid_->RowIndex(bm);
    // A bookmark that names a row is looked up by its row count; one that names no row is looked
    // up by its text.
    if (r >= 0) return rowSelected(r);
    return others_.contains(textOf(bm));
}

void GridSelBookmarks::Add(const rt::Variant& bm) {
    const int r = grid_->RowIndex(bm);
    if (r < 0) textOf(bm); // error 94 for Null, before anything is kept
    // A row is selected once: Select All over a selection counts it once.
    if (!list_.isEmpty()) {
        if (stale_) recount();
        // The duplicate check runs only on a selection that is not empty, after counts are fresh.
        if (r >= 0 ? rowSelected(r) : others_.contains(textOf(bm))) return;
    }
    list_.append(bm);
    // While stale, the count is skipped, since the next `recount` includes the new entry.
    if (!stale_) count(r, bm, 1);
    // Repaints the row. An entry that names no row (-1) repaints nothing.
    grid_->selectionRowChanged(r);
}
void GridSelBookmarks::Reserve(int n) {
    if (n <= 0) return;
    list_.reserve(list_.size() + n);
    // Lets a long run of `Add` calls fill `perRow_` without regrowing it; this is skipped while
    // stale, because `recount` sizes it anyway.
    if (!stale_ && perRow_.size() < static_cast<size_t>(grid_->Rows())) perRow_.resize(static_cast<size_t>(grid_->Rows()));
}
const rt::Variant& GridSelBookmarks::Item(int i) const {
    if (i < 0 || i >= Count()) badIndex();
    return list_[i];
}
void GridSelBookmarks::Remove(int i) {
    if (i < 0 || i >= Count()) badIndex();
    const rt::Variant bm = list_[i];
    // The row is looked up before the entry leaves, so its counter can be lowered and the row
    // repainted.
    const int r = grid_->RowIndex(bm);
    list_.removeAt(i);
    // Removing the last entry resets every count instead of lowering one.
    if (list_.isEmpty())
        rowsMoved();
    else if (!stale_)
        count(r, bm, -1);
    grid_->selectionRowChanged(r);
}
void GridSelBookmarks::RemoveAll() {
    if (list_.isEmpty()) return;
    list_.clear();
    rowsMoved();
    // -2 makes `selectionRowChanged` repaint every row.
    grid_->selectionRowChanged(-2);
}

// ---- grid ----------------------------------------------------------------

SSDBGrid::SSDBGrid(QWidget* parent, const QString& name, int index)
    : QWidget(parent), Control(this, ControlKind::Grid, name, index), cols_(this), sel_(this), styles_(this) {
    view_ = new GridView(this);
    model_ = new GridModel(this);
    delegate_ = new GridDelegate(this, view_);
    view_->setModel(model_);
    view_->setItemDelegate(delegate_);
    // The view keeps no selection of its own. Highlighting comes from the grid's bookmarks through
    // the model's background role.
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The default row height is 255 twips, converted to pixels. Rows use a fixed height, so
    // `VisibleRows` can divide by it.
    view_->verticalHeader()->setDefaultSectionSize(TwipsToPixels(255));
    view_->verticalHeader()->setMinimumSectionSize(1);
    // The row selector column is a fixed 14 pixels wide.
    view_->verticalHeader()->setFixedWidth(14);
    view_->verticalHeader()->setSectionsClickable(true);
    view_->horizontalHeader()->setSectionsMovable(true);
    view_->horizontalHeader()->setSectionsClickable(true);
    view_->horizontalHeader()->setHighlightSections(false);
    view_->setWordWrap(false);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(view_);
    // Mouse events on the cells and both headers go through `eventFilter` for
    // `MouseDown`/`MouseUp`/`Click` and the cell button.
    view_->viewport()->installEventFilter(this);
    view_->horizontalHeader()->viewport()->installEventFilter(this);
    view_->verticalHeader()->viewport()->installEventFilter(this);
    connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this, &SSDBGrid::sectionResized);
    // Modifiers are read when the click signal fires and decide toggle, range or single selection.
    connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int s) { headerClicked(s, QApplication::keyboardModifiers()); });
    connect(view_->verticalHeader(), &QHeaderView::sectionClicked, this,
            [this](int s) { rowSelectorClicked(s, QApplication::keyboardModifiers()); });
}

SSDBGrid::~SSDBGrid() = default;

QTableView* SSDBGrid::View() const { return view_; }

void SSDBGrid::SetDataMode(int mode) {
    // Modes 0 to 2 are valid; others raise. Switching modes drops all rows, bookmarks, selection,
    // the current row and the pending-edit flags.
    if (mode < 0 || mode > 2) RaiseInvalidValue();
    if (mode == dataMode_) return;
    dataMode_ = mode;
    rows_.clear();
    bms_.clear();
    bmIndex_.clear();
    sel_.RemoveAll();
    row_ = -1;
    dirty_ = addRow_ = false;
    if (mode == ssDataModeBound && src_)
        ReBind();
    else
        structureChanged();
}

void SSDBGrid::SetRecordSource(RecordSource* src) {
    src_ = src;
    // Any source, even null, puts the grid in bound mode.
    dataMode_ = ssDataModeBound;
    rows_.clear();
    // A grid without columns gets one per source field, named and captioned after the field.
    if (src_ && cols_.Count() == 0) {
        for (int i = 0; i < src_->FieldCount(); ++i) {
            Column& c = cols_.Add();
            c.name_ = src_->FieldName(i);
            c.caption_ = c.name_;
        }
    }
    ReBind();
}

void SSDBGrid::resolveFields() {
    for (auto& c : cols_.cols_) {
        c->field_ = -1;
        // A column binds to its `DataField`, or to its own name when that is empty. A column whose
        // field index is negative reads Empty and is never written.
        if (src_) c->field_ = src_->FieldIndex(c->dataField_.isEmpty() ? c->name_ : c->dataField_);
    }
}

void SSDBGrid::ReBind() {
    // Rebuilds the whole row list from the source and drops the selection and any pending edit.
    bms_.clear();
    bmIndex_.clear();
    sel_.RemoveAll();
    dirty_ = addRow_ = false;
    edit_.clear();
    resolveFields();
    int current = -1;
    if (src_ && dataMode_ == ssDataModeBound) {
        // The source's current record, to restore afterwards; Empty when the source is at EOF or
        // BOF.
        rt::Variant keep = (src_->EOF_() || src_->BOF_()) ? rt::Variant() : src_->Bookmark();
        const int count = src_->RecordCount();
        // A count of 0 or less does not by itself mean empty; only EOF and BOF together skip the
        // walk.
        if (count > 0 || !(src_->EOF_() && src_->BOF_())) {
            // One allocation for the rows a large source holds, not a growth
            // step (and a rehash) every few thousand rows.
            bms_.reserve(static_cast<size_t>(qMax(count, 0)));
            bmIndex_.reserve(static_cast<size_t>(qMax(count, 0)));
            src_->MoveFirst();
            while (!src_->EOF_()) {
                bms_.push_back(src_->Bookmark());
                // Maps the bookmark just stored to its row number, so `RowIndex` finds it.
                bmIndex_.insert(static_cast<int>(bms_.size()) - 1, bms_);
                src_->MoveNext();
            }
            // The source goes back to the record it was on, and that record becomes the grid's
            // current row. Without one, the first row becomes current.
            if (!keep.IsEmpty()) {
                src_->SetBookmark(keep);
                current = RowIndex(keep);
            } else if (!bms_.empty()) {
                src_->MoveFirst();
                current = 0;
            }
        }
    }
    row_ = current;
    structureChanged();
}

// An empty separator makes the whole line one cell. A cell is unquoted only when it both starts
// and ends with the delimiter and is long enough to hold both. The result is padded with "" to the
// column count, and extra parts are kept. For example, with a tab separator and `"` as delimiter,
// `"a"<tab>b` over three columns gives a, b, "".
QVector<QString> SSDBGrid::splitLine(const QString& line) const {
    QVector<QString> out;
    const QStringList parts = fieldSep_.isEmpty() ? QStringList{line} : line.split(fieldSep_);
    out.reserve(qMax(static_cast<int>(parts.size()), cols_.Count()));
    for (const QString& p : parts) {
        if (!fieldDelim_.isEmpty() && p.size() >= 2 * fieldDelim_.size() && p.startsWith(fieldDelim_) && p.endsWith(fieldDelim_))
            out.append(p.mid(fieldDelim_.size(), p.size() - 2 * fieldDelim_.size()));
        else
            out.append(p);
    }
    while (out.size() < cols_.Count()) out.append(QString());
    return out;
}

void SSDBGrid::AddItem(const QString& line, int index) {
    // Only the add-item mode takes lines; other modes raise.
    if (dataMode_ != ssDataModeAddItem) rt::Raise(rt::errInvalidCall, QStringLiteral("AddItem needs the add-item mode"));
    // Ids come from `nextId_`, which only grows (until `RemoveAll`), so each row's bookmark is
    // unique.
    RowData r{nextId_++, splitLine(line)};
    int n = static_cast<int>(rows_.size());
    // A negative index or one at or past the end appends, which updates the model and the id
    // bookkeeping incrementally.
    if (index < 0 || index >= n) {
        rows_.push_back(std::move(r));
        sel_.rowsAppended();
        if (redraw_ && !pendingReset_) model_->appended(1);
        // While ids are sequential, row i has id i+1, so `AddItemRowIndex` computes the row from
        // the id without a map. After `RemoveAll` the first row gets id 1 at n = 0, which keeps it
        // sequential.
        if (idsSequential_ && rows_.back().id != n + 1) {
            idsSequential_ = false;
            idIndexDirty_ = true;
        } else if (!idsSequential_ && !idIndexDirty_) {
            idIndex_.insert(rows_.back().id, n);
        }
        if (row_ < 0) { // the first row becomes the current one, as the control does
            row_ = 0;
            if (redraw_ && !pendingReset_) syncView();
        }
    } else {
        // An insert in the middle shifts every later row, so the id map is rebuilt on the next
        // lookup and the view is reset.
        rows_.insert(rows_.begin() + index, std::move(r));
        idsSequential_ = false;
        idIndexDirty_ = true;
        // The current row keeps its record by moving down with the insertion.
        if (row_ >= index) ++row_;
        structureChanged();
    }
}

void SSDBGrid::RemoveItem(int index) {
    if (index < 0 || index >= static_cast<int>(rows_.size())) rt::Raise(rt::errInvalidCall);
    rows_.erase(rows_.begin() + index);
    idsSequential_ = false;
    idIndexDirty_ = true;
    // Removing the current row drops its pending edit. The row that took its place becomes
    // current, or the last row, or none when empty.
    if (row_ == index) {
        dirty_ = addRow_ = false;
        edit_.clear();
        row_ = qMin(index, static_cast<int>(rows_.size()) - 1);
    } else if (row_ > index)
        --row_;
    structureChanged();
}

void SSDBGrid::RemoveAll() {
    rows_.clear();
    idIndex_.clear();
    idIndexDirty_ = false;
    // Numbering restarts at 1, so the next row's bookmark is 1 again.
    idsSequential_ = true;
    nextId_ = 1;
    sel_.RemoveAll();
    row_ = -1;
    // With no columns this becomes -1, meaning no current column.
    col_ = qMin(col_, cols_.Count() - 1);
    dirty_ = addRow_ = false;
    edit_.clear();
    if (dataMode_ == ssDataModeBound) {
        bms_.clear();
        bmIndex_.clear();
    }
    structureChanged();
}

int SSDBGrid::Rows() const {
    return dataMode_ == ssDataModeBound ? static_cast<int>(bms_.size()) : static_cast<int>(rows_.size());
}

void SSDBGrid::structureChanged() {
    // Selection counts are marked stale on every structural change, redraw or not.
    sel_.rowsMoved();
    if (!redraw_) {
        // With redraw off only the need for a reset is kept; `SetRedraw(true)` does it.
        pendingReset_ = true;
        return;
    }
    pendingReset_ = false;
    model_->reset();
    syncView();
}

void SSDBGrid::columnsChanged() {
    // After the reset, every column's width and visibility are applied to the header sections
    // again.
    resolveFields();
    structureChanged();
    for (auto& c : cols_.cols_) applyColumn(*c);
}

void SSDBGrid::headerChanged() {
    if (redraw_) model_->header();
}

void SSDBGrid::rowChanged(int row) {
    // With redraw off, repaints are dropped; `SetRedraw(true)` repaints everything.
    if (!redraw_) return;
    if (row < 0)
        model_->allChanged();
    else
        model_->rowChanged(row);
}

void SSDBGrid::selectionRowChanged(int row) {
    if (!redraw_) return;
    // -2 comes from clearing the whole selection and repaints all rows.
    if (row == -2)
        model_->allChanged();
    else
        model_->rowChanged(row);
}

void SSDBGrid::applyColumn(Column& c) {
    // A column the model does not show yet (one added while redraw is off) is applied after the
    // next reset.
    if (c.index_ >= model_->shownCols) return;
    QHeaderView* h = view_->horizontalHeader();
    // `syncing_` keeps `sectionResized` from treating this resize as the user's and emitting
    // `ColResize`.
    syncing_ = true;
    h->setSectionHidden(c.index_, !c.visible_);
    if (c.visible_) h->resizeSection(c.index_, TwipsToPixels(c.width_));
    syncing_ = false;
}

void SSDBGrid::SetRedraw(bool b) {
    if (b == redraw_) return;
    redraw_ = b;
    // Turning redraw on does a full reset when a structural change was deferred or the shown
    // counts differ from the grid's. Otherwise it only repaints cells and header, since repaints
    // were dropped while redraw was off.
    view_->setUpdatesEnabled(b);
    if (b) {
        if (pendingReset_ || model_->shownRows != Rows() || model_->shownCols != cols_.Count()) {
            pendingReset_ = false;
            model_->reset();
            for (auto& c : cols_.cols_) applyColumn(*c);
            syncView();
        } else {
            model_->allChanged();
            model_->header();
        }
    }
}

// `const`, because lookups rebuild the map lazily; the id members it touches change even through
// `const` methods.
void SSDBGrid::rebuildIdIndex() const {
    idIndex_.clear();
    idIndex_.reserve(static_cast<qsizetype>(rows_.size()));
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) idIndex_.insert(rows_[i].id, i);
    idIndexDirty_ = false;
}

rt::Variant SSDBGrid::AddItemBookmark(int index) const {
    // The row's id is its bookmark; an index outside the rows gives Null.
    if (index < 0 || index >= static_cast<int>(rows_.size())) return rt::Variant::Null();
    return rt::Variant(rows_[index].id);
}

int SSDBGrid::AddItemRowIndex(const rt::Variant& bm) const {
    if (bm.IsEmpty() || bm.IsNull()) return -1;
    bool ok = false;
    // A string bookmark must parse as a whole number, or it names no row. Other kinds go through
    // `ToLongLong` with `ok` set. For example, with sequential ids and 5 rows, "3" gives row 2 and
    // 6 gives -1.
    long long id = bm.IsString() ? bm.RawString().toLongLong(&ok) : (ok = true, bm.ToLongLong());
    if (!ok) return -1;
    int n = static_cast<int>(rows_.size());
    if (idsSequential_) return (id >= 1 && id <= n) ? static_cast<int>(id - 1) : -1;
    if (idIndexDirty_) rebuildIdIndex();
    return idIndex_.value(id, -1);
}

rt::Variant SSDBGrid::RowBookmark(int index) const {
    if (dataMode_ == ssDataModeBound) {
        if (index < 0 || index >= static_cast<int>(bms_.size())) return rt::Variant::Null();
        return bms_[index];
    }
    return AddItemBookmark(index);
}

int SSDBGrid::RowIndex(const rt::Variant& bm) const {
    if (dataMode_ == ssDataModeBound) {
        // Empty and Null never name a row; other bookmarks are looked up through `bmIndex_`.
        if (bm.IsEmpty() || bm.IsNull()) return -1;
        return bmIndex_.find(bm, bms_);
    }
    return AddItemRowIndex(bm);
}

// Empty with no current row; Null for a row without a bookmark.
rt::Variant SSDBGrid::Bookmark() const { return row_ < 0 ? rt::Variant() : RowBookmark(row_); }

void SSDBGrid::SetBookmark(const rt::Variant& bm) {
    int r = RowIndex(bm);
    // A bookmark that names no row raises and leaves the current row as it was.
    if (r < 0) rt::Raise(rt::errInvalidCall, QStringLiteral("Invalid bookmark"));
    setCurrent(r, col_, false);
}

void SSDBGrid::SetRow(int index) {
    if (index < 0 || index >= Rows()) rt::Raise(rt::errInvalidCall);
    setCurrent(index, col_, false);
}

void SSDBGrid::MoveFirst() {
    if (Rows() > 0) setCurrent(0, col_, false);
}
void SSDBGrid::MoveLast() {
    if (Rows() > 0) setCurrent(Rows() - 1, col_, false);
}
void SSDBGrid::MoveNext() { MoveRecords(1); }
void SSDBGrid::MovePrevious() { MoveRecords(-1); }

bool SSDBGrid::MoveRecords(int n) {
    int count = Rows();
    pastEnd_ = false;
    if (count == 0) return false;
    // Counts from the current row, or from just before the first row when none is current, so `n`
    // = 1 lands on row 0. The target is clamped to the rows. Only a move past the last row sets
    // `pastEnd_`. For example, with 10 rows, row 8 and `n` = 5, the target 13 is clamped to row 9
    // and returns true.
    long long target = static_cast<long long>(qMax(row_, 0)) + n;
    if (row_ < 0 && n > 0) target = n - 1;
    if (target >= count) {
        pastEnd_ = true;
        target = count - 1;
    }
    if (target < 0) target = 0;
    setCurrent(static_cast<int>(target), col_, false);
    return pastEnd_;
}

int SSDBGrid::VisibleRows() const {
    int rh = view_->verticalHeader()->defaultSectionSize();
    // Whole rows that fit under the header inside the frame. For example, height 300, header 20
    // and frame 1 leave 278 pixels, which at 17 pixels a row gives 16. When the header is hidden,
    // only the frame is taken off.
    int h = height() - view_->horizontalHeader()->height() - 2 * view_->frameWidth();
    if (rh <= 0 || h <= 0 || !view_->horizontalHeader()->isVisible()) h = height() - 2 * view_->frameWidth();
    if (rh <= 0 || h <= 0) return 0;
    return h / rh;
}

double SSDBGrid::RowHeight() const { return PixelsToTwips(view_->verticalHeader()->defaultSectionSize()); }

void SSDBGrid::SetRowHeight(double twips) {
    if (twips <= 0) RaiseInvalidValue();
    // Any positive height gives at least one pixel.
    view_->verticalHeader()->setDefaultSectionSize(qMax(1, TwipsToPixels(twips)));
}

void SSDBGrid::SetCol(int c) {
    // -1 is allowed and means no current column.
    if (c < -1 || c >= cols_.Count()) RaiseInvalidValue();
    setCurrent(row_, c, false);
}

void SSDBGrid::beginEdit() {
    // A buffer of the right size for a row already dirty or new is kept, so earlier changes are
    // not overwritten.
    if (edit_.size() == cols_.Count() && (dirty_ || addRow_)) return;
    edit_.resize(cols_.Count());
    for (int c = 0; c < cols_.Count(); ++c) {
        if (dataMode_ == ssDataModeBound) {
            const Column& col = cols_.Item(c);
            // Bound columns take the source's value. Columns with no field, or a grid with no
            // current record, start Empty.
            edit_[c] = (row_ >= 0 && col.field_ >= 0 && row_ < static_cast<int>(bms_.size()))
                           ? src_->ValueAt(bms_[row_], col.field_)
                           : rt::Variant();
        } else {
            // Add-item columns take the cell's text, or "" for a missing cell.
            edit_[c] = (row_ >= 0 && row_ < static_cast<int>(rows_.size()) && c < rows_[row_].cells.size())
                           ? rt::Variant(rows_[row_].cells[c])
                           : rt::Variant(QString());
        }
    }
}

rt::Variant SSDBGrid::CellValueAt(int row, int col) const {
    if (col < 0 || col >= cols_.Count()) badIndex();
    // The pending edit of the current row wins over what is stored.
    if (row == row_ && (dirty_ || addRow_) && col < edit_.size()) return edit_[col];
    if (dataMode_ == ssDataModeBound) {
        const Column& c = cols_.Item(col);
        if (row < 0 || row >= static_cast<int>(bms_.size()) || c.field_ < 0 || !src_) return rt::Variant();
        return src_->ValueAt(bms_[row], c.field_);
    }
    if (row < 0 || row >= static_cast<int>(rows_.size())) return rt::Variant();
    const RowData& r = rows_[row];
    return col < r.cells.size() ? rt::Variant(r.cells[col]) : rt::Variant(QString());
}

QString SSDBGrid::CellTextAt(int row, int col) const { return cellText(CellValueAt(row, col)); }

bool SSDBGrid::RowSelected(int row) const {
    // An empty selection answers at once, without a recount.
    if (sel_.Count() == 0) return false;
    return sel_.rowSelected(row);
}

void SSDBGrid::syncView() {
    // The view's current index follows `row_`/`col_`. While `syncing_` is set,
    // `GridView::currentChanged` does not feed the move back. Column -1 shows as column 0, and no
    // current row clears the index.
    syncing_ = true;
    if (row_ >= 0 && row_ < model_->shownRows) {
        int c = col_ >= 0 ? col_ : 0;
        if (c < model_->shownCols) view_->setCurrentIndex(model_->index(row_, c));
    } else {
        view_->setCurrentIndex({});
    }
    syncing_ = false;
}

void SSDBGrid::setCurrent(int row, int col, bool fromView) {
    // Clamps to the last row; in an empty grid this gives -1.
    if (row >= Rows()) row = Rows() - 1;
    int lastRow = row_, lastCol = col_;
    rt::Variant lastBm = Bookmark();
    // Leaving a row with a pending edit stores it first, except inside `AddNew`. A refused store
    // puts the view back and leaves row and column as they were.
    if (row != row_ && (dirty_ || addRow_) && !inUpdate_) {
        if (!Update()) { // the edit stays on its row
            syncView();
            return;
        }
        // Storing can change the rows (a bound new record is appended, an untouched new add-item
        // row is dropped), so the bookmark and the clamp are taken again.
        lastBm = Bookmark();
        if (row >= Rows()) row = Rows() - 1;
    }
    row_ = row;
    col_ = col;
    // The text selection of the active cell starts over at 0 on every move.
    selStart_ = selLength_ = 0;
    // The source follows the grid's current row, but only when the row changed.
    if (dataMode_ == ssDataModeBound && src_ && row_ >= 0 && row_ < static_cast<int>(bms_.size()) && row_ != lastRow)
        src_->SetBookmark(bms_[row_]);
    // A move that came from the view is already shown there and is not pushed back or scrolled to.
    if (!fromView && redraw_) {
        syncView();
        if (row_ >= 0) view_->scrollTo(model_->index(row_, qMax(col_, 0)));
    }
    // `RowColChange` gets the bookmark and column left, and fires only when either changed.
    if (row_ != lastRow || col_ != lastCol) emit RowColChange(lastBm, lastCol);
}

void SSDBGrid::AddNew() {
    // A pending edit is stored first; if that is refused, no row is added.
    if (dirty_ && !Update()) return;
    if (dataMode_ == ssDataModeAddItem) {
        rows_.push_back(RowData{nextId_++, QVector<QString>(cols_.Count())});
        sel_.rowsAppended();
        if (idsSequential_ && rows_.back().id != static_cast<long long>(rows_.size())) idsSequential_ = false;
        // The id map is rebuilt on the next lookup.
        idIndexDirty_ = true;
        if (redraw_ && !pendingReset_)
            model_->appended(1);
        else
            pendingReset_ = true;
        // `inUpdate_` keeps the move to the new row from running `Update` inside `setCurrent`.
        inUpdate_ = true;
        setCurrent(static_cast<int>(rows_.size()) - 1, col_ < 0 ? 0 : col_, false);
        inUpdate_ = false;
        addRow_ = true;
        edit_ = QVector<rt::Variant>(cols_.Count(), rt::Variant(QString()));
    } else if (dataMode_ == ssDataModeBound) {
        // Bound mode needs a source; without one it raises `errObjectNotSet`. No row is added to
        // `bms_` until `Update` stores the record.
        if (!src_) rt::Raise(rt::errObjectNotSet);
        addRow_ = true;
        dirty_ = false;
        edit_ = QVector<rt::Variant>(cols_.Count(), rt::Variant::Null());
        // The new record shows in place of the current row until it is stored.
    }
}

bool SSDBGrid::Update() {
    // Nothing pending counts as stored.
    if (!dirty_ && !addRow_) return true;
    if (!dirty_ && addRow_) { // nothing typed into the new row: drop it
        CancelUpdate();
        return true;
    }
    int cancel = 0;
    emit BeforeUpdate(&cancel);
    // A cancel keeps the buffer and flags, so the edit stays pending and the move that called this
    // is refused.
    if (cancel) return false;
    if (dataMode_ == ssDataModeAddItem) {
        RowData& r = rows_[row_];
        r.cells.resize(cols_.Count());
        // Null buffer values are stored as "".
        for (int c = 0; c < cols_.Count(); ++c) r.cells[c] = edit_[c].IsNull() ? QString() : edit_[c].ToString();
    } else if (dataMode_ == ssDataModeBound && src_) {
        // A new record is added at the source; an existing one is first put into edit at its
        // bookmark. Only columns bound to a field are written.
        if (addRow_)
            src_->AddNew();
        else {
            src_->SetBookmark(bms_[row_]);
            src_->Edit();
        }
        try {
            for (int c = 0; c < cols_.Count(); ++c)
                if (cols_.Item(c).field_ >= 0) src_->SetValue(cols_.Item(c).field_, edit_[c]);
            src_->Update();
        } catch (...) {
            src_->CancelUpdate();
            throw;
        }
    }
    bool wasAdd = addRow_;
    dirty_ = addRow_ = false;
    edit_.clear();
    if (wasAdd && dataMode_ == ssDataModeBound) {
        // The source's last record is taken as the one just stored; its bookmark joins the rows
        // and becomes current.
        src_->MoveLast();
        bms_.push_back(src_->Bookmark());
        bmIndex_.insert(static_cast<int>(bms_.size()) - 1, bms_);
        row_ = static_cast<int>(bms_.size()) - 1;
        structureChanged();
    } else {
        rowChanged(row_);
    }
    int disp = 0;
    emit AfterUpdate(&disp);
    return true;
}

void SSDBGrid::CancelUpdate() {
    // Drops the buffer. A new add-item row, which `AddNew` appended at the end, is erased, and the
    // row before it becomes current (or none). A bound new record was never in `bms_`, so only a
    // repaint is needed.
    bool wasAdd = addRow_;
    dirty_ = addRow_ = false;
    edit_.clear();
    if (wasAdd && dataMode_ == ssDataModeAddItem && row_ >= 0) {
        rows_.erase(rows_.begin() + row_);
        idsSequential_ = false;
        idIndexDirty_ = true;
        row_ = qMin(row_, static_cast<int>(rows_.size()) - 1);
        structureChanged();
    } else {
        rowChanged(row_);
    }
}

void SSDBGrid::DeleteSelected() {
    if (sel_.Count() == 0) return;
    // Handlers of `BeforeDelete` may cancel, or clear `prompt` to skip the question.
    int cancel = 0, prompt = 1;
    emit BeforeDelete(&cancel, &prompt);
    if (cancel) return;
    if (prompt) {
        QString text = sel_.Count() == 1 ? QStringLiteral("Delete the selected row?")
                                         : QStringLiteral("Delete the %1 selected rows?").arg(sel_.Count());
        // Any answer but Yes keeps every row.
        if (rt::MsgBox(text, rt::vbYesNo | rt::vbQuestion, QStringLiteral("Delete Rows")) != rt::vbYes) return;
    }
    std::vector<int> idx;
    idx.reserve(static_cast<size_t>(sel_.Count()));
    // Selection entries that name no row are skipped; duplicates go after the sort.
    for (int i = 0; i < sel_.Count(); ++i) {
        const int r = RowIndex(sel_.Item(i));
        if (r >= 0) idx.push_back(r);
    }
    std::sort(idx.begin(), idx.end());
    idx.erase(std::unique(idx.begin(), idx.end()), idx.end());
    // Any pending edit is dropped, not stored.
    dirty_ = addRow_ = false;
    edit_.clear();
    // The lowest deleted row, which becomes current afterwards (clamped). For example, deleting
    // rows 3 and 7 of 10 leaves 8 rows with row 3 current.
    const int first = idx.empty() ? row_ : idx.front();
    // Rows leave in one pass at the end: erasing each from the middle made
    // deleting many rows quadratic. A failing delete keeps the rows before it
    // deleted and the grid in step with the source.
    std::vector<char> gone(static_cast<size_t>(Rows()), 0);
    auto drop = [&] {
        if (dataMode_ == ssDataModeBound) {
            size_t w = 0;
            // Compacts the kept rows in order in a single pass.
            for (size_t r = 0; r < bms_.size(); ++r)
                if (!gone[r]) bms_[w++] = std::move(bms_[r]);
            bms_.resize(w);
            // Positions shifted, so the bookmark index is rebuilt from the remaining bookmarks.
            bmIndex_.rebuild(bms_);
        } else {
            size_t w = 0;
            for (size_t r = 0; r < rows_.size(); ++r)
                if (!gone[r]) rows_[w++] = std::move(rows_[r]);
            rows_.resize(w);
            idsSequential_ = false;
            idIndexDirty_ = true;
        }
        sel_.RemoveAll();
        row_ = Rows() == 0 ? -1 : qMin(first, Rows() - 1);
    };
    try {
        // Source deletes run from the highest row down. A row is marked gone only after its delete
        // succeeds, so the failing row and those not reached stay in the grid.
        for (auto k = idx.rbegin(); k != idx.rend(); ++k) {
            if (dataMode_ == ssDataModeBound) {
                src_->SetBookmark(bms_[*k]);
                src_->Delete();
            }
            gone[*k] = 1;
        }
    } catch (...) {
        drop();
        structureChanged();
        throw;
    }
    drop();
    // The source is put on the grid's new current row.
    if (dataMode_ == ssDataModeBound && row_ >= 0) src_->SetBookmark(bms_[row_]);
    structureChanged();
    int disp = 0;
    emit AfterDelete(&disp);
}

// ---- active cell ---------------------------------------------------------

const QString& SSDBGrid::activeCellText() const {
    // Kept in `textCache_` so a reference can be returned from a `const` method; every call
    // recomputes it.
    textCache_ = (row_ >= 0 && col_ >= 0) ? CellTextAt(row_, col_) : QString();
    return textCache_;
}

QString SSDBGrid::Text() const {
    // An open line or combo editor's text comes first; otherwise the stored or pending cell text.
    if (auto* le = qobject_cast<QLineEdit*>(view_->openEditor)) return le->text();
    if (auto* cb = qobject_cast<QComboBox*>(view_->openEditor)) return cb->currentText();
    return activeCellText();
}
void SSDBGrid::SetText(const QString& t) {
    // With a line editor open, only the editor's text changes until the editor commits.
    if (auto* le = qobject_cast<QLineEdit*>(view_->openEditor)) {
        le->setText(t);
        return;
    }
    if (col_ < 0) rt::Raise(rt::errInvalidCall, QStringLiteral("No current column"));
    // Without an editor, the text goes into the edit buffer and the caret is put after it.
    cols_.Item(col_).SetValue(t);
    selStart_ = static_cast<int>(t.size());
    selLength_ = 0;
}
int SSDBGrid::SelStart() const {
    if (auto* le = qobject_cast<QLineEdit*>(view_->openEditor))
        return le->hasSelectedText() ? le->selectionStart() : le->cursorPosition();
    // The stored start is clamped to the cell text's length.
    return qMin(selStart_, static_cast<int>(activeCellText().size()));
}
int SSDBGrid::SelLength() const {
    if (auto* le = qobject_cast<QLineEdit*>(view_->openEditor)) return le->hasSelectedText() ? le->selectionLength() : 0;
    int len = static_cast<int>(activeCellText().size());
    // Clamped to the text after the start. For example, text "abcd", start 3 and stored length 5
    // give 1.
    return qMax(0, qMin(selLength_, len - SelStart()));
}
QString SSDBGrid::SelText() const { return Text().mid(SelStart(), SelLength()); }
void SSDBGrid::SetSelStart(int s) {
    if (s < 0) RaiseInvalidValue();
    if (auto* le = qobject_cast<QLineEdit*>(view_->openEditor)) {
        le->setCursorPosition(s);
        return;
    }
    selStart_ = s;
    selLength_ = 0;
}
void SSDBGrid::SetSelLength(int n) {
    if (n < 0) RaiseInvalidValue();
    if (auto* le = qobject_cast<QLineEdit*>(view_->openEditor)) {
        // The selection begins at the editor's current start.
        int s = SelStart();
        le->setSelection(s, n);
        return;
    }
    selLength_ = n;
}
void SSDBGrid::SetSelText(const QString& t) {
    if (auto* le = qobject_cast<QLineEdit*>(view_->openEditor)) {
        le->insert(t);
        return;
    }
    if (col_ < 0) rt::Raise(rt::errInvalidCall, QStringLiteral("No current column"));
    // Replaces the selected part of the cell text and stores the result as a pending edit. For
    // example, "hello" with start 1, length 3 and text "ipp" gives "hippo", with the caret at 4.
    QString cur = activeCellText();
    int s = SelStart(), n = SelLength();
    cur.replace(s, n, t);
    cols_.Item(col_).SetValue(cur);
    selStart_ = s + static_cast<int>(t.size());
    selLength_ = 0;
}

// ---- window scripts --------------------------------------------------------

QStringList SSDBGrid::UiScript(const QString& verb, const QString& item, const QStringList& args) {
    // Verbs are select, drag, print, key, click, check, type and choose; any other verb is an
    // error.
    const QString arg = args.value(0);
    if (verb == QLatin1String("select")) {
        // Takes a 1-based row number and acts like a plain click on that row's selector: the
        // selection becomes that row and it becomes current.
        int n = arg.toInt();
        if (n < 1 || n > Rows()) return ScriptError(QStringLiteral("has no row %1 (%2 rows)").arg(arg).arg(Rows()));
        setFocus(Qt::OtherFocusReason);
        rowSelectorClicked(n - 1, Qt::NoModifier);
        return ScriptOk();
    }
    if (verb == QLatin1String("drag")) return ScriptError(QStringLiteral("takes no drag"));
    int col = col_;
    // Names a column by `Name` first, then by `Caption`; an empty item means the current column.
    if (!item.isEmpty()) {
        col = -1;
        for (int i = 0; i < cols_.Count() && col < 0; ++i)
            if (rt::TextEqual(cols_.Item(i).Name(), item)) col = i;
        for (int i = 0; i < cols_.Count() && col < 0; ++i)
            if (rt::TextEqual(cols_.Item(i).Caption(), item)) col = i;
        if (col < 0) return ScriptError(QStringLiteral("has no column '%1'").arg(item));
    }
    if (verb == QLatin1String("print")) {
        if (row_ < 0) return ScriptOk();
        // Without an item, every visible column's text of the current row is joined by '|' in
        // collection order, not on-screen order.
        if (!item.isEmpty()) return ScriptOk(CellTextAt(row_, col));
        QStringList cells;
        for (int i = 0; i < cols_.Count(); ++i)
            if (cols_.Item(i).Visible()) cells << CellTextAt(row_, i);
        return ScriptOk(cells.join(QLatin1Char('|')));
    }
    if (verb == QLatin1String("key")) {
        // Keys go to an open editor when there is one, otherwise to the view.
        QWidget* to = view_->openEditor ? view_->openEditor.data() : view_;
        to->setFocus(Qt::OtherFocusReason);
        if (!ScriptKey(to, arg)) return ScriptError(QStringLiteral("cannot take the key '%1'").arg(arg));
        return ScriptOk();
    }
    if (row_ < 0) return ScriptError(QStringLiteral("has no current row"));
    if (col < 0) return ScriptError(QStringLiteral("has no current column: name one (%1:<column>)").arg(Name()));
    Column& c = cols_.Item(col);
    if (!c.Visible()) return ScriptError(QStringLiteral("column '%1' is hidden").arg(c.Name()));
    if (col != col_) setCurrent(row_, col, false);
    // Checked after the move, since handlers of `RowColChange` run inside `setCurrent`.
    if (col_ != col) return ScriptError(QStringLiteral("refused the move to column '%1'").arg(c.Name()));
    QModelIndex idx = model_->index(row_, col);
    if (verb == QLatin1String("click")) {
        view_->setFocus(Qt::OtherFocusReason);
        // An edit-button column raises `BtnClick`, as a click on its button does; other columns
        // raise `Click`.
        if (c.Style() == ssStyleEditButton)
            emit BtnClick();
        else
            emit Click();
        return ScriptOk();
    }
    if (c.Locked()) return ScriptError(QStringLiteral("column '%1' is locked").arg(c.Name()));
    if (verb == QLatin1String("check")) {
        if (c.Style() != ssStyleCheckBox) return ScriptError(QStringLiteral("column '%1' has no check boxes").arg(c.Name()));
        // "1" checks; any other argument unchecks. The model is touched only when the state
        // differs, so no needless `Change` fires.
        bool want = arg == QLatin1String("1");
        if (truthy(CellTextAt(row_, col)) != want) model_->setData(idx, want ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        return ScriptOk();
    }
    if (verb != QLatin1String("type") && verb != QLatin1String("choose"))
        return ScriptError(QStringLiteral("does not take %1").arg(verb));
    view_->setFocus(Qt::OtherFocusReason);
    // Opens the delegate's editor, which records itself in `openEditor`.
    view_->edit(idx);
    // Held weakly, since keys sent to the editor can close it.
    QPointer<QWidget> ed = view_->openEditor;
    if (!ed) return ScriptError(QStringLiteral("opened no editor in column '%1'").arg(c.Name()));
    if (auto* cb = qobject_cast<QComboBox*>(ed.data())) {
        if (verb == QLatin1String("choose")) {
            // An exact match first, then a case-insensitive one.
            int i = cb->findText(arg, Qt::MatchExactly);
            if (i < 0) i = cb->findText(arg, Qt::MatchFixedString);
            if (i < 0) {
                // Escape closes the editor without storing anything.
                ScriptKey(cb, Qt::Key_Escape);
                return ScriptError(QStringLiteral("column '%1' has no item '%2'").arg(c.Name(), arg));
            }
            cb->setCurrentIndex(i);
        } else if (cb->isEditable()) {
            ScriptType(cb->lineEdit(), arg);
        } else {
            ScriptKey(cb, Qt::Key_Escape);
            return ScriptError(QStringLiteral("column '%1' takes only items of its list: choose one").arg(c.Name()));
        }
    } else if (verb == QLatin1String("choose")) {
        ScriptKey(ed, Qt::Key_Escape);
        return ScriptError(QStringLiteral("column '%1' has no list").arg(c.Name()));
    } else {
        ScriptType(ed, arg);
    }
    // Enter commits the cell as the user's does.
    if (ed) ScriptKey(ed, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    return ScriptOk();
}

// ---- user input ----------------------------------------------------------

void SSDBGrid::headerClicked(int logical, Qt::KeyboardModifiers mods) {
    if (logical < 0 || logical >= cols_.Count()) return;
    // `HeadClick` fires before the column selection changes.
    emit HeadClick(logical);
    QVector<bool> before;
    for (auto& c : cols_.cols_) before.append(c->selected_);
    if (mods & Qt::ControlModifier) {
        cols_.cols_[logical]->selected_ = !cols_.cols_[logical]->selected_;
    } else if (mods & Qt::ShiftModifier) {
        // The range anchor is the lowest selected column, or the clicked one when none is
        // selected. For example, with columns 1 and 4 selected, a Shift-click on 2 selects 1 and
        // 2.
        int anchor = -1;
        for (int i = 0; i < cols_.Count(); ++i)
            if (cols_.cols_[i]->selected_) {
                anchor = i;
                break;
            }
        if (anchor < 0) anchor = logical;
        for (int i = 0; i < cols_.Count(); ++i)
            cols_.cols_[i]->selected_ = (i >= qMin(anchor, logical) && i <= qMax(anchor, logical));
    } else {
        for (int i = 0; i < cols_.Count(); ++i) cols_.cols_[i]->selected_ = (i == logical);
    }
    int cancel = 0;
    emit SelChange(ssSelChangeColumns, &cancel);
    // A cancel from `SelChange` puts back each column's earlier selected state.
    if (cancel)
        for (int i = 0; i < cols_.Count(); ++i) cols_.cols_[i]->selected_ = before[i];
    headerChanged();
}

void SSDBGrid::rowSelectorClicked(int row, Qt::KeyboardModifiers mods) {
    if (row < 0 || row >= Rows()) return;
    rt::Variant bm = RowBookmark(row);
    int cancel = 0;
    QList<rt::Variant> before;
    for (int i = 0; i < sel_.Count(); ++i) before.append(sel_.Item(i));
    // Ctrl toggles the clicked row. Shift selects every row between the current row and the
    // clicked one. A plain click, or Shift with no current row, selects only the clicked row.
    if (mods & Qt::ControlModifier) {
        int found = -1;
        // `Add` keeps at most one entry per row, so there is at most one match.
        for (int i = 0; i < sel_.Count(); ++i)
            if (sel_.Item(i) == bm) found = i;
        if (found >= 0)
            sel_.Remove(found);
        else
            sel_.Add(bm);
    } else if ((mods & Qt::ShiftModifier) && row_ >= 0) {
        sel_.RemoveAll();
        for (int r = qMin(row_, row); r <= qMax(row_, row); ++r) sel_.Add(RowBookmark(r));
    } else {
        sel_.RemoveAll();
        sel_.Add(bm);
    }
    emit SelChange(ssSelChangeRows, &cancel);
    if (cancel) {
        sel_.RemoveAll();
        // A cancel restores the earlier entries in their earlier order.
        for (const auto& b : before) sel_.Add(b);
        return;
    }
    // A Shift-click leaves the current row where it is, so the range keeps its anchor.
    if (!(mods & Qt::ShiftModifier)) setCurrent(row, col_, false);
}

void SSDBGrid::sectionResized(int logical, int oldSize, int newSize) {
    // Only the user's resizes count; resizes made through `syncing_` and unknown sections are
    // ignored.
    if (syncing_ || logical < 0 || logical >= cols_.Count()) return;
    int cancel = 0;
    double w = PixelsToTwips(newSize);
    emit ColResize(logical, w, &cancel);
    if (cancel) {
        syncing_ = true;
        // A cancel from `ColResize` restores the old pixel width.
        view_->horizontalHeader()->resizeSection(logical, oldSize);
        syncing_ = false;
        return;
    }
    // Stored directly in twips, not through `SetWidth`, which would resize the section again.
    cols_.cols_[logical]->width_ = w;
}

bool SSDBGrid::cellButtonHit(const QPoint& p) const {
    QModelIndex i = view_->indexAt(p);
    if (!i.isValid() || cols_.Item(i.column()).Style() != ssStyleEditButton) return false;
    QRect r = view_->visualRect(i);
    // `p` is in viewport coordinates. For example, with the cell's right edge at 99, x from 84 to
    // 99 hits the button, the same pixels `paint` fills.
    return p.x() > r.right() - kButtonWidth;
}

int SSDBGrid::WhereIs(double x, double y) const {
    // `x` and `y` are twips from the grid's own top-left corner.
    QPoint p(TwipsToPixels(x), TwipsToPixels(y));
    auto inside = [&](QWidget* w) { return QRect(w->mapTo(this, QPoint(0, 0)), w->size()).contains(p); };
    if (view_->horizontalHeader()->isVisible() && inside(view_->horizontalHeader())) return ssWhereIsColumnHeader;
    if (view_->verticalHeader()->isVisible() && inside(view_->verticalHeader())) return ssWhereIsRowSelector;
    if (inside(view_->viewport())) {
        QPoint vp = view_->viewport()->mapFrom(this, p);
        if (view_->indexAt(vp).isValid()) return ssWhereIsData;
    }
    return ssWhereIsNone;
}

int SSDBGrid::ColContaining(double x) const {
    int px = TwipsToPixels(x) - view_->viewport()->mapTo(this, QPoint(0, 0)).x();
    // -1 when no column lies at that point.
    return view_->columnAt(px);
}

int SSDBGrid::RowContaining(double y) const {
    int py = TwipsToPixels(y) - view_->viewport()->mapTo(this, QPoint(0, 0)).y();
    return view_->rowAt(py);
}

void SSDBGrid::emitMouse(QObject* o, QEvent* e) {
    auto* me = static_cast<QMouseEvent*>(e);
    auto* w = static_cast<QWidget*>(o);
    // Positions are mapped into grid coordinates and then twips, whichever header or viewport the
    // event came from.
    QPoint p = w->mapTo(this, me->position().toPoint());
    double x = PixelsToTwips(p.x()), y = PixelsToTwips(p.y());
    int b = ButtonOf(me->button()), s = ShiftOf(me->modifiers());
    if (e->type() == QEvent::MouseButtonPress)
        emit MouseDown(b, s, x, y);
    else if (e->type() == QEvent::MouseButtonRelease) {
        // Every release also raises `Click`.
        emit MouseUp(b, s, x, y);
        emit Click();
    } else if (e->type() == QEvent::MouseButtonDblClick)
        emit DblClick();
}

bool SSDBGrid::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease ||
        e->type() == QEvent::MouseButtonDblClick) {
        emitMouse(o, e);
        if (o == view_->viewport() && e->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(e);
            QPoint p = me->position().toPoint();
            // A press on a cell's button makes that cell current, raises `BtnClick`, and is
            // consumed, so the view does not also act on the press.
            if (cellButtonHit(p)) {
                QModelIndex i = view_->indexAt(p);
                if (i.row() != row_ || i.column() != col_) setCurrent(i.row(), i.column(), false);
                emit BtnClick();
                return true;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

} // namespace ui
