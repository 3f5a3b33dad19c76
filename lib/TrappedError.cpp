/*
 * Turns a caught exception into a number, description and source, then passes them either to the
 * configured trapped-error log or to an error box titled with the program, source and procedure.
 */
#include "lib/TrappedError.h"

#include <new>

#include "lib/mdlProperties.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"

namespace lib {

QString ProgramName() { return mdlProperties::GetExeName(); }

void ShowTrappedError(const std::exception& e, const QString& procedure, bool systemModal) {
    const QString program = ProgramName();
    // These defaults (51 and the what() text) stand for any exception that is neither an rt::Error
    // nor std::bad_alloc.
    int number = 51;
    QString description = QString::fromLocal8Bit(e.what());
    QString source;
    if (const auto* re = dynamic_cast<const rt::Error*>(&e)) {
        number = re->Number();
        description = re->Description();
        source = re->Source();
    } else if (dynamic_cast<const std::bad_alloc*>(&e)) {
        number = rt::errOutOfMemory;
        description = rt::DefaultDescription(number);
    }
    // An error raised without a source names the program, as the runtime's did.
    if (source.isEmpty()) source = program;
    // A set log callback replaces the box entirely, so systemModal has no effect then.
    if (const auto& log = mdlProperties::GetOptions().trappedErrorLog) {
        log(number, description, source, procedure);
        return;
    }
    rt::ShowErrorBox(number, description, rt::ErrorTitle(program, source, procedure), systemModal);
}

} // namespace lib
