/*
 * Registers the recording plugin under a class name by filling ServerFiles and passing them to
 * RegisterServerClass; the build's ComRecorder library is used unless another library path is
 * given.
 */
#include "platform/com/Recorder.h"

#include "platform/com/Server.h"

namespace com {

QString RecorderLibrary() { return ServerLibrary(QStringLiteral("ComRecorder")); }

void RegisterRecorder(const QString& className, const QString& logFile, const QString& scriptFile, bool running,
                      const QString& libraryPath) {
    ServerFiles f;
    f.logFile = logFile;
    f.scriptFile = scriptFile;
    f.running = running;
    RegisterServerClass(libraryPath.isEmpty() ? RecorderLibrary() : libraryPath, className, f);
}

} // namespace com
