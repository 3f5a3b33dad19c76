#pragma once
// A DAO recordset as the record source of a bound grid or data combo.
#include "platform/dao/Dao.h"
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
    // DAO bookmarks are bytes; the controls hold them as hex text.
    rt::Variant Bookmark() const override { return QString::fromLatin1(rs_->Bookmark().toHex()); }
    void SetBookmark(const rt::Variant& bm) override { rs_->SetBookmark(QByteArray::fromHex(bm.ToString().toLatin1())); }
    void Edit() override { rs_->Edit(); }
    void AddNew() override { rs_->AddNew(); }
    void SetValue(int field, const rt::Variant& v) override { rs_->Fields(field).SetValue(v); }
    void Update() override { rs_->Update(); }
    void CancelUpdate() override { rs_->CancelUpdate(); }
    void Delete() override { rs_->Delete(); }

private:
    dao::RecordsetPtr rs_;
};
