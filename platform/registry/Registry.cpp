/*
 * Keeps a Windows-style registry in a .reg text file. Hive holds a tree of Nodes; Parse reads
 * REGEDIT4 or version 5.00 text (UTF-16LE after a byte order mark) into it, and ToText writes it
 * back as REGEDIT4 in ANSI. Names are matched with rt::TextEqual, and the 32-bit view inserts
 * WOW6432Node into some paths. The free functions find the file through the platform settings:
 * reads share one parsed Hive while a change notice and the file's stat stamp vouch for it, and
 * writes take a FileWriteLock, reload or compare the stamp, then rewrite the whole file.
 */
#include "platform/registry/Registry.h"

#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcessEnvironment>
#include <QStringDecoder>
#include <ctime>
#include <mutex>
#include <sys/stat.h>
#include <vector>

#include "platform/fs/ChangeNotice.h"
#include "platform/fs/Platform.h"
#include "platform/fs/Rewrite.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace reg {

// One key: its name as first written, its sub-keys and its values in insertion order, which ToText
// keeps as file order.
struct Hive::Node {
    QString name;
    std::vector<std::unique_ptr<Node>> children;
    std::vector<std::pair<QString, Value>> values;

    Node() = default;
    Node(const Node&) = delete;
    // Without recursion: a deep chain of keys must not exhaust the stack.
    ~Node() {
        // Each popped node hands its children to the list before it is destroyed, so no destructor
        // finds children left; a chain of 10,000 keys never holds more than one entry in the list.
        std::vector<std::unique_ptr<Node>> pending = std::move(children);
        while (!pending.empty()) {
            std::unique_ptr<Node> n = std::move(pending.back());
            pending.pop_back();
            for (auto& c : n->children) pending.push_back(std::move(c));
            n->children.clear();
        }
    }

    // Keys with many sub-keys (machines, classes) find a sub-key by its
    // folded name; the table is kept up to date by every change, so readers
    // of a shared hive never build it.
    static constexpr size_t kIndexFrom = 16;
    // Null while a key has fewer than kIndexFrom sub-keys; otherwise it maps rt::TextKey of each
    // child's name to that child, pointing into children.
    std::unique_ptr<QHash<QString, Node*>> index;

    // The indexed and the linear look-up give the same answer only as long as rt::TextKey folds
    // exactly what rt::TextEqual ignores.
    Node* child(const QString& n) const {
        if (index) return index->value(rt::TextKey(n), nullptr);
        for (const auto& c : children)
            if (rt::TextEqual(c->name, n)) return c.get();
        return nullptr;
    }
    // Rebuilt from scratch after a removal; below 16 children the index is dropped and look-ups
    // scan again.
    void reindex() {
        index.reset();
        if (children.size() < kIndexFrom) return;
        index = std::make_unique<QHash<QString, Node*>>();
        index->reserve(qsizetype(children.size()));
        for (const auto& c : children) index->emplace(rt::TextKey(c->name), c.get()); // names are unique
    }
    // A name that matches an existing child returns that child, so names stay unique under
    // TextEqual. The 16th child builds the whole index, and later ones are added to it.
    Node* addChild(const QString& n) {
        if (Node* c = child(n)) return c;
        children.push_back(std::make_unique<Node>());
        children.back()->name = n;
        if (index)
            index->emplace(rt::TextKey(n), children.back().get());
        else if (children.size() >= kIndexFrom)
            reindex();
        return children.back().get();
    }
    // Values are never indexed: each look-up scans the list.
    Value* value(const QString& n) {
        for (auto& v : values)
            if (rt::TextEqual(v.first, n)) return &v.second;
        return nullptr;
    }
};

namespace {

struct RootInfo {
    Root root;
    const char* name;
    const char* shortName;
};
// RootName returns names by position, so this order must match its names array.
const RootInfo kRoots[] = {
    {Root::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},     {Root::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {Root::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},   {Root::Users, "HKEY_USERS", "HKU"},
    {Root::CurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC"},
};

// Empty parts from doubled, leading or trailing backslashes are dropped, so an empty subKey gives
// no parts and addresses the root key itself.
QStringList splitKey(const QString& subKey) {
    QStringList parts;
    for (const QString& p : subKey.split(QLatin1Char('\\')))
        if (!p.isEmpty()) parts << p;
    return parts;
}

// Windows refuses keys nested deeper than this.
constexpr int kMaxDepth = 512;

[[noreturn]] void tooDeep(const QString& subKey) {
    rt::Raise(rt::errInvalidCall,
              QStringLiteral("Registry key '%1...' is nested deeper than %2 levels").arg(subKey.left(80)).arg(kMaxDepth),
              QStringLiteral("Registry"));
}

// A line break in a key or value name would end its line of the file, which
// no reader then parses: such a name is refused before anything changes.
bool holdsLineBreak(const QString& name) { return name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r')); }

// The name is cut to 80 characters and its CR and LF are shown as \r and \n, so the message itself
// stays on one line.
[[noreturn]] void lineBreakInName(const char* what, const QString& name) {
    QString shown = name.left(80);
    shown.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    rt::Raise(rt::errInvalidCall,
              QStringLiteral("The registry %1 name '%2' holds a line break, which the registry file cannot keep; nothing was "
                             "written")
                  .arg(QLatin1String(what), shown),
              QStringLiteral("Registry"));
}

// The key path a view actually addresses.
QStringList viewPath(Root root, const QString& subKey, View view) {
    QStringList parts = splitKey(subKey);
    bool is32 = view == View::Bits32 || (view == View::Default && DefaultViewIs32());
    if (!is32) return parts;
    static const QString wow = QStringLiteral("WOW6432Node");
    // In the 32-bit view, HKLM\SOFTWARE\X becomes HKLM\SOFTWARE\WOW6432Node\X unless WOW6432Node
    // is already second, and SOFTWARE alone stays as it is; HKCR\CLSID\... becomes
    // HKCR\WOW6432Node\CLSID\....
    if (root == Root::LocalMachine && !parts.isEmpty() && rt::TextEqual(parts[0], QStringLiteral("SOFTWARE")) &&
        !(parts.size() > 1 && rt::TextEqual(parts[1], wow))) {
        if (parts.size() > 1) parts.insert(1, wow);
    } else if (root == Root::ClassesRoot && !parts.isEmpty() && rt::TextEqual(parts[0], QStringLiteral("CLSID"))) {
        parts.insert(0, wow);
    }
    return parts;
}

// An empty file name, as for text parsed without a file, shows as <text>.
[[noreturn]] void damaged(const QString& file, int line, const QString& why) {
    rt::Raise(rt::errInvalidCall,
              QStringLiteral("Registry file '%1' is damaged (line %2): %3")
                  .arg(file.isEmpty() ? QStringLiteral("<text>") : file)
                  .arg(line)
                  .arg(why),
              QStringLiteral("Registry"));
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
bool readQuoted(const QString& s, int& pos, QString& out) {
    if (pos >= s.size() || s[pos] != QLatin1Char('"')) return false;
    ++pos;
    out.clear();
    while (pos < s.size()) {
        QChar c = s[pos++];
        // Escapes: n, r and 0 give LF, CR and NUL; any other character after a backslash, such as
        // a quote or a backslash, is taken as it is.
        if (c == QLatin1Char('\\') && pos < s.size()) {
            QChar n = s[pos++];
            if (n == QLatin1Char('n'))
                out += QLatin1Char('\n');
            else if (n == QLatin1Char('r'))
                out += QLatin1Char('\r');
            else if (n == QLatin1Char('0'))
                out += QChar(0);
            else
                out += n;
        } else if (c == QLatin1Char('"')) {
            return true;
        } else {
            out += c;
        }
    }
    // Text that ends before its closing quote returns false.
    return false;
}

// Writes what readQuoted reads back: backslash and quote get a backslash in front, and CR and LF
// become \r and \n.
QString quote(const QString& s) {
    QString r = QStringLiteral("\"");
    for (QChar c : s) {
        // Only a value name read from a file in the escaped form holds a line
        // break (SetValue refuses one): it goes back in that form, so the
        // line stays whole.
        if (c == QLatin1Char('\n')) {
            r += QStringLiteral("\\n");
            continue;
        }
        if (c == QLatin1Char('\r')) {
            r += QStringLiteral("\\r");
            continue;
        }
        if (c == QLatin1Char('\\') || c == QLatin1Char('"')) r += QLatin1Char('\\');
        r += c;
    }
    return r + QLatin1Char('"');
}

// Pairs the bytes as little-endian UTF-16 code units, dropping an odd last byte; bytes 41 00 42 00
// give "AB" before the ANSI conversion.
QByteArray utf16ToAnsi(const QByteArray& le) {
    QString s;
    for (int i = 0; i + 1 < le.size(); i += 2)
        s += QChar(static_cast<char16_t>(static_cast<uint8_t>(le[i]) | (static_cast<uint8_t>(le[i + 1]) << 8)));
    return rt::ToAnsi(s);
}

} // namespace

// An unknown Root gives an empty name.
QString RootName(Root r) {
    // made once: every look-up starts with its root's name
    static const QString names[] = {QStringLiteral("HKEY_CLASSES_ROOT"), QStringLiteral("HKEY_CURRENT_USER"),
                                    QStringLiteral("HKEY_LOCAL_MACHINE"), QStringLiteral("HKEY_USERS"),
                                    QStringLiteral("HKEY_CURRENT_CONFIG")};
    for (size_t i = 0; i < std::size(kRoots); ++i)
        if (kRoots[i].root == r) return names[i];
    return {};
}

// Accepts either the long or the short name, compared with rt::TextEqual.
std::optional<Root> RootFromName(const QString& s) {
    for (const auto& ri : kRoots)
        if (rt::TextEqual(s, QString::fromLatin1(ri.name)) || rt::TextEqual(s, QString::fromLatin1(ri.shortName))) return ri.root;
    return std::nullopt;
}

Hive::Hive() : top_(std::make_unique<Node>()) {}
Hive::~Hive() = default;
Hive::Hive(Hive&&) noexcept = default;
Hive& Hive::operator=(Hive&&) noexcept = default;

// Reads a registry file together with the identity of what was read.
struct HiveFile {
    // A missing file gives an empty hive stamped "missing" with exists false; a file that exists
    // but cannot be opened or stat'ed raises. The stat is taken from the open handle, so the stamp
    // describes the file that was opened, not whatever the path names later.
    static Hive Load(const QString& hostPath, struct stat* st, bool* exists) {
        QFile f(hostPath);
        *exists = false;
        if (!f.open(QIODevice::ReadOnly)) {
            if (!f.exists()) {
                Hive h;
                h.stamp_ = "missing";
                return h;
            }
            rt::Raise(rt::errPermissionDenied, QStringLiteral("Registry file '%1' cannot be read").arg(hostPath),
                      QStringLiteral("Registry"));
        }
        if (::fstat(f.handle(), st) != 0)
            rt::Raise(rt::errPermissionDenied, QStringLiteral("Registry file '%1' cannot be read").arg(hostPath),
                      QStringLiteral("Registry"));
        *exists = true;
        Hive h = Hive::Parse(f.readAll(), hostPath);
        h.stamp_ = Stamp(*st);
        return h;
    }
    // Device, inode, size, and modification and change times in seconds and nanoseconds: a rename
    // into place changes the inode, an in-place write changes size or times.
    static void StampFields(const struct stat& st, qint64 (&v)[7]) {
        v[0] = qint64(st.st_dev);
        v[1] = qint64(st.st_ino);
        v[2] = qint64(st.st_size);
        v[3] = qint64(st.st_mtim.tv_sec);
        v[4] = qint64(st.st_mtim.tv_nsec);
        v[5] = qint64(st.st_ctim.tv_sec);
        v[6] = qint64(st.st_ctim.tv_nsec);
    }
    static QByteArray Stamp(const struct stat& st) {
        qint64 v[7];
        StampFields(st, v);
        // The seven numbers as 56 raw bytes, only ever compared bytewise.
        return QByteArray(reinterpret_cast<const char*>(v), sizeof v);
    }
    // Whether the file at encodedPath still has the stamp, without making one.
    static bool StillStamped(const QByteArray& encodedPath, const QByteArray& stamp) {
        struct stat st;
        // A path that cannot be stat'ed matches only the "missing" stamp, so a file that appeared
        // or vanished counts as changed.
        if (::stat(encodedPath.constData(), &st) != 0) return stamp == "missing";
        qint64 v[7];
        StampFields(st, v);
        return stamp.size() == qsizetype(sizeof v) && std::memcmp(stamp.constData(), v, sizeof v) == 0;
    }
    static QByteArray StampOf(const QString& hostPath) {
        struct stat st;
        if (::stat(QFile::encodeName(hostPath).constData(), &st) != 0) return "missing";
        return Stamp(st);
    }
    static const QByteArray& StampOf(const Hive& h) { return h.stamp_; }
};

// The stat and existence results are dropped here; readRegistry calls HiveFile::Load directly to
// use them.
Hive Hive::Load(const QString& hostPath) {
    struct stat st;
    bool exists = false;
    return HiveFile::Load(hostPath, &st, &exists);
}

Hive Hive::Parse(const QByteArray& bytes, const QString& file) {
    QString text;
    bool v5 = false;
    // Without the byte order mark the bytes are read as ANSI; v5 is also set by the version 5.00
    // header below and then governs how expand and multi-string hex data is read.
    if (bytes.startsWith("\xFF\xFE")) {
        text = QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
        v5 = true;
    } else {
        text = rt::FromAnsi(bytes);
    }
    // Lines end at CR LF, LF or CR. Views into the text: replacing the line
    // ends in place moved the rest of the text again and again.
    std::vector<QStringView> raw;
    {
        const QChar* b = text.constData();
        const QChar* e = b + text.size();
        const QChar* start = b;
        // A CR LF pair counts as one line end. The piece after the last break is always added, so
        // text ending in a break gives one empty last line, which is skipped.
        for (const QChar* q = b; q < e; ++q) {
            if (*q != u'\n' && *q != u'\r') continue;
            raw.emplace_back(start, q);
            if (*q == u'\r' && q + 1 < e && q[1] == u'\n') ++q;
            start = q + 1;
        }
        raw.emplace_back(start, e);
    }

    Hive h;
    Node* cur = nullptr;
    bool header = false;
    for (size_t i = 0; i < raw.size(); ++i) {
        const int lineNo = static_cast<int>(i) + 1;
        QString line = raw[i].trimmed().toString();
        // hex data continues on the next line after a trailing backslash
        if (line.endsWith(QLatin1Char('\\')) && line.contains(QLatin1String("=hex")) && i + 1 < raw.size()) {
            // pieces first, joined once: appending line by line copied the value again per line
            std::vector<QStringView> pieces;
            qsizetype total = line.size();
            QStringView last = line;
            while (last.endsWith(QLatin1Char('\\')) && i + 1 < raw.size()) {
                last = raw[++i].trimmed();
                pieces.push_back(last);
                total += last.size();
            }
            QString joined;
            joined.reserve(total);
            joined += QStringView(line).chopped(1);
            for (size_t k = 0; k < pieces.size(); ++k) joined += k + 1 < pieces.size() ? pieces[k].chopped(1) : pieces[k];
            line = std::move(joined);
        }
        // Blank lines and ; comments are skipped before the header check, so they may come before
        // it.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        // The first meaningful line must be one of the two headers; everything before a header is
        // either skipped or damage.
        if (!header) {
            if (line == QLatin1String("REGEDIT4"))
                header = true;
            else if (line == QLatin1String("Windows Registry Editor Version 5.00"))
                header = v5 = true;
            else
                damaged(file, lineNo, QStringLiteral("the first line is not REGEDIT4"));
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) damaged(file, lineNo, QStringLiteral("key line without ']'"));
            QString path = line.mid(1, line.size() - 2);
            // '[-path]' deletes that key with its sub-keys and leaves no current key, so values
            // after it are damage until the next key line. File paths are always taken in the
            // 64-bit view, as written.
            bool del = path.startsWith(QLatin1Char('-'));
            if (del) path = path.mid(1);
            int bs = path.indexOf(QLatin1Char('\\'));
            auto root = RootFromName(bs < 0 ? path : path.left(bs));
            if (!root) damaged(file, lineNo, QStringLiteral("unknown root key"));
            QString sub = bs < 0 ? QString() : path.mid(bs + 1);
            if (splitKey(sub).size() > kMaxDepth)
                damaged(file, lineNo, QStringLiteral("key nested deeper than %1 levels").arg(kMaxDepth));
            if (del) {
                h.DeleteKey(*root, sub, View::Bits64);
                cur = nullptr;
            } else {
                cur = h.make(*root, sub, View::Bits64);
            }
            continue;
        }
        if (!cur) damaged(file, lineNo, QStringLiteral("value outside a key"));
        QString name;
        int pos = 0;
        // @ names the default value, which is kept under the empty name.
        if (line.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else if (!readQuoted(line, pos, name)) {
            damaged(file, lineNo, QStringLiteral("value name not quoted"));
        }
        while (pos < line.size() && line[pos].isSpace()) ++pos;
        if (pos >= line.size() || line[pos] != QLatin1Char('=')) damaged(file, lineNo, QStringLiteral("'=' missing"));
        QString data = line.mid(pos + 1).trimmed();
        // '=-' removes the value if present; a missing value is no error.
        if (data == QLatin1String("-")) {
            auto& vals = cur->values;
            for (auto it = vals.begin(); it != vals.end(); ++it)
                if (rt::TextEqual(it->first, name)) {
                    vals.erase(it);
                    break;
                }
            continue;
        }
        Value v;
        if (data.startsWith(QLatin1Char('"'))) {
            QString s;
            int p = 0;
            if (!readQuoted(data, p, s) || p != data.size()) damaged(file, lineNo, QStringLiteral("bad text value"));
            v = StringValue(s);
        } else if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            bool ok = false;
            QString hex = data.mid(6);
            uint32_t d = hex.toUInt(&ok, 16);
            if (!ok || hex.size() > 8) damaged(file, lineNo, QStringLiteral("bad dword value"));
            v = DwordValue(static_cast<int32_t>(d));
        } else if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            int colon = data.indexOf(QLatin1Char(':'));
            if (colon < 0) damaged(file, lineNo, QStringLiteral("bad hex value"));
            QString kind = data.left(colon);
            uint32_t type = REG_BINARY;
            // 'hex:' is REG_BINARY; 'hex(b):' reads the number between the brackets as hex, giving
            // type 11.
            if (kind.size() > 3) {
                if (!kind.startsWith(QLatin1String("hex("), Qt::CaseInsensitive) || !kind.endsWith(QLatin1Char(')')))
                    damaged(file, lineNo, QStringLiteral("bad hex type"));
                bool ok = false;
                type = kind.mid(4, kind.size() - 5).toUInt(&ok, 16);
                if (!ok) damaged(file, lineNo, QStringLiteral("bad hex type"));
            }
            QByteArray bytes;
            bytes.reserve((data.size() - colon) / 3 + 1);
            // comma-separated bytes of one or two hex digits; spaces ignored
            const QChar* p = data.constData() + colon + 1;
            const QChar* end = data.constData() + data.size();
            // Nothing but blanks after the colon gives zero bytes.
            bool any = false;
            for (const QChar* q = p; q < end; ++q)
                if (*q != QLatin1Char(' ')) {
                    any = true;
                    break;
                }
            while (any) {
                const QChar* tokenBegin = p;
                int digits = 0;
                uint v8 = 0;
                bool ok = true;
                for (; p < end && *p != QLatin1Char(','); ++p) {
                    const char16_t c = p->unicode();
                    if (c == u' ') continue;
                    const int d = c >= u'0' && c <= u'9'   ? c - u'0'
                                  : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                  : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                           : -1;
                    if (d < 0) ok = false;
                    v8 = v8 * 16 + uint(d < 0 ? 0 : d);
                    ++digits;
                }
                // Each token between commas needs one or two hex digits, blanks ignored: 'a, 0 f'
                // gives 0a and 0f, while an empty token, '123' or 'g' is damage, and so is a
                // trailing comma.
                if (!ok || digits == 0 || digits > 2)
                    damaged(file, lineNo,
                            QStringLiteral("bad hex byte '%1'")
                                .arg(QStringView(tokenBegin, p).toString().remove(QLatin1Char(' ')).left(16)));
                bytes.append(static_cast<char>(v8));
                if (p >= end) break;
                ++p; // the comma
                if (p >= end) damaged(file, lineNo, QStringLiteral("bad hex byte ''"));
            }
            // Version 5 text stores these types as UTF-16LE; they are turned into the ANSI bytes
            // every other value uses.
            if (v5 && (type == REG_EXPAND_SZ || type == REG_MULTI_SZ)) bytes = utf16ToAnsi(bytes);
            v = BinaryValue(bytes, type);
        } else {
            damaged(file, lineNo, QStringLiteral("unknown value form"));
        }
        // A value name repeated in the file replaces the earlier data but keeps the first
        // position.
        if (Value* old = cur->value(name))
            *old = v;
        else
            cur->values.emplace_back(name, v);
    }
    // Reached without a header only when no meaningful line was read: empty or blank text is an
    // empty hive, while text of only comments is refused.
    if (!header && !text.trimmed().isEmpty()) damaged(file, 1, QStringLiteral("the first line is not REGEDIT4"));
    return h;
}

// Always REGEDIT4 in ANSI with CR LF line ends; each key line is followed by its values, and the
// text ends with an empty line.
QByteArray Hive::ToText() const {
    QString out = QStringLiteral("REGEDIT4\r\n");
    auto writeKey = [&](const Node* n, const QString& path) {
        out += QStringLiteral("\r\n[") + path + QStringLiteral("]\r\n");
        for (const auto& [name, v] : n->values) {
            QString line = name.isEmpty() ? QStringLiteral("@=") : quote(name) + QLatin1Char('=');
            // A REG_SZ is written as quoted text only when its one NUL is the last byte and it has
            // no CR or LF: 'ab' plus NUL gives "ab", while 'a', NUL, 'b', NUL or data without the
            // NUL goes out as hex with its type, so the bytes come back exactly.
            bool plainText = v.type == REG_SZ && v.data.endsWith('\0') && v.data.count('\0') == 1 && !v.data.contains('\n') &&
                             !v.data.contains('\r');
            if (plainText) {
                line += quote(rt::FromAnsi(v.data.left(v.data.size() - 1)));
            } else if (v.type == REG_DWORD && v.data.size() == 4) {
                line += QStringLiteral("dword:") +
                        QStringLiteral("%1").arg(static_cast<uint32_t>(ValueDword(v)), 8, 16, QLatin1Char('0'));
            } else {
                line += v.type == REG_BINARY ? QStringLiteral("hex:") : QStringLiteral("hex(%1):").arg(v.type, 0, 16);
                qsizetype lastBreak = -1;
                static const char kHex[] = "0123456789abcdef";
                for (int i = 0; i < v.data.size(); ++i) {
                    if (i) line += QLatin1Char(',');
                    // Once the line reaches 77 characters past the last break, a backslash, CR LF
                    // and two blanks are inserted; lastBreak points at the LF, so the next stretch
                    // counts its indent. Parse joins these pieces back.
                    if (line.size() - lastBreak > 76) {
                        line += QStringLiteral("\\\r\n  ");
                        lastBreak = line.size() - 3;
                    }
                    const uint8_t b = static_cast<uint8_t>(v.data[i]);
                    line += QLatin1Char(kHex[b >> 4]);
                    line += QLatin1Char(kHex[b & 15]);
                }
            }
            out += line + QStringLiteral("\r\n");
        }
    };
    // Depth first in file order, without recursion.
    std::vector<std::pair<const Node*, QString>> stack;
    // The top level holds the roots; pushing in reverse makes the first child pop first, and each
    // child's path is its parent's path, a backslash and its name.
    for (auto it = top_->children.rbegin(); it != top_->children.rend(); ++it) stack.emplace_back(it->get(), (*it)->name);
    while (!stack.empty()) {
        auto [n, path] = std::move(stack.back());
        stack.pop_back();
        writeKey(n, path);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.emplace_back(it->get(), path + QLatin1Char('\\') + (*it)->name);
    }
    out += QStringLiteral("\r\n");
    return rt::ToAnsi(out);
}

// Takes no lock and checks no stamp; SaveRegistry and UpdateRegistry do that around it. A nonzero
// RewriteFile result raises with its text.
void Hive::Save(const QString& hostPath) const {
    QDir().mkpath(QFileInfo(hostPath).absolutePath());
    const int e = fs::RewriteFile(hostPath, ToText());
    if (e)
        rt::Raise(rt::errPathFileAccess,
                  QStringLiteral("Registry file '%1' cannot be written: %2").arg(hostPath, fs::RewriteErrorText(e)),
                  QStringLiteral("Registry"));
}

// Follows the view path from the root's node; a part missing anywhere gives null, and nothing is
// created.
Hive::Node* Hive::find(Root root, const QString& subKey, View view) const {
    Node* n = top_->child(RootName(root));
    if (!n) return nullptr;
    for (const QString& p : viewPath(root, subKey, view)) {
        n = n->child(p);
        if (!n) return nullptr;
    }
    return n;
}

// Depth and line-break checks come before any node is added, so a refused key leaves the tree
// unchanged. Depth counts the view path, so an inserted WOW6432Node counts toward the 512.
Hive::Node* Hive::make(Root root, const QString& subKey, View view) {
    const QStringList parts = viewPath(root, subKey, view);
    if (parts.size() > kMaxDepth) tooDeep(subKey);
    if (holdsLineBreak(subKey)) lineBreakInName("key", subKey);
    Node* n = top_->addChild(RootName(root));
    for (const QString& p : parts) n = n->addChild(p);
    return n;
}

bool Hive::KeyExists(Root root, const QString& subKey, View view) const { return find(root, subKey, view); }

std::optional<Value> Hive::GetValue(Root root, const QString& subKey, const QString& name, View view) const {
    Node* n = find(root, subKey, view);
    if (!n) return std::nullopt;
    if (Value* v = n->value(name)) return *v;
    return std::nullopt;
}

// Names come in insertion order, spelled as first written.
QStringList Hive::SubKeys(Root root, const QString& subKey, View view) const {
    QStringList out;
    if (Node* n = find(root, subKey, view))
        for (const auto& c : n->children) out << c->name;
    return out;
}

QStringList Hive::ValueNames(Root root, const QString& subKey, View view) const {
    QStringList out;
    if (Node* n = find(root, subKey, view))
        for (const auto& v : n->values) out << v.first;
    return out;
}

QList<QPair<QString, Value>> Hive::Values(Root root, const QString& subKey, View view) const {
    QList<QPair<QString, Value>> out;
    if (Node* n = find(root, subKey, view)) {
        out.reserve(qsizetype(n->values.size()));
        for (const auto& v : n->values) out.append({v.first, v.second});
    }
    return out;
}

void Hive::CreateKey(Root root, const QString& subKey, View view) { make(root, subKey, view); }

// The name is checked before make, so a refused name adds no keys either.
void Hive::SetValue(Root root, const QString& subKey, const QString& name, const Value& v, View view) {
    if (holdsLineBreak(name)) lineBreakInName("value", name);
    Node* n = make(root, subKey, view);
    if (Value* old = n->value(name))
        *old = v;
    else
        n->values.emplace_back(name, v);
}

bool Hive::DeleteValue(Root root, const QString& subKey, const QString& name, View view) {
    Node* n = find(root, subKey, view);
    if (!n) return false;
    for (auto it = n->values.begin(); it != n->values.end(); ++it)
        if (rt::TextEqual(it->first, name)) {
            n->values.erase(it);
            return true;
        }
    return false;
}

// Removes the last part from its parent together with its whole subtree; an empty path, the root
// itself, gives false. The reindex after the erase keeps the index from pointing at the removed
// node.
bool Hive::DeleteKey(Root root, const QString& subKey, View view) {
    QStringList parts = viewPath(root, subKey, view);
    if (parts.isEmpty()) return false;
    QString last = parts.takeLast();
    Node* n = top_->child(RootName(root));
    for (const QString& p : parts) {
        if (!n) return false;
        n = n->child(p);
    }
    if (!n) return false;
    for (auto it = n->children.begin(); it != n->children.end(); ++it)
        if (rt::TextEqual((*it)->name, last)) {
            n->children.erase(it);
            n->reindex();
            return true;
        }
    return false;
}

// Text becomes ANSI bytes plus one terminating NUL: 'ab' gives 61 62 00.
Value StringValue(const QString& s, uint32_t type) {
    Value v;
    v.type = type;
    v.data = rt::ToAnsi(s);
    v.data.append('\0');
    return v;
}

// Each item is followed by a NUL and the list by one more, so an empty list is a single NUL.
Value MultiStringValue(const QStringList& items) {
    Value v;
    v.type = REG_MULTI_SZ;
    for (const QString& s : items) v.data += rt::ToAnsi(s) + QByteArray(1, '\0');
    v.data.append('\0');
    return v;
}

// 0x12345678 gives bytes 78 56 34 12, or 12 34 56 78 with bigEndian.
Value DwordValue(int32_t d, bool bigEndian) {
    Value v;
    v.type = bigEndian ? REG_DWORD_BIG_ENDIAN : REG_DWORD;
    uint32_t u = static_cast<uint32_t>(d);
    for (int i = 0; i < 4; ++i) v.data.append(static_cast<char>((u >> (bigEndian ? 24 - 8 * i : 8 * i)) & 0xFF));
    return v;
}

Value BinaryValue(const QByteArray& bytes, uint32_t type) { return Value{type, bytes}; }

// Only one trailing NUL is dropped, so a multi-string keeps the NULs between its items.
QString ValueText(const Value& v) {
    if (v.data.isEmpty()) return {};
    QByteArray d = v.data;
    if (d.endsWith('\0')) d.chop(1);
    return rt::FromAnsi(d);
}

// Reads up to the first four bytes as little-endian and swaps them only for the big-endian type;
// bytes 01 02 give 0x0201, zero-padded at the high end before any swap.
int32_t ValueDword(const Value& v) {
    uint32_t u = 0;
    for (int i = 0; i < 4 && i < v.data.size(); ++i) u |= static_cast<uint32_t>(static_cast<uint8_t>(v.data[i])) << (8 * i);
    int32_t r = static_cast<int32_t>(u);
    return v.type == REG_DWORD_BIG_ENDIAN ? ReverseBytes(r) : r;
}

// 0x12345678 becomes 0x78563412.
int32_t ReverseBytes(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    return static_cast<int32_t>(((u & 0xFF) << 24) | ((u & 0xFF00) << 8) | ((u >> 8) & 0xFF00) | (u >> 24));
}

// Texts come back as strings, expand strings with their %NAME% parts replaced, DWORDs as Long, and
// every other type as a zero-based Byte array of the raw data.
rt::Variant ValueToVariant(const Value& v) {
    switch (v.type) {
    case REG_SZ:
    case REG_MULTI_SZ: return ValueText(v);
    case REG_EXPAND_SZ: return ExpandEnvStrings(ValueText(v));
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: return rt::Variant::Long(ValueDword(v));
    default: {
        rt::Variant a = rt::Variant::NewArray(0, static_cast<int>(v.data.size()));
        auto arr = a.RawArray();
        for (int i = 0; i < v.data.size(); ++i) arr->At(i) = rt::Variant::Byte(static_cast<uint8_t>(v.data[i]));
        return a;
    }
    }
}

// Each %NAME% pair is replaced by fs::Environ, or else by an environment variable whose name
// TextEqual matches; an unset or empty one, %% and an unpaired % stay literal. '%HOME%\x%' with
// HOME=/h gives '/h\x%'.
QString ExpandEnvStrings(const QString& text) {
    QString out;
    int i = 0;
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    while (i < text.size()) {
        int a = text.indexOf(QLatin1Char('%'), i);
        int b = a < 0 ? -1 : text.indexOf(QLatin1Char('%'), a + 1);
        if (a < 0 || b < 0) {
            out += text.mid(i);
            break;
        }
        out += text.mid(i, a - i);
        QString name = text.mid(a + 1, b - a - 1);
        QString val = name.isEmpty() ? QString() : fs::Environ(name);
        if (val.isEmpty() && !name.isEmpty()) {
            for (const QString& k : env.keys())
                if (rt::TextEqual(k, name)) {
                    val = env.value(k);
                    break;
                }
        }
        if (val.isEmpty()) {
            out += text.mid(a, b - a + 1);
            i = b + 1;
            continue;
        }
        out += val;
        i = b + 1;
    }
    return out;
}

namespace {

// [Registry] File from the platform settings, a relative path taken from the settings file's
// folder; unset gives registry.reg beside it.
QString registryFileOf(const ini::Document& d) {
    QString dir = QFileInfo(fs::PlatformSettingsFile()).absolutePath();
    QString f = d.Value(QStringLiteral("Registry"), QStringLiteral("File"));
    if (f.isEmpty()) return dir + QStringLiteral("/registry.reg");
    if (QFileInfo(f).isRelative()) return dir + QLatin1Char('/') + f;
    return f;
}

// Only the exact text 32 selects the 32-bit default view.
bool is32Of(const ini::Document& d) {
    return d.Value(QStringLiteral("Registry"), QStringLiteral("ProcessBits")) == QLatin1String("32");
}

} // namespace

QString RegistryFile() { return registryFileOf(*fs::PlatformDocument()); }

bool DefaultViewIs32() { return is32Of(*fs::PlatformDocument()); }

namespace {

// The last registry file read, kept while its identity stays. A file changed
// in the last moments is not kept: the file system's clock is coarser than
// its time stamps, so an in-place change of the same size could hide.
//
// What is kept always equals the file: a parse is kept only while the file
// still has the stamp it was read with, and a kept parse that the change
// notice and the stamp no longer vouch for is dropped at once. The notice
// counts as seen only then, so a change it reported is never forgotten while
// a younger file is read again each time (an old parse kept beside it would
// come back on the next quiet read).
std::shared_ptr<const Hive> readRegistry(const QString& file) {
    static std::mutex m;
    static QString keptFile;
    static QByteArray keptName;
    static std::shared_ptr<const Hive> kept;
    static fs::ChangeNotice notice;
    {
        std::lock_guard<std::mutex> l(m);
        if (kept && keptFile == file) {
            // A kept parse is returned when the notice reports no change for the path, or when it
            // does but the file still has the parse's stamp.
            if (!notice.MaybeChanged(keptName) || HiveFile::StillStamped(keptName, HiveFile::StampOf(*kept))) return kept;
            kept.reset();
        }
    }
    struct stat st;
    bool exists = false;
    // The file is read outside the lock, so threads may read at the same time; the lock guards
    // only the kept state.
    auto h = std::make_shared<const Hive>(HiveFile::Load(file, &st, &exists));
    // A missing file can be kept with its "missing" stamp; an existing file changed within
    // fs::RecentlyChanged's window is returned but not kept.
    if (!exists || !fs::RecentlyChanged(st)) {
        const QByteArray name = QFile::encodeName(file);
        std::lock_guard<std::mutex> l(m);
        // Another thread may have read a newer file meanwhile: only a parse
        // that still is the file is kept.
        if (HiveFile::StillStamped(name, HiveFile::StampOf(*h))) {
            keptFile = file;
            keptName = name;
            kept = h;
        }
    }
    return h;
}

[[noreturn]] void cannotWrite(const QString& file, int err) {
    rt::Raise(rt::errPathFileAccess,
              QStringLiteral("Registry file '%1' cannot be written: %2").arg(file, fs::RewriteErrorText(err)),
              QStringLiteral("Registry"));
}

} // namespace

// Loads without a lock; the Hive keeps its stamp, so a later SaveRegistry can tell whether the
// file changed in between.
Hive LoadRegistry() { return Hive::Load(RegistryFile()); }

void SaveRegistry(const Hive& h) {
    const QString file = RegistryFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    fs::FileWriteLock lock(file);
    if (!lock.Held()) cannotWrite(file, lock.Error());
    // A loaded Hive is written only if the file still has its stamp; a Hive made in memory or by
    // Parse has an empty stamp and overwrites the file. Check and write both happen while the
    // FileWriteLock is held.
    if (!h.stamp_.isEmpty() && HiveFile::StampOf(file) != h.stamp_)
        rt::Raise(
            rt::errPathFileAccess,
            QStringLiteral("Registry file '%1' was changed by another program since it was read; nothing was written").arg(file),
            QStringLiteral("Registry"));
    h.Save(file);
}

// Read, change and write happen under one write lock, so the change applies to the file as it is
// then, not to an older read; if change throws, nothing is written.
void UpdateRegistry(const std::function<void(Hive&)>& change) {
    const QString file = RegistryFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    fs::FileWriteLock lock(file);
    if (!lock.Held()) cannotWrite(file, lock.Error());
    Hive h = Hive::Load(file);
    change(h);
    h.Save(file);
}

namespace {

// One look at the platform settings per call: the file's name and the view.
// What a settings document says is worked out once per document: an
// unchanged platform settings file is the same document object.
std::pair<std::shared_ptr<const Hive>, View> forReading(View view) {
    struct Derived {
        std::shared_ptr<const ini::Document> doc;
        QString file;
        bool is32 = false;
    };
    static std::mutex m;
    static Derived last;
    fs::ChangeNotice::Look look; // one question for both files
    const auto doc = fs::PlatformDocument();
    Derived d;
    {
        std::lock_guard<std::mutex> l(m);
        // The file name and view are worked out again only when PlatformDocument returns a
        // different object; copying last into d lets the file be read outside the lock.
        if (last.doc != doc) last = Derived{doc, registryFileOf(*doc), is32Of(*doc)};
        d = last;
    }
    // Resolving Default here hands the Hive an explicit view, so viewPath never reads the settings
    // again.
    if (view == View::Default) view = d.is32 ? View::Bits32 : View::Bits64;
    return {readRegistry(d.file), view};
}

} // namespace

std::optional<Value> GetValue(Root root, const QString& subKey, const QString& name, View view) {
    const auto [h, v] = forReading(view);
    // The parse may be shared with other callers and threads; it is only read here.
    return h->GetValue(root, subKey, name, v);
}

QStringList GetSubKeys(Root root, const QString& subKey, View view) {
    const auto [h, v] = forReading(view);
    return h->SubKeys(root, subKey, v);
}

QList<QPair<QString, Value>> GetValues(Root root, const QString& subKey, View view) {
    const auto [h, v] = forReading(view);
    return h->Values(root, subKey, v);
}

// Each call reloads and rewrites the whole file; several changes made in one UpdateRegistry call
// cost one rewrite.
void SetValue(Root root, const QString& subKey, const QString& name, const Value& v, View view) {
    UpdateRegistry([&](Hive& h) { h.SetValue(root, subKey, name, v, view); });
}

bool DeleteKey(Root root, const QString& subKey, View view) {
    const QString file = RegistryFile();
    // A missing file gives false without locking, and an absent key gives false without writing;
    // loading after the lock makes the deletion apply to the current file.
    if (!QFileInfo::exists(file)) return false;
    fs::FileWriteLock lock(file);
    if (!lock.Held()) cannotWrite(file, lock.Error());
    Hive h = Hive::Load(file);
    if (!h.DeleteKey(root, subKey, view)) return false;
    h.Save(file);
    return true;
}

} // namespace reg
