// Yorvane: sends a job's NC files to a machine target (/fn <job> [/f <file>]).
#include <QApplication>

#include "dnc/Yorvane/YorvaneMain.h"
#include "lib/ExitCodes.h"
#include "lib/mdlHelp.h"
#include "platform/ui/FormScript.h"

int main(int argc, char** argv) {
    if (const int rc = ui::PreparePlatform("Yorvane")) return rc;
    QApplication app(argc, argv);
    ui::InstallPrompter();
    mdlHelp::InstallHelpKey();
    // The command line is the arguments joined by one blank.
    const int& outcome = yorvane::Program().exitCode;
    if (!yorvane::Main(app.arguments().mid(1).join(u' ')))
        // The script was meant for the instance that runs.
        return outcome == lib::exitRunning ? outcome : ui::ScriptExitCode(outcome);
    const int code = ui::Exec();
    return ui::ScriptExitCode(code != 0 ? code : outcome);
}
