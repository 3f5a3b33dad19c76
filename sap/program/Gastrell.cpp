// Gastrell: imports the ready SAP orders of the watched folders as jobs, has
// Torvo program them and ends by itself.
#include <QApplication>

#include "lib/ExitCodes.h"
#include "platform/ui/FormScript.h"
#include "sap/frmMain.h"

int main(int argc, char** argv) {
    if (const int rc = ui::PreparePlatform("Gastrell")) return rc;
    QApplication app(argc, argv);
    ui::InstallPrompter();
    gastrell::StartProgram();
    auto* form = new gastrell::frmMain;
    form->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(form, &QObject::destroyed, &app, &QApplication::quit);
    // Unloading only hides the window, which ends no event loop.
    int status = lib::exitDone;
    QObject::connect(form, &gastrell::frmMain::Ended, &app, [&status, form] { status = form->ExitCode(); });
    QObject::connect(form, &gastrell::frmMain::Ended, &app, &QApplication::quit, Qt::QueuedConnection);
    form->ShowModeless();
    const int code = ui::Exec();
    // The script was meant for the instance that runs.
    if (status == lib::exitRunning) return status;
    return ui::ScriptExitCode(code != 0 ? code : status);
}
