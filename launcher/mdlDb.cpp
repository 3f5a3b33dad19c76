/*
 * Reads a job's values for a program number from the database named in the cfg file under the
 * documents application path. The job's ncdata row is read first, then the machine row named by
 * that job's machine field. All values go into a JobValueSet keyed by lowercased field name.
 * JobValueSet keeps entries in insertion order, with an index from key to position, and the first
 * value for a key wins. Errors are shown in a box, and whatever was collected so far is returned.
 */
#include "launcher/mdlDb.h"

#include "lib/TrappedError.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPublic.h"
#include "platform/dao/Dao.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"

namespace mdlDb {

// A missing key returns an empty string, the same as a stored empty value.
QString JobValueSet::Item(const QString& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? QString() : entries_[it.value()].second;
}

// A duplicate key is refused and the first value kept; the result says whether the entry was
// added.
bool JobValueSet::Add(const QString& key, const QString& value) {
    if (index_.contains(key)) return false;
    index_.insert(key, static_cast<int>(entries_.size()));
    entries_.append({key, value});
    return true;
}

namespace {

// A field whose lowercased name is already in the set keeps its earlier value, so ncdata values
// win over machine columns of the same name.
void addRow(dao::Recordset& rs, JobValueSet& set, bool datesAsNumbers) {
    dao::Fields& fields = rs.GetFields();
    const int n = fields.Count();
    for (int i = 0; i < n; ++i) {
        dao::Field& f = fields[i];
        const QString key = f.Name().toLower();
        if (set.Exists(key)) continue;
        const rt::Variant v = f.Value();
        // With datesAsNumbers, date fields are stored as their date serial, or 0 when null. All
        // other fields are stored as text, with null as empty.
        if (datesAsNumbers && f.Type() == dao::dbDate)
            set.Add(key, rt::Str(v.IsNull() ? 0.0 : v.ToDateSerial()));
        else
            set.Add(key, rt::CStr(mdlPublic::Nz(v, QString())));
    }
}

} // namespace

// An empty program number returns an empty set without opening the database.
JobValueSet GetCValues(const QString& programNumber, bool datesAsNumbers) {
    JobValueSet set;
    if (programNumber.isEmpty()) return set;
    dao::DatabasePtr db;
    dao::RecordsetPtr rs;
    try {
        const QString cfg = mdlProperties::GetComDocsAppPath() + QStringLiteral("\\marbrin.cfg");
        const QString dbName = mdlIniFile::ReadIni(cfg, QStringLiteral("MARBRIN"), QStringLiteral("DbNameCurrent"));
        if (dbName.isEmpty())
            rt::Raise(dao::errFileNotFound,
                      QStringLiteral("No database is named: [MARBRIN] DbNameCurrent of '%1' is missing or empty.").arg(cfg),
                      QStringLiteral("DAO.Workspace"));
        db = dao::DBEngine().OpenDatabase(dbName);
        // Values from the launch go in as parameters, compared as the
        // column's text.
        rs = db->OpenRecordset(QStringLiteral("SELECT * FROM ncdata WHERE ProgramNumber = ?"), {programNumber},
                               dao::dbOpenForwardOnly);
        // A program number without a job fills nothing, not even from a
        // machine row of an empty name.
        const bool found = !rs->EOF_();
        if (found) addRow(*rs, set, datesAsNumbers);
        rs->Close();
        rs.reset();
        // The machine row is looked up only after a job was found, and its dates are always stored
        // as text.
        if (found) {
            rs = db->OpenRecordset(QStringLiteral("SELECT * FROM machine WHERE machine = ?"),
                                   {set.Item(QStringLiteral("machine"))}, dao::dbOpenForwardOnly);
            if (!rs->EOF_()) addRow(*rs, set, false);
            rs->Close();
            rs.reset();
        }
        db->Close();
    } catch (const std::exception& e) {
        // An exception that is not a runtime error is shown as number 51 with its what() text.
        // Runtime errors keep their own number and description.
        int number = 51;
        QString description = QString::fromLocal8Bit(e.what());
        if (const auto* re = dynamic_cast<const rt::Error*>(&e)) {
            number = re->Number();
            description = re->Description();
        }
        rt::ShowErrorBox(number, description, rt::ErrorTitleBracket(lib::ProgramName(), QStringLiteral("GetCValues")), true);
    }
    return set;
}

} // namespace mdlDb
