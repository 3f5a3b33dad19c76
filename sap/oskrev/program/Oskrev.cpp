// Oskrev: releases a programmed job's NC files to an export folder, or
// confirms its finished production, as its command line says.
#include <QApplication>
#include <QCoreApplication>
#include <memory>

#include "lib/mdlProperties.h"
#include "platform/ui/FormScript.h"
#include "sap/oskrev/mdlOskrev.h"

int main(int argc, char** argv) {
    // Dialogs need a display (or a window script); else the console prompter
    // answers, so scripts can run it.
    const bool gui = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                     !qEnvironmentVariableIsEmpty("NCSUITE_UI_SCRIPT");
    ui::PrepareScriptPlatform();
    std::unique_ptr<QCoreApplication> app;
    if (gui)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    ui::InstallPrompter();
    mdlProperties::GetOptions().createSettingsFolder = false;
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    oskrev::Main(args.join(u' '));
    return ui::ScriptExitCode(0);
}
