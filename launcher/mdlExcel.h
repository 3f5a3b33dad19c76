#pragma once
// The Excel link: the detector's record and the opener that shows a job's
// workbook in Excel and fills its named ranges with the job's values.
#include <QString>

#include "launcher/clsProgram.h"
#include "platform/rt/Variant.h"

namespace mdlExcel {

// Adds the record "Excel" (class "Excel.Application", WinStyle 1, Path and
// Title empty) at the end, replacing a record of that key.
void ExcelAppDataImport(clsPrograms& programs);
// As the Word opener, always with the class "Excel.Application"; the
// application's window comes to the front by its handle.
bool ExcelAppDocumentOpen(clsProgram& program, const QString& document, const QString& programNumber);
// Each defined name whose last "!" part, in lower case, is a key of the
// job's value set (dates as serial days) gets the value into its cells;
// errors reach the caller.
void ExcelAppNamesFill(const rt::Variant& workbook, const QString& programNumber);

} // namespace mdlExcel
