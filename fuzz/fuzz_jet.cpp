// The Jet dialect translation: any statement text translates or is refused
// with an error, never crashes.
#include "FuzzKit.h"
#include "platform/dao/Dao.h"
#include "platform/rt/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzkit::Scratch();
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        dao::JetToSqlite(sql);
    } catch (const rt::Error&) {}
    return 0;
}
