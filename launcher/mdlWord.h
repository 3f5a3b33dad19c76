#pragma once
// The Word link: the detector's record and the opener that shows a job's
// document in Word and fills its form fields with the job's values.
#include <QString>

#include "launcher/clsProgram.h"
#include "platform/rt/Variant.h"

namespace mdlWord {

// Adds the record "Word" (class "Word.Application", WinStyle 1, Path and
// Title empty) at the end, replacing a record of that key.
void WordAppDataImport(clsPrograms& programs);
// Attaches to the running application of the record's class or creates
// one, shows it, then brings the document to the front or opens it and
// fills it. True when no document was given or it was shown; False after
// the opener's box.
bool WordAppDocumentOpen(clsProgram& program, const QString& document, const QString& programNumber);
// Each form field whose lower-case name is a key of the job's value set
// takes the value as its result; errors reach the caller.
void WordAppFormFieldsFill(const rt::Variant& document, const QString& programNumber);
// Brings the top-level window of exactly that title to the front.
void ActivateWindowByTitle(const QString& title);

} // namespace mdlWord
