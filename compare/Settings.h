#pragma once
#include <functional>
// Dostwin's settings and start: the settings file Dostwin.ini (a key, "="
// and a value on each line, no sections), the interface texts of the chosen
// language, and the command line that names the two files.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "compare/CompareEngine.h"

namespace dostwin {

struct Settings {
    QString PATH = QStringLiteral("C:\\");
    QString SECONDDIR;
    QString FONTNAME = QStringLiteral(" MS Sans Serif");
    QString FONTSIZE = QStringLiteral("16");
    int32_t FONTBOLD = 0;
    int32_t FONTITAL = 0;
    QString BLOCKNR;
    int32_t WHITESPACE = 0;
    int32_t UPCASE = 0;
    int32_t NCFILE = 0;
    int32_t BIGICONS = 0;
    int32_t COUNTRYCODE = 49;
    QString sBlockHeader = QStringLiteral("N####");

    CompareOptions Compare() const;
    FontOptions Font() const;
};

// <settings folder>/Dostwin.ini; the folder is created when missing.
QString SettingsFile();

// Resets PATH, FONTNAME, FONTSIZE and the header, then applies the file's
// lines (a line holds a key when it starts with "KEY=", in any case; values
// as written; a number that is no whole number is ignored). A missing file
// is created empty. False when the file can be neither read nor created.
bool ReadSettings(const QString& file, Settings& s);
// The part of the line after its first "=" (the whole line without one).
QString GetIniValue(const QString& line);
// Replaces the lines of the key (or appends one); other lines are kept
// trimmed, lines shorter than 2 characters dropped. False when the file
// could not be written (it is then unchanged).
bool WriteIniKey(const QString& file, const QString& key, const QString& value);
// PATH, SECONDDIR, FONTNAME, FONTSIZE, FONTBOLD, FONTITAL, NCFILE.
bool WriteSettings(const QString& file, const Settings& s);
// The text before the last separator ("\" or "/"); empty without one.
QString GetFolderOfFile(const QString& path);

// The two files of the command line: two arguments are the two files; one
// argument holding a second ":\" is split in front of its drive letter.
// Double quotes are removed. file2 stays empty when it must be asked for.
struct CommandFiles {
    QString file1;
    QString file2;
    bool given = false; // a name was on the command line
};
CommandFiles SplitCommandFiles(const QStringList& args);

// The 39 interface texts of the language COUNTRYCODE names (33, 34, 39, 44,
// else 49, which COUNTRYCODE then becomes), from ResStr/Dostwin.0<code>.
struct Texts {
    QString row[40]; // row[1] .. row[39]
    const QString& operator()(int n) const { return row[n]; }
};
Texts SetLanguageTexts(Settings& s, const QString& resStrFolder);

// Writes the bytes through a temporary file in the target's folder and a
// rename, so a link at the target is replaced, never followed, and a
// failure leaves the target unchanged. Empty on success, else why.
QString WriteFileReplacing(const QString& hostPath, const QByteArray& bytes);
// The same with the bytes made piece by piece: write(sink) hands each piece to
// sink and is false when a write failed; the old file stays then.
QString WriteFileReplacing(const QString& hostPath,
                           const std::function<bool(const std::function<bool(const QByteArray&)>& sink)>& write);

} // namespace dostwin
