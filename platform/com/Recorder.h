#pragma once
// The recording automation server: a plugin on the server base (Server.h)
// that serves any class name it is registered under. Every call is logged;
// a call without a script rule answers a recording object named
// "<object>.<member>" (so chains work); a PUT answers nothing.
#include <QString>

namespace com {

// Absolute path of the recorder plugin of this build.
QString RecorderLibrary();
// Registers the recorder under a class name with its log and script files.
// running: GetObject finds a running object of the class (created once).
void RegisterRecorder(const QString& className, const QString& logFile, const QString& scriptFile = {}, bool running = false,
                      const QString& libraryPath = {});

} // namespace com
