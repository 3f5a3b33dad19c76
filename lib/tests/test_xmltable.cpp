/*
 * Tests the mdlXml table store. A file holds a Tables root named by its own text, with Table
 * elements named the same way; inside each, one child element stands for each record and one
 * grandchild for each field. XmlWriteTable replaces or appends a single table and keeps the rest
 * of the file. It refuses with an error box, leaving the bytes as they were, when the file is
 * damaged, has another root, or would not read back as written. XmlReadTable fills a record list
 * and stops at the first bad field. The fixture fixes the exe name used in box titles; error tests
 * queue one OK answer before the call and check the box afterwards. Child processes started
 * through TESTKIT_CHILD exercise concurrent writers, a held write lock and a killed writer.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLocale>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <functional>
#include <vector>

#include "RecordFixture.h"
#include "lib/mdlProperties.h"
#include "lib/mdlXml.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/Rewrite.h"
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"

namespace {

// Only two of the record's fields go to the file, as Keys says.
class clsShortItems : public clsRecordsOf<clsTestItem> {
public:
    explicit clsShortItems(const QString& section) : clsRecordsOf(section, QStringLiteral("Key")) {}
    QString Keys() const override { return QStringLiteral("Key;WinStyle"); }
};

// Two tables sit under a root that also has an XML declaration and a comment before it; the tests
// check that a write keeps both of those bytes.
const QByteArray kTwoTables =
    "<?xml version=\"1.0\"?><!--kept--><Tables>Tables"
    "<Table>Programs<Row><Key>Word</Key><WinStyle>3</WinStyle></Row></Table>"
    "<Table>AddIns<Row><Key>Old</Key><WinStyle>1</WinStyle></Row></Table>"
    "</Tables>";

class XmlTable : public ::testing::Test {
protected:
    void SetUp() override { mdlProperties::SetExeNameOverride(QStringLiteral("Tavrel")); }
    void TearDown() override {
        mdlProperties::SetExeNameOverride({});
        // Any box the scripted prompter did not expect fails the test here, after the test body
        // has run.
        EXPECT_TRUE(prompter_->unexpected.isEmpty()) << prompter_->unexpected.join(u'\n').toStdString();
    }
    // Expects exactly one error box of the procedure.
    void ExpectErrorBox(const QString& procedure, int number) {
        ASSERT_EQ(prompter_->shown.size(), 1);
        EXPECT_EQ(prompter_->shown[0].title, "Tavrel / Tavrel / " + procedure);
        // An error box begins with its error number and a CRLF, so the number is checked without
        // matching the rest of the message.
        EXPECT_TRUE(prompter_->shown[0].text.startsWith(QString::number(number) + "\r\n"))
            << prompter_->shown[0].text.toStdString();
        EXPECT_EQ(prompter_->shown[0].style & rt::vbCritical, rt::vbCritical);
        prompter_->shown.clear();
    }
    testkit::TempDir dir_;
    testkit::ScriptedPrompterScope prompter_;
};

} // namespace

TEST_F(XmlTable, RewritingOneTableKeepsTheOthersAndMovesItLast) {
    const QString file = dir_.Write("AddIns.xml", kTwoTables);
    clsShortItems addIns("AddIns");
    addIns.Add(MakeItem("Report", 1));
    addIns.Add(MakeItem("Export", 0));
    // The old AddIns table is removed and the new one appended at the end of the root; here it was
    // already last, so only its rows change.
    ASSERT_TRUE(mdlXml::XmlWriteTable(file, "AddIns", addIns));
    EXPECT_EQ(testkit::ReadAll(file), QByteArray("<?xml version=\"1.0\"?><!--kept--><Tables>Tables"
                                                 "<Table>Programs<Row><Key>Word</Key><WinStyle>3</WinStyle></Row></Table>"
                                                 "<Table>AddIns<Row><Key>Report</Key><WinStyle>1</WinStyle></Row>"
                                                 "<Row><Key>Export</Key><WinStyle>0</WinStyle></Row></Table></Tables>"));
    // Rewriting "Programs" now moves it behind "AddIns".
    clsShortItems programs("Programs");
    // Reading and writing Programs unchanged still moves its table behind AddIns, because the
    // rewrite appends it.
    ASSERT_TRUE(mdlXml::XmlReadTable(file, "Programs", programs));
    ASSERT_TRUE(mdlXml::XmlWriteTable(file, "Programs", programs));
    EXPECT_TRUE(
        testkit::ReadAll(file).endsWith("<Table>Programs<Row><Key>Word</Key><WinStyle>3</WinStyle></Row></Table></Tables>"));
}

// Writing over an old table of any shape gives exactly what a fresh table
// appended last gives.
TEST_F(XmlTable, RewritingATableOfAnyShapeEqualsAFreshTable) {
    const QByteArray head = "<?xml version=\"1.0\"?><!--kept--><Tables>Tables";
    const QByteArray other = "<Table>Programs<Row><Key>Word</Key><WinStyle>3</WinStyle></Row></Table>";
    const QByteArray tail = "<!--end--></Tables>";
    const QByteArray oldTables[] = {
        // same shape, more rows than written
        "<Table>AddIns<Row><Key>A</Key><WinStyle>1</WinStyle></Row><Row><Key>B</Key><WinStyle>2</WinStyle></Row>"
        "<Row><Key>C</Key><WinStyle>3</WinStyle></Row><Row><Key>D</Key><WinStyle>4</WinStyle></Row></Table>",
        // fewer rows, other row names, empty and mixed fields, comments and text between rows
        "<Table>AddIns<!--c-->x<Record><Key/><WinStyle>a<!--y-->b</WinStyle></Record>text</Table>",
        // fields missing, extra, out of order, nested
        "<Table>AddIns<Row><WinStyle>9</WinStyle><Key>K</Key></Row><Row><Key>L<i>n</i></Key></Row>"
        "<Row><Key>M</Key><WinStyle>1</WinStyle><Extra>e</Extra></Row></Table>",
        // the table text not first, CDATA in a field
        "<Table><!--c-->AddIns<Row><Key><![CDATA[z]]></Key><WinStyle>0</WinStyle></Row></Table>",
        // attributes anywhere
        "<Table t=\"1\">AddIns<Row r=\"2\"><Key k=\"3\">A</Key><WinStyle>1</WinStyle></Row></Table>",
    };
    clsShortItems addIns("AddIns");
    addIns.Add(MakeItem("Report", 1));
    addIns.Add(MakeItem("", 0));
    addIns.Add(MakeItem("Export & more", -2));
    // The expected bytes come from a file that has no old AddIns table. Each old shape is then
    // tried both before and after Programs, and every result must equal those bytes, so neither
    // the old contents nor its place leaves a trace.
    const QString fresh = dir_.Write("fresh.xml", head + other + tail);
    ASSERT_TRUE(mdlXml::XmlWriteTable(fresh, "AddIns", addIns));
    const QByteArray expected = testkit::ReadAll(fresh);
    for (const QByteArray& old : oldTables) {
        for (const QByteArray& layout : {head + old + other + tail, head + other + old + tail}) {
            SCOPED_TRACE(layout.toStdString());
            const QString file = dir_.Write("AddIns.xml", layout);
            ASSERT_TRUE(mdlXml::XmlWriteTable(file, "AddIns", addIns));
            EXPECT_EQ(testkit::ReadAll(file), expected);
        }
    }
}

TEST_F(XmlTable, NewFileEmptyValuesAndEmptyTables) {
    // No file exists yet: the write creates one with only the Tables root and no declaration, and
    // an empty value is written as an empty element.
    const QString file = dir_.File("Progams.xml");
    clsShortItems programs("Programs");
    programs.Add(MakeItem("", 1));
    ASSERT_TRUE(mdlXml::XmlWriteTable(file, "Programs", programs));
    EXPECT_EQ(testkit::ReadAll(file),
              QByteArray("<Tables>Tables<Table>Programs<Row><Key/><WinStyle>1</WinStyle></Row></Table></Tables>"));

    clsShortItems none("Empty");
    // A list with no records writes a Table holding only its name, and that reads back as true
    // with zero records.
    ASSERT_TRUE(mdlXml::XmlWriteTable(file, "Empty", none));
    EXPECT_TRUE(testkit::ReadAll(file).endsWith("<Table>Empty</Table></Tables>"));
    clsShortItems back("Empty");
    EXPECT_TRUE(mdlXml::XmlReadTable(file, "Empty", back));
    EXPECT_EQ(back.Count(), 0);

    // An empty section writes nothing at all.
    EXPECT_FALSE(mdlXml::XmlWriteTable(dir_.File("never.xml"), "", programs));
    EXPECT_FALSE(QFile::exists(dir_.File("never.xml")));
    // Refusing an empty section shows no box, unlike the other refusals in this file.
    EXPECT_TRUE(prompter_->shown.isEmpty());
}

TEST_F(XmlTable, ValuesRoundTripInEveryFieldType) {
    const QString file = dir_.File("t.xml");
    // Another locale must not change the written form.
    const QLocale saved;
    // German uses a comma as the decimal separator, so setting it as the default during the write
    // checks that numbers and dates are formatted without regard to locale; the default is
    // restored before anything is read.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    clsTestRows rows;
    // The key mixes XML special characters, non-ASCII letters and a CRLF, so escaping and line
    // breaks are checked for a round trip.
    auto r = MakeItem(QStringLiteral("a<b & \"c\" \u00e4\u20ac\r\nline"), -7, true, 1.5);
    r->SetProperty("Changed", rt::Variant::Date(rt::DateSerial(2026, 3, 4) + rt::TimeSerial(5, 6, 7)));
    r->SetProperty("Count", 2147483647);
    r->SetProperty("Note", QStringLiteral("free"));
    rows.Add(r);
    auto big = MakeItem("big", 0, false, 1e20);
    big->SetProperty("Size", -0.000012);
    big->SetProperty("Note", 12);
    rows.Add(big);
    ASSERT_TRUE(mdlXml::XmlWriteTable(file, "Rows", rows));
    QLocale::setDefault(saved);
    const QByteArray bytes = testkit::ReadAll(file);
    // Fields come out in the record's field order. Dates are written month-day-year with 24-hour
    // time, Booleans as 1 and 0, and doubles with a dot; a small Size is written in E exponent
    // form.
    EXPECT_TRUE(
        bytes.contains("<WinStyle>-7</WinStyle><Active>1</Active><Changed>03-04-2026 05:06:07</Changed>"
                       "<Size>1.5</Size><Count>2147483647</Count><Note>free</Note>"))
        << bytes.toStdString();
    // The second record's Note holds an integer and is written as plain digits.
    EXPECT_TRUE(bytes.contains(
        "<Active>0</Active><Changed>12-30-1899 00:00:00</Changed><Size>-1.2E-05</Size><Count>0</Count><Note>12</Note>"))
        << bytes.toStdString();

    clsTestRows back;
    ASSERT_TRUE(mdlXml::XmlReadTable(file, "Rows", back));
    ASSERT_EQ(back.Count(), 2);
    for (int i = 1; i <= 2; ++i) {
        // Values are compared for every field the record type lists, so a field added to
        // clsTestItem is checked here without further change.
        for (const QString& name : clsTestItem::Fields().KeysText().split(u';')) {
            EXPECT_EQ(back.Item(i)->Property(name), rows.Item(i)->Property(name)) << name.toStdString();
            // A Variant field has no type to convert to: it reads back as text.
            if (name != "Note") {
                EXPECT_EQ(back.Item(i)->Property(name).Type(), rows.Item(i)->Property(name).Type()) << name.toStdString();
            }
        }
    }
}

// Whole numbers read into a field of their own type at its limits; one past
// them is the overflow error, as the record's own conversion gives.
TEST_F(XmlTable, WholeNumbersReadAtTheLimitsOfTheFieldType) {
    const struct {
        const char* field;
        const char* text;
        rt::Variant want; // Empty: overflow
    } cases[] = {
        {"WinStyle", "32767", rt::Variant::Integer(32767)},
        {"WinStyle", "-32768", rt::Variant::Integer(-32768)},
        {"WinStyle", "-0", rt::Variant::Integer(0)},
        {"WinStyle", "32768", rt::Variant()},
        {"WinStyle", "-32769", rt::Variant()},
        {"Count", "2147483647", rt::Variant::Long(2147483647)},
        {"Count", "-2147483648", rt::Variant::Long(-2147483647 - 1)},
        {"Count", "2147483648", rt::Variant()},
        {"Size", "123456789012345", rt::Variant(123456789012345.0)},
        {"Size", "-3", rt::Variant(-3.0)},
    };
    // Each case builds a one-row table with Key and a single field. WinStyle reads as a 16-bit
    // Integer and Count as a Long, so 32768 and 2147483648 overflow. Size is a Double, so a large
    // whole number and a negative one both read as doubles.
    for (const auto& c : cases) {
        const QByteArray bytes = QByteArray("<Tables>Tables<Table>Programs<Row><Key>A</Key><") + c.field + ">" + c.text + "</" +
                                 c.field + "></Row></Table></Tables>";
        const QString file = dir_.Write("n.xml", bytes);
        clsTestItems items;
        const std::string what = std::string(c.field) + " " + c.text;
        if (c.want.IsEmpty()) {
            // An overflow shows one box, answered by the queued OK, and leaves no record in the
            // list.
            prompter_->QueueMsgBox(rt::vbOK);
            EXPECT_FALSE(mdlXml::XmlReadTable(file, "Programs", items)) << what;
            ExpectErrorBox("XmlReadTable", rt::errOverflow);
            EXPECT_EQ(items.Count(), 0) << what;
            continue;
        }
        ASSERT_TRUE(mdlXml::XmlReadTable(file, "Programs", items)) << what;
        ASSERT_EQ(items.Count(), 1) << what;
        const rt::Variant got = items.Item(1)->Property(c.field);
        EXPECT_EQ(got.Type(), c.want.Type()) << what;
        EXPECT_EQ(got, c.want) << what;
    }
}

TEST_F(XmlTable, TextToValueFollowsTheSampleType) {
    using mdlXml::XmlTextToValue;
    // Each sample sets only the target type; its value does not matter.
    const rt::Variant boolean(false), integer = rt::Variant::Integer(0), date = rt::Variant::Date(0), text("");
    const struct {
        rt::Variant sample;
        const char* text;
        rt::Variant expected;
    } cases[] = {
        {boolean, "1", rt::Variant(true)},
        {boolean, "0", rt::Variant(false)},
        {boolean, "True", rt::Variant(true)},
        {boolean, "false", rt::Variant(false)},
        {boolean, "-1", rt::Variant(true)},
        {integer, "  42abc", rt::Variant(42.0)},
        {integer, "1,5", rt::Variant(1.0)},
        {integer, "x", rt::Variant(0.0)},
        {rt::Variant(0.0), "2.5E+3", rt::Variant(2500.0)},
        {date, "03-04-2026 05:06:07", rt::Variant::Date(rt::DateSerial(2026, 3, 4) + rt::TimeSerial(5, 6, 7))},
        {date, "2026-03-04", rt::Variant::Date(rt::DateSerial(2026, 3, 4))},
        {text, " as is ", rt::Variant(" as is ")},
        {rt::Variant(), "7", rt::Variant("7")},
    };
    // Booleans accept 1, 0, -1 and True or False in any case. A number sample reads the leading
    // number of the text, so "  42abc" gives 42, "1,5" gives 1 and "x" gives 0, each as a Double
    // even for an Integer sample. Dates take month-day-year with time or the ISO form, and text
    // and Empty samples keep the text unchanged.
    for (const auto& c : cases) {
        const rt::Variant v = XmlTextToValue(c.sample, QString::fromUtf8(c.text));
        EXPECT_EQ(v, c.expected) << c.text;
        EXPECT_EQ(v.Type(), c.expected.Type()) << c.text;
    }
    // A word other than True or False, or a date with an impossible month and day, raises
    // rt::Error rather than giving a default.
    EXPECT_THROW(XmlTextToValue(boolean, "yes"), rt::Error);
    EXPECT_THROW(XmlTextToValue(date, "13-45-2026 00:00:00"), rt::Error);
}

TEST_F(XmlTable, FindsTablesByTheirExactName) {
    // The name holds apostrophes and double quotes, yet the read still finds the table by exact
    // comparison.
    const QString name = QStringLiteral("O'Brien's \"M1\"_LocalCalls");
    const QString file = dir_.File("Machine.xml");
    clsShortItems a(name);
    a.Add(MakeItem("quoted", 2));
    ASSERT_TRUE(mdlXml::XmlWriteTable(file, name, a));
    clsShortItems b(name);
    ASSERT_TRUE(mdlXml::XmlWriteTable(file, "O", b)); // a prefix of the name is another table
    clsShortItems back(name);
    ASSERT_TRUE(mdlXml::XmlReadTable(file, name, back));
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Item(1)->Key(), "quoted");

    // A hand-indented table name carries its line break: not found, and a
    // write adds a second table of that name.
    const QString indented = dir_.Write("Indented.xml",
                                        "<Tables>Tables<Table>Programs\n    <Row><Key>Word</Key></Row>\n  </Table>\n"
                                        "</Tables>\n");
    clsShortItems p("Programs");
    EXPECT_FALSE(mdlXml::XmlReadTable(indented, "Programs", p));
    EXPECT_FALSE(mdlXml::XmlReadTable(indented, " Programs", p));
    p.Add(MakeItem("Excel", 1));
    // The old table's text is the name plus the line break and indentation before its first Row,
    // so it never matches. The write leaves that table and appends a new one, and the whitespace
    // between elements elsewhere is dropped.
    ASSERT_TRUE(mdlXml::XmlWriteTable(indented, "Programs", p));
    EXPECT_EQ(testkit::ReadAll(indented),
              QByteArray("<Tables>Tables<Table>Programs\n    <Row><Key>Word</Key></Row></Table>"
                         "<Table>Programs<Row><Key>Excel</Key><WinStyle>1</WinStyle></Row></Table></Tables>"));
    // When the root's own text carries the line break the file has no table root.
    const QByteArray noRoot = "<Tables>Tables\n  <Table>Programs</Table>\n</Tables>\n";
    const QString rootIndented = dir_.Write("RootIndented.xml", noRoot);
    EXPECT_FALSE(mdlXml::XmlReadTable(rootIndented, "Programs", p));
    prompter_->QueueMsgBox(rt::vbOK);
    // Once the root text is not exactly the root name, reading quietly returns false, while
    // writing shows an invalid-call box and leaves the file untouched.
    EXPECT_FALSE(mdlXml::XmlWriteTable(rootIndented, "Programs", p));
    ExpectErrorBox("XmlWriteTable", rt::errInvalidCall);
    EXPECT_EQ(testkit::ReadAll(rootIndented), noRoot);
}

// Many rows: keys that change every row (ASCII and not), a note that repeats
// and then changes; every text comes back, and a record outlives its list.
TEST_F(XmlTable, ManyRowsKeepEveryText) {
    const QString file = dir_.File("many.xml");
    clsTestItems rows;
    // Odd rows get a key with a non-ASCII letter, and the first 25 notes are the same, so the
    // written text varies both row by row and in runs.
    for (int i = 0; i < 40; ++i) {
        auto r = MakeItem(i % 2 ? QStringLiteral("K\u00e4%1").arg(i) : QStringLiteral("K%1").arg(i), i);
        r->SetProperty("Note", i < 25 ? QStringLiteral("same") : QStringLiteral("other \u20ac"));
        rows.Add(r);
    }
    ASSERT_TRUE(mdlXml::XmlWriteTable(file, "Programs", rows));
    std::shared_ptr<clsTestItem> kept;
    {
        clsTestItems back;
        ASSERT_TRUE(mdlXml::XmlReadTable(file, "Programs", back));
        ASSERT_EQ(back.Count(), 40);
        for (int i = 1; i <= 40; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(back.Item(i)->Key(), rows.Item(i)->Key());
            EXPECT_EQ(back.Item(i)->Property("Note"), rows.Item(i)->Property("Note"));
            // Lookup by key returns the same record object as lookup by position.
            EXPECT_EQ(back.Item(rows.Item(i)->Key()), back.Item(i));
        }
        // The 38th record (i = 37, odd, so its key is non-ASCII) is held beyond the end of its
        // list and must stay usable after the list is gone.
        kept = back.Item(38);
    }
    EXPECT_EQ(kept->Key(), QStringLiteral("K\u00e437"));
    EXPECT_EQ(kept->Property("WinStyle"), rt::Variant::Integer(37));
}

TEST_F(XmlTable, AnyRowElementIsARecordAndFieldsComeInAnyOrder) {
    const QString file = dir_.Write("x.xml",
                                    "<Tables>Tables<Table>Programs"
                                    "<Record><WinStyle>4</WinStyle><key>A</key></Record>"
                                    "<!--skip--><Row><Key>B</Key></Row>"
                                    "<Row><Key>a</Key><WinStyle>9</WinStyle></Row>" // key taken: dropped
                                    "</Table></Tables>");
    // Any element name works as a row, and the field name key matches Key. Key lookups ignore case
    // too, so row a clashes with A and is dropped without a box.
    clsTestItems items;
    ASSERT_TRUE(mdlXml::XmlReadTable(file, "Programs", items));
    ASSERT_EQ(items.Count(), 2);
    EXPECT_EQ(items.Item("A")->Property("WinStyle"), rt::Variant::Integer(4));
    EXPECT_EQ(items.Item("b")->Property("WinStyle"), rt::Variant::Integer(0)); // missing field keeps its initial value
    EXPECT_EQ(items.Item(2)->Key(), "B");
}

TEST_F(XmlTable, ADamagedFileIsNeverReplaced) {
    // Cutting the last ten bytes leaves the root unclosed, so the file no longer parses.
    const QByteArray damaged = kTwoTables.left(kTwoTables.size() - 10);
    const QString file = dir_.Write("AddIns.xml", damaged);
    clsShortItems addIns("AddIns");
    addIns.Add(MakeItem("Report", 1));
    prompter_->QueueMsgBox(rt::vbOK);
    EXPECT_FALSE(mdlXml::XmlWriteTable(file, "AddIns", addIns));
    // The write refuses the unparsable file with errPathFileAccess and does not replace it.
    ExpectErrorBox("XmlWriteTable", rt::errPathFileAccess);
    EXPECT_EQ(testkit::ReadAll(file), damaged);
    // Reading it gives false quietly.
    EXPECT_FALSE(mdlXml::XmlReadTable(file, "Programs", addIns));
    EXPECT_TRUE(prompter_->shown.isEmpty());

    // Another root is not ours to extend.
    const QString other = dir_.Write("Other.xml", "<Config><Tables>Tables</Tables></Config>");
    prompter_->QueueMsgBox(rt::vbOK);
    EXPECT_FALSE(mdlXml::XmlWriteTable(other, "AddIns", addIns));
    ExpectErrorBox("XmlWriteTable", rt::errInvalidCall);
    EXPECT_EQ(testkit::ReadAll(other), QByteArray("<Config><Tables>Tables</Tables></Config>"));
    EXPECT_FALSE(mdlXml::XmlReadTable(other, "AddIns", addIns));

    // An empty file holds nothing to lose and is written.
    const QString empty = dir_.Write("Empty.xml", "");
    EXPECT_TRUE(mdlXml::XmlWriteTable(empty, "AddIns", addIns));
    EXPECT_TRUE(testkit::ReadAll(empty).startsWith("<Tables>Tables<Table>AddIns<Row>"));
}

TEST_F(XmlTable, AFileThatCannotBeWrittenIsNamedAsTheCallerNamedIt) {
    // Drive D maps to a temporary folder, and the file is then made read-only on the host.
    testkit::PlatformSettings drives(dir_, "[Drives]\nD=" + dir_.Mkdir("d") + "\n");
    const QString host = dir_.Write("d/Cfg/AddIns.xml", kTwoTables);
    QFile::setPermissions(host, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    clsShortItems addIns("AddIns");
    addIns.Add(MakeItem("Report", 1));
    prompter_->QueueMsgBox(rt::vbOK);
    EXPECT_FALSE(mdlXml::XmlWriteTable("D:\\Cfg\\AddIns.xml", "AddIns", addIns));
    ASSERT_EQ(prompter_->shown.size(), 1);
    // The message names the file by the drive path the caller passed, not by its host path under
    // the temporary directory.
    EXPECT_TRUE(prompter_->shown[0].text.startsWith("75\r\nCannot write 'D:\\Cfg\\AddIns.xml': "))
        << prompter_->shown[0].text.toStdString();
    EXPECT_FALSE(prompter_->shown[0].text.contains(dir_.Path())) << prompter_->shown[0].text.toStdString();
    prompter_->shown.clear();
    EXPECT_EQ(testkit::ReadAll(host), kTwoTables);
}

TEST_F(XmlTable, AValueXmlCannotCarryLeavesTheFileAsItWas) {
    const QString file = dir_.Write("AddIns.xml", kTwoTables);
    clsShortItems addIns("AddIns");
    // A BEL control character cannot appear in XML 1.0 text, so the write refuses with an
    // invalid-call box and the file keeps its bytes.
    addIns.Add(MakeItem(QStringLiteral("bell\x07"), 1));
    prompter_->QueueMsgBox(rt::vbOK);
    EXPECT_FALSE(mdlXml::XmlWriteTable(file, "AddIns", addIns));
    ExpectErrorBox("XmlWriteTable", rt::errInvalidCall);
    EXPECT_EQ(testkit::ReadAll(file), kTwoTables);
}

TEST_F(XmlTable, BadFieldsEndTheReadWithTheErrorBox) {
    const struct {
        const char* name;
        const char* rows;
        int number;
    } cases[] = {
        {"unknown field", "<Row><Key>A</Key></Row><Row><Key>B</Key><Colour>red</Colour></Row><Row><Key>C</Key></Row>",
         rt::errNoSuchMember},
        {"Boolean word", "<Row><Key>A</Key></Row><Row><Key>B</Key><Active>yes</Active></Row>", rt::errTypeMismatch},
        {"date text", "<Row><Key>A</Key></Row><Row><Key>B</Key><Changed>soon</Changed></Row>", rt::errTypeMismatch},
        {"number too big", "<Row><Key>A</Key></Row><Row><Key>B</Key><WinStyle>70000</WinStyle></Row>", rt::errOverflow},
        {"computed property", "<Row><Key>A</Key></Row><Row><Key>B</Key><Upper>B</Upper></Row>", 383},
    };
    // In each case a good row A comes before the bad row B. An unknown field, a Boolean word,
    // unreadable date text, a number past the Integer range and a computed property each end the
    // read, with their own number in the box.
    for (const auto& c : cases) {
        const QByteArray bytes = QByteArray("<Tables>Tables<Table>Programs") + c.rows + "</Table></Tables>";
        const QString file = dir_.Write("bad.xml", bytes);
        clsTestItems items;
        prompter_->QueueMsgBox(rt::vbOK);
        EXPECT_FALSE(mdlXml::XmlReadTable(file, "Programs", items)) << c.name;
        ExpectErrorBox("XmlReadTable", c.number);
        ASSERT_EQ(items.Count(), 1) << c.name; // the records before stay, the current one is not added
        EXPECT_EQ(items.Item(1)->Key(), "A");
        EXPECT_EQ(testkit::ReadAll(file), bytes);
    }
}

// A file a reader would not find the written table in is refused, and every
// value a write gives reads back as it was.
TEST_F(XmlTable, AfterEveryWriteTheReaderFindsWhatWasWritten) {
    const struct {
        const char* name;
        QByteArray bytes;
    } refused[] = {
        {"text after the tables would join the root's text",
         "<Tables>Tables<Table>AddIns<Row><Key>A</Key></Row></Table>tail</Tables>"},
        {"text around the table would join", "<Tables><!--c-->Tables<Table>AddIns</Table>x<Table>Programs</Table></Tables>"},
        {"a second table of the name would hide the written one",
         "<Tables>Tables<Table>AddIns<Row><Key>A</Key></Row></Table><Table>AddIns<Row><Key>B</Key></Row></Table></Tables>"},
    };
    clsShortItems addIns("AddIns");
    addIns.Add(MakeItem("Report", 1));
    // In each refused file the written AddIns would not be found again. Stray text would join the
    // root's own text, or an earlier AddIns table would be the one read.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const QString file = dir_.Write("AddIns.xml", c.bytes);
        prompter_->QueueMsgBox(rt::vbOK);
        EXPECT_FALSE(mdlXml::XmlWriteTable(file, "AddIns", addIns));
        ExpectErrorBox("XmlWriteTable", rt::errInvalidCall);
        EXPECT_EQ(testkit::ReadAll(file), c.bytes);
    }

    // Texts of white space only, CRs, and a file whose doctype and PI hold a CR.
    const QString file = dir_.Write("Values.xml",
                                    "<!DOCTYPE Tables [\r\n<!ELEMENT Tables ANY>]><?pi a\r\nb?>"
                                    "<Tables>Tables<Table>Other<Row><Key>x</Key></Row></Table>"
                                    "<Table>Rows</Table>tail<Table>Last</Table></Tables>");
    clsShortItems rows("Rows");
    // Key i also gets i trailing blanks, so values made only of whitespace or holding CRs, of
    // differing lengths, must all come back. Their CRs therefore have to be written so that XML's
    // line-end handling does not turn them into LF.
    const QString keys[] = {"a\r\nb", "a\rb\r", " ", "\t", "\r\n", "  x  ", "\u00e4 & <b>"};
    for (int i = 0; i < 7; ++i) rows.Add(MakeItem(keys[i] + QString(i, u' '), i));
    // Removing the old Rows table leaves tail between Other and Last, where it never touches the
    // root's text, so this write is allowed.
    ASSERT_TRUE(mdlXml::XmlWriteTable(file, "Rows", rows));
    clsShortItems back("Rows");
    ASSERT_TRUE(mdlXml::XmlReadTable(file, "Rows", back));
    ASSERT_EQ(back.Count(), 7);
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(back.Item(i)->Key(), rows.Item(i)->Key()) << i;
    clsShortItems other("Other");
    ASSERT_TRUE(mdlXml::XmlReadTable(file, "Other", other));
    EXPECT_EQ(other.Count(), 1);
}

TEST_F(XmlTable, DeepNestingIsTheFilesErrorAndChangesNothing) {
    // A field nested 150,000 levels: about 1 MB.
    const QByteArray deepField = "<Key>" + QByteArray("<a>").repeated(150000) + QByteArray("</a>").repeated(150000) + "</Key>";
    const QByteArray deep =
        "<Tables>Tables<Table>Deep<Row>" + deepField + "</Row></Table><Table>Programs<Row><Key>Word</Key></Row></Table></Tables>";
    const QString file = dir_.Write("Deep.xml", deep);
    clsShortItems items("Deep");
    prompter_->QueueMsgBox(rt::vbOK);
    // Reading the deep table fails with errPathFileAccess and a box, while the Programs table
    // beside it still reads quietly.
    EXPECT_FALSE(mdlXml::XmlReadTable(file, "Deep", items));
    ExpectErrorBox("XmlReadTable", rt::errPathFileAccess);
    EXPECT_EQ(items.Count(), 0);
    clsShortItems programs("Programs");
    EXPECT_TRUE(mdlXml::XmlReadTable(file, "Programs", programs));
    EXPECT_EQ(programs.Count(), 1);

    // Writing another table would keep the deep one: refused.
    prompter_->QueueMsgBox(rt::vbOK);
    EXPECT_FALSE(mdlXml::XmlWriteTable(file, "Programs", programs));
    ExpectErrorBox("XmlWriteTable", rt::errPathFileAccess);
    EXPECT_EQ(testkit::ReadAll(file), deep);

    // Writing the deep table itself replaces it.
    clsShortItems flat("Deep");
    flat.Add(MakeItem("flat", 1));
    ASSERT_TRUE(mdlXml::XmlWriteTable(file, "Deep", flat));
    clsShortItems back("Deep");
    ASSERT_TRUE(mdlXml::XmlReadTable(file, "Deep", back));
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Item(1)->Key(), "flat");
}

namespace {

// Each child writes its own table `count` times, one row whose WinStyle
// counts up, and says when it is done.
TESTKIT_CHILD(XmlTableWriter) {
    testkit::ScriptedPrompterScope prompter;
    // The child reports ready and waits for go, so all the children start at about the same time;
    // any other word ends it with 2.
    testkit::Tell("ready");
    if (testkit::Hear() != "go") return 2;
    // The arguments are the file, the table name and the count.
    const int count = args.value(2).toInt();
    for (int i = 1; i <= count; ++i) {
        clsShortItems t(args.value(1));
        t.Add(MakeItem("K", i));
        // On failure the recorded box texts go to stderr before the child returns 1.
        if (!mdlXml::XmlWriteTable(args.value(0), args.value(1), t)) {
            for (const auto& s : prompter->shown) std::fprintf(stderr, "%s\n", qPrintable(s.text));
            return 1;
        }
    }
    return 0;
}

// Reads every table until each shows `count`; a table that goes back to an
// older value, or a read that fails, is an error.
TESTKIT_CHILD(XmlTableReader) {
    testkit::ScriptedPrompterScope prompter;
    const QStringList tables = args.value(1).split(u',');
    const int count = args.value(2).toInt();
    // last holds the highest WinStyle seen for each table; a lower value read later means one
    // write undid another.
    std::vector<int> last(static_cast<size_t>(tables.size()), 0);
    testkit::Tell("ready");
    if (testkit::Hear() != "go") return 2;
    // Loops until every table shows count in the same pass. A table not read as exactly one row
    // fails at once, so a reader that catches a half-written file fails the test.
    for (bool done = false; !done;) {
        done = true;
        for (qsizetype i = 0; i < tables.size(); ++i) {
            clsShortItems t(tables[i]);
            if (!mdlXml::XmlReadTable(args.value(0), tables[i], t) || t.Count() != 1) {
                std::fprintf(stderr, "table %s not read\n", qPrintable(tables[i]));
                return 1;
            }
            const int v = t.Item(1)->Property("WinStyle").ToLong();
            if (v < last[static_cast<size_t>(i)]) {
                std::fprintf(stderr, "table %s went back from %d to %d\n", qPrintable(tables[i]), last[size_t(i)], v);
                return 1;
            }
            last[static_cast<size_t>(i)] = v;
            done = done && v == count;
        }
    }
    return 0;
}

TESTKIT_CHILD(XmlLockHolder) {
    // Holds the write lock on the file until the parent sends any line, so the parent can test a
    // writer that cannot get it.
    fs::FileWriteLock lock(args.value(0));
    if (!lock.Held()) return 1;
    testkit::Tell("held");
    testkit::Hear();
    return 0;
}

// Rewrites a big table until it is killed.
TESTKIT_CHILD(XmlEndlessWriter) {
    testkit::ScriptedPrompterScope prompter;
    prompter->AllowUnexpected(true);
    clsShortItems t("Big");
    // 50000 rows make each write long enough for the parent to see a temporary file and kill the
    // process mid-write.
    for (int i = 0; i < 50000; ++i) t.Add(MakeItem(QStringLiteral("Key number %1 of the big table").arg(i), i % 7));
    testkit::Tell("ready");
    for (;;) mdlXml::XmlWriteTable(args.value(0), "Big", t);
}

// Lists the temporary files by their name pattern, hidden ones included, so a test can see a write
// in progress or one left behind.
QStringList tempsIn(const QString& dir) { return QDir(dir).entryList({"*.ncsuite-tmp-*"}, QDir::Files | QDir::Hidden); }

} // namespace

// Several processes write separate tables of one file while another reads
// them all: no write undoes another, no reader sees a table go back.
TEST_F(XmlTable, ConcurrentWritersOfOneFileLoseNothing) {
    const QStringList tables = {"A_LocalCalls", "B_LocalCalls", "C_LocalCalls"};
    const int count = 40;
    QByteArray initial = "<Tables>Tables";
    // Each table starts with one row at WinStyle 0, so the reader's first pass already finds one
    // row per table.
    for (const QString& t : tables) initial += "<Table>" + t.toUtf8() + "<Row><Key>K</Key><WinStyle>0</WinStyle></Row></Table>";
    const QString file = dir_.Write("Machine.xml", initial + "</Tables>");
    std::vector<std::unique_ptr<testkit::Child>> kids;
    for (const QString& t : tables)
        kids.push_back(std::make_unique<testkit::Child>("XmlTableWriter", QStringList{file, t, QString::number(count)}));
    kids.push_back(
        std::make_unique<testkit::Child>("XmlTableReader", QStringList{file, tables.join(u','), QString::number(count)}));
    // Every child must reach ready before any receives go, so the writers and the reader run
    // against each other.
    for (auto& k : kids) ASSERT_TRUE(k->WaitFor("ready")) << k->Errors().toStdString();
    for (auto& k : kids) k->Send("go");
    for (auto& k : kids) EXPECT_EQ(k->Wait(), 0) << k->Errors().toStdString();
    for (const QString& t : tables) {
        clsShortItems back(t);
        ASSERT_TRUE(mdlXml::XmlReadTable(file, t, back));
        ASSERT_EQ(back.Count(), 1);
        // Each table ends at count, the last value its writer wrote, so no writer's replacement of
        // the file lost another writer's table.
        EXPECT_EQ(back.Item(1)->Property("WinStyle"), rt::Variant::Integer(count)) << t.toStdString();
    }
    // No temporary file is left in the folder once all the writes have ended.
    EXPECT_TRUE(tempsIn(dir_.Path()).isEmpty());
}

TEST_F(XmlTable, AWriterThatCannotGetTheLockFailsAndChangesNothing) {
    // A short lock wait makes the write give up quickly while the child holds the lock.
    testkit::PlatformSettings ps(dir_, "[Files]\nWriteLockTimeout=200\n");
    const QString file = dir_.Write("AddIns.xml", kTwoTables);
    testkit::Child holder("XmlLockHolder", {file});
    ASSERT_TRUE(holder.WaitFor("held")) << holder.Errors().toStdString();
    clsShortItems addIns("AddIns");
    addIns.Add(MakeItem("Report", 1));
    prompter_->QueueMsgBox(rt::vbOK);
    EXPECT_FALSE(mdlXml::XmlWriteTable(file, "AddIns", addIns));
    ExpectErrorBox("XmlWriteTable", rt::errPathFileAccess);
    EXPECT_EQ(testkit::ReadAll(file), kTwoTables);
    holder.Send("release");
    EXPECT_EQ(holder.Wait(), 0);
    // Once the holder has ended, the same write succeeds.
    EXPECT_TRUE(mdlXml::XmlWriteTable(file, "AddIns", addIns));
}

// A writer killed while it writes leaves the file whole; the next write
// removes its temporary file.
TEST_F(XmlTable, AKilledWriterLeavesTheFileWhole) {
    const QString file = dir_.Write("Big.xml", kTwoTables);
    testkit::Child writer("XmlEndlessWriter", {file});
    ASSERT_TRUE(writer.WaitFor("ready")) << writer.Errors().toStdString();
    QElapsedTimer t;
    t.start();
    while (tempsIn(dir_.Path()).isEmpty() && t.elapsed() < 60000) QThread::usleep(200);
    ASSERT_FALSE(tempsIn(dir_.Path()).isEmpty()) << "the writer never wrote";
    // SIGKILL ends the child with no cleanup of its own.
    ASSERT_EQ(::kill(static_cast<pid_t>(writer.Pid()), SIGKILL), 0);
    writer.Wait();
    clsShortItems programs("Programs");
    ASSERT_TRUE(mdlXml::XmlReadTable(file, "Programs", programs));
    EXPECT_EQ(programs.Count(), 1);
    // The next write, even of another table, removes the leftover temporary file.
    ASSERT_TRUE(mdlXml::XmlWriteTable(file, "Programs", programs));
    EXPECT_TRUE(tempsIn(dir_.Path()).isEmpty());
    clsShortItems big("Big");
    mdlXml::XmlReadTable(file, "Big", big);
    // Big is either absent or complete, depending on whether any write finished before the kill.
    EXPECT_TRUE(big.Count() == 0 || big.Count() == 50000) << big.Count();
}

// A table read again sees every way the file can change in between, also
// when the size stays the same and the change comes within the same tick.
TEST_F(XmlTable, ReadingAgainSeesEveryChangeOfTheFile) {
    auto table = [](const char* key) {
        return QByteArray("<?xml version=\"1.0\"?><Tables>Tables<Table>Programs<Row><Key>") + key +
               "</Key><WinStyle>3</WinStyle></Row></Table></Tables>";
    };
    const QString file = dir_.Write("Calls.xml", table("Aaaa"));
    auto keyOf = [&]() -> QString {
        clsShortItems items("Programs");
        if (!mdlXml::XmlReadTable(file, "Programs", items) || items.Count() != 1) return QStringLiteral("<none>");
        return items.Item(rt::Variant(1))->Key();
    };
    ASSERT_EQ(keyOf(), "Aaaa");
    ASSERT_EQ(keyOf(), "Aaaa"); // read again unchanged
    struct Change {
        const char* what;
        std::function<void()> apply;
        const char* key;
    };
    const QString host = fs::HostPath(file);
    // Every key has four letters, so the in-place write keeps the file size. The rename replaces
    // the file in one step, removal must give no table, and re-creation must give the new key.
    const Change changes[] = {
        {"same size, in place",
         [&] {
             QFile f(host);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // Writing through an open handle changes the content but not the length.
             f.write(table("Bbbb"));
         },
         "Bbbb"},
        {"renamed over",
         [&] {
             dir_.Write("Calls.new", table("Cccc"));
             ASSERT_EQ(::rename(QFile::encodeName(dir_.File("Calls.new")).constData(), QFile::encodeName(host).constData()), 0);
         },
         "Cccc"},
        {"removed", [&] { ASSERT_TRUE(QFile::remove(host)); }, "<none>"},
        {"made again", [&] { dir_.Write("Calls.xml", table("Dddd")); }, "Dddd"},
    };
    for (const Change& c : changes) {
        c.apply();
        EXPECT_EQ(keyOf(), c.key) << c.what;
    }
}

// Rows that leave out fields give those fields their initial values, in
// every block of records the reader makes; a bad field ends the read with
// exactly the records before it stored, wherever it falls.
TEST_F(XmlTable, MissingFieldsKeepInitialValuesAndABadRowEndsTheReadAnywhere) {
    const char* fields[] = {"WinStyle", "Active", "Changed", "Size", "Count", "Note"};
    const char* values[] = {"3", "1", "05-17-2024 10:20:30", "2.5", "-40000", "note"};
    auto rowsFile = [&](int rows, int badRow) {
        QByteArray xml = "<Tables>Tables<Table>Programs";
        for (int i = 1; i <= rows; ++i) {
            xml += "<Row><Key>K" + QByteArray::number(i) + "</Key>";
            for (int f = 0; f < 6; ++f)
                if (f != i % 7) xml += QByteArray("<") + fields[f] + ">" + values[f] + "</" + fields[f] + ">";
            if (i == badRow) xml += "<Colour>red</Colour>";
            xml += "</Row>";
        }
        return dir_.Write(QStringLiteral("rows%1.xml").arg(badRow), xml + "</Table></Tables>");
    };
    clsTestItems items;
    ASSERT_TRUE(mdlXml::XmlReadTable(rowsFile(150, 0), "Programs", items));
    ASSERT_EQ(items.Count(), 150);
    const clsTestItem fresh;
    for (int i = 1; i <= 150; ++i) {
        SCOPED_TRACE(i);
        const auto r = items.Item(QStringLiteral("k%1").arg(i));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r, items.Item(i));
        for (int f = 0; f < 6; ++f) {
            const rt::Variant v = r->Property(fields[f]);
            // A missing field must match a fresh record in both value and type. A present field
            // must equal what XmlTextToValue gives with the same sample, so Count's -40000 must
            // read as a Long.
            if (f == i % 7)
                EXPECT_TRUE(v.Type() == fresh.Property(fields[f]).Type() && v == fresh.Property(fields[f])) << fields[f];
            else
                EXPECT_EQ(v, mdlXml::XmlTextToValue(fresh.Property(fields[f]), values[f])) << fields[f];
        }
    }
    // Bad rows are tried at the first row, at the last row, and at neighbouring pairs in between.
    // Each read must keep exactly the bad - 1 records before the bad row and not the bad row
    // itself.
    for (const int bad : {1, 4, 5, 8, 9, 64, 65, 100, 150}) {
        SCOPED_TRACE(bad);
        clsTestItems part;
        prompter_->QueueMsgBox(rt::vbOK);
        EXPECT_FALSE(mdlXml::XmlReadTable(rowsFile(150, bad), "Programs", part));
        ExpectErrorBox("XmlReadTable", rt::errNoSuchMember);
        ASSERT_EQ(part.Count(), bad - 1);
        if (bad > 1) { EXPECT_EQ(part.Item(bad - 1)->Key(), QStringLiteral("K%1").arg(bad - 1)); }
        EXPECT_FALSE(part.IsItem(QStringLiteral("K%1").arg(bad)));
    }
}
