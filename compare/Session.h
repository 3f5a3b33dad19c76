#pragma once
// What Dostwin's start-up, comparison and windows share for the whole run.
#include <QString>
#include <cstdint>

#include "compare/CompareEngine.h"
#include "compare/Settings.h"

namespace dostwin {

struct Session {
    Settings s;
    Texts t;
    QString iniFile;
    QString sFile1;
    QString sFile2;
    CompareResult result;
    // lib::ExitCode of the last comparison: 0, or why it could not run.
    int exitCode = 0;
    int32_t diffPos = 0;
    int32_t scrollStep = 1;
    bool startDone = false;
    // The find dialog's values, kept while the program runs.
    int32_t findPos = 0;
    int32_t findPane = 1;
    QString findText;
};

Session& TheSession();

// Reads and compares the two files into result. Empty on success, else the
// message for the user: row 30 or 31 for a missing file, or one naming a
// folder or an unreadable file. Sets exitCode.
QString RunComparison(Session& ss);

// "Compared Lines :3" and "Differences    :1" in the session's language.
QString StatusText1(const Session& ss);
QString StatusText2(const Session& ss);

} // namespace dostwin

namespace dostwin {
// The open dialog for side 1 or 2, titled row 16 and the side; false when it
// was cancelled (nothing changes then).
bool OpenFileDialog(Session& ss, int side);
} // namespace dostwin
