/*
 * Opens the database lazily. At each Refresh it opens a fresh recordset, wraps it in a
 * DaoRecordSource and refills every bound combo from it. Close releases the source, the recordset
 * and the database in that order, and runs from SetDatabaseName and from the destructor.
 */
#include "lib/DataControl.h"

#include "platform/rt/Error.h"
#include "platform/ui/DropDown.h"

DataControl::DataControl(QObject* parent, const QString& name, int index)
    : QObject(parent), ui::Control(this, ui::ControlKind::Other, name, index) {}

DataControl::~DataControl() { Close(); }

void DataControl::SetDatabaseName(const QString& v) {
    // Setting the same name keeps the open database; a new name closes everything so that the next
    // Database call opens it.
    if (v == dbName_) return;
    Close();
    dbName_ = v;
}

dao::Database& DataControl::Database() {
    if (!db_) {
        if (dbName_.isEmpty())
            rt::Raise(rt::errObjectNotSet, QStringLiteral("The data control %1 has no database").arg(Name()),
                      QStringLiteral("DataControl"));
        db_ = dao::DBEngine().OpenDatabase(dbName_);
    }
    return *db_;
}

void DataControl::Refresh() {
    dao::Database& db = Database();
    auto rs = db.OpenRecordset(source_, type_, options_);
    // The new recordset is opened before the old one is touched, so an engine error leaves rs_,
    // src_ and the lists as they were.
    src_ = std::make_unique<::DaoRecordSource>(rs);
    if (rs_) rs_->Close();
    rs_ = std::move(rs);
    // A QPointer becomes null once its combo is destroyed, so such entries are skipped but remain
    // in bound_.
    for (const Bound& b : bound_)
        if (b.combo) fill(*b.combo, b.field);
}

void DataControl::BindList(ui::SSDBCombo& combo, const QString& field) {
    bound_.append({QPointer<ui::SSDBCombo>(&combo), field});
    if (src_) fill(combo, field);
}

void DataControl::fill(ui::SSDBCombo& combo, const QString& field) {
    combo.List().Fill(*src_);
    combo.SetDataFieldList(field);
    combo.SetDisplayColumn(field); // rebuilds the items, keeping the text
}

void DataControl::Close() {
    // The source goes first because it refers to the recordset closed next.
    src_.reset();
    if (rs_) rs_->Close();
    rs_.reset();
    if (db_) db_->Close();
    db_.reset();
}
