#pragma once
// Hobrisk's forms of the library's paths and its start: one layout file for
// all users in <settings>\Layout\, resource texts, help and language files
// directly in the program folder, the country code exactly as its settings
// file holds it, four path macros.
#include <QString>
#include <QStringList>
#include <memory>

namespace proc {
class SingleInstance;
}

namespace rights {

class frmMain;

// Sets the library's options to Hobrisk's variants.
void UseProgramOptions();

// <settings folder>\Hobrisk.ini
QString GetIniFile();
// [Configuration] Country as written (no default, no padding).
QString GetCountryCode();
// <program folder>\Hobrisk.<country>, else .044, else the message and "".
QString GetResourceFile();
// <program folder>\Hobrisk_<country>.chm, else _044.chm, else the message and "".
QString GetHelpFile();
// The program folder (the picture strip lies there).
QString GetPicturePath();
// Reads [Configuration] <key> of the settings file.
QString ReadSetting(const QString& key);

// Empties <settings folder>\Layout (window and command-bar layouts).
void DeleteLayoutFiles();

// The program's start: a second instance, a missing resource or help file
// end it (false, exitCode says why); otherwise the main window is shown and
// kept in `form`.
struct Program {
    std::unique_ptr<proc::SingleInstance> instance;
    std::unique_ptr<frmMain> form;
    int exitCode = 0; // lib::ExitCode of a start that showed no window
    Program();
    ~Program();
};
bool Main(const QStringList& args, Program& program);

} // namespace rights
