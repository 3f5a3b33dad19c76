#pragma once
// The record export engine: the host's current job as one record under the
// export name into a target database of the current (table Data) or the old
// record schema (NC_DATA, NC_MACHINE), then the selected files into the
// target's job and NC folders with a job data file.
#include <QString>

namespace Norvik::mdlExport {

// False after an error box, or at once when [MARBRIN] DbNameCurrent is
// empty (an information box names it). A failure before the row is saved
// leaves the target unchanged; afterwards the row and the files copied so
// far stay.
bool DbExport(const QString& sDbName, const QString& sFileName, QString sMachine, QString sMachineSet,
              const QString& sGraphicExtensions, bool bOverwrite, bool bRename, const QString& sSubFoldersJob,
              const QString& sSubFoldersNc);

} // namespace Norvik::mdlExport
