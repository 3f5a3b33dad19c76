#include "compare/CompareEngine.h"

#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/rt/Text.h"

namespace dostwin {

namespace {

static_assert(sizeof(Row) == 8);

// ---- characters of the three forms -------------------------------------------

// Windows-1252 as rt::FromAnsi reads it: one UTF-16 unit a byte.
std::array<char16_t, 256> makeAnsiChars() {
    std::array<char16_t, 256> t{};
    QByteArray all(256, '\0');
    for (int b = 0; b < 256; ++b) all[b] = char(b);
    const QString s = rt::FromAnsi(all);
    for (int b = 0; b < 256; ++b) t[size_t(b)] = s[b].unicode();
    return t;
}
const std::array<char16_t, 256> kAnsiChars = makeAnsiChars();

// The compare form of a character when case does not count: ASCII letters
// lowered, others as QChar::toLower gives them where that keeps the number
// of UTF-16 units (a letter beyond 16 bits lowered as its code point).
inline char32_t foldChar(char32_t c) {
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? c + 32 : c;
    const char32_t u = QChar::toLower(c);
    return QChar::requiresSurrogates(c) == QChar::requiresSurrogates(u) ? u : c;
}

// The compare form of each Windows-1252 byte's character.
std::array<char32_t, 256> makeAnsiFolds() {
    std::array<char32_t, 256> t{};
    for (size_t b = 0; b < 256; ++b) t[b] = foldChar(kAnsiChars[b]);
    return t;
}
const std::array<char32_t, 256> kAnsiFolds = makeAnsiFolds();

// The same for one unit of a UTF-16 text; a surrogate pair is lowered as
// its code point.
inline char16_t foldUnit(const char16_t* p, qsizetype n, qsizetype i) {
    const char16_t c = p[i];
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
        const char32_t u = QChar::toLower(QChar::surrogateToUcs4(c, p[i + 1]));
        return QChar::requiresSurrogates(u) ? QChar::highSurrogate(u) : c;
    }
    if (QChar::isLowSurrogate(c) && i > 0 && QChar::isHighSurrogate(p[i - 1])) {
        const char32_t u = QChar::toLower(QChar::surrogateToUcs4(p[i - 1], c));
        return QChar::requiresSurrogates(u) ? QChar::lowSurrogate(u) : c;
    }
    const char32_t u = QChar::toLower(char32_t(c));
    return QChar::requiresSurrogates(u) ? c : char16_t(u);
}

// A stretch of a pane's text or bytes: n units of its form.
struct View {
    const void* p = nullptr;
    int32_t n = 0;
    TextForm form = TextForm::Utf16;

    int unit() const { return form == TextForm::Utf16 ? 2 : 1; }
    const uint8_t* b() const { return static_cast<const uint8_t*>(p); }
    const char16_t* u() const { return static_cast<const char16_t*>(p); }
    // The unit at i as a number (a byte or a UTF-16 unit).
    uint32_t at(int32_t i) const { return form == TextForm::Utf16 ? u()[i] : b()[i]; }
    View mid(int32_t from) const { return View{static_cast<const char*>(p) + size_t(from) * size_t(unit()), n - from, form}; }
    View left(int32_t len) const { return View{p, len, form}; }
};

// The characters of a view one by one: code points, a lone surrogate of a
// UTF-16 text as itself (the UTF-8 of a pane is valid).
struct Chars {
    View v;
    int32_t i = 0;
    bool next(char32_t& c) {
        if (i >= v.n) return false;
        switch (v.form) {
        case TextForm::Ansi: c = kAnsiChars[v.b()[i++]]; return true;
        case TextForm::Utf16: {
            const char16_t* u = v.u();
            c = u[i++];
            if (QChar::isHighSurrogate(c) && i < v.n && QChar::isLowSurrogate(u[i]))
                c = QChar::surrogateToUcs4(char16_t(c), u[i++]);
            return true;
        }
        case TextForm::Utf8: {
            const uint8_t* b = v.b();
            const uint8_t x = b[i++];
            if (x < 0x80) {
                c = x;
            } else if (x < 0xE0) {
                c = char32_t(x & 0x1F) << 6 | (b[i] & 0x3F);
                i += 1;
            } else if (x < 0xF0) {
                c = char32_t(x & 0x0F) << 12 | char32_t(b[i] & 0x3F) << 6 | (b[i + 1] & 0x3F);
                i += 2;
            } else {
                c = char32_t(x & 0x07) << 18 | char32_t(b[i] & 0x3F) << 12 | char32_t(b[i + 1] & 0x3F) << 6 | (b[i + 2] & 0x3F);
                i += 3;
            }
            return true;
        }
        }
        return false;
    }
};

// UTF-16 units of a UTF-8 stretch: one a character, two beyond 16 bits.
int32_t utf16Length(const uint8_t* b, int32_t n) {
    int32_t units = 0;
    for (int32_t i = 0; i < n; ++i) units += (b[i] & 0xC0) != 0x80 ? (b[i] >= 0xF0 ? 2 : 1) : 0;
    return units;
}

View trimBlanks(View s) {
    int32_t b = 0, e = s.n;
    if (s.form == TextForm::Utf16) {
        const char16_t* p = s.u();
        while (b < e && p[b] == u' ') ++b;
        while (e > b && p[e - 1] == u' ') --e;
    } else {
        const uint8_t* p = s.b();
        while (b < e && p[b] == ' ') ++b;
        while (e > b && p[e - 1] == ' ') --e;
    }
    return s.mid(b).left(e - b);
}

// True when the view begins with the header's UTF-16 units.
bool startsWith(View line, QStringView header) {
    if (line.form == TextForm::Utf16) return QStringView(line.u(), line.n).startsWith(header);
    Chars c{line};
    qsizetype j = 0;
    char32_t x = 0;
    while (j < header.size()) {
        if (!c.next(x)) return false;
        if (QChar::requiresSurrogates(x)) {
            if (header[j++] != QChar(QChar::highSurrogate(x))) return false;
            if (j < header.size() && header[j++] != QChar(QChar::lowSurrogate(x))) return false;
        } else if (header[j++] != QChar(char16_t(x))) {
            return false;
        }
    }
    return true;
}

// The view without its first k UTF-16 units (all when it has fewer).
View dropUnits(View v, qsizetype k) {
    if (v.form != TextForm::Utf8) return v.mid(int32_t(std::min<qsizetype>(k, v.n)));
    Chars c{v};
    char32_t x = 0;
    for (qsizetype dropped = 0; dropped < k && c.next(x);) dropped += QChar::requiresSurrogates(x) ? 2 : 1;
    return v.mid(c.i);
}

View stripBlockNumber(View line, QStringView header) {
    View t = trimBlanks(line);
    if (t.n == 0) return t;
    if (!header.isEmpty() && startsWith(line, header)) t = dropUnits(t, header.size());
    for (int i = 0; i < 99 && t.n > 1 && t.at(0) >= u'0' && t.at(0) <= u'9'; ++i) t = t.mid(1);
    return t;
}

// A line's compare form: its text, compared with or without case. Folding
// while comparing, instead of keeping a lowered copy of both files, saves a
// copy of and a pass over each file: most lines are equal as they stand, and
// lines of two files of the same form are equal when their bytes are.
struct Key {
    View v;
    bool fold = false;
    bool operator==(const Key& o) const {
        if (v.form == o.v.form) {
            if (v.n == o.v.n && std::memcmp(v.p, o.v.p, size_t(v.n) * size_t(v.unit())) == 0) return true;
            if (!fold) return false;
            if (v.form == TextForm::Ansi) {
                if (v.n != o.v.n) return false;
                const uint8_t *a = v.b(), *b = o.v.b();
                for (int32_t i = 0; i < v.n; ++i)
                    if (a[i] != b[i] && kAnsiFolds[a[i]] != kAnsiFolds[b[i]]) return false;
                return true;
            }
            if (v.form == TextForm::Utf16) {
                if (v.n != o.v.n) return false;
                const char16_t *a = v.u(), *b = o.v.u();
                for (int32_t i = 0; i < v.n; ++i)
                    if (a[i] != b[i] && foldUnit(a, v.n, i) != foldUnit(b, v.n, i)) return false;
                return true;
            }
        }
        // Lines of files of two forms, or UTF-8 without case: character by character.
        Chars a{v}, b{o.v};
        char32_t x = 0, y = 0;
        for (;;) {
            const bool ha = a.next(x), hb = b.next(y);
            if (ha != hb) return false;
            if (!ha) return true;
            if (x != y && (!fold || foldChar(x) != foldChar(y))) return false;
        }
    }
    bool operator!=(const Key& o) const { return !(*this == o); }
};

uint32_t hashOf(const Key& k) {
    uint64_t h = 1469598103934665603ull;
    if (k.v.form == TextForm::Ansi) {
        // The characters of one byte each hash as the characters of a text would.
        const uint8_t* b = k.v.b();
        if (k.fold)
            for (int32_t i = 0; i < k.v.n; ++i) h = (h ^ kAnsiFolds[b[i]]) * 1099511628211ull;
        else
            for (int32_t i = 0; i < k.v.n; ++i) h = (h ^ kAnsiChars[b[i]]) * 1099511628211ull;
    } else {
        Chars c{k.v};
        char32_t x = 0;
        while (c.next(x)) h = (h ^ (k.fold ? foldChar(x) : x)) * 1099511628211ull;
    }
    // FNV's low bits, which pick the slot, mix poorly for lines that differ
    // in a few digits; the finaliser spreads the high bits down.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return static_cast<uint32_t>(h);
}

// The first CR or LF of the bytes from i on (n when none), eight bytes a step.
int32_t lineEnd(const uint8_t* p, int32_t i, int32_t n) {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        const uint64_t cr = w ^ (ones * '\r'), lf = w ^ (ones * '\n');
        if (((cr - ones) & ~cr & highs) | ((lf - ones) & ~lf & highs)) break;
    }
    while (i < n && p[i] != '\r' && p[i] != '\n') ++i;
    return i;
}

// One input file: its shown text or bytes, cut into lines as they are read.
// Lines end at CR LF, CR or LF; a last line without an end counts too.
struct Source {
    View all;
    int32_t pos = 0;
    bool AtEnd() const { return pos >= all.n; }
    // The next line's start and length; only when not AtEnd.
    std::pair<int32_t, int32_t> Next() {
        const int32_t start = pos, n = all.n;
        int32_t i = pos;
        if (all.form == TextForm::Utf16) {
            const char16_t* p = all.u();
            while (i < n && p[i] != u'\r' && p[i] != u'\n') ++i;
            pos = i + 1;
            if (i + 1 < n && p[i] == u'\r' && p[i + 1] == u'\n') ++pos;
        } else {
            const uint8_t* p = all.b();
            i = lineEnd(p, i, n);
            pos = i + 1;
            if (i + 1 < n && p[i] == '\r' && p[i + 1] == '\n') ++pos;
        }
        return {start, i - start};
    }
};

// Rows a text gives at least: its line ends, counted without keeping them.
size_t countLines(View all) {
    const char16_t* p = all.u();
    size_t cr = 0, lf = 0;
    for (int32_t i = 0; i < all.n; ++i) {
        cr += p[i] == u'\r';
        lf += p[i] == u'\n';
    }
    return std::max(cr, lf) + 1;
}

struct Line {
    int32_t start = 0;
    int32_t len = 0;
    Key cmp;
    uint32_t hash = 0; // of cmp, set when the line enters a resync buffer
};

// First occurrences of the lines of one resync buffer: open addressing over
// 1-based buffer positions, each slot with its line's hash, so that a probe
// reads a line only when the hashes agree: a long run without a common line
// would otherwise read a line of the buffer at random for every slot probed.
class FirstIndex {
public:
    void Reset() {
        // A long resync leaves a large table; the many short ones after it should not sweep it.
        if (slots_.size() > kStart)
            slots_.assign(kStart, Slot{});
        else
            std::fill(slots_.begin(), slots_.end(), Slot{});
        used_ = 0;
    }
    // Notes the buffer's newest line unless an equal one came first.
    void Note(const std::vector<Line>& buf) {
        if (2 * (used_ + 1) > slots_.size()) grow();
        const Line& l = buf.back();
        Slot& slot = slots_[find(buf, l.hash, l.cmp)];
        if (slot.at) return;
        slot = Slot{static_cast<uint32_t>(buf.size()), l.hash};
        ++used_;
    }
    // The 1-based position of the first line equal to key, 0 for none.
    int32_t Find(const std::vector<Line>& buf, uint32_t hash, const Key& key) const {
        if (slots_.empty()) return 0;
        return static_cast<int32_t>(slots_[find(buf, hash, key)].at);
    }
    // A Note or Find of this hash follows: its slot is fetched meanwhile.
    void Prefetch(uint32_t hash) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
    }

private:
    struct Slot {
        uint32_t at = 0; // 1-based position, 0 free
        uint32_t hash = 0;
    };
    static constexpr size_t kStart = 64;
    size_t find(const std::vector<Line>& buf, uint32_t hash, const Key& key) const {
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (!s.at || (s.hash == hash && buf[s.at - 1].cmp == key)) return i;
        }
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? kStart : old.size() * 2, Slot{});
        const size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (!s.at) continue;
            size_t i = s.hash & mask;
            while (slots_[i].at) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }
    std::vector<Slot> slots_;
    size_t used_ = 0;
};

// The whole text or bytes of a pane.
View paneView(const Pane& p) {
    if (p.form == TextForm::Utf16) return View{p.text.constData(), int32_t(p.text.size()), p.form};
    return View{p.bytes.constData(), int32_t(p.bytes.size()), p.form};
}

class Engine {
public:
    Engine(const CompareOptions& o, CompareResult& r) : o_(o), r_(r), header_(o.blockHeader) {}

    // The panes hold their texts or bytes, backslashes already as slashes.
    void Run() {
        prepare(0);
        prepare(1);
        while (!src_[0].AtEnd() || !src_[1].AtEnd()) {
            Line a, b;
            const bool pa = read(0, a);
            const bool pb = read(1, b);
            if (pa && pb && a.cmp != b.cmp) {
                resync(a, b);
                continue;
            }
            const RowColour c = pa && pb ? Black : !pa ? Blue : Red;
            if (pa) write(0, &a, c);
            if (pb) write(1, &b, c);
        }
    }

private:
    void prepare(int f) {
        Pane& p = r_.pane[f];
        src_[f].all = paneView(p);
        // Room for a row every eight bytes, not counted: the memory of rows
        // not written is never touched.
        const size_t rows = p.form == TextForm::Utf16 ? countLines(src_[f].all) + 16 : size_t(src_[f].all.n) / 8 + 16;
        p.rows.reserve(rows);
        p.offsets.reserve(rows);
    }

    // The next line that is not blank in compare form; blank lines become an
    // empty black row in both panes. False when the file ends first.
    bool read(int f, Line& out) {
        Source& s = src_[f];
        while (!s.AtEnd()) {
            const auto [start, len] = s.Next();
            View v = s.all.mid(start).left(len);
            if (o_.whitespace == 0) v = trimBlanks(v);
            if (o_.ncfile == 1) v = stripBlockNumber(v, header_);
            if (v.n == 0) {
                write(0, nullptr, Black);
                write(1, nullptr, Black);
                continue;
            }
            out.start = start;
            out.len = len;
            out.cmp = Key{v, o_.upcase == 0};
            if (f == 0) ++r_.linesTaken1;
            return true;
        }
        return false;
    }

    void write(int pane, const Line* l, RowColour colour) {
        Pane& p = r_.pane[pane];
        const int32_t len = l ? l->len : 0;
        p.rows.push_back(Row{l ? l->start : 0, len, colour});
        p.offsets.push_back(p.nextOffset);
        const int32_t units = p.form == TextForm::Utf8 && len ? utf16Length(src_[pane].all.b() + l->start, len) : len;
        p.nextOffset += units + 2;
        if (pane == 0) {
            // Green rows are marked too, so that navigation stops at added and removed lines.
            if (colour != Black) r_.marks.push_back(static_cast<int32_t>(p.rows.size()));
            if (colour == Red || colour == Blue) ++r_.diffFound;
        } else if (colour == Green) {
            ++r_.diffFound;
        }
    }

    // The file's next line with its hash; false when it has no line left.
    bool next(int f, Line& l) {
        if (src_[f].AtEnd() || !read(f, l)) return false;
        l.hash = hashOf(l.cmp);
        return true;
    }

    // Appends a line to its file's buffer and notes its first occurrence.
    void take(int f, const Line& l) {
        buf_[f].push_back(l);
        first_[f].Note(buf_[f]);
    }

    void resync(Line a, Line b) {
        for (int f = 0; f < 2; ++f) {
            buf_[f].clear();
            first_[f].Reset();
        }
        a.hash = hashOf(a.cmp);
        b.hash = hashOf(b.cmp);
        buf_[0].push_back(a);
        buf_[1].push_back(b);
        first_[0].Note(buf_[0]);
        first_[1].Note(buf_[1]);
        for (;;) {
            // Both lines are read first, so that the four slots they look at
            // in the two indexes are fetched together.
            Line n0, n1;
            const bool h0 = next(0, n0), h1 = next(1, n1);
            for (int f = 0; f < 2; ++f) {
                if (h0) first_[f].Prefetch(n0.hash);
                if (h1) first_[f].Prefetch(n1.hash);
            }
            if (h0) take(0, n0);
            if (h1) take(1, n1);
            const Line& c1 = buf_[0].back();
            const Line& c2 = buf_[1].back();
            const bool ended = src_[0].AtEnd() || src_[1].AtEnd();
            if (ended || c1.cmp == c2.cmp) {
                flush(ended && c1.cmp != c2.cmp);
                return;
            }
            // Every line meets the other buffer once: the smallest k at which
            // one newest line occurs in the other buffer wins, case A at a tie.
            const int32_t kA = first_[1].Find(buf_[1], c1.hash, c1.cmp);
            const int32_t kB = first_[0].Find(buf_[0], c2.hash, c2.cmp);
            if (kA && (!kB || kA <= kB)) return matched(0, kA);
            if (kB) return matched(1, kB);
        }
    }

    void flush(bool lastDiffers) {
        for (int f = 0; f < 2; ++f) {
            const auto& b = buf_[f];
            for (size_t j = 0; j < b.size(); ++j) write(f, &b[j], j + 1 < b.size() || lastDiffers ? Blue : Black);
        }
    }

    // Case A (s = 0): the first file's newest line stood at k in the second
    // file's buffer; case B (s = 1) the mirror.
    void matched(int s, int32_t k) {
        const int o = 1 - s;
        const auto& bs = buf_[s]; // the side whose newest line matched
        const auto& bo = buf_[o];
        const int32_t m = static_cast<int32_t>(bs.size());
        const int32_t d = m - k;
        for (int32_t j = 1; j <= d; ++j) {
            write(o, nullptr, Green);
            write(s, &bs[j - 1], Green);
        }
        for (int32_t j = 1; j <= k; ++j) write(o, &bo[j - 1], j == k ? Black : Blue);
        for (int32_t j = d + 1; j <= m; ++j) write(s, &bs[j - 1], j == m ? Black : Blue);
        // The other side's lines read beyond the match meet new lines of this side.
        const RowColour lone = s == 0 ? Green : Red;
        const int32_t mo = static_cast<int32_t>(bo.size());
        enum { None, Have, Absent } pending = None;
        Line p;
        for (int32_t j = k + 1; j <= mo; ++j) {
            if (pending != Have) pending = read(s, p) ? Have : Absent;
            if (pending == Have && bo[j - 1].cmp == p.cmp) {
                write(o, &bo[j - 1], Black);
                write(s, &p, Black);
                pending = None;
                continue;
            }
            write(o, &bo[j - 1], lone);
            write(s, nullptr, lone);
            if (j == mo) {
                Line q;
                const bool hq = read(o, q);
                const bool hp = pending == Have;
                const Line* l0 = s == 0 ? (hp ? &p : nullptr) : (hq ? &q : nullptr);
                const Line* l1 = s == 0 ? (hq ? &q : nullptr) : (hp ? &p : nullptr);
                const RowColour c = l0 && l1 ? (l0->cmp == l1->cmp ? Black : Blue) : l0 ? Red : Blue;
                if (l0) write(0, l0, c);
                if (l1) write(1, l1, c);
            }
        }
    }

    const CompareOptions& o_;
    CompareResult& r_;
    QString header_;
    Source src_[2];
    std::vector<Line> buf_[2];
    FirstIndex first_[2];
};

// True when the bytes are UTF-8 as QStringDecoder reads them without error.
// In pieces, each cut before a byte that starts a character, into one small
// buffer: a file is checked without a decoded copy of it.
bool validUtf8(QByteArrayView bytes) {
    constexpr qsizetype kPiece = 32 * 1024;
    std::vector<QChar> buf(size_t(kPiece) + 64);
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    for (qsizetype at = 0; at < bytes.size();) {
        qsizetype end = std::min(bytes.size(), at + kPiece);
        while (end < bytes.size() && (static_cast<uint8_t>(bytes[end]) & 0xC0) == 0x80) ++end;
        if (qsizetype(buf.size()) < end - at) buf.resize(size_t(end - at));
        dec.appendToBuffer(buf.data(), bytes.sliced(at, end - at));
        if (dec.hasError()) return false;
        at = end;
    }
    return true;
}

bool hasHighBytes(const char* d, size_t n) {
    size_t i = 0;
    // Eight bytes a step: most files are plain ASCII throughout.
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, d + i, 8);
        if (w & 0x8080808080808080ull) return true;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(d[i]) >= 0x80) return true;
    return false;
}

// The pane of a file as DecodeText reads it, keeping the bytes where they
// are the text in a form of their own.
void loadPane(Pane& p, QByteArray bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        // QString::fromUtf8 drops a second mark after the first; such a file is decoded.
        const QByteArrayView rest = QByteArrayView(bytes).sliced(3);
        if (!rest.startsWith("\xEF\xBB\xBF") && validUtf8(rest)) {
            bytes.remove(0, 3);
            p.form = TextForm::Utf8;
        } else {
            p.form = TextForm::Utf16;
            p.text = DecodeText(bytes);
            p.text.replace(u'\\', u'/');
            return;
        }
    } else {
        const bool high = hasHighBytes(bytes.constData(), size_t(bytes.size()));
        p.form = high && validUtf8(bytes) ? TextForm::Utf8 : TextForm::Ansi;
    }
    // UTF-8 and Windows-1252 hold a backslash only as itself.
    char* d = bytes.data();
    for (char* at = d; (at = static_cast<char*>(std::memchr(at, '\\', size_t(d + bytes.size() - at)))); ++at) *at = '/';
    p.bytes = std::move(bytes);
}

} // namespace

QStringView Pane::RowText(size_t i) const {
    const Row& r = rows[i];
    if (form == TextForm::Utf16) return QStringView(text).mid(r.start, r.len);
    if (!decoded_) {
        decoded_ = true;
        if (form == TextForm::Ansi) {
            shown_ = rt::FromAnsi(bytes); // a unit a byte: the rows' ranges hold
        } else {
            QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
            shownAt_.reserve(rows.size() + 1);
            for (const Row& row : rows) {
                shownAt_.push_back(int32_t(shown_.size()));
                const QString t = dec.decode(QByteArrayView(bytes).sliced(row.start, row.len));
                shown_ += t;
            }
            shownAt_.push_back(int32_t(shown_.size()));
        }
    }
    if (form == TextForm::Ansi) return QStringView(shown_).mid(r.start, r.len);
    return QStringView(shown_).mid(shownAt_[i], shownAt_[i + 1] - shownAt_[i]);
}

namespace {

// Windows-1252 bytes of the characters from 0x80 to 0x9F and above 0xFF.
const QHash<char16_t, char>& ansiExtras() {
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        for (int b = 0x80; b < 0xA0; ++b) {
            const QString u = rt::FromAnsi(QByteArray(1, char(b)));
            if (u.size() == 1) t.insert(u[0].unicode(), char(b));
        }
        return t;
    }();
    return table;
}

void appendRtfText(QByteArray& out, QStringView s) {
    // Most rows are plain ASCII: copied straight into place; a row with a
    // character RTF must escape goes back to the step per character.
    const qsizetype at = out.size();
    out.resize(at + s.size());
    char* d = out.data() + at;
    const char16_t* p = reinterpret_cast<const char16_t*>(s.data());
    bool plain = true;
    for (qsizetype i = 0, n = s.size(); i < n; ++i) {
        const char16_t c = p[i];
        if (c >= 0x80 || c == u'{' || c == u'}' || c == u'\\') {
            plain = false;
            break;
        }
        d[i] = char(c);
    }
    if (plain) return;
    out.resize(at);
    const auto& extras = ansiExtras();
    for (const QChar qc : s) {
        const char16_t c = qc.unicode();
        if (c < 0x80) {
            if (c == u'{' || c == u'}' || c == u'\\') out.append('\\');
            out.append(char(c));
        } else if (c >= 0xA0 && c <= 0xFF) {
            out.append(char(c));
        } else if (auto it = extras.constFind(c); it != extras.cend()) {
            out.append(it.value());
        } else {
            out.append("\\u");
            out.append(QByteArray::number(static_cast<int16_t>(c)));
            out.append('?');
        }
    }
}

// True when RTF takes the bytes as they are: ASCII without braces and
// backslashes. Eight bytes a step.
bool plainRtf(const uint8_t* p, int32_t n) {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    auto has = [&](uint64_t w, uint8_t c) {
        const uint64_t x = w ^ (ones * c);
        return (x - ones) & ~x & highs;
    };
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if ((w & highs) | has(w, '{') | has(w, '}') | has(w, '\\')) return false;
    }
    for (; i < n; ++i)
        if (p[i] >= 0x80 || p[i] == '{' || p[i] == '}' || p[i] == '\\') return false;
    return true;
}

// What appendRtfText writes for the character of each Windows-1252 byte.
const std::array<QByteArray, 256>& ansiRtf() {
    static const std::array<QByteArray, 256> table = [] {
        std::array<QByteArray, 256> t;
        for (int b = 0; b < 256; ++b) {
            const QChar c(kAnsiChars[size_t(b)]);
            appendRtfText(t[size_t(b)], QStringView(&c, 1));
        }
        return t;
    }();
    return table;
}

// A row as appendRtfText writes its text, from the pane's bytes where it
// holds them: plain ASCII copied straight into place.
void appendRtfRow(QByteArray& out, const Pane& p, size_t i) {
    if (p.form == TextForm::Utf16) return appendRtfText(out, p.RowText(i));
    const Row& r = p.rows[i];
    const auto* b = reinterpret_cast<const uint8_t*>(p.bytes.constData()) + r.start;
    const qsizetype n = r.len, at = out.size();
    out.resize(at + n);
    char* d = out.data() + at;
    qsizetype k = 0;
    for (; k < n; ++k) {
        const uint8_t c = b[k];
        if (c >= 0x80 || c == '{' || c == '}' || c == '\\') break;
        d[k] = char(c);
    }
    if (k == n) return;
    out.resize(at + k);
    if (p.form == TextForm::Ansi) {
        const auto& rtf = ansiRtf();
        for (; k < n; ++k) out.append(rtf[b[k]]);
        return;
    }
    // A UTF-8 row with other characters: decoded, from its first character on.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString rest = dec.decode(QByteArrayView(b + k, n - k));
    appendRtfText(out, rest);
}

} // namespace

QString DecodeText(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (!hasHighBytes(bytes.constData(), size_t(bytes.size()))) return QString::fromLatin1(bytes);
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = dec.decode(bytes);
    if (!dec.hasError()) return s;
    return rt::FromAnsi(bytes);
}

QStringView StripBlockNumber(QStringView line, QStringView header) {
    const View v = stripBlockNumber(View{line.data(), int32_t(line.size()), TextForm::Utf16}, header);
    return QStringView(v.u(), v.n);
}

CompareResult CompareTexts(const QString& text1, const QString& text2, const CompareOptions& o) {
    CompareResult r;
    for (int f = 0; f < 2; ++f) {
        r.pane[f].text = f == 0 ? text1 : text2;
        r.pane[f].text.replace(u'\\', u'/');
    }
    Engine(o, r).Run();
    return r;
}

CompareResult CompareFiles(QByteArray file1, QByteArray file2, const CompareOptions& o) {
    CompareResult r;
    loadPane(r.pane[0], std::move(file1));
    loadPane(r.pane[1], std::move(file2));
    Engine(o, r).Run();
    return r;
}

QString RtfFontEntry(const QString& fontName) {
    static const char* const kEntries[] = {
        "fswiss MS Sans Serif;",
        "froman\\fcharset2 Symbol;",
        "fmodern\\fprq1 Lucida Console;",
        "froman Times New Roman;",
        "fswiss\\fprq2 Impact;",
        "froman\\fprq2 Garamond;",
        "fmodern\\fprq1 Fixedsys;",
        "fmodern\\fprq1 Courier New;",
        "fswiss\\fprq2 Haettenschweiler;",
        "fscript\\fprq2 Comic Sans MS;",
        "fswiss\\fprq2 Century Gothic;",
        "fmodern\\fprq1 Courier;",
        "froman\\fprq2 Bookman Old Style;",
        "froman\\fprq2 Book Antiqua;",
        "fswiss\\fprq2 Arial Narrow;",
        "fswiss\\fprq2\\fcharset2 Bookshelf Symbol 1;",
        "fnil\\fprq2\\fcharset2 Bookshelf Symbol 2;",
        "fnil\\fprq2\\fcharset2 Bookshelf Symbol 3;",
        "fnil\\fprq2\\fcharset2 Bookshelf Symbol 4;",
        "fnil\\fprq2\\fcharset2 Bookshelf Symbol 5;",
        "fswiss\\fprq2 Arial;",
        "fswiss\\fprq2 Lucida Sans Unicode;",
        "fnil\\fprq2\\fcharset2 Marlett;",
        "fswiss\\fprq2 Arial Black;",
        "fnil\\fprq2\\fcharset2 MS Outlook;",
        "fswiss\\fprq2 MS Sans Serif;",
        "froman\\fprq2 MS Serif;",
        "fnil\\fprq2\\fcharset2 Monotype Sorts;",
        "froman\\fprq2\\fcharset2 Symbol;",
        "fswiss\\fprq2 System;",
        "fswiss\\fprq2 Tahoma;",
        "fswiss\\fprq2 Small Fonts;",
        "fswiss\\fprq2 Trebuchet MS;",
        "fswiss\\fprq2 Verdana;",
        "froman\\fprq2\\fcharset2 Webdings;",
        "froman\\fprq2 Times New Roman;",
        "fmodern\\fprq2\\fcharset255 Modern;",
        "froman\\fprq2\\fcharset255 Roman;",
        "fscript\\fprq2\\fcharset255 Script;",
        "fnil\\fprq2\\fcharset2 Wingdings;",
    };
    const QString key = fontName + u';';
    QString found = QStringLiteral("fmodern\\fprq1 Courier New;");
    for (const char* e : kEntries) {
        const QString entry = QString::fromLatin1(e);
        if (entry.contains(key, Qt::CaseInsensitive)) found = entry;
    }
    return found;
}

bool WriteRtfResult(const Pane& pane, const FontOptions& f, const std::function<bool(const QByteArray&)>& sink) {
    constexpr qsizetype kPiece = 256 * 1024;
    QByteArray out;
    out.reserve(kPiece + 4096);
    out.append("{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\");
    {
        // The entry's own backslashes are control words; only the name's text is escaped.
        const QString entry = RtfFontEntry(f.name);
        for (const QChar c : entry) {
            if (c.unicode() < 0x80)
                out.append(char(c.unicode()));
            else
                appendRtfText(out, QStringView(&c, 1));
        }
    }
    out.append("}}\r\n");
    out.append(
        "{\\colortbl\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green255\\blue0;\\red0\\green0\\blue255;"
        "\\red200\\green155\\blue155;}\r\n");
    QByteArray style;
    appendRtfText(style, f.size);
    if (f.bold != 0) style.append("\\b");
    if (f.italic != 0) style.append("\\i");
    style.append("\\cf");
    const QByteArray first = "\\deflang1031\\pard\\plain\\f0\\fs" + style;
    const QByteArray next = "\\par \\plain\\f0\\fs" + style;
    // The rows go straight into the piece's room; a row RTF must escape
    // takes the way through appendRtfRow.
    qsizetype used = out.size();
    out.resize(std::max(used, kPiece) + 4096);
    auto flush = [&] {
        out.resize(used);
        used = 0;
        return sink(out);
    };
    QByteArray escaped;
    const bool bytes = pane.form != TextForm::Utf16;
    for (size_t i = 0; i < pane.rows.size(); ++i) {
        const QByteArray& lead = i == 0 ? first : next;
        const Row& r = pane.rows[i];
        const qsizetype need = lead.size() + 2 + qsizetype(r.len) * 12 + 2; // \uN? is the longest form of a unit
        if (used + need > out.size()) {
            if (used > 0 && !flush()) return false;
            out.resize(std::max(kPiece + 4096, need));
        }
        char* d = out.data() + used;
        std::memcpy(d, lead.constData(), size_t(lead.size()));
        d += lead.size();
        *d++ = char('0' + r.colour);
        *d++ = ' ';
        qsizetype k = r.len;
        if (bytes && plainRtf(reinterpret_cast<const uint8_t*>(pane.bytes.constData()) + r.start, r.len))
            std::memcpy(d, pane.bytes.constData() + r.start, size_t(r.len));
        else
            k = -1;
        if (k < 0) {
            escaped.resize(0);
            appendRtfRow(escaped, pane, i);
            std::memcpy(d, escaped.constData(), size_t(escaped.size()));
            k = escaped.size();
        }
        d += k;
        *d++ = '\r';
        *d++ = '\n';
        used = d - out.data();
        if (used >= kPiece) {
            if (!flush()) return false;
            out.resize(kPiece + 4096);
        }
    }
    out.resize(used);
    out.append("}\r\n");
    return sink(out);
}

QByteArray RtfResultFile(const Pane& pane, const FontOptions& f) {
    QByteArray all;
    all.reserve(pane.text.size() + static_cast<qsizetype>(pane.rows.size()) * 32 + 512);
    WriteRtfResult(pane, f, [&](const QByteArray& piece) {
        all.append(piece);
        return true;
    });
    return all;
}

} // namespace dostwin
