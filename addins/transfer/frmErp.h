#pragma once
// The transfer import window: the ready, not yet imported transfer groups,
// one row each with a proposed machine; machine assignment, row filter,
// settings, group removal and the import of the chosen groups as jobs with
// their files and Torvo command file.
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

#include "addins/transfer/mdlTransfer.h"
#include "platform/dao/Dao.h"
#include "platform/ui/Form.h"

namespace ui {
class DockStudio;
class SSDBGrid;
class SSDBDropDown;
} // namespace ui

namespace Selvath {

// The add-in's open job database (opened by the import window's load).
dao::DatabasePtr& JobDatabase();

class frmErp : public ui::Form {
public:
    frmErp();
    ~frmErp() override;

    bool RetVal() const { return retVal_; }
    void SetRetVal(bool b) { retVal_ = b; }

    ui::DockStudio* DockStudio1;
    ui::SSDBGrid* SSDBGrid1;
    ui::SSDBDropDown* SSDBDropDown1; // the machine column's list

    void DockStudio1_CommandClick(const QString& key);
    void ErpConfigShow();
    void ErpColumnsLoad();
    void ErpRecordsLoad();
    void ErpRecordsShow();
    void GroupMachineAssign(Group& g);
    void GroupFieldSet(const QString& key, const QString& field, const QString& value);
    void MachineEdit();
    void FilterShow();
    QString RecordFilter();
    void SetRecordFilter(const QString& value);
    void RecordRemove();
    bool ErpImport();
    bool ErpImportRecord(const rt::Variant& bookmark);
    void ProgressInit(int count);
    void ProgressStep(const QString& text);
    void StatusRecordShow();

    const QList<Group>& Groups() const { return groups_; }
    const QString& DefaultMachine() const { return defaultMachine_; }
    // The jobs that got the error mark in the last import.
    const QStringList& Marked() const { return marked_; }

protected:
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

private:
    void IDsXpCommandBarLoad();
    void setStatus(const QString& pane, const QString& text);
    Group* group(const QString& key);
    QList<rt::Variant> rowsChosen(const QString& questionKey);

    QString defaultMachine_;
    QList<Group> groups_;
    QList<std::pair<QString, int>> kinds_; // machine name -> kind, in name order
    QString filter_;
    int headerColumn_ = -1;
    QStringList marked_;
    bool retVal_ = false;
};

} // namespace Selvath
