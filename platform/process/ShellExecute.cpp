/*
 * Opens a file as a shell open verb does: an executable found by ResolveProgram starts detached
 * with its parameters split and the show command mapped to a window style, while anything else,
 * folders included, goes to OpenWithAssociated. Other verbs, an empty file or a path with no host
 * form return early.
 */
#include <QFileInfo>

#include "platform/fs/HostPath.h"
#include "platform/process/Process.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace proc {

// Unlisted show commands, such as 1, 5 or any negative, give vbNormalFocus.
WindowStyle StyleOfShowCommand(int showCommand) {
    switch (showCommand) {
    case 0: return vbHide;
    case 2: return vbMinimizedFocus;
    case 3: return vbMaximizedFocus;
    case 4:
    case 8: return vbNormalNoFocus;
    case 6:
    case 7: return vbMinimizedNoFocus;
    default: return vbNormalFocus;
    }
}

int ShellExecute(const QString& operation, const QString& file, const QString& parameters, const QString& directory,
                 int showCommand, OpenFailure* failure) {
    if (failure) *failure = {};
    if (!operation.isEmpty() && !rt::TextEqual(operation, QStringLiteral("open"))) return 31;
    if (file.isEmpty()) return 2;
    const QString host = fs::HostPath(file);
    if (host.isEmpty()) return 3;
    const QFileInfo fi(host);
    const WindowStyle style = StyleOfShowCommand(showCommand);
    // A program is an executable file; a Windows name "x.exe" also finds "x".
    const QString program = fi.isDir() ? QString() : ResolveProgram(file);
    if (!program.isEmpty() && QFileInfo(program).isExecutable()) {
        try {
            StartDetached(program, SplitArguments(parameters), style, directory);
            return 42;
        } catch (const rt::Error&) { return 8; }
    }
    return OpenWithAssociated(file, style, directory, failure);
}

} // namespace proc
