// Lisbrand: copies one NC file of a job into an offload folder and stamps the
// job's DNC date, or ("/RenameFiles") renames the marked machines' optimised
// NC files.
#include <QApplication>

#include "dnc/Lisbrand/Lisbrand.h"
#include "platform/ui/FormScript.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::PrepareScriptPlatform();
    QApplication app(argc, argv);
    ui::InstallPrompter();
    return ui::ScriptExitCode(lisbrand::Main(app.arguments().mid(1).join(u' ')));
}
