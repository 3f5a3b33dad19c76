#include "compare/CompareEngine.h"

#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/rt/Text.h"

namespace dostwin {

namespace {

QStringView trimBlanks(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ') ++b;
    while (e > b && s[e - 1] == u' ') --e;
    return s.mid(b, e - b);
}

// The compare form of one unit when case does not count: ASCII letters
// lowered, other characters as QChar::toLower gives them where that keeps
// one unit; a surrogate pair is lowered as its code point.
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

// A line's compare form: its text, compared with or without case. Folding
// while comparing, instead of keeping a lowered copy of both files, saves a
// copy of and a pass over each file: most lines are equal as they stand.
struct Key {
    QStringView v;
    bool fold = false;
    bool operator==(const Key& o) const {
        const qsizetype n = v.size();
        if (n != o.v.size()) return false;
        const char16_t* a = reinterpret_cast<const char16_t*>(v.data());
        const char16_t* b = reinterpret_cast<const char16_t*>(o.v.data());
        if (std::memcmp(a, b, size_t(n) * sizeof(char16_t)) == 0) return true;
        if (!fold) return false;
        for (qsizetype i = 0; i < n; ++i)
            if (a[i] != b[i] && foldUnit(a, n, i) != foldUnit(b, n, i)) return false;
        return true;
    }
    bool operator!=(const Key& o) const { return !(*this == o); }
};

size_t qHash(const Key& k, size_t seed = 0) noexcept {
    const char16_t* p = reinterpret_cast<const char16_t*>(k.v.data());
    const qsizetype n = k.v.size();
    size_t h = seed ^ 1469598103934665603ull;
    for (qsizetype i = 0; i < n; ++i) h = (h ^ (k.fold ? foldUnit(p, n, i) : p[i])) * 1099511628211ull;
    // FNV's low bits, which pick the bucket, mix poorly for lines that
    // differ in a few digits; the finaliser spreads the high bits down.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

// One input file: its shown text, cut into lines as they are read. Lines
// end at CR LF, CR or LF; a last line without an end counts too.
struct Source {
    const char16_t* p = nullptr;
    int32_t n = 0;
    int32_t pos = 0;
    bool AtEnd() const { return pos >= n; }
    // The next line's start and length; only when not AtEnd.
    std::pair<int32_t, int32_t> Next() {
        const int32_t start = pos;
        int32_t i = pos;
        while (i < n && p[i] != u'\r' && p[i] != u'\n') ++i;
        pos = i + 1;
        if (i + 1 < n && p[i] == u'\r' && p[i + 1] == u'\n') ++pos;
        return {start, i - start};
    }
};

// Rows a text gives at least: its line ends, counted without keeping them.
size_t countLines(const QString& text) {
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const size_t n = size_t(text.size());
    size_t cr = 0, lf = 0;
    for (size_t i = 0; i < n; ++i) {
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
// 1-based buffer positions, the lines' own hashes and texts serving as keys.
// Four bytes a slot keep a long run without a common line in the caches.
class FirstIndex {
public:
    void Reset() {
        // A long resync leaves a large table; the many short ones after it should not sweep it.
        if (slots_.size() > kStart)
            slots_.assign(kStart, 0);
        else
            std::fill(slots_.begin(), slots_.end(), 0);
        used_ = 0;
    }
    // Notes the buffer's newest line unless an equal one came first.
    void Note(const std::vector<Line>& buf) {
        if (2 * (used_ + 1) > slots_.size()) grow(buf);
        const Line& l = buf.back();
        uint32_t& slot = slots_[find(buf, l.hash, l.cmp)];
        if (slot) return;
        slot = static_cast<uint32_t>(buf.size());
        ++used_;
    }
    // The 1-based position of the first line equal to key, 0 for none.
    int32_t Find(const std::vector<Line>& buf, uint32_t hash, const Key& key) const {
        if (slots_.empty()) return 0;
        return static_cast<int32_t>(slots_[find(buf, hash, key)]);
    }

private:
    static constexpr size_t kStart = 64;
    size_t find(const std::vector<Line>& buf, uint32_t hash, const Key& key) const {
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const uint32_t at = slots_[i];
            if (!at) return i;
            const Line& l = buf[at - 1];
            if (l.hash == hash && l.cmp == key) return i;
        }
    }
    void grow(const std::vector<Line>& buf) {
        std::vector<uint32_t> old = std::move(slots_);
        slots_.assign(old.empty() ? kStart : old.size() * 2, 0);
        const size_t mask = slots_.size() - 1;
        for (const uint32_t at : old) {
            if (!at) continue;
            size_t i = buf[at - 1].hash & mask;
            while (slots_[i]) i = (i + 1) & mask;
            slots_[i] = at;
        }
    }
    std::vector<uint32_t> slots_;
    size_t used_ = 0;
};

class Engine {
public:
    Engine(const CompareOptions& o, CompareResult& r) : o_(o), r_(r), header_(o.blockHeader) {}

    void Run(const QString& t1, const QString& t2) {
        prepare(0, t1);
        prepare(1, t2);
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
    void prepare(int f, const QString& text) {
        Pane& p = r_.pane[f];
        p.text = text;
        p.text.replace(u'\\', u'/');
        Source& s = src_[f];
        s.p = reinterpret_cast<const char16_t*>(p.text.constData());
        s.n = static_cast<int32_t>(p.text.size());
        const size_t rows = countLines(p.text) + 16;
        p.rows.reserve(rows);
        p.offsets.reserve(rows);
    }

    // The next line that is not blank in compare form; blank lines become an
    // empty black row in both panes. False when the file ends first.
    bool read(int f, Line& out) {
        Source& s = src_[f];
        while (!s.AtEnd()) {
            const auto [start, len] = s.Next();
            QStringView v = QStringView(s.p + start, len);
            if (o_.whitespace == 0) v = trimBlanks(v);
            if (o_.ncfile == 1) v = StripBlockNumber(v, header_);
            if (v.isEmpty()) {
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
        p.nextOffset += len + 2;
        if (pane == 0) {
            // Green rows are marked too, so that navigation stops at added and removed lines.
            if (colour != Black) r_.marks.push_back(static_cast<int32_t>(p.rows.size()));
            if (colour == Red || colour == Blue) ++r_.diffFound;
        } else if (colour == Green) {
            ++r_.diffFound;
        }
    }

    // Appends the file's next line to its buffer and notes its first
    // occurrence; false when the file has no line left.
    bool take(int f) {
        Line l;
        if (src_[f].AtEnd() || !read(f, l)) return false;
        l.hash = static_cast<uint32_t>(qHash(l.cmp));
        buf_[f].push_back(l);
        first_[f].Note(buf_[f]);
        return true;
    }

    void resync(Line a, Line b) {
        for (int f = 0; f < 2; ++f) {
            buf_[f].clear();
            first_[f].Reset();
        }
        a.hash = static_cast<uint32_t>(qHash(a.cmp));
        b.hash = static_cast<uint32_t>(qHash(b.cmp));
        buf_[0].push_back(a);
        buf_[1].push_back(b);
        first_[0].Note(buf_[0]);
        first_[1].Note(buf_[1]);
        for (;;) {
            take(0);
            take(1);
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

} // namespace

QString DecodeText(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    // Eight bytes a step: most files are plain ASCII throughout.
    const char* d = bytes.constData();
    const size_t n = size_t(bytes.size());
    size_t i = 0;
    bool high = false;
    for (; i + 8 <= n && !high; i += 8) {
        uint64_t w;
        std::memcpy(&w, d + i, 8);
        high = (w & 0x8080808080808080ull) != 0;
    }
    for (; i < n && !high; ++i) high = static_cast<unsigned char>(d[i]) >= 0x80;
    if (!high) return QString::fromLatin1(bytes);
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = dec.decode(bytes);
    if (!dec.hasError()) return s;
    return rt::FromAnsi(bytes);
}

QStringView StripBlockNumber(QStringView line, QStringView header) {
    QStringView t = trimBlanks(line);
    if (t.isEmpty()) return t;
    if (!header.isEmpty() && line.startsWith(header)) t = t.mid(qMin(header.size(), t.size()));
    for (int i = 0; i < 99 && t.size() > 1 && t[0] >= u'0' && t[0] <= u'9'; ++i) t = t.mid(1);
    return t;
}

CompareResult CompareTexts(const QString& text1, const QString& text2, const CompareOptions& o) {
    CompareResult r;
    Engine(o, r).Run(text1, text2);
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
    constexpr qsizetype kPiece = 64 * 1024;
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
    for (size_t i = 0; i < pane.rows.size(); ++i) {
        out.append(i == 0 ? first : next);
        out.append(char('0' + pane.rows[i].colour));
        out.append(' ');
        appendRtfText(out, pane.RowText(i));
        out.append("\r\n");
        if (out.size() >= kPiece) {
            if (!sink(out)) return false;
            out.resize(0); // keeps its room
        }
    }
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
