#pragma once
// The ERP import window: the orders waiting in the graphic and INI folders,
// one row each, with the host grid's columns filled through the settings'
// mappings; filter, machine assignment, settings, and the import of the
// chosen orders as job records with their graphics and a protocol.
#include <QHash>
#include <QString>

#include "addins/erpfile/ClsErp.h"
#include "lib/clsFso.h"
#include "platform/dao/Dao.h"
#include "platform/ui/Form.h"

namespace ui {
class DockStudio;
class SSDBGrid;
class SSDBDropDown;
} // namespace ui

namespace Dornik {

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
    void ErpColumnsLoad();
    void ErpRecordsLoad();
    void ErpRecordsShow();
    QString RecordFilter();
    void SetRecordFilter(const QString& text);
    void MachineEdit();
    void FilterShow();
    void ErpConfigShow();
    bool ErpImport();
    bool ErpImportRecord(const rt::Variant& bookmark);
    void ProtocolWrite(const QString& line);
    void ProtocolShow();
    void ProtocolSizeCheck();

    const ClsErps& Orders() const { return orders_; }
    const QString& DefaultMachine() const { return defaultMachine_; }
    const QString& ProtocolFile() const { return protocol_; }

protected:
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

private:
    void IDsXpCommandBarLoad();
    void statusUpdate();
    void setStatus(const QString& pane, const QString& text);
    void afterUpdate();
    int column(const QString& name) const; // -1 when missing
    void addColumn(const QString& name, const QString& caption, int style, const QString& mapping);

    clsFso fso_;
    QString defaultMachine_;
    ClsErps orders_;
    QHash<QString, QString> mapping_; // column name (lower case) -> mapping text
    QString protocol_;
    int32_t protocolMaxSize_ = 0;
    bool recordOverwrite_ = false, graphicOverwrite_ = false;
    QString graphicFolder_, graphicExt_, iniFolder_, iniExt_;
    bool graphicRemove_ = false, iniRemove_ = false;
    QString filter_;
    bool retVal_ = false;
};

} // namespace Dornik
