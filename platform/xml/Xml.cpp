/*
 * Wraps pugixml to read, edit and write XML. Node is a thin handle over a pugixml node pointer,
 * and Document owns the pugi::xml_document behind it. Loading reads the whole file into memory
 * that pugixml then owns and parses in place, and records a stamp (device, inode, size, times) for
 * SaveIfUnchanged. Read-only walks read pugixml's node fields directly when a check at start-up
 * finds the expected layout, and otherwise call the library. Writing goes through this file's own
 * loop-based serializer, either into a byte array or into a buffered descriptor inside
 * fs::RewriteFile. Nesting deeper than kMaxDepth stops both text gathering and writing.
 */
#include "platform/xml/Xml.h"

#include <QFile>
#include <pugixml.hpp>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

#include "platform/fs/Rewrite.h"
#include "platform/rt/Error.h"

namespace xml {

namespace {

// pugixml's handle is a pointer to the node and nothing else. Viewing our
// pointer as a handle and back (and testing a handle for null through its
// pointer) saves an out-of-line library call per step of a walk.
static_assert(sizeof(pugi::xml_node) == sizeof(pugi::xml_node_struct*) && std::is_trivially_copyable_v<pugi::xml_node>);
// A null pointer becomes a null handle, which tests false, and the reverse also holds, because the
// handle holds nothing but that pointer.
pugi::xml_node P(pugi::xml_node_struct* n) { return std::bit_cast<pugi::xml_node>(n); }
pugi::xml_node_struct* S(const pugi::xml_node& n) { return std::bit_cast<pugi::xml_node_struct*>(n); }

// pugixml's strings are NUL-terminated UTF-8, and every QString handed out here is decoded from
// them.
QString U(const char* s) { return QString::fromUtf8(s); }

// pugixml keeps a node as eight words: a header whose low four bits are the
// type, then name, value, parent, first child, previous sibling (cyclic),
// next sibling and first attribute. Read from there, a step of a walk needs
// no library call. The layout is checked once against the library's own
// answers; on any difference the walk goes through the library.
struct RawNode {
    // Only the low four bits are read here, masked with 15, and they are compared with
    // pugi::xml_node_type values.
    uintptr_t header;
    const char* name;
    const char* value;
    RawNode* parent;
    RawNode* firstChild;
    RawNode* prevSiblingCyclic;
    RawNode* nextSibling;
    void* firstAttribute;
};

// Compares each raw field with the answer of the matching library call. A null raw string must
// meet the empty string the library gives for it, and a non-null one must be the very same
// pointer, not merely equal text.
bool sameAsLibrary(const pugi::xml_node& n) {
    const RawNode* r = reinterpret_cast<const RawNode*>(S(n));
    auto str = [](const char* raw, const char* api) { return raw ? raw == api : !*api; };
    return static_cast<int>(r->header & 15) == static_cast<int>(n.type()) && str(r->name, n.name()) && str(r->value, n.value()) &&
           r->parent == reinterpret_cast<const RawNode*>(S(n.parent())) &&
           r->firstChild == reinterpret_cast<const RawNode*>(S(n.first_child())) &&
           r->nextSibling == reinterpret_cast<const RawNode*>(S(n.next_sibling())) &&
           r->firstAttribute == std::bit_cast<void*>(n.first_attribute());
}

bool layoutMatches() {
    // The first document holds a PI, a comment, attributes, text, CDATA and a nested element. The
    // second is parsed with parse_embed_pcdata, so element values hold embedded text, as in the
    // read-only parse.
    static const char* const docs[] = {"<?p v?><!--c--><a x='1' y='2'>t<b/>u<![CDATA[d]]><c>e</c></a>", "<a>t<b>x</b></a>"};
    for (int i = 0; i < 2; ++i) {
        pugi::xml_document d;
        const unsigned opts = i == 0 ? (pugi::parse_default | pugi::parse_pi | pugi::parse_comments)
                                     : (pugi::parse_default | pugi::parse_embed_pcdata);
        if (!d.load_string(docs[i], opts) || !sameAsLibrary(d)) return false;
        // Every node of the small document, in document order.
        for (pugi::xml_node n = d.first_child(); n;) {
            if (!sameAsLibrary(n)) return false;
            if (n.first_child()) {
                n = n.first_child();
                continue;
            }
            while (n && !n.next_sibling()) n = n.parent();
            if (n) n = n.next_sibling();
        }
    }
    return true;
}

// Computed once, when this file's statics are initialised, and every raw() test reads this
// constant.
const bool kRawLayout = layoutMatches();
inline bool raw() { return kRawLayout; }

inline const RawNode* R(pugi::xml_node_struct* n) { return reinterpret_cast<const RawNode*>(n); }
inline pugi::xml_node_struct* X(const RawNode* r) { return reinterpret_cast<pugi::xml_node_struct*>(const_cast<RawNode*>(r)); }
// These accessors read the raw field when the layout matched, and otherwise ask the library. A
// null name or value becomes "", as the library's answer would be.
inline int typeOf(pugi::xml_node_struct* n) {
    return raw() ? static_cast<int>(R(n)->header & 15) : static_cast<int>(P(n).type());
}
inline const char* nameOf(pugi::xml_node_struct* n) {
    if (!raw()) return P(n).name();
    const char* s = R(n)->name;
    return s ? s : "";
}
inline const char* valueOf(pugi::xml_node_struct* n) {
    if (!raw()) return P(n).value();
    const char* s = R(n)->value;
    return s ? s : "";
}
inline pugi::xml_node_struct* firstChildOf(pugi::xml_node_struct* n) {
    return raw() ? X(R(n)->firstChild) : S(P(n).first_child());
}
inline pugi::xml_node_struct* nextSiblingOf(pugi::xml_node_struct* n) {
    return raw() ? X(R(n)->nextSibling) : S(P(n).next_sibling());
}

bool isTextNode(const pugi::xml_node& n) {
    const pugi::xml_node_type t = n.type();
    return t == pugi::node_pcdata || t == pugi::node_cdata;
}

// An element of a read-only document keeps the text that begins it as its
// own value (no text node for it); elsewhere an element's value is empty.
const char* ownText(const pugi::xml_node& n) { return n.type() == pugi::node_element ? n.value() : ""; }

// Every text below top in document order; false when elements nest deeper
// than kMaxDepth below it. A loop, not recursion: the depth is the file's.
bool appendTextWithin(const pugi::xml_node& top, QByteArray& out) {
    // depth counts how far below top n lies, with 1 for top's children. Example for
    // <a>x<b>y</b>z</a> parsed fully: x is appended, then b is entered (depth 2) and y appended,
    // then the climb back to b and on to z appends z, and climbing to a (depth 0) returns "xyz".
    out += ownText(top);
    pugi::xml_node n = top.first_child();
    int depth = 1;
    while (S(n)) {
        const pugi::xml_node_type t = n.type();
        if (t == pugi::node_pcdata || t == pugi::node_cdata) {
            out += n.value();
        } else if (t == pugi::node_element) {
            // The check comes before this element's value or children are read, so nothing deeper
            // than kMaxDepth is visited.
            if (depth > kMaxDepth) return false;
            out += n.value();
            const pugi::xml_node c = n.first_child();
            if (S(c)) {
                ++depth;
                n = c;
                continue;
            }
        }
        for (;;) {
            const pugi::xml_node next = n.next_sibling();
            if (S(next)) {
                n = next;
                break;
            }
            n = n.parent();
            // Reaching depth 0 means n is top again, so top's own siblings are never visited.
            if (--depth == 0) return true;
        }
    }
    return true;
}

// Removes node and everything below it, leaves first, so that pugixml's
// recursive free only ever sees a leaf.
void removeTree(pugi::xml_node parent, const pugi::xml_node& node) {
    // Goes down by first children to a leaf, detaches it, and starts again from its parent. The
    // loop stops once node itself has no children left, and then node is detached from parent.
    pugi::xml_node x = node;
    for (;;) {
        for (pugi::xml_node c = x.first_child(); S(c); c = x.first_child()) x = c;
        if (x == node) break;
        pugi::xml_node p = x.parent();
        p.remove_child(x);
        x = p;
    }
    parent.remove_child(node);
}

// Each candidate must equal the whole wanted text: first the element's own embedded value, then
// each direct text child. Text split over several children, or lying deeper, does not match. An
// empty want matches any element without own text, since ownText gives "".
bool hasDirectText(const pugi::xml_node& n, const QByteArray& want) {
    if (want == ownText(n)) return true;
    for (pugi::xml_node t = n.first_child(); t; t = t.next_sibling())
        if (isTextNode(t) && want == t.value()) return true;
    return false;
}

// Covers ASCII letters, '_' and ':', and UTF-16 units from 0xC0 up, minus ×, ÷, 0x2000–0x206F,
// surrogates and FFFE/FFFF. Because surrogates are refused, a name holding a character outside the
// BMP fails.
bool nameStart(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u':' ||
           (c >= 0xC0 && c != 0xD7 && c != 0xF7 && !(c >= 0x2000 && c <= 0x206F) && !(c >= 0xD800 && c <= 0xDFFF) &&
            c != 0xFFFE && c != 0xFFFF);
}

bool nameChar(char16_t c) { return nameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == 0xB7; }

// Declarations, comments, PIs and doctype are kept as nodes, so that Save writes them back.
constexpr unsigned kParse =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype;
// A reader needs neither the nodes that are only kept for saving nor a text
// node per field: half the nodes, half the steps of a walk.
constexpr unsigned kParseReadOnly = pugi::parse_default | pugi::parse_embed_pcdata;
constexpr unsigned kFormat = pugi::format_raw | pugi::format_no_declaration;

} // namespace

// ---- Node --------------------------------------------------------------

NodeKind Node::Kind() const {
    // Maps each pugixml type one to one. A null node, whose type is node_null, falls to Null.
    switch (P(n_).type()) {
    case pugi::node_document: return NodeKind::Document;
    case pugi::node_element: return NodeKind::Element;
    case pugi::node_pcdata: return NodeKind::Text;
    case pugi::node_cdata: return NodeKind::CData;
    case pugi::node_comment: return NodeKind::Comment;
    case pugi::node_pi: return NodeKind::ProcessingInstruction;
    case pugi::node_declaration: return NodeKind::Declaration;
    case pugi::node_doctype: return NodeKind::Doctype;
    default: return NodeKind::Null;
    }
}

bool Node::IsText() const { return n_ && isTextNode(P(n_)); }

// Only elements answer with a name here. A PI or declaration reads as empty, unlike NameUtf8,
// which gives any node's name.
QString Node::Name() const { return IsElement() ? U(P(n_).name()) : QString(); }

const char* Node::NameUtf8() const { return n_ ? nameOf(n_) : ""; }

QString Node::Value() const { return U(P(n_).value()); }

// Raises errPathFileAccess rather than returning a partial text when the nesting is too deep.
QString Node::Text() const {
    QString out;
    if (!TextWithin(&out))
        rt::Raise(rt::errPathFileAccess, QStringLiteral("The XML nests elements deeper than %1 levels").arg(kMaxDepth));
    return out;
}

// The short paths come first. A text node gives its value. An element with no children gives its
// own text. An element with one text child and no own text gives that child, so <a>5</a> from a
// full parse returns "5" without a byte buffer. Everything else goes through the full walk.
bool Node::TextWithin(QString* out) const {
    out->clear();
    if (!n_) return true;
    pugi::xml_node n = P(n_);
    if (isTextNode(n)) {
        *out = U(n.value());
        return true;
    }
    pugi::xml_node c = n.first_child();
    // The usual field: one text (its own or a child) and nothing else.
    if (!S(c)) {
        *out = U(ownText(n));
        return true;
    }
    if (!S(c.next_sibling()) && isTextNode(c) && !*ownText(n)) {
        *out = U(c.value());
        return true;
    }
    QByteArray bytes;
    if (!appendTextWithin(n, bytes)) return false;
    *out = QString::fromUtf8(bytes);
    return true;
}

namespace {
// Returns nullptr when the element's text is not a single piece: own text alongside any child, a
// child that is not text, or a text child that has a sibling. For example <a><b/></a> gives
// nullptr and <a/> gives "".
inline const char* simpleText(pugi::xml_node_struct* n) {
    const char* own = valueOf(n); // only an element is asked this
    pugi::xml_node_struct* c = firstChildOf(n);
    if (*own) return c ? nullptr : own;
    if (!c) return "";
    const int t = typeOf(c);
    if ((t != pugi::node_pcdata && t != pugi::node_cdata) || nextSiblingOf(c)) return nullptr;
    return valueOf(c);
}
} // namespace

const char* Node::SimpleTextUtf8() const { return n_ ? simpleText(n_) : ""; }

bool Node::HasTextChild(const QString& text) const { return n_ && hasDirectText(P(n_), text.toUtf8()); }

// Goes through the library, which answers a null node with a null handle.
Node Node::Parent() const { return Node(S(P(n_).parent())); }
Node Node::FirstChild() const { return Node(n_ ? firstChildOf(n_) : nullptr); }
Node Node::NextSibling() const { return Node(n_ ? nextSiblingOf(n_) : nullptr); }

// Skips text, comment and other non-element children, and returns a null Node when none is an
// element.
Node Node::FirstElement() const {
    if (!n_) return {};
    pugi::xml_node_struct* c = firstChildOf(n_);
    while (c && typeOf(c) != pugi::node_element) c = nextSiblingOf(c);
    return Node(c);
}

Node Node::NextElement() const {
    if (!n_) return {};
    pugi::xml_node_struct* c = nextSiblingOf(n_);
    while (c && typeOf(c) != pugi::node_element) c = nextSiblingOf(c);
    return Node(c);
}

// out is cleared first. Each entry's name and text point into the document's own strings; nothing
// is copied.
void Node::ChildElements(std::vector<ElementText>& out) const {
    out.clear();
    if (!n_) return;
    for (pugi::xml_node_struct* c = firstChildOf(n_); c; c = nextSiblingOf(c)) {
        if (typeOf(c) != pugi::node_element) continue;
        out.push_back({Node(c), nameOf(c), simpleText(c)});
    }
}

// Both strings are converted to UTF-8 once, before the loop. The result is the first direct child
// element whose name matches exactly and whose direct text matches.
Node Node::FindElement(const QString& name, const QString& directText) const {
    if (!n_) return {};
    const QByteArray nm = name.toUtf8();
    const QByteArray want = directText.toUtf8();
    for (pugi::xml_node c = P(n_).first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && nm == c.name() && hasDirectText(c, want)) return Node(S(c));
    }
    return {};
}

// Only this entry point checks the name with IsName; AppendElementUtf8 takes any name.
Node Node::AppendElement(const QString& name) {
    if (!Document::IsName(name)) rt::Raise(rt::errInvalidCall, QStringLiteral("'%1' is not a valid XML element name").arg(name));
    return AppendElementUtf8(name.toUtf8().constData());
}

Node Node::AppendElementUtf8(const char* name) {
    pugi::xml_node c = P(n_).append_child(pugi::node_element);
    // append_child gives a null handle where the library allows no element child, for example
    // under a text node or under a null node.
    if (!c) rt::Raise(rt::errInvalidCall, QStringLiteral("An element cannot be added here"));
    c.set_name(name);
    return Node(S(c));
}

namespace {
// The UTF-8 of a text XML can carry; rt::Error 5 for one it cannot.
QByteArray checkedUtf8(const QString& text) {
    if (!Document::IsValidText(text))
        rt::Raise(rt::errInvalidCall, QStringLiteral("The text holds characters that XML cannot store"));
    return text.toUtf8();
}

void setText(pugi::xml_node t, const QByteArray& u) {
    if (!t) rt::Raise(rt::errInvalidCall, QStringLiteral("Text cannot be added here"));
    t.set_value(u.constData(), static_cast<size_t>(u.size()));
}
} // namespace

// Empty text adds no node, so no empty text node ever appears.
void Node::AppendText(const QString& text) {
    if (text.isEmpty()) return;
    const QByteArray u = checkedUtf8(text);
    setText(P(n_).append_child(pugi::node_pcdata), u);
}

// Unlike AppendText, this does not check for characters that XML cannot hold.
void Node::AppendTextUtf8(const char* text, size_t length) {
    if (!length) return;
    pugi::xml_node t = P(n_).append_child(pugi::node_pcdata);
    if (!t) rt::Raise(rt::errInvalidCall, QStringLiteral("Text cannot be added here"));
    t.set_value(text, length);
}

void Node::SetText(const QString& text) {
    // Checked before anything goes, so a bad text leaves the node as it was.
    const QByteArray u = checkedUtf8(text);
    SetTextUtf8(u.constData(), static_cast<size_t>(u.size()));
}

// Fast path: the new text is non-empty and the only child is one pcdata node. Its value is then
// kept if equal, or overwritten in place. Otherwise every child subtree is removed, and one text
// node is appended unless the text is empty.
void Node::SetTextUtf8(const char* text, size_t length) {
    pugi::xml_node n = P(n_);
    pugi::xml_node c = n.first_child();
    if (length && S(c) && c.type() == pugi::node_pcdata && !S(c.next_sibling())) {
        // A table written again mostly holds the texts it held.
        const char* v = c.value();
        // strncmp over length, followed by the NUL test at v[length], makes this an exact equality
        // even though text need not end at length.
        if (std::strncmp(v, text, length) == 0 && v[length] == 0) return;
        c.set_value(text, length);
        return;
    }
    while (S(c = n.first_child())) removeTree(n, c);
    AppendTextUtf8(text, length);
}

// The new text node goes in front of every existing child.
void Node::PrependText(const QString& text) {
    if (text.isEmpty()) return;
    const QByteArray u = checkedUtf8(text);
    setText(P(n_).prepend_child(pugi::node_pcdata), u);
}

// set_name fails on nodes that carry no name, such as text nodes; that failure becomes
// errInvalidCall.
void Node::SetNameUtf8(const char* name) {
    if (!P(n_).set_name(name)) rt::Raise(rt::errInvalidCall, QStringLiteral("This node has no name to set"));
}

void Node::RemoveAttributes() { P(n_).remove_attributes(); }

// Only moves when a next sibling exists. A node that is already last, or has no parent, is left
// alone.
void Node::MoveToEnd() {
    pugi::xml_node n = P(n_);
    pugi::xml_node parent = n.parent();
    if (S(parent) && S(n.next_sibling())) parent.append_move(n);
}

// Returns false, touching nothing, unless child is a direct child of this node.
bool Node::RemoveChild(const Node& child) {
    if (!n_ || !child.n_ || P(child.n_).parent() != P(n_)) return false;
    removeTree(P(n_), P(child.n_));
    return true;
}

// ---- Output ------------------------------------------------------------

namespace {

// The bytes pugixml writes for format_raw, written here so that a CR of a
// text can become a character reference whatever else the document holds,
// and so that no recursion meets the file's depth.
struct ByteSink {
    QByteArray out;
    // Appending to a QByteArray is treated as never failing, so only TooDeep can stop ToBytes.
    bool ok() const { return true; }
    void put(char c) { out.append(c); }
    void put(const char* s, size_t n) { out.append(s, static_cast<qsizetype>(n)); }
};

// Buffered writes to a descriptor; the first failure is kept in err.
class FdSink {
public:
    // Collects writes in a 64 KiB buffer. Once err is set, later writes are dropped, but put still
    // consumes its input, and ok() reports the failure.
    explicit FdSink(int fd) : fd_(fd) {}
    bool ok() const { return err == 0; }
    void put(char c) {
        if (used_ == sizeof buf_) flush();
        buf_[used_++] = c;
    }
    void put(const char* s, size_t n) {
        // A chunk that does not fit forces a flush. For example, with 60000 bytes used and n =
        // 10000, the 60000 bytes are written and the 10000 are copied into the buffer. A chunk of
        // 65536 bytes or more bypasses the buffer.
        if (n > sizeof buf_ - used_) {
            flush();
            if (n >= sizeof buf_) {
                write(s, n);
                return;
            }
        }
        std::memcpy(buf_ + used_, s, n);
        used_ += n;
    }
    bool flush() {
        if (used_) write(buf_, used_);
        used_ = 0;
        return ok();
    }
    int err = 0;

private:
    void write(const char* s, size_t n) {
        if (err) return;
        // If errno is 0 after a failed WriteAll, EIO is stored instead, so err is never left at 0
        // after a failure.
        if (!fs::WriteAll(fd_, s, n)) err = errno ? errno : EIO;
    }
    int fd_;
    size_t used_ = 0;
    char buf_[64 * 1024];
};

template <class Sink>
void putStr(Sink& out, const char* s) {
    out.put(s, std::strlen(s));
}

// Characters a text or an attribute value cannot hold as they are; NUL ends
// the scan.
struct EscapeTables {
    bool text[256] = {};
    bool attr[256] = {};
    // Text escapes every control character except tab and LF (CR included) plus & < >. Attributes
    // escape every control character plus & < ". Index 0 is set in both tables, which is what
    // stops the scan at the terminating NUL.
    EscapeTables() {
        for (int c = 0; c < 32; ++c) {
            text[c] = c != '\t' && c != '\n';
            attr[c] = true;
        }
        for (unsigned char c : {'&', '<', '>'}) text[c] = true;
        for (unsigned char c : {'&', '<', '"'}) attr[c] = true;
    }
};
const EscapeTables kEscape;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

template <class Sink>
void putCharRef(Sink& out, unsigned c, bool twoDigits) {
    char b[8];
    int n = 0;
    b[n++] = '&';
    b[n++] = '#';
    if (c >= 10 || twoDigits) b[n++] = static_cast<char>('0' + c / 10);
    b[n++] = static_cast<char>('0' + c % 10);
    b[n++] = ';';
    out.put(b, static_cast<size_t>(n));
}

template <class Sink>
void putEscaped(Sink& out, const char* s, const bool* special) {
    for (;;) {
        const char* start = s;
        while (!special[static_cast<unsigned char>(*s)]) ++s;
        if (s != start) out.put(start, static_cast<size_t>(s - start));
        switch (*s) {
        case 0: return;
        case '&': out.put("&amp;", 5); break;
        case '<': out.put("&lt;", 4); break;
        case '>': out.put("&gt;", 4); break;
        case '"': out.put("&quot;", 6); break;
        case '\r': putCharRef(out, 13, false); break;
        // Any other control character gets a two-digit reference, for example 0x01 becomes
        // "&#01;".
        default: putCharRef(out, static_cast<unsigned char>(*s), true); break; // as pugixml writes them
        }
        ++s;
    }
}

// A reader drops a text of white space only and turns a raw CR LF into LF:
// such a text starts with a character reference, and every CR is one.
template <class Sink>
void putText(Sink& out, const char* s) {
    // Only for a text that is all white space: its first character is written as a reference, so "
    // \n" is written as "&#32;\n" and a reader keeps the text. CRs further on become &#13; through
    // the table.
    if (isSpace(*s)) {
        const char* p = s;
        while (isSpace(*p)) ++p;
        if (!*p) {
            putCharRef(out, static_cast<unsigned char>(*s), false);
            ++s;
        }
    }
    putEscaped(out, s, kEscape.text);
}

// An empty name is written as ":anonymous", so a nameless element, attribute or PI still writes
// some name.
const char* nameOr(const char* name) { return *name ? name : ":anonymous"; }

template <class Sink>
void putAttributes(Sink& out, const pugi::xml_node& n) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        out.put(' ');
        putStr(out, nameOr(a.name()));
        out.put("=\"", 2);
        // Tab, LF and CR appear as references in the value, so an XML reader's attribute-value
        // normalisation does not turn them into spaces.
        putEscaped(out, a.value(), kEscape.attr);
        out.put('"');
    }
}

template <class Sink>
void putComment(Sink& out, const char* s) {
    out.put("<!--", 4);
    while (*s) {
        const char* start = s;
        // "--" and a final "-" cannot stand in a comment.
        while (*s && !(s[0] == '-' && (s[1] == '-' || s[1] == 0))) ++s;
        out.put(start, static_cast<size_t>(s - start));
        if (*s) {
            out.put("- ", 2);
            ++s;
        }
    }
    out.put("-->", 3);
}

template <class Sink>
void putCData(Sink& out, const char* s) {
    // Splits at each "]]>": "a]]>b" is written as "<![CDATA[a]]]]><![CDATA[>b]]>". The do-while
    // makes an empty value still produce one "<![CDATA[]]>".
    do {
        out.put("<![CDATA[", 9);
        const char* start = s;
        while (*s && !(s[0] == ']' && s[1] == ']' && s[2] == '>')) ++s;
        if (*s) s += 2; // "]]" here, ">" opens the next section
        out.put(start, static_cast<size_t>(s - start));
        out.put("]]>", 3);
    } while (*s);
}

template <class Sink>
void putPi(Sink& out, const pugi::xml_node& n) {
    // Each "?>" inside the value is written as "? >", and no space follows the name when the value
    // is empty.
    out.put("<?", 2);
    putStr(out, nameOr(n.name()));
    const char* s = n.value();
    if (*s) {
        out.put(' ');
        while (*s) {
            const char* start = s;
            while (*s && !(s[0] == '?' && s[1] == '>')) ++s;
            out.put(start, static_cast<size_t>(s - start));
            if (*s) {
                out.put("? >", 3);
                s += 2;
            }
        }
    }
    out.put("?>", 2);
}

enum class Written { Ok, TooDeep, Failed };

template <class Sink>
Written putDocument(const pugi::xml_node& doc, Sink& out) {
    pugi::xml_node n = doc.first_child();
    int depth = 1;
    while (S(n)) {
        switch (n.type()) {
        case pugi::node_element: {
            // Returns before writing this element, but output for earlier nodes has already gone
            // to the sink.
            if (depth > kMaxDepth) return Written::TooDeep;
            const char* name = nameOr(n.name());
            out.put('<');
            putStr(out, name);
            putAttributes(out, n);
            const char* own = n.value();
            const pugi::xml_node c = n.first_child();
            if (!S(c) && !*own) {
                out.put("/>", 2);
                break;
            }
            out.put('>');
            if (*own) putText(out, own);
            if (S(c)) {
                ++depth;
                n = c;
                continue;
            }
            out.put("</", 2);
            putStr(out, name);
            out.put('>');
            break;
        }
        case pugi::node_pcdata: putText(out, n.value()); break;
        case pugi::node_cdata: putCData(out, n.value()); break;
        case pugi::node_comment: putComment(out, n.value()); break;
        case pugi::node_pi: putPi(out, n); break;
        case pugi::node_declaration:
            out.put("<?", 2);
            putStr(out, nameOr(n.name()));
            putAttributes(out, n);
            out.put("?>", 2);
            break;
        case pugi::node_doctype:
            out.put("<!DOCTYPE", 9);
            if (*n.value()) {
                out.put(' ');
                putStr(out, n.value());
            }
            out.put('>');
            break;
        default: break;
        }
        // Checked after each node, so a failing descriptor stops the walk early instead of
        // serializing the rest.
        if (!out.ok()) return Written::Failed;
        for (;;) {
            const pugi::xml_node next = n.next_sibling();
            if (S(next)) {
                n = next;
                break;
            }
            n = n.parent();
            // At depth 0 n is the document node itself, which has no tag of its own to close.
            if (--depth == 0) return out.ok() ? Written::Ok : Written::Failed;
            out.put("</", 2);
            putStr(out, nameOr(n.name()));
            out.put('>');
        }
    }
    return out.ok() ? Written::Ok : Written::Failed;
}

QString tooDeepText() { return QStringLiteral("elements nest deeper than %1 levels").arg(kMaxDepth); }

// Times are in nanoseconds, so two writes within the same second still give different stamps.
Document::Stamp stampOf(const struct stat& st) {
    Document::Stamp s;
    s.exists = true;
    s.dev = static_cast<uint64_t>(st.st_dev);
    s.ino = static_cast<uint64_t>(st.st_ino);
    s.size = static_cast<int64_t>(st.st_size);
    s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

QString errnoText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

} // namespace

// ---- Document ----------------------------------------------------------

Document::Document() : doc_(std::make_unique<pugi::xml_document>()) {}
Document::~Document() = default;

// load_buffer copies the bytes. The stamp and source are reset, so SourceOffset gives -1
// afterwards. On failure the error text carries the byte offset, and the document is left empty.
bool Document::LoadBytes(const QByteArray& bytes) {
    error_.clear();
    failure_ = Failure::None;
    stamp_ = {};
    source_ = nullptr;
    pugi::xml_parse_result r = doc_->load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), kParse);
    if (!r) {
        error_ = QStringLiteral("%1 at byte %2").arg(U(r.description())).arg(r.offset);
        failure_ = Failure::Malformed;
        doc_->reset();
        return false;
    }
    return true;
}

bool Document::Load(const QString& hostPath) { return loadFile(hostPath, kParse); }

bool Document::LoadReadOnly(const QString& hostPath) { return loadFile(hostPath, kParseReadOnly); }

bool Document::loadFile(const QString& hostPath, unsigned options) {
    error_.clear();
    failure_ = Failure::None;
    stamp_ = {};
    source_ = nullptr;
    doc_->reset();
    // Every failure path sets both the kind and the text, and returns false.
    auto fail = [&](Failure f, const QString& why) {
        failure_ = f;
        error_ = why;
        return false;
    };
    const QByteArray path = QFile::encodeName(hostPath);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        // Only ENOENT counts as Missing. Any other error from open is Unreadable.
        return fail(e == ENOENT ? Failure::Missing : Failure::Unreadable, errnoText(e));
    }
    struct stat st;
    // A directory can be opened read-only, so it is refused only after fstat, with EISDIR as its
    // text.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return fail(Failure::Unreadable, errnoText(e));
    }
    // Read into memory pugixml will own and parse in place: no copy.
    size_t cap = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 4096;
    size_t len = 0;
    char* buf = static_cast<char*>(pugi::get_memory_allocation_function()(cap));
    int readErr = buf ? 0 : ENOMEM;
    while (!readErr) {
        // A full buffer usually means end of file, so one probe byte is read. If it arrives, the
        // file grew: for example, a file of 100 bytes that grew to 150 moves into 200 bytes, keeps
        // the probe and reads the remaining 49.
        if (len == cap) {
            // Full: the usual end of the file, unless it grew while we read.
            char probe;
            const ssize_t more = ::read(fd, &probe, 1);
            if (more == 0) break;
            if (more < 0) {
                // An interrupted read is retried rather than reported.
                if (errno == EINTR) continue;
                readErr = errno;
                break;
            }
            char* bigger = static_cast<char*>(pugi::get_memory_allocation_function()(cap * 2));
            if (!bigger) {
                readErr = ENOMEM;
                break;
            }
            std::memcpy(bigger, buf, len);
            pugi::get_memory_deallocation_function()(buf);
            buf = bigger;
            buf[len++] = probe;
            cap *= 2;
            continue;
        }
        const ssize_t n = ::read(fd, buf + len, cap - len);
        if (n < 0) {
            if (errno == EINTR) continue;
            readErr = errno;
        } else if (n == 0) {
            break;
        } else {
            len += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    if (readErr) {
        // The buffer has not been handed to pugixml yet, so it is freed here.
        if (buf) pugi::get_memory_deallocation_function()(buf);
        return fail(Failure::Unreadable, errnoText(readErr));
    }
    // The stamp comes from the fstat taken before reading, so a change during the read shows up at
    // SaveIfUnchanged.
    stamp_ = stampOf(st);
    // Measured before parsing, because in-place parsing rewrites the buffer.
    size_t lead = 0;
    while (lead < len && isSpace(buf[lead])) ++lead;
    const bool blank = lead == len;
    pugi::xml_parse_result r = doc_->load_buffer_inplace_own(buf, len, options);
    if (!r) {
        doc_->reset();
        // An empty file or one of only white space is reported as Blank, not Malformed.
        if (blank) return fail(Failure::Blank, QStringLiteral("the file holds no XML"));
        return fail(Failure::Malformed, QStringLiteral("%1 at byte %2").arg(U(r.description())).arg(r.offset));
    }
    // A text in another encoding was converted into a buffer of its own.
    const auto rootName = reinterpret_cast<std::uintptr_t>(doc_->document_element().name());
    // source_ is set only if the root element's name lies inside buf, which means the parse was in
    // place and offsets map to the file's bytes.
    if (rootName >= reinterpret_cast<std::uintptr_t>(buf) && rootName - reinterpret_cast<std::uintptr_t>(buf) < len) {
        source_ = buf;
        sourceSize_ = len;
    }
    return true;
}

// Gives the byte offset of the node's name, or of its value when it has no name, such as a text
// node. The answer is -1 for null nodes, for documents without a source, and for strings lying
// outside the loaded bytes.
int64_t Document::SourceOffset(const Node& node) const {
    if (!source_ || !node.n_) return -1;
    const char* p = nameOf(node.n_);
    if (!*p) p = valueOf(node.n_);
    const auto at = reinterpret_cast<std::uintptr_t>(p), from = reinterpret_cast<std::uintptr_t>(source_);
    if (at < from || at - from >= sourceSize_) return -1;
    return static_cast<int64_t>(at - from);
}

// The document node itself, which sits above the root element and any comments or PIs beside it.
Node Document::Root() const { return Node(doc_->internal_object()); }

Node Document::DocumentElement() const { return Node(S(doc_->document_element())); }

// Only TooDeep can stop a ByteSink write, and it raises.
QByteArray Document::ToBytes() const {
    ByteSink sink;
    if (putDocument(*doc_, sink) == Written::TooDeep)
        rt::Raise(rt::errPathFileAccess, QStringLiteral("The XML cannot be written: %1").arg(tooDeepText()));
    return sink.out;
}

// Without a stamp check, commit only returns true or raises, so there is nothing to report.
void Document::Save(const QString& hostPath) const { commit(hostPath, false); }

bool Document::SaveIfUnchanged(const QString& hostPath) const { return commit(hostPath, true); }

// Every false return from the callback sets errno first: EINVAL when too deep, the sink's error
// when a write failed, EAGAIN when the file changed.
bool Document::commit(const QString& hostPath, bool checkStamp) const {
    Written written = Written::Ok;
    bool changed = false;
    const QByteArray path = QFile::encodeName(hostPath);
    const int err = fs::RewriteFile(hostPath, [&](int fd) {
        FdSink sink(fd);
        written = putDocument(*doc_, sink);
        if (written == Written::Ok && !sink.flush()) written = Written::Failed;
        if (written != Written::Ok) {
            errno = written == Written::TooDeep ? EINVAL : sink.err;
            return false;
        }
        if (checkStamp) {
            // Last thing before the rename: another program's write since
            // our load shows in the inode, the size or the times.
            struct stat st;
            Stamp now;
            // If stat fails, now keeps its default value, so a file removed since the load differs
            // from a loaded stamp and counts as changed.
            if (::stat(path.constData(), &st) == 0) now = stampOf(st);
            if (!(now == stamp_)) {
                changed = true;
                errno = EAGAIN;
                return false;
            }
        }
        return true;
    });
    if (!err) return true;
    // A changed file is the only failure that returns false instead of raising.
    if (changed) return false;
    if (written == Written::TooDeep)
        rt::Raise(rt::errPathFileAccess, QStringLiteral("Cannot write '%1': %2").arg(hostPath, tooDeepText()));
    // ENOENT from the rewrite raises errPathNotFound; every other error raises errPathFileAccess.
    rt::Raise(err == ENOENT ? rt::errPathNotFound : rt::errPathFileAccess,
              QStringLiteral("Cannot write '%1': %2").arg(hostPath, fs::RewriteErrorText(err)));
}

// Empty names fail. For example "a-1" passes, while "1a" and "x y" fail.
bool Document::IsName(const QString& name) {
    if (name.isEmpty() || !nameStart(name[0].unicode())) return false;
    for (qsizetype i = 1; i < name.size(); ++i)
        if (!nameChar(name[i].unicode())) return false;
    return true;
}

// Tab, LF, CR and units from 0x20 up pass. Lone surrogate halves and FFFE/FFFF fail. So "\x01"
// fails, a correctly paired surrogate passes, and 0xE000–0xFFFD pass by falling through every
// test.
bool Document::IsValidText(const QString& text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c < 0xD800) continue;
        if (c < 0x20) {
            if (c == u'\t' || c == u'\n' || c == u'\r') continue;
            return false;
        }
        if (c >= 0xD800 && c <= 0xDBFF) { // a surrogate pair is fine, a lone half is not
            if (i + 1 < n && text[i + 1].unicode() >= 0xDC00 && text[i + 1].unicode() <= 0xDFFF) {
                ++i;
                continue;
            }
            return false;
        }
        if (c >= 0xDC00 && c <= 0xDFFF) return false;
        if (c == 0xFFFE || c == 0xFFFF) return false;
    }
    return true;
}

} // namespace xml
