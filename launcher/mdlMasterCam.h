#pragma once
// The Mastercam link: the detector that lists the program files with a
// configuration file beside them, the opener that writes the job's NC folder
// into that configuration file before it starts the program.
#include <QString>
#include <QStringList>

#include "launcher/clsProgram.h"

namespace mdlMasterCam {

// One record per "*.exe" with a ".cfg" of the same name in the folders that
// HKLM\Software\CNC Software, Inc.\*\Directory name. Traps nothing.
void MasterCamAppDataImport(clsPrograms& programs);
// A window showing the document is brought to the front; otherwise the
// configuration file gets the NC folder and the record's Path is started.
// Errors (a configuration file that cannot be written) reach the caller.
bool MasterCamAppDocumentOpen(clsProgram& program, const QString& document, const QString& ncFolder);
// Regenerates the configuration file from its backup "<file>_ORG" (made
// from it on the first call), the 414 item pointing at the NC folder. False
// when the file or the folder does not exist. The file is replaced whole, so
// a failed write leaves it and the backup as they were (the error is raised).
bool MasterCamAppCfgPatch(const QString& cfgFile, const QString& ncFolder);
// Adds the folder to the list unless it is there (without regard to case).
void MasterCamAppFolderAdd(QStringList& folders, const QString& folder);
void MasterCamAppProgramAdd(clsPrograms& programs, const QString& key, const QString& exeFile, const QString& cfgFile);

} // namespace mdlMasterCam
