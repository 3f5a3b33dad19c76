#pragma once
// The SolidWorks link: the detector's fixed record, the opener (by the shell
// or by automation, with the listed SolidWorks add-ins loaded or unloaded as
// asked), the component add into the active document, the program file
// registered for the automation class and the attach-or-create.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "launcher/clsProgram.h"
#include "platform/rt/Variant.h"

namespace mdlSolidWorks {

// Adds the record "SolidWorks" (class "SldWorks.Application", WinStyle 1),
// replacing one of that key; it does not look for an installation.
void SolidWorksAppDataImport(clsPrograms& programs);
// openMode 0: running, the shell opens the document; else the program starts
// with it. 1: not running, the shell starts the program with it. 2: not
// running, the program starts with it. Other: created when not running. A
// running (or created) SolidWorks gets the document by automation: an open
// one is activated, else OpenDoc6 by its extension's type. programFile
// (empty: the registered one) may hold quotes and arguments. addInMode 1
// loads the existing listed add-ins after creating, 2 loads them after the
// document, 3 unloads them before and loads them after it. False after the
// box "<program> - [SolidWorksAppDocumentOpen]".
bool SolidWorksAppDocumentOpen(clsProgram& program, const QString& document, int16_t openMode, const QString& programFile,
                               int16_t addInMode, const QString& addInList);
// Inserts the part file into the active part, or adds it to the active
// assembly at the position "x,y,z" (empty: 0,0,0). Nothing open: only shown.
bool SolidWorksAppComponentsAdd(clsProgram& program, const QString& partFile, const QString& position, const QString& spare);

// The program and arguments of a program file text: a text that names an
// existing file as a whole is the program alone; otherwise it is split by
// the Windows rules (a registered "\"...\sldworks.exe\" /x" gives the
// program and "/x").
QStringList SolidWorksAppCommand(const QString& programFile);

} // namespace mdlSolidWorks

// The LocalServer32 text registered for the class (empty class: the caller's
// variable becomes "SldWorks.Application"), as stored; the 64-bit view when
// the plain one has none and the program plays a 32-bit process. A registry
// error shows "<program> / <source> / GetSolidWorksAppPath" and gives "".
QString GetSolidWorksAppPath(QString& className);
// The running object of the record's class, else a new one made visible;
// Nothing after the box "<program> - [SolidWorksAppCreateObject]".
rt::Variant SolidWorksAppCreateObject(clsProgram& program);
