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

namespace gastrell {

// Keys in insertion order, looked up without regard to case; the first
// entry of a key wins unless Set replaces it.
class TextDic {
public:
    bool Exists(const QString& key) const { return indexOf(key) >= 0; }
    // Adds the key unless present; false when it was there already.
    bool Add(const QString& key, const QString& value);
    void Set(const QString& key, const QString& value);
    QString Value(const QString& key) const;
    // A missing key is added with an empty value (as the scripting
    // dictionary's Item read does).
    QString Item(const QString& key);
    int Count() const { return static_cast<int>(items_.size()); }
    const QList<QPair<QString, QString>>& Items() const { return items_; }

private:
    int indexOf(const QString& key) const;
    QList<QPair<QString, QString>> items_;
};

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
TextDic ReadIniSectionDic(const QString& file, const QString& section);

// ---- order XML ------------------------------------------------------------
QString PadRight(const QString& text, int width, const QString& pad);
bool SapXmlRead(const QString& fileName, TextDic& placeholders);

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
QString ExpandValueTemplate(const QString& fieldName, const TextDic& templates, const TextDic& placeholders,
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
    std::function<void()> pump;
    // Stop check: true when the run is to stop now.
    std::function<bool()> stopNow;
};

bool DsImport(RunHost& host);

} // namespace gastrell
