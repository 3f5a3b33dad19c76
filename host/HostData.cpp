/*
 * Wraps DAO databases and record sets, and the host grid, as late-bound automation objects whose
 * properties and methods are lambdas registered in each constructor. DaoDatabase hands out record
 * sets through LateRecordset, and each DaoRecordset hands out DaoField objects that keep the
 * record set and a field index. HostData builds one GridRecordset over its grid and one database
 * object from the grid's database, and returns those same two objects on every access, so the
 * record set's EOF and BOF flags persist between calls. GridRecordset and the columns it returns
 * reach the HostGrid through a weak reference and raise an error once the grid is gone.
 */
#include "host/HostData.h"

#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace host {

namespace {
// Source name given with every error raised in this file.
const QString kDataSrc = QStringLiteral("HostData");

class DaoField : public com::AutoObject {
public:
    // Each property re-reads the field by index on every call, so Name, Value and the rest follow
    // the record set's current record rather than a copy taken at construction.
    DaoField(dao::RecordsetPtr rs, int index) : AutoObject(QStringLiteral("Field")), rs_(std::move(rs)), i_(index) {
        Property(QStringLiteral("Name"), [this](com::Args&) { return rt::Variant(rs_->Fields(i_).Name()); });
        Property(QStringLiteral("Type"), [this](com::Args&) { return rt::Variant(rs_->Fields(i_).Type()); });
        Property(QStringLiteral("Size"), [this](com::Args&) { return rt::Variant(rs_->Fields(i_).Size()); });
        Property(
            QStringLiteral("Value"), [this](com::Args&) { return rs_->Fields(i_).Value(); },
            [this](com::Args&, const rt::Variant& v) { rs_->Fields(i_).SetValue(v); });
    }

private:
    dao::RecordsetPtr rs_;
    int i_;
};

class DaoRecordset : public com::AutoObject {
public:
    explicit DaoRecordset(dao::RecordsetPtr rs) : AutoObject(QStringLiteral("Recordset")), rs_(std::move(rs)) {
        // Adapts a parameterless Recordset member function into a method handler that calls it on
        // rs_ and returns an empty Variant; the moves and edits below are all registered through
        // it.
        auto fn = [this](void (dao::Recordset::*m)()) {
            return [this, m](com::Args&) {
                ((*rs_).*m)();
                return rt::Variant();
            };
        };
        Property(QStringLiteral("RecordCount"), [this](com::Args&) { return rt::Variant(rs_->RecordCount()); });
        Property(QStringLiteral("EOF"), [this](com::Args&) { return rt::Variant(rs_->EOF_()); });
        Property(QStringLiteral("BOF"), [this](com::Args&) { return rt::Variant(rs_->BOF()); });
        Property(QStringLiteral("Fields"), [this](com::Args& a) {
            const rt::Variant& k = com::Arg(a, 0);
            // A string key is a field name looked up through IndexOf; any other key is converted
            // to a number, so Fields("Name") and Fields(0) both work. An unknown name gives an
            // index below zero and falls into the range check.
            int i = k.IsString() ? rs_->GetFields().IndexOf(k.RawString()) : k.ToLong();
            if (i < 0 || i >= rs_->GetFields().Count())
                rt::Raise(dao::errItemNotFound, QStringLiteral("Item not found in this collection. (%1)").arg(k.ToString()),
                          kDataSrc);
            return rt::Variant(rt::ObjectPtr(std::make_shared<DaoField>(rs_, i)));
        });
        // The DAO bookmark bytes are exposed as a hex string, e.g. bytes 0x01 0xA0 read as "01a0",
        // and the setter decodes the same hex form back into bytes.
        Property(
            QStringLiteral("Bookmark"), [this](com::Args&) { return rt::Variant(QString::fromLatin1(rs_->Bookmark().toHex())); },
            [this](com::Args&, const rt::Variant& v) { rs_->SetBookmark(QByteArray::fromHex(v.ToString().toLatin1())); });
        Method(QStringLiteral("MoveFirst"), fn(&dao::Recordset::MoveFirst));
        Method(QStringLiteral("MoveLast"), fn(&dao::Recordset::MoveLast));
        Method(QStringLiteral("MoveNext"), fn(&dao::Recordset::MoveNext));
        Method(QStringLiteral("MovePrevious"), fn(&dao::Recordset::MovePrevious));
        Method(QStringLiteral("AddNew"), fn(&dao::Recordset::AddNew));
        Method(QStringLiteral("Edit"), fn(&dao::Recordset::Edit));
        Method(QStringLiteral("Update"), fn(&dao::Recordset::Update));
        Method(QStringLiteral("CancelUpdate"), fn(&dao::Recordset::CancelUpdate));
        Method(QStringLiteral("Delete"), fn(&dao::Recordset::Delete));
        Method(QStringLiteral("Close"), fn(&dao::Recordset::Close));
    }

private:
    dao::RecordsetPtr rs_;
};

class DaoDatabase : public com::AutoObject {
public:
    explicit DaoDatabase(dao::DatabasePtr db) : AutoObject(QStringLiteral("Database")), db_(std::move(db)) {
        Property(QStringLiteral("Name"), [this](com::Args&) { return rt::Variant(db_->Name()); });
        Method(QStringLiteral("OpenRecordset"), [this](com::Args& a) {
            QString src = com::Arg(a, 0).ToString();
            // Type and options are 0 when the caller leaves them out; the result is wrapped by
            // LateRecordset, so scripts get the same late-bound record set as elsewhere.
            int type = com::HasArg(a, 1) ? a[1].ToLong() : 0;
            int options = com::HasArg(a, 2) ? a[2].ToLong() : 0;
            return LateRecordset(db_->OpenRecordset(src, type, options));
        });
        Method(QStringLiteral("Execute"), [this](com::Args& a) {
            // The optional second argument goes to Execute as its options, 0 when absent.
            db_->Execute(com::Arg(a, 0).ToString(), com::HasArg(a, 1) ? a[1].ToLong() : 0);
            return rt::Variant();
        });
        Property(QStringLiteral("RecordsAffected"), [this](com::Args&) { return rt::Variant(db_->RecordsAffected()); });
        Method(QStringLiteral("Close"), [](com::Args&) { return rt::Variant(); }); // the host keeps its database open
    }

private:
    dao::DatabasePtr db_;
};

// The data control's record set: the grid's rows, its position the grid's row.
class GridRecordset : public com::AutoObject {
public:
    // Holds the grid weakly; every member goes through grid(), which raises once the grid is gone.
    explicit GridRecordset(std::weak_ptr<HostGrid> g) : AutoObject(QStringLiteral("Recordset")), g_(std::move(g)) {
        Property(QStringLiteral("RecordCount"), [this](com::Args&) { return rt::Variant(grid().Rows()); });
        // eof_ and bof_ belong to this object alone and change only through its own moves and
        // Bookmark; an empty grid reports both EOF and BOF whatever the flags hold.
        Property(QStringLiteral("EOF"), [this](com::Args&) { return rt::Variant(eof_ || grid().Rows() == 0); });
        Property(QStringLiteral("BOF"), [this](com::Args&) { return rt::Variant(bof_ || grid().Rows() == 0); });
        Property(QStringLiteral("AbsolutePosition"), [this](com::Args&) { return rt::Variant(grid().Row()); });
        Property(
            QStringLiteral("Bookmark"), [this](com::Args&) { return grid().Bookmark(); },
            [this](com::Args&, const rt::Variant& v) {
                // SetBookmark raises on an unknown bookmark before the flags are cleared, so a
                // failed set keeps EOF and BOF as they were.
                grid().SetBookmark(v);
                eof_ = bof_ = false;
            });
        Property(QStringLiteral("Fields"), [this](com::Args& a) {
            const rt::Variant& k = com::Arg(a, 0);
            int i = k.IsString() ? grid().ColumnIndex(k.RawString()) : k.ToLong();
            if (i < 0 || i >= grid().Cols())
                rt::Raise(dao::errItemNotFound, QStringLiteral("Item not found in this collection. (%1)").arg(k.ToString()),
                          kDataSrc);
            // Checked after the column range, so a bad column name reports item not found even
            // with no current record. The returned object is the grid's own HostColumn, whose
            // Value reads the current or staged cell.
            if (eof_ || bof_ || grid().Row() < 0)
                rt::Raise(dao::errNoCurrentRecord, QStringLiteral("No current record."), kDataSrc);
            return rt::Variant(rt::ObjectPtr(grid().Column(i)));
        });
        Method(QStringLiteral("MoveFirst"), [this](com::Args&) {
            // On an empty grid the move does nothing and the flags are cleared, yet EOF and BOF
            // still read true through the Rows() test.
            grid().MoveFirst();
            eof_ = bof_ = false;
            return rt::Variant();
        });
        Method(QStringLiteral("MoveLast"), [this](com::Args&) {
            grid().MoveLast();
            eof_ = bof_ = false;
            return rt::Variant();
        });
        Method(QStringLiteral("MoveNext"), [this](com::Args&) {
            if (eof_) rt::Raise(dao::errNoCurrentRecord, QStringLiteral("No current record."), kDataSrc);
            // Moving past the last row only sets EOF and leaves the grid on that row; e.g. with 3
            // rows at row 2 the first MoveNext sets eof_ and a second one raises. A real move goes
            // through the grid, which stores any pending edit first.
            if (grid().Row() + 1 >= grid().Rows())
                eof_ = true;
            else
                grid().MoveNext();
            bof_ = false;
            return rt::Variant();
        });
        Method(QStringLiteral("MovePrevious"), [this](com::Args&) {
            if (bof_) rt::Raise(dao::errNoCurrentRecord, QStringLiteral("No current record."), kDataSrc);
            // From EOF, MovePrevious just clears the flag, back on the row the grid never left; at
            // row 0 it sets BOF instead of moving.
            if (eof_)
                eof_ = false;
            else if (grid().Row() <= 0)
                bof_ = true;
            else
                grid().MovePrevious();
            return rt::Variant();
        });
    }

private:
    HostGrid& grid() const { return LockGrid(g_); }
    std::weak_ptr<HostGrid> g_;
    bool eof_ = false, bof_ = false;
};
} // namespace

// Each call creates a new wrapper around the given database; nothing is cached here.
rt::Variant LateDatabase(dao::DatabasePtr db) { return rt::Variant(rt::ObjectPtr(std::make_shared<DaoDatabase>(std::move(db)))); }
rt::Variant LateRecordset(dao::RecordsetPtr rs) {
    return rt::Variant(rt::ObjectPtr(std::make_shared<DaoRecordset>(std::move(rs))));
}

HostData::HostData(std::shared_ptr<HostGrid> grid, QString databaseName)
    : AutoObject(QStringLiteral("Data")), grid_(std::move(grid)), dbName_(std::move(databaseName)) {
    // grid_ converts to the weak reference GridRecordset keeps, so the record set does not keep
    // the grid alive. Built once here, the record set and database objects are returned unchanged
    // by the properties below.
    recordset_ = rt::Variant(rt::ObjectPtr(std::make_shared<GridRecordset>(grid_)));
    database_ = LateDatabase(grid_->Database());
    Property(QStringLiteral("Recordset"), [this](com::Args&) { return recordset_; });
    Property(QStringLiteral("Database"), [this](com::Args&) { return database_; });
    Property(QStringLiteral("DatabaseName"), [this](com::Args&) { return rt::Variant(dbName_); });
    Property(QStringLiteral("RecordSource"), [this](com::Args&) { return rt::Variant(grid_->Source()); });
    Method(QStringLiteral("Refresh"), [this](com::Args&) {
        // The grid's Refresh stores any pending edit, reloads its rows and keeps the current
        // bookmark where that row still exists.
        grid_->Refresh();
        return rt::Variant();
    });
}

std::shared_ptr<rt::Collection> MakeSelFiles(const QStringList& fullPaths) {
    auto c = std::make_shared<rt::Collection>();
    // Paths are added in list order, duplicates included.
    for (const QString& p : fullPaths) c->Add(p);
    return c;
}

} // namespace host
