#pragma once
// Dostwin's start: settings, language, window, splash, files, first comparison.
#include <QStringList>

#include "compare/Session.h"

namespace dostwin {

class Box1;

// The settings read into the session (settings folder and an empty
// Dostwin.ini created when missing) and the texts of its language.
void StartSession(Session& ss);

// The window run: the window laid out and shown, the splash for a second
// (splash false: none), the files from the arguments or the open dialogs,
// the first comparison. The window is the caller's.
Box1* Main(Session& ss, const QStringList& args, bool splash = true);

// `--results DIR file1 file2`: both result files written into DIR, the two
// status texts on standard output; 0, else a message on standard error and
// the exit code of lib::ExitCode (64 usage, 65 a file not there, 67 failed).
int RunResults(Session& ss, const QString& dir, const QStringList& files);

// The program: `Dostwin [file1 [file2]]` or `Dostwin --results DIR file1 file2`.
int DostwinStart(int argc, char** argv);

} // namespace dostwin
