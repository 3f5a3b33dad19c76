#pragma once
// Small helpers of the add-ins: bit tests of flag words, array items as
// text, and making sure the folder of a file path exists.
#include <QString>
#include <cstdint>

#include "platform/rt/Variant.h"

namespace mdlPublic {

// How IsBitSet answers a flag of 0 or less or a negative value.
enum class BitArgs { Raise, False };

// True when Flag is a power of two 2^n and bit n of Value is set. Value 0
// gives False; a Flag <= 0 or a negative Value raises error 5 (Raise) or
// gives False.
bool IsBitSet(int32_t Value, int32_t Flag, BitArgs bad = BitArgs::Raise);
// ln(x) / ln(2); error 5 for x <= 0.
double Log2(double x);
// Element Index of an array as text; "" for no array or an index outside it.
QString ArrayItem(const rt::Variant& Values, int32_t Index);
// Creates the folder of a path with every missing level: a last part with
// an extension counts as a file name. Double quotes are dropped. False for
// an empty path, else True; file service errors reach the caller.
bool CreatePath(const QString& Path);

} // namespace mdlPublic
