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
#include "lib/frmErpImport.h"
#include "platform/dao/Dao.h"

namespace Selvath {

// The add-in's open job database (opened by the import window's load).
dao::DatabasePtr& JobDatabase();

class frmErp : public frmErpImport {
public:
    frmErp();
    ~frmErp() override;

    void DockStudio1_CommandClick(const QString& key) override;
    void ErpColumnsLoad() override;
    void ErpRecordsLoad();
    void ErpRecordsShow() override;
    void GroupMachineAssign(Group& g);
    void GroupFieldSet(const QString& key, const QString& field, const QString& value);
    void FilterShow();
    void RecordRemove();
    bool ErpImport();
    bool ErpImportRecord(const rt::Variant& bookmark);
    void ProgressInit(int count);
    void ProgressStep(const QString& text);

    const QList<Group>& Groups() const { return groups_; }
    // The jobs that got the error mark in the last import.
    const QStringList& Marked() const { return marked_; }

protected:
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

    void IDsXpCommandBarLoad() override;
    void MachineSet(const QString& key, const QString& machine) override;

private:
    Group* group(const QString& key);

    QList<Group> groups_;
    QList<std::pair<QString, int>> kinds_; // machine name -> kind, in name order
    int headerColumn_ = -1;
    QStringList marked_;
};

} // namespace Selvath
