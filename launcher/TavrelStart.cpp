#include "launcher/TavrelStart.h"

#include <QApplication>
#include <QStringList>

#include "launcher/mdlMain.h"
#include "lib/mdlHelp.h"
#include "platform/rt/App.h"
#include "platform/rt/Prompter.h"
#include "platform/ui/QtPrompter.h"

namespace launcher {

void InstallSessionPrompter() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        rt::SetPrompter(nullptr); // the console prompter
    else
        ui::InstallQtPrompter();
}

int TavrelStart(int argc, char** argv) {
    // Without a display the windows render offscreen instead of ending the program.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallSessionPrompter();
    mdlHelp::InstallHelpKey();
    // The command line is the arguments joined by one blank.
    mdlMain::Main(app.arguments().mid(1).join(u' '));
    if (!ConfigurationRunning()) return 0;
    const int code = app.exec();
    EndConfigurationRun();
    return code;
}

} // namespace launcher
