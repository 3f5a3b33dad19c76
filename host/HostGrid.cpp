/*
 * Keeps an in-memory copy of a DAO record source's rows as a late-bound grid whose current row,
 * bookmarks and selection are keyed by each row's Filename. Open creates the grid as a shared
 * pointer, since the column, Columns and SelBookmarks objects hold weak references to it and raise
 * once it is gone. load reads the rows and fills FilenameIndex, which stores hashes and row
 * numbers and reads each key back from the row store. Column writes are staged and written by
 * Update through a Filename query, then read back; SetRow, AddNew, MoveLast and Refresh call
 * Update first when anything is pending.
 */
#include "host/HostGrid.h"

#include <algorithm>

#include "lib/mdlIniFile.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace host {

namespace {
// Error source name for everything raised in this file.
const QString kSrc = QStringLiteral("HostGrid");

[[noreturn]] void noColumn(const QString& name) {
    rt::Raise(dao::errItemNotFound, QStringLiteral("Item not found in this collection. (column %1)").arg(name), kSrc);
}

// The grid's Columns collection: Count, Item (index or name), enumeration.
class ColumnsObject : public com::AutoObject {
public:
    explicit ColumnsObject(std::weak_ptr<HostGrid> g) : AutoObject(QStringLiteral("Columns")), g_(std::move(g)) {
        Property(QStringLiteral("Count"), [this](com::Args&) { return rt::Variant(grid().Cols()); });
        Property(QStringLiteral("Item"), [this](com::Args& a) { return item(com::Arg(a, 0)); });
    }
    rt::Variant item(const rt::Variant& k) {
        // A string is a column name looked up through ColumnIndex, raising item not found when
        // missing; anything else is a 0-based index.
        if (k.IsString()) return rt::Variant(rt::ObjectPtr(grid().Column(k.RawString())));
        return rt::Variant(rt::ObjectPtr(grid().Column(k.ToLong())));
    }
    QList<rt::Variant> Enumerate() override {
        QList<rt::Variant> out;
        // Enumerates in column index order, not in display Position.
        for (int i = 0; i < grid().Cols(); ++i) out << rt::Variant(rt::ObjectPtr(grid().Column(i)));
        return out;
    }

private:
    HostGrid& grid() const { return LockGrid(g_); }
    std::weak_ptr<HostGrid> g_;
};

// The selected rows: Count, Item(i) from 0, Add, Remove, RemoveAll, enumeration.
class SelBookmarksObject : public com::AutoObject {
public:
    explicit SelBookmarksObject(std::weak_ptr<HostGrid> g) : AutoObject(QStringLiteral("SelBookmarks")), g_(std::move(g)) {
        // Every member works on the grid's own selected_ list through sel(), so changes show at
        // once in the grid's SelBookmarks property and are pruned by its Refresh.
        Property(QStringLiteral("Count"), [this](com::Args&) { return rt::Variant(static_cast<int>(sel().size())); });
        Property(QStringLiteral("Item"), [this](com::Args& a) {
            int i = com::Arg(a, 0).ToLong();
            if (i < 0 || i >= sel().size()) rt::Raise(rt::errSubscript, {}, kSrc);
            return sel()[i];
        });
        Method(QStringLiteral("Add"), [this](com::Args& a) {
            rt::Variant bm = com::Arg(a, 0);
            // Only a bookmark that maps to a loaded row is accepted; no duplicate check is made,
            // so adding the same Filename twice lists it twice.
            if (grid().RowOfBookmark(bm) < 0) rt::Raise(dao::errBookmark, QStringLiteral("Not a valid bookmark."), kSrc);
            sel().append(bm);
            return rt::Variant();
        });
        Method(QStringLiteral("Remove"), [this](com::Args& a) {
            int i = com::Arg(a, 0).ToLong();
            // Indexes run from 0, e.g. with 2 entries Remove(2) raises the subscript error and
            // leaves the list unchanged.
            if (i < 0 || i >= sel().size()) rt::Raise(rt::errSubscript, {}, kSrc);
            sel().removeAt(i);
            return rt::Variant();
        });
        Method(QStringLiteral("RemoveAll"), [this](com::Args&) {
            sel().clear();
            return rt::Variant();
        });
    }
    QList<rt::Variant> Enumerate() override { return sel(); }

private:
    HostGrid& grid() const { return LockGrid(g_); }
    QList<rt::Variant>& sel() const { return grid().SelBookmarks(); }
    std::weak_ptr<HostGrid> g_;
};

// A staged value in the column's kind: "" is Null for every column that is no text.
rt::Variant normalise(const rt::Variant& v, int fieldType) {
    if (fieldType == dao::dbText || fieldType == dao::dbMemo) return v;
    // E.g. "  " staged into a Long column is stored as Null, while a non-blank string passes
    // through unconverted.
    if (v.IsString() && rt::Trim(v.RawString()).isEmpty()) return rt::Variant::Null();
    return v;
}
} // namespace

namespace {
uint32_t keyHash(const QString& key) {
    // Case-insensitive hash of the key, folded to 32 bits by xoring its upper half into the lower.
    const size_t h = qHash(rt::NoCaseKey{key}, 0);
    return static_cast<uint32_t>(h ^ (h >> 32));
}
} // namespace

void FilenameIndex::clear() { table_.clear(); }
void FilenameIndex::reserve(size_t n) { table_.reserve(n); }
// Compares the key with the one read back from the row through keyOf_, so the table needs no copy
// of any key and hash collisions are told apart by text.
bool FilenameIndex::same(int row, const QString& key) const { return rt::TextEqual(keyOf_(owner_, row), key); }

void FilenameIndex::insert(const QString& key, int row) {
    table_.insert(keyHash(key), row, [&](int r) { return same(r, key); });
}

int FilenameIndex::find(const QString& key) const {
    return table_.find(keyHash(key), [&](int r) { return same(r, key); });
}

void FilenameIndex::remove(const QString& key) {
    // The entry is found by reading its row's current key, so this must run while that row still
    // holds key.
    table_.remove(keyHash(key), [&](int r) { return same(r, key); });
}

HostGrid& LockGrid(const std::weak_ptr<HostGrid>& grid) {
    auto g = grid.lock();
    // The temporary owner is released on return, so the reference holds only while another owner
    // keeps the grid alive.
    if (!g) rt::Raise(rt::errObjectNotSet, {}, kSrc);
    return *g;
}

int GridTypeOfField(int t) {
    // E.g. dbByte and dbInteger both give gdInteger (2), dbCurrency gives gdDouble (5), and any
    // type not listed, memo among them, gives gdText (8).
    switch (t) {
    case dao::dbBoolean: return gdBoolean;
    case dao::dbByte:
    case dao::dbInteger: return gdInteger;
    case dao::dbLong: return gdLong;
    case dao::dbCurrency:
    case dao::dbSingle:
    case dao::dbDouble: return gdDouble;
    case dao::dbDate: return gdDate;
    default: return gdText;
    }
}

QList<ColumnLayout> ReadGridLayout(const QString& hostIniFile) {
    QList<ColumnLayout> out;
    // No settings file means no layout, and Open then keeps every column visible in field order.
    if (hostIniFile.isEmpty()) return out;
    for (const QString& line : mdlIniFile::ReadIniSection(hostIniFile, QStringLiteral("HostGrid"))) {
        int eq = line.indexOf(QLatin1Char('='));
        // Lines without '=' or with nothing before it are skipped.
        if (eq <= 0) continue;
        ColumnLayout c;
        c.name = line.left(eq).trimmed();
        QStringList parts = line.mid(eq + 1).split(QLatin1Char(';'));
        c.caption = parts.value(0).trimmed();
        if (c.caption.isEmpty()) c.caption = c.name;
        // Example: "Status=State;0;3" gives caption State, hidden, position 3, data type 0;
        // "Owner=" gives caption Owner, visible, and the count of entries read so far as position.
        // Only a second part of exactly 0 hides a column.
        c.visible = parts.size() < 2 || parts[1].trimmed() != QLatin1String("0");
        c.position = parts.size() > 2 ? static_cast<int>(rt::Val(parts[2])) : static_cast<int>(out.size());
        c.dataType = parts.size() > 3 ? static_cast<int>(rt::Val(parts[3])) : 0;
        out << c;
    }
    return out;
}

QString CellTextOf(const rt::Variant& v) {
    // Null and Empty show as an empty text; anything else goes through rt::CStr.
    if (v.IsNull() || v.IsEmpty()) return {};
    return rt::CStr(v);
}

// ---- HostColumn ---------------------------------------------------------------

HostColumn::HostColumn(std::weak_ptr<HostGrid> g, int index)
    : AutoObject(QStringLiteral("Column")), grid_(std::move(g)), index_(index) {
    // Every property reads the grid afresh through grid(), so captions and values follow its
    // current layout and row; Name and DataField both give the field name.
    Property(QStringLiteral("Name"), [this](com::Args&) { return rt::Variant(Name()); });
    Property(QStringLiteral("DataField"), [this](com::Args&) { return rt::Variant(Name()); });
    Property(QStringLiteral("Caption"), [this](com::Args&) { return rt::Variant(grid().ColumnInfo(index_).caption); });
    Property(QStringLiteral("Datatype"), [this](com::Args&) { return rt::Variant(grid().ColumnInfo(index_).dataType); });
    Property(QStringLiteral("Visible"), [this](com::Args&) { return rt::Variant(grid().ColumnInfo(index_).visible); });
    Property(QStringLiteral("Position"), [this](com::Args&) { return rt::Variant(grid().ColumnInfo(index_).position); });
    Property(QStringLiteral("ColIndex"), [this](com::Args&) { return rt::Variant(index_); });
    Property(
        QStringLiteral("Value"), [this](com::Args&) { return Value(); },
        [this](com::Args&, const rt::Variant& v) { SetValue(v); });
    Property(
        QStringLiteral("Text"), [this](com::Args&) { return rt::Variant(CellTextOf(Value())); },
        [this](com::Args&, const rt::Variant& v) { SetValue(v.ToString()); });
    Method(QStringLiteral("CellValue"), [this](com::Args& a) { return CellValue(com::Arg(a, 0)); });
    Method(QStringLiteral("CellText"), [this](com::Args& a) { return rt::Variant(CellText(com::Arg(a, 0))); });
}

HostGrid& HostColumn::grid() const {
    auto g = grid_.lock();
    // Same check as LockGrid, with its own message.
    if (!g) rt::Raise(rt::errObjectNotSet, QStringLiteral("The grid of this column is gone"), kSrc);
    return *g;
}

QString HostColumn::Name() const { return grid().ColumnName(index_); }
rt::Variant HostColumn::Value() const { return grid().CurrentValue(index_); }
void HostColumn::SetValue(const rt::Variant& v) { grid().Stage(index_, v); }

rt::Variant HostColumn::CellValue(const rt::Variant& bookmark) const {
    HostGrid& g = grid();
    // The bookmark is resolved through the Filename index; the cell comes from the stored row,
    // never from a staged value.
    int r = g.RowOfBookmark(bookmark);
    if (r < 0) rt::Raise(dao::errBookmark, QStringLiteral("Not a valid bookmark."), kSrc);
    return g.ValueAt(r, index_);
}

QString HostColumn::CellText(const rt::Variant& bookmark) const { return CellTextOf(CellValue(bookmark)); }

// ---- HostGrid -----------------------------------------------------------------

HostGrid::HostGrid() : AutoObject(QStringLiteral("SSDBGrid")) {}
HostGrid::~HostGrid() = default;

std::shared_ptr<HostGrid> HostGrid::Open(dao::DatabasePtr db, const QList<ColumnLayout>& layout, const QString& source,
                                         int options) {
    // A null database raises before any grid exists.
    if (!db) rt::Raise(rt::errObjectNotSet, QStringLiteral("The grid has no database"), kSrc);
    // The constructor is private, so Open is the only way to build a grid, and it hands back the
    // shared pointer the weak references below lock.
    std::shared_ptr<HostGrid> g(new HostGrid());
    g->db_ = std::move(db);
    g->source_ = source;
    g->options_ = options;
    // Loading first defines the columns from the fields, which the layout and the column objects
    // below depend on.
    g->load();
    // layout: captions, visibility, positions; unlisted columns hidden after the listed ones
    if (!layout.isEmpty()) {
        // With a layout every column starts hidden, so only listed columns show; listed names the
        // source lacks are skipped, and a data type of 0 keeps the one from the field.
        for (ColumnLayout& c : g->cols_) c.visible = false;
        for (const ColumnLayout& l : layout) {
            int i = g->ColumnIndex(l.name);
            if (i < 0) continue;
            ColumnLayout& c = g->cols_[i];
            c.caption = l.caption;
            c.visible = l.visible;
            c.position = l.position;
            if (l.dataType) c.dataType = l.dataType;
        }
    }
    QList<int> order;
    for (int i = 0; i < g->cols_.size(); ++i) order << i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        // Columns without a position sort after all positioned ones; stable_sort keeps field order
        // among equal positions.
        int pa = g->cols_[a].position < 0 ? 1 << 20 : g->cols_[a].position;
        int pb = g->cols_[b].position < 0 ? 1 << 20 : g->cols_[b].position;
        return pa < pb;
    });
    // Positions are renumbered 0 to n-1 in sorted order, e.g. positions -1, 5, 2 on columns 0, 1,
    // 2 become 2, 1, 0.
    for (int p = 0; p < order.size(); ++p) g->cols_[order[p]].position = p;
    for (int i = 0; i < g->cols_.size(); ++i) g->colObjects_ << std::make_shared<HostColumn>(g, i);
    g->columnsObj_ = std::make_shared<ColumnsObject>(g);
    g->selObj_ = std::make_shared<SelBookmarksObject>(g);
    g->registerMembers();
    return g;
}

void HostGrid::load() {
    // The grid keeps its own copy of the rows: read them once, straight from
    // the statement, texts as their bytes.
    dao::RecordsetPtr rs =
        db_->OpenRecordset(QStringLiteral("SELECT * FROM [%1]").arg(source_), dao::dbOpenForwardOnly, options_);
    dao::Fields& f = rs->GetFields();
    // Columns, field types and the name index are built only on the first load; Refresh keeps
    // them, and with them the layout applied by Open. fieldTypes_ stays aligned with cols_ for
    // Stage.
    if (cols_.isEmpty()) {
        for (int i = 0; i < f.Count(); ++i) {
            ColumnLayout c;
            c.name = f[i].Name();
            c.caption = c.name;
            c.dataType = GridTypeOfField(f[i].Type());
            cols_ << c;
            fieldTypes_ << f[i].Type();
            colIndex_.insert(rt::TextKey(c.name), i);
        }
        // The Filename column is the row key; a source without it cannot be loaded.
        keyCol_ = ColumnIndex(QStringLiteral("Filename"));
        if (keyCol_ < 0)
            rt::Raise(dao::errItemNotFound, QStringLiteral("The record source %1 has no Filename").arg(source_), kSrc);
    }
    const int before = rows_.size();
    const int n = f.Count();
    // The store is reset for the field count and the index emptied; the previous row count is only
    // a size hint for the index.
    rows_.reset(n);
    rowIndex_.clear();
    rowIndex_.reserve(size_t(before));
    // Each row is indexed while its key is still in the cache: a second pass
    // over a large grid costs more than the rows grow.
    while (!rs->EOF_()) {
        rows_.begin();
        for (int i = 0; i < n; ++i) {
            QByteArrayView text;
            // A field that yields its text bytes is stored as those bytes; any other field is
            // stored as its Value.
            if (f[i].TextBytes(text))
                rows_.addText(text);
            else
                rows_.add(f[i].Value());
        }
        rows_.end();
        const int row = rows_.size() - 1;
        // Rows with an equal Filename replace each other's index entry, so a bookmark finds the
        // last such row.
        rowIndex_.insert(rows_.text(row, keyCol_), row);
        rs->MoveNext();
    }
    rs->Close();
    // After a load the current row is the first one, or -1 when the source is empty; Refresh
    // restores its own row afterwards.
    row_ = rows_.size() == 0 ? -1 : 0;
}

void HostGrid::registerMembers() {
    Property(QStringLiteral("Rows"), [this](com::Args&) { return rt::Variant(Rows()); });
    Property(QStringLiteral("Cols"), [this](com::Args&) { return rt::Variant(Cols()); });
    Property(QStringLiteral("DataMode"), [](com::Args&) { return rt::Variant(0); }); // bound
    Property(QStringLiteral("Columns"), [this](com::Args& a) {
        // Without an argument the Columns collection object is returned; with one, a column by
        // name for a string key, otherwise by 0-based index.
        if (a.isEmpty()) return rt::Variant(columnsObj_);
        const rt::Variant& k = a[0];
        return k.IsString() ? rt::Variant(rt::ObjectPtr(Column(k.RawString()))) : rt::Variant(rt::ObjectPtr(Column(k.ToLong())));
    });
    Property(QStringLiteral("SelBookmarks"), [this](com::Args& a) {
        // With an index the selected bookmark at that 0-based position is returned directly.
        if (a.isEmpty()) return rt::Variant(selObj_);
        int i = a[0].ToLong();
        if (i < 0 || i >= selected_.size()) rt::Raise(rt::errSubscript, {}, kSrc);
        return selected_[i];
    });
    Property(
        QStringLiteral("Bookmark"), [this](com::Args&) { return Bookmark(); },
        [this](com::Args&, const rt::Variant& v) { SetBookmark(v); });
    Property(
        QStringLiteral("Row"), [this](com::Args&) { return rt::Variant(row_); },
        [this](com::Args&, const rt::Variant& v) { SetRow(v.ToLong()); });
    Property(
        QStringLiteral("Col"), [this](com::Args&) { return rt::Variant(col_); },
        [this](com::Args&, const rt::Variant& v) { SetCol(v.ToLong()); });
    Method(QStringLiteral("RowBookmark"), [this](com::Args& a) { return RowBookmark(com::Arg(a, 0).ToLong()); });
    Property(
        QStringLiteral("Redraw"), [](com::Args&) { return rt::Variant(true); }, [](com::Args&, const rt::Variant&) {});
    // Maps a bookmark to its row index, -1 when unknown.
    Property(QStringLiteral("AddItemRowIndex"), [this](com::Args& a) { return rt::Variant(RowOfBookmark(com::Arg(a, 0))); });
    Method(QStringLiteral("AddNew"), [this](com::Args&) {
        AddNew();
        return rt::Variant();
    });
    Method(QStringLiteral("Update"), [this](com::Args&) {
        Update();
        return rt::Variant();
    });
    Method(QStringLiteral("CancelUpdate"), [this](com::Args&) {
        CancelUpdate();
        return rt::Variant();
    });
    Method(QStringLiteral("MoveFirst"), [this](com::Args&) {
        MoveFirst();
        return rt::Variant();
    });
    Method(QStringLiteral("MoveLast"), [this](com::Args&) {
        MoveLast();
        return rt::Variant();
    });
    Method(QStringLiteral("MoveNext"), [this](com::Args&) {
        MoveNext();
        return rt::Variant();
    });
    Method(QStringLiteral("MovePrevious"), [this](com::Args&) {
        MovePrevious();
        return rt::Variant();
    });
    Method(QStringLiteral("Refresh"), [this](com::Args&) {
        Refresh();
        return rt::Variant();
    });
    Method(QStringLiteral("ReBind"), [this](com::Args&) {
        // ReBind does the same as Refresh.
        Refresh();
        return rt::Variant();
    });
}

void HostGrid::SetCol(int col) {
    // -1 is accepted as no current column; anything outside -1 to Cols()-1 raises.
    if (col < -1 || col >= Cols()) rt::Raise(380, QStringLiteral("No column %1").arg(col), kSrc);
    col_ = col;
}

int HostGrid::ColumnIndex(const QString& name) const { return colIndex_.value(rt::TextKey(name), -1); }

std::shared_ptr<HostColumn> HostGrid::Column(int index) const {
    if (index < 0 || index >= colObjects_.size()) rt::Raise(rt::errSubscript, QStringLiteral("No column %1").arg(index), kSrc);
    return colObjects_[index];
}

std::shared_ptr<HostColumn> HostGrid::Column(const QString& name) const {
    int i = ColumnIndex(name);
    if (i < 0) noColumn(name);
    return colObjects_[i];
}

void HostGrid::SetRow(int row) {
    // The range is checked before any pending edit is stored, so a bad row leaves the edit staged
    // and the current row unchanged.
    if (row < 0 || row >= Rows()) rt::Raise(rt::errSubscript, QStringLiteral("No row %1").arg(row), kSrc);
    // When Update appends a new row it makes that row current, but the requested row replaces it
    // on the next line.
    if (adding_ || !staged_.isEmpty()) Update(); // leaving a row stores it, as a bound grid does
    row_ = row;
}

// With no current row the bookmark is an empty Variant.
rt::Variant HostGrid::Bookmark() const { return row_ < 0 ? rt::Variant() : RowBookmark(row_); }

void HostGrid::SetBookmark(const rt::Variant& bm) {
    int r = RowOfBookmark(bm);
    if (r < 0) rt::Raise(dao::errBookmark, QStringLiteral("Not a valid bookmark."), kSrc);
    SetRow(r);
}

int HostGrid::RowOfBookmark(const rt::Variant& bm) const {
    // Null and Empty never match; a non-string bookmark is looked up by its text form.
    if (bm.IsNull() || bm.IsEmpty()) return -1;
    if (bm.IsString()) return rowIndex_.find(bm.RawString());
    return rowIndex_.find(bm.ToString());
}

rt::Variant HostGrid::RowBookmark(int row) const {
    if (row < 0 || row >= Rows()) rt::Raise(rt::errSubscript, {}, kSrc);
    // The bookmark is the stored key column value of that row.
    return rows_.value(row, keyCol_);
}

// Appends without checking for a duplicate.
void HostGrid::SelectRow(int row) { selected_.append(RowBookmark(row)); }

rt::Variant HostGrid::ValueAt(int row, int col) const { return rows_.value(row, col); }

rt::Variant HostGrid::CurrentValue(int col) const {
    // A staged value wins; while adding, columns not yet staged read as Null; otherwise the stored
    // cell of the current row.
    auto it = staged_.find(col);
    if (it != staged_.end()) return it.value();
    if (adding_) return rt::Variant::Null();
    if (row_ < 0) rt::Raise(dao::errNoCurrentRecord, QStringLiteral("No current record."), kSrc);
    return rows_.value(row_, col);
}

void HostGrid::Stage(int col, const rt::Variant& v) {
    // A write needs a current row or a new row in progress; the value is normalised by the
    // column's DAO field type, not by its grid data type.
    if (!adding_ && row_ < 0) rt::Raise(dao::errNoCurrentRecord, QStringLiteral("No current record."), kSrc);
    staged_.insert(col, normalise(v, fieldTypes_[col]));
}

void HostGrid::AddNew() {
    // A pending new row or edit is written before the new row starts.
    if (adding_ || !staged_.isEmpty()) Update();
    adding_ = true;
    staged_.clear();
}

void HostGrid::CancelUpdate() {
    // Discards staged values and a pending new row without touching the database.
    adding_ = false;
    staged_.clear();
}

void HostGrid::Update() {
    // Nothing to write: no new row and no staged value.
    if (!adding_ && staged_.isEmpty()) return;
    const QString sql = QStringLiteral("SELECT * FROM [%1] WHERE Filename = ?").arg(source_);
    QString filename;
    if (adding_) {
        rt::Variant fn = staged_.value(keyCol_);
        filename = CellTextOf(fn);
        // A new row needs a non-blank Filename, since it is found and read back by that key.
        if (rt::Trim(filename).isEmpty()) rt::Raise(dao::errNullValue, QStringLiteral("The new job needs a Filename"), kSrc);
        dao::RecordsetPtr rs = db_->OpenRecordset(sql, {filename}, dao::dbOpenDynaset, options_);
        rs->AddNew();
        // Only staged columns are set, by column name, in the hash's iteration order.
        for (auto it = staged_.begin(); it != staged_.end(); ++it) rs->Fields(cols_[it.key()].name).SetValue(it.value());
        rs->Update();
        rs->Close();
        adding_ = false;
        staged_.clear();
        // The written record is read back and appended, and becomes the current row.
        row_ = loadRow(filename);
        return;
    }
    QString old = rows_.text(row_, keyCol_);
    dao::RecordsetPtr rs = db_->OpenRecordset(sql, {old}, dao::dbOpenDynaset, options_);
    // The record is found by the row's stored Filename; when none has it the write stops with
    // record deleted and the staged values stay.
    if (rs->EOF_()) rt::Raise(dao::errRecordDeleted, QStringLiteral("Record is deleted."), kSrc);
    rs->Edit();
    for (auto it = staged_.begin(); it != staged_.end(); ++it) rs->Fields(cols_[it.key()].name).SetValue(it.value());
    rs->Update();
    rs->Close();
    // The key after the write: the staged Filename when one was set, else the old one.
    filename = staged_.contains(keyCol_) ? CellTextOf(staged_.value(keyCol_)) : old;
    staged_.clear();
    if (!rt::TextEqual(filename, old)) {
        for (rt::Variant& s : selected_)
            if (rt::TextEqual(s.ToString(), old)) s = filename;
        // Removed before the row's key is overwritten, because the index finds the entry by
        // reading the key back from the row; after the overwrite it would no longer match old.
        rowIndex_.remove(old);
        // The row holds the new key at once, as its index entry does.
        rows_.set(row_, keyCol_, rt::Variant(filename));
        rowIndex_.insert(filename, row_);
    }
    int r = row_;
    // The record is read back by its current Filename and its fields copied over the stored row by
    // position, so values set by the database on write show in the grid; when it is not found the
    // stored row is left as it is.
    dao::RecordsetPtr back = db_->OpenRecordset(sql, {filename}, dao::dbOpenSnapshot, options_);
    if (!back->EOF_()) {
        dao::Fields& f = back->GetFields();
        std::vector<rt::Variant> values = rows_.row(r);
        for (int i = 0; i < f.Count() && i < cols_.size(); ++i) values[size_t(i)] = f[i].Value();
        rows_.setRow(r, values);
    }
}

int HostGrid::loadRow(const QString& filename) {
    dao::RecordsetPtr rs = db_->OpenRecordset(QStringLiteral("SELECT * FROM [%1] WHERE Filename = ?").arg(source_), {filename},
                                              dao::dbOpenSnapshot, options_);
    std::vector<rt::Variant> r;
    dao::Fields& f = rs->GetFields();
    if (rs->EOF_()) {
        // When the record cannot be read back, the row holds only its Filename and Null elsewhere.
        for (int i = 0; i < cols_.size(); ++i) r.push_back(i == keyCol_ ? rt::Variant(filename) : rt::Variant::Null());
    } else {
        for (int i = 0; i < f.Count() && i < cols_.size(); ++i) r.push_back(f[i].Value());
    }
    // Always appended at the end and indexed under its stored key.
    rows_.append(r);
    const int idx = rows_.size() - 1;
    rowIndex_.insert(rows_.text(idx, keyCol_), idx);
    return idx;
}

// Key reader used by FilenameIndex through rowIndex_.
QString HostGrid::keyText(int row) const { return rows_.text(row, keyCol_); }

void HostGrid::MoveFirst() {
    // Moves go through SetRow, which stores pending edits; on an empty grid MoveFirst does
    // nothing.
    if (Rows() > 0) SetRow(0);
}
void HostGrid::MoveLast() {
    // Pending edits are stored before the last row is taken, so a row just added counts: with 10
    // rows and a new row staged, Update appends row 10 and MoveLast goes to it.
    if (adding_ || !staged_.isEmpty()) Update();
    if (Rows() > 0) SetRow(Rows() - 1);
}
void HostGrid::MoveNext() {
    // At the last row MoveNext does nothing, and a pending edit stays staged.
    if (row_ + 1 < Rows()) SetRow(row_ + 1);
}
void HostGrid::MovePrevious() {
    if (row_ > 0) SetRow(row_ - 1);
}

void HostGrid::Refresh() {
    if (adding_ || !staged_.isEmpty()) Update();
    // The bookmark is taken after the write, so a renamed or new row is found again by its current
    // Filename.
    rt::Variant bm = Bookmark();
    load();
    int r = RowOfBookmark(bm);
    // When that row is gone, the row set by load (first row or -1) stays current.
    if (r >= 0) row_ = r;
    QList<rt::Variant> keep;
    // Selections whose Filename no longer has a row are dropped; the rest keep their order.
    for (const rt::Variant& s : selected_)
        if (RowOfBookmark(s) >= 0) keep << s;
    selected_ = keep;
}

} // namespace host
