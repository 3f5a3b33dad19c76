#pragma once
// The recording automation server: a plugin that serves any class name it is
// registered under (Office and CAD programs have no Linux servers). Every
// call on its objects is appended to the log file as one line
//   CALL Word.Application.Documents.Open("C:\a.doc", True)
//   GET Word.Application.Version
//   PUT Word.Application.Visible = True
// and answered from the script file, one rule a line:
//   [CALL|GET|PUT] <member path> => <answer>[; &<n>=<value>]...
// The member path matches the end of "<object>.<member>" without regard to
// case ("Open", "Documents.Open"). Answers: "text" (quotes doubled), numbers,
// True, False, Empty, Null, Nothing, @Name (a new recording object of that
// name), !<number> <text> (raises that error). "&n=value" writes by-reference
// argument n (1-based). Several rules for one member answer in turn, the last
// one repeating. A call without a rule answers a recording object named
// "<object>.<member>" (so chains work); a PUT answers nothing. Lines starting
// with ";" or "#" are comments.
#include <QString>

namespace com {

// Absolute path of the recorder plugin of this build.
QString RecorderLibrary();
// Registers the recorder under a class name with its log and script files.
// running: GetObject finds a running object of the class (created once).
void RegisterRecorder(const QString& className, const QString& logFile, const QString& scriptFile = {}, bool running = false,
                      const QString& libraryPath = {});

} // namespace com
