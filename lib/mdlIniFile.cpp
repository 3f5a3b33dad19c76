/*
 * Reads and writes single INI values, sections, section names and key names after mapping each
 * suite path to a host path; an unmapped path reads as empty and fails to write. Plain writes give
 * a value that starts or ends with a quote one more pair of quotes. The Breaks form stores CR LF
 * as a "$(Return)" marker that the long reader turns back. ReadIniText takes numbered texts from
 * the language section that SetTextLanguage names, in the default settings file, and fills "%n"
 * placeholders.
 */
#include "lib/mdlIniFile.h"

#include "lib/clsFso.h"
#include "lib/mdlProperties.h"
#include "platform/fs/HostPath.h"
#include "platform/ini/Profile.h"

namespace mdlIniFile {

QString ReadIni(const QString& File, const QString& Section, const QString& Key) {
    const QString host = fs::HostPath(File);
    if (host.isEmpty()) return {};
    return ini::GetProfileString(host, Section, Key, {}, kReadIniBuffer);
}

QString ReadIni(const QString& File, const QString& Section, const QString& Key, const ReadForm& Form) {
    const QString host = fs::HostPath(File);
    if (host.isEmpty()) return {};
    QString v = ini::GetProfileString(host, Section, Key, {}, Form.buffer);
    // The marker is replaced after reading, so a value that was written containing the marker
    // itself also comes back as a line break.
    if (Form.returnMacro) v.replace(QStringLiteral("$(Return)"), QStringLiteral("\r\n"), Qt::CaseInsensitive);
    return v;
}

bool WriteIni(const QString& File, const QString& Section, const QString& Key, const QString& Value) {
    const QString host = fs::HostPath(File);
    if (host.isEmpty()) return false;
    return ini::WriteProfileString(host, Section, Key, QuoteIniValue(Value));
}

QString ReadIni(const QString& File, const QString& Section, const QString& Key, ValueForm form) {
    return form == ValueForm::Plain ? ReadIni(File, Section, Key) : ReadIni(File, Section, Key, kLongReturnForm);
}

bool WriteIni(const QString& File, const QString& Section, const QString& Key, const QString& Value, ValueForm form) {
    if (form == ValueForm::Plain) return WriteIni(File, Section, Key, Value);
    QString v = Value;
    // Only CR LF pairs become the marker; a lone CR or LF is written as it stands.
    return WriteIni(File, Section, Key, v.replace(QStringLiteral("\r\n"), QStringLiteral("$(Return)")));
}

QString QuoteIniValue(const QString& Value) {
    // The profile reader strips one surrounding pair of quotes, so the value's own quotes survive:
    // x" is written as "x"".
    if (!Value.isEmpty() && (Value.front() == u'"' || Value.back() == u'"')) return u'"' + Value + u'"';
    return Value;
}

QStringList ReadIniSection(const QString& File, const QString& Section) {
    const QString host = fs::HostPath(File);
    if (host.isEmpty()) return {};
    return ini::GetProfileSection(host, Section);
}

QStringList ReadIniSectionNames(const QString& File) {
    const QString host = fs::HostPath(File);
    if (host.isEmpty()) return {};
    constexpr qsizetype kBuffer = 32767;
    QStringList names;
    qsizetype used = 0;
    for (const QString& name : ini::GetProfileSections(host)) {
        if (name.isEmpty()) continue;
        // the list ends with one more end mark
        if (used + name.size() + 1 > kBuffer - 1) break;
        used += name.size() + 1;
        names << name;
    }
    return names;
}

QStringList ReadIniKeys(const QString& File, const QString& Section) {
    const QString host = fs::HostPath(File);
    if (host.isEmpty()) return {};
    return ini::GetProfileKeys(host, Section);
}

bool WriteIniUnquoted(const QString& File, const QString& Section, const QString& Key, const QString& Value) {
    const QString host = fs::HostPath(File);
    if (host.isEmpty()) return false;
    return ini::WriteProfileString(host, Section, Key, Value);
}

QString GetDefaultIniFile() {
    return mdlProperties::GetFso().BuildPath(mdlProperties::GetComDocsAddInPath(),
                                             mdlProperties::GetExeName() + QStringLiteral(".ini"));
}

namespace {
QString& textLanguage() {
    // Function-local static: empty until SetTextLanguage is called, then shared by every text
    // read.
    static QString s;
    return s;
}
} // namespace

void SetTextLanguage(const QString& Language) { textLanguage() = Language; }
QString TextLanguage() { return textLanguage(); }

QString ReadIniText(int32_t Number, const QStringList& Args) {
    // The key is the number in decimal, and the small tools' form caps the value at 254
    // characters.
    QString s = ReadIni(GetDefaultIniFile(), textLanguage(), QString::number(Number), kSmallToolForm);
    // Macros are expanded before placeholders, so an argument containing "%R" is inserted
    // unchanged.
    s.replace(QStringLiteral("%R"), QStringLiteral("\r\n"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("%T"), QStringLiteral("\t"), Qt::CaseInsensitive);
    if (Args.isEmpty()) return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        qsizetype j = i + 1;
        while (s[i] == u'%' && j < s.size() && s[j].isDigit() && j - i <= 9) ++j;
        const int n = j > i + 1 ? s.mid(i + 1, j - i - 1).toInt() : 0;
        if (n >= 1 && n <= Args.size()) {
            out += Args[n - 1];
            // Moves to the last digit consumed; the loop's increment then steps past it.
            i = j - 1;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace mdlIniFile
