#include "lib/TextFold.h"

#include <QChar>
#include <cstdint>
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

namespace {
inline char16_t foldUnit(QChar qc) {
    const char16_t c = qc.unicode();
    if (c < 0x80) return foldAscii(c);
    if (!qc.isSurrogate()) return qc.toCaseFolded().unicode();
    return 0xD800; // pairs are folded as pairs; they only add their place
}
inline size_t mix(size_t h, uint64_t w) {
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}
} // namespace

// Mixes the folded text four units at a time; ASCII runs (nearly every key)
// are folded as whole words, anything else unit by unit into the same word,
// so the hash depends on the folded units alone.
size_t KeyHash(QStringView s) {
    size_t h = 1469598103934665603ull ^ static_cast<size_t>(s.size());
    const QChar* p = s.data();
    const qsizetype n = s.size();
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if ((w & 0xFF80FF80FF80FF80ull) == 0) {
            // 'A'..'Z' get 0x20 added: units in 0x41..0x5A.
            const uint64_t fromA = w + 0x003F003F003F003Full; // bit 7 set from 'A' on
            const uint64_t pastZ = w + 0x0025002500250025ull; // bit 7 set past 'Z'
            w |= ((fromA & ~pastZ) & 0x0080008000800080ull) >> 2;
        } else {
            w = 0;
            for (int k = 0; k < 4; ++k) w |= uint64_t(foldUnit(p[i + k])) << (16 * k);
        }
        h = mix(h, w);
    }
    if (i < n) {
        uint64_t w = 0;
        for (int k = 0; i + k < n; ++k) w |= uint64_t(foldUnit(p[i + k])) << (16 * k);
        h = mix(h, w);
    }
    return h;
}

} // namespace lib
