#pragma once
// A small DOM over pugixml: load (no external entities are ever fetched;
// white-space-only text is dropped), walk, create, append, remove, save.
// Paths here are host paths: callers convert with fs::HostPath first.
#include <QByteArray>
#include <QString>
#include <memory>

namespace pugi {
struct xml_node_struct;
class xml_document;
} // namespace pugi

namespace xml {

enum class NodeKind { Null, Document, Element, Text, CData, Comment, ProcessingInstruction, Declaration, Doctype };

// A handle into a Document; valid while the document lives and the node is
// not removed. A null handle answers every query with "nothing".
class Node {
public:
    Node() = default;
    bool IsNull() const { return n_ == nullptr; }
    explicit operator bool() const { return n_ != nullptr; }
    bool operator==(const Node& o) const { return n_ == o.n_; }

    NodeKind Kind() const;
    bool IsElement() const { return Kind() == NodeKind::Element; }
    bool IsText() const;  // text or CDATA
    QString Name() const; // element name, empty for other kinds
    const char* NameUtf8() const;
    QString Value() const; // text of a text, CDATA, comment or PI node
    // All text below the node, in document order (an element's content).
    QString Text() const;
    // The content of an element that holds at most one text node, as
    // UTF-8 owned by the document ("" when empty); nullptr when it holds
    // more (use Text()).
    const char* SimpleTextUtf8() const;
    // True when the node has a direct text or CDATA child equal to text
    // (exact comparison, every character literal).
    bool HasTextChild(const QString& text) const;

    Node Parent() const;
    Node FirstChild() const;
    Node NextSibling() const;
    Node FirstElement() const; // first child that is an element
    Node NextElement() const;  // next sibling that is an element
    // First child element of that name with a direct text child equal to text.
    Node FindElement(const QString& name, const QString& directText) const;

    // Appends a child element; rt::Error 5 when name is not an XML name.
    Node AppendElement(const QString& name);
    // Hot-path form for a name the caller already checked with IsName().
    Node AppendElementUtf8(const char* name);
    // Appends a text child; an empty text appends nothing. rt::Error 5 when
    // the text holds characters XML cannot carry (control characters).
    void AppendText(const QString& text);
    // Hot-path form for UTF-8 the caller already checked (IsValidText).
    void AppendTextUtf8(const char* text, size_t length);
    // Replaces the children by one text node (none for the empty text).
    void SetText(const QString& text);
    // Hot-path form for UTF-8 the caller already checked; a lone text child
    // is reused in place.
    void SetTextUtf8(const char* text, size_t length);
    // Puts a text child first; an empty text adds nothing. rt::Error 5 as
    // for AppendText.
    void PrependText(const QString& text);
    // Renames an element (a name the caller already checked with IsName).
    void SetNameUtf8(const char* name);
    // Drops every attribute of an element.
    void RemoveAttributes();
    // Moves the node, with everything below it, behind its last sibling.
    void MoveToEnd();
    bool RemoveChild(const Node& child);

private:
    friend class Document;
    explicit Node(pugi::xml_node_struct* n) : n_(n) {}
    pugi::xml_node_struct* n_ = nullptr;
};

class Document {
public:
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Parses bytes (UTF-8, or UTF-16/32 by byte-order mark); keeps the
    // declaration, comments, processing instructions and the doctype as
    // written. False when the text is not well-formed; ErrorText says why.
    bool LoadBytes(const QByteArray& bytes);
    // Reads and parses a host file. False when it cannot be read or parsed.
    bool Load(const QString& hostPath);
    // As Load, for readers that will not save: LoadedBytes stays empty.
    bool LoadReadOnly(const QString& hostPath);
    QString ErrorText() const { return error_; }
    // The bytes given to the last successful or failed load.
    const QByteArray& LoadedBytes() const { return loaded_; }

    Node Root() const;            // the document node
    Node DocumentElement() const; // null when there is none

    // UTF-8, no indentation, no declaration added (one that was loaded stays).
    QByteArray ToBytes() const;
    // Writes a temporary file beside the target and renames it over the
    // target, so no reader sees a half-written file. rt::Error 75 on failure.
    void Save(const QString& hostPath) const;
    // As Save, but only when the target still holds exactly `expected`
    // (absent when `existed` is false); false, and nothing written, when
    // another writer changed it in the meantime.
    bool SaveIfUnchanged(const QString& hostPath, const QByteArray& expected, bool existed) const;

    // XML 1.0 element names and text content.
    static bool IsName(const QString& name);
    static bool IsValidText(const QString& text);

private:
    bool commit(const QString& hostPath, const QByteArray* expected, bool existed) const;
    std::unique_ptr<pugi::xml_document> doc_;
    QString error_;
    QByteArray loaded_;
};

} // namespace xml
