// INI reader and writer: any file reads without harm, and a written key reads
// back as written whatever the file held before.
#include "FuzzKit.h"
#include "platform/ini/Profile.h"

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
    return 0;
}
