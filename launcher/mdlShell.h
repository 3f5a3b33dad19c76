#pragma once
// Starting programs and opening files without automation: the shell's
// execute form with a message per failure code, a program start that
// returns the task id, and the one start from a program record's Path.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "platform/window/Window.h"

class clsProgram;

namespace mdlShell {

// Hands file and operation to the shell. windowHandle 0 is replaced by the
// desktop window (in the caller's variable too); parameters with a blank
// come back in double quotes, as the caller's text. The parameters reach the
// program as one argument. Failure codes show their resource message
// ("MSG(SE_ERR_FNF)", "MSG(SE_ERR_PNF)", "MSG(SE_ERR_NOASSOC)",
// "MSG(SE_ERR_ELSE)") in a critical box titled "<program> /  / RunShellExecute";
// when a document's program failed, the file, that program and the setting
// that chooses another follow the message (proc::OpenFailure).
// Returns the shell's result (above 32 on success). leadingArguments go
// before the parameters, each one argument.
int32_t RunShellExecute(const QString& file, const QString& operation, QString& parameters, int32_t showCommand,
                        win::Handle& windowHandle, const QStringList& leadingArguments = {});

// Starts the program with arguments as its one argument (none when empty),
// without a shell, in the window style; the task id, or 0 after the error
// box "<program> / <source> / ShellRun". arguments with a blank come back in
// double quotes. leadingArguments go before it, each one argument.
int32_t ShellRun(const QString& path, QString& arguments, int32_t windowStyle, const QStringList& leadingArguments = {});

// The window style a WinStyle value starts with: 0, 1, 2, 3, 4 and 6 as they
// are, every other value 1.
int32_t StartStyle(int32_t winStyle);

// The start from a record's Path (the AutoCAD and Mastercam openers, the
// test start): Path split once into program and arguments by the Windows
// rules; "$(FullFile)" (any case) in an argument becomes the document, an
// argument that is only the placeholder is left out when there is no
// document; the record's WinStyle by StartStyle. The task id; errors (a
// missing program: 53) reach the caller.
int32_t ProgramStart(const clsProgram& program, const QString& document);

} // namespace mdlShell
