#pragma once
// Oskrev: a programmed job's NC files copied to an export folder and the
// transfer recorded (job state 5 to 9), or its production confirmed as
// finished (9 to 10). One run per command line; it reports by message boxes.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace oskrev {

QString ProgramName(); // "Oskrev"

// Key and value of each switch, first occurrence of a key (exact case) first.
class Switches {
public:
    void Add(const QString& key, const QString& value);
    // Empty when absent.
    QString Value(const QString& key) const;
    // Absent or empty.
    bool Missing(const QString& key) const { return Value(key).isEmpty(); }
    const QList<QPair<QString, QString>>& Items() const { return items_; }

private:
    QList<QPair<QString, QString>> items_;
};

// The eight keys, in the order their absence is reported.
const QStringList& SwitchKeys();

// Values may be host paths, so a "/" starts a switch only at the line's
// start or before one of the eight keys followed by a blank or the end.
// Each piece is cut at its first blank into key and value, both trimmed.
Switches ParseCommandLine(const QString& line);

// The manager configuration file <manager documents folder>\Marbrin.cfg.
QString ConfigFile();
QString GetDbName();
// Leading number as a 32-bit integer, held as 16-bit: overflow error 6.
int32_t GetOpenRecordsetOptions();

// File name -> full path, in filter order, each name once; empty for an
// empty filter. Items are appended to the job's file name as patterns.
QList<QPair<QString, QString>> GetNcFiles(const QString& folder, const QString& fileName, const QString& filter);

// False for an empty path, one with "*", one directly in the system drive's
// root or inside SystemRoot or windir: judged on the canonical host path by
// whole components (the places through the drive table).
bool IsCopyPathAllowed(const QString& path);

// The whole run for a command line (the program's arguments joined by
// blanks); its exit code (lib::ExitCode): 0 only when the command was
// carried out.
int Main(const QString& commandLine);

} // namespace oskrev
