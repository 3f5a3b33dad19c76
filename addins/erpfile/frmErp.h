#pragma once
// The ERP import window: the orders waiting in the graphic and INI folders,
// one row each, with the host grid's columns filled through the settings'
// mappings; filter, machine assignment, settings, and the import of the
// chosen orders as job records with their graphics and a protocol.
#include <QHash>
#include <QString>

#include "addins/erpfile/ClsErp.h"
#include "lib/clsFso.h"
#include "lib/frmErpImport.h"
#include "platform/dao/Dao.h"

namespace Dornik {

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
    void FilterShow();
    bool ErpImport();
    bool ErpImportRecord(const rt::Variant& bookmark);
    void ProtocolWrite(const QString& line);
    void ProtocolShow();
    void ProtocolSizeCheck();

    const ClsErps& Orders() const { return orders_; }
    const QString& ProtocolFile() const { return protocol_; }

protected:
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

    void IDsXpCommandBarLoad() override;
    void MachineSet(const QString& key, const QString& machine) override;

private:
    void afterUpdate();
    int column(const QString& name) const; // -1 when missing
    void addColumn(const QString& name, const QString& caption, int style, const QString& mapping);

    clsFso fso_;
    ClsErps orders_;
    QHash<QString, QString> mapping_; // column name (lower case) -> mapping text
    QString protocol_;
    int32_t protocolMaxSize_ = 0;
    bool recordOverwrite_ = false, graphicOverwrite_ = false;
    QString graphicFolder_, graphicExt_, iniFolder_, iniExt_;
    bool graphicRemove_ = false, iniRemove_ = false;
};

} // namespace Dornik
