#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"

using namespace reg;

namespace {
const char* kSample =
    "REGEDIT4\r\n"
    "\r\n"
    "; a comment\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Shop\\Apps]\r\n"
    "@=\"default text\"\r\n"
    "\"Path\"=\"C:\\\\Program Files\\\\App \\\"x\\\"\"\r\n"
    "\"Count\"=dword:00000102\r\n"
    "\"Big\"=hex(5):00,00,01,02\r\n"
    "\"Multi\"=hex(7):61,00,62,00,00\r\n"
    "\"Exp\"=hex(2):25,53,79,73,74,65,6d,52,6f,6f,74,25,5c,78,\\\r\n"
    "  00\r\n"
    "\"Empty\"=hex(1):\r\n"
    "\"Bin\"=hex:01,ff\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Shop\\Apps\\Zeta]\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Shop\\Apps\\Alpha]\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Shop\\Apps]\r\n"
    "\"Count\"=dword:00000020\r\n";
}

TEST(Registry, ReadsTypedValuesAndKeysInFileOrder) {
    testkit::TempDir dir;
    testkit::PlatformSettings ps(dir, "[Environment]\nSystemRoot=C:\\Windows\n");
    dir.Write("registry.reg", kSample);

    const QString key = "software\\SHOP\\apps"; // names without regard to case
    EXPECT_EQ(rt::CStr(ValueToVariant(*GetValue(Root::LocalMachine, key, ""))), "default text");
    EXPECT_EQ(ValueText(*GetValue(Root::LocalMachine, key, "path")), "C:\\Program Files\\App \"x\"");
    EXPECT_EQ(ValueToVariant(*GetValue(Root::LocalMachine, key, "Count")).ToLong(), 258);
    EXPECT_EQ(ValueToVariant(*GetValue(Root::LocalMachine, key, "Big")).ToLong(), 258);
    EXPECT_EQ(ValueText(*GetValue(Root::LocalMachine, key, "Multi")), QString("a") + QChar(0) + "b" + QChar(0));
    EXPECT_EQ(rt::CStr(ValueToVariant(*GetValue(Root::LocalMachine, key, "Exp"))), "C:\\Windows\\x");
    EXPECT_EQ(ValueText(*GetValue(Root::LocalMachine, key, "Empty")), "");
    rt::Variant bin = ValueToVariant(*GetValue(Root::LocalMachine, key, "Bin"));
    ASSERT_TRUE(bin.IsArray());
    EXPECT_EQ(bin.RawArray()->At(1).ToLong(), 255);
    EXPECT_FALSE(GetValue(Root::LocalMachine, key, "Nothing"));
    EXPECT_FALSE(GetValue(Root::LocalMachine, "SOFTWARE\\Missing", "Path"));

    EXPECT_EQ(GetSubKeys(Root::LocalMachine, key), QStringList({"Zeta", "Alpha"}));
    EXPECT_TRUE(GetSubKeys(Root::LocalMachine, "SOFTWARE\\Missing").isEmpty());

    // views: the 32-bit view reads the redirected key
    EXPECT_EQ(ValueDword(*GetValue(Root::LocalMachine, key, "Count", View::Bits32)), 32);
    EXPECT_EQ(ValueDword(*GetValue(Root::LocalMachine, key, "Count", View::Bits64)), 258);
    ps.Append("[Registry]\nProcessBits=32\n");
    EXPECT_TRUE(DefaultViewIs32());
    EXPECT_EQ(ValueDword(*GetValue(Root::LocalMachine, key, "Count")), 32);
}

TEST(Registry, WriteRoundTripKeepsOrderAndTypes) {
    testkit::TempDir dir;
    testkit::PlatformSettings ps(dir, "[Registry]\nFile=sub/my.reg\n");
    EXPECT_EQ(RegistryFile(), dir.File("sub/my.reg"));
    SetValue(Root::CurrentUser, "Software\\Shop\\B", "Name", StringValue("x \"q\" \\ y"));
    SetValue(Root::CurrentUser, "Software\\Shop\\A", "N", DwordValue(-2));
    SetValue(Root::CurrentUser, "Software\\Shop\\A", "M", MultiStringValue({"one", "two"}));
    SetValue(Root::CurrentUser, "Software\\Shop\\A", "E", StringValue("%Temp%\\a", REG_EXPAND_SZ));
    SetValue(Root::CurrentUser, "Software\\Shop\\A", "Bin", BinaryValue(QByteArray(40, '\x7f')));
    SetValue(Root::CurrentUser, "Software\\Shop\\B", "name", StringValue("replaced")); // same value, any case

    QByteArray text = testkit::ReadAll(dir.File("sub/my.reg"));
    EXPECT_TRUE(text.startsWith("REGEDIT4\r\n"));
    Hive h = Hive::Parse(text);
    EXPECT_EQ(h.SubKeys(Root::CurrentUser, "Software\\Shop"), QStringList({"B", "A"}));
    EXPECT_EQ(ValueText(*h.GetValue(Root::CurrentUser, "Software\\Shop\\B", "NAME")), "replaced");
    EXPECT_EQ(ValueDword(*h.GetValue(Root::CurrentUser, "Software\\Shop\\A", "N")), -2);
    EXPECT_EQ(h.GetValue(Root::CurrentUser, "Software\\Shop\\A", "M")->type, REG_MULTI_SZ);
    EXPECT_EQ(h.GetValue(Root::CurrentUser, "Software\\Shop\\A", "E")->type, REG_EXPAND_SZ);
    EXPECT_EQ(h.GetValue(Root::CurrentUser, "Software\\Shop\\A", "Bin")->data, QByteArray(40, '\x7f'));
    EXPECT_EQ(h.ValueNames(Root::CurrentUser, "Software\\Shop\\A"), QStringList({"N", "M", "E", "Bin"}));
    EXPECT_EQ(Hive::Parse(h.ToText()).ToText(), h.ToText());

    EXPECT_TRUE(DeleteKey(Root::CurrentUser, "Software\\Shop\\B"));
    EXPECT_EQ(GetSubKeys(Root::CurrentUser, "Software\\Shop"), QStringList({"A"}));
}

TEST(Registry, DamagedFileIsReportedAndNotOverwritten) {
    const char* bad[] = {
        "not a registry\r\n",
        "REGEDIT4\r\n\"x\"=\"outside a key\"\r\n",
        "REGEDIT4\r\n[HKEY_NOWHERE\\A]\r\n",
        "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=dword:xyz\r\n",
        "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=hex:0g\r\n",
        "REGEDIT4\r\n[HKEY_CURRENT_USER\\A\r\n",
    };
    for (const char* text : bad) {
        testkit::TempDir dir;
        testkit::PlatformSettings ps(dir);
        QString file = dir.Write("registry.reg", text);
        EXPECT_THROW(GetValue(Root::CurrentUser, "A", "x"), rt::Error) << text;
        EXPECT_THROW(SetValue(Root::CurrentUser, "A", "y", DwordValue(1)), rt::Error) << text;
        EXPECT_EQ(testkit::ReadAll(file), QByteArray(text));
    }
    // a missing file is an empty registry
    testkit::TempDir dir;
    testkit::PlatformSettings ps(dir);
    EXPECT_FALSE(GetValue(Root::ClassesRoot, "X.Y\\CLSID", ""));
    try {
        Hive::Parse("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A]\r\nbroken\r\n", "r.reg");
        FAIL();
    } catch (const rt::Error& e) { EXPECT_TRUE(e.Description().contains("line 4")) << e.Description().toStdString(); }
}
