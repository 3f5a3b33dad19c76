// REGEDIT4 files: any file parses or is refused with an error; what parses
// writes out as text that parses to the same text again.
#include "FuzzKit.h"
#include "platform/registry/Registry.h"
#include "platform/rt/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzkit::Scratch();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        reg::Hive h = reg::Hive::Parse(bytes, QStringLiteral("fuzz.reg"));
        const QByteArray text = h.ToText();
        reg::Hive again = reg::Hive::Parse(text, QStringLiteral("again.reg"));
        fuzzkit::Check(again.ToText() == text);
        h.SubKeys(reg::Root::LocalMachine, QStringLiteral("SOFTWARE"));
        h.SetValue(reg::Root::CurrentUser, QStringLiteral("Software\\Fuzz"), QStringLiteral("v"), reg::DwordValue(7));
        fuzzkit::Check(
            reg::ValueDword(*h.GetValue(reg::Root::CurrentUser, QStringLiteral("Software\\Fuzz"), QStringLiteral("v"))) == 7);
    } catch (const rt::Error&) {}
    return 0;
}
