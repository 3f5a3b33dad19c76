#pragma once
// Gastrell's unattended import of SAP orders as jobs: settings, daily log,
// order XML reader, job numbering, job rows, Torvo runs and order close.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <set>

#include "platform/dao/Dao.h"
#include "platform/rt/TextDictionary.h"

namespace gastrell {

// ---- settings and log -----------------------------------------------------
QString ProgramName(); // "Gastrell"
QString SettingsFile();
// Path macros without $(ComAppDataPath).
QString ExpandPathMacros(const QString& text);
QString GetDbName();
int32_t GetSubFolderCount();
// The log file for a start time: LogDir when it exists, else the settings folder.
QString LogFileName(const QDateTime& start);
void SetLogFile(const QString& file);
QString LogFile();
// One entry: "*** <date time> ***" CR LF text CR LF; a failed append goes
// to the prompter (OK) and the caller goes on.
void LogWrite(const QString& text);
// Error entry text: number CR LF description CR LF program / source procedure CR LF.
QString ErrorEntry(int number, const QString& description, const QString& source, const QString& procedure);

// Every entry of a section: trimmed key and value, first key wins.
rt::TextDictionary ReadIniSectionDic(const QString& file, const QString& section);

// ---- order XML ------------------------------------------------------------
QString PadRight(const QString& text, int width, const QString& pad);
bool SapXmlRead(const QString& fileName, rt::TextDictionary& placeholders);

// ---- numbering --------------------------------------------------------------
constexpr int kFirstNumber = 2000;
constexpr int kLastNumber = 7999;
// Job numbers in use and the number handed out last.
struct NumberSet {
    std::set<int> used;
    int last = 0; // highest number at load, then the last proposal
    void Load(dao::Database& db, int options);
    void Add(int n);
};
// The next number not in the set after the last one, wrapping once to the
// start of the range; empty when the range is full.
QString NextFreeNumber(NumberSet& set);
QString GetNewFilenameDb(NumberSet& set, dao::Database& db, int options);

// ---- job records --------------------------------------------------------------
QString ExpandValueTemplate(const QString& fieldName, const rt::TextDictionary& templates, const rt::TextDictionary& placeholders,
                            const QDateTime& now);
// Text converted by the field's type; a text longer than the field's size
// is cut after a prompter box naming the field (and a log entry).
void SetFieldValue(dao::Field& field, const QString& text);

// ---- Torvo run control --------------------------------------------------------
// Starts the call line (argument vector, no shell) in workDir, waits with the
// pauses, posts the commands to the process's first window and ends the
// process at the time-out. pump lets the window serve its messages.
bool ShellAndWaitForTermination(const QString& callLine, QString& errorText, int timeOut, int startPause, int commandPause,
                                const QStringList& commands, const QString& workDir = {}, const std::function<void()>& pump = {});
// Makes a folder current; a last part with an extension is cut only when the
// path is no existing folder. Raises rt::Error with the system's text.
void ChangeDir(const QString& path);
QString GetSystemErrorText(int code);
// Adds the existing files a list file names (relative to its folder).
void AddListedFiles(QStringList& files, const QString& listFile);

// ---- the run ------------------------------------------------------------------
// What the import needs of its window.
struct RunHost {
    std::function<void(const QString&)> statusPhase;
    std::function<void(const QString&)> statusItem;
    std::function<void(int, int)> progressRange;
    std::function<void()> progressStep;
    std::function<void(int)> progressValue;
    std::function<void()> pump;
    // Stop check: true when the run is to stop now.
    std::function<bool()> stopNow;
};

bool DsImport(RunHost& host);

// The jobs in state 12 lose their files and rows; off while [MARBRIN]
// OrvClearTimeVal is 0. False after a logged error.
bool DsRemove(RunHost& host);
// One job: the files of its record's list, then its DATA row (the schema
// removes the Electrode, Extra and Nest rows with it). False after a logged error.
bool DsRemoveSub(dao::Database& db, const QString& dbName, const QString& fileName, int options, int32_t subFolderCount);

} // namespace gastrell
