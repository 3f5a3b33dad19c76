#pragma once
// The AutoCAD link (program types "Acad" and "AcLt"): the detector that
// lists the installed products by start profile, the opener that shows a
// drawing in a running AutoCAD or starts one, and the two small services the
// Mastercam link shares.
#include <QString>

#include "launcher/clsProgram.h"
#include "platform/window/Window.h"

namespace mdlAcad {

// One record per installed product and start profile from
// HKLM\Software\AutoDesk\AutoCAD and ...\AutoCAD LT. Traps nothing: a
// registry error ends the detection; records added before it stay.
void AcadAppDataImport(clsPrograms& programs);
// A window showing the drawing, else a running instance by automation, else
// a drop on a found window, else the record's start command.
bool AcadAppDocumentOpen(clsProgram& program, const QString& document);
// Opens the drawing in a running instance whose Caption holds the title;
// never creates one. False (without a box) when that does not work.
bool AcadAppComDocumentOpen(const QString& className, const QString& title, const QString& document);
// Builds the record of a product and profile, replacing one of that key.
void AcadAppProgramAdd(clsPrograms& programs, const QString& key, const QString& title, const QString& startText);
QString AcadAppProgramKey(int profile, const QString& release);
QString AcadAppProgramTitle(int profile);
// Brings the window to the front when the handle is above 0.
void ActivateWindowByHandle(win::Handle hWnd);

} // namespace mdlAcad

// Attaches to or creates the class's application, shows it and brings it to
// the front; the box "<program> - [CreateAcadApp]" and False when no object
// could be had.
bool CreateAcadApp(const QString& className);
