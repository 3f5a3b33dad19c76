#pragma once
// Single values of INI files by suite path (Windows private-profile rules,
// see platform/ini/Profile.h).
#include <QString>
#include <QStringList>

namespace mdlIniFile {

constexpr int kReadIniBuffer = 600;
constexpr int kReadIniBufferBreaks = 6000;

// How a single value is stored. Breaks: a CR LF of the value stands as
// "$(Return)" in the file (read back in any letter case) and values of up
// to 5999 characters read whole.
enum class ValueForm { Plain, Breaks };

// The key's value, at most 599 characters; empty for a missing file, section
// or key (and for a path whose drive is not mapped).
QString ReadIni(const QString& File, const QString& Section, const QString& Key);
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

} // namespace mdlIniFile
