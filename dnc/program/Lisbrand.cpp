// Lisbrand: copies one NC file of a job into an offload folder and stamps the
// job's DNC date, or ("/RenameFiles") renames the marked machines' optimised
// NC files.
#include <QApplication>

#include "dnc/Lisbrand/Lisbrand.h"
#include "platform/ui/FormScript.h"

int main(int argc, char** argv) {
    if (const int rc = ui::PreparePlatform("Lisbrand")) return rc;
    QApplication app(argc, argv);
    ui::InstallPrompter();
    return ui::ScriptExitCode(lisbrand::Main(app.arguments().mid(1).join(u' ')));
}
