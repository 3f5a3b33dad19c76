/*
 * Starts programs in two ways. The shell's execute call maps failure codes to resource messages in
 * a critical box. The detached start returns the new process id. Both put the leading arguments
 * before the caller's parameters, which travel as one quoted argument and come back to the caller
 * in double quotes when they contain a blank. ProgramStart splits a record's Path, puts the
 * document in place of "$(FullFile)" and starts the program in the style StartStyle chooses.
 */
#include "launcher/mdlShell.h"

#include "launcher/clsProgram.h"
#include "lib/TrappedError.h"
#include "lib/clsResStrs.h"
#include "platform/process/Process.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"

namespace mdlShell {

namespace {

// Callers get the parameters back as a command line would carry them:
// in double quotes when they hold a blank.
QString quotedOnBlank(const QString& s) { return s.contains(u' ') ? u'"' + s + u'"' : s; }

// Codes 2, 3 and 31 have their own message, and 5, 8, 11, 26 to 30 and 32 share the general one.
// Any other code, 0 and every success above 32 among them, gets no key and so no box.
QString messageKey(int32_t result) {
    switch (result) {
    case 2: return QStringLiteral("MSG(SE_ERR_FNF)");
    case 3: return QStringLiteral("MSG(SE_ERR_PNF)");
    case 31: return QStringLiteral("MSG(SE_ERR_NOASSOC)");
    case 5:
    case 8:
    case 11:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 32: return QStringLiteral("MSG(SE_ERR_ELSE)");
    default: return {};
    }
}

// The style passes through StartStyle first, so an unlisted value such as 5 starts in style 1.
qint64 start(const QString& program, const QStringList& args, int32_t style) {
    const qint64 pid = proc::StartDetached(program, args, static_cast<proc::WindowStyle>(StartStyle(style)));
    return pid;
}

} // namespace

int32_t RunShellExecute(const QString& file, const QString& operation, QString& parameters, int32_t showCommand,
                        win::Handle& windowHandle, const QStringList& leadingArguments) {
    // The handle is taken by reference, so the caller's variable holds the desktop window
    // afterwards.
    if (windowHandle == 0) windowHandle = win::DesktopWindow();
    // The parameters are one argument: quoted by the Windows rules for the
    // shell, so a quote inside cannot add arguments.
    const QString argument = parameters;
    // The caller's variable is rewritten, so "a b" comes back as "\"a b\"". The argument keeps the
    // raw text for the command line.
    parameters = quotedOnBlank(parameters);
    QStringList quoted;
    for (const QString& a : leadingArguments) quoted << proc::QuoteArgument(a);
    // An empty parameter adds nothing, so the command line holds only the leading arguments.
    if (!argument.isEmpty()) quoted << proc::QuoteArgument(argument);
    proc::OpenFailure failure;
    const int32_t result = proc::ShellExecute(operation, file, quoted.join(u' '), QString(), showCommand, &failure);
    const QString key = messageKey(result);
    if (!key.isEmpty()) {
        const QString text = clsResStrs::Shared().Item(key);
        // When the failure object recorded details, its text wraps the resource message; otherwise
        // the message stands alone.
        rt::MsgBox(failure.Failed() ? failure.Text(text) : text, rt::vbCritical | rt::vbOKOnly,
                   rt::ErrorTitle(lib::ProgramName(), QString(), QStringLiteral("RunShellExecute")));
    }
    return result;
}

int32_t ShellRun(const QString& path, QString& arguments, int32_t windowStyle, const QStringList& leadingArguments) {
    try {
        const QString argument = arguments;
        arguments = quotedOnBlank(arguments);
        QStringList argv = leadingArguments;
        if (!argument.isEmpty()) argv << argument;
        // Unlike RunShellExecute, the leading arguments and the raw argument are given to the
        // start unquoted as a list.
        return static_cast<int32_t>(start(path, argv, windowStyle));
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, QStringLiteral("ShellRun"));
        // 0 is returned after the trapped-error box, so callers read 0 as no task started.
        return 0;
    }
}

int32_t StartStyle(int32_t winStyle) {
    switch (winStyle) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 6: return winStyle;
    default: return 1;
    }
}

int32_t ProgramStart(const clsProgram& program, const QString& document) {
    // A Path of "\"app.exe\" /o $(FullFile)" splits into "app.exe", "/o" and the placeholder. With
    // the document "d.dwg" the last argument becomes "d.dwg"; with no document it is dropped.
    QStringList argv = proc::SplitCommandLine(program.Path());
    if (argv.isEmpty() || argv[0].isEmpty()) rt::Raise(rt::errInvalidCall, QStringLiteral("The program has no start command."));
    const QString placeholder = QStringLiteral("$(FullFile)");
    const QString exe = argv.takeFirst();
    QStringList args;
    for (const QString& a : argv) {
        // Only an argument that is exactly the placeholder is dropped, so "/f=$(FullFile)" with no
        // document becomes "/f=".
        if (document.isEmpty() && rt::TextEqual(a, placeholder)) continue;
        args << (rt::InStr(a, placeholder, rt::Compare::Text) > 0
                     ? rt::Replace(a, placeholder, document, 1, -1, rt::Compare::Text)
                     : a);
    }
    return static_cast<int32_t>(start(exe, args, program.WinStyle()));
}

} // namespace mdlShell
