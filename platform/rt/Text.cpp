/*
 * Implements the runtime's text functions over QString: case-blind comparing and hashing, 1-based
 * substring and search functions that raise errInvalidCall on bad arguments, Split and Replace,
 * the Like operator, and single-byte conversion. Case-blind work lowercases A-Z by hand and
 * switches to Qt's full case folding as soon as a unit at or above 0x80 appears. LikePattern
 * compiles a pattern once into tokens and list ranges; each match then folds the text into a
 * reused buffer and walks it with matchAt.
 */
#include "platform/rt/Text.h"

#include <QCollator>
#include <QHashFunctions>

#include "platform/rt/Error.h"

namespace rt {

int TextCompare(const QString& a, const QString& b) { return TextCompare(QStringView(a), QStringView(b)); }

int TextCompare(QStringView a, QStringView b) {
    int r = a.compare(b, Qt::CaseInsensitive);
    // compare may return any magnitude; it is clamped to -1, 0 or 1.
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

bool TextEqual(const QString& a, const QString& b) {
    // Texts of different lengths are rejected before the case-blind compare runs.
    return a.size() == b.size() && QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

QString TextKey(const QString& s) {
    // ASCII text (paths, keys) folds A-Z only; the general fold is slow.
    const qsizetype n = s.size();
    const QChar* p = s.constData();
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t c = p[i].unicode();
        // Any non-ASCII unit hands the whole text to the full fold, so a result is never half
        // folded by hand.
        if (c >= 0x80) return s.toCaseFolded();
        if (c >= u'A' && c <= u'Z') break;
    }
    // With no capital letter and no non-ASCII unit the input comes back as is: "path/to" stays
    // unchanged, while "Ab" becomes "ab".
    if (i == n) return s;
    QString out(n, Qt::Uninitialized);
    QChar* q = out.data();
    // The prefix before the first capital was already checked and is copied unchanged.
    for (qsizetype k = 0; k < i; ++k) q[k] = p[k];
    for (; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c >= 0x80) return s.toCaseFolded();
        q[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
    }
    return out;
}

bool operator==(const NoCaseKey& a, const NoCaseKey& b) { return TextEqual(a.text, b.text); }

size_t qHash(const NoCaseKey& k, size_t seed) {
    const qsizetype n = k.text.size();
    char16_t buf[64];
    // Up to 64 all-ASCII units are lowercased into the stack buffer and hashed as a view; longer
    // or non-ASCII texts build the folded copy through TextKey.
    if (n <= 64) {
        const QChar* p = k.text.constData();
        qsizetype i = 0;
        for (; i < n; ++i) {
            const char16_t c = p[i].unicode();
            if (c >= 0x80) break;
            buf[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        }
        if (i == n) return qHash(QStringView(buf, n), seed);
    }
    return qHash(TextKey(k.text), seed);
}

int LocaleCompare(const QString& a, const QString& b) {
    // One collator per thread, built once with a fixed English (United States) locale, so the
    // order does not follow the machine's locale.
    static thread_local QCollator coll = [] {
        QCollator c{QLocale(QLocale::English, QLocale::UnitedStates)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    int r = coll.compare(a, b);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

QString Left(const QString& s, int n) {
    // Negative counts raise; larger counts are clamped, so Left("abc", 5) is "abc".
    if (n < 0) Raise(errInvalidCall);
    return s.left(n);
}

QString Right(const QString& s, int n) {
    if (n < 0) Raise(errInvalidCall);
    return s.right(n);
}

QString Mid(const QString& s, int start, int length) {
    if (start < 1) Raise(errInvalidCall);
    if (length < -1) Raise(errInvalidCall);
    // A start past the end gives empty text, and a length of -1 means to the end: Mid("hello", 2,
    // 3) is "ell".
    if (start > s.size()) return QString();
    return length < 0 ? s.mid(start - 1) : s.mid(start - 1, length);
}

QString LTrim(const QString& s) {
    int i = 0;
    while (i < s.size() && s[i] == u' ') ++i;
    return s.mid(i);
}

QString RTrim(const QString& s) {
    int n = static_cast<int>(s.size());
    while (n > 0 && s[n - 1] == u' ') --n;
    return s.left(n);
}

QString Trim(const QString& s) { return LTrim(RTrim(s)); }
QString UCase(const QString& s) { return s.toUpper(); }
QString LCase(const QString& s) { return s.toLower(); }

static Qt::CaseSensitivity cs(Compare c) { return c == Compare::Text ? Qt::CaseInsensitive : Qt::CaseSensitive; }

int InStr(const QString& s, const QString& find, Compare c) { return InStr(1, s, find, c); }

int InStr(int start, const QString& s, const QString& find, Compare c) {
    if (start < 1) Raise(errInvalidCall);
    if (start > s.size()) return find.isEmpty() && start == s.size() + 1 ? 0 : 0;
    // An empty search text is found at start itself: InStr(3, "abc", "") is 3.
    if (find.isEmpty()) return start;
    // indexOf's -1 becomes 0; a found index becomes its 1-based position.
    return static_cast<int>(s.indexOf(find, start - 1, cs(c))) + 1;
}

int InStrRev(const QString& s, const QString& find, int start, Compare c) {
    if (start == 0 || start < -1) Raise(errInvalidCall);
    // start is the last position a match may end on, so the search begins find's length before it.
    // InStrRev("abcabc", "bc", 5) starts at index 3, finds index 1, and returns 2.
    if (start == -1) start = static_cast<int>(s.size());
    if (start > s.size()) return 0;
    if (find.isEmpty()) return start;
    int from = start - static_cast<int>(find.size());
    // A find longer than the searched prefix cannot match.
    if (from < 0) return 0;
    return static_cast<int>(s.lastIndexOf(find, from, cs(c))) + 1;
}

QString Replace(const QString& s, const QString& find, const QString& with, int start, int count, Compare c) {
    if (start < 1 || count < -1) Raise(errInvalidCall);
    // Replace("abcabc", "b", "X", 3) works on "cabc" and returns "caXc".
    QString src = start > s.size() ? QString() : s.mid(start - 1);
    if (find.isEmpty() || count == 0) return src;
    QString out;
    int pos = 0, done = 0;
    for (;;) {
        // count -1 replaces all; otherwise the loop stops after count replacements.
        if (count >= 0 && done >= count) break;
        int k = static_cast<int>(src.indexOf(find, pos, cs(c)));
        if (k < 0) break;
        out += QStringView(src).mid(pos, k - pos);
        out += with;
        // Searching resumes after the replaced text, so matches never overlap and inserted text is
        // not searched: "aaa" with "aa" to "b" gives "ba".
        pos = k + static_cast<int>(find.size());
        ++done;
    }
    out += QStringView(src).mid(pos);
    return out;
}

QStringList Split(const QString& s, const QString& delimiter, int limit, Compare c) {
    if (s.isEmpty() || limit == 0) return {};
    if (delimiter.isEmpty() || limit == 1) return {s};
    QStringList out;
    int pos = 0;
    for (;;) {
        // With a positive limit the last element keeps the rest of the text: Split("a,b,c", ",",
        // 2) gives "a" and "b,c".
        if (limit > 0 && out.size() == limit - 1) break;
        int k = static_cast<int>(s.indexOf(delimiter, pos, cs(c)));
        if (k < 0) break;
        out << s.mid(pos, k - pos);
        pos = k + static_cast<int>(delimiter.size());
    }
    // The text after the last delimiter is appended, so a trailing delimiter yields a final empty
    // element.
    out << s.mid(pos);
    return out;
}

QString Join(const QStringList& parts, const QString& delimiter) { return parts.join(delimiter); }

LikePattern::LikePattern(QStringView p, Compare c, int escape) : text_(c == Compare::Text) {
    const qsizetype n = p.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ch = p[i].unicode();
        if (escape >= 0 && ch == escape) {
            // The escaped unit becomes a plain character even if it is *, ? or [.
            tokens_.push_back(i + 1 < n ? Token{Char, false, fold(p[i + 1].unicode()), 0, 0} : Token{Never, false, 0, 0, 0});
            ++i;
        } else if (ch == u'*') {
            // Runs of * collapse into one Star, so matchAt does not repeat the same backtracking.
            if (tokens_.empty() || tokens_.back().kind != Star) tokens_.push_back({Star, false, 0, 0, 0});
        } else if (ch == u'?') {
            tokens_.push_back({One, false, 0, 0, 0});
        } else if (ch == u'#') {
            tokens_.push_back({Digit, false, 0, 0, 0});
        } else if (ch == u'[') {
            const qsizetype close = p.indexOf(u']', i + 1);
            if (close < 0) {
                // Compiling stops here, and Broken raises only if a match reaches it; a text
                // failing earlier just returns false.
                tokens_.push_back({Broken, false, 0, 0, 0});
                break;
            }
            QStringView set = p.mid(i + 1, close - i - 1);
            const bool neg = set.startsWith(u'!');
            if (neg) set = set.mid(1);
            // [] and [!] match no character.
            if (set.isEmpty()) {
                tokens_.push_back({Never, false, 0, 0, 0});
            } else {
                Token t{List, neg, 0, static_cast<unsigned>(ranges_.size()), 0};
                for (qsizetype k = 0; k < set.size(); ++k) {
                    const char16_t lo = fold(set[k].unicode());
                    // A dash between two units makes a range, while a dash first or last is plain:
                    // [a-c-] gives the ranges a..c and -..-.
                    if (k + 2 < set.size() && set[k + 1] == u'-') {
                        ranges_.push_back({lo, fold(set[k + 2].unicode())});
                        k += 2;
                    } else {
                        ranges_.push_back({lo, lo});
                    }
                }
                // from and count index this list's slice of the shared ranges_ vector.
                t.count = static_cast<unsigned>(ranges_.size()) - t.from;
                tokens_.push_back(t);
            }
            // Scanning resumes after ], so *, [ and the escape unit inside a list are plain
            // characters.
            i = close;
        } else {
            tokens_.push_back({Char, false, fold(ch), 0, 0});
        }
    }
}

char16_t LikePattern::fold(char16_t c) const {
    if (!text_) return c;
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    return QChar(c).toCaseFolded().unicode();
}

bool LikePattern::Match(QStringView text) const {
    // value_ is shared mutable state, so one LikePattern must not match on two threads at once.
    value_.resize(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) value_[size_t(i)] = fold(text[i].unicode());
    return matchAt(0, 0);
}

bool LikePattern::MatchUtf8(const char* utf8, qsizetype bytes) const {
    bool ascii = true;
    // Pure ASCII bytes are folded straight into value_; any byte at 0x80 or above decodes the
    // whole text as UTF-8 instead.
    for (qsizetype i = 0; i < bytes && ascii; ++i) ascii = static_cast<unsigned char>(utf8[i]) < 0x80;
    if (!ascii) return Match(QString::fromUtf8(utf8, bytes));
    value_.resize(size_t(bytes));
    for (qsizetype i = 0; i < bytes; ++i) value_[size_t(i)] = fold(static_cast<unsigned char>(utf8[i]));
    return matchAt(0, 0);
}

bool LikePattern::matchAt(size_t ti, size_t pi) const {
    const size_t tn = value_.size(), pn = tokens_.size();
    while (pi < pn) {
        const Token& t = tokens_[pi];
        if (t.kind == Star) {
            // A trailing Star matches whatever is left; otherwise every split point is tried,
            // shortest first. "a*c" on "abc" tries "bc" and then "c".
            if (++pi == pn) return true;
            for (size_t k = ti; k <= tn; ++k)
                if (matchAt(k, pi)) return true;
            return false;
        }
        // Every token other than Star consumes one unit, so running out of text fails.
        if (ti >= tn) return false;
        const char16_t x = value_[ti];
        switch (t.kind) {
        case Char:
            if (x != t.c) return false;
            break;
        case One: break;
        case Digit:
            if (!(x >= u'0' && x <= u'9')) return false;
            break;
        case List: {
            bool hit = false;
            for (unsigned k = t.from; k < t.from + t.count && !hit; ++k) hit = x >= ranges_[k].first && x <= ranges_[k].second;
            // A plain list needs a hit and a [!list] needs a miss.
            if (hit == t.neg) return false;
            break;
        }
        case Never: return false;
        case Broken: Raise(errInvalidCall, QStringLiteral("Invalid pattern string"));
        case Star: break;
        }
        ++ti;
        ++pi;
    }
    // The pattern must consume the whole text, so "ab" against "a" fails.
    return ti == tn;
}

bool Like(const QString& text, const QString& pattern, Compare c) { return LikePattern(pattern, c).Match(text); }

QString Chr(int code) {
    if (code < 0 || code > 65535) Raise(errInvalidCall);
    // Codes below 256 are read as a byte through FromAnsi; higher codes are used as the UTF-16
    // unit itself.
    if (code < 256) return FromAnsi(QByteArray(1, static_cast<char>(code)));
    return QString(QChar(static_cast<char16_t>(code)));
}

int Asc(const QString& s) {
    if (s.isEmpty()) Raise(errInvalidCall);
    QByteArray b = ToAnsi(s.left(1));
    return b.size() == 1 ? static_cast<unsigned char>(b[0]) : s[0].unicode();
}

// Negative counts give empty text rather than raising.
QString Space(int n) { return QString(n < 0 ? 0 : n, u' '); }
QString String(int n, QChar c) { return QString(n < 0 ? 0 : n, c); }

// Code points of 0x80..0x9F in Windows-1252; 0 marks the five unused bytes,
// which decode to the C1 control of the same number.
static const char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                         0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                         0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

QString FromAnsi(const QByteArray& bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        char16_t c = b;
        // Bytes outside 0x80..0x9F keep their value; inside that range a non-zero table entry
        // replaces it.
        if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80]) c = kCp1252High[b - 0x80];
        d[i] = QChar(c);
    }
    return out;
}

QByteArray ToAnsi(const QString& text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        char b = '?';
        // ASCII and U+00A0..U+00FF map to the byte of the same value.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            b = static_cast<char>(c);
        } else if (c >= 0x80 && c <= 0x9F) {
            // U+0080..U+009F survive only where the table entry is zero; the others become '?'.
            if (!kCp1252High[c - 0x80]) b = static_cast<char>(c);
        } else {
            // Other units are looked up linearly among the 32 entries, and a unit with no entry
            // becomes '?'.
            for (int k = 0; k < 32; ++k)
                if (kCp1252High[k] == c) {
                    b = static_cast<char>(0x80 + k);
                    break;
                }
        }
        out[i] = b;
    }
    return out;
}

} // namespace rt
