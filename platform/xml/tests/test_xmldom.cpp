/*
 * Exercises xml::Document and xml::Node end to end: parsing bytes or files into a tree, building
 * and editing nodes, writing back to bytes and saving to disk. The tests check that
 * white-space-only text is dropped on load while declarations, comments and PIs stay. They check
 * that a text reads back unchanged after a write, and that bad names or characters raise rt::Error
 * before anything changes. Written bytes are compared with what pugixml writes for the same input.
 * Further tests cover the conflicts SaveIfUnchanged detects, the kinds of load failure, the depth
 * limit run on a small thread stack, the read-only load mode and byte offsets into a file read in
 * place.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <pthread.h>
#include <pugixml.hpp>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"
#include "platform/xml/Xml.h"

using xml::Document;
using xml::Node;

// The input mixes a declaration, a comment, a PI and indentation; the final ToBytes shows which of
// these the load keeps. The indentation between tags is gone, while a text with content keeps its
// line break.
TEST(XmlDom, KeepsDeclarationCommentsAndDropsWhiteSpaceOnlyText) {
    Document d;
    ASSERT_TRUE(
        d.LoadBytes("<?xml version=\"1.0\"?>\n<!-- head -->\n<Tables>Tables\n  <Table>A<Row/></Table>\n"
                    "  <?pi x?>\n</Tables>\n"));
    Node root = d.DocumentElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root.Name(), "Tables");
    // "Tables" is followed by a line break, so it is not the exact text.
    EXPECT_FALSE(root.HasTextChild("Tables"));
    EXPECT_TRUE(root.HasTextChild("Tables\n  "));
    // FindElement(name, text) picks the Table child whose text is exactly "A"; that text ends
    // where <Row/> begins.
    Node t = root.FindElement("Table", "A");
    ASSERT_TRUE(t);
    EXPECT_EQ(t.FirstElement().Name(), "Row");
    // The white-space-only text between </Table> and <?pi?> is gone.
    EXPECT_EQ(t.NextSibling().Kind(), xml::NodeKind::ProcessingInstruction);
    // The output has no line breaks between nodes because the writer adds no indentation; only the
    // text nodes that were kept put characters between tags.
    EXPECT_EQ(d.ToBytes(),
              QByteArray("<?xml version=\"1.0\"?><!-- head --><Tables>Tables\n  <Table>A<Row/></Table><?pi x?></Tables>"));
}

// Builds a tree below Root(), looks elements up by their exact text, then removes one; the quotes
// and apostrophe in the text must match literally.
TEST(XmlDom, BuildsRemovesAndFindsByLiteralText) {
    Document d;
    Node root = d.Root().AppendElement("Tables");
    root.AppendText("Tables");
    Node a = root.AppendElement("Table");
    a.AppendText("it's \"x\"");
    Node f = a.AppendElement("Row").AppendElement("Key");
    // SetText stores the raw characters; the writer has to escape < and & itself. This subtree is
    // removed before the output is compared.
    f.SetText("a<b&c");
    root.AppendElement("Table").AppendText("B");
    EXPECT_EQ(root.FindElement("Table", "it's \"x\""), a);
    // A prefix of the text is not a match, because FindElement needs the whole text.
    EXPECT_TRUE(root.FindElement("Table", "it's").IsNull());
    // Removing a takes its whole subtree, Row and Key included, so the final bytes hold only the
    // second Table.
    EXPECT_TRUE(root.RemoveChild(a));
    EXPECT_TRUE(root.FindElement("Table", "it's \"x\"").IsNull());
    EXPECT_EQ(d.ToBytes(), QByteArray("<Tables>Tables<Table>B</Table></Tables>"));
}

// The text mixes CR LF, a tab, trailing spaces, non-ASCII letters, the markup characters and the
// CDATA end sequence; a fresh parse of the written bytes must give the same QString.
TEST(XmlDom, TextRoundTripsExactly) {
    Document d;
    Node e = d.Root().AppendElement("E");
    const QString text = QStringLiteral("line1\r\nline2\ttab  \u00e4\u20ac <&> ]]>");
    e.SetText(text);
    Document back;
    ASSERT_TRUE(back.LoadBytes(d.ToBytes()));
    EXPECT_EQ(back.DocumentElement().Text(), text);
}

// Names and texts that have no well-formed XML form are refused with rt::Error at the call itself.
TEST(XmlDom, RefusesWhatItCannotWrite) {
    Document d;
    Node e = d.Root().AppendElement("E");
    // An empty name, a leading digit, a space and a < are each refused; the streamed value names
    // the failing case.
    for (const char* bad : {"", "1a", "a b", "a<b"}) { EXPECT_THROW(e.AppendElement(QString::fromUtf8(bad)), rt::Error) << bad; }
    e.SetText(QStringLiteral("kept"));
    // A control character such as U+0001 and a lone high surrogate cannot appear in XML text.
    EXPECT_THROW(e.SetText(QStringLiteral("a\x01z")), rt::Error);
    EXPECT_THROW(e.SetText(QString(QChar(0xD800))), rt::Error);
    EXPECT_EQ(e.Text(), QStringLiteral("kept")); // a refused text changes nothing
    // A character outside the BMP, held as a surrogate pair in QString, is valid and accepted.
    EXPECT_NO_THROW(e.SetText(QStringLiteral("\U0001F600")));
}

// A truncated document fails with an error text and no document element. A document that declares
// an external entity must never bring the referenced file's contents into the tree.
TEST(XmlDom, MalformedAndExternalEntities) {
    testkit::TempDir dir;
    Document d;
    EXPECT_FALSE(d.LoadBytes("<Tables>Tables<Table>"));
    EXPECT_FALSE(d.ErrorText().isEmpty());
    EXPECT_TRUE(d.DocumentElement().IsNull());
    const QString secret = dir.Write("secret.txt", "SECRET");
    Document x;
    const QByteArray withEntity = "<!DOCTYPE T [<!ENTITY s SYSTEM \"file://" + secret.toUtf8() + "\">]><T>&s;</T>";
    // The load may refuse the DOCTYPE or accept it, so only the content check depends on the
    // result; in both cases the file's text must stay out.
    if (x.LoadBytes(withEntity)) { EXPECT_FALSE(x.DocumentElement().Text().contains("SECRET")); }
    // Loading a file that does not exist returns false rather than throwing.
    EXPECT_FALSE(x.Load(dir.File("missing.xml")));
}

// SaveIfUnchanged writes only while the file on disk is still the one last loaded. A rewrite by
// another program, a removal or a newly created file is each detected, and the other program's
// bytes stay.
TEST(XmlDom, SaveReplacesWholeAndDetectsOtherWriters) {
    testkit::TempDir dir;
    const QString file = dir.Write("t.xml", "<A>old</A>");
    Document d;
    ASSERT_TRUE(d.Load(file));
    d.DocumentElement().SetText("new");
    // Another program rewrites the file between our load and save: in place
    // with another size, or by a rename with the same size.
    dir.Write("t.xml", "<A>theirs</A>");
    EXPECT_FALSE(d.SaveIfUnchanged(file));
    EXPECT_EQ(testkit::ReadAll(file), QByteArray("<A>theirs</A>"));
    // Reloading makes the other program's version the new baseline for the next check.
    ASSERT_TRUE(d.Load(file));
    const QString other = dir.Write("other.xml", "<A>THEIRS</A>");
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
    d.DocumentElement().SetText("new");
    EXPECT_FALSE(d.SaveIfUnchanged(file));
    EXPECT_EQ(testkit::ReadAll(file), QByteArray("<A>THEIRS</A>"));

    // After a fresh load nothing has changed on disk, so this save goes through.
    ASSERT_TRUE(d.Load(file));
    d.DocumentElement().SetText("new");
    EXPECT_TRUE(d.SaveIfUnchanged(file));
    EXPECT_EQ(testkit::ReadAll(file), QByteArray("<A>new</A>"));
    ASSERT_TRUE(d.Load(file));
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_FALSE(d.SaveIfUnchanged(file)); // vanished meanwhile
    EXPECT_FALSE(QFile::exists(file));
    // The failed load records Failure::Missing and leaves "no file" as the baseline, so a file
    // that appears later counts as a change.
    EXPECT_FALSE(d.Load(file));
    EXPECT_EQ(d.LoadFailure(), Document::Failure::Missing);
    dir.Write("t.xml", "<B/>");
    EXPECT_FALSE(d.SaveIfUnchanged(file)); // appeared meanwhile
    EXPECT_EQ(testkit::ReadAll(file), QByteArray("<B/>"));

    ASSERT_TRUE(d.Load(file));
    // Save writes without the check: a new file name works, while a missing folder raises
    // errPathNotFound.
    d.Save(dir.File("fresh.xml"));
    EXPECT_EQ(testkit::ReadAll(dir.File("fresh.xml")), QByteArray("<B/>"));
    try {
        d.Save(dir.File("no/such/folder/x.xml"));
        FAIL() << "saved into a missing folder";
    } catch (const rt::Error& e) { EXPECT_EQ(e.Number(), rt::errPathNotFound); }
    // Hidden entries are listed too, so a dotted temporary file left behind would show up here.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"fresh.xml", "t.xml"}))
        << "no temporary file stays";
}

// Each case is loaded with both Load and LoadReadOnly. Both modes must agree on the return value,
// the Failure kind and whether ErrorText is set.
TEST(XmlDom, LoadTellsMissingUnreadableBlankAndMalformed) {
    testkit::TempDir dir;
    const struct {
        const char* bytes; // nullptr: no file
        Document::Failure failure;
    } cases[] = {
        {nullptr, Document::Failure::Missing},  {"", Document::Failure::Blank},
        {" \r\n\t", Document::Failure::Blank},  {"<A>", Document::Failure::Malformed},
        {"x", Document::Failure::Malformed},    {"<!-- only -->", Document::Failure::Malformed},
        {"<A>ok</A>", Document::Failure::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes ? c.bytes : "(none)");
        const QString file = dir.File("c.xml");
        // Removing c.xml first makes the nullptr case a missing file instead of the previous
        // case's leftover.
        QFile::remove(file);
        if (c.bytes) dir.Write("c.xml", c.bytes);
        for (const bool readOnly : {false, true}) {
            Document d;
            EXPECT_EQ(readOnly ? d.LoadReadOnly(file) : d.Load(file), c.failure == Document::Failure::None);
            EXPECT_EQ(d.LoadFailure(), c.failure);
            EXPECT_EQ(d.ErrorText().isEmpty(), c.failure == Document::Failure::None);
        }
    }
    Document d;
    // A directory exists but cannot be read as a file, so this gives Unreadable rather than
    // Missing.
    EXPECT_FALSE(d.Load(dir.Path()));
    EXPECT_EQ(d.LoadFailure(), Document::Failure::Unreadable);
    // A file read while it grows, and one in UTF-16, parse like any other.
    const QString utf16 = dir.Write("u.xml", QByteArray("\xff\xfe<\0A\0>\0\xe4\0<\0/\0A\0>\0", 18));
    ASSERT_TRUE(d.Load(utf16)) << d.ErrorText().toStdString();
    EXPECT_EQ(d.DocumentElement().Text(), QStringLiteral("\u00e4"));
}

// The writer is our own (so that every CR of a text is escaped); apart from
// that it gives pugixml's bytes for every kind of node.
TEST(XmlDom, WritesTheBytesPugixmlWrites) {
    // Each document stresses one group of writer rules: declaration and doctype, attribute
    // escaping with both quote kinds and control characters, split and empty CDATA, comments and
    // PIs with unusual content, control characters in text, and a namespaced root with non-ASCII
    // text.
    const char* docs[] = {
        "<?xml version=\"1.0\" encoding='UTF-8'?><!DOCTYPE T [<!ELEMENT T ANY>]><!--c--><T/>",
        "<T a=\"&lt;&amp;&gt;&quot;'&#9;&#10;&#13;&#1;\" b=''>x&lt;y&amp;z&gt;w\"'<![CDATA[a]]>b]]&gt;c<![CDATA[]]></T>",
        "<T><![CDATA[one]]>two]]><![CDATA[]]></T>",
        "<T><!--a--b-c---><?pi value ?><?pi2?><?pi3 a?b? >c?></T><!--tail-->",
        "<T>&#1;&#31;\t\n</T>",
        "<a:b xmlns:a=\"u\"><c/><d></d><e>\u00e4\u20ac\U0001F600</e></a:b>",
    };
    for (const char* bytes : docs) {
        SCOPED_TRACE(bytes);
        // pugixml keeps declarations, comments, PIs and the doctype, then saves raw without adding
        // a declaration; that string is the expected output.
        pugi::xml_document p;
        ASSERT_TRUE(p.load_string(bytes, pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi |
                                             pugi::parse_doctype));
        std::ostringstream want;
        p.save(want, "", pugi::format_raw | pugi::format_no_declaration);
        Document d;
        ASSERT_TRUE(d.LoadBytes(bytes));
        EXPECT_EQ(d.ToBytes().toStdString(), want.str());
    }
}

// A CR inside a doctype, a PI or a comment is written as it is; a CR of a
// text still reads back as a CR, and so does a text of white space only.
TEST(XmlDom, EveryTextReadsBackAsItWasWhateverElseTheFileHolds) {
    // Each head puts a CR into a node kind the writer copies as it is. The texts cover CR alone,
    // CR LF, white space only, and a literal text that only looks like a character reference.
    const char* heads[] = {"", "<!DOCTYPE T [\r<!ELEMENT T ANY>]>", "<?pi a\rb?>", "<!--a\rb-->"};
    const QString texts[] = {"a\r\nb", "a\rb\r", " ", "\t", "\r\n", "\n  ", "  x  ", "&#13; <&>"};
    testkit::TempDir dir;
    for (const char* head : heads) {
        for (const QString& text : texts) {
            SCOPED_TRACE(std::string(head) + "|" + text.toStdString());
            Document d;
            // The document is parsed fresh for each pair, so each text is set on an empty E that
            // follows the head.
            ASSERT_TRUE(d.LoadBytes(QByteArray(head) + "<T><E/></T>"));
            d.DocumentElement().FirstElement().SetText(text);
            const QString file = dir.File("t.xml");
            // Both load modes read the saved file back, so a CR in the text has to survive each
            // read path's line-end handling.
            d.Save(file);
            for (const bool readOnly : {false, true}) {
                Document back;
                ASSERT_TRUE(readOnly ? back.LoadReadOnly(file) : back.Load(file));
                EXPECT_EQ(back.DocumentElement().FirstElement().Text(), text);
            }
        }
    }
}

namespace {
// Runs f on a thread with a small stack: a walk that recursed once per level
// of a deep file would overflow it at once.
void onSmallStack(const std::function<void()>& f) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The attribute sets the stack size before pthread_create, so the thread gets 256 KiB.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t t;
    // The function is copied to the heap because the thread receives only a void*; the thread body
    // deletes the copy after running it.
    auto* job = new std::function<void()>(f);
    ASSERT_EQ(pthread_create(
                  &t, &attr,
                  [](void* p) -> void* {
                      auto* g = static_cast<std::function<void()>*>(p);
                      (*g)();
                      delete g;
                      return nullptr;
                  },
                  job),
              0);
    // Joining waits for f to finish, so the references f captured from the caller stay valid while
    // it runs.
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
}

// T, E and `levels` <a> elements give levels + 2 nested elements, and `inner` sits inside the
// innermost; for example, nested(1) gives <T><E><a>x</a></E><F>f</F></T>.
QByteArray nested(int levels, const QByteArray& inner = "x") {
    return "<T><E>" + QByteArray("<a>").repeated(levels) + inner + QByteArray("</a>").repeated(levels) + "</E><F>f</F></T>";
}
} // namespace

TEST(XmlDom, DeepNestingIsRefusedWithoutRecursion) {
    testkit::TempDir dir;
    // 150000 levels at 3 plus 4 bytes each come to about 1,050,000 bytes.
    const QByteArray deep = nested(150000); // about 1 MB
    const QString file = dir.Write("deep.xml", deep);
    onSmallStack([&] {
        for (const bool readOnly : {false, true}) {
            Document d;
            // Loading succeeds even for this depth; the limit applies to walks over the subtree,
            // such as Text and ToBytes.
            ASSERT_TRUE(readOnly ? d.LoadReadOnly(file) : d.Load(file));
            const Node e = d.DocumentElement().FirstElement();
            QString text;
            // TextWithin reports the too-deep subtree by returning false, while Text raises
            // errPathFileAccess.
            EXPECT_FALSE(e.TextWithin(&text));
            EXPECT_EQ(testkit::ErrorOf([&] { (void)e.Text(); }), rt::errPathFileAccess);
            // The sibling F is shallow and still reads, so the refusal covers only the deep
            // subtree.
            EXPECT_EQ(e.NextElement().Text(), "f");
            // The editing and saving checks below run for the full load only.
            if (readOnly) continue;
            EXPECT_EQ(testkit::ErrorOf([&] { (void)d.ToBytes(); }), rt::errPathFileAccess);
            // The failed save leaves the file on disk unchanged, still holding the original deep
            // bytes.
            EXPECT_EQ(testkit::ErrorOf([&] { d.Save(file); }), rt::errPathFileAccess);
            EXPECT_EQ(testkit::ReadAll(file), deep);
            // Removing the deep part leaves a document that saves.
            Node t = d.DocumentElement();
            EXPECT_TRUE(t.RemoveChild(t.FirstElement()));
            EXPECT_EQ(d.ToBytes(), QByteArray("<T><F>f</F></T>"));
            // So does replacing it by a text.
            ASSERT_TRUE(d.LoadBytes(deep));
            d.DocumentElement().FirstElement().SetText("flat");
            EXPECT_EQ(d.ToBytes(), QByteArray("<T><E>flat</E><F>f</F></T>"));
        }
    });
    // At the limit everything works.
    Document d;
    // nested(kMaxDepth - 2) nests kMaxDepth elements in all, which Text and ToBytes still handle;
    // one level more makes ToBytes raise errPathFileAccess.
    ASSERT_TRUE(d.LoadBytes(nested(xml::kMaxDepth - 2)));
    EXPECT_EQ(d.DocumentElement().FirstElement().Text(), "x");
    EXPECT_EQ(d.ToBytes(), nested(xml::kMaxDepth - 2));
    ASSERT_TRUE(d.LoadBytes(nested(xml::kMaxDepth - 1)));
    EXPECT_EQ(testkit::ErrorOf([&] { (void)d.ToBytes(); }), rt::errPathFileAccess);
}

// Saving goes through the suite's rewrite routine: a link stays a link, the
// mode stays, a read-only file is refused and left as it was.
TEST(XmlDom, SaveKeepsWhatTheFileWas) {
    testkit::TempDir dir;
    // Write creates the real/ subfolder, and the link in the temporary folder points at the file
    // inside it.
    const QString real = dir.Write("real/t.xml", "<A>old</A>");
    const QString link = dir.File("t.xml");
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    Document d;
    ASSERT_TRUE(d.Load(link));
    d.DocumentElement().SetText("new");
    // Saving through the link must replace the target's contents, not the link, and keep the 0640
    // mode instead of a new file's default.
    EXPECT_TRUE(d.SaveIfUnchanged(link));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(testkit::ReadAll(real), QByteArray("<A>new</A>"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0640));
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0444), 0);
    d.DocumentElement().SetText("refused");
    // With the target read-only, the save raises errPathFileAccess and the bytes of the previous
    // save stay.
    EXPECT_EQ(testkit::ErrorOf([&] { d.Save(link); }), rt::errPathFileAccess);
    EXPECT_EQ(testkit::ReadAll(real), QByteArray("<A>new</A>"));
}

// A read-only load keeps an element's leading text inside the element; every
// text query must still give what a full load gives.
TEST(XmlDom, ReadOnlyLoadGivesTheSameTexts) {
    testkit::TempDir dir;
    // The file mixes escaped text, a comment inside text, CDATA, mixed content and empty elements,
    // so Text and SimpleTextUtf8 each meet every shape once.
    const QString file = dir.Write("t.xml",
                                   "<?xml version=\"1.0\"?><!--c--><Tables>Tables<Table>Programs"
                                   "<Row><A>plain &amp; escaped</A><B>a<!--x-->b</B><C><![CDATA[<raw>]]></C>"
                                   "<D>pre<![CDATA[mid]]>post</D><E/><F>x<G>inner</G>y</F><H></H></Row>"
                                   "</Table><Table>Other</Table></Tables>");
    Document full, quick;
    ASSERT_TRUE(full.Load(file));
    ASSERT_TRUE(quick.LoadReadOnly(file));
    // Collects the same observations from either document: whether lookups by exact text find the
    // tables, and, for each field of the first Row, its name, Text and SimpleTextUtf8, or <mixed>
    // when that returns null.
    auto fieldsOf = [](const Document& d) {
        QStringList out;
        const Node root = d.Root().FindElement("Tables", "Tables");
        const Node table = root.FindElement("Table", "Programs");
        out << (root.FindElement("Table", "Other") ? "Other found" : "Other missing");
        out << (root.HasTextChild("Tables") ? "root text" : "no root text");
        for (Node f = table.FirstElement().FirstElement(); f; f = f.NextElement()) {
            const char* simple = f.SimpleTextUtf8();
            out << f.Name() + "=" + f.Text() + "|" + (simple ? QString::fromUtf8(simple) : QStringLiteral("<mixed>"));
        }
        return out;
    };
    // Text joins all text below an element, nested elements and CDATA included, and skips
    // comments. SimpleTextUtf8 is non-null only for a single plain or CDATA text or an empty
    // element, which gives "".
    const QStringList expected = {"Other found",  "root text",         "A=plain & escaped|plain & escaped",
                                  "B=ab|<mixed>", "C=<raw>|<raw>",     "D=premidpost|<mixed>",
                                  "E=|",          "F=xinnery|<mixed>", "H=|"};
    EXPECT_EQ(fieldsOf(full), expected);
    EXPECT_EQ(fieldsOf(quick), expected);
}

// LoadReadOnly reads a UTF-8 file in place, so its nodes can report byte offsets into it;
// appended, LoadBytes and UTF-16 nodes report -1.
TEST(XmlDom, SourceOffsetsPointIntoTheFileReadInPlace) {
    testkit::TempDir dir;
    const QByteArray text = "<Tables>Tables<Table>P<Row><A>x</A></Row><Row/></Table><Table>Q</Table></Tables>";
    const QString utf8 = dir.Write("t.xml", text);
    Document d;
    ASSERT_TRUE(d.LoadReadOnly(utf8));
    EXPECT_EQ(d.SourceSize(), text.size());
    const Node root = d.DocumentElement();
    const Node p = root.FindElement("Table", "P");
    // An element starts at its name, just behind its "<".
    EXPECT_EQ(d.SourceOffset(p), text.indexOf("<Table>P") + 1);
    EXPECT_EQ(d.SourceOffset(p.FirstElement().NextElement()), text.indexOf("<Row/>") + 1);
    EXPECT_EQ(d.SourceOffset(p.NextSibling()), text.indexOf("<Table>Q") + 1);
    // A null Node has no place and gives -1.
    EXPECT_EQ(d.SourceOffset(Node()), -1);

    // Nodes not read from a UTF-8 text have no place in it.
    Document built;
    ASSERT_TRUE(built.Load(utf8));
    Node added = built.DocumentElement().AppendElement("New");
    EXPECT_EQ(built.SourceOffset(added), -1);
    Document copied;
    // Bytes given to LoadBytes leave both SourceOffset and SourceSize at -1.
    ASSERT_TRUE(copied.LoadBytes(text));
    EXPECT_EQ(copied.SourceOffset(copied.DocumentElement()), -1);
    EXPECT_EQ(copied.SourceSize(), -1);
    QByteArray utf16("\xff\xfe", 2);
    // Each ASCII byte followed by a zero is the same character in little-endian UTF-16 after the
    // BOM. The file parses, but its nodes have no offset.
    for (const char c : text) utf16 += QByteArray(1, c) + QByteArray(1, '\0');
    Document converted;
    ASSERT_TRUE(converted.LoadReadOnly(dir.Write("u.xml", utf16)));
    EXPECT_TRUE(converted.DocumentElement().FindElement("Table", "Q"));
    EXPECT_EQ(converted.SourceOffset(converted.DocumentElement()), -1);
}
