#include <gtest/gtest.h>

#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"
#include "platform/xml/Xml.h"

using xml::Document;
using xml::Node;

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
    Node t = root.FindElement("Table", "A");
    ASSERT_TRUE(t);
    EXPECT_EQ(t.FirstElement().Name(), "Row");
    // The white-space-only text between </Table> and <?pi?> is gone.
    EXPECT_EQ(t.NextSibling().Kind(), xml::NodeKind::ProcessingInstruction);
    EXPECT_EQ(d.ToBytes(),
              QByteArray("<?xml version=\"1.0\"?><!-- head --><Tables>Tables\n  <Table>A<Row/></Table><?pi x?></Tables>"));
}

TEST(XmlDom, BuildsRemovesAndFindsByLiteralText) {
    Document d;
    Node root = d.Root().AppendElement("Tables");
    root.AppendText("Tables");
    Node a = root.AppendElement("Table");
    a.AppendText("it's \"x\"");
    Node f = a.AppendElement("Row").AppendElement("Key");
    f.SetText("a<b&c");
    root.AppendElement("Table").AppendText("B");
    EXPECT_EQ(root.FindElement("Table", "it's \"x\""), a);
    EXPECT_TRUE(root.FindElement("Table", "it's").IsNull());
    EXPECT_TRUE(root.RemoveChild(a));
    EXPECT_TRUE(root.FindElement("Table", "it's \"x\"").IsNull());
    EXPECT_EQ(d.ToBytes(), QByteArray("<Tables>Tables<Table>B</Table></Tables>"));
}

TEST(XmlDom, TextRoundTripsExactly) {
    Document d;
    Node e = d.Root().AppendElement("E");
    const QString text = QStringLiteral("line1\r\nline2\ttab  \u00e4\u20ac <&> ]]>");
    e.SetText(text);
    Document back;
    ASSERT_TRUE(back.LoadBytes(d.ToBytes()));
    EXPECT_EQ(back.DocumentElement().Text(), text);
}

TEST(XmlDom, RefusesWhatItCannotWrite) {
    Document d;
    Node e = d.Root().AppendElement("E");
    for (const char* bad : {"", "1a", "a b", "a<b"}) { EXPECT_THROW(e.AppendElement(QString::fromUtf8(bad)), rt::Error) << bad; }
    e.SetText(QStringLiteral("kept"));
    EXPECT_THROW(e.SetText(QStringLiteral("a\x01z")), rt::Error);
    EXPECT_THROW(e.SetText(QString(QChar(0xD800))), rt::Error);
    EXPECT_EQ(e.Text(), QStringLiteral("kept")); // a refused text changes nothing
    EXPECT_NO_THROW(e.SetText(QStringLiteral("\U0001F600")));
}

TEST(XmlDom, MalformedAndExternalEntities) {
    testkit::TempDir dir;
    Document d;
    EXPECT_FALSE(d.LoadBytes("<Tables>Tables<Table>"));
    EXPECT_FALSE(d.ErrorText().isEmpty());
    EXPECT_TRUE(d.DocumentElement().IsNull());
    const QString secret = dir.Write("secret.txt", "SECRET");
    Document x;
    const QByteArray withEntity = "<!DOCTYPE T [<!ENTITY s SYSTEM \"file://" + secret.toUtf8() + "\">]><T>&s;</T>";
    if (x.LoadBytes(withEntity)) { EXPECT_FALSE(x.DocumentElement().Text().contains("SECRET")); }
    EXPECT_FALSE(x.Load(dir.File("missing.xml")));
}

TEST(XmlDom, SaveReplacesWholeAndDetectsOtherWriters) {
    testkit::TempDir dir;
    const QString file = dir.Write("t.xml", "<A>old</A>");
    Document d;
    ASSERT_TRUE(d.Load(file));
    d.DocumentElement().SetText("new");
    // Another program rewrites the file between our load and save.
    dir.Write("t.xml", "<A>theirs</A>");
    EXPECT_FALSE(d.SaveIfUnchanged(file, d.LoadedBytes(), true));
    EXPECT_EQ(testkit::ReadAll(file), QByteArray("<A>theirs</A>"));
    ASSERT_TRUE(d.Load(file));
    d.DocumentElement().SetText("new");
    EXPECT_TRUE(d.SaveIfUnchanged(file, d.LoadedBytes(), true));
    EXPECT_EQ(testkit::ReadAll(file), QByteArray("<A>new</A>"));
    EXPECT_FALSE(d.SaveIfUnchanged(dir.File("none.xml"), {}, true)); // vanished meanwhile
    d.Save(dir.File("fresh.xml"));
    EXPECT_EQ(testkit::ReadAll(dir.File("fresh.xml")), QByteArray("<A>new</A>"));
    try {
        d.Save(dir.File("no/such/folder/x.xml"));
        FAIL() << "saved into a missing folder";
    } catch (const rt::Error& e) { EXPECT_EQ(e.Number(), rt::errPathNotFound); }
}

// A read-only load keeps an element's leading text inside the element; every
// text query must still give what a full load gives.
TEST(XmlDom, ReadOnlyLoadGivesTheSameTexts) {
    testkit::TempDir dir;
    const QString file = dir.Write("t.xml",
                                   "<?xml version=\"1.0\"?><!--c--><Tables>Tables<Table>Programs"
                                   "<Row><A>plain &amp; escaped</A><B>a<!--x-->b</B><C><![CDATA[<raw>]]></C>"
                                   "<D>pre<![CDATA[mid]]>post</D><E/><F>x<G>inner</G>y</F><H></H></Row>"
                                   "</Table><Table>Other</Table></Tables>");
    Document full, quick;
    ASSERT_TRUE(full.Load(file));
    ASSERT_TRUE(quick.LoadReadOnly(file));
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
    const QStringList expected = {"Other found",  "root text",         "A=plain & escaped|plain & escaped",
                                  "B=ab|<mixed>", "C=<raw>|<raw>",     "D=premidpost|<mixed>",
                                  "E=|",          "F=xinnery|<mixed>", "H=|"};
    EXPECT_EQ(fieldsOf(full), expected);
    EXPECT_EQ(fieldsOf(quick), expected);
}
