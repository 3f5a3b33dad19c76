#pragma once
// The exit codes of the suite's programs, one table for all (README, "Exit
// codes"): 0 when the run did its work, else why it did not. jobhost's own
// codes are these; the status numbers of its add-ins lie below them.
namespace lib {

enum ExitCode : int {
    exitDone = 0,
    exitUsage = 64,        // the command line was refused (a switch missing or unusable)
    exitMissing = 65,      // something the run names or needs is not there: job, document, file, key, settings
    exitNoClass = 66,      // jobhost: the add-in's class cannot be created
    exitFailed = 67,       // the work failed, was refused or declined; a box said why
    exitScriptFailed = 68, // the window script failed (ui::exitScriptFailed)
    exitRunning = 69,      // another instance runs: this one ended at once
};

} // namespace lib
