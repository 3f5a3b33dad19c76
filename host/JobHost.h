#pragma once
// The program jobhost: the job manager stand-in on the command line.
//   jobhost init <folder>                 lays out a sample installation
//   jobhost run <class|add-in key> ...    runs an add-in as the job manager does
//   jobhost call <job> <column|add-in key> expands a call line and starts it
//   jobhost register <library> [class...] writes a plugin's class entries
//   jobhost window                        shows the job manager's main window
#include <QString>
#include <QStringList>
#include <QTextStream>

#include "lib/ExitCodes.h"

namespace host {

// Exit codes besides an add-in's status (0..63): the suite's table.
enum JobHostExit : int {
    exitUsage = lib::exitUsage,       // wrong arguments
    exitNoInstall = lib::exitMissing, // no installation, host settings file, database, job or column
    exitNoClass = lib::exitNoClass,   // the class cannot be created
    exitRunFailed = lib::exitFailed,  // Run (or the started program) failed
    // 68: the window script failed (ui::exitScriptFailed)
};

int JobHostMain(const QStringList& args, QTextStream& out, QTextStream& err);

// Lays out a sample installation in folder for the programs in binDir (add-in
// plugins under binDir/AddIns/<name>/ are registered). The folder must be new
// or empty unless force, which replaces only the files init writes. Returns
// the platform settings file; raises rt::Error on failure, folder unchanged.
QString InitInstallation(const QString& folder, const QString& binDir, QTextStream& out, bool force = false);

} // namespace host
