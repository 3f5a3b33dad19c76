#pragma once
// The Inventor link: the detector's fixed record and the opener that
// activates an open document or opens it through "Inventor.Application".
#include <QString>

#include "launcher/clsProgram.h"

namespace mdlInventor {

// Adds the record "Inventor" (class "Inventor.Application", WinStyle 1),
// replacing one of that key.
void InventorAppDataImport(clsPrograms& programs);
// Always through "Inventor.Application", whatever the record's class. True
// without a document and when it was activated or opened; False after the
// box "<program> - [InventorAppDocumentOpen]".
bool InventorAppDocumentOpen(clsProgram& program, const QString& document);

} // namespace mdlInventor
