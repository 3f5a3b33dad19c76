#pragma once
// The suite's data grid: rows added from field-separated lines (add-item
// mode) or bound to a record source, bookmarks, selected rows in selection
// order, columns by name and index, row edits with before/after events.
// Built on a model and a QTableView; rows live in plain vectors so that
// 100,000 rows stay fast.
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/rt/Variant.h"
#include "platform/ui/BookmarkIndex.h"
#include "platform/ui/Control.h"

class QTableView;

namespace ui {

class SSDBGrid;
class SSDBDropDown;
class RecordSource;
class GridModel;
class GridView;
class GridDelegate;

enum GridDataMode : int { ssDataModeBound = 0, ssDataModeUnbound = 1, ssDataModeAddItem = 2 };
enum ColumnStyle : int { ssStyleEdit = 0, ssStyleEditButton = 1, ssStyleCheckBox = 2, ssStyleComboBox = 3 };
enum GridHit : int { ssWhereIsNone = 0, ssWhereIsData = 1, ssWhereIsColumnHeader = 2, ssWhereIsRowSelector = 3 };
enum SelChangeKind : int { ssSelChangeCells = 0, ssSelChangeColumns = 1, ssSelChangeRows = 2 };

struct StyleSet {
    QString Name;
    QIcon Picture;
    int AlignmentPicture = 0; // 1: picture beside the caption
    QColor ForeColor, BackColor;
};

class GridStyleSets {
public:
    explicit GridStyleSets(SSDBGrid* g) : grid_(g) {}
    int Count() const { return static_cast<int>(sets_.size()); }
    // Error 457 when the name is taken.
    StyleSet& Add(const QString& name);
    StyleSet& Item(int index);
    StyleSet& Item(const QString& name); // error 5 when missing
    StyleSet* Find(const QString& name) const;
    void RemoveAll();

private:
    SSDBGrid* grid_;
    std::vector<std::unique_ptr<StyleSet>> sets_;
};

class Column {
public:
    Column(SSDBGrid* g, int index) : grid_(g), index_(index) {}
    int Index() const { return index_; }
    const QString& Name() const { return name_; }
    void SetName(const QString& n);
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& c);
    // Width in twips.
    double Width() const { return width_; }
    void SetWidth(double twips);
    bool Visible() const { return visible_; }
    void SetVisible(bool b);
    // Display position (0-based).
    int Position() const;
    void SetPosition(int p);
    bool Locked() const { return locked_; }
    void SetLocked(bool b) { locked_ = b; }
    bool Selected() const { return selected_; }
    void SetSelected(bool b);
    const QString& HeadStyleSet() const { return headStyle_; }
    void SetHeadStyleSet(const QString& name);
    int Style() const { return style_; }
    void SetStyle(int s);
    // Bound mode: the field the column shows (its name when empty).
    const QString& DataField() const { return dataField_; }
    void SetDataField(const QString& f);
    SSDBDropDown* DropDown() const { return dropDown_; }
    void SetDropDown(SSDBDropDown* d);

    // The edited (current) row.
    rt::Variant Value() const;
    void SetValue(const rt::Variant& v);
    QString Text() const;
    void SetText(const QString& t) { SetValue(t); }
    rt::Variant CellValue(const rt::Variant& bookmark) const;
    QString CellText(const rt::Variant& bookmark) const;
    // The row's value as stored, without the pending edit of the current row.
    QString StoredText(const rt::Variant& bookmark) const;

private:
    friend class SSDBGrid;
    friend class GridColumns;
    SSDBGrid* grid_;
    int index_;
    QString name_, caption_, headStyle_, dataField_;
    double width_ = 1200;
    bool visible_ = true, locked_ = false, selected_ = false;
    int style_ = ssStyleEdit;
    int field_ = -1; // resolved field index in bound mode
    SSDBDropDown* dropDown_ = nullptr;
};

class GridColumns {
public:
    explicit GridColumns(SSDBGrid* g) : grid_(g) {}
    int Count() const { return static_cast<int>(cols_.size()); }
    // Error 9 for an index or name that is no column.
    Column& Item(int index) const;
    Column& Item(const QString& name) const;
    Column* Find(const QString& name) const;
    Column& operator[](int i) const { return Item(i); }
    Column& operator[](const QString& n) const { return Item(n); }
    Column& Add(int index = -1);
    void Remove(int index);
    void RemoveAll();

private:
    friend class SSDBGrid;
    void renumber();
    SSDBGrid* grid_;
    std::vector<std::unique_ptr<Column>> cols_;
};

// Selected rows' bookmarks, in the order they were selected (0-based).
class GridSelBookmarks {
public:
    explicit GridSelBookmarks(SSDBGrid* g) : grid_(g) {}
    int Count() const { return static_cast<int>(list_.size()); }
    // A bookmark already selected (its row, or its text) is not added again.
    void Add(const rt::Variant& bm);
    const rt::Variant& Item(int i) const; // error 9 out of range
    void Remove(int i);
    void RemoveAll();
    // Room for n more bookmarks, for callers about to add many.
    void Reserve(int n);
    bool Contains(const rt::Variant& bm) const;

private:
    friend class SSDBGrid;
    // Entries are counted per grid row, so that drawing a row asks no hash;
    // entries that name no row are counted by their text.
    bool rowSelected(int row) const;
    void rowsMoved();    // rows inserted or removed: counted again when next asked
    void rowsAppended(); // rows added after the last
    void count(int row, const rt::Variant& bm, int delta) const;
    void recount() const;
    SSDBGrid* grid_;
    QList<rt::Variant> list_;
    mutable std::vector<int> perRow_;
    mutable QHash<QString, int> others_;
    mutable bool stale_ = false;
};

class SSDBGrid : public QWidget, public Control {
    Q_OBJECT
public:
    SSDBGrid(QWidget* parent, const QString& name, int index = -1);
    ~SSDBGrid() override;

    int DataMode() const { return dataMode_; }
    void SetDataMode(int mode);
    // Bound mode over a record source (kept, not owned); columns are made
    // from its fields when the grid has none.
    void SetRecordSource(RecordSource* src);
    RecordSource* Recordset() const { return src_; }
    void ReBind();

    const QString& FieldSeparator() const { return fieldSep_; }
    void SetFieldSeparator(const QString& s) { fieldSep_ = s; }
    const QString& FieldDelimiter() const { return fieldDelim_; }
    void SetFieldDelimiter(const QString& s) { fieldDelim_ = s; }

    // Add-item mode rows.
    void AddItem(const QString& line, int index = -1);
    void RemoveItem(int index);
    void RemoveAll();
    int Rows() const;

    bool Redraw() const { return redraw_; }
    void SetRedraw(bool b);

    // Current row: bookmark (Empty when none) and index (-1 when none).
    rt::Variant Bookmark() const;
    void SetBookmark(const rt::Variant& bm);
    int Row() const { return row_; }
    void SetRow(int index);
    rt::Variant AddItemBookmark(int index) const;
    int AddItemRowIndex(const rt::Variant& bm) const;
    // Either mode: bookmark of a row index and row index of a bookmark (-1).
    rt::Variant RowBookmark(int index) const;
    int RowIndex(const rt::Variant& bm) const;

    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    // Clamped to the rows; true when the move wanted to run past the end.
    bool MoveRecords(int n);
    bool MovedPastEnd() const { return pastEnd_; }

    int VisibleRows() const;
    double RowHeight() const; // twips
    void SetRowHeight(double twips);

    GridSelBookmarks& SelBookmarks() { return sel_; }
    const GridSelBookmarks& SelBookmarks() const { return sel_; }
    GridColumns& Columns() { return cols_; }
    const GridColumns& Columns() const { return cols_; }
    GridStyleSets& StyleSets() { return styles_; }

    int Col() const { return col_; }
    void SetCol(int c);

    // The active cell.
    QString Text() const;
    void SetText(const QString& t);
    QString SelText() const;
    void SetSelText(const QString& t);
    int SelStart() const;
    void SetSelStart(int s);
    int SelLength() const;
    void SetSelLength(int n);

    // Row edits.
    void AddNew();
    bool Update(); // false when BeforeUpdate cancelled
    void CancelUpdate();
    void DeleteSelected();
    bool IsAddItem() const { return addRow_; }
    bool DataChanged() const { return dirty_; }

    // Hit test in twips relative to the grid.
    int WhereIs(double x, double y) const;
    int ColContaining(double x) const;
    int RowContaining(double y) const;

    QTableView* View() const;
    // Window scripts: `select` a row (as its row selector), `type`, `choose`,
    // `check`, `click` and `print` on a column of the current row
    // (Grid:<column name or caption>; the current column without one).
    Q_INVOKABLE QStringList UiScript(const QString& verb, const QString& item, const QStringList& args);
    // Values of a row for the model (edit buffer for the current row).
    rt::Variant CellValueAt(int row, int col) const;
    QString CellTextAt(int row, int col) const;
    bool RowSelected(int row) const;

signals:
    void BeforeUpdate(int* cancel);
    void AfterUpdate(int* rtnDispErrMsg);
    void BeforeDelete(int* cancel, int* dispPromptMsg);
    void AfterDelete(int* rtnDispErrMsg);
    void RowColChange(const rt::Variant& lastRow, int lastCol);
    void SelChange(int selType, int* cancel);
    void ColResize(int colIndex, double newWidth, int* cancel);
    void HeadClick(int colIndex);
    void Click();
    void DblClick();
    void MouseDown(int button, int shift, double x, double y);
    void MouseUp(int button, int shift, double x, double y);
    void BtnClick();
    void Change();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    friend class Column;
    friend class GridColumns;
    friend class GridSelBookmarks;
    friend class GridStyleSets;
    friend class GridModel;
    friend class GridView;
    friend class GridDelegate;

    struct RowData {
        long long id;
        QVector<QString> cells;
    };
    QVector<QString> splitLine(const QString& line) const;
    void structureChanged(); // rows added/removed other than at the end
    void columnsChanged();
    void headerChanged();
    void rowChanged(int row);
    void selectionRowChanged(int row); // -1: no row, -2: all rows
    void applyColumn(Column& c);
    void beginEdit();
    void setCurrent(int row, int col, bool fromView);
    void syncView();
    void resolveFields();
    void headerClicked(int logical, Qt::KeyboardModifiers mods);
    void rowSelectorClicked(int row, Qt::KeyboardModifiers mods);
    void sectionResized(int logical, int oldSize, int newSize);
    bool cellButtonHit(const QPoint& viewportPos) const;
    void emitMouse(QObject* o, QEvent* e);
    const QString& activeCellText() const;
    void rebuildIdIndex() const;

    GridView* view_;
    GridModel* model_;
    GridDelegate* delegate_;
    GridColumns cols_;
    GridSelBookmarks sel_;
    GridStyleSets styles_;
    int dataMode_ = ssDataModeAddItem;
    QString fieldSep_ = QStringLiteral("\t");
    QString fieldDelim_;
    std::vector<RowData> rows_;
    long long nextId_ = 1;
    mutable QHash<long long, int> idIndex_;
    mutable bool idIndexDirty_ = false;
    bool idsSequential_ = true; // row i has id i + 1
    RecordSource* src_ = nullptr;
    std::vector<rt::Variant> bms_;
    BookmarkIndex bmIndex_; // over bms_
    bool redraw_ = true;
    bool pendingReset_ = false;
    int row_ = -1;
    int col_ = -1;
    bool pastEnd_ = false;
    QVector<rt::Variant> edit_;
    bool dirty_ = false;
    bool addRow_ = false;
    bool inUpdate_ = false;
    bool syncing_ = false;
    int selStart_ = 0, selLength_ = 0;
    mutable QString textCache_;
};

// The grid's drawing off for a scope and on again at every exit.
class RedrawOff {
public:
    explicit RedrawOff(SSDBGrid& g) : g_(g) { g_.SetRedraw(false); }
    ~RedrawOff() {
        try {
            g_.SetRedraw(true);
        } catch (...) {}
    }
    RedrawOff(const RedrawOff&) = delete;
    RedrawOff& operator=(const RedrawOff&) = delete;

private:
    SSDBGrid& g_;
};

} // namespace ui
