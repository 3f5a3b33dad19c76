#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>
#include <cstring>
#include <memory>

#include "host/JobHost.h"
#include "platform/ui/FormScript.h"

int main(int argc, char** argv) {
    // Add-ins show modal windows: a GUI application when there is a display
    // (or a chosen Qt platform such as offscreen), else a console one.
    // A window script plays windows without a person: offscreen when there is no display.
    bool uiOption = false;
    for (int i = 1; i < argc; ++i) uiOption = uiOption || std::strcmp(argv[i], "--ui") == 0;
    ui::PrepareScriptPlatform(uiOption);
    bool display = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    std::unique_ptr<QCoreApplication> app;
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || display)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QTextStream out(stdout), err(stderr);
    int rc = host::JobHostMain(app->arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return rc;
}
