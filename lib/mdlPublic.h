#pragma once
// Text helpers used on database values and file names.
#include <QString>

#include "platform/rt/Collection.h"
#include "platform/rt/Variant.h"

namespace mdlPublic {

// Default when Value is Null, else Value unchanged (type kept).
rt::Variant Nz(const rt::Variant& Value, const rt::Variant& Default = QString());
// Without leading backslashes (a leading "\\" of a network path stays; a
// leading "/" of a host path is never removed) and without trailing
// separators.
QString StripBackslashes(const QString& Text);
// Trimmed; each of \ / : * ? " < > | replaced by "Chr(<code>)".
QString EncodeFileName(const QString& Text);
// EncodeFileName for a value that becomes one path component: a whole "."
// or ".." is encoded too, so the value cannot leave its base folder.
QString EncodeFileNameComponent(const QString& Text);

// The key case rule: [MARBRIN] KeyValueUpperAndLowerCase of the settings
// file, as a whole number (leading number, half to even): 1 gives the key in
// upper case, 2 in lower case, anything else (also a missing value) the key
// unchanged. Errors (overflow) reach the caller.
QString ConvertKeyValueCase(const QString& Key, const QString& CfgFile);

// True when the collection holds an item under the key (without regard to
// case); never fails.
bool CollectionItemExists(const rt::Collection& Collection, const QString& Key) noexcept;

} // namespace mdlPublic
