#pragma once
// Proposals of the next free job key (Filename, ProgramNumber) in the job
// database's DATA table, and the increment rule for keys that mix letters
// and digits. The caller passes the database, its recordset options and the
// host settings file; nothing is cached between calls.
#include <QString>
#include <cstdint>

#include "platform/dao/Dao.h"

namespace mdlNewValue {

// Column choice: 1 Filename, 2 ProgramNumber, anything else both together.
enum KeyColumns : int { KeysBoth = 0, KeysFilename = 1, KeysProgramNumber = 2 };

struct Source {
    QString dbName;       // the job database
    int32_t options = 0;  // recordset options of its statements
    QString settingsFile; // host settings file: [MARBRIN] AutoValueType, ...
};

// The next value by the last character: A-Y/a-y step, Z/z append A/a, a
// trailing digit run grows by one (width kept, nines add a digit), any
// other character appends "A"; "" stays "".
QString IncrementString(const QString& sValue);
// Lower bound and Like pattern of the values the increment of sValue can
// reach: AB12 -> AB / AB*, ABC -> ABC / AB*, 0042 -> 42 / "". Like
// wildcards of the stem ([ # ? *) are escaped in the pattern.
void GetIncrementRange(const QString& sValue, QString& sLower, QString& sPattern);
// The text as a Like pattern matching only itself.
QString EscapeLike(const QString& text);
// The runtime's IsNumeric on a text.
bool IsNumericText(const QString& text);
// Leading "0" up to iLength characters for a numeric text shorter than that.
QString PadNumeric(const QString& value, int iLength);

// The first field of the first row as a number (0 for none or Null);
// statement values are bound parameters.
int32_t GetSqlCount(dao::Database& db, const QString& sSql, const dao::Params& params, int32_t options);

// The proposal for one field by [MARBRIN] AutoValueType (0 next free after
// sValue, 1 successor of the highest text, 2 of the highest number; other
// values raise error 5), AutoValueNumericLength padding and the key case
// rule. Errors of the database reach the caller.
QString GetNewStrValue(const Source& src, const QString& sValue, int iSynchron);
QString GetNewStrMaxValue(const Source& src, int iSynchron, int iAutoValueType, int iLength);
QString GetNewStrNextValue(const Source& src, const QString& sValue, int iSynchron, int iLength);

// [MARBRIN] AutoValueType / AutoValueNumericLength: the leading number, rounded.
int ReadAutoValueType(const QString& settingsFile);
int ReadAutoValueNumericLength(const QString& settingsFile);

} // namespace mdlNewValue
