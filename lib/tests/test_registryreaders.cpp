// The registry readers of the application links over a REGEDIT4 file, the
// 32-bit process test and the key case rule.
#include <gtest/gtest.h>

#include "lib/mdlProperties.h"
#include "lib/mdlPublic.h"
#include "lib/mdlRegistry.h"
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"

namespace {

const reg::Root HKLM = reg::Root::LocalMachine;

// App holds values of several registry types and two subkeys listed R2 before R1. Its WOW6432Node
// copy holds its own "Where" and an Only32 subkey for the 32-bit view.
const char* kRegistry =
    "REGEDIT4\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App]\r\n"
    "\"Multi\"=hex(7):61,00,62,00,00\r\n"
    "\"Exp\"=hex(2):25,53,79,73,74,65,6d,52,6f,6f,74,25,5c,78,00\r\n"
    "\"Empty0\"=hex(1):\r\n"
    "\"Empty1\"=hex(1):00\r\n"
    "\"Number\"=dword:0000002a\r\n"
    "\"Big\"=hex(5):00,00,01,02\r\n"
    "\"Bin\"=hex:01,ff\r\n"
    "\"Where\"=\"64-bit\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App\\R2]\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App\\R1]\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Vendor\\App]\r\n"
    "\"Where\"=\"32-bit\"\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Vendor\\App\\Only32]\r\n";

// SystemRoot is set for the expandable value, and the exe name Tavrel shows up as the prefix of
// error sources.
class Registry : public ::testing::Test {
protected:
    testkit::TempDir dir;
    testkit::PlatformSettings settings{dir, "[Environment]\nSystemRoot=C:\\Windows\n"};
    void SetUp() override {
        dir.Write("registry.reg", kRegistry);
        mdlProperties::SetExeNameOverride("Tavrel");
    }
    void TearDown() override { mdlProperties::SetExeNameOverride({}); }
    rt::Variant value(const QString& name) { return mdlRegistry::GetRegValue(HKLM, "SOFTWARE\\Vendor\\App", name); }
};

// The multi-string keeps a NUL after each item. The dword arrives as a Long, and binary data
// arrives as an array of byte values.
TEST_F(Registry, ValuesReadByTheirType) {
    EXPECT_EQ(value("Multi").ToString(), QString("a") + QChar(0) + "b" + QChar(0));
    EXPECT_EQ(value("Exp").ToString(), "C:\\Windows\\x");
    EXPECT_EQ(value("Empty0").ToString(), "");
    EXPECT_EQ(value("Empty1").ToString(), "");
    EXPECT_EQ(value("Number").Type(), rt::VarType::Long);
    EXPECT_EQ(value("Number").ToLong(), 42);
    EXPECT_EQ(value("Big").ToLong(), 258);
    ASSERT_TRUE(value("Bin").IsArray());
    EXPECT_EQ(value("Bin").RawArray()->At(1).ToLong(), 255);
    // A missing value and a missing key both give an empty String variant, not an error.
    for (const rt::Variant& missing : {value("Nothing"), mdlRegistry::GetRegValue(HKLM, "SOFTWARE\\Missing", "Multi")}) {
        EXPECT_EQ(missing.Type(), rt::VarType::String);
        EXPECT_EQ(missing.ToString(), "");
    }
    EXPECT_EQ(mdlRegistry::ReverseBytes(0x01020304), 0x04030201);
}

// IsWow64 follows ProcessBits in the platform settings. Once the process is 32-bit, default reads
// use the WOW6432Node branch, while GetRegValue64 or View::Bits64 still read the 64-bit branch.
TEST_F(Registry, ViewsAndTheThirtyTwoBitProcess) {
    EXPECT_FALSE(mdlWin::IsWow64());
    EXPECT_EQ(value("Where").ToString(), "64-bit");
    settings.Append("[Registry]\nProcessBits=32\n");
    EXPECT_TRUE(mdlWin::IsWow64());
    EXPECT_EQ(value("Where").ToString(), "32-bit"); // the process's own view
    EXPECT_EQ(mdlRegistry::GetRegValue64(HKLM, "SOFTWARE\\Vendor\\App", "Where").ToString(), "64-bit");
    EXPECT_EQ(mdlRegistry::GetRegValue(HKLM, "SOFTWARE\\Vendor\\App", "Where", reg::View::Bits64).ToString(), "64-bit");

    QStringList names;
    int32_t count = -1;
    EXPECT_TRUE(mdlRegistry::GetRegSubKeys(HKLM, "SOFTWARE\\Vendor\\App", names, count));
    EXPECT_EQ(names, QStringList{"Only32"});
    EXPECT_TRUE(mdlRegistry::GetRegSubKeys(HKLM, "SOFTWARE\\Vendor\\App", names, count, reg::View::Bits64));
    // Subkeys come in file order, not sorted, and count is set to how many were returned.
    EXPECT_EQ(names, (QStringList{"R2", "R1"})); // enumeration order
    EXPECT_EQ(count, 2);
}

// A missing key still returns true, with names cleared and count set to 0.
TEST_F(Registry, SubKeysOfMissingKeysAndDamagedFiles) {
    QStringList names{"old"};
    int32_t count = 9;
    EXPECT_TRUE(mdlRegistry::GetRegSubKeys(HKLM, "SOFTWARE\\Missing", names, count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(names.isEmpty());

    // a name too long for the enumeration buffer ends the list there
    dir.Write("registry.reg", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\L\\a]\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\L\\" +
                                  QByteArray(255, 'n') + "]\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\L\\" + QByteArray(254, 'm') +
                                  "]\r\n");
    // The 255-character name stops the enumeration, so the valid 254-character name after it is
    // not returned either.
    EXPECT_TRUE(mdlRegistry::GetRegSubKeys(HKLM, "SOFTWARE\\L", names, count));
    EXPECT_EQ(names, QStringList{"a"});

    const QByteArray damaged = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]\r\n\"x\"=dword:zz\r\n";
    const QString file = dir.Write("registry.reg", damaged);
    try {
        mdlRegistry::GetRegSubKeys(HKLM, "SOFTWARE\\Vendor", names, count);
        FAIL() << "no error";
    } catch (const rt::Error& e) {
        // Both literals are the same 32 bits, the hexadecimal one read as a signed value.
        EXPECT_EQ(e.Number(), static_cast<int32_t>(0x800469AAu));
        EXPECT_EQ(e.Number(), -2147194454);
        EXPECT_EQ(e.Source(), "Tavrel.mdlRegistry");
        EXPECT_TRUE(e.Description().contains("4")) << qPrintable(e.Description()); // the line
    }
    // count was zeroed before the error escaped.
    EXPECT_EQ(count, 0);
    // the value readers let the error through as it is
    EXPECT_EQ(testkit::ErrorOf([] { mdlRegistry::GetRegValue(HKLM, "SOFTWARE\\Vendor", "x"); }), 5);
    EXPECT_EQ(testkit::ReadAll(file), damaged); // never written
}

TEST(KeyCase, ConvertKeyValueCaseFollowsTheSetting) {
    testkit::TempDir dir;
    struct Case {
        const char* setting; // nullptr: no key
        const char* result;
    };
    // The setting is read as a number, so " 1.4 " counts as 1 (upper case) and "2x" as 2 (lower
    // case). Any other number, an empty or non-numeric value, or a missing key leaves the text
    // unchanged.
    const Case cases[] = {{"1", "MILL-A1"}, {"2", "mill-a1"}, {" 1.4 ", "MILL-A1"}, {"2x", "mill-a1"},   {"0", "Mill-a1"},
                          {"3", "Mill-a1"}, {"", "Mill-a1"},  {"abc", "Mill-a1"},   {nullptr, "Mill-a1"}};
    for (const Case& c : cases) {
        const QString cfg =
            dir.WriteAnsi("marbrin.cfg", c.setting ? QString("[MARBRIN]\nKeyValueUpperAndLowerCase=") + c.setting + "\n"
                                                   : QString("[MARBRIN]\nDbName=x\n"));
        EXPECT_EQ(mdlPublic::ConvertKeyValueCase("Mill-a1", cfg), c.result) << (c.setting ? c.setting : "(none)");
    }
    // A missing file leaves the text unchanged, while 99999 raises errOverflow.
    EXPECT_EQ(mdlPublic::ConvertKeyValueCase("Mill-a1", dir.File("missing.cfg")), "Mill-a1");
    dir.WriteAnsi("marbrin.cfg", "[MARBRIN]\nKeyValueUpperAndLowerCase=99999\n");
    EXPECT_EQ(testkit::ErrorOf([&] { mdlPublic::ConvertKeyValueCase("k", dir.File("marbrin.cfg")); }), rt::errOverflow);
}

} // namespace
