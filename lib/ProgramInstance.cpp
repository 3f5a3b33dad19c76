#include "lib/ProgramInstance.h"

#include "lib/ExitCodes.h"
#include "platform/process/Process.h"
#include "platform/ui/FormScript.h"

namespace lib {

static_assert(exitScriptFailed == ui::exitScriptFailed);

bool TakeProgramInstance(proc::SingleInstance& instance, const QString& program) {
    if (instance.Acquire()) return true;
    // A script's run would otherwise end without a word on why nothing happened.
    const qint64 pid = instance.HolderPid();
    ui::ScriptNote(pid > 0 ? QStringLiteral("%1 is already running (process %2)").arg(program).arg(pid)
                           : QStringLiteral("%1 is already running").arg(program));
    return false;
}

} // namespace lib
