#include "lib/TextFold.h"

#include <QChar>
#include <cstring>

namespace lib {

namespace {
inline char16_t foldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
} // namespace

int KeyCompare(QStringView a, QStringView b) {
    const qsizetype n = a.size() < b.size() ? a.size() : b.size();
    const QChar* pa = a.data();
    const QChar* pb = b.data();
    qsizetype i = 0;
    // Keys share long prefixes in the same letter case: skip them 4 units at a time.
    while (i + 4 <= n && std::memcmp(pa + i, pb + i, 8) == 0) i += 4;
    for (; i < n; ++i) {
        const char16_t ca = pa[i].unicode(), cb = pb[i].unicode();
        if (ca >= 0x80 || cb >= 0x80) {
            const int r = a.mid(i).compare(b.mid(i), Qt::CaseInsensitive);
            return r < 0 ? -1 : r > 0 ? 1 : 0;
        }
        const char16_t fa = foldAscii(ca), fb = foldAscii(cb);
        if (fa != fb) return fa < fb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

size_t KeyHash(QStringView s) {
    size_t h = 1469598103934665603ull;
    for (QChar qc : s) {
        char16_t c = qc.unicode();
        if (c < 0x80)
            c = foldAscii(c);
        else if (!qc.isSurrogate())
            c = qc.toCaseFolded().unicode();
        else
            c = 0xD800; // pairs are folded as pairs; they only add their place
        h = (h ^ c) * 1099511628211ull;
    }
    return h;
}

} // namespace lib
