/*
 * Supplies the name lookups and a move-and-restore ValueAt to any record source, and keeps records
 * in memory for MemoryRecordSource. Memory rows live in a vector, each with an id taken from a
 * counter that only grows, and the id is the row's bookmark. pos_ is the current row, with -1
 * meaning BOF and the row count meaning EOF. justDeleted_ marks that the current row was just
 * erased. Edit and AddNew fill buffer_, which Value reads from while an edit is open, and Update
 * writes it back or appends it. Failures raise runtime errors through rt::Raise.
 */
#include "platform/ui/RecordSource.h"

#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace ui {

namespace {
// Being [[noreturn]], this lets callers fall through to code that assumes a current row.
[[noreturn]] void noCurrent() { rt::Raise(3021, QStringLiteral("No current record.")); }
} // namespace

// Linear scan using the runtime's text comparison. With duplicate names the first field wins.
int RecordSource::FieldIndex(const QString& name) const {
    for (int i = 0; i < FieldCount(); ++i)
        if (rt::TextEqual(FieldName(i), name)) return i;
    return -1;
}

// An unknown name raises 3265 rather than passing -1 on to Value(int).
rt::Variant RecordSource::Value(const QString& field) const {
    int i = FieldIndex(field);
    if (i < 0) rt::Raise(3265, QStringLiteral("Item not found in this collection."));
    return Value(i);
}

rt::Variant RecordSource::ValueAt(const rt::Variant& bookmark, int field) {
    // The position is kept only when the source is on a record. From EOF or BOF the source is left
    // on the bookmarked record afterwards.
    rt::Variant keep = (EOF_() || BOF_()) ? rt::Variant() : Bookmark();
    SetBookmark(bookmark);
    rt::Variant v = Value(field);
    if (!keep.IsEmpty()) SetBookmark(keep);
    return v;
}

MemoryRecordSource::MemoryRecordSource(QStringList fields) : fields_(std::move(fields)) {}

// Rows shorter than the field list are padded with Null, and longer rows are stored as given.
void MemoryRecordSource::AppendRow(const QList<rt::Variant>& values) {
    Row r{nextId_++, values};
    while (r.values.size() < fields_.size()) r.values.append(rt::Variant::Null());
    rows_.push_back(std::move(r));
    // The first row added to an empty source becomes current, so Value works without a MoveFirst.
    if (pos_ < 0 && rows_.size() == 1) pos_ = 0;
}

QString MemoryRecordSource::FieldName(int index) const {
    if (index < 0 || index >= fields_.size()) rt::Raise(3265, QStringLiteral("Item not found in this collection."));
    return fields_[index];
}

// The deleted check comes first, so reading right after Delete raises 3167 even when a following
// row now sits at pos_.
void MemoryRecordSource::needCurrent() const {
    if (justDeleted_) rt::Raise(3167, QStringLiteral("Record is deleted."));
    if (pos_ < 0 || pos_ >= static_cast<int>(rows_.size())) noCurrent();
}

rt::Variant MemoryRecordSource::Value(int field) const {
    if (field < 0 || field >= fields_.size()) rt::Raise(3265, QStringLiteral("Item not found in this collection."));
    // While an edit is open, values come from the buffer, which includes the Null-filled buffer of
    // AddNew.
    if (mode_ != EditMode::None) return buffer_[field];
    needCurrent();
    return rows_[pos_].values[field];
}

// An empty source reports both EOF and BOF.
bool MemoryRecordSource::EOF_() const { return rows_.empty() || pos_ >= static_cast<int>(rows_.size()); }
bool MemoryRecordSource::BOF_() const { return rows_.empty() || pos_ < 0; }
void MemoryRecordSource::MoveFirst() {
    justDeleted_ = false;
    if (rows_.empty()) noCurrent();
    pos_ = 0;
}
void MemoryRecordSource::MoveLast() {
    justDeleted_ = false;
    if (rows_.empty()) noCurrent();
    pos_ = static_cast<int>(rows_.size()) - 1;
}
void MemoryRecordSource::MoveNext() {
    if (justDeleted_) { // the next record already sits on the deleted one's place
        justDeleted_ = false;
        return;
    }
    // Stepping from EOF raises 3021. From BOF (-1) the step lands on row 0. Deleting the last row
    // leaves pos_ at the row count, so this MoveNext is skipped and EOF holds.
    if (EOF_()) noCurrent();
    ++pos_;
}
// Clearing the deleted flag first makes a step back after Delete land on the row before the erased
// one. Delete row 2 of 4, then MovePrevious, and pos_ becomes 1.
void MemoryRecordSource::MovePrevious() {
    justDeleted_ = false;
    if (BOF_()) noCurrent();
    --pos_;
}

// A bookmark is the row's id, not its position, so it still finds the row after earlier rows are
// deleted.
rt::Variant MemoryRecordSource::Bookmark() const {
    needCurrent();
    return rt::Variant(rows_[pos_].id);
}

int MemoryRecordSource::indexOf(const rt::Variant& bm) const {
    // Ids rise with row order because AppendRow and Update both push_back with nextId_++, and
    // Delete keeps the order. With ids 1, 2, 4 left, bookmark 4 is found at index 2.
    long long id = bm.ToLongLong();
    // Ids grow with the row order, so a binary search finds them.
    int lo = 0, hi = static_cast<int>(rows_.size()) - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (rows_[mid].id == id) return mid;
        if (rows_[mid].id < id)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

void MemoryRecordSource::SetBookmark(const rt::Variant& bm) {
    justDeleted_ = false;
    // Empty and Null bookmarks are rejected without a search.
    int i = bm.IsEmpty() || bm.IsNull() ? -1 : indexOf(bm);
    if (i < 0) rt::Raise(3159, QStringLiteral("Not a valid bookmark."));
    pos_ = i;
}

// Reads the row directly without moving, so the position, the deleted flag and any open edit
// buffer are left as they were.
rt::Variant MemoryRecordSource::ValueAt(const rt::Variant& bookmark, int field) {
    int i = indexOf(bookmark);
    if (i < 0) rt::Raise(3159, QStringLiteral("Not a valid bookmark."));
    if (field < 0 || field >= fields_.size()) rt::Raise(3265, QStringLiteral("Item not found in this collection."));
    return rows_[i].values[field];
}

// The buffer starts as a copy of the current row, so unset fields keep their values on Update.
void MemoryRecordSource::Edit() {
    needCurrent();
    mode_ = EditMode::Edit;
    buffer_ = rows_[pos_].values;
}

// Needs no current row. A pending Edit buffer is discarded.
void MemoryRecordSource::AddNew() {
    mode_ = EditMode::Add;
    buffer_.clear();
    for (int i = 0; i < fields_.size(); ++i) buffer_.append(rt::Variant::Null());
}

void MemoryRecordSource::SetValue(int field, const rt::Variant& v) {
    if (mode_ == EditMode::None) rt::Raise(3020, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    if (field < 0 || field >= fields_.size()) rt::Raise(3265, QStringLiteral("Item not found in this collection."));
    buffer_[field] = v;
}

void MemoryRecordSource::Update() {
    // In Add mode the new row is appended with a fresh id, but the position does not move to it.
    if (mode_ == EditMode::None) rt::Raise(3020, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    if (mode_ == EditMode::Edit)
        rows_[pos_].values = buffer_;
    else
        rows_.push_back(Row{nextId_++, buffer_});
    mode_ = EditMode::None;
}

// The buffer is not cleared. With the mode back to None, Value no longer reads it.
void MemoryRecordSource::CancelUpdate() { mode_ = EditMode::None; }

void MemoryRecordSource::Delete() {
    // needCurrent makes a second Delete without a move raise 3167.
    needCurrent();
    rows_.erase(rows_.begin() + pos_);
    justDeleted_ = true;
}

} // namespace ui
