#pragma once
// Where the suite keeps its files, the [MARBRIN] settings of the host
// settings file and the path macros. Nothing is cached: every getter
// computes its answer again (the settings folder and layout folder are
// created when missing on every call that needs them).
//
// Folder getters never fail: an error inside gives an empty or partial text.
// The [MARBRIN] getters let errors (overflow) reach the caller.
#include <QString>
#include <cstdint>
#include <functional>

class clsFso;

namespace mdlProperties {

// ---- shared state of the program / add-in library -------------------------
// The shared file-services object, created on first use.
clsFso& GetFso();
// The host settings file: an add-in sets it from its IniFile property, a
// program to its marbrin.cfg at start. Empty until set.
void SetHostIniFile(const QString& file);
QString GetHostIniFile();

// Program name: the override, else rt::App().title when a program set it,
// else the running program file, or the add-in library that holds this
// code, without extension (a "lib" prefix of a .so dropped).
QString GetExeName();
void SetExeNameOverride(const QString& name); // empty = from the module file
// Install folder override (tests, tools that serve another installation);
// empty = the folder of the module file.
void SetAddInPathOverride(const QString& folder);

// Variants a deliverable chooses once at start.
struct Options {
    // Settings folder created when missing (small tools that only read: false).
    bool createSettingsFolder = true;
    // Layout prefix "<settings>\Layout\<UserId>_" (library form) or, false,
    // "<settings>\Layout\" (launcher form).
    bool layoutUserPrefix = true;
    // Layout folder created when missing (launcher form: false).
    bool createLayoutFolder = true;
    // A deliverable's own form of ExpandPathMacros (empty = library form).
    std::function<QString(const QString&)> pathMacroExpander;
    // Folder of the resource texts and language files under the install
    // folder; empty: the install folder itself.
    QString resStrFolder = QStringLiteral("ResStr");
    // Text before the program name in the layout file's name ("Layout_").
    QString layoutFilePrefix;
    // A deliverable's own country code (as its settings file holds it);
    // empty = [MARBRIN] Country as "000".
    std::function<QString()> countryCode;
    // A deliverable that runs unattended writes the library's trapped errors
    // to its log instead of showing the error box (empty = the box):
    // number, description, source (the program's name when the error had
    // none) and the procedure's name.
    std::function<void(int, const QString&, const QString&, const QString&)> trappedErrorLog;
};
Options& GetOptions();

// ---- folders --------------------------------------------------------------
QString GetAddInPath();         // install folder
QString GetAppPath();           // install folder cut before its last \AddIns\ ($(AppPath))
QString GetComDocsPath();       // common documents folder ($(ComDocsPath))
QString GetPfPath();            // program files folder ($(PfPath))
QString GetComAppDataPath();    // common application data folder ($(ComAppDataPath))
QString GetComDocsAddInPath();  // settings folder (created unless the options say otherwise);
                                // empty without a common documents folder
QString GetComDocsAppPath();    // manager documents folder ($(ComDocsAppPath)), holds marbrin.cfg
QString GetResStrPath();        // install folder + "\ResStr\" (ends with a separator)
QString GetLayoutPath();        // prefix of the user's layout files
QString GetUserIniFile();       // GetLayoutPath() + program name + ".ini"
QString GetManagerConfigFile(); // <manager documents folder>\marbrin.cfg
// What a program does at start: the host settings file becomes its marbrin.cfg.
void UseManagerConfigAsHostIniFile();
// "<folder of the host settings file>\Machine.xml"; empty while the host
// settings file is not set (no local call table).
QString GetMachineXmlFile();
// Resource text file: <ResStr>\<program>.<country>, else .044, else a
// critical message and the empty text.
QString GetResourceFile();

// ---- path macros ------------------------------------------------------------
enum PathMacro : unsigned {
    MacroAppPath = 1,
    MacroComDocsPath = 2,
    MacroComDocsAppPath = 4,
    MacroPfPath = 8,
    MacroComAppDataPath = 16,
    MacroAll = 31
};
// The deliverable's form (Options::pathMacroExpander) or the library form.
QString ExpandPathMacros(const QString& Text);
// The library form with a choice of macros, for deliverables whose own form
// replaces fewer of them.
QString ExpandStandardPathMacros(const QString& Text, unsigned macros = MacroAll);

// ---- [MARBRIN] of the host settings file --------------------------------------
QString GetCountryCode();          // Country as "000", "044" when empty
int32_t GetOpenRecordsetOptions(); // leading number, 0 when empty; overflow error 6
QString GetDbName();               // DbName
QString GetDbNameCurrent();        // DbNameCurrent
QString GetUserId();               // UserId
int32_t GetSubFolderCount();       // -1 when empty, else leading number; overflow error 6

// ---- start-up checks of the programs that carry them (launcher form) -------
// Each check sets its program-wide variable (a full file name, empty until
// the check has run and after it failed) and returns false after showing its
// message in a critical box titled "<program> /  / Main". Errors while
// reading the settings file or testing a file reach the caller.
// IniFile := <settings folder>\<program>.ini; true when it exists.
bool CheckIniFile();
// CountryCode := [<program>] Country of IniFile, trimmed, as "000" (a text
// that is not a number counts by its leading number); false when empty.
bool CheckCountryCode();
// ResourceFile := <install>\ResStr\<program>.<country>, else .044.
bool CheckResourceFile();
// HelpFile := <install>\ResHelp\<program>_<country>.chm, else _044.chm; it
// becomes the program's help file (rt::App().helpFile, for F1).
bool CheckHelpFile();
// PictureFile := <install>\ResPic\tb_24x24.bmp.
bool CheckPictureFile();
// DlrFile := <install>\ResStr\<program>.<country>.dlr, or empty (no
// fall-back, no message); always true.
bool CheckDlrFile();
// ProgramsFile := <settings folder>\Progams.xml (not tested).
bool InitProgramsFile();
QString IniFile();
QString CountryCode();
QString ResourceFile();
QString HelpFile();
QString PictureFile();
QString DlrFile();
QString ProgramsFile();
// Empties every variable of the checks (a new start in the same process).
void ResetStartUpChecks();

// UserId as it goes into a file name: EncodeFileName, and "." / ".." encoded.
QString EncodeUserIdForFileName(const QString& userId);

} // namespace mdlProperties
