#include "lib/mdlIniFile.h"

#include "platform/fs/HostPath.h"
#include "platform/ini/Profile.h"

namespace mdlIniFile {

QString ReadIni(const QString& File, const QString& Section, const QString& Key) {
    const QString host = fs::HostPath(File);
    if (host.isEmpty()) return {};
    return ini::GetProfileString(host, Section, Key, {}, kReadIniBuffer);
}

bool WriteIni(const QString& File, const QString& Section, const QString& Key, const QString& Value) {
    const QString host = fs::HostPath(File);
    if (host.isEmpty()) return false;
    return ini::WriteProfileString(host, Section, Key, QuoteIniValue(Value));
}

QString ReadIni(const QString& File, const QString& Section, const QString& Key, ValueForm form) {
    if (form == ValueForm::Plain) return ReadIni(File, Section, Key);
    const QString host = fs::HostPath(File);
    if (host.isEmpty()) return {};
    QString v = ini::GetProfileString(host, Section, Key, {}, kReadIniBufferBreaks);
    return v.replace(QStringLiteral("$(Return)"), QStringLiteral("\r\n"), Qt::CaseInsensitive);
}

bool WriteIni(const QString& File, const QString& Section, const QString& Key, const QString& Value, ValueForm form) {
    if (form == ValueForm::Plain) return WriteIni(File, Section, Key, Value);
    QString v = Value;
    return WriteIni(File, Section, Key, v.replace(QStringLiteral("\r\n"), QStringLiteral("$(Return)")));
}

QString QuoteIniValue(const QString& Value) {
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

} // namespace mdlIniFile
