// Mobrelle: links ODBC tables into a database file of the suite.
#include <QApplication>

#include "lib/mdlProperties.h"
#include "platform/rt/App.h"
#include "platform/ui/FormScript.h"
#include "utilities/mobrelle/Mobrelle.h"

int main(int argc, char** argv) {
    if (const int rc = ui::PreparePlatform("Mobrelle")) return rc;
    QApplication app(argc, argv);
    rt::App().title = QStringLiteral("Mobrelle");
    // the small-tool form: the settings folder is only computed
    mdlProperties::GetOptions().createSettingsFolder = false;
    ui::InstallPrompter();
    mobrelle::frmMobrelle form;
    form.ShowModal();
    return ui::ScriptExitCode(0);
}
