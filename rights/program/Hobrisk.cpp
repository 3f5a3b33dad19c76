// Hobrisk: the rights administration of the suite.
#include <QApplication>

#include "lib/ExitCodes.h"
#include "platform/ui/FormScript.h"
#include "rights/Hobrisk.h"
#include "rights/frmMain.h"

int main(int argc, char** argv) {
    if (const int rc = ui::PreparePlatform("Hobrisk")) return rc;
    QApplication app(argc, argv);
    ui::InstallPrompter();
    rights::UseProgramOptions();
    rights::Program program;
    if (!rights::Main(QApplication::arguments().mid(1), program))
        // The script was meant for the instance that runs.
        return program.exitCode == lib::exitRunning ? program.exitCode : ui::ScriptExitCode(program.exitCode);
    QObject::connect(program.form.get(), &QObject::destroyed, &app, &QApplication::quit);
    app.setQuitOnLastWindowClosed(true);
    return ui::ScriptExitCode(ui::Exec());
}
