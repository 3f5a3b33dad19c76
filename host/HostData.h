#pragma once
// The job manager's data control (its Recordset follows the grid's current
// row, as a bound grid and its data control share one record set; its
// Database is the job database) and the selected-files collection.
#include <QString>
#include <QStringList>
#include <memory>

#include "host/HostGrid.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Dao.h"
#include "platform/rt/Collection.h"

namespace host {

// Late-bound DAO objects: a database (Name, OpenRecordset, Execute, Close)
// and a record set (RecordCount, EOF, BOF, Fields(name|index) with Name,
// Value, Type, Size; moves, Bookmark, AddNew, Edit, Update, Close).
rt::Variant LateDatabase(dao::DatabasePtr db);
rt::Variant LateRecordset(dao::RecordsetPtr rs);

class HostData : public com::AutoObject {
public:
    HostData(std::shared_ptr<HostGrid> grid, QString databaseName);
    std::shared_ptr<HostGrid> Grid() const { return grid_; }

private:
    std::shared_ptr<HostGrid> grid_;
    QString dbName_;
    rt::Variant recordset_, database_;
};

// The records selected in the host as a collection of full file paths
// (1-based, as the runtime's collection).
std::shared_ptr<rt::Collection> MakeSelFiles(const QStringList& fullPaths);

} // namespace host
