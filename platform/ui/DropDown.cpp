/*
 * Keeps drop-down lists as rows of text cells, with named columns that can be hidden, a value
 * column used for lookups and a display column shown to the user. DropRows holds the rows and
 * answers every lookup. SSDBDropDown is a hidden list that serves as a grid-cell editor: it is
 * filled from a record source and sizes its columns. SSDBCombo appends one QComboBox item per row
 * in the same order, so item index and row index agree. It can also bind to a RecordSource field:
 * Refresh reads the current record into the value and WriteBack stores the value back. While set,
 * filling_ stops Click from being raised for selection changes the code makes itself.
 */
#include "platform/ui/DropDown.h"

#include <QListView>
#include <algorithm>

#include "platform/rt/Error.h"
#include "platform/rt/Text.h"
#include "platform/ui/RecordSource.h"

namespace ui {

// Only grows the list. New columns are named by their zero-based position and start visible; with
// one name and n = 3, "Column 1" and "Column 2" are added.
void DropRows::EnsureColumns(int n) {
    while (columnNames.size() < n) {
        columnNames.append(QStringLiteral("Column %1").arg(columnNames.size()));
        columnVisible.append(true);
    }
}

void DropRows::AddItem(const QString& line) {
    // An empty separator keeps the line as a single cell. Otherwise "a;b;c" split on ";" gives
    // three cells and widens the columns to three if needed.
    QStringList f = fieldSeparator.isEmpty() ? QStringList{line} : line.split(fieldSeparator);
    EnsureColumns(static_cast<int>(f.size()));
    rows.append(f);
}

// Rows can be ragged, so an out-of-range row or column gives an empty string instead of an error.
QString DropRows::Cell(int row, int col) const {
    if (row < 0 || row >= rows.size()) return {};
    const QStringList& r = rows[row];
    return col >= 0 && col < r.size() ? r[col] : QString();
}

// With duplicates the first matching row wins; -1 means no match.
int DropRows::FindValue(const QString& value) const {
    for (int i = 0; i < rows.size(); ++i)
        if (rt::TextEqual(ValueOf(i), value)) return i;
    return -1;
}

int DropRows::FindDisplay(const QString& text) const {
    for (int i = 0; i < rows.size(); ++i)
        if (rt::TextEqual(DisplayOf(i), text)) return i;
    return -1;
}

// A name is tried before a number, so a column named "2" wins over index 2. A number is not
// checked against the column count; an unknown name that is not a non-negative number raises
// errSubscript.
int DropRows::ColumnIndex(const QString& nameOrNumber) const {
    for (int i = 0; i < columnNames.size(); ++i)
        if (rt::TextEqual(columnNames[i], nameOrNumber)) return i;
    bool ok = false;
    int n = nameOrNumber.trimmed().toInt(&ok);
    if (ok && n >= 0) return n;
    rt::Raise(rt::errSubscript);
}

// Columns are reset to the source's fields even when the source is empty. A null field becomes an
// empty string, and reading leaves the source at EOF.
void DropRows::Fill(RecordSource& src) {
    rows.clear();
    columnNames.clear();
    columnVisible.clear();
    for (int i = 0; i < src.FieldCount(); ++i) {
        columnNames.append(src.FieldName(i));
        columnVisible.append(true);
    }
    if (src.EOF_() && src.BOF_()) return;
    src.MoveFirst();
    while (!src.EOF_()) {
        QStringList r;
        for (int i = 0; i < src.FieldCount(); ++i) {
            rt::Variant v = src.Value(i);
            r.append(v.IsNull() ? QString() : v.ToString());
        }
        rows.append(r);
        src.MoveNext();
    }
}

SSDBDropDown::SSDBDropDown(QWidget* parent, const QString& name, int index)
    : QWidget(parent), Control(this, ControlKind::DropDown, name, index) {
    hide(); // shows only as the editor of a grid cell
}

void SSDBDropDown::SetDataFieldList(const QString& column) { rows_.valueColumn = rows_.ColumnIndex(column); }
void SSDBDropDown::SetDisplayColumn(const QString& column) { rows_.displayColumn = rows_.ColumnIndex(column); }
// Grows the columns so that col exists before its flag is set.
void SSDBDropDown::SetColumnVisible(int col, bool b) {
    rows_.EnsureColumns(col + 1);
    rows_.columnVisible[col] = b;
}
void SSDBDropDown::SetRecordSource(RecordSource* src) {
    if (src) rows_.Fill(*src);
}

// A width that was never set reads as 0.
double SSDBDropDown::ColumnWidth(int col) const {
    if (col < 0 || col >= Cols()) rt::Raise(rt::errSubscript);
    return widths_.value(col);
}

void SSDBDropDown::SetColumnWidth(int col, double twips) {
    if (col < 0 || col >= Cols()) rt::Raise(rt::errSubscript);
    // Earlier columns with no width get 0, and a negative width is stored as 0.
    if (widths_.size() < Cols()) widths_.resize(Cols());
    widths_[col] = std::max(0.0, twips);
}

// Hidden columns add nothing; a column with no visibility entry counts as visible.
double SSDBDropDown::ListWidth() const {
    double sum = 0;
    for (int c = 0; c < Cols(); ++c)
        if (rows_.columnVisible.value(c, true)) sum += widths_.value(c);
    return sum;
}

SSDBCombo::SSDBCombo(QWidget* parent, const QString& name, int index, int style)
    : QComboBox(parent), Control(this, ControlKind::DataCombo, name, index), style_(style) {
    // NoInsert keeps typed text from adding items, which would break the match between items and
    // rows.
    setEditable(style != ssStyleDropDownList);
    setInsertPolicy(QComboBox::NoInsert);
    // One-line rows: the list need not measure each of thousands of rows.
    if (auto* list = qobject_cast<QListView*>(view())) list->setUniformItemSizes(true);
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        if (!filling_) emit Click();
    });
}

// Rebuilds the items from the current display column, then reselects the earlier text, ignoring
// case. If nothing matches, an editable box keeps that text with no selection.
void SSDBCombo::rebuild() {
    filling_ = true;
    QString keep = currentText();
    clear();
    for (int r = 0; r < rows_.rows.size(); ++r) addItem(rows_.DisplayOf(r));
    int i = findText(keep, Qt::MatchFixedString);
    setCurrentIndex(i);
    if (i < 0 && isEditable()) setEditText(keep);
    filling_ = false;
}

// If nothing was selected before, the selection is reset to -1 and the text restored, because
// QComboBox selects the first item added to an empty box.
void SSDBCombo::AddItem(const QString& line) {
    rows_.AddItem(line);
    filling_ = true;
    int keep = currentIndex();
    QString text = currentText();
    addItem(rows_.DisplayOf(static_cast<int>(rows_.rows.size()) - 1));
    if (keep < 0) {
        setCurrentIndex(-1);
        if (isEditable()) setEditText(text);
    }
    filling_ = false;
}

void SSDBCombo::AddRow(const QStringList& cells) {
    rows_.EnsureColumns(static_cast<int>(cells.size()));
    rows_.rows.append(cells);
    filling_ = true;
    int keep = currentIndex();
    QString text = currentText();
    addItem(rows_.DisplayOf(static_cast<int>(rows_.rows.size()) - 1));
    if (keep < 0) {
        setCurrentIndex(-1);
        if (isEditable()) setEditText(text);
    }
    filling_ = false;
}

// All display texts are computed first and added in one addItems call instead of one call per row.
void SSDBCombo::AddRows(const QList<QStringList>& rows) {
    if (rows.isEmpty()) return;
    int widest = 0;
    for (const QStringList& r : rows) widest = std::max(widest, static_cast<int>(r.size()));
    rows_.EnsureColumns(widest);
    const int first = static_cast<int>(rows_.rows.size());
    rows_.rows.append(rows);
    QStringList shown;
    shown.reserve(rows.size());
    for (int r = first; r < rows_.rows.size(); ++r) shown << rows_.DisplayOf(r);
    filling_ = true;
    const int keep = currentIndex();
    const QString text = currentText();
    addItems(shown);
    if (keep < 0) {
        setCurrentIndex(-1);
        if (isEditable()) setEditText(text);
    }
    filling_ = false;
}

// Rows stay; only column data is dropped, and the value and display columns return to 0.
void SSDBCombo::RemoveColumns() {
    rows_.columnNames.clear();
    rows_.columnVisible.clear();
    rows_.valueColumn = rows_.displayColumn = 0;
    captions_.clear();
    widths_.clear();
}

// The caption starts as the column name and the width starts at 0.
void SSDBCombo::AddColumn(const QString& name) {
    const int n = Cols();
    rows_.EnsureColumns(n + 1);
    rows_.columnNames[n] = name;
    captions_.resize(n + 1);
    widths_.resize(n + 1);
    captions_[n] = name;
}

QString SSDBCombo::ColumnCaption(int col) const {
    return col >= 0 && col < captions_.size() ? captions_[col] : rows_.columnNames.value(col);
}

void SSDBCombo::SetColumnCaption(int col, const QString& caption) {
    if (col < 0 || col >= Cols()) rt::Raise(rt::errSubscript);
    captions_.resize(Cols());
    captions_[col] = caption;
}

double SSDBCombo::ColumnWidth(int col) const { return widths_.value(col); }

void SSDBCombo::SetColumnWidth(int col, double twips) {
    if (col < 0 || col >= Cols()) rt::Raise(rt::errSubscript);
    widths_.resize(Cols());
    widths_[col] = twips;
}

// -1 clears the selection; Click is not raised.
void SSDBCombo::SetRow(int row) {
    if (row < -1 || row >= Rows()) rt::Raise(rt::errSubscript);
    filling_ = true;
    setCurrentIndex(row);
    filling_ = false;
}

void SSDBCombo::RemoveAll() {
    rows_.rows.clear();
    filling_ = true;
    clear();
    filling_ = false;
}

void SSDBCombo::SetDataFieldList(const QString& column) { rows_.valueColumn = rows_.ColumnIndex(column); }
void SSDBCombo::SetDisplayColumn(const QString& column) {
    rows_.displayColumn = rows_.ColumnIndex(column);
    rebuild();
}
void SSDBCombo::SetColumnVisible(int col, bool b) {
    rows_.EnsureColumns(col + 1);
    rows_.columnVisible[col] = b;
}

// A matching display text selects its row. Otherwise a non-editable box accepts only empty text
// (clearing the selection) and raises 383 for anything else.
void SSDBCombo::SetText(const QString& t) {
    int r = rows_.FindDisplay(t);
    if (r >= 0) {
        setCurrentIndex(r);
        return;
    }
    if (!isEditable()) {
        if (t.isEmpty())
            setCurrentIndex(-1);
        else
            rt::Raise(383, QStringLiteral("'Text' property is read-only"));
        return;
    }
    setCurrentIndex(-1);
    setEditText(t);
}

// If the selected item's text still equals the shown text, that row's value is returned. Otherwise
// the rows are searched by display text, and the shown text itself is the fallback. For example,
// typing "Red" over the selected "Blue" returns "R" if a row shows "Red" with value "R".
QString SSDBCombo::Value() const {
    int i = currentIndex();
    if (i >= 0 && rt::TextEqual(itemText(i), currentText())) return rows_.ValueOf(i);
    int r = rows_.FindDisplay(currentText());
    return r >= 0 ? rows_.ValueOf(r) : currentText();
}

// Null and Empty both become an empty string before the lookup.
void SSDBCombo::SetValue(const rt::Variant& v) {
    QString t = v.IsNull() || v.IsEmpty() ? QString() : v.ToString();
    int r = rows_.FindValue(t);
    filling_ = true;
    if (r >= 0)
        setCurrentIndex(r);
    else {
        setCurrentIndex(-1);
        if (isEditable()) setEditText(t);
    }
    filling_ = false;
}

bool SSDBCombo::IsItemInList() const { return rows_.FindValue(Value()) >= 0; }

void SSDBCombo::SetDataSource(RecordSource* src, const QString& field) {
    src_ = src;
    field_ = field;
    Refresh();
}

void SSDBCombo::Refresh() {
    if (!src_ || field_.isEmpty()) return;
    // A source at either EOF or BOF has no current record, so the value is cleared.
    if (src_->EOF_() || src_->BOF_())
        SetValue(rt::Variant());
    else
        SetValue(src_->Value(field_));
}

void SSDBCombo::WriteBack() {
    if (!src_ || field_.isEmpty()) return;
    int f = src_->FieldIndex(field_);
    // A missing field raises 3265 before Edit is called.
    if (f < 0) rt::Raise(3265, QStringLiteral("Item not found in this collection."));
    src_->Edit();
    try {
        src_->SetValue(f, Value());
        src_->Update();
    } catch (...) {
        src_->CancelUpdate();
        throw;
    }
}

} // namespace ui
