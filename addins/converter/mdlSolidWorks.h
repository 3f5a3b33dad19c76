#pragma once
// Conversion of the job's CAD file through the CAD program's automation
// ("SldWorks.Application"): the targets lie beside the source, named after it
// with the format as extension ("D:\Parts\P1.STEP").
#include <QString>
#include <QStringList>

namespace Ferrant::mdlSolidWorks {

// Converts the source into every format of the ";"-list. An empty list
// starts nothing. Reports, in one box, a CAD program that cannot be reached
// and every target that was not written. A call that raises shows the
// error box "SwConvertFiles" and ends the conversion there (no ExitApp). The
// CAD program is closed at the end only when this run started it and
// Parameter does not read as 1. Returns the targets not written.
QStringList SwConvertFiles(const QString& sFullFile, const QString& sFormats);

// Attaches to a running instance or starts one; false when neither works.
// *started tells which.
bool SwGetApplication(bool* started = nullptr);

// One conversion with the application of SwGetApplication; true when the
// CAD program reported the target saved and the target exists.
bool SwConvertFile(const QString& sSource, const QString& sTarget);

// The target of a format: folder of the source, base name, ".", format.
QString TargetFile(const QString& sSource, const QString& sFormat);

} // namespace Ferrant::mdlSolidWorks
