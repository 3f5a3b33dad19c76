#pragma once
// Where the build and the checkout lie, found at run time so that no compile
// holds an absolute path (a clone elsewhere then reuses the compiler cache).
// CTest passes both folders; a program started by hand (a benchmark, a test
// run alone) finds them from its own place: one folder below the build root.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace testkit {

inline QString BuildDir() {
    static const QString dir = [] {
        const QString given = qEnvironmentVariable("NCSUITE_BUILD_DIR");
        if (!given.isEmpty()) return given;
        const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        return QDir::cleanPath(QFileInfo(self).absolutePath() + QStringLiteral("/.."));
    }();
    return dir;
}

inline QString SourceDir() {
    static const QString dir = [] {
        const QString given = qEnvironmentVariable("NCSUITE_SOURCE_DIR");
        if (!given.isEmpty()) return given;
        QFile cache(BuildDir() + QStringLiteral("/CMakeCache.txt"));
        if (cache.open(QIODevice::ReadOnly)) {
            const QByteArray key("CMAKE_HOME_DIRECTORY:INTERNAL=");
            while (!cache.atEnd()) {
                const QByteArray line = cache.readLine().trimmed();
                if (line.startsWith(key)) return QString::fromLocal8Bit(line.mid(key.size()));
            }
        }
        return QString();
    }();
    return dir;
}

// A built file by its path below the build root (as suite_built_paths() passes it).
inline QString Built(const char* relative) { return BuildDir() + u'/' + QString::fromUtf8(relative); }

} // namespace testkit
