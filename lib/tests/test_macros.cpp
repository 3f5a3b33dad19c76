// Call-line and record-field macros: mdlString, GetProgramCall, ReplaceDbParams.
#include "JobDbFixture.h"
#include "lib/clsRsData.h"
#include "lib/mdlString.h"
#include "platform/process/Process.h"

using rt::Variant;

namespace {

// Each Left case expands against "AB12345", and the macro name matches in any letter case. A count
// of zero, a count that is not a number, a missing closing bracket, or the eleven-digit count
// leaves the macro text as written. A count past the end, such as 99, is clipped to the whole
// value.
TEST(TextMacros, LeftRightMidAndInList) {
    struct {
        const char* text;
        const char* want;
    } left[] = {
        {"x$(Left(3))y", "xAB1y"},       {"$(left(3))-$(LEFT(3))", "AB1-AB1"},
        {"$(Left(0))", "$(Left(0))"},    {"$(Left(ab))", "$(Left(ab))"},
        {"$(Left(3)", "$(Left(3)"},      {"$(Left(99))", "AB12345"},
        {"$(Left(1))$(Left(2))", "AAB"}, {"$(Left(99999999999))", "$(Left(99999999999))"},
    };
    for (const auto& c : left)
        EXPECT_EQ(mdlString::ExpandLeftMacros(QString::fromLatin1(c.text), QStringLiteral("AB12345")),
                  QString::fromLatin1(c.want))
            << c.text;
    // Right takes characters from the end: 2 gives "45". A negative count stays as literal text,
    // and 20 is clipped to the whole value.
    EXPECT_EQ(mdlString::ExpandRightMacros(QStringLiteral("$(Right(2))|$(Right(-1))|$(Right(20))"), QStringLiteral("AB12345")),
              QStringLiteral("45|$(Right(-1))|AB12345"));
    // Mid counts from 1, so Mid(3,2) of "AB12345" starts at '1' and gives "12". A missing or zero
    // length runs to the end, and a start past the end gives empty text. A start of 0 or a
    // negative length stays literal, and Mid(6,10) is clipped to "45".
    struct {
        const char* text;
        const char* want;
    } mid[] = {
        {"$(Mid(3,2))", "12"},          {"$(Mid(3))", "12345"},           {"$(Mid(3,0))", "12345"}, {"$(Mid(9,2))", ""},
        {"$(Mid(0,2))", "$(Mid(0,2))"}, {"$(Mid(2,-1))", "$(Mid(2,-1))"}, {"$(Mid(6,10))", "45"},
    };
    for (const auto& c : mid)
        EXPECT_EQ(mdlString::ExpandMidMacros(QString::fromLatin1(c.text), QStringLiteral("AB12345")), QString::fromLatin1(c.want))
            << c.text;
    // InList checks the text against the ';'-separated entries, ignoring case. The text need not
    // equal an entry: "anc" counts for "nc". An empty list or a list of only separators never
    // matches.
    struct {
        const char* text;
        const char* list;
        bool want;
    } lists[] = {
        {"nc", "dat;nc", true},   {"anc", "dat;nc", true}, {"NC", "dat;nc", true},
        {"job", "dat;nc", false}, {"nc", "", false},       {"nc", ";;", false},
    };
    for (const auto& c : lists)
        EXPECT_EQ(mdlString::InList(QString::fromLatin1(c.text), QString::fromLatin1(c.list)), c.want) << c.text << c.list;
}

// One machine M1 has job and NC folders plus two extra settings. One job "P 1" has an empty
// Material, a numeric ORDAT_SEQUENCE, an OrderNumber holding quote characters and a Name padded
// with spaces.
class Calls : public JobDbFixture {
protected:
    void SetUp() override {
        JobDbFixture::SetUp();
        Machine(
            QStringLiteral("M1"), QStringLiteral("D:\\Jobs"), QStringLiteral("D:\\Nc"), 0,
            {{QStringLiteral("TorvoFileExtension"), QStringLiteral("job")}, {QStringLiteral("DncCall"), QStringLiteral("dnc")}});
        Job(QStringLiteral("P 1"), QStringLiteral("M1"),
            {{QStringLiteral("Material"), QString()},
             {QStringLiteral("ORDAT_SEQUENCE"), 7},
             {QStringLiteral("OrderNumber"), QStringLiteral("x\" -evil \"y")},
             {QStringLiteral("Name"), QStringLiteral("  Bracket ")}});
        // Initialize loads the "P 1" row from the fixture database into r. Tests that change the
        // row must call it again before expanding.
        r.Initialize(dbName, QStringLiteral("P 1"), QString());
    }
    clsRsData r;
};

// With the third argument true, FileName and FullFileJob are wrapped in quotes because of the
// space in "P 1", while FullFileNc stays bare. Country comes out as the three-digit "049".
TEST_F(Calls, ProgramCallFromTheRecord) {
    EXPECT_EQ(
        r.GetProgramCall(QStringLiteral("t -S $(FileName) -J $(FullFileJob) -N $(FullFileNc) -C $(Country)"), QString(), true),
        QStringLiteral("t -S \"P 1\" -J \"D:\\Jobs\\P 1.job\" -N D:\\Nc\\P 1.nc -C 049"));
    // Already quoted: one pair; lower-case macro; not a Torvo call: bare.
    EXPECT_EQ(r.GetProgramCall(QStringLiteral("t \"$(filename)\""), QString(), true), QStringLiteral("t \"P 1\""));
    EXPECT_EQ(r.GetProgramCall(QStringLiteral("t $(FileName)"), QString(), false), QStringLiteral("t P 1"));
    // DriveJob is the drive of the machine's job folder and DirJobBase that folder itself. ExtJob
    // is the machine's TorvoFileExtension setting and DncCall its DncCall setting.
    EXPECT_EQ(r.GetProgramCall(QStringLiteral("$(DriveJob)|$(DirNc)|$(ExtJob)|$(DirJobBase)|$(DncCall)"), QString(), false),
              QStringLiteral("D:|D:\\Nc|job|D:\\Jobs|dnc"));
}

// When a file is passed, the Dir and Ext macros for both job and NC come from that file's path
// ("D:\\Nc", "nc") rather than from the machine folders. FileName is its base name, still quoted
// because the flag is true.
TEST_F(Calls, ProgramCallFromAFile) {
    EXPECT_EQ(r.GetProgramCall(QStringLiteral("$(DirJob)|$(DirNc)|$(ExtJob)|$(ExtNc)|$(FileName)|$(FullFileNc)"),
                               QStringLiteral("D:\\Nc\\P 1.nc"), true),
              QStringLiteral("D:\\Nc|D:\\Nc|nc|nc|\"P 1\"|D:\\Nc\\P 1.nc"));
}

TEST_F(Calls, RecordFieldsInCallLines) {
    // ORDAT_SEQUENCE and unknown names stay; Machine comes from the NCDATA row;
    // empty value without bDefault gives nothing; values are trimmed.
    EXPECT_EQ(r.GetProgramCall(QStringLiteral("$(ORDAT_SEQUENCE) $(Nothing) $(Machine) [$(Material)] $(name)"), QString(), false),
              QStringLiteral("$(ORDAT_SEQUENCE) $(Nothing) M1 [] Bracket"));
    // A quote in a value cannot end the argument it stands in.
    EXPECT_EQ(r.GetProgramCall(QStringLiteral("t \"$(OrderNumber)\""), QString(), false),
              QStringLiteral("t \"x\\\" -evil \\\"y\""));
}

// For each value, Name is rewritten, the record reloaded, and the expanded line split with the
// platform splitter. Trailing backslashes and embedded quotes must neither swallow the closing
// quote nor merge arguments: argv[1] must equal the stored value, and the later words must keep
// their positions.
TEST_F(Calls, ValuesWithBackslashesAndQuotesStayOneArgumentEach) {
    // What the started program receives is what counts: split the expanded line again.
    struct Case {
        QString value;
    } cases[] = {{"C:\\dir\\"}, {"C:\\dir\\\\"}, {"a\\\"b"}, {"a\\\\\" -x \"\\"}, {"plain"}, {"\\"}};
    for (const Case& c : cases) {
        // The row is changed over a separate connection, which is closed before Initialize reads
        // it again.
        auto db = dao::DBEngine().OpenDatabase(dbName);
        db->Execute("UPDATE DATA SET Name = ? WHERE Filename = 'P 1'", {c.value});
        db->Close();
        r.Initialize(dbName, QStringLiteral("P 1"), QString());
        // The quoted "$(DirNc)\\x" checks that a folder macro followed by more text inside quotes
        // also survives the split as one argument.
        const QString line = r.GetProgramCall(QStringLiteral("t \"$(Name)\" next \"$(DirNc)\\x\" last"), QString(), false);
        const QStringList argv = proc::SplitCommandLine(line);
        ASSERT_EQ(argv.size(), 5) << line.toStdString();
        EXPECT_EQ(argv[1], c.value) << line.toStdString();
        EXPECT_EQ(argv[2], "next");
        EXPECT_EQ(argv[3], "D:\\Nc\\x");
        EXPECT_EQ(argv[4], "last") << line.toStdString();
    }
}

// The second flag decides what an empty field gives: true puts in the field name "Material", false
// puts in nothing. With both flags true, a quote character in a value is written as Chr(34).
TEST_F(Calls, ReplaceDbParamsOptions) {
    EXPECT_EQ(r.ReplaceDbParams(QStringLiteral("D:\\$(Material)"), true, false), QStringLiteral("D:\\Material"));
    EXPECT_EQ(r.ReplaceDbParams(QStringLiteral("D:\\$(Material)"), false, false), QStringLiteral("D:\\"));
    EXPECT_EQ(r.ReplaceDbParams(QStringLiteral("D:\\$(FileName)"), true, true), QStringLiteral("D:\\P 1"));
    EXPECT_EQ(r.ReplaceDbParams(QStringLiteral("D:\\$(OrderNumber)"), true, true), QStringLiteral("D:\\xChr(34) -evil Chr(34)y"));
    EXPECT_EQ(r.ReplaceDbParams(QStringLiteral("no macro"), true, true), QStringLiteral("no macro"));
}

// With no database, only a file name set, FileName still expands and other macros stay untouched.
// After a database name is set, a record-field macro with no loaded record is also returned as
// written.
TEST_F(Calls, WithoutDatabaseUnknownMacrosStay) {
    clsRsData bare;
    bare.SetFileName(QStringLiteral("A1"));
    EXPECT_EQ(bare.GetProgramCall(QStringLiteral("x $(FileName) $(JobManagerOwn)"), QString(), true),
              QStringLiteral("x A1 $(JobManagerOwn)"));
    bare.SetDbName(QStringLiteral("D:\\db\\gone.db"));
    EXPECT_EQ(bare.ReplaceDbParams(QStringLiteral("$(Machine)"), true, true), QStringLiteral("$(Machine)"));
}

} // namespace
