#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>
#include <cstring>
#include <memory>

#include "host/JobHost.h"
#include "platform/ui/FormScript.h"

int main(int argc, char** argv) {
    // Add-ins and the main window show windows: a GUI application for them,
    // on the offscreen platform when there is no display; the other commands
    // are console work.
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--install") == 0) first = 3;
    const bool windows = first < argc && (std::strcmp(argv[first], "run") == 0 || std::strcmp(argv[first], "window") == 0);
    std::unique_ptr<QCoreApplication> app;
    if (windows) {
        ui::PreparePlatform("jobhost"); // the settings file is checked where the installation is read
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QTextStream out(stdout), err(stderr);
    int rc = host::JobHostMain(app->arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return rc;
}
