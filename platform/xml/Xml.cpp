#include "platform/xml/Xml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <pugixml.hpp>

#include <bit>
#include <cstring>
#include <type_traits>

#include "platform/rt/Error.h"

namespace xml {

namespace {

// pugixml's handle is a pointer to the node and nothing else. Viewing our
// pointer as a handle and back (and testing a handle for null through its
// pointer) saves an out-of-line library call per step of a walk.
static_assert(sizeof(pugi::xml_node) == sizeof(pugi::xml_node_struct*) && std::is_trivially_copyable_v<pugi::xml_node>);
pugi::xml_node P(pugi::xml_node_struct* n) { return std::bit_cast<pugi::xml_node>(n); }
pugi::xml_node_struct* S(const pugi::xml_node& n) { return std::bit_cast<pugi::xml_node_struct*>(n); }

QString U(const char* s) { return QString::fromUtf8(s); }

bool isTextNode(const pugi::xml_node& n) {
    const pugi::xml_node_type t = n.type();
    return t == pugi::node_pcdata || t == pugi::node_cdata;
}

// An element of a read-only document keeps the text that begins it as its
// own value (no text node for it); elsewhere an element's value is empty.
const char* ownText(const pugi::xml_node& n) { return n.type() == pugi::node_element ? n.value() : ""; }

void appendText(const pugi::xml_node& n, QByteArray& out) {
    out += ownText(n);
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (isTextNode(c))
            out += c.value();
        else if (c.type() == pugi::node_element)
            appendText(c, out);
    }
}

bool hasDirectText(const pugi::xml_node& n, const QByteArray& want) {
    if (want == ownText(n)) return true;
    for (pugi::xml_node t = n.first_child(); t; t = t.next_sibling())
        if (isTextNode(t) && want == t.value()) return true;
    return false;
}

bool nameStart(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u':' ||
           (c >= 0xC0 && c != 0xD7 && c != 0xF7 && !(c >= 0x2000 && c <= 0x206F) && !(c >= 0xD800 && c <= 0xDFFF) &&
            c != 0xFFFE && c != 0xFFFF);
}

bool nameChar(char16_t c) { return nameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == 0xB7; }

constexpr unsigned kParse =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype;
// A reader needs neither the nodes that are only kept for saving nor a text
// node per field: half the nodes, half the steps of a walk.
constexpr unsigned kParseReadOnly = pugi::parse_default | pugi::parse_embed_pcdata;
constexpr unsigned kFormat = pugi::format_raw | pugi::format_no_declaration;

} // namespace

// ---- Node --------------------------------------------------------------

NodeKind Node::Kind() const {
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

QString Node::Name() const { return IsElement() ? U(P(n_).name()) : QString(); }

const char* Node::NameUtf8() const { return P(n_).name(); }

QString Node::Value() const { return U(P(n_).value()); }

QString Node::Text() const {
    if (!n_) return {};
    pugi::xml_node n = P(n_);
    if (isTextNode(n)) return U(n.value());
    pugi::xml_node c = n.first_child();
    // The usual field: one text (its own or a child) and nothing else.
    if (!S(c)) return U(ownText(n));
    if (!S(c.next_sibling()) && isTextNode(c) && !*ownText(n)) return U(c.value());
    QByteArray out;
    appendText(n, out);
    return QString::fromUtf8(out);
}

const char* Node::SimpleTextUtf8() const {
    if (!n_) return "";
    const pugi::xml_node n = P(n_);
    const char* own = n.value(); // only an element is asked this
    pugi::xml_node c = n.first_child();
    if (*own) return S(c) ? nullptr : own;
    if (!S(c)) return "";
    if (!isTextNode(c) || S(c.next_sibling())) return nullptr;
    return c.value();
}

bool Node::HasTextChild(const QString& text) const { return n_ && hasDirectText(P(n_), text.toUtf8()); }

Node Node::Parent() const { return Node(S(P(n_).parent())); }
Node Node::FirstChild() const { return Node(S(P(n_).first_child())); }
Node Node::NextSibling() const { return Node(S(P(n_).next_sibling())); }

Node Node::FirstElement() const {
    pugi::xml_node c = P(n_).first_child();
    while (S(c) && c.type() != pugi::node_element) c = c.next_sibling();
    return Node(S(c));
}

Node Node::NextElement() const {
    pugi::xml_node c = P(n_).next_sibling();
    while (S(c) && c.type() != pugi::node_element) c = c.next_sibling();
    return Node(S(c));
}

Node Node::FindElement(const QString& name, const QString& directText) const {
    if (!n_) return {};
    const QByteArray nm = name.toUtf8();
    const QByteArray want = directText.toUtf8();
    for (pugi::xml_node c = P(n_).first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && nm == c.name() && hasDirectText(c, want)) return Node(S(c));
    }
    return {};
}

Node Node::AppendElement(const QString& name) {
    if (!Document::IsName(name)) rt::Raise(rt::errInvalidCall, QStringLiteral("'%1' is not a valid XML element name").arg(name));
    return AppendElementUtf8(name.toUtf8().constData());
}

Node Node::AppendElementUtf8(const char* name) {
    pugi::xml_node c = P(n_).append_child(pugi::node_element);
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

void Node::AppendText(const QString& text) {
    if (text.isEmpty()) return;
    const QByteArray u = checkedUtf8(text);
    setText(P(n_).append_child(pugi::node_pcdata), u);
}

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

void Node::SetTextUtf8(const char* text, size_t length) {
    pugi::xml_node n = P(n_);
    pugi::xml_node c = n.first_child();
    if (length && S(c) && c.type() == pugi::node_pcdata && !S(c.next_sibling())) {
        c.set_value(text, length);
        return;
    }
    while (S(c = n.first_child())) n.remove_child(c);
    AppendTextUtf8(text, length);
}

void Node::PrependText(const QString& text) {
    if (text.isEmpty()) return;
    const QByteArray u = checkedUtf8(text);
    setText(P(n_).prepend_child(pugi::node_pcdata), u);
}

void Node::SetNameUtf8(const char* name) {
    if (!P(n_).set_name(name)) rt::Raise(rt::errInvalidCall, QStringLiteral("This node has no name to set"));
}

void Node::RemoveAttributes() { P(n_).remove_attributes(); }

void Node::MoveToEnd() {
    pugi::xml_node n = P(n_);
    pugi::xml_node parent = n.parent();
    if (S(parent) && S(n.next_sibling())) parent.append_move(n);
}

bool Node::RemoveChild(const Node& child) { return n_ && child.n_ && P(n_).remove_child(P(child.n_)); }

// ---- Document ----------------------------------------------------------

Document::Document() : doc_(std::make_unique<pugi::xml_document>()) {}
Document::~Document() = default;

bool Document::LoadBytes(const QByteArray& bytes) {
    loaded_ = bytes;
    error_.clear();
    pugi::xml_parse_result r = doc_->load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), kParse);
    if (!r) {
        error_ = QStringLiteral("%1 at byte %2").arg(U(r.description())).arg(r.offset);
        doc_->reset();
        return false;
    }
    return true;
}

bool Document::Load(const QString& hostPath) {
    QFile f(hostPath);
    if (!f.open(QIODevice::ReadOnly)) {
        loaded_.clear();
        doc_->reset();
        error_ = f.errorString();
        return false;
    }
    return LoadBytes(f.readAll());
}

bool Document::LoadReadOnly(const QString& hostPath) {
    // pugixml parses the buffer it reads the file into: no copy is kept.
    loaded_.clear();
    error_.clear();
    const QByteArray path = QFile::encodeName(hostPath);
    pugi::xml_parse_result r = doc_->load_file(path.constData(), kParseReadOnly);
    if (!r) {
        if (r.status == pugi::status_file_not_found || r.status == pugi::status_io_error) {
            QFile f(hostPath);
            error_ = f.open(QIODevice::ReadOnly) ? U(r.description()) : f.errorString();
        } else {
            error_ = QStringLiteral("%1 at byte %2").arg(U(r.description())).arg(r.offset);
        }
        doc_->reset();
        return false;
    }
    return true;
}

Node Document::Root() const { return Node(doc_->internal_object()); }

Node Document::DocumentElement() const { return Node(S(doc_->document_element())); }

namespace {
struct ByteWriter : pugi::xml_writer {
    QByteArray out;
    void write(const void* data, size_t size) override {
        out.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    }
};
} // namespace

namespace {
// Whether a node that is written verbatim (comment, PI, doctype, CDATA)
// holds a CR; only then can a CR byte of the output be anything but text.
bool verbatimHoldsCr(const pugi::xml_node& n) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        switch (c.type()) {
        case pugi::node_element:
            if (verbatimHoldsCr(c)) return true;
            break;
        case pugi::node_comment:
        case pugi::node_pi:
        case pugi::node_doctype:
        case pugi::node_cdata:
        case pugi::node_declaration:
            if (std::strchr(c.value(), '\r') || std::strchr(c.name(), '\r')) return true;
            break;
        default: break;
        }
    }
    return false;
}
} // namespace

QByteArray Document::ToBytes() const {
    ByteWriter w;
    w.out.reserve(loaded_.size() + 4096);
    doc_->save(w, "", kFormat, pugi::encoding_utf8);
    // A reader turns a raw CR LF into LF; a CR of a text value is written as
    // a character reference so that it reads back as it was.
    if (w.out.contains('\r') && !verbatimHoldsCr(*doc_)) w.out.replace("\r", "&#13;");
    return w.out;
}

void Document::Save(const QString& hostPath) const { commit(hostPath, nullptr, false); }

bool Document::SaveIfUnchanged(const QString& hostPath, const QByteArray& expected, bool existed) const {
    return commit(hostPath, &expected, existed);
}

bool Document::commit(const QString& hostPath, const QByteArray* expected, bool existed) const {
    const QByteArray bytes = ToBytes();
    QSaveFile f(hostPath);
    if (!f.open(QIODevice::WriteOnly)) {
        const bool folder = QFileInfo(hostPath).absoluteDir().exists();
        rt::Raise(folder ? rt::errPathFileAccess : rt::errPathNotFound,
                  QStringLiteral("Cannot write '%1': %2").arg(hostPath, f.errorString()));
    }
    if (f.write(bytes) != bytes.size()) {
        const QString why = f.errorString();
        f.cancelWriting();
        rt::Raise(rt::errPathFileAccess, QStringLiteral("Cannot write '%1': %2").arg(hostPath, why));
    }
    if (expected) {
        QFile cur(hostPath);
        const bool now = cur.exists();
        bool same = now == existed;
        if (same && now) same = cur.open(QIODevice::ReadOnly) && cur.readAll() == *expected;
        if (!same) {
            f.cancelWriting();
            return false;
        }
    }
    if (!f.commit()) rt::Raise(rt::errPathFileAccess, QStringLiteral("Cannot write '%1': %2").arg(hostPath, f.errorString()));
    return true;
}

bool Document::IsName(const QString& name) {
    if (name.isEmpty() || !nameStart(name[0].unicode())) return false;
    for (qsizetype i = 1; i < name.size(); ++i)
        if (!nameChar(name[i].unicode())) return false;
    return true;
}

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
