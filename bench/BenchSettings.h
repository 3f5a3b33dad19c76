#pragma once
// Platform settings of the benchmark's own, so that the machine's drive table
// and folders do not count.
#include <QFile>
#include <QString>

namespace bench {

inline QString UseOwnPlatformSettings(const QString& folder) {
    const QString file = folder + QStringLiteral("/platform.ini");
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write("[Drives]\r\n");
    qputenv("NCSUITE_PLATFORM", QFile::encodeName(file));
    return file;
}

} // namespace bench
