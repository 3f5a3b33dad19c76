// Ulvenor: consolidates the Torvo machines of the registry and of the job
// database in one tree and writes them back to MACHINE.
#include <QApplication>

#include "lib/mdlHelp.h"
#include "machines/Ulvenor.h"
#include "machines/frmMain.h"
#include "platform/ui/FormScript.h"

int main(int argc, char** argv) {
    if (const int rc = ui::PreparePlatform("Ulvenor")) return rc;
    QApplication app(argc, argv);
    ui::InstallPrompter();
    mdlHelp::InstallHelpKey();
    machines::UseProgramOptions();
    machines::frmMain form;
    form.ShowModeless();
    QObject::connect(&form, &QObject::destroyed, &app, &QApplication::quit);
    app.setQuitOnLastWindowClosed(true);
    const int code = ui::Exec();
    return ui::ScriptExitCode(code);
}
