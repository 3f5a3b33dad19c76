/*
 * Turns a failed attempt to open a file into the sentences the user sees. ProgramProblem checks a
 * program name before any start, and OpenerExitProblem reads an opener's exit code. Either
 * sentence goes into an OpenFailure's what field, and a non-empty what is what marks the failure,
 * so ShowBox shows Text only then.
 */
#include <QFileInfo>

#include "platform/fs/Platform.h"
#include "platform/process/Process.h"
#include "platform/rt/Prompter.h"

namespace proc {

QString OpenFailure::Text(const QString& callerText) const {
    const QString first = callerText.isEmpty() ? lead : callerText;
    QStringList lines;
    // An empty caller text with an empty lead gives no first line, so the text then starts with
    // the file.
    if (!first.isEmpty()) lines << first;
    lines << file << what;
    lines << QStringLiteral("%1 in %2 chooses another program.").arg(setting, fs::PlatformSettingsFile());
    return lines.join(QLatin1Char('\n'));
}

void OpenFailure::ShowBox() const {
    if (Failed()) rt::MsgBox(Text(), rt::vbExclamation);
}

QString ProgramProblem(const QString& program) {
    if (program.isEmpty()) return QStringLiteral("The setting names no program.");
    const QString host = ResolveProgram(program);
    if (host.isEmpty()) {
        // A name with a folder or drive is reported as written, since ResolveProgram never
        // searched PATH for it.
        if (!BareProgramName(program)) return QStringLiteral("\"%1\" was not found.").arg(program);
        // the desktop's opener is missing on a machine set up without a desktop
        if (program == QLatin1String("xdg-open"))
            return QStringLiteral("\"xdg-open\" was not found on PATH (Debian's package xdg-utils installs it).");
        return QStringLiteral("\"%1\" was not found on PATH.").arg(program);
    }
    if (!QFileInfo(host).isExecutable()) return QStringLiteral("\"%1\" is no executable file.").arg(host);
    return {};
}

QString OpenerExitProblem(const QString& program, int exitCode) {
    // xdg-open's codes: 3 no desktop tool to hand the file to, 4 the tool failed
    switch (exitCode) {
    case 0: return {};
    case -1: return QStringLiteral("\"%1\" crashed.").arg(program);
    case 3: return QStringLiteral("\"%1\" found no tool of the desktop to open files with (exit code 3).").arg(program);
    case 4: return QStringLiteral("\"%1\" found no program that opens the file (exit code 4).").arg(program);
    default: return QStringLiteral("\"%1\" failed (exit code %2).").arg(program).arg(exitCode);
    }
}

} // namespace proc
