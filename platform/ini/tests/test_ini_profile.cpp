// Private-profile rules of the INI reader and writer, on real files.
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "platform/ini/Profile.h"
#include "platform/testkit/TestKit.h"

using ini::GetProfileString;
using ini::WriteProfileString;

namespace {

// Each line exercises one read rule: a key before any section, blanks around name and value,
// double, single and unmatched quotes, quotes inside a value, an empty value, a line without "=",
// a comment line, two keys equal but for case, a value holding "=", a section name padded with
// blanks, and a later section whose name differs only in case.
const char kSample[] =
    "; header comment\r\n"
    "orphan=before any section\r\n"
    "[General]\r\n"
    "  Name   =   Mill 1   \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "HalfQuote=\"open\r\n"
    "Inner=a \"b\" c\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    ";Commented=1\r\n"
    "Dup=first\r\n"
    "dup=second\r\n"
    "Eq=a=b\r\n"
    "\r\n"
    "[ spaced section ]\r\n"
    "k=v\r\n"
    "[general]\r\n"
    "Later=in the second General\r\n"
    "Name=not this one\r\n";

// Each test gets its own temporary folder holding kSample as s.ini.
class IniRead : public ::testing::Test {
protected:
    // Must stay declared before file: members initialise in declaration order, and file's
    // initialiser writes into dir.
    testkit::TempDir dir;
    QString file = dir.Write("s.ini", QByteArray(kSample));
};

// Every case must give the same answer on the fresh scan and on the kept tables, so a change to
// either lookup path is caught here.
TEST_F(IniRead, WindowsRulesForNamesBlanksAndQuotes) {
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"General", "Name", "Mill 1"},       // blanks around name and value dropped
        {"GENERAL", "name", "Mill 1"},       // names without regard to case
        {"General", "Quoted", "  spaced  "}, // one pair of quotes stripped, inside kept
        {"General", "Single", "x"},
        {"General", "HalfQuote", "\"open"}, // unmatched quote stays
        {"General", "Inner", "a \"b\" c"},
        {"General", "Empty", ""},
        {"General", "NoEquals", ""},
        {"General", ";Commented", ""}, // comment lines are no keys
        {"General", "Dup", "first"},   // first key wins
        {"General", "Eq", "a=b"},      // split at the first "="
        {"General", "Later", ""},      // only the first matching section counts
        {"spaced section", "k", "v"},
        {"General", "orphan", ""},
        {"General", "Missing", ""},
        {"NoSection", "Name", ""},
    };
    // A file read moments after it changed is looked through afresh; an older
    // one is kept with a key table per section: both give the same answers.
    for (const char* pass : {"fresh", "kept"}) {
        // The wait makes the second pass use the kept per-section key tables rather than a fresh
        // look through the file.
        if (pass[0] == 'k') QThread::msleep(150); // let the file age past the coarse clock's reach
        // The second round of each pass reads through whatever the first round kept, so a table
        // built wrongly on the first read shows up here.
        for (int twice = 0; twice < 2; ++twice)
            for (const Case& c : cases)
                EXPECT_EQ(GetProfileString(file, c.section, c.key), QString::fromUtf8(c.expected))
                    << pass << " " << c.section << "/" << c.key;
    }
}

TEST_F(IniRead, AKeptFileChangedInPlaceIsReadAgain) {
    // Age the file first so that the next read keeps it; the change below must then be noticed by
    // the identity check rather than by the fresh-file path.
    QThread::msleep(150);
    ASSERT_EQ(GetProfileString(file, "General", "Name"), "Mill 1");
    {
        // same size, same inode: only the times tell
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray b = f.readAll();
        // "Mill 1" and "Mill 2" have the same length, so the file keeps its size and inode and
        // only its times change.
        b.replace("Mill 1", "Mill 2");
        f.seek(0);
        // QFile closes when the block ends, which flushes the write before the next read.
        f.write(b);
    }
    EXPECT_EQ(GetProfileString(file, "General", "Name"), "Mill 2");
    // A write through the library must also replace what the earlier read kept.
    ASSERT_TRUE(WriteProfileString(file, "General", "Name", "Mill 3"));
    EXPECT_EQ(GetProfileString(file, "General", "Name"), "Mill 3");
}

TEST_F(IniRead, MissingFileGivesDefaultAndBufferCutsValues) {
    // A missing file, and below an empty path, give the default, which is empty when none is
    // passed.
    EXPECT_EQ(GetProfileString(dir.File("none.ini"), "General", "Name"), "");
    EXPECT_EQ(GetProfileString(dir.File("none.ini"), "General", "Name", "dflt"), "dflt");
    EXPECT_EQ(GetProfileString(QString(), "General", "Name"), "");
    const QString longValue(700, QChar(u'x'));
    const QString f = dir.WriteAnsi("long.ini", "[A]\nK=" + longValue + "\n");
    // With the default buffer of 600, at most 599 of the 700 characters come back.
    EXPECT_EQ(GetProfileString(f, "A", "K").size(), 599);
    EXPECT_EQ(GetProfileString(f, "A", "K", {}, 6000), longValue);
    // A buffer of 1 leaves room for no characters, so the value reads as empty.
    EXPECT_EQ(GetProfileString(f, "A", "K", {}, 1), "");
}

TEST_F(IniRead, LineEndsAndEncodings) {
    const QString lf = dir.Write("lf.ini", "[A]\nK=lf\n");
    // Lines ended by CR alone; the last line has no line end at all and must still be read.
    const QString cr = dir.Write("cr.ini", "[A]\rK=cr\rJ=2");
    // Windows-1252 bytes in the section name and the value; the expected string below shows 0x80
    // read as the euro sign.
    const QString ansi = dir.Write("ansi.ini",
                                   "[Stra\xDF"
                                   "e]\r\nK=Caf\xE9 \x80\r\n");
    // UTF-8 byte-order mark, then é as its two-byte UTF-8 form.
    const QString utf8 = dir.Write("utf8.ini", "\xEF\xBB\xBF[A]\r\nK=Caf\xC3\xA9\r\n");
    EXPECT_EQ(GetProfileString(lf, "a", "k"), "lf");
    EXPECT_EQ(GetProfileString(cr, "A", "K"), "cr");
    EXPECT_EQ(GetProfileString(cr, "A", "J"), "2");
    // Section lookup ignores case beyond ASCII too: the lowercase query matches the mixed-case
    // name in the file.
    EXPECT_EQ(GetProfileString(ansi, QString::fromUtf8("stra\u00DFe"), "K"), QString::fromUtf8("Caf\u00E9 \u20AC"));
    EXPECT_EQ(GetProfileString(utf8, "A", "K"), QString::fromUtf8("Caf\u00E9"));
}

TEST_F(IniRead, EmptyAndBinaryFilesGiveEmptyText) {
    const QString empty = dir.Write("empty.ini", QByteArray());
    QByteArray junk;
    // Fills 4096 bytes with a fixed pattern that varies from byte to byte.
    for (int i = 0; i < 4096; ++i) junk.append(static_cast<char>((i * 7919) & 0xFF));
    // A section header and a key hidden between NUL bytes must not be read as a key.
    junk.insert(100, QByteArray("\0[A]\0K=\0", 8));
    const QString binary = dir.Write("binary.ini", junk);
    EXPECT_EQ(GetProfileString(empty, "A", "K"), "");
    EXPECT_EQ(GetProfileString(binary, "A", "K"), "");
    EXPECT_TRUE(ini::GetProfileSections(empty).isEmpty());
    // Only requires that listing sections in a binary file does not throw; the list itself is not
    // checked.
    EXPECT_NO_THROW(ini::GetProfileSections(binary));
    // A folder path is treated like a missing file and gives the default.
    EXPECT_EQ(GetProfileString(dir.Path(), "A", "K"), ""); // a folder is no INI file
}

TEST_F(IniRead, SectionLinesKeysAndSections) {
    // Section lines are trimmed at both ends only, so the blanks around "=" stay, and lines come
    // from the first section of that name.
    EXPECT_EQ(ini::GetProfileSection(file, "spaced section"), QStringList{"k=v"});
    const QStringList lines = ini::GetProfileSection(file, "general");
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "Name   =   Mill 1");
    // The whole-section read keeps comment lines; the key list below leaves them out.
    EXPECT_TRUE(lines.contains(";Commented=1"));
    EXPECT_EQ(ini::GetProfileKeys(file, "General").mid(0, 3), (QStringList{"Name", "Quoted", "Single"}));
    // Section names come back trimmed, and names that differ only in case are listed once for each
    // occurrence.
    EXPECT_EQ(ini::GetProfileSections(file), (QStringList{"General", "spaced section", "general"}));
}

// Write tests start from an empty temporary folder and create their own files.
class IniWrite : public ::testing::Test {
protected:
    testkit::TempDir dir;
};

TEST_F(IniWrite, ChangingOneKeyKeepsEveryOtherByte) {
    // Mixed CR LF, LF and CR endings, a comment, odd spacing and a non-ASCII byte, all of which
    // must come back byte for byte.
    const QByteArray before =
        "; settings\r\n[First]\nA = 1 ; odd spacing kept\n\n[Second]\r\nKey=old\r\nOther=\"q\"\r\n\r\n[Third]\rX=\xE9\r";
    const QString f = dir.Write("w.ini", before);
    ::chmod(f.toLocal8Bit().constData(), 0640);
    ASSERT_TRUE(WriteProfileString(f, "second", "KEY", "new value"));
    struct stat st;
    ASSERT_EQ(::stat(f.toLocal8Bit().constData(), &st), 0);
    // The file is replaced by a rename, so this checks that the new file was given the old one's
    // mode.
    EXPECT_EQ(st.st_mode & 0777, 0640u); // the replaced file keeps its permissions
    QByteArray expected = before;
    // The changed line uses the key as the caller spelled it ("KEY"), and keeps that line's own CR
    // LF.
    expected.replace("Key=old", "KEY=new value");
    EXPECT_EQ(testkit::ReadAll(f), expected);
    EXPECT_EQ(GetProfileString(f, "Second", "Key"), "new value");
}

// Expected result: "New" goes after the last key of A and before the blank line; B's last line,
// which has no line end, gets CR LF before M is appended; C is appended as a new section at the
// end of the file.
TEST_F(IniWrite, AddsKeyAtSectionEndAndNewSectionAtFileEnd) {
    const QString f = dir.Write("w.ini", "[A]\r\nK=1\r\n\r\n[B]\r\nL=2");
    ASSERT_TRUE(WriteProfileString(f, "A", "New", "x"));
    ASSERT_TRUE(WriteProfileString(f, "B", "M", "3"));
    ASSERT_TRUE(WriteProfileString(f, "C", "N", "4"));
    EXPECT_EQ(testkit::ReadAll(f), QByteArray("[A]\r\nK=1\r\nNew=x\r\n\r\n[B]\r\nL=2\r\nM=3\r\n[C]\r\nN=4\r\n"));
}

TEST_F(IniWrite, CreatesFileButNotFolder) {
    const QString f = dir.File("new.ini");
    // A new file is written in Windows-1252, so é becomes the single byte 0xE9.
    ASSERT_TRUE(WriteProfileString(f, "MARBRIN", "Country", QString::fromUtf8("49 \u00E9")));
    EXPECT_EQ(testkit::ReadAll(f), QByteArray("[MARBRIN]\r\nCountry=49 \xE9\r\n"));
    EXPECT_FALSE(WriteProfileString(dir.File("no/such/folder/x.ini"), "A", "K", "v"));
    // The failed write must leave no part of the missing folder behind.
    EXPECT_FALSE(QFile::exists(dir.File("no")));
}

// Each refused text would read back differently: a line break would inject a section, "=" in a key
// would split it elsewhere, and a key starting with "[" or ";" (after trimming, too) would read as
// a header or a comment.
TEST_F(IniWrite, RefusesWhatWouldDamageTheFile) {
    const QByteArray before = "[A]\r\nK=1\r\n";
    const QString f = dir.Write("w.ini", before);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } const refused[] = {
        {"A", "K", "1\r\n[Injected]\r\nX=1"},
        {"A", "K=", "v"},
        {"", "K", "v"},
        // a section header or a comment, not a key, when read
        {"A", "[Other]", "v"},
        {"A", ";x", "v"},
        {"New", " [Other]", "v"},
    };
    for (const Case& c : refused) EXPECT_FALSE(WriteProfileString(f, c.section, c.key, c.value)) << c.key;
    // None of the refused writes may have touched the file.
    EXPECT_EQ(testkit::ReadAll(f), before);
    // inside a key they are plain characters
    const QString inner = dir.Write("inner.ini", before);
    EXPECT_TRUE(WriteProfileString(inner, "A", "Tool[1];x", "v"));
    EXPECT_EQ(GetProfileString(inner, "A", "Tool[1];x"), "v");
    ::chmod(f.toLocal8Bit().constData(), 0444);
    // The mode bits are checked directly, so the refusal also happens when the tests run as root.
    EXPECT_FALSE(WriteProfileString(f, "A", "K", "2")); // read-only for root too, as on Windows
    EXPECT_FALSE(ini::DeleteProfileKey(f, "A", "K"));
    EXPECT_EQ(testkit::ReadAll(f), before);
    // the DOS read-only attribute counts the same
    const QString dos = dir.Write("dos.ini", before);
    // Sets the attribute only where the file system allows user extended attributes; elsewhere
    // this check is skipped. The size 4 includes the closing NUL.
    if (::setxattr(QFile::encodeName(dos).constData(), "user.DOSATTRIB", "0x1", 4, 0) == 0) {
        EXPECT_FALSE(WriteProfileString(dos, "A", "K", "2"));
        EXPECT_EQ(testkit::ReadAll(dos), before);
    }
}

// The link's target is relative; a plain rename onto the link path would replace the link with a
// regular file.
TEST_F(IniWrite, BehindASymbolicLinkTheTargetChangesAndTheLinkStays) {
    const QString real = dir.Write("real/Marbrin.ini", "[A]\r\nK=1\r\n");
    const QString link = dir.File("Marbrin.ini");
    ASSERT_EQ(::symlink("real/Marbrin.ini", QFile::encodeName(link).constData()), 0);
    ASSERT_TRUE(WriteProfileString(link, "A", "K", "2"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(testkit::ReadAll(real), QByteArray("[A]\r\nK=2\r\n"));
    EXPECT_EQ(GetProfileString(link, "A", "K"), "2");
}

// Child process for the concurrency test: it reports ready, waits for "go" so all writers start
// together, and exits with 2 without "go", 1 on a failed write and 0 on success.
TESTKIT_CHILD(IniWriter) {
    // args: file, writer name, key count; half the keys in a section of its
    // own, half in one all writers share
    const QString file = args.value(0), me = args.value(1);
    testkit::Tell("ready");
    if (testkit::Hear() != "go") return 2;
    for (int i = 0, n = args.value(2).toInt(); i < n; ++i) {
        // Even keys go to the shared section and odd keys to the writer's own section.
        const QString section = i % 2 ? me : QStringLiteral("Shared");
        if (!WriteProfileString(file, section, QStringLiteral("%1_%2").arg(me).arg(i), QString::number(i))) return 1;
    }
    return 0;
}

// Three writers with 60 keys each; a write that read the file before another writer's rename and
// wrote it back afterwards would drop that writer's key.
TEST_F(IniWrite, SeveralProcessesWritingOneFileLoseNoKey) {
    const QString f = dir.Write("shared.ini", "[Shared]\r\n");
    const int kWriters = 3, kKeys = 60;
    std::vector<std::unique_ptr<testkit::Child>> kids;
    for (int w = 0; w < kWriters; ++w)
        kids.push_back(
            std::make_unique<testkit::Child>("IniWriter", QStringList{f, QStringLiteral("W%1").arg(w), QString::number(kKeys)}));
    for (auto& k : kids) ASSERT_TRUE(k->WaitFor("ready"));
    for (auto& k : kids) k->Send("go");
    // On failure the child's error output is printed.
    for (auto& k : kids) ASSERT_EQ(k->Wait(), 0) << k->Errors().toStdString();
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kKeys; ++i) {
            const QString me = QStringLiteral("W%1").arg(w);
            EXPECT_EQ(GetProfileString(f, i % 2 ? me : QStringLiteral("Shared"), QStringLiteral("%1_%2").arg(me).arg(i)),
                      QString::number(i));
        }
}

TEST_F(IniWrite, DeleteKeyAndSection) {
    const QString f = dir.Write("w.ini", "[A]\r\nK=1\r\nL=2\r\n[B]\r\nM=3\r\n[C]\r\nN=4\r\n");
    // Key and section names match without regard to case.
    ASSERT_TRUE(ini::DeleteProfileKey(f, "a", "k"));
    ASSERT_TRUE(ini::DeleteProfileSection(f, "B"));
    EXPECT_EQ(testkit::ReadAll(f), QByteArray("[A]\r\nL=2\r\n[C]\r\nN=4\r\n"));
    // Deleting a key that is not there counts as done.
    EXPECT_TRUE(ini::DeleteProfileKey(f, "A", "missing"));
}

TEST_F(IniWrite, UnicodeFilesStayUnicode) {
    const QString text = QString::fromUtf8("[A]\r\nK=\u0416\u20AC\r\n");
    QByteArray utf16("\xFF\xFE", 2);
    // Builds the file from QString's 16-bit units after the FF FE mark.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const QString f = dir.Write("u16.ini", utf16);
    EXPECT_EQ(GetProfileString(f, "a", "k"), QString::fromUtf8("\u0416\u20AC"));
    ASSERT_TRUE(WriteProfileString(f, "A", "L", QString::fromUtf8("\u00E9")));
    const QString after = QString::fromUtf8("[A]\r\nK=\u0416\u20AC\r\nL=\u00E9\r\n");
    QByteArray expected("\xFF\xFE", 2);
    expected.append(reinterpret_cast<const char*>(after.utf16()), after.size() * 2);
    // The appended key is written in UTF-16 as well, and the mark is kept.
    EXPECT_EQ(testkit::ReadAll(f), expected);
}

TEST(IniDocument, ParsedOnceForManyLookups) {
    // Bytes parsed in memory: the second C is ignored, "d: " is trimmed to "d:", and the quotes
    // around /tmp are dropped.
    ini::Document d(QByteArray("[Drives]\nC=/srv/c\nd: = /srv/d\nC=/ignored\n[Env]\nTemp=\"/tmp\"\n"));
    EXPECT_EQ(d.Value("drives", "c"), "/srv/c");
    EXPECT_EQ(d.Value("Env", "TEMP"), "/tmp");
    EXPECT_TRUE(d.HasKey("Drives", "D:"));
    EXPECT_FALSE(d.HasKey("Drives", "E"));
    // Two pairs, because the duplicate C is left out.
    ASSERT_EQ(d.Pairs("Drives").size(), 2);
    EXPECT_EQ(d.Pairs("Drives")[1].first, "d:");
}

} // namespace

TEST(IniSections, AKeptFileOfManySectionsFindsTheFirstOfEachNameAndFollowsChanges) {
    testkit::TempDir dir;
    QByteArray text;
    // Three hundred sections, enough for the kept tables to matter, each holding a Check equal to
    // its number.
    for (int i = 0; i < 300; ++i) text += "[Machine " + QByteArray::number(i) + "]\r\nCheck=" + QByteArray::number(i) + "\r\n";
    // A second section named Machine 7 once trimmed and compared without case; the first one must
    // win. Empty has no keys.
    text += "[  MACHINE 7  ]\r\nCheck=second of its name\r\n[Empty]\r\n";
    const QString file = dir.Write("m.ini", text);
    QThread::msleep(150); // old enough to be kept
    const struct {
        const char* section;
        const char* value;
    } cases[] = {
        {"Machine 0", "0"},      {"machine 299", "299"}, {" Machine 7 ", "7"}, {"MACHINE 7", "7"},
        {"Machine 300", "dflt"}, {"Empty", "dflt"},      {"Machine", "dflt"},
    };
    for (int round = 0; round < 2; ++round) // the second round reads the kept tables
        for (const auto& c : cases)
            EXPECT_EQ(GetProfileString(file, c.section, "Check", "dflt"), c.value) << c.section << " round " << round;
    ASSERT_TRUE(WriteProfileString(file, "Machine 300", "Check", "new"));
    ASSERT_TRUE(WriteProfileString(file, "Machine 5", "Check", "changed"));
    // Reads right after the writes must see the new section and the changed key.
    EXPECT_EQ(GetProfileString(file, "machine 300", "Check"), "new");
    EXPECT_EQ(GetProfileString(file, "machine 5", "Check"), "changed");
    QThread::msleep(150);
    // After aging again, the kept tables must hold the written values and the untouched sections
    // alike.
    EXPECT_EQ(GetProfileString(file, "machine 300", "Check"), "new");
    EXPECT_EQ(GetProfileString(file, "Machine 6", "Check"), "6");
}

TEST(IniSections, NamesBeyondAsciiStillMatchWithoutRegardToCase) {
    testkit::TempDir dir;
    // Windows-1252: "Fräse" before its capital form, then an ASCII name.
    const QString file = dir.Write("u.ini", QByteArray("[Fr\xe4se]\r\nk=small\r\n[FR\xc4SE]\r\nk=capital\r\n[Plain]\r\nk=p\r\n"));
    QThread::msleep(150);
    for (int round = 0; round < 2; ++round) {
        // "FRÄSE" matches the earlier Windows-1252 "Fräse" because case is folded beyond ASCII
        // too; the second round repeats the lookups on the kept tables.
        EXPECT_EQ(GetProfileString(file, QStringLiteral("FRÄSE"), "k"), "small");
        EXPECT_EQ(GetProfileString(file, "plain", "k"), "p");
        EXPECT_EQ(GetProfileString(file, "none", "k", "d"), "d");
    }
}
