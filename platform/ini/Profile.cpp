/*
 * Reads and writes INI files of sections and key lines, comparing names without regard to case. A
 * file's bytes are loaded once, with its byte-order mark choosing ANSI, UTF-8 or UTF-16, and
 * UTF-16 is held as UTF-8 so that one line scanner serves all three. Single-value reads go through
 * a process-wide cache of at most 16 recent files, keyed by path and stat identity. Each cached
 * file gets a section table and per-section key tables, built on first use under its own mutex.
 * Writes take fs::FileWriteLock, load the file again, splice one line or section into the bytes
 * and save through fs::RewriteFile in the file's own encoding. Document parses a whole file for
 * the listing calls.
 */
#include "platform/ini/Profile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/Rewrite.h"
#include "platform/rt/Text.h"

namespace ini {
namespace {

enum class Enc { Ansi, Utf8, Utf16 };

// The file's bytes; UTF-16 files are held as UTF-8 so that one byte scanner
// serves all three encodings.
struct Raw {
    QByteArray bytes;
    Enc enc = Enc::Ansi;
    // False when the file could not be opened or read, or is not a regular file.
    bool exists = false;
};

// Reads the whole file through one descriptor; false for an empty name, a failed open, fstat or
// read, or a file that is not regular. info gets the stat of that same descriptor, so the identity
// recorded matches the bytes read.
bool readFile(const QString& hostFile, QByteArray* out, struct stat* info = nullptr) {
    if (hostFile.isEmpty()) return false;
    const QByteArray name = QFile::encodeName(hostFile);
    int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (info) *info = st;
    QByteArray buf;
    // One byte more than the size: the end shows without growing the buffer.
    buf.resize(static_cast<qsizetype>(st.st_size) + 1);
    qsizetype got = 0;
    for (;;) {
        // A file that grew since fstat fills the buffer; it doubles and reading goes on until read
        // returns 0, e.g. size 10 gives 11 bytes, and 11 read doubles it to 22.
        if (got == buf.size()) buf.resize(buf.size() * 2);
        ssize_t n = ::read(fd, buf.data() + got, static_cast<size_t>(buf.size() - got));
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        got += n;
    }
    ::close(fd);
    // Cut to the bytes actually read, so a file that shrank gives fewer.
    buf.truncate(got);
    *out = std::move(buf);
    return true;
}

Raw loadRaw(const QString& hostFile, struct stat* info = nullptr) {
    Raw r;
    QByteArray b;
    if (!readFile(hostFile, &b, info)) return r;
    r.exists = true;
    // The UTF-8 mark is stripped from the bytes; enc remembers it so that save writes it back.
    if (b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xEF && static_cast<unsigned char>(b[1]) == 0xBB &&
        static_cast<unsigned char>(b[2]) == 0xBF) {
        r.enc = Enc::Utf8;
        r.bytes = b.mid(3);
    } else if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xFE) {
        r.enc = Enc::Utf16;
        // Two bytes per unit, so an odd last byte is left out before the text is converted to
        // UTF-8.
        QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData() + 2), (b.size() - 2) / 2);
        r.bytes = s.toUtf8();
    } else {
        // Without a mark the bytes stay in the ANSI code page, decoded only when a value is
        // returned.
        r.bytes = std::move(b);
    }
    return r;
}

QString decode(Enc enc, const char* p, qsizetype n) {
    // fromRawData wraps the bytes without copying them, so p must stay valid for the duration of
    // this call.
    if (enc == Enc::Ansi) return rt::FromAnsi(QByteArray::fromRawData(p, n));
    return QString::fromUtf8(p, n);
}

// Text is UTF-8 for both Unicode encodings, since UTF-16 files are held as UTF-8 until save.
QByteArray encode(Enc enc, const QString& s) { return enc == Enc::Ansi ? rt::ToAnsi(s) : s.toUtf8(); }

// CR and LF are not blanks here: line splitting deals with them.
inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

void trim(const char*& b, const char*& e) {
    while (b < e && isBlank(*b)) ++b;
    while (e > b && isBlank(e[-1])) --e;
}

// One line of the file: [begin, end) its text without the terminator,
// next = where the following line starts.
struct Line {
    const char* begin;
    const char* end;
    const char* next;
};

// Lines end at LF, CR LF or a lone CR.
inline bool nextLine(const char*& p, const char* stop, Line* l) {
    // Returns false once p reaches stop, so callers loop while it is true and p moves to the
    // following line.
    if (p >= stop) return false;
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(stop - p)));
    const char* e = nl ? nl : stop;
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(e - p)));
    l->begin = p;
    // E.g. "a\rb\n" gives "a" then "b"; "a\r\nb" gives "a" with next at "b"; "a\r" at the end
    // gives "a" with next at stop.
    if (cr && cr + 1 < e) { // lone CR
        l->end = cr;
        l->next = cr + 1;
    } else {
        l->end = cr ? cr : e;
        l->next = nl ? nl + 1 : (cr ? cr + 1 : stop);
    }
    p = l->next;
    return true;
}

// A name looked for in the file, compared without regard to case: bytes in
// the file's encoding for the ASCII fast path, text otherwise.
class Name {
public:
    // The sought name is trimmed; an all-ASCII name is also kept as Latin-1 bytes for the byte
    // comparison below.
    Name(const QString& text, Enc enc) : text_(text.trimmed()) {
        ascii_ = true;
        for (QChar c : text_)
            if (c.unicode() >= 0x80) {
                ascii_ = false;
                break;
            }
        if (ascii_) bytes_ = text_.toLatin1();
        enc_ = enc;
    }
    bool Matches(const char* b, const char* e) const {
        const qsizetype n = e - b;
        if (ascii_) {
            if (n != bytes_.size()) {
                // A non-ASCII candidate may still fold to the same text.
                bool plain = true;
                for (const char* q = b; q < e; ++q)
                    if (static_cast<unsigned char>(*q) >= 0x80) {
                        plain = false;
                        break;
                    }
                if (plain) return false;
                return rt::TextEqual(decode(enc_, b, n), text_);
            }
            const char* t = bytes_.constData();
            // Same length: bytes compare with ASCII case folding, so "PATH" matches "Path"; at the
            // first byte from 0x80 up the whole candidate is decoded and compared as text.
            for (qsizetype i = 0; i < n; ++i) {
                unsigned char x = static_cast<unsigned char>(b[i]), y = static_cast<unsigned char>(t[i]);
                if (x == y) continue;
                if (x >= 0x80) return rt::TextEqual(decode(enc_, b, n), text_);
                if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
                if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
                if (x != y) return false;
            }
            return true;
        }
        // A name with non-ASCII text is always compared as decoded text.
        return rt::TextEqual(decode(enc_, b, n), text_);
    }

private:
    QString text_;
    QByteArray bytes_;
    bool ascii_ = true;
    Enc enc_ = Enc::Ansi;
};

// Section header: "[" name "]" (the last "]" of the line); false for other lines.
bool sectionName(const char* b, const char* e, const char** nb, const char** ne) {
    // Only the first byte must be "["; without a "]" after it the name runs to the line's end,
    // e.g. "[Main" gives "Main" and "[a]b]" gives "a]b".
    if (b >= e || *b != '[') return false;
    const char* close = e;
    for (const char* q = e; q > b + 1; --q)
        if (q[-1] == ']') {
            close = q - 1;
            break;
        }
    *nb = b + 1;
    *ne = close;
    trim(*nb, *ne);
    // Any line starting with "[" is a header, so callers test this before treating a line as a
    // key.
    return true;
}

// Key line: name before the first "=", value after it (both trimmed).
void splitKey(const char* b, const char* e, const char** kb, const char** ke, const char** vb, const char** ve) {
    // A line without "=" is all key with an empty value, e.g. "Flag"; only the first "=" splits,
    // so "a = b = c" gives key "a" and value "b = c".
    const char* eq = static_cast<const char*>(std::memchr(b, '=', static_cast<size_t>(e - b)));
    *kb = b;
    *ke = eq ? eq : e;
    trim(*kb, *ke);
    *vb = eq ? eq + 1 : e;
    *ve = e;
    trim(*vb, *ve);
}

QString unquote(QString v) {
    if (v.size() > 1) {
        QChar f = v.front(), l = v.back();
        // Only one pair of like quotes is removed: "'x'" gives x, while a lone quote character or
        // mismatched quotes stay.
        if ((f == u'"' && l == u'"') || (f == u'\'' && l == u'\'')) v = v.mid(1, v.size() - 2);
    }
    return v;
}

// Locates a key: returns true with the line when the first matching section
// holds it.
struct Found {
    bool section = false;
    bool key = false;
    Line keyLine{};
    const char* sectionHeaderNext = nullptr; // start of the line after the header
    // Stays null when no section matched, and when locate returns at the key.
    const char* sectionEnd = nullptr;        // start of the next header (or end of file)
    const char* lastContentNext = nullptr;   // after the last non-blank line of the section
    // False when that line runs to the end of the file without a line break, so an insert after it
    // must add one first.
    bool lastContentHasTerminator = true;
};

// The first matching section decides: the scan returns at the next header, so later sections of
// the same name are never read or written. Within it the first matching key wins, while
// lastContentNext keeps moving to the section's last non-blank line.
Found locate(const Raw& r, const QString& section, const QString* key, bool stopAtKey = false) {
    Found f;
    const Name sec(section, r.enc);
    std::optional<Name> k;
    if (key) k.emplace(*key, r.enc);
    const char* p = r.bytes.constData();
    const char* stop = p + r.bytes.size();
    Line l;
    bool inSection = false;
    while (nextLine(p, stop, &l)) {
        const char* b = l.begin;
        const char* e = l.end;
        trim(b, e);
        // Blank lines do not move lastContentNext, so trailing blank lines stay after a key
        // inserted there.
        if (b == e) continue;
        const char *nb, *ne;
        if (sectionName(b, e, &nb, &ne)) {
            if (inSection) {
                f.sectionEnd = l.begin;
                return f;
            }
            if (sec.Matches(nb, ne)) {
                inSection = true;
                f.section = true;
                f.sectionHeaderNext = l.next;
                f.lastContentNext = l.next;
                // next equals end only for a last line with no terminator.
                f.lastContentHasTerminator = l.next != l.end;
            }
            continue;
        }
        if (!inSection) continue;
        f.lastContentNext = l.next;
        f.lastContentHasTerminator = l.next != l.end;
        // Comment lines move lastContentNext but are never matched as keys.
        if (!k || *b == ';' || f.key) continue;
        const char *kb, *ke, *vb, *ve;
        splitKey(b, e, &kb, &ke, &vb, &ve);
        if (k->Matches(kb, ke)) {
            f.key = true;
            f.keyLine = l;
            if (stopAtKey) return f;
        }
    }
    if (inSection) f.sectionEnd = stop;
    return f;
}

// A line break or NUL in a written name would split the written line.
bool unsafeName(const QString& s) { return s.contains(u'\r') || s.contains(u'\n') || s.contains(QChar(0)); }

// A key the reader would not take for one: its "=" splits it, and a line that
// begins with "[" is a section header, one with ";" a comment.
bool unsafeKey(const QString& key) {
    const QString k = key.trimmed();
    return unsafeName(key) || key.contains(u'=') || k.isEmpty() || k.startsWith(u'[') || k.startsWith(u';');
}

// Restores the file's encoding: UTF-8 gets its mark back, UTF-16 is converted from the UTF-8 held
// in memory and written after the FF FE mark, and ANSI bytes go as they are.
bool save(const QString& hostFile, const Raw& r, const QByteArray& body) {
    if (hostFile.isEmpty()) return false;
    QByteArray bytes;
    if (r.enc == Enc::Utf8) {
        bytes = QByteArray("\xEF\xBB\xBF", 3) + body;
    } else if (r.enc == Enc::Utf16) {
        QString s = QString::fromUtf8(body);
        bytes = QByteArray("\xFF\xFE", 2);
        bytes.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    } else {
        bytes = body;
    }
    // RewriteFile gives 0 on success; any error number means the file was not saved.
    return fs::RewriteFile(hostFile, bytes) == 0;
}

// ---- read cache ---------------------------------------------------------
//
// Programs read many keys of one file, one call each. A file read once is
// kept with the place of each section, and reused while its identity (device,
// inode, size, modification and change time to the nanosecond) stays; every
// write through here renames a new inode into place. A file changed within
// the last moments is not kept: the file system's clock is coarser than its
// time stamps, so an in-place change of the same size could hide.

struct SectionPos {
    const char* nameBegin;
    const char* nameEnd;
    const char* body; // start of the line after the header
    const char* end;  // start of the next header's line, or end of file
};

// Calls f(keyBegin, keyEnd, valueBegin, valueEnd) for each key line of the
// section in file order (blank and comment lines left out) until f says stop.
template <class F>
void forEachKeyLine(const SectionPos& sp, F f) {
    // sp.end bounds the scan, so the lines of the next section are never read.
    const char* p = sp.body;
    Line l;
    while (nextLine(p, sp.end, &l)) {
        const char *b = l.begin, *e = l.end;
        trim(b, e);
        if (b == e || *b == ';') continue;
        const char *kb, *ke, *vb, *ve;
        splitKey(b, e, &kb, &ke, &vb, &ve);
        // f returns false to stop the scan early.
        if (!f(kb, ke, vb, ve)) return;
    }
}

// Folded key of a name (trimmed): ASCII lowered byte-wise, other text by the
// runtime's fold, so that equal keys mean names equal without regard to case.
QByteArray foldedKey(Enc enc, const char* b, const char* e) {
    // Both overloads must give equal bytes for equal names: ASCII text lowered byte-wise, e.g.
    // "Port" gives "port", and other text is folded by the runtime and prefixed with \x01, so it
    // cannot equal a plain lowered key.
    QByteArray k(b, e - b);
    for (char& c : k) {
        if (static_cast<unsigned char>(c) >= 0x80) return rt::TextKey(decode(enc, b, e - b)).toUtf8().prepend('\x01');
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return k;
}

// The caller's side of foldedKey: for ASCII names toLatin1().toLower() equals the byte-wise
// lowering of the file's side.
QByteArray foldedKey(const QString& name) {
    const QString t = name.trimmed();
    for (QChar c : t)
        if (c.unicode() >= 0x80) return rt::TextKey(t).toUtf8().prepend('\x01');
    return t.toLatin1().toLower();
}

struct ValuePos {
    const char* begin;
    const char* end;
};

struct Snapshot {
    QString file;
    // True only for snapshots held in the cache; only they have index slots and use the tables and
    // indexLock.
    bool kept = false;
    // Key tables of sections, built on a kept file's first look into each.
    mutable std::mutex indexLock;
    // Built lazily: empty until the first cached lookup, then a single table from folded section
    // name to the index of the first section of that name.
    mutable std::vector<std::unique_ptr<QHash<QByteArray, size_t>>> sectionTable; // 0 or 1 entry
    mutable bool plainSections = false; // every section name ASCII: the table decides alone
    // One slot per section, filled on the first lookup in that section.
    mutable std::vector<std::unique_ptr<QHash<QByteArray, ValuePos>>> index;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};
    Raw raw;
    // The positions point into raw.bytes; a reader's shared_ptr keeps them valid even after the
    // snapshot leaves the cache.
    std::vector<SectionPos> sections;
};

// Any difference means a read must load the file again.
bool sameFile(const Snapshot& s, const struct stat& st) {
    return s.dev == st.st_dev && s.ino == st.st_ino && s.size == st.st_size && s.mtime.tv_sec == st.st_mtim.tv_sec &&
           s.mtime.tv_nsec == st.st_mtim.tv_nsec && s.ctime.tv_sec == st.st_ctim.tv_sec && s.ctime.tv_nsec == st.st_ctim.tv_nsec;
}

inline bool isBreak(char c) { return c == '\n' || c == '\r'; }

// Section headers are the lines whose text begins with "[": found by looking
// for "[" only, then checking that blanks alone stand before it on its line.
void indexSections(Snapshot* s) {
    const char* base = s->raw.bytes.constData();
    const char* stop = base + s->raw.bytes.size();
    const char* p = base;
    while (p < stop) {
        const char* br = static_cast<const char*>(std::memchr(p, '[', static_cast<size_t>(stop - p)));
        if (!br) break;
        const char* ls = br;
        while (ls > base && isBlank(ls[-1])) --ls;
        const char* le = br;
        while (le < stop && !isBreak(*le)) ++le;
        // A "[" with only blanks before it since the line's start begins a header; in "a=[x]" it
        // does not.
        if (ls == base || isBreak(ls[-1])) {
            const char* e = le;
            while (e > br && isBlank(e[-1])) --e;
            const char *nb, *ne;
            sectionName(br, e, &nb, &ne);
            // The previous section ends where this header's line starts.
            if (!s->sections.empty()) s->sections.back().end = ls;
            const char* next = le;
            // The body starts after CR LF, or after a single LF or CR.
            if (next < stop && *next == '\r' && next + 1 < stop && next[1] == '\n')
                next += 2;
            else if (next < stop)
                ++next;
            s->sections.push_back(SectionPos{nb, ne, next, stop});
        }
        // The scan goes on from the line's end, so a second "[" on a header line is not taken for
        // another header.
        p = le;
    }
}

// Returns the cached snapshot when path and identity match; otherwise it loads and indexes the
// file, and keeps it only when its change time is at least 100 ms old and its size is at most 8
// MiB (8 << 20 bytes).
std::shared_ptr<const Snapshot> snapshot(const QString& hostFile) {
    static std::mutex m;
    static std::vector<std::shared_ptr<const Snapshot>> kept; // most recent last
    // At most 16 files are kept.
    constexpr size_t kFiles = 16;
    constexpr qint64 kMaxBytes = 8 << 20;
    if (hostFile.isEmpty()) return nullptr;
    struct stat st;
    // loadRaw overwrites st with the stat of the descriptor it read, so the identity stored below
    // matches the bytes read.
    if (::stat(QFile::encodeName(hostFile).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    {
        std::lock_guard<std::mutex> l(m);
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if ((*it)->file == hostFile && sameFile(**it, st)) return *it;
    }
    auto s = std::make_shared<Snapshot>();
    s->raw = loadRaw(hostFile, &st);
    if (!s->raw.exists) return nullptr;
    s->file = hostFile;
    s->dev = st.st_dev;
    s->ino = st.st_ino;
    s->size = st.st_size;
    s->mtime = st.st_mtim;
    s->ctime = st.st_ctim;
    indexSections(s.get());
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // E.g. a change time 50 ms ago gives ageMs 50: the snapshot is returned but not kept, so the
    // next call reads the file again.
    const qint64 ageMs = (qint64(now.tv_sec) - st.st_ctim.tv_sec) * 1000 + (now.tv_nsec - st.st_ctim.tv_nsec) / 1000000;
    if (ageMs >= 100 && st.st_size <= kMaxBytes) {
        std::lock_guard<std::mutex> l(m);
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if ((*it)->file == hostFile) {
                // An older snapshot of the same path is replaced; readers still holding it keep
                // using it.
                kept.erase(it);
                break;
            }
        // The front entry, the earliest inserted, goes when the cache is full.
        if (kept.size() >= kFiles) kept.erase(kept.begin());
        s->kept = true;
        // Key tables start empty, one slot per section.
        s->index.resize(s->sections.size());
        kept.push_back(s);
    }
    return s;
}

} // namespace

QString GetProfileString(const QString& hostFile, const QString& section, const QString& key, const QString& dflt,
                         int bufferSize) {
    // A size of zero or less gives an empty string, not even the default.
    if (bufferSize <= 0) return {};
    // At most bufferSize - 1 characters are kept: bufferSize 4 turns "hello" into "hel".
    auto cut = [bufferSize](const QString& s) { return s.size() >= bufferSize ? s.left(bufferSize - 1) : s; };
    const auto snap = snapshot(hostFile);
    // A missing or non-regular file gives the default.
    if (!snap) return cut(dflt);
    const Enc enc = snap->raw.enc;
    const Name sec(section, enc);
    size_t from = 0;
    if (snap->kept) {
        // Files of many sections (one per machine, per user) are read by name:
        // the first section of each folded name, found without a scan.
        std::lock_guard<std::mutex> l(snap->indexLock);
        // Built once per snapshot under indexLock; a repeated name keeps the index of its first
        // section.
        if (snap->sectionTable.empty()) {
            auto table = std::make_unique<QHash<QByteArray, size_t>>();
            table->reserve(qsizetype(snap->sections.size()));
            bool plain = true;
            for (size_t i = 0; i < snap->sections.size(); ++i) {
                const SectionPos& sp = snap->sections[i];
                for (const char* q = sp.nameBegin; q < sp.nameEnd && plain; ++q)
                    if (static_cast<unsigned char>(*q) >= 0x80) plain = false;
                const QByteArray k = foldedKey(enc, sp.nameBegin, sp.nameEnd);
                if (!table->contains(k)) table->insert(k, i);
            }
            snap->plainSections = plain;
            snap->sectionTable.push_back(std::move(table));
        }
        const QByteArray fk = foldedKey(section);
        // The table alone decides only when every section name in the file and the asked name are
        // ASCII; otherwise from stays 0 and the scan below compares with Name.
        if (snap->plainSections && !fk.startsWith('\x01')) {
            auto it = snap->sectionTable.front()->constFind(fk);
            // A name absent from the table gives the default without a scan.
            if (it == snap->sectionTable.front()->constEnd()) return cut(dflt);
            from = *it;
        }
    }
    for (size_t at = from; at < snap->sections.size(); ++at) {
        const SectionPos& sp = snap->sections[at];
        if (!sec.Matches(sp.nameBegin, sp.nameEnd)) continue;
        // The first matching section decides, found or not.
        if (snap->kept) {
            std::lock_guard<std::mutex> l(snap->indexLock);
            // The slot of this section is its position in the sections vector.
            auto& idx = snap->index[static_cast<size_t>(&sp - snap->sections.data())];
            if (!idx) {
                idx = std::make_unique<QHash<QByteArray, ValuePos>>();
                forEachKeyLine(sp, [&](const char* kb, const char* ke, const char* vb, const char* ve) {
                    QByteArray fk = foldedKey(enc, kb, ke);
                    // The first line of a key wins, as in locate.
                    if (!idx->contains(fk)) idx->insert(fk, ValuePos{vb, ve});
                    return true;
                });
            }
            auto it = idx->constFind(foldedKey(key));
            // break, not continue: a later section of the same name is not consulted.
            if (it == idx->constEnd()) break;
            return cut(unquote(decode(enc, it->begin, it->end - it->begin)));
        }
        // An uncached file is scanned with Name on every call.
        const Name k(key, enc);
        QString found;
        bool hit = false;
        forEachKeyLine(sp, [&](const char* kb, const char* ke, const char* vb, const char* ve) {
            if (!k.Matches(kb, ke)) return true;
            found = decode(enc, vb, ve - vb);
            hit = true;
            return false;
        });
        // Quotes go before the cut: "\"abc\"" with bufferSize 3 gives "ab".
        if (hit) return cut(unquote(found));
        break;
    }
    return cut(dflt);
}

bool WriteProfileString(const QString& hostFile, const QString& section, const QString& key, const QString& value) {
    // Refuses names that would break the line structure and an empty section name.
    if (unsafeName(section) || unsafeKey(key) || unsafeName(value) || section.trimmed().isEmpty()) return false;
    // The lock is held until return, so the load, change and save below form one cycle against
    // other writers that take the lock.
    fs::FileWriteLock lock(hostFile);
    if (!lock.Held()) return false;
    Raw r = loadRaw(hostFile);
    // A missing file is created; an existing one that cannot be read is left alone.
    if (!r.exists && QFileInfo::exists(hostFile)) return false; // there but unreadable
    // The key is trimmed, the value written as given.
    const QByteArray line = encode(r.enc, key.trimmed() + u'=' + value);
    const Found f = locate(r, section, &key);
    const char* base = r.bytes.constData();
    QByteArray body;
    if (f.key) {
        body = r.bytes;
        // Only the line's text is replaced; its terminator stays.
        body.replace(f.keyLine.begin - base, f.keyLine.end - f.keyLine.begin, line);
    } else if (f.section) {
        // After the last non-blank line: adding b=2 to "[S]\r\na=1\r\n\r\n[T]" gives
        // "[S]\r\na=1\r\nb=2\r\n\r\n[T]".
        const qsizetype at = f.lastContentNext - base;
        QByteArray ins;
        if (!f.lastContentHasTerminator) ins += "\r\n";
        ins += line + "\r\n";
        body = r.bytes;
        body.insert(at, ins);
    } else {
        body = r.bytes;
        // A new section is appended at the end, after a line break when the file does not end with
        // one.
        if (!body.isEmpty() && !body.endsWith('\n') && !body.endsWith('\r')) body += "\r\n";
        body += encode(r.enc, u'[' + section.trimmed() + u']') + "\r\n" + line + "\r\n";
    }
    return save(hostFile, r, body);
}

bool DeleteProfileKey(const QString& hostFile, const QString& section, const QString& key) {
    fs::FileWriteLock lock(hostFile);
    // Without the lock this succeeds only when there is no file, so nothing could be deleted.
    if (!lock.Held()) return !QFileInfo::exists(hostFile);
    Raw r = loadRaw(hostFile);
    if (!r.exists) return !QFileInfo::exists(hostFile);
    const Found f = locate(r, section, &key);
    // A key that is not there counts as deleted.
    if (!f.key) return true;
    const char* base = r.bytes.constData();
    QByteArray body = r.bytes;
    // The key's line goes together with its terminator.
    body.remove(f.keyLine.begin - base, f.keyLine.next - f.keyLine.begin);
    return save(hostFile, r, body);
}

bool DeleteProfileSection(const QString& hostFile, const QString& section) {
    fs::FileWriteLock lock(hostFile);
    if (!lock.Held()) return !QFileInfo::exists(hostFile);
    Raw r = loadRaw(hostFile);
    if (!r.exists) return !QFileInfo::exists(hostFile);
    const Found f = locate(r, section, nullptr);
    if (!f.section) return true;
    const char* base = r.bytes.constData();
    // Header line start: walk back from the line after the header.
    const char* hdr = f.sectionHeaderNext;
    const char* p = base;
    const char* stop = base + r.bytes.size();
    Line l;
    const char* headerStart = nullptr;
    // The header is the line whose next start is the section body's start.
    while (nextLine(p, stop, &l))
        if (l.next == hdr) {
            headerStart = l.begin;
            break;
        }
    if (!headerStart) return false;
    QByteArray body = r.bytes;
    // Removes from the header up to the next header, including the section's blank and comment
    // lines.
    body.remove(headerStart - base, f.sectionEnd - headerStart);
    return save(hostFile, r, body);
}

// Every non-blank line of the first matching section, trimmed and comments included, read without
// the cache.
QStringList GetProfileSection(const QString& hostFile, const QString& section) {
    QStringList out;
    const Raw r = loadRaw(hostFile);
    if (!r.exists) return out;
    const Found f = locate(r, section, nullptr);
    if (!f.section) return out;
    const char* p = f.sectionHeaderNext;
    Line l;
    while (nextLine(p, f.sectionEnd, &l)) {
        const char *b = l.begin, *e = l.end;
        trim(b, e);
        if (b != e) out << decode(r.enc, b, e - b);
    }
    return out;
}

// Goes through Document, which takes the first matching section and keeps duplicate keys.
QStringList GetProfileKeys(const QString& hostFile, const QString& section) {
    bool exists = false;
    Document d = Document::Load(hostFile, &exists);
    return d.Keys(section);
}

QStringList GetProfileSections(const QString& hostFile) { return Document::Load(hostFile).Sections(); }

// ---- Document -------------------------------------------------------------

Document::Document(const QByteArray& bytes, bool utf8) {
    // Raw serves only the line scanner; UTF-16 never reaches here, as Load passes it as UTF-8.
    Raw r;
    r.bytes = bytes;
    r.exists = true;
    r.enc = utf8 ? Enc::Utf8 : Enc::Ansi;
    const char* p = r.bytes.constData();
    const char* stop = p + r.bytes.size();
    Line l;
    Section* cur = nullptr;
    while (nextLine(p, stop, &l)) {
        const char *b = l.begin, *e = l.end;
        trim(b, e);
        if (b == e) continue;
        const char *nb, *ne;
        if (sectionName(b, e, &nb, &ne)) {
            sections_.append(Section{decode(r.enc, nb, ne - nb), {}});
            // cur is taken again after each append, since an append may move the earlier sections.
            cur = &sections_.last();
            continue;
        }
        // Key lines before the first header belong to no section and are dropped.
        if (!cur || *b == ';') continue;
        const char *kb, *ke, *vb, *ve;
        splitKey(b, e, &kb, &ke, &vb, &ve);
        // The value is unquoted, the key is not.
        cur->entries.append(Entry{decode(r.enc, kb, ke - kb), unquote(decode(r.enc, vb, ve - vb))});
    }
}

Document Document::Load(const QString& hostFile, bool* exists, bool utf8Text) {
    Raw r = loadRaw(hostFile);
    if (exists) *exists = r.exists;
    if (!r.exists) return Document();
    // With utf8Text an unmarked file whose bytes are valid UTF-8 is read as UTF-8; pure ASCII
    // passes and decodes the same either way.
    if (r.enc == Enc::Ansi && utf8Text) {
        QStringDecoder d(QStringDecoder::Utf8);
        const QString checked = d.decode(r.bytes); // decoding happens on conversion
        if (!d.hasError()) r.enc = Enc::Utf8;
    }
    // Both Unicode encodings are UTF-8 in memory at this point.
    return Document(r.bytes, r.enc != Enc::Ansi);
}

// The first section whose name equals the trimmed name without regard to case.
const Document::Section* Document::find(const QString& name) const {
    const QString n = name.trimmed();
    for (const Section& s : sections_)
        if (rt::TextEqual(s.name, n)) return &s;
    return nullptr;
}

QString Document::Value(const QString& section, const QString& key, const QString& dflt) const {
    if (const Section* s = find(section)) {
        const QString k = key.trimmed();
        for (const Entry& e : s->entries)
            if (rt::TextEqual(e.key, k)) return e.value;
    }
    return dflt;
}

bool Document::HasKey(const QString& section, const QString& key) const {
    if (const Section* s = find(section)) {
        const QString k = key.trimmed();
        for (const Entry& e : s->entries)
            if (rt::TextEqual(e.key, k)) return true;
    }
    return false;
}

QStringList Document::Sections() const {
    QStringList out;
    for (const Section& s : sections_) out << s.name;
    return out;
}

QStringList Document::Keys(const QString& section) const {
    QStringList out;
    if (const Section* s = find(section))
        for (const Entry& e : s->entries) out << e.key;
    return out;
}

// Each key once, with the value of its first line; later lines of an equal name are skipped.
QList<QPair<QString, QString>> Document::Pairs(const QString& section) const {
    QList<QPair<QString, QString>> out;
    if (const Section* s = find(section)) {
        QStringList seen;
        for (const Entry& e : s->entries) {
            bool dup = false;
            for (const QString& k : seen)
                if (rt::TextEqual(k, e.key)) {
                    dup = true;
                    break;
                }
            if (dup) continue;
            seen << e.key;
            out.append({e.key, e.value});
        }
    }
    return out;
}

} // namespace ini
