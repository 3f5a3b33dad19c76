#pragma once
// Platform settings and folders of the benchmark's own, so that the
// machine's drive table and folders do not count.
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>

namespace bench {

inline QString UseOwnPlatformSettings(const QString& folder) {
    const QString file = folder + QStringLiteral("/platform.ini");
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write("[Drives]\r\n");
    qputenv("NCSUITE_PLATFORM", QFile::encodeName(file));
    return file;
}

// While a side runs, one size's folder lies where the settings point
// (renamed there and back), so several sizes share one set of settings.
class PlacedFolder {
public:
    PlacedFolder(QString from, QString to) : from_(std::move(from)), to_(std::move(to)) {
        if (!QDir().rename(from_, to_)) std::printf("cannot place %s\n", qPrintable(from_));
    }
    ~PlacedFolder() { QDir().rename(to_, from_); }
    PlacedFolder(const PlacedFolder&) = delete;
    PlacedFolder& operator=(const PlacedFolder&) = delete;

private:
    QString from_, to_;
};

} // namespace bench
