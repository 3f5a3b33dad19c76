#pragma once
// Single values of INI files by suite path (Windows private-profile rules,
// see platform/ini/Profile.h).
#include <QString>
#include <QStringList>
#include <cstdint>

namespace mdlIniFile {

constexpr int kReadIniBuffer = 600;

// How a single value is stored. Breaks: a CR LF of the value stands as
// "$(Return)" in the file, read back by kLongReturnForm.
enum class ValueForm { Plain, Breaks };

// The key's value, at most 599 characters; empty for a missing file, section
// or key (and for a path whose drive is not mapped).
QString ReadIni(const QString& File, const QString& Section, const QString& Key);
// Reader forms that some deliverables use in place of the 600-character one.
struct ReadForm {
    int buffer = kReadIniBuffer; // the value keeps at most buffer - 1 characters
    bool returnMacro = false;    // "$(Return)" (any letter case) becomes CR LF
};
constexpr ReadForm kLongReturnForm{6000, true};
QString ReadIni(const QString& File, const QString& Section, const QString& Key, const ReadForm& Form);
// Writes QuoteIniValue(Value), creating the file and the section when
// missing (not the folder). Callers may ignore the result; false means the
// file could not be written and is unchanged.
bool WriteIni(const QString& File, const QString& Section, const QString& Key, const QString& Value);
QString ReadIni(const QString& File, const QString& Section, const QString& Key, ValueForm form);
bool WriteIni(const QString& File, const QString& Section, const QString& Key, const QString& Value, ValueForm form);
// A non-empty value that starts or ends with a double quote gets one more pair.
QString QuoteIniValue(const QString& Value);
// The raw lines of a section in file order (trimmed, blank lines left out).
QStringList ReadIniSection(const QString& File, const QString& Section);
// Section names of the file in file order, empty names left out; names
// beyond the first 32,767 characters of the list (each with its end mark)
// are lost, as through the profile API's buffer.
QStringList ReadIniSectionNames(const QString& File);
// Key names of a section in file order.
QStringList ReadIniKeys(const QString& File, const QString& Section);

// ---- the small tools' form ----------------------------------------------
// Values of at most 254 characters, written as they stand.
constexpr ReadForm kSmallToolForm{255, false};
bool WriteIniUnquoted(const QString& File, const QString& Section, const QString& Key, const QString& Value);
// <settings folder>\<program>.ini
QString GetDefaultIniFile();
// The language section that ReadIniText reads; set once at start.
void SetTextLanguage(const QString& Language);
QString TextLanguage();
// Text <Number> of the language section of the default settings file: "%R"
// becomes CR LF and "%T" a tab (any case), then "%<n>" becomes Args[n - 1]
// in one pass (a value is never read again for placeholders; a number
// beyond the values stays as written). "" when the text is missing.
QString ReadIniText(int32_t Number, const QStringList& Args = {});

} // namespace mdlIniFile
