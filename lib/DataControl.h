#pragma once
// The data control of a window (Data1(n)): invisible, opens RecordSource on
// DatabaseName with RecordsetType and Options at Refresh, and serves its
// recordset to the lists bound to it. A list bound by BindList is refilled
// at every Refresh.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "lib/DaoRecordSource.h"
#include "platform/dao/Dao.h"
#include "platform/ui/Control.h"

namespace ui {
class SSDBCombo;
}

class DataControl : public QObject, public ui::Control {
public:
    DataControl(QObject* parent, const QString& name, int index = -1);
    ~DataControl() override;

    QString DatabaseName() const { return dbName_; }
    void SetDatabaseName(const QString& v);
    QString RecordSource() const { return source_; }
    void SetRecordSource(const QString& v) { source_ = v; }
    int RecordsetType() const { return type_; }
    void SetRecordsetType(int v) { type_ = v; }
    int Options() const { return options_; }
    void SetOptions(int v) { options_ = v; }
    bool Visible() const { return false; }

    // Opens the database when needed and the record source afresh; errors
    // of the engine reach the caller and leave the lists as they were.
    void Refresh();
    // The open database (opened on first use); error 91 without a name.
    dao::Database& Database();
    // Nothing until the first Refresh.
    dao::Recordset* Recordset() const { return rs_ ? rs_.get() : nullptr; }
    ::DaoRecordSource* Source() const { return src_.get(); }

    // The list shows and gives the field; it is filled now when open.
    void BindList(ui::SSDBCombo& combo, const QString& field);
    void Close();

private:
    void fill(ui::SSDBCombo& combo, const QString& field);
    QString dbName_, source_;
    int type_ = dao::dbOpenDynaset;
    int options_ = 0;
    dao::DatabasePtr db_;
    dao::RecordsetPtr rs_;
    std::unique_ptr<::DaoRecordSource> src_;
    struct Bound {
        QPointer<ui::SSDBCombo> combo;
        QString field;
    };
    QList<Bound> bound_;
};
