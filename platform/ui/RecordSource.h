#pragma once
// What a bound grid or data combo needs of a recordset: fields by name and
// index, moves, bookmarks, EOF/BOF, RecordCount and row edits. The DAO
// recordset is adapted to it, so the controls do not depend on the database.
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/rt/Variant.h"

namespace ui {

class RecordSource {
public:
    virtual ~RecordSource() = default;

    virtual int FieldCount() const = 0;
    virtual QString FieldName(int index) const = 0;
    // -1 when the recordset has no such field (name compared without case).
    virtual int FieldIndex(const QString& name) const;
    // Value of the current record; error 3021 when there is none.
    virtual rt::Variant Value(int field) const = 0;
    rt::Variant Value(const QString& field) const;

    virtual bool EOF_() const = 0;
    virtual bool BOF_() const = 0;
    virtual void MoveFirst() = 0;
    virtual void MoveLast() = 0;
    virtual void MoveNext() = 0;
    virtual void MovePrevious() = 0;
    virtual int RecordCount() const = 0;

    virtual rt::Variant Bookmark() const = 0;
    virtual void SetBookmark(const rt::Variant& bm) = 0;
    // A value of another record without losing the current one.
    virtual rt::Variant ValueAt(const rt::Variant& bookmark, int field);

    // Row edits: Edit/AddNew open the edit buffer, SetValue fills it,
    // Update writes it, CancelUpdate drops it.
    virtual void Edit() = 0;
    virtual void AddNew() = 0;
    virtual void SetValue(int field, const rt::Variant& v) = 0;
    virtual void Update() = 0;
    virtual void CancelUpdate() = 0;
    virtual void Delete() = 0;
};

// Records held in memory; used where a window fills a bound control from
// values it computed, and in tests.
class MemoryRecordSource : public RecordSource {
public:
    explicit MemoryRecordSource(QStringList fields);
    void AppendRow(const QList<rt::Variant>& values);

    int FieldCount() const override { return static_cast<int>(fields_.size()); }
    QString FieldName(int index) const override;
    rt::Variant Value(int field) const override;
    bool EOF_() const override;
    bool BOF_() const override;
    void MoveFirst() override;
    void MoveLast() override;
    void MoveNext() override;
    void MovePrevious() override;
    int RecordCount() const override { return static_cast<int>(rows_.size()); }
    rt::Variant Bookmark() const override;
    void SetBookmark(const rt::Variant& bm) override;
    rt::Variant ValueAt(const rt::Variant& bookmark, int field) override;
    void Edit() override;
    void AddNew() override;
    void SetValue(int field, const rt::Variant& v) override;
    void Update() override;
    void CancelUpdate() override;
    void Delete() override;

    int Position() const { return pos_; }

private:
    struct Row {
        long long id;
        QList<rt::Variant> values;
    };
    int indexOf(const rt::Variant& bm) const;
    void needCurrent() const;
    QStringList fields_;
    std::vector<Row> rows_;
    long long nextId_ = 1;
    int pos_ = -1; // -1 BOF, size() EOF
    bool justDeleted_ = false;
    enum class EditMode { None, Edit, Add } mode_ = EditMode::None;
    QList<rt::Variant> buffer_;
};

} // namespace ui
