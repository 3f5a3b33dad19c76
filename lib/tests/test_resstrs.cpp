/*
 * Tests for clsResStrs, a sorted, case-insensitive key/value store that loads resource files of
 * "key=value" lines, formats messages with escape and argument markers, and writes a dump grouped
 * by key prefix. The fixture fixes the executable name and the application version, so the dump
 * file name (Tavrel.999), the error box title and the /v escape are predictable. TearDown restores
 * both. Most tests load through LoadAnsi into the shared store_, so a second load replaces its
 * contents. The scripted prompter records every message box, which lets a test prove that none
 * appeared.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <sys/stat.h>
#include <algorithm>

#include "lib/TextFold.h"
#include "lib/clsResStrs.h"
#include "lib/mdlProperties.h"
#include "platform/rt/App.h"
#include "platform/rt/Text.h"
#include "platform/testkit/TestKit.h"

namespace {

// Builds little-endian UTF-16 by hand, low byte first for each code unit, optionally after the FF
// FE mark. For example "A" becomes 41 00. A character outside the basic plane arrives as two
// QChars and so as two units.
QByteArray utf16le(const QString& s, bool bom = true) {
    QByteArray b = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (QChar c : s) {
        b.append(static_cast<char>(c.unicode() & 0xFF));
        b.append(static_cast<char>(c.unicode() >> 8));
    }
    return b;
}

// Collects keys in the store's iteration order, so tests can check both the sort order and which
// keys lookups have added.
QStringList keysOf(const clsResStrs& r) {
    QStringList out;
    for (const ClsResStr& e : r) out << e.Key();
    return out;
}

class ResStrs : public ::testing::Test {
protected:
    // The executable name feeds the dump file name and the error box title. The version 2.1.37 is
    // what /v expands to in Msg.
    void SetUp() override {
        mdlProperties::SetExeNameOverride(QStringLiteral("Tavrel"));
        // The copy must be taken before the fields change, or TearDown would restore the test
        // version and leak it into later tests.
        saved_ = rt::App();
        rt::App().major = 2;
        rt::App().minor = 1;
        rt::App().revision = 37;
    }
    // Restores what SetUp changed, so that no later test sees the test executable name or version.
    void TearDown() override {
        rt::App() = saved_;
        mdlProperties::SetExeNameOverride({});
    }
    // Loads text written as Windows-1252 with CR LF.
    clsResStrs& LoadAnsi(const QString& text) {
        // The path is kept so tests can compare it with ResFile and read the file back after Save.
        // Reusing store_ means a second call replaces the earlier keys.
        file_ = dir_.WriteAnsi(QStringLiteral("ResStr/Tavrel.044"), text);
        EXPECT_TRUE(store_.Load(file_));
        return store_;
    }
    testkit::TempDir dir_;
    // Records every box shown and answers queued ones. The tests assert that shown is empty to
    // prove that no error box appeared.
    testkit::ScriptedPrompterScope prompter_;
    clsResStrs store_;
    QString file_;
    rt::AppInfo saved_;
};

} // namespace

// Keys lose their outer blanks first and every TAB after that, which is why "key \t" keeps its
// blank and "k\tey2" becomes "key2". Lines whose first non-blank text is "//" are skipped, as are
// blank lines. A line without '=' becomes a key with an empty value. Only the first '=' splits the
// line, and the value after it is kept exactly as written.
TEST_F(ResStrs, LoadsTheEdgeLines) {
    clsResStrs& r =
        LoadAnsi(QStringLiteral("  frmMain.Caption = Main window  \n"
                                "a=b=c\n"
                                "Heading\n"
                                "key \t=tabbed\n"
                                "k\tey2\t=x\n"
                                "   // not=a key\n"
                                "//>>> frmMain\n"
                                "\n"
                                "     \n"
                                "\tlead=tab stays before the key\n"
                                "text=has // inside\n"
                                "K=one\n"
                                "k=two\n"
                                "Euro=\u00e4\u20ac\n"));
    // Nothing is trimmed from the value: both the blank after '=' and the trailing blanks survive.
    EXPECT_EQ(r.Item("frmMain.Caption"), " Main window  ");
    EXPECT_EQ(r.Item("a"), "b=c");
    EXPECT_EQ(r.Item("Heading"), "");
    EXPECT_EQ(r.Item("key "), "tabbed"); // the blank before the TAB stays
    EXPECT_EQ(r.Item("key2"), "x");
    EXPECT_EQ(r.Item("lead"), "tab stays before the key");
    EXPECT_EQ(r.Item("text"), "has // inside");
    EXPECT_EQ(r.Item("K"), "one");
    // "k=two" repeats "K" in another case; the first line wins and the later one is dropped.
    EXPECT_EQ(r.Item("k"), "one");
    // The Windows-1252 bytes are decoded into the two non-ASCII characters, and lookup ignores
    // case.
    EXPECT_EQ(r.Item("EURO"), QStringLiteral("\u00e4\u20ac"));
    // Each key appears once, in case-insensitive order. That is why "K" sorts before "key " and
    // "Euro" sorts before "frmMain.Caption".
    EXPECT_EQ(keysOf(r), (QStringList{"a", "Euro", "frmMain.Caption", "Heading", "K", "key ", "key2", "lead", "text"}));
    EXPECT_EQ(r.ResFile(), file_);
    EXPECT_TRUE(prompter_->shown.isEmpty());
}

// Every mix of line ends cuts the same lines: CR, LF and CR LF each end one.
TEST_F(ResStrs, LineEndsInAnyMix) {
    // Empty lines produced by a mix are skipped. For example, in "a=1\r\r\nb=2" the first CR ends
    // "a=1", then CR LF ends an empty line, and "b=2" follows.
    const char* files[] = {
        "a=1\r\nb=2\r\nc=3",
        "a=1\nb=2\nc=3\n",
        "a=1\rb=2\rc=3\r",
        "\r\na=1\r\r\nb=2\n\rc=3",
        "\n\na=1\n\r\r\nb=2\r\n\r\nc=3\r\n",
        "a=1\r\rb=2\n\nc=3\r\n\r",
    };
    for (const char* f : files) {
        clsResStrs r;
        ASSERT_TRUE(r.Load(dir_.Write("x.044", QByteArray(f)))) << f;
        EXPECT_EQ(keysOf(r), (QStringList{"a", "b", "c"})) << f;
        EXPECT_EQ(QStringList({r.Item("a"), r.Item("b"), r.Item("c")}), (QStringList{"1", "2", "3"})) << f;
    }
}

// UTF-16 LE is recognised both with and without its mark. UTF-8 is recognised by its mark. Key
// order and lookup stay case-insensitive, so "A" sorts first and Item("a") finds it.
TEST_F(ResStrs, AcceptsEveryLineEndAndTheByteOrderMarks) {
    const QString text = QStringLiteral("b=1\r\nA=\u0416two\nc=3\rd=4");
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"utf-16 le with mark", utf16le(text)},
        {"utf-16 le without mark", utf16le(text, false)},
        {"utf-8 with mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
    };
    for (const auto& c : cases) {
        clsResStrs r;
        ASSERT_TRUE(r.Load(dir_.Write("x.044", c.bytes))) << c.name;
        EXPECT_EQ(keysOf(r), (QStringList{"A", "b", "c", "d"})) << c.name;
        EXPECT_EQ(r.Item("a"), QStringLiteral("\u0416two")) << c.name;
    }
}

// /n becomes CR LF, /t becomes TAB and /v becomes the version. Uppercase /N and /T are left alone.
// Escapes are expanded before arguments go in, and arguments replace markers from the highest
// number down.
TEST_F(ResStrs, MsgReplacesEscapesAndArguments) {
    LoadAnsi(
        QStringLiteral("Row=Row /1 of /2/nDone\n"
                       "Plain=/1 stays\n"
                       "Esc=a/tb /v /N /T\n"
                       "Twelve=/12 and /1\n"
                       "Nested=/2\n"
                       "Arg=[/1]\n"
                       "Stop=/2 /1\n"));
    clsResStrs& r = store_;
    EXPECT_EQ(r.Msg("Row", 3, 10), "Row 3 of 10\r\nDone");
    EXPECT_EQ(r.Msg("Plain"), "/1 stays");
    EXPECT_EQ(r.Msg("Esc"), "a\tb 2.1.37 /N /T");
    QList<rt::Variant> twelve;
    for (int k = 1; k <= 12; ++k) twelve << rt::Variant(QStringLiteral("<%1>").arg(k));
    EXPECT_EQ(r.MsgArgs("Twelve", twelve), "<12> and <1>");
    // Arguments are replaced from the highest down, so with one argument only /1 exists: "/12"
    // becomes "X2", because the "/1" inside it is replaced.
    EXPECT_EQ(r.Msg("Twelve", "X"), "X2 and X");                // without a 12th argument "/12" reads as "/1" and "2"
    // "/2" becomes "/1" first, and the later pass for argument 1 then turns it into "A".
    EXPECT_EQ(r.Msg("Nested", "A", "/1"), "A");                 // a lower marker inside a higher argument is replaced too
    EXPECT_EQ(r.Msg("Arg", "a/nb"), "[a/nb]");                  // escapes inside arguments stay
    // Argument 2 ("B") is inserted first. Argument 1 is Null, so replacing stops and "/1" stays.
    EXPECT_EQ(r.Msg("Stop", rt::Variant::Null(), "B"), "B /1"); // no text form: replacing stops
    EXPECT_EQ(r.Item("Row"), "Row /1 of /2/nDone");             // the stored text is unchanged
    const int before = r.Count();
    // A missing key gives an empty text and, as with Item, is added to the store.
    EXPECT_EQ(r.Msg("MSG(Missing)", 1), "");
    EXPECT_EQ(r.Count(), before + 1);
}

// With msgArgumentsInOrder, markers are replaced from /1 upward. "/12" is hit by /1 first and
// gives "<1>2". In Nested, "/2" only becomes "/1" after the /1 pass has run, so the "/1" stays.
TEST_F(ResStrs, MsgArgumentsInOrderIsAnOption) {
    LoadAnsi(QStringLiteral("Twelve=/12 and /1\nNested=/2\n"));
    store_.SetOptions({.itemSetAddsMissing = false, .msgArgumentsInOrder = true});
    QList<rt::Variant> twelve;
    for (int k = 1; k <= 12; ++k) twelve << rt::Variant(QStringLiteral("<%1>").arg(k));
    EXPECT_EQ(store_.MsgArgs("Twelve", twelve), "<1>2 and <1>");
    EXPECT_EQ(store_.Msg("Nested", "A", "/1"), "/1");
}

// Item(int) counts from 1 in sorted order, so 1 is "A" although "B" was loaded first. Asking for a
// missing key or an out-of-range position adds a key, and that raises Count.
TEST_F(ResStrs, MissingKeysAndPositions) {
    LoadAnsi(QStringLiteral("B=bee\nA=ay\n"));
    clsResStrs& r = store_;
    EXPECT_EQ(r.Item(1), "ay");
    EXPECT_EQ(r.Item(2), "bee");
    EXPECT_EQ(r.Item("Nope"), "");
    EXPECT_EQ(r.Count(), 3);
    EXPECT_EQ(r.Item(0), ""); // a position out of range becomes a key of its own
    EXPECT_EQ(keysOf(r), (QStringList{"0", "A", "B", "Nope"}));

    // SetItem on an existing key matches it in any case. For a missing key it adds nothing while
    // itemSetAddsMissing is false, so Count stays 4, and it adds the key once the option is on.
    r.SetItem("a", "changed");
    EXPECT_EQ(r.Item("A"), "changed");
    r.SetItem("Absent", "x");
    EXPECT_EQ(r.Count(), 4);
    r.SetOptions({.itemSetAddsMissing = true, .msgArgumentsInOrder = false});
    r.SetItem("Absent", "x");
    EXPECT_EQ(r.Item("absent"), "x");

    // Remove matches keys without regard to case ("nope" removes "Nope"). A missing key or an
    // out-of-range position is ignored without error.
    r.Remove("nope");
    r.Remove("not there");
    r.Remove(99);
    EXPECT_EQ(keysOf(r), (QStringList{"0", "A", "Absent", "B"}));
    // Position 1 is the first key in sorted order, here "0".
    r.Remove(1);
    EXPECT_EQ(keysOf(r), (QStringList{"A", "Absent", "B"}));
}

// Save(false) writes <exe>.999 in the resource file's folder, as UTF-16 LE with a mark and CR LF.
// Keys go out in sorted order, grouped by the text before the first '.' or '('. Each group sits
// between "//<<<" and "//>>>" lines, with a blank line between groups.
TEST_F(ResStrs, SaveWritesTheGroupedDumpByteForByte) {
    LoadAnsi(QStringLiteral("frmMain.cmdOk.Caption=OK\nMSG(KeyErr)=Key /1 missing\nfrmMain.Caption=Main\n"));
    store_.Save(false);
    const QString expected = QStringLiteral(
        "//<<< frmMain\r\n"
        "frmMain.Caption=Main\r\n"
        "frmMain.cmdOk.Caption=OK\r\n"
        "//>>> frmMain\r\n"
        "\r\n"
        "//<<< MSG\r\n"
        "MSG(KeyErr)=Key /1 missing\r\n"
        "//>>> MSG\r\n");
    EXPECT_EQ(testkit::ReadAll(dir_.File("ResStr/Tavrel.999")), utf16le(expected));
    // The resource file itself is untouched by the dump.
    EXPECT_EQ(testkit::ReadAnsi(file_).left(9), "frmMain.c");
}

// Group names are compared case-sensitively, so "abc" and "ABC" form two groups. A key with
// neither '.' nor '(' is its own group. A key added only by a lookup is written with an empty
// value.
TEST_F(ResStrs, SaveGroupsByExactCaseAndListsAskedKeys) {
    LoadAnsi(QStringLiteral("abc.x=1\nABC.y=2\n"));
    store_.Item("Asked");
    store_.Save(false);
    EXPECT_EQ(testkit::ReadAll(dir_.File("ResStr/Tavrel.999")),
              utf16le(QStringLiteral("//<<< abc\r\nabc.x=1\r\n//>>> abc\r\n\r\n"
                                     "//<<< ABC\r\nABC.y=2\r\n//>>> ABC\r\n\r\n"
                                     "//<<< Asked\r\nAsked=\r\n//>>> Asked\r\n")));
}

// Save writes nothing before any Load. A failed Load still records the path, so the dump goes to
// that folder. With no keys, the dump is a single closing marker with an empty name.
TEST_F(ResStrs, SaveOfAnEmptyStoreAndBeforeLoad) {
    clsResStrs fresh;
    fresh.Save(false); // nothing loaded: nothing written
    EXPECT_TRUE(prompter_->shown.isEmpty());
    // A missing file still names the folder of the dump.
    EXPECT_FALSE(store_.Load(dir_.File("Tavrel.049")));
    EXPECT_EQ(store_.Count(), 0);
    EXPECT_TRUE(prompter_->shown.isEmpty());
    store_.Save(false);
    EXPECT_EQ(testkit::ReadAll(dir_.File("Tavrel.999")), utf16le(QStringLiteral("//>>> \r\n")));
}

// Save(true) rewrites the resource file itself in UTF-16 LE. Reloading gives the same keys,
// including the one added by lookup, and raw values such as "/n" and the leading blank. The group
// marker lines read back as comment lines.
TEST_F(ResStrs, SaveTrueRoundTripsThroughLoad) {
    LoadAnsi(QStringLiteral("frmMain.Caption= Main \u00e4\nMSG(Wait)=Please wait/n\n"));
    store_.Item("frmMain.New");
    store_.Save(true);
    EXPECT_TRUE(testkit::ReadAll(file_).startsWith("\xFF\xFE"));
    clsResStrs again;
    ASSERT_TRUE(again.Load(file_));
    EXPECT_EQ(keysOf(again), (QStringList{"frmMain.Caption", "frmMain.New", "MSG(Wait)"}));
    EXPECT_EQ(again.Item("frmMain.Caption"), QStringLiteral(" Main \u00e4"));
    EXPECT_EQ(again.Item("MSG(Wait)"), "Please wait/n");
}

// The second store points into a folder that does not exist, so its dump cannot be written. The
// queued vbOK answers the error box. The first store's file must be left as it was.
TEST_F(ResStrs, SaveFailureShowsTheErrorBoxAndKeepsTheOldFile) {
    LoadAnsi(QStringLiteral("A=1\n"));
    const QByteArray before = testkit::ReadAll(file_);
    // The dump's folder is gone.
    clsResStrs r;
    r.Load(dir_.File("gone/Tavrel.044"));
    prompter_->QueueMsgBox(rt::vbOK);
    r.Save(false);
    ASSERT_EQ(prompter_->shown.size(), 1);
    EXPECT_EQ(prompter_->shown[0].title, "Tavrel / Tavrel / Save");
    EXPECT_TRUE(prompter_->shown[0].text.startsWith("75\r\n"));
    EXPECT_EQ(testkit::ReadAll(file_), before);
}

// Mode 0444 makes the file read-only. The test expects the save to be refused with the same error
// box even when the process runs as root.
TEST_F(ResStrs, SaveOverAReadOnlyFileIsRefusedEvenForRootAndALinkStaysALink) {
    LoadAnsi(QStringLiteral("A=1\n"));
    const QByteArray before = testkit::ReadAll(file_);
    ::chmod(QFile::encodeName(file_).constData(), 0444);
    prompter_->QueueMsgBox(rt::vbOK);
    store_.Save(true);
    ASSERT_EQ(prompter_->shown.size(), 1);
    EXPECT_TRUE(prompter_->shown[0].text.startsWith("75\r\n")) << prompter_->shown[0].text.toStdString();
    EXPECT_EQ(testkit::ReadAll(file_), before);
    ::chmod(QFile::encodeName(file_).constData(), 0640);
    // the resource file behind a symbolic link: the target is rewritten, mode kept
    const QString real = file_ + ".real";
    ASSERT_TRUE(QFile::rename(file_, real));
    ASSERT_TRUE(QFile::link(real, file_));
    store_.Save(true);
    EXPECT_TRUE(QFileInfo(file_).isSymLink());
    EXPECT_TRUE(testkit::ReadAll(real).startsWith("\xFF\xFE"));
    // Masking with 07777 keeps only the permission bits, dropping the file-type bits that stat
    // also reports.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0640));
}

// The 3000 keys are written in descending order ("Key2999" down to "Key0000") and must come out
// sorted. Position 1 is Key0000, so position 1500 holds "1499". The reload drops the key that
// Item("Extra") added.
TEST_F(ResStrs, LoadReplacesEverythingAndManyKeysStaySorted) {
    QString text;
    for (int i = 2999; i >= 0; --i) text += QStringLiteral("Key%1=%2\n").arg(i, 4, 10, QLatin1Char('0')).arg(i);
    LoadAnsi(text);
    store_.Item("Extra");
    EXPECT_EQ(store_.Count(), 3001);
    LoadAnsi(text); // the added key is gone with the reload
    ASSERT_EQ(store_.Count(), 3000);
    EXPECT_EQ(store_.Item("key0000"), "0");
    EXPECT_EQ(store_.Item("KEY2999"), "2999");
    EXPECT_EQ(store_.Item(1500), "1499");
    EXPECT_TRUE(std::is_sorted(store_.begin(), store_.end(),
                               [](const ClsResStr& a, const ClsResStr& b) { return rt::TextCompare(a.Key(), b.Key()) < 0; }));
}

// lib::KeyCompare must agree in sign with rt::TextCompare for every pair: the empty string, ASCII
// punctuation near the letters, digits, non-ASCII letters and characters outside the basic plane.
// Equal keys must also hash equally, so hashed lookup and sorted order agree. Only the sign is
// compared, because the magnitudes are not specified.
TEST(KeyOrder, MatchesTheRuntimeComparison) {
    const QStringList words = {
        "", "a", "A", "ab", "aB", "Ab_", "a_b", "a.b", "a(b", "Z", "z", "_", "[", "`", "{", "frmMain.Caption", "FRMMAIN.caption",
        "frmMain.cmdOk", QStringLiteral("\u00e4"), QStringLiteral("\u00c4x"), QStringLiteral("a\u00e4"), QStringLiteral("\u212a"),
        "k", "K", QStringLiteral("\u017f"), "s", QStringLiteral("\U00010400"), QStringLiteral("\U00010428"), "0", "9", "10",
        "1234567890abcdef",
        // Longer keys, equal in other cases and foldings at every place.
        "Program000123", "PROGRAM000123", "program000123", "Program000124", "[Key]@zZaA`{", "[kEY]@ZzAa`{",
        QStringLiteral("Kelvin\u212adegrees"), "KelvinKdegrees", "kelvinkDEGREES", QStringLiteral("abc\u017fdefgh"), "ABCSDEFGH",
        QStringLiteral("\u00c4rger\u00e4rger"), QStringLiteral("\u00e4RGER\u00c4RGER"), QStringLiteral("xy\U00010400z"),
        QStringLiteral("XY\U00010428Z")};
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (const QString& a : words) {
        for (const QString& b : words) {
            EXPECT_EQ(sign(lib::KeyCompare(a, b)), sign(rt::TextCompare(a, b))) << a.toStdString() << " / " << b.toStdString();
            if (lib::KeyEqual(a, b)) { EXPECT_EQ(lib::KeyHash(a), lib::KeyHash(b)) << a.toStdString(); }
        }
    }
}
