/*
 * Reads, keeps and writes the key=text resource store. Load decodes the file's bytes and splits
 * the text into lines. It takes each non-comment line as a key plus the untrimmed text after its
 * first "=", sorts the entries by KeyCompare and drops later duplicates. Every lookup (findKey,
 * indexOf, InsertSorted) is a binary search over entries_, so every path that adds an entry goes
 * through InsertSorted to keep that order. Entries read from a file point into the one decoded
 * text instead of owning copies. Save writes the entries back in order, bracketed by group
 * markers, as UTF-16LE with a byte-order mark, which Load recognises.
 */
#include "lib/clsResStrs.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "lib/TextFold.h"
#include "lib/TrappedError.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/Rewrite.h"
#include "platform/rt/App.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace {

// The order used both to test whether the file was already sorted and to find insertion points; it
// must agree with the KeyCompare order that findKey searches by.
bool keyLess(const ClsResStr& a, const ClsResStr& b) { return lib::KeyCompare(a.KeyView(), b.KeyView()) < 0; }

// Keys folded to ASCII bytes in one buffer, so that a sort compares them
// with memcmp. Keys with other characters (or a NUL) compare with
// KeyCompare only; for ASCII keys both give the same order.
struct SortKey {
    // hi holds the first 8 bytes after the shared prefix and lo the next 8, each packed most
    // significant byte first, so comparing the integers compares the bytes in order; bytes past
    // the key's end stay 0.
    uint64_t hi = 0, lo = 0; // the 16 bytes after the prefix all keys share
    uint32_t from = 0, len = 0;
    // Cleared once a NUL or non-ASCII character is met; such a key is compared by KeyCompare on
    // its original text, and its from/len are not used.
    bool packed = true;
    uint32_t at = 0; // file position: equal keys keep their order
};

// Same order as a stable sort with keyLess.
void sortKeepingFileOrder(std::vector<ClsResStr>& read) {
    std::vector<SortKey> keys;
    keys.reserve(read.size());
    size_t total = 0;
    for (const ClsResStr& e : read) total += static_cast<size_t>(e.KeyView().size());
    // One byte per character at most, so the total key length bounds the buffer.
    std::string folded(total, '\0');
    char* out = folded.data();
    uint32_t used = 0;
    // A key that stops being packed does not advance used, so its partly written bytes are
    // overwritten by the next key.
    for (size_t i = 0; i < read.size(); ++i) {
        const QStringView k = read[i].KeyView();
        const char16_t* in = reinterpret_cast<const char16_t*>(k.data());
        const uint32_t n = static_cast<uint32_t>(k.size());
        SortKey r;
        r.at = static_cast<uint32_t>(i);
        r.from = used;
        for (uint32_t j = 0; j < n; ++j) {
            const char16_t u = in[j];
            if (u == 0 || u >= 0x80) {
                r.packed = false;
                break;
            }
            // ASCII capitals are lowered by adding 32 ('A' 0x41 to 'a' 0x61), so the bytes compare
            // without regard to ASCII case.
            out[used + j] = static_cast<char>((u >= u'A' && u <= u'Z') ? u + 32 : u);
        }
        if (r.packed) {
            r.len = n;
            used += n;
        }
        keys.push_back(r);
    }
    const char* base = folded.data();
    // Keys of one file share a long prefix ("frmMain."): the words hold the
    // bytes after it, so that most comparisons end there.
    uint32_t common = UINT32_MAX;
    const SortKey* first = nullptr;
    for (const SortKey& k : keys) {
        if (!k.packed) continue;
        if (!first) {
            first = &k;
            common = k.len;
            continue;
        }
        uint32_t n = std::min(common, k.len);
        uint32_t i = 0;
        while (i < n && base[first->from + i] == base[k.from + i]) ++i;
        common = i;
    }
    // Example: "frmMain.Caption" and "frmMain.Title" fold to "frmmain.caption" and
    // "frmmain.title"; common is 8, hi of the first holds "caption" and a zero byte, so comparing
    // hi alone decides, 'c' before 't'.
    for (SortKey& k : keys) {
        if (!k.packed) continue;
        for (uint32_t i = 0; i < 16 && common + i < k.len; ++i)
            (i < 8 ? k.hi : k.lo) |= static_cast<uint64_t>(static_cast<unsigned char>(base[k.from + common + i]))
                                     << (8 * (7 - (i % 8)));
    }
    // Bytes already settled when hi and lo are equal: the shared prefix plus the 16 packed bytes;
    // with no packed key it stays 0 and is never used.
    const uint32_t skip = common == UINT32_MAX ? 0 : common + 16;
    std::sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
        int c;
        if (a.packed && b.packed) {
            if (a.hi != b.hi) return a.hi < b.hi;
            if (a.lo != b.lo) return a.lo < b.lo;
            // Equal up to skip (a shorter key is padded with NULs, which no key holds).
            const uint32_t ta = a.len > skip ? a.len - skip : 0, tb = b.len > skip ? b.len - skip : 0;
            // Keys equal in hi and lo compare their remaining bytes; when one is a prefix of the
            // other, the shorter goes first.
            c = std::min(ta, tb) ? std::memcmp(base + a.from + skip, base + b.from + skip, std::min(ta, tb)) : 0;
            if (c == 0 && ta != tb) c = ta < tb ? -1 : 1;
        } else {
            // A pair with an unpacked key falls back to KeyCompare on the original texts.
            c = lib::KeyCompare(read[a.at].KeyView(), read[b.at].KeyView());
        }
        // Ties fall back to file position, so std::sort, which is not stable, still keeps equal
        // keys in file order; the unique step in Load relies on this to keep the first.
        return c != 0 ? c < 0 : a.at < b.at;
    });
    std::vector<ClsResStr> sorted;
    sorted.reserve(read.size());
    // Entries are moved, not copied, into the new order through each key's file position.
    for (const SortKey& k : keys) sorted.push_back(std::move(read[k.at]));
    read = std::move(sorted);
}

// Windows-1252 unless a byte-order mark (or the NUL bytes of UTF-16 text
// that lost its mark) says otherwise.
QString decodeResourceText(const QByteArray& b) {
    auto decode = [](QStringConverter::Encoding enc, QByteArrayView bytes) {
        QStringDecoder d(enc, QStringDecoder::Flag::Stateless);
        return QString(d(bytes));
    };
    if (b.startsWith("\xFF\xFE")) return decode(QStringConverter::Utf16LE, QByteArrayView(b).sliced(2));
    if (b.startsWith("\xFE\xFF")) return decode(QStringConverter::Utf16BE, QByteArrayView(b).sliced(2));
    if (b.startsWith("\xEF\xBB\xBF")) return decode(QStringConverter::Utf8, QByteArrayView(b).sliced(3));
    // Without a mark, UTF-16 text of mostly ASCII has a zero byte in every character. For "A=" as
    // 41 00 3D 00, the NULs sit at odd positions (2, more than 4/4 = 1) and none at even ones, so
    // it is read as little-endian.
    if (b.size() >= 2 && b.size() % 2 == 0 && b.contains('\0')) {
        qsizetype even = 0, odd = 0;
        for (qsizetype i = 0; i < b.size(); ++i)
            if (b[i] == '\0') ++(i % 2 ? odd : even);
        if (odd > b.size() / 4 && even == 0) return decode(QStringConverter::Utf16LE, b);
        if (even > b.size() / 4 && odd == 0) return decode(QStringConverter::Utf16BE, b);
    }
    // Anything else, including an odd byte count, is decoded by rt::FromAnsi.
    return rt::FromAnsi(b);
}

// Only spaces are trimmed; TABs in a key are dealt with by Load.
QStringView trimBlanks(QStringView s) {
    qsizetype a = 0, e = s.size();
    while (a < e && s[a] == u' ') ++a;
    while (e > a && s[e - 1] == u' ') --e;
    return s.mid(a, e - a);
}

// Splits text into lines at CR LF, LF or CR and hands each line's start
// and length to f.
template <class F>
void forEachLine(const QString& text, F&& f) {
    // Both searches are the library's vectorised character search: a line
    // costs two calls instead of a test per character.
    const QStringView all(text);
    const qsizetype n = all.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype lf = all.indexOf(u'\n', start);
        const qsizetype end = lf < 0 ? n : lf;
        // CRs before the LF: each ends a line (a CR LF pair ends one).
        // (searched within the line only, so a file without CRs stays linear)
        auto nextCr = [&] {
            const qsizetype i = all.mid(start, end - start).indexOf(u'\r');
            return i < 0 ? qsizetype(-1) : start + i;
        };
        // For "a\r\nb": the CR at 1 ends line "a", start reaches the LF at 2 and the loop stops;
        // the test below sees the CR before that LF and emits no empty line, and "b", without an
        // LF, is emitted by the lf < 0 branch.
        for (qsizetype cr = nextCr(); cr >= 0; cr = nextCr()) {
            f(start, cr - start);
            start = cr + 1;
            if (start == lf) break; // the CR of a CR LF pair
        }
        if (lf < 0) {
            if (start < n) f(start, n - start);
            return;
        }
        // A line ends at the LF unless a CR right before it already ended it; an empty line
        // between two LFs, or an LF at the start, is still emitted.
        if (start < lf || (start == lf && (lf == 0 || all[lf - 1] != u'\r'))) f(start, lf - start);
        start = lf + 1;
    }
}

QString folderOf(const QString& path) {
    // Keeps the trailing separator so a file name can be appended directly; "" for a path with
    // neither separator.
    const qsizetype i = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return i < 0 ? QString() : path.left(i + 1);
}

} // namespace

clsResStrs& clsResStrs::Shared() {
    // A function-local static, created on the first call and kept until the program ends.
    static clsResStrs shared;
    return shared;
}

QString clsResStrs::KeyGroup(const QString& key) {
    const qsizetype dot = key.indexOf(u'.');
    const qsizetype paren = key.indexOf(u'(');
    // Example: "frmMain.Caption" gives "frmMain", "Err(3).Text" gives "Err", and a key with
    // neither character is its own group.
    qsizetype cut = dot < 0 ? paren : paren < 0 ? dot : std::min(dot, paren);
    return cut < 0 ? key : key.left(cut);
}

QString clsResStrs::VersionText() const { return rt::App().VersionText(); }

bool clsResStrs::Load(const QString& sFullFile) {
    // With loadAppends the held entries stay, and the file's entries are merged in below.
    if (!options_.loadAppends) entries_.clear();
    // Set before the file is tried, so a later Save writes to this path even when this load fails.
    resFile_ = sFullFile;
    try {
        const QString host = fs::HostPath(sFullFile);
        if (!QFileInfo(host).isFile()) {
            if (!options_.missingFileIsError) return false;
            rt::Raise(rt::errFileNotFound, QStringLiteral("File not found: '%1'").arg(sFullFile));
        }
        QFile f(host);
        if (!f.open(QIODevice::ReadOnly))
            rt::Raise(rt::errPermissionDenied, QStringLiteral("'%1': %2").arg(sFullFile, f.errorString()));
        const QByteArray bytes = f.readAll();
        if (f.error() != QFileDevice::NoError)
            rt::Raise(rt::errPathFileAccess, QStringLiteral("'%1': %2").arg(sFullFile, f.errorString()));
        const QString text = decodeResourceText(bytes);

        std::vector<ClsResStr> read;
        read.reserve(static_cast<size_t>(text.size() / 24 + 16)); // about a line per 24 characters
        forEachLine(text, [&](qsizetype at, qsizetype len) {
            const QStringView line = QStringView(text).mid(at, len);
            const QStringView trimmed = trimBlanks(line);
            // Blank lines and lines whose first non-blank characters are "//" are skipped; the
            // group markers Save writes are such lines.
            if (trimmed.isEmpty() || trimmed.startsWith(u"//")) return;
            // The first "=" splits key from text, so the text may hold more "=" characters; a line
            // without one becomes a key with the empty text.
            const qsizetype eq = line.indexOf(u'=');
            const QStringView keyPart = trimBlanks(eq < 0 ? line : line.left(eq));
            // The key views the shared decoded text at the trimmed key's offset within the line.
            ClsResStr::Piece key(text, at + (keyPart.data() - line.data()), keyPart.size());
            // TABs anywhere in the key are removed, which needs a key text of its own; with
            // retrimKey, spaces that the removal leaves at either end are trimmed too.
            if (keyPart.contains(u'\t')) {
                QString k = keyPart.toString().remove(u'\t');
                key = ClsResStr::Piece(options_.retrimKey ? rt::Trim(k) : k);
            }
            // The text keeps its blanks: everything after the "=" up to the line end.
            ClsResStr::Piece value = eq < 0 ? ClsResStr::Piece() : ClsResStr::Piece(text, at + eq + 1, len - eq - 1);
            read.push_back(ClsResStr(std::move(key), std::move(value)));
        });
        // Files are mostly written in key order already (a check of
        // neighbours); otherwise sort, keeping file order among equal keys.
        if (!std::is_sorted(read.begin(), read.end(), keyLess)) sortKeepingFileOrder(read);
        // Equal neighbours: the first one (in file order) stays.
        auto last = std::unique(read.begin(), read.end(), [](const ClsResStr& a, const ClsResStr& b) {
            return lib::KeyCompare(a.KeyView(), b.KeyView()) == 0;
        });
        read.erase(last, read.end());
        // An empty store takes the read vector whole; otherwise each entry goes through
        // InsertSorted, which refuses a key already held, so that entry keeps its old text.
        if (entries_.empty()) {
            entries_ = std::move(read);
        } else {
            for (ClsResStr& e : read) InsertSorted(std::move(e));
        }
        return true;
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, QStringLiteral("Load"));
        return false;
    }
}

int clsResStrs::findKey(QStringView key) const {
    // lower_bound needs entries_ in KeyCompare order, which Load and InsertSorted keep.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const ClsResStr& e, QStringView k) { return lib::KeyCompare(e.KeyView(), k) < 0; });
    if (it == entries_.end() || lib::KeyCompare(it->KeyView(), key) != 0) return -1;
    return static_cast<int>(it - entries_.begin());
}

int clsResStrs::indexOf(const rt::Variant& index) const {
    if (index.IsString()) return findKey(index.RawString());
    if (!index.IsNumberType()) return -1;
    double d = index.ToDouble();
    // The range is tested on the double before rounding, so a huge value never reaches the
    // conversion; the second test drops a half that rounds to 0 or Count()+1. With 3 entries, 2.4
    // gives position 2 (index 1) and 3.6 is refused.
    if (d < 0.5 || d > Count() + 0.5) return -1;
    const int pos = rt::RoundToLong(d);
    return pos >= 1 && pos <= Count() ? pos - 1 : -1;
}

bool clsResStrs::InsertSorted(ClsResStr entry) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), entry, keyLess);
    // A key already held, in any letter case, is not inserted and keeps its text.
    if (it != entries_.end() && lib::KeyCompare(it->KeyView(), entry.KeyView()) == 0) return false; // first one wins
    entries_.insert(it, std::move(entry));
    return true;
}

void clsResStrs::AddKey(const QString& key) { InsertSorted(ClsResStr(key, QString())); }

QString clsResStrs::Item(const rt::Variant& Index) {
    const int i = indexOf(Index);
    if (i >= 0) return entries_[static_cast<size_t>(i)].Text();
    try {
        // A missing index becomes a key in its text form, so an out-of-range number is added as
        // the text of that number.
        AddKey(Index.ToString());
    } catch (const rt::Error&) {
        // An index without a text form cannot become a key.
    }
    return QString();
}

void clsResStrs::SetItem(const rt::Variant& Index, const QString& vNewValue) {
    const int i = indexOf(Index);
    if (i >= 0) {
        entries_[static_cast<size_t>(i)].SetText(vNewValue);
    } else if (options_.itemSetAddsMissing) {
        try {
            InsertSorted(ClsResStr(Index.ToString(), vNewValue));
        } catch (const rt::Error&) {}
    }
}

QString clsResStrs::MsgArgs(const rt::Variant& Index, const QList<rt::Variant>& VarArg) {
    const int i = indexOf(Index);
    if (i < 0) {
        // A missing message key is recorded as for Item, and the empty text is returned.
        Item(Index); // adds the key
        return QString();
    }
    QString text = entries_[static_cast<size_t>(i)].Text();
    // The escapes go before the arguments, so "/n" or "/t" inside an argument value stays as
    // written.
    if (text.contains(u"/n")) text.replace(QStringLiteral("/n"), QStringLiteral("\r\n"));
    if (text.contains(u"/t")) text.replace(QStringLiteral("/t"), QStringLiteral("\t"));
    if (text.contains(u"/v")) text.replace(QStringLiteral("/v"), VersionText());
    const int n = static_cast<int>(VarArg.size());
    for (int step = 0; step < n; ++step) {
        // By default the highest number goes first, so with ten arguments "/10" is replaced before
        // "/1" could match its first two characters.
        const int k = options_.msgArgumentsInOrder ? step + 1 : n - step;
        const QString marker = QStringLiteral("/") + QString::number(k);
        if (!text.contains(marker)) continue;
        try {
            // Every occurrence of the marker is replaced; VarArg is 0-based, so marker k takes
            // VarArg[k - 1].
            text.replace(marker, VarArg[k - 1].ToString());
        } catch (const rt::Error&) {
            return text; // an argument without a text form ends the replacing
        }
    }
    return text;
}

void clsResStrs::Remove(const rt::Variant& Index) {
    const int i = indexOf(Index);
    if (i >= 0) entries_.erase(entries_.begin() + i);
}

void clsResStrs::Save(bool bSave) {
    // Before any Load there is no file to overwrite or to put the ".999" file beside.
    if (resFile_.isEmpty()) return;
    try {
        const QString dest = bSave ? resFile_ : folderOf(resFile_) + lib::ProgramName() + QStringLiteral(".999");
        QString out;
        out.reserve(static_cast<qsizetype>(entries_.size()) * 48 + 16);
        const QString eol = QStringLiteral("\r\n");
        QString group;
        for (const ClsResStr& e : entries_) {
            const QString key = e.Key();
            const QString g = KeyGroup(key);
            // Each change of KeyGroup between neighbouring entries, compared case-sensitively,
            // closes the previous group with "//>>> " and a blank line, then opens the next with
            // "//<<< ".
            if (group.isEmpty()) {
                group = g;
                out += QStringLiteral("//<<< ") + group + eol;
            } else if (g != group) {
                out += QStringLiteral("//>>> ") + group + eol + eol;
                group = g;
                out += QStringLiteral("//<<< ") + group + eol;
            }
            out += key;
            out += u'=';
            // Written from the text's view, without a copy per entry.
            out += e.text_.View();
            out += eol;
        }
        out += QStringLiteral("//>>> ") + group + eol;

        // UTF-16LE by hand: the FF FE mark, then each code unit as its low byte followed by its
        // high byte.
        QByteArray bytes("\xFF\xFE", 2);
        for (QChar c : out) {
            bytes.append(static_cast<char>(c.unicode() & 0xFF));
            bytes.append(static_cast<char>(c.unicode() >> 8));
        }
        const QString host = fs::HostPath(dest);
        // A destination that HostPath cannot map is an error before anything is written.
        if (host.isEmpty()) rt::Raise(rt::errPathNotFound, QStringLiteral("'%1': %2").arg(dest, fs::HostPathProblem(dest)));
        if (const int err = fs::RewriteFile(host, bytes))
            rt::Raise(rt::errPathFileAccess, QStringLiteral("'%1': %2").arg(dest, fs::RewriteErrorText(err)));
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Save")); }
}
