#pragma once
// The error box of a procedure that traps its errors: number, line break,
// description; titled "<program> / <source> / <procedure>". A program that
// runs unattended logs it instead (mdlProperties::Options::trappedErrorLog).
#include <QString>
#include <exception>

namespace lib {

void ShowTrappedError(const std::exception& e, const QString& procedure, bool systemModal = false);
// The running program's (or add-in's) name for titles and file names.
QString ProgramName();

} // namespace lib
