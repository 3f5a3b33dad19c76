#pragma once
// Decimal digit strings of any length: an optional leading "-" and digits.
// Canonical form: no leading zeros, zero as "0", never "-0".
#include <QString>

namespace mdlArithmeticBigNumbers {

// The first (len(mask) - len(value)) characters of mask, then value; value
// alone when it is longer than mask.
QString BigNumbersPadLeft(const QString& sValue, const QString& sMask);
// Digits kept (leading zeros dropped), one "-" only as the first kept
// character, everything else dropped; "" and "-" give "0".
QString BigNumbersNormalize(const QString& sValue);
QString BigNumbersAbs(const QString& sValue);
int BigNumbersSign(const QString& sValue); // -1 or 1
// Canonical operands: 0 equal, 1 a greater, 2 b greater. A non-digit where
// a digit belongs raises error 13.
int BigNumbersCompare(const QString& a, const QString& b);
// The canonical sum; error 13 for a non-digit.
QString BigNumbersAdd(const QString& a, const QString& b);

} // namespace mdlArithmeticBigNumbers
