// The dialog side of Oskrev, loaded only when its messages can be shown in
// dialogs (a display or a window script). Without one the program starts
// without the widget libraries, whose loading cost more than the release of
// a small job.
#include <QApplication>
#include <memory>

#include "platform/rt/Prompter.h"
#include "platform/ui/FormScript.h"

// The application object and the prompter of this module's runtime; the
// program answers its messages through that prompter.
extern "C" __attribute__((visibility("default"))) void* NcSuiteUiStart(int* argc, char** argv) {
    ui::PreparePlatform("Oskrev"); // the program checked its settings file before
    static QApplication* app = new QApplication(*argc, argv);
    (void)app;
    ui::InstallPrompter();
    return new std::shared_ptr<rt::Prompter>(rt::GetPrompter());
}

extern "C" __attribute__((visibility("default"))) int NcSuiteUiExitCode(int status) { return ui::ScriptExitCode(status); }
