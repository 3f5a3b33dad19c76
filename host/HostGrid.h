#pragma once
// The job manager's job grid over the job record NCDATA, as the add-ins use
// it late-bound: columns (name, caption, data type, visibility, position),
// current row and bookmark (the row's Filename), selected rows, Rows,
// Columns by index (from 0) and by name without regard to case, Value, Text,
// CellValue, CellText, AddNew / column values / Update / MoveLast writing
// through the view into the four job tables.
//
// The grid holds the rows of its record source in memory (the job manager's
// grid is bound to a loaded record set) in a compact store (GridRows.h); a
// new row goes to the end.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "host/GridRows.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Dao.h"
#include "platform/rt/RowHash.h"

namespace host {

// Row of a Filename without regard to case: a row hash, each key read back
// from its row through keyOf(row). A hash of texts gave every row a node and
// a copy of its key, and the load of a large grid outgrew the caches.
class FilenameIndex {
public:
    using KeyOf = QString (*)(const void* owner, int row);
    FilenameIndex(const void* owner, KeyOf keyOf) : owner_(owner), keyOf_(keyOf) {}

    void clear();
    void reserve(size_t n);
    // A row of an equal key indexed before is replaced by this one.
    void insert(const QString& key, int row);
    void remove(const QString& key);
    int find(const QString& key) const; // -1 when no row has it

private:
    bool same(int row, const QString& key) const;

    const void* owner_;
    KeyOf keyOf_;
    rt::RowHash table_;
};

// Grid data type codes (as the add-ins test them).
enum GridDataType : int { gdInteger = 2, gdLong = 3, gdDouble = 5, gdDate = 7, gdText = 8, gdBoolean = 11 };
int GridTypeOfField(int daoType);

// One column of the layout: caption, visibility, display position, and an
// optional data type that overrides the database's.
struct ColumnLayout {
    QString name, caption;
    bool visible = true;
    int position = -1;
    int dataType = 0; // 0 = from the field
};

// The host grid layout: section [HostGrid] of the host settings file, one
// line per column "<Name>=<Caption>;<Visible 0|1>;<Position>[;<Datatype>]".
// Columns the layout does not list are hidden and placed after the listed.
QList<ColumnLayout> ReadGridLayout(const QString& hostIniFile);

class HostGrid;

class HostColumn : public com::AutoObject {
public:
    HostColumn(std::weak_ptr<HostGrid> grid, int index);
    int Index() const { return index_; }
    QString Name() const;
    rt::Variant Value() const;           // current row (staged value while editing)
    void SetValue(const rt::Variant& v); // stages into the current or new row
    rt::Variant CellValue(const rt::Variant& bookmark) const;
    QString CellText(const rt::Variant& bookmark) const;

private:
    std::weak_ptr<HostGrid> grid_;
    HostGrid& grid() const;
    int index_;
};

class HostGrid : public com::AutoObject, public std::enable_shared_from_this<HostGrid> {
public:
    // Opens the record source (default NCDATA) of the database and loads its
    // rows. options = the host's OpenRecordsetOptions, passed through.
    static std::shared_ptr<HostGrid> Open(dao::DatabasePtr db, const QList<ColumnLayout>& layout = {},
                                          const QString& source = QStringLiteral("NCDATA"), int options = 0);
    ~HostGrid() override;

    dao::DatabasePtr Database() const { return db_; }
    QString Source() const { return source_; }
    int Rows() const { return rows_.size(); }
    int Cols() const { return static_cast<int>(cols_.size()); }
    int ColumnIndex(const QString& name) const; // -1 when missing
    std::shared_ptr<HostColumn> Column(int index) const;
    std::shared_ptr<HostColumn> Column(const QString& name) const; // error 3265... when missing

    // Current row (0-based; -1 when empty); the bookmark of a row is its Filename.
    int Row() const { return row_; }
    void SetRow(int row);
    rt::Variant Bookmark() const;
    void SetBookmark(const rt::Variant& bm);
    int RowOfBookmark(const rt::Variant& bm) const; // -1 when unknown
    rt::Variant RowBookmark(int row) const;

    // Current column index (-1: none), as the grid's Col.
    int Col() const { return col_; }
    void SetCol(int col);

    QList<rt::Variant>& SelBookmarks() { return selected_; }
    void SelectRow(int row); // adds the row's bookmark to the selection

    void AddNew();
    void Update();
    void CancelUpdate();
    bool Adding() const { return adding_; }
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    void Refresh(); // reloads the rows, keeping the current bookmark

    // Values of a cell; raw row access for the column objects.
    rt::Variant ValueAt(int row, int col) const;
    rt::Variant CurrentValue(int col) const;
    void Stage(int col, const rt::Variant& v);
    const QString& ColumnName(int col) const { return cols_[col].name; }
    const ColumnLayout& ColumnInfo(int col) const { return cols_[col]; }

private:
    HostGrid();
    void registerMembers();
    void load();
    int loadRow(const QString& filename); // reads one row back; appends or refreshes it
    QString keyText(int row) const;

    dao::DatabasePtr db_;
    QString source_;
    int options_ = 0;
    QList<ColumnLayout> cols_;
    QList<int> fieldTypes_;
    QHash<QString, int> colIndex_;
    int keyCol_ = -1;
    GridRows rows_;
    FilenameIndex rowIndex_{this, [](const void* g, int row) { return static_cast<const HostGrid*>(g)->keyText(row); }};
    int row_ = -1;
    int col_ = -1;
    QList<rt::Variant> selected_;
    bool adding_ = false;
    QHash<int, rt::Variant> staged_;
    mutable QList<std::shared_ptr<HostColumn>> colObjects_;
    rt::ObjectPtr columnsObj_, selObj_;
};

// Text of a value as the grid shows it (Null as "").
QString CellTextOf(const rt::Variant& v);

// The grid an object handed out by the grid refers to; error 91 once the
// grid is gone.
HostGrid& LockGrid(const std::weak_ptr<HostGrid>& grid);

} // namespace host
