// Resource-text files in any encoding: load, look up and format without harm.
#include "FuzzKit.h"
#include "lib/clsResStrs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString file = fuzzkit::WriteInput(QStringLiteral("Fuzz.044"), data, size);
    clsResStrs r;
    if (!r.Load(file)) return 0;
    int n = 0;
    QStringList keys;
    for (const auto& e : r) {
        if (++n > 8) break;
        keys << e.Key();
    }
    for (const QString& k : keys) r.Msg(k, QStringLiteral("a"), 2, QStringLiteral("/1"));
    r.Item(QStringLiteral("MSG(Missing)"));
    return 0;
}
