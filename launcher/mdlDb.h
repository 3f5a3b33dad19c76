#pragma once
// Job values for documents: the text values of one job's NCDATA row and of
// its MACHINE row, keyed by lower-case column name.
#include <QHash>
#include <QList>
#include <QString>
#include <utility>

namespace mdlDb {

// The job value set: entries in the order they were added; keys compare
// exactly (callers look up lower-case names); the first entry of a key stays.
class JobValueSet {
public:
    int Count() const { return static_cast<int>(entries_.size()); }
    bool Exists(const QString& key) const { return index_.contains(key); }
    // The value; "" for a key that is not in the set (the set stays as it is).
    QString Item(const QString& key) const;
    // False, and nothing changed, when the key is present.
    bool Add(const QString& key, const QString& value);
    const QList<std::pair<QString, QString>>& Entries() const { return entries_; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    QList<std::pair<QString, QString>> entries_;
    QHash<QString, int> index_;
};

// The values of the job with that program number from the database that
// [MARBRIN] DbNameCurrent of marbrin.cfg names: the NCDATA columns in row
// order, then the MACHINE columns not yet present. Null gives "", other
// values the runtime's CStr; with datesAsNumbers the NCDATA dates are serial
// days as Str gives them (" 45306.5", a Null date " 0"). An empty program
// number gives an empty set without opening the database; no job row gives
// an empty set. Errors show the box "<program> - [GetCValues]" and return
// the set as far as it was filled.
JobValueSet GetCValues(const QString& programNumber, bool datesAsNumbers);

} // namespace mdlDb
