// Quarnel: opens a file in its application by keystrokes.
#include <QCoreApplication>
#include <QStringList>

#include "lib/mdlProperties.h"
#include "platform/fs/Platform.h"
#include "platform/rt/App.h"
#include "utilities/quarnel/Quarnel.h"

int main(int argc, char** argv) {
    if (const int rc = fs::CheckPlatformSettings("Quarnel")) return rc;
    QCoreApplication app(argc, argv);
    rt::App().title = QStringLiteral("Quarnel");
    // the small-tool form: the settings folder is only computed
    mdlProperties::GetOptions().createSettingsFolder = false;
    QStringList args = app.arguments();
    args.removeFirst();
    return quarnel::Run(args.join(u' '));
}
