#pragma once
// The report engine: filtered job records of every configured database as a
// summary page, detail pages and a fixed-width text report; lock and unlock
// prepend a dated comment entry and set or clear the archive flag.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "platform/dao/Dao.h"
#include "platform/rt/Variant.h"

namespace Wistral {

enum ReportMode : int16_t { ModeReport = 0, ModeLock = 1, ModeUnlock = 2 };

// One column of the host grid as the engine reads it.
struct GridColumn {
    QString name, caption;
    rt::Variant value; // current row
    int type = 0;      // 3 long, 5 double, 7 date, 8 text
    bool visible = true;
    int position = 0;
};
QList<GridColumn> ReadGridColumns(const rt::Variant& grid);

// One [Filter] condition: the line, its SQL and display texts, and the
// condition that runs, with the grid values as bound parameters.
struct FilterEntry {
    QString line, sqlText, display;
    QString boundSql;
    dao::Params params;
};
FilterEntry ExpandFilter(const QString& line, const QList<GridColumn>& columns);
// A grid value as the filter texts show it ("Null" when empty).
QString EncodeValue(const rt::Variant& value, int type);

// Result 1 finished, 0 stopped before any output, -1 after an error.
int16_t Report(int16_t mode);

// Page texts: & < > " as entities.
QString HtmlText(const QString& s);
// "file:///" URL of a suite path (its host path, percent-encoded).
QString FileUrl(const QString& suitePath);
void ShellOpen(const QString& file);
bool FieldExists(dao::Fields& fields, const QString& name);

// Collection ordered by element `index` (numbers by value); equal elements
// keep the order of adding. A key held already raises error 457.
struct SortedItems {
    QList<QList<rt::Variant>> items;
    QSet<QString> keys;
};
void AddSorted(SortedItems& coll, const QList<rt::Variant>& item, int index, const QString& key);

// The program settings file of the last run.
QString& ProgramIniFile();

} // namespace Wistral
