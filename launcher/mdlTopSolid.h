#pragma once
// The TopSolid link: open or show the job document, add a component to the
// active assembly, import a graphic file and save it as the job document.
// The type has no detector.
#include <QString>
#include <functional>

#include "launcher/clsProgram.h"

namespace mdlTopSolid {

// The fixed pauses of the document opener (1000 ms after creating TopSolid,
// 500 ms before the document is looked for): pending window messages run,
// the thread waits, they run again. Tests put a recorder in; empty: the
// real pause.
std::function<void(int ms)>& PauseHook();

// Through the record's class. A document TopSolid shows (any case) is made
// visible, else opened; a document file that vanished during the pause is
// created by its extension and saved under its name. True without a
// document or for a missing file (TopSolid shown); False after a box.
bool TopSolidAppDocumentOpen(clsProgram& program, const QString& document);
// Adds the component file to the active document's assembly at the position
// "x,y,z" (empty: 0,0,0), the import options "name,value,..." set for its
// extension first. TopSolid showing no document: only made visible.
bool TopSolidAppComponentsAdd(clsProgram& program, const QString& componentFile, const QString& position,
                              const QString& importOptions);
// Opens the graphic file with the import options (empty: unit mm, standard
// iso) set for its extension and saves it as the job document.
bool TopSolidAppGraphicFileImport(clsProgram& program, const QString& jobDocument, const QString& graphicFile,
                                  const QString& importOptions);

} // namespace mdlTopSolid
