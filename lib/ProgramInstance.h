#pragma once
// The one instance of a program per user, as the programs take it at start.
#include <QString>

namespace proc {
class SingleInstance;
}

namespace lib {

// True when this process now holds the instance. False when another process
// holds it: the program then ends silently with lib::exitRunning, and only a
// window script's log names the running process. A lock folder that cannot
// serve raises (proc::SingleInstance).
bool TakeProgramInstance(proc::SingleInstance& instance, const QString& program);

} // namespace lib
