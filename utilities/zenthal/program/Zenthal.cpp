// Zenthal: layout save and restore, driven by its command line.
#include <QCoreApplication>
#include <QStringList>

#include "lib/mdlProperties.h"
#include "platform/fs/Platform.h"
#include "platform/rt/App.h"
#include "utilities/zenthal/Zenthal.h"

int main(int argc, char** argv) {
    if (const int rc = fs::CheckPlatformSettings("Zenthal")) return rc;
    QCoreApplication app(argc, argv);
    rt::App().title = QStringLiteral("Zenthal");
    // the small-tool form: the settings folder is only computed
    mdlProperties::GetOptions().createSettingsFolder = false;
    QStringList args = app.arguments();
    args.removeFirst();
    return zenthal::Run(args.join(u' '));
}
