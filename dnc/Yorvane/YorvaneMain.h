#pragma once
// Yorvane's start-up, command line and the settings it reads from the job
// manager's marbrin.cfg. Inside Yorvane these getters and the path macros
// take the place of the library's (every caller, the record included).
#include <QMap>
#include <QString>
#include <cstdint>
#include <memory>

namespace proc {
class SingleInstance;
}

namespace yorvane {

class frmMain;

// Switch names lower-case, looked up exactly; the first occurrence wins.
using SwitchTable = QMap<QString, QString>;

struct ProgramState {
    SwitchTable switches;
    QString settingsFile; // <settings folder>\Yorvane.ini
    QString resourceFile;
    frmMain* form = nullptr;
    std::unique_ptr<proc::SingleInstance> instance;
    // What the run ends with (lib::ExitCode): set by Main when it shows no
    // window, else by the last send; kept past EndProgram.
    int exitCode = 0;
};
ProgramState& Program();
// The value of a switch; empty when the table has none.
QString Switch(const QString& name);

// The command-line text split at every "/" into "name value" pieces.
SwitchTable ReadCommandLine(const QString& commandLine);
// The start procedure; true when the main window is shown (the program then
// runs until it unloads), else Program().exitCode says why not.
bool Main(const QString& commandLine);
// What the main window's unload releases; the single-instance hold ends with it.
void EndProgram();

// ---- mdlProperties: [MARBRIN] of marbrin.cfg, read afresh on every call ----
QString GetCfgFile();
int32_t GetOpenRecordsetOptions();
// Country as "000"; a text that is no number unchanged; empty stays empty.
QString GetCountryCode();
int32_t GetSubFolderCount(); // -1 when empty
QString GetDbNameCurrent();
// <program folder>\Yorvane.<country>, else Yorvane.044, else the message and "".
QString GetResourceFile();
QString GetHelpFile();
// The library's path macros, then $(Temp) and $(WinDir) from the environment.
QString ExpandPathMacros(const QString& text);
// Puts Yorvane's forms in force for the library (path macros, host settings
// file, resource text loading).
void UseYorvaneForms();

} // namespace yorvane
