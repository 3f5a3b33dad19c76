#pragma once
// The frame both ERP import windows share: toolbar, order grid and the
// machine column's list over the add-in's job database; the record filter
// kept in the host settings; machine assignment over the chosen rows; the
// settings dialog. The windows add their columns, rows and import.
#include <QList>
#include <QString>
#include <functional>

#include "lib/frmErpConfig.h"
#include "platform/dao/Dao.h"
#include "platform/ui/Form.h"

namespace ui {
class DockStudio;
class SSDBGrid;
class SSDBDropDown;
} // namespace ui

class frmErpImport : public ui::Form {
public:
    ~frmErpImport() override;

    bool RetVal() const { return retVal_; }
    void SetRetVal(bool b) { retVal_ = b; }

    ui::DockStudio* DockStudio1;
    ui::SSDBGrid* SSDBGrid1;
    ui::SSDBDropDown* SSDBDropDown1; // the machine column's list

    virtual void DockStudio1_CommandClick(const QString& key) = 0;
    virtual void ErpColumnsLoad() = 0;
    virtual void ErpRecordsShow() = 0;
    void ErpConfigShow();
    void MachineEdit();
    QString RecordFilter();
    void SetRecordFilter(const QString& value);
    void StatusRecordShow();

    const QString& DefaultMachine() const { return defaultMachine_; }

protected:
    // database: the add-in's open job database; keyColumn: the grid column
    // that names an order; configSpec: the rows of the settings dialog.
    frmErpImport(dao::DatabasePtr& database, QString keyColumn, std::function<frmErpConfig::Spec()> configSpec);

    // The start of Form_Load: texts, the job database, caption, position,
    // bars and the default machine of the host's current job. Throws.
    void LoadStart();
    // The end of Form_Unload: the database closed, layouts and position kept. Throws.
    void UnloadEnd();
    virtual void IDsXpCommandBarLoad() = 0;
    // The order named by key moves to machine (the grid row is set apart).
    virtual void MachineSet(const QString& key, const QString& machine) = 0;

    void setStatus(const QString& pane, const QString& text);
    // The selected rows when the user answers the question with Yes, else every row.
    QList<rt::Variant> rowsChosen(const QString& questionKey);

    QString defaultMachine_;
    bool retVal_ = false;

private:
    dao::DatabasePtr& database_;
    QString keyColumn_;
    std::function<frmErpConfig::Spec()> configSpec_;
    QString filter_;
};
