#include <malloc.h>
#include <gtest/gtest.h>

#include <ctime>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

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

namespace {

QString nested(int levels) {
    QString k;
    k.reserve(levels * 2);
    for (int i = 0; i < levels; ++i) k += i ? "\\a" : "a";
    return k;
}

} // namespace

// Small files with very deep keys once exhausted the stack.
TEST(Registry, KeysDeeperThanWindowsAllowsAreRefusedAndChangeNothing) {
    for (int levels : {513, 25000, 1000000}) {
        testkit::TempDir dir;
        testkit::PlatformSettings ps(dir);
        const QByteArray text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Ok]\r\n\"v\"=\"1\"\r\n\r\n[HKEY_CURRENT_USER\\" +
                                nested(levels).toLatin1() + "]\r\n\"x\"=\"deep\"\r\n";
        const QString file = dir.Write("registry.reg", text);
        try {
            GetValue(Root::CurrentUser, "Ok", "v");
            FAIL() << levels;
        } catch (const rt::Error& e) {
            EXPECT_EQ(e.Number(), 5);
            EXPECT_TRUE(e.Description().contains("line 6")) << e.Description().toStdString();
            EXPECT_TRUE(e.Description().contains("512")) << e.Description().toStdString();
        }
        EXPECT_EQ(testkit::ErrorOf([] { SetValue(Root::CurrentUser, "Ok", "w", DwordValue(1)); }), 5);
        EXPECT_EQ(testkit::ReadAll(file), text);
    }
    // through the API: 512 levels are fine, one more is refused before anything is written
    testkit::TempDir dir;
    testkit::PlatformSettings ps(dir);
    SetValue(Root::CurrentUser, nested(512), "x", StringValue("deepest"));
    EXPECT_EQ(ValueText(*GetValue(Root::CurrentUser, nested(512), "x")), "deepest");
    const QByteArray before = testkit::ReadAll(RegistryFile());
    EXPECT_EQ(testkit::ErrorOf([] { SetValue(Root::CurrentUser, nested(513), "x", StringValue("too deep")); }), 5);
    EXPECT_EQ(testkit::ReadAll(RegistryFile()), before);
    EXPECT_EQ(Hive::Parse(before).ToText(), before);
}

// Continuation lines were joined by copying the value again per line: a 1 MB
// binary value took seconds. Now it is a few dozen milliseconds; the bound
// leaves room for a loaded machine and sanitizers.
TEST(Registry, LongBinaryValuesParseInLinearTime) {
    // Processor time of parses of one text per size, the sizes in turns and
    // the quickest of each kept: load on the machine only ever adds time.
    // The allocator keeps what it was given, so that after the first round
    // no parse waits for fresh pages (some 14 us each on the virtual
    // machines this runs on), which glibc would otherwise map anew for the
    // large size only.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    struct Size {
        QByteArray data, text;
        double best = 1e9;
    };
    auto make = [](int bytes) {
        Size s;
        Hive h;
        s.data = QByteArray(bytes, '\0');
        for (int i = 0; i < s.data.size(); ++i) s.data[i] = char(i * 131 + bytes);
        h.SetValue(Root::CurrentUser, "Blob", "b", BinaryValue(s.data));
        s.text = h.ToText();
        EXPECT_GT(s.text.count('\n'), bytes / 32) << "the value spans many continuation lines";
        return s;
    };
    Size small = make(1 << 20), large = make(1 << 22);
    for (int round = 0; round < 3; ++round)
        for (Size* s : {&small, &large}) {
            timespec a{}, b{};
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
            const Hive back = Hive::Parse(s->text);
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
            s->best = std::min(s->best, (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6);
            EXPECT_EQ(back.GetValue(Root::CurrentUser, "Blob", "b")->data, s->data);
        }
    // Four times the bytes: linear gives 4, quadratic 16.
    EXPECT_LT(large.best, 8 * std::max(small.best, 1.0)) << small.best << " ms for 1 MB, " << large.best << " ms for 4 MB";
}

TESTKIT_CHILD(RegistryWriter) {
    // NCSUITE_PLATFORM comes from the parent
    testkit::Tell("ready");
    if (testkit::Hear() != "go") return 2;
    for (int i = 0, n = args.value(1).toInt(); i < n; ++i)
        SetValue(Root::LocalMachine, "SOFTWARE\\Shop\\" + args.value(0), QString("V%1").arg(i), DwordValue(i));
    return 0;
}

TEST(Registry, WritersInSeveralProcessesLoseNoValue) {
    testkit::TempDir dir;
    // Each writer waits for the others' writes; on a busy machine they queue
    // for far longer than a user's program would wait.
    testkit::PlatformSettings ps(dir, "[Files]\nWriteLockTimeout=120000\n");
    const int kWriters = 3, kValues = 40;
    std::vector<std::unique_ptr<testkit::Child>> kids;
    for (int w = 0; w < kWriters; ++w)
        kids.push_back(
            std::make_unique<testkit::Child>("RegistryWriter", QStringList{QString("W%1").arg(w), QString::number(kValues)}));
    for (auto& k : kids) ASSERT_TRUE(k->WaitFor("ready"));
    for (auto& k : kids) k->Send("go");
    for (auto& k : kids) ASSERT_EQ(k->Wait(), 0) << k->Errors().toStdString();
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kValues; ++i) {
            auto v = GetValue(Root::LocalMachine, QString("SOFTWARE\\Shop\\W%1").arg(w), QString("V%1").arg(i));
            ASSERT_TRUE(v) << w << " " << i;
            EXPECT_EQ(ValueDword(*v), i);
        }
}

TEST(Registry, AStaleCopyIsNotSavedOverAnotherWrite) {
    testkit::TempDir dir;
    testkit::PlatformSettings ps(dir);
    SetValue(Root::CurrentUser, "A", "first", DwordValue(1));
    Hive copy = LoadRegistry();
    copy.SetValue(Root::CurrentUser, "A", "mine", DwordValue(2));
    SetValue(Root::CurrentUser, "A", "theirs", DwordValue(3));                       // another writer meanwhile
    EXPECT_EQ(testkit::ErrorOf([&] { SaveRegistry(copy); }), rt::errPathFileAccess); // 75, as documented
    EXPECT_TRUE(GetValue(Root::CurrentUser, "A", "theirs"));
    EXPECT_FALSE(GetValue(Root::CurrentUser, "A", "mine"));
    UpdateRegistry([](Hive& h) { h.SetValue(Root::CurrentUser, "A", "mine", DwordValue(2)); });
    EXPECT_TRUE(GetValue(Root::CurrentUser, "A", "theirs"));
    EXPECT_TRUE(GetValue(Root::CurrentUser, "A", "mine"));
    EXPECT_FALSE(DeleteKey(Root::CurrentUser, "Missing"));
}

TEST(Registry, AKeptParseFollowsChangesOfTheFile) {
    testkit::TempDir dir;
    testkit::PlatformSettings ps(dir);
    const QString file = dir.Write("registry.reg", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"v\"=dword:00000001\r\n");
    QThread::msleep(150); // old enough to be kept
    ASSERT_EQ(ValueDword(*GetValue(Root::CurrentUser, "A", "v")), 1);
    ASSERT_EQ(ValueDword(*GetValue(Root::CurrentUser, "A", "v")), 1);
    {
        QFile f(file); // in place, same size
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray b = f.readAll().replace("dword:00000001", "dword:00000002");
        f.seek(0);
        f.write(b);
    }
    // too young to be kept, and read again before the next change
    EXPECT_EQ(ValueDword(*GetValue(Root::CurrentUser, "A", "v")), 2);
    EXPECT_EQ(ValueDword(*GetValue(Root::CurrentUser, "A", "v")), 2);
    QFile::remove(file);
    EXPECT_FALSE(GetValue(Root::CurrentUser, "A", "v"));
}

TEST(Registry, ValuesOfAKeyAtOnceAsSingleReadsGiveThem) {
    testkit::TempDir dir;
    testkit::PlatformSettings ps(dir, QStringLiteral("[Registry]\nProcessBits=64\n"));
    const QString file = dir.Write("registry.reg", kSample);
    const auto all = GetValues(Root::LocalMachine, "software\\shop\\apps");
    ASSERT_EQ(all.size(), 8);
    QStringList names;
    for (const auto& [name, value] : all) {
        names << name;
        const auto one = GetValue(Root::LocalMachine, "SOFTWARE\\Shop\\Apps", name);
        ASSERT_TRUE(one) << name.toStdString();
        EXPECT_EQ(one->type, value.type);
        EXPECT_EQ(one->data, value.data);
    }
    EXPECT_EQ(names, (QStringList{"", "Path", "Count", "Big", "Multi", "Exp", "Empty", "Bin"}));
    // The 32-bit view reads the redirected key; a missing key has none.
    const auto wow = GetValues(Root::LocalMachine, "SOFTWARE\\Shop\\Apps", View::Bits32);
    ASSERT_EQ(wow.size(), 1);
    EXPECT_EQ(ValueDword(wow[0].second), 0x20);
    EXPECT_TRUE(GetValues(Root::LocalMachine, "SOFTWARE\\Shop\\None").isEmpty());
    // A value added afterwards is in the next read.
    SetValue(Root::LocalMachine, "SOFTWARE\\Shop\\Apps", "Later", StringValue("x"));
    const auto after = GetValues(Root::LocalMachine, "SOFTWARE\\Shop\\Apps");
    ASSERT_EQ(after.size(), 9);
    EXPECT_EQ(ValueText(after.last().second), "x");
}

// ---- readers of a value another process keeps changing -------------------------

TESTKIT_CHILD(RegistryCounter) {
    testkit::Tell("ready");
    if (testkit::Hear() != "go") return 2;
    for (int i = 1, n = args.value(0).toInt(); i <= n; ++i) SetValue(Root::CurrentUser, "Shop", "N", DwordValue(i));
    return 0;
}

// Reads the value again and again until it is the last one; it must never go
// back. Says "back <before> <now>" and fails when it does.
TESTKIT_CHILD(RegistryCounterReader) {
    const int last = args.value(0).toInt();
    return testkit::ReadCounterUntil(last, [] {
        const auto v = GetValue(Root::CurrentUser, "Shop", "N");
        return v ? static_cast<int>(ValueDword(*v)) : 0;
    });
}

TEST(Registry, ReadersInOtherProcessesNeverGoBackAndSeeTheLastWriteWithinASecond) {
    testkit::TempDir dir;
    testkit::PlatformSettings ps(dir);
    SetValue(Root::CurrentUser, "Shop", "N", DwordValue(0));
    EXPECT_EQ(testkit::CounterRace("RegistryCounter", "RegistryCounterReader", 600), "");
    EXPECT_EQ(ValueDword(*GetValue(Root::CurrentUser, "Shop", "N")), 600);
}

// A line break in a key or value name would end its line of the file and
// leave a file that no program reads: refused, and the file stays as it was.
TEST(Registry, NamesWithLineBreaksAreRefusedAndTheFileStaysAsItWas) {
    testkit::TempDir dir;
    testkit::PlatformSettings ps(dir);
    SetValue(Root::CurrentUser, "Shop", "Kept", StringValue("yes"));
    const QByteArray before = testkit::ReadAll(RegistryFile());
    struct Case {
        const char* what;
        std::function<void()> write;
    } const cases[] = {
        {"value name with LF", [] { SetValue(Root::CurrentUser, "Shop", "a\nb", StringValue("x")); }},
        {"value name with CR", [] { SetValue(Root::CurrentUser, "Shop", "a\rb", DwordValue(1)); }},
        {"value name with CR LF", [] { SetValue(Root::CurrentUser, "Shop", "a\r\nb", DwordValue(1)); }},
        {"key name with LF", [] { SetValue(Root::CurrentUser, "Shop\\a\nb", "v", DwordValue(1)); }},
        {"key name with CR at the end", [] { SetValue(Root::CurrentUser, "Shop\\ab\r", "v", DwordValue(1)); }},
        {"key made through UpdateRegistry",
         [] { UpdateRegistry([](Hive& h) { h.CreateKey(Root::LocalMachine, "SOFTWARE\\x\ny"); }); }},
        {"value of a loaded copy",
         [] {
             Hive h = LoadRegistry();
             h.SetValue(Root::CurrentUser, "Shop", "line\nbreak", StringValue("x"));
             SaveRegistry(h);
         }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(testkit::ErrorOf(c.write), rt::errInvalidCall) << c.what;
        EXPECT_EQ(testkit::ReadAll(RegistryFile()), before) << c.what;
        EXPECT_EQ(ValueText(*GetValue(Root::CurrentUser, "Shop", "Kept")), "yes") << c.what;
    }
    // Later writes go on working.
    SetValue(Root::CurrentUser, "Shop", "Later", DwordValue(7));
    EXPECT_EQ(ValueDword(*GetValue(Root::CurrentUser, "Shop", "Later")), 7);
    // A name a file gives in the escaped form goes back in that form.
    dir.Write("registry.reg", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Shop]\r\n\"two\\nlines\"=\"v\"\r\n");
    SetValue(Root::CurrentUser, "Shop", "Other", DwordValue(1));
    EXPECT_EQ(ValueText(*GetValue(Root::CurrentUser, "Shop", "two\nlines")), "v");
    EXPECT_TRUE(testkit::ReadAll(RegistryFile()).contains("\"two\\nlines\"=\"v\"\r\n"));
}
