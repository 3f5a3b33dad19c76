#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>
#include <memory>

#include "host/JobHost.h"

int main(int argc, char** argv) {
    // Add-ins show modal windows: a GUI application when there is a display
    // (or a chosen Qt platform such as offscreen), else a console one.
    std::unique_ptr<QCoreApplication> app;
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
        qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QTextStream out(stdout), err(stderr);
    int rc = host::JobHostMain(app->arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return rc;
}
