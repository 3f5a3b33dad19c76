#include "lib/mdlMain.h"

#include "lib/clsFso.h"
#include "lib/mdlProperties.h"
#include "platform/fs/Files.h"

namespace mdlMain {

namespace {
// Existence as the runtime's plain-file directory search sees it; a failing
// test counts as present, and Initialize then finds nothing to read.
bool plainFile(const QString& path) {
    try {
        return fs::PlainFileExists(path);
    } catch (...) { return true; }
}
} // namespace

void AddInStartUp(clsFso& fso, bool withManagerConfig) {
    if (withManagerConfig) {
        try {
            const QString cfg = mdlProperties::GetManagerConfigFile();
            if (plainFile(cfg)) fso.Initialize(cfg);
        } catch (...) {}
    }
    try {
        const QString own =
            fso.BuildPath(mdlProperties::GetComDocsAddInPath(), mdlProperties::GetExeName() + QStringLiteral(".ini"));
        if (plainFile(own)) fso.Initialize(own);
    } catch (...) {}
}

} // namespace mdlMain
