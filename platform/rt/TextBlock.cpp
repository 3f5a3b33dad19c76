#include "platform/rt/TextBlock.h"

#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

static_assert(QT_VERSION_MAJOR == 6, "texts share a block through Qt 6's array data (a header with its own data pointer)");

namespace rt {

namespace {
// References taken at once; what is left over goes back with the block.
constexpr int kRefBatch = 1024;
} // namespace

bool TextBlock::widen(const char* s, qsizetype n, char16_t* out) {
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        if (_mm_movemask_epi8(v)) return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
    }
#endif
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) return false;
        out[i] = c;
    }
    return true;
}

void TextBlock::drop() {
    // The block's own reference and the spare ones: the texts made keep theirs.
    if (d_ && d_->ref_.fetchAndSubOrdered(spare_ + 1) == spare_ + 1) QTypedArrayData<char16_t>::deallocate(d_);
    d_ = nullptr;
    begin_ = at_ = nullptr;
    left_ = 0;
    spare_ = 0;
}

bool TextBlock::fits(const char* s, qsizetype n) {
    if (n > kLongest) return false;
    unsigned char high = 0;
    for (qsizetype i = 0; i < n; ++i) high |= static_cast<unsigned char>(s[i]);
    return high < 0x80;
}

bool TextBlock::owns(const QString& text) const {
    // While the block is held no text of it can change in place (each is
    // shared), so characters inside it are one of its texts.
    const auto p = reinterpret_cast<std::uintptr_t>(text.constData()), from = reinterpret_cast<std::uintptr_t>(begin_);
    return d_ && !text.isEmpty() && p >= from && p - from < kBlockChars * sizeof(char16_t);
}

void TextBlock::takeReferences() {
    d_->ref_.fetchAndAddRelaxed(kRefBatch);
    spare_ += kRefBatch;
}

QString TextBlock::fromUtf8Slow(const char* s, qsizetype len) {
    if (len <= 0) return QString();
    // Too long, or not ASCII although the block had room.
    if (len > kLongest || len < left_) return QString::fromUtf8(s, len);
    drop();
    auto [d, data] = QTypedArrayData<char16_t>::allocate(kBlockChars);
    if (!d) return QString::fromUtf8(s, len); // the allocator's own failure path
    // Nobody else sees the block yet: its references are set, not counted up.
    d->ref_.storeRelaxed(1 + kRefBatch);
    spare_ = kRefBatch;
    d_ = d;
    begin_ = at_ = data;
    left_ = kBlockChars;
    // Room now: the short path makes it (or comes back here for a text that is not ASCII).
    return FromUtf8(s, static_cast<size_t>(len));
}

QString TextBlock::Repeat(QString& kept, const char* s, size_t n) {
    if (!owns(kept)) {
        // A text of its own (not ASCII, or long) is shared as any text is.
        if (!kept.isEmpty() && !fits(s, static_cast<qsizetype>(n))) return kept;
        kept = FromUtf8(s, n);
        if (!owns(kept)) return kept;
    }
    return share(reinterpret_cast<const char16_t*>(kept.constData()), kept.size());
}

} // namespace rt
