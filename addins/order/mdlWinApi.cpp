/*
 * Calls the order generator library. It resolves the library's absolute path in the add-in's
 * install folder, loads it, looks up generate and calls it once with the ANSI description path and
 * 0. Library unloads it on scope exit, also when a raise leaves the try block. Every raise is
 * caught and turned into the error box.
 */
#include "addins/order/mdlWinApi.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <vector>

#include "lib/TrappedError.h"
#include "lib/mdlProperties.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace Brekkon::mdlWinApi {

namespace {

using GenerateFn = int (*)(char*, int32_t);
const QString kSrc = QStringLiteral("mdlWinApi");

struct Library {
    void* handle = nullptr;
    ~Library() {
        if (handle) ::dlclose(handle);
    }
};

QString dlText() {
    const char* e = ::dlerror();
    return e ? QString::fromLocal8Bit(e) : QString();
}

} // namespace

bool RunGenerate(const QString& sOrderFile, bool* boxShown) {
    if (boxShown) *boxShown = false;
    try {
        const QString folder = fs::HostPath(mdlProperties::GetAddInPath());
        const QString file = QDir(folder).filePath(QString::fromLatin1(kGeneratorLibrary));
        // Only an absolute path: a bare name would go through the library search.
        if (folder.isEmpty() || !QDir::isAbsolutePath(file) || !QFileInfo(file).isFile())
            rt::Raise(rt::errFileNotFound, QStringLiteral("File not found: %1").arg(file), kSrc);
        Library lib;
        ::dlerror();
        // dlerror() is cleared just before this call, so dlText reports this load's error and not
        // an earlier one.
        lib.handle = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!lib.handle) rt::Raise(48, QStringLiteral("Error in loading DLL %1: %2").arg(file, dlText()), kSrc);
        auto fn = reinterpret_cast<GenerateFn>(::dlsym(lib.handle, "generate"));
        if (!fn) rt::Raise(453, QStringLiteral("Can't find DLL entry point generate in %1").arg(file), kSrc);
        QByteArray ansi = rt::ToAnsi(sOrderFile);
        // generate takes a writable char*, so the bytes and their closing NUL are copied into a
        // buffer of its own.
        std::vector<char> arg(ansi.constData(), ansi.constData() + ansi.size() + 1);
        const int result = fn(arg.data(), 0);
        // Only the low 16 bits count: a result of 65536 gives false, 65537 gives true.
        return (static_cast<uint32_t>(result) & 0xFFFFu) != 0;
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, QStringLiteral("RunGenerate"));
        if (boxShown) *boxShown = true;
        return false;
    }
}

} // namespace Brekkon::mdlWinApi
