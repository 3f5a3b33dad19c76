#pragma once
// The Outlook link: a mail item from a template with the job's values in
// place of its "$(column)" placeholders, shown to the user.
#include <QString>

#include "launcher/clsProgram.h"
#include "launcher/mdlDb.h"

namespace mdlOutlook {

// True when a mail item was displayed; False after the opener's box.
bool OutlookAppDocumentOpen(clsProgram& program, const QString& templateFile, const QString& programNumber);
// The text with every "$(key)" of the set (in the set's order, without
// regard to case) replaced by its value.
QString OutlookAppJobValuesReplace(const QString& text, const mdlDb::JobValueSet& values);

} // namespace mdlOutlook
