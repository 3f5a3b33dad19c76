/*
 * Adapts a DAO recordset to the ui::RecordSource interface, so that a bound grid or data combo can
 * read fields, move through records and edit them through it. Every member passes straight to the
 * held recordset, so the control and the recordset share one cursor. The only conversion is the
 * bookmark, which goes from the recordset's bytes to an integer Variant and back.
 */
#pragma once
// A DAO recordset as the record source of a bound grid or data combo.
#include <cstring>

#include "platform/dao/Dao.h"
#include "platform/rt/Error.h"
#include "platform/ui/RecordSource.h"

class DaoRecordSource : public ui::RecordSource {
public:
    explicit DaoRecordSource(dao::RecordsetPtr rs) : rs_(std::move(rs)) {}
    dao::Recordset& Recordset() const { return *rs_; }

    int FieldCount() const override { return rs_->GetFields().Count(); }
    QString FieldName(int i) const override { return rs_->Fields(i).Name(); }
    int FieldIndex(const QString& name) const override { return rs_->GetFields().IndexOf(name); }
    rt::Variant Value(int field) const override { return rs_->Fields(field).Value(); }
    bool EOF_() const override { return rs_->EOF_(); }
    bool BOF_() const override { return rs_->BOF(); }
    void MoveFirst() override { rs_->MoveFirst(); }
    void MoveLast() override { rs_->MoveLast(); }
    void MoveNext() override { rs_->MoveNext(); }
    void MovePrevious() override { rs_->MovePrevious(); }
    int RecordCount() const override { return rs_->RecordCount(); }
    // DAO bookmarks are the bytes of a row number; the controls hold that
    // number, which a bound grid keeps for every record without allocating.
    rt::Variant Bookmark() const override {
        const QByteArray b = rs_->Bookmark();
        qint32 row = 0;
        // A bookmark of any size other than 4 bytes gives row 0. The bytes are copied in host
        // order, and SetBookmark writes them back the same way, so a round trip returns the same
        // bytes.
        if (b.size() == 4) std::memcpy(&row, b.constData(), 4);
        return rt::Variant(static_cast<int>(row));
    }
    void SetBookmark(const rt::Variant& bm) override {
        bool ok = !bm.IsEmpty() && !bm.IsNull();
        // Text is parsed as a decimal number, so "17" gives 17 while "x" clears ok and raises.
        // Other kinds go through ToLong. Empty or Null skip conversion and raise.
        const qint32 row = !ok ? 0 : bm.IsString() ? bm.RawString().toInt(&ok) : bm.ToLong();
        if (!ok) rt::Raise(dao::errBookmark, QStringLiteral("Not a valid bookmark."));
        // Rebuilds the 4-byte bookmark from the row's bytes in host order, the inverse of
        // Bookmark.
        rs_->SetBookmark(QByteArray(reinterpret_cast<const char*>(&row), 4));
    }
    void Edit() override { rs_->Edit(); }
    void AddNew() override { rs_->AddNew(); }
    void SetValue(int field, const rt::Variant& v) override { rs_->Fields(field).SetValue(v); }
    void Update() override { rs_->Update(); }
    void CancelUpdate() override { rs_->CancelUpdate(); }
    void Delete() override { rs_->Delete(); }

private:
    dao::RecordsetPtr rs_;
};
