// mdlIniFile on suite paths and the text helpers of mdlPublic.
#include <gtest/gtest.h>

#include "lib/mdlIniFile.h"
#include "lib/mdlPublic.h"
#include "platform/testkit/TestKit.h"

namespace {

// Fixture mapping drive D to a temp subfolder d through the platform drive table, so the tests'
// Windows paths on D resolve there and other drives stay unmapped.
class IniFile : public ::testing::Test {
protected:
    testkit::TempDir dir;
    QString d = dir.Mkdir("d");
    testkit::PlatformSettings settings{dir, "[Drives]\nD=" + d + "\n"};
};

TEST_F(IniFile, ReadAndWriteThroughTheDriveTable) {
    dir.WriteAnsi("d/Cfg/Erp.ini", "; comment\n[General]\n  Protocol =  \"D:\\Log\\p.txt\"  \n[Other]\nA=1\n");
    // File, section and key match without regard to case; the blanks around key and value and the
    // quotes around the value are removed.
    EXPECT_EQ(mdlIniFile::ReadIni("d:\\cfg\\ERP.INI", "general", "PROTOCOL"), "D:\\Log\\p.txt");
    EXPECT_EQ(mdlIniFile::ReadIni("D:\\Cfg\\Erp.ini", "General", "Missing"), "");
    EXPECT_EQ(mdlIniFile::ReadIni("X:\\Cfg\\Erp.ini", "General", "Protocol"), ""); // unmapped drive

    // Keeps the bytes from [Other] on, taken before the write, to prove that the rewrite leaves
    // that section untouched.
    const QByteArray other = testkit::ReadAll(d + "/Cfg/Erp.ini").mid(testkit::ReadAll(d + "/Cfg/Erp.ini").indexOf("[Other]"));
    EXPECT_TRUE(mdlIniFile::WriteIni("D:\\Cfg\\Erp.ini", "General", "Protocol", "D:\\Log\\q.txt"));
    const QByteArray after = testkit::ReadAll(d + "/Cfg/Erp.ini");
    // The rewrite uses CRLF line ends and writes the key without the blanks it had.
    EXPECT_TRUE(after.startsWith("; comment\r\n[General]\r\nProtocol=D:\\Log\\q.txt\r\n"));
    EXPECT_TRUE(after.endsWith(other)); // the other section byte for byte

    EXPECT_TRUE(mdlIniFile::WriteIni("D:\\Cfg\\New.ini", "S", "K", "v")); // a new file
    EXPECT_EQ(mdlIniFile::ReadIni("D:\\Cfg\\New.ini", "S", "K"), "v");
    // A missing folder or an unmapped drive makes the write fail.
    EXPECT_FALSE(mdlIniFile::WriteIni("D:\\NoFolder\\New.ini", "S", "K", "v"));
    EXPECT_FALSE(mdlIniFile::WriteIni("X:\\New.ini", "S", "K", "v"));
}

TEST_F(IniFile, QuotedValuesComeBackAsWritten) {
    const char* values[] = {"\"quoted\"", "\"starts", "ends\"", "mid\"dle", "", "  blanks  "};
    for (const char* v : values) {
        mdlIniFile::WriteIni("D:\\q.ini", "S", "K", v);
        // A value that begins or ends with a quote comes back exactly, quotes included; any other
        // value comes back without its outer blanks.
        const QString expected = QString(v).startsWith('"') || QString(v).endsWith('"') ? QString(v) : QString(v).trimmed();
        EXPECT_EQ(mdlIniFile::ReadIni("D:\\q.ini", "S", "K"), expected) << v;
    }
    // QuoteIniValue adds a pair of quotes only when the value begins or ends with a quote, so
    // removing one pair on read gives the value back; a quote in the middle is left alone.
    EXPECT_EQ(mdlIniFile::QuoteIniValue("\"a"), "\"\"a\"");
    EXPECT_EQ(mdlIniFile::QuoteIniValue("a\""), "\"a\"\"");
    EXPECT_EQ(mdlIniFile::QuoteIniValue("a\"b"), "a\"b");
    EXPECT_EQ(mdlIniFile::QuoteIniValue(""), "");
}

TEST_F(IniFile, ReadBufferOf600AndSectionLines) {
    dir.WriteAnsi("d/l.ini", "[S]\nK=" + QString(1000, 'x') + "\nL=2\n");
    // Reads go through a 600-character buffer that keeps one place for the terminator, so a
    // 1000-character value comes back as 599.
    EXPECT_EQ(mdlIniFile::ReadIni("D:\\l.ini", "S", "K").size(), 599);
    // The section name matches without regard to case; keys come in file order, and section lines
    // come as key=value.
    EXPECT_EQ(mdlIniFile::ReadIniKeys("D:\\l.ini", "s"), (QStringList{"K", "L"}));
    EXPECT_EQ(mdlIniFile::ReadIniSection("D:\\l.ini", "S").value(1), "L=2");
}

TEST(Public, StripBackslashes) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"\\Jobs\\", "Jobs"},
        {"\\\\server\\share\\", "\\\\server\\share"},
        {"\\\\\\\\", ""},
        {"C:\\Jobs\\\\", "C:\\Jobs"},
        {"/srv/nc/", "/srv/nc"}, // a host path keeps its leading "/"
        {"", ""},
    };
    // Leading and trailing backslashes go, except the two that open a UNC path, and a string of
    // only backslashes becomes empty.
    for (const Case& c : cases) EXPECT_EQ(mdlPublic::StripBackslashes(c.in), c.out) << c.in;
}

TEST(Public, EncodeFileName) {
    // Outer blanks are trimmed, inner blanks stay, and each character not allowed in a file name
    // becomes Chr with its character code, so / becomes Chr(47).
    EXPECT_EQ(mdlPublic::EncodeFileName("  a/b c  "), "aChr(47)b c");
    EXPECT_EQ(mdlPublic::EncodeFileName("\\/:*?\"<>|"), "Chr(92)Chr(47)Chr(58)Chr(42)Chr(63)Chr(34)Chr(60)Chr(62)Chr(124)");
    EXPECT_EQ(mdlPublic::EncodeFileName("A12.nc"), "A12.nc");
}

TEST(Public, NzKeepsTypeAndEmptyText) {
    // Null gives the default, or empty text when there is none. An empty string is not Null and
    // stays, a non-Null value keeps its type, and an Empty Variant is not Null and stays Empty.
    EXPECT_EQ(mdlPublic::Nz(rt::Variant::Null(), 5).ToLong(), 5);
    EXPECT_EQ(mdlPublic::Nz(rt::Variant::Null()).ToString(), "");
    EXPECT_EQ(mdlPublic::Nz(QString(), "dflt").ToString(), "");
    const rt::Variant v = mdlPublic::Nz(rt::Variant::Integer(3), "x");
    EXPECT_EQ(v.Type(), rt::VarType::Integer);
    EXPECT_TRUE(mdlPublic::Nz(rt::Variant(), 1).IsEmpty());
}

TEST(Public, CollectionItemExistsIgnoresCaseAndNeverFails) {
    rt::Collection c;
    c.Add(rt::Variant(1), QStringLiteral("A100"));
    c.Add(rt::Variant(2));
    // Keys compare without regard to case; an item added without a key, a null key and an empty
    // collection all give false rather than an error.
    EXPECT_TRUE(mdlPublic::CollectionItemExists(c, QStringLiteral("a100")));
    EXPECT_FALSE(mdlPublic::CollectionItemExists(c, QStringLiteral("A101")));
    EXPECT_FALSE(mdlPublic::CollectionItemExists(c, QString()));
    EXPECT_FALSE(mdlPublic::CollectionItemExists(rt::Collection(), QStringLiteral("A100")));
}

} // namespace
