#pragma once
// Read-only registry access of the application links and of the programs
// that carry them. The view is the process's own unless given (a program
// that must read what a 32-bit program sees passes reg::View::Bits32).
#include <QString>
#include <QStringList>
#include <cstdint>

#include "platform/registry/Registry.h"
#include "platform/rt/Variant.h"

namespace mdlRegistry {

// The error GetRegSubKeys raises for any failure while it lists.
constexpr int32_t kSubKeysError = static_cast<int32_t>(0x800469AAu);

// The value by its type: text for REG_SZ and REG_MULTI_SZ (without the final
// NUL; a multi-string keeps the NULs between its items and one at its end),
// expanded text for REG_EXPAND_SZ, a 32-bit number for REG_DWORD and
// REG_DWORD_BIG_ENDIAN, a byte array for every other type; the empty text for
// a missing key or value. Other errors (a damaged registry file) reach the caller.
rt::Variant GetRegValue(reg::Root root, const QString& subKey, const QString& valueName, reg::View view = reg::View::Default);
// Every value of a key, each as GetRegValue gives it, in the key's order; a
// reader of many values of one key asks once. None for a missing key.
QList<QPair<QString, rt::Variant>> GetRegValues(reg::Root root, const QString& subKey, reg::View view = reg::View::Default);
// The same from the 64-bit view.
rt::Variant GetRegValue64(reg::Root root, const QString& subKey, const QString& valueName);
// The direct sub-keys in enumeration order and their number; a key that
// cannot be opened gives none. Always true; a failure while listing raises
// kSubKeysError with the source "<program>.mdlRegistry" and the description
// of what failed. A name longer than 254 characters ends the list before it.
bool GetRegSubKeys(reg::Root root, const QString& subKey, QStringList& names, int32_t& count,
                   reg::View view = reg::View::Default);
int32_t ReverseBytes(int32_t value);
QString ExpandEnvStrings(const QString& text);

} // namespace mdlRegistry

namespace mdlWin {
// True when the program plays a 32-bit process on a 64-bit system (the
// registry's [Registry] ProcessBits=32).
bool IsWow64();
} // namespace mdlWin
