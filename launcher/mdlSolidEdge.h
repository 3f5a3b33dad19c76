#pragma once
// The Solid Edge link: the detector's fixed record and the opener that
// restores and activates an open document or opens it.
#include <QString>

#include "launcher/clsProgram.h"
#include "platform/rt/Variant.h"

namespace mdlSolidEdge {

// Adds the record "SolidEdge" (class "SolidEdge.Application", WinStyle 1),
// replacing one of that key.
void SolidEdgeAppDataImport(clsPrograms& programs);
// Through the record's class. True without a document, for a document file
// that does not exist (nothing opened, no box) and when it was activated or
// opened; False after the box "<program> - [SolidEdgeAppDocumentOpen]".
bool SolidEdgeAppDocumentOpen(clsProgram& program, const QString& document);
// A document whose first window is minimised (state 1) gets state 2; errors
// are ignored.
void SolidEdgeAppWindowRestore(const rt::Variant& document);

} // namespace mdlSolidEdge
