#include "platform/com/Recorder.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "platform/com/Factory.h"
#include "platform/registry/Registry.h"

#ifndef NCSUITE_RECORDER_LIBRARY
#define NCSUITE_RECORDER_LIBRARY ""
#endif

namespace com {

QString RecorderLibrary() {
    QString built = QString::fromUtf8(NCSUITE_RECORDER_LIBRARY);
    if (!built.isEmpty() && QFileInfo(built).isFile()) return built;
    // an installed tree: Servers/ComRecorder.so beside the programs
    QString besides = QCoreApplication::applicationDirPath() + QStringLiteral("/Servers/ComRecorder.so");
    return QFileInfo(besides).isFile() ? besides : built;
}

void RegisterRecorder(const QString& className, const QString& logFile, const QString& scriptFile, bool running,
                      const QString& libraryPath) {
    RegisterServer(libraryPath.isEmpty() ? RecorderLibrary() : libraryPath, {className});
    reg::UpdateRegistry([&](reg::Hive& h) {
        QString key = ClassKey(className) + QStringLiteral("\\Recorder");
        const auto cr = reg::Root::ClassesRoot;
        h.SetValue(cr, key, QStringLiteral("LogFile"), reg::StringValue(QFileInfo(logFile).absoluteFilePath()),
                   reg::View::Bits64);
        h.SetValue(cr, key, QStringLiteral("ScriptFile"),
                   reg::StringValue(scriptFile.isEmpty() ? QString() : QFileInfo(scriptFile).absoluteFilePath()),
                   reg::View::Bits64);
        h.SetValue(cr, key, QStringLiteral("Running"), reg::DwordValue(running ? 1 : 0), reg::View::Bits64);
    });
}

} // namespace com
