/*
 * Thin wrappers over the platform registry layer: single values and whole keys come back as
 * variants, with empty text for a missing value, and sub-key listing turns any failure into one
 * program error. The 64-bit read, byte reversal, environment expansion and the WOW64 test pass
 * straight through.
 */
#include "lib/mdlRegistry.h"

#include <exception>

#include "lib/TrappedError.h"
#include "platform/rt/Error.h"

namespace mdlRegistry {

namespace {
// The registry functions' name buffer holds 255 characters with the NUL.
constexpr int kMaxSubKeyName = 254;

rt::Variant valueOf(reg::Root root, const QString& subKey, const QString& valueName, reg::View view) {
    const std::optional<reg::Value> v = reg::GetValue(root, subKey, valueName, view);
    return v ? reg::ValueToVariant(*v) : rt::Variant(QString());
}
} // namespace

rt::Variant GetRegValue(reg::Root root, const QString& subKey, const QString& valueName, reg::View view) {
    return valueOf(root, subKey, valueName, view);
}

QList<QPair<QString, rt::Variant>> GetRegValues(reg::Root root, const QString& subKey, reg::View view) {
    QList<QPair<QString, rt::Variant>> out;
    for (const auto& [name, value] : reg::GetValues(root, subKey, view)) out.append({name, reg::ValueToVariant(value)});
    return out;
}

rt::Variant GetRegValue64(reg::Root root, const QString& subKey, const QString& valueName) {
    return valueOf(root, subKey, valueName, reg::View::Bits64);
}

bool GetRegSubKeys(reg::Root root, const QString& subKey, QStringList& names, int32_t& count, reg::View view) {
    // The outputs are reset first; when a failure is raised they hold the names listed up to then.
    count = 0;
    names.clear();
    try {
        for (const QString& name : reg::GetSubKeys(root, subKey, view)) {
            // Everything from the first NUL on is dropped before the length test.
            const qsizetype nul = name.indexOf(QChar(0));
            const QString cut = nul < 0 ? name : name.left(nul);
            // The first name over 254 characters ends the listing, so no later name is returned
            // either.
            if (cut.size() > kMaxSubKeyName) break;
            names << cut;
            ++count;
        }
    } catch (const rt::Error& e) {
        // Both error kinds are rethrown with the one number and source, keeping only the
        // description.
        throw rt::Error(kSubKeysError, e.Description(), lib::ProgramName() + QStringLiteral(".mdlRegistry"));
    } catch (const std::exception& e) {
        throw rt::Error(kSubKeysError, QString::fromLocal8Bit(e.what()), lib::ProgramName() + QStringLiteral(".mdlRegistry"));
    }
    return true;
}

int32_t ReverseBytes(int32_t value) { return reg::ReverseBytes(value); }

QString ExpandEnvStrings(const QString& text) { return reg::ExpandEnvStrings(text); }

} // namespace mdlRegistry

namespace mdlWin {
bool IsWow64() { return reg::DefaultViewIs32(); }
} // namespace mdlWin
