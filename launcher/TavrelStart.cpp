#include "launcher/TavrelStart.h"

#include <QApplication>
#include <QStringList>

#include "launcher/Links.h"
#include "launcher/frmMain.h"
#include "launcher/mdlMain.h"
#include "lib/ExitCodes.h"
#include "lib/mdlHelp.h"
#include "platform/rt/App.h"
#include "platform/rt/Prompter.h"
#include "platform/ui/FormScript.h"

namespace launcher {

void InstallSessionPrompter() { ui::InstallPrompter(); }

int TavrelStart(int argc, char** argv) {
    if (const int rc = ui::PreparePlatform("Tavrel")) return rc;
    QApplication app(argc, argv);
    InstallSessionPrompter();
    mdlHelp::InstallHelpKey();
    InstallLinks();
    InstallConfigurationWindow();
    // The command line is the arguments joined by one blank.
    const int status = mdlMain::Main(app.arguments().mid(1).join(u' '));
    if (!ConfigurationRunning()) {
        ReleaseConfigurationWindow();
        // The script was meant for the instance that runs.
        return status == lib::exitRunning ? status : ui::ScriptExitCode(status);
    }
    const int code = ui::Exec();
    EndConfigurationRun();
    ReleaseConfigurationWindow();
    return ui::ScriptExitCode(code);
}

} // namespace launcher
