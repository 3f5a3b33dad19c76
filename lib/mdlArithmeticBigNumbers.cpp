/*
 * Arithmetic on signed decimal digit strings. Normalize brings free text into canonical form, and
 * Sign and Abs split a value into sign and magnitude. Compare orders canonical values first by
 * sign and then by magnitude. Add pads both magnitudes with zeros to one length, adds or subtracts
 * them digit by digit, and normalizes the result.
 */
#include "lib/mdlArithmeticBigNumbers.h"

#include "platform/rt/Error.h"

namespace mdlArithmeticBigNumbers {

namespace {

// Maps '0'..'9' to 0..9; any other character raises type mismatch, which is how Compare and Add
// reject stray characters.
int digit(QChar c) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
        rt::Raise(rt::errTypeMismatch, QStringLiteral("Type mismatch"), QStringLiteral("mdlArithmeticBigNumbers"));
    return c.unicode() - '0';
}

// Magnitudes of equal length or not, digits only: 1 a greater, 2 b, 0 equal.
int compareMagnitude(const QString& a, const QString& b) {
    // Length alone decides only because canonical magnitudes carry no leading zeros; equal lengths
    // are decided by the first differing digit.
    if (a.size() != b.size()) return a.size() > b.size() ? 1 : 2;
    for (int i = 0; i < a.size(); ++i) {
        int da = digit(a[i]), db = digit(b[i]);
        if (da != db) return da > db ? 1 : 2;
    }
    return 0;
}

} // namespace

QString BigNumbersPadLeft(const QString& sValue, const QString& sMask) {
    // PadLeft("7", "000") gives "00" + "7" = "007".
    if (sValue.size() <= sMask.size()) return sMask.left(sMask.size() - sValue.size()) + sValue;
    return sValue;
}

QString BigNumbersNormalize(const QString& sValue) {
    QString r;
    for (QChar c : sValue) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            // Zeros before the first nonzero digit are dropped, also right after a leading "-":
            // "0-012x3" gives "-123".
            if (c == QLatin1Char('0') && (r.isEmpty() || r == QLatin1String("-"))) continue;
            r += c;
        } else if (c == QLatin1Char('-') && r.isEmpty()) {
            r += c;
        }
    }
    if (r.isEmpty() || r == QLatin1String("-")) return QStringLiteral("0");
    return r;
}

QString BigNumbersAbs(const QString& sValue) { return sValue.startsWith(QLatin1Char('-')) ? sValue.mid(1) : sValue; }

int BigNumbersSign(const QString& sValue) { return sValue.startsWith(QLatin1Char('-')) ? -1 : 1; }

int BigNumbersCompare(const QString& a, const QString& b) {
    if (a == b) return 0;
    int sa = BigNumbersSign(a), sb = BigNumbersSign(b);
    if (sa != sb) return sa > sb ? 1 : 2;
    int m = compareMagnitude(BigNumbersAbs(a), BigNumbersAbs(b));
    if (m == 0) return 0;
    // For two negatives the larger magnitude is the smaller number, so the answer is swapped.
    if (sa > 0) return m;
    return m == 1 ? 2 : 1;
}

QString BigNumbersAdd(const QString& a, const QString& b) {
    const int sa = BigNumbersSign(a), sb = BigNumbersSign(b);
    QString ma = BigNumbersAbs(a), mb = BigNumbersAbs(b);
    const int sign = BigNumbersCompare(ma, mb) == 1 ? sa : sb;
    const qsizetype n = std::max(ma.size(), mb.size());
    const QString zeros(n, QLatin1Char('0'));
    ma = BigNumbersPadLeft(ma, zeros);
    mb = BigNumbersPadLeft(mb, zeros);
    QString r(n + 1, QLatin1Char('0'));
    if (sa == sb) {
        int carry = 0;
        for (qsizetype i = n - 1; i >= 0; --i) {
            int s = digit(ma[i]) + digit(mb[i]) + carry;
            carry = s > 9 ? 1 : 0;
            r[i + 1] = QChar('0' + (s > 9 ? s - 10 : s));
        }
        r[0] = QChar('0' + carry);
    } else {
        // Both strings now have length n, so string comparison orders them as numbers and the
        // larger minus the smaller ends without a borrow. For example, Add("-5","12") computes
        // "12" - "05", giving "007", takes its sign from b, and returns "7".
        const QString& big = ma >= mb ? ma : mb;
        const QString& small = ma >= mb ? mb : ma;
        int borrow = 0;
        for (qsizetype i = n - 1; i >= 0; --i) {
            int d = digit(big[i]) - digit(small[i]) - borrow;
            borrow = d < 0 ? 1 : 0;
            r[i + 1] = QChar('0' + (d < 0 ? d + 10 : d));
        }
    }
    if (sign == -1) r.prepend(QLatin1Char('-'));
    return BigNumbersNormalize(r);
}

} // namespace mdlArithmeticBigNumbers
