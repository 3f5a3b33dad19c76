// Oskrev: releases a programmed job's NC files to an export folder, or
// confirms its finished production, as its command line says.
#include <dlfcn.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <memory>

#include "lib/mdlProperties.h"
#include "platform/fs/Platform.h"
#include "platform/rt/Prompter.h"
#include "sap/oskrev/mdlOskrev.h"

namespace {

// Dialogs need a display (or a window script); else the console prompter
// answers, so scripts can run it.
bool dialogsWanted() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("NCSUITE_UI_SCRIPT");
}

} // namespace

int main(int argc, char** argv) {
    if (const int rc = fs::CheckPlatformSettings("Oskrev")) return rc;
    std::unique_ptr<QCoreApplication> app;
    int (*exitCode)(int) = nullptr;
    if (dialogsWanted()) {
        const QString module =
            QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2) + QStringLiteral("/OskrevUi.so");
        void* h = dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_LOCAL);
        auto start = h ? reinterpret_cast<void* (*)(int*, char**)>(dlsym(h, "NcSuiteUiStart")) : nullptr;
        exitCode = h ? reinterpret_cast<int (*)(int)>(dlsym(h, "NcSuiteUiExitCode")) : nullptr;
        if (!start || !exitCode) {
            std::fprintf(stderr, "Oskrev: %s\n", dlerror());
            return 1;
        }
        // the module hands its prompter over in a box of ours to free
        const std::unique_ptr<std::shared_ptr<rt::Prompter>> prompter(
            static_cast<std::shared_ptr<rt::Prompter>*>(start(&argc, argv)));
        rt::SetPrompter(*prompter);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
        rt::SetPrompter(std::make_shared<rt::ConsolePrompter>());
    }
    mdlProperties::GetOptions().createSettingsFolder = false;
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const int status = oskrev::Main(args.join(u' '));
    return exitCode ? exitCode(status) : status;
}
