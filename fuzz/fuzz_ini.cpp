// INI reader and writer: any file reads without harm, and a written key reads
// back as written whatever the file held before; a key the writer refuses
// leaves the file as it was.
#include "FuzzKit.h"
#include "platform/ini/Profile.h"

namespace {

// A key from the input's last bytes, drawn from the characters that shape a
// line: blanks, "=", "[", "]", ";", quotes, CR and LF.
QString keyOf(const uint8_t* data, size_t size) {
    static const char kChars[] = "Kk1 \t=[];\"'\r\n#";
    QString key;
    for (size_t i = size > 6 ? size - 6 : 0; i < size; ++i) key += QLatin1Char(kChars[data[i] % (sizeof kChars - 1)]);
    return key;
}

QByteArray bytesOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString file = fuzzkit::WriteInput(QStringLiteral("f.ini"), data, size);
    const QStringList sections = ini::GetProfileSections(file);
    for (qsizetype i = 0; i < sections.size() && i < 4; ++i) {
        for (const QString& k : ini::GetProfileKeys(file, sections[i])) ini::GetProfileString(file, sections[i], k);
        ini::GetProfileSection(file, sections[i]);
    }
    const QString section = sections.isEmpty() ? QStringLiteral("S") : sections.first();
    if (ini::WriteProfileString(file, section, QStringLiteral("FuzzKey"), QStringLiteral("value 1")))
        fuzzkit::Check(ini::GetProfileString(file, section, QStringLiteral("FuzzKey")) == QLatin1String("value 1"));
    const QString key = keyOf(data, size);
    const QByteArray before = bytesOf(file);
    if (ini::WriteProfileString(file, section, key, QStringLiteral("value 2")))
        fuzzkit::Check(ini::GetProfileString(file, section, key) == QLatin1String("value 2"));
    else
        fuzzkit::Check(bytesOf(file) == before);
    return 0;
}
