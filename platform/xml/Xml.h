#pragma once
// A small DOM over pugixml: load (no external entities are ever fetched;
// white-space-only text is dropped), walk, create, append, remove, save.
// Paths here are host paths: callers convert with fs::HostPath first.
// Nothing here recurses, so a deeply nested file cannot overflow the stack.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace pugi {
struct xml_node_struct;
class xml_document;
} // namespace pugi

namespace xml {

// Elements nested deeper than this are refused: by Save (nothing written)
// and by the text queries of a node.
constexpr int kMaxDepth = 256;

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
    // rt::Error 75 when elements below it nest deeper than kMaxDepth.
    QString Text() const;
    // As Text; false when elements below it nest deeper than kMaxDepth.
    bool TextWithin(QString* out) const;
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
    // The child elements in order, with names and simple texts (out is
    // cleared first): a whole row of fields in one call.
    void ChildElements(std::vector<struct ElementText>& out) const;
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
    // is reused in place (and left alone when it already holds the text).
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
    // Removes the child with everything below it (leaves first: pugixml
    // frees a subtree recursively).
    bool RemoveChild(const Node& child);

private:
    friend class Document;
    explicit Node(pugi::xml_node_struct* n) : n_(n) {}
    pugi::xml_node_struct* n_ = nullptr;
};

// A child element with its name and, when it is simple (see
// Node::SimpleTextUtf8), its text; nullptr when it is not.
struct ElementText {
    Node node;
    const char* name;
    const char* text;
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
    // Reads a host file and parses it in place (no copy of its bytes is
    // kept). False when it cannot be read or parsed; Failure says which.
    bool Load(const QString& hostPath);
    // As Load, for readers that will not save: keeps no declaration,
    // comments, PIs or doctype, and an element's leading text in the element.
    bool LoadReadOnly(const QString& hostPath);
    QString ErrorText() const { return error_; }
    // Why the last load failed; Blank: the file holds only white space.
    enum class Failure { None, Missing, Unreadable, Blank, Malformed };
    Failure LoadFailure() const { return failure_; }

    Node Root() const;            // the document node
    Node DocumentElement() const; // null when there is none
    // Where a node of a file read by Load or LoadReadOnly starts in the
    // file's text, as a byte offset; -1 for a node not read from it, or a
    // file that was not UTF-8. For estimates (how many rows are still to
    // come), never for reading the text.
    int64_t SourceOffset(const Node& node) const;
    int64_t SourceSize() const { return source_ ? static_cast<int64_t>(sourceSize_) : -1; }

    // UTF-8, no indentation, no declaration added (one that was loaded stays).
    // A CR of a text is written as "&#13;" and the first character of a text
    // of white space only as a character reference, so both read back as
    // they were. rt::Error 75 when elements nest deeper than kMaxDepth.
    QByteArray ToBytes() const;
    // Streams the document into a temporary file beside the target and
    // renames it over the target (fs::RewriteFile: mode, owner, attributes
    // and a symbolic link are kept, a read-only file is refused), so no
    // reader sees a half-written file. rt::Error 75 on failure (76 for a
    // missing folder); the file is then as it was.
    void Save(const QString& hostPath) const;
    // As Save, but only when the file is still the one the last Load read
    // (same inode, size and times to the nanosecond; still absent when it
    // was missing); false, and nothing written, when another program changed
    // it in the meantime. The caller holds fs::FileWriteLock from its load
    // on, so writers of the suite never race each other.
    bool SaveIfUnchanged(const QString& hostPath) const;

    // XML 1.0 element names and text content.
    static bool IsName(const QString& name);
    static bool IsValidText(const QString& text);

    // What a file looked like when it was read.
    struct Stamp {
        bool exists = false;
        uint64_t dev = 0, ino = 0;
        int64_t size = 0, mtimeNs = 0, ctimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };

private:
    bool loadFile(const QString& hostPath, unsigned options);
    bool commit(const QString& hostPath, bool checkStamp) const;
    std::unique_ptr<pugi::xml_document> doc_;
    QString error_;
    Failure failure_ = Failure::None;
    Stamp stamp_;
    // The text parsed in place (nullptr when the parse converted it).
    const char* source_ = nullptr;
    size_t sourceSize_ = 0;
};

} // namespace xml
