// Suite paths on the host: drive table, separators, letter case, attributes,
// folder creation and the platform settings.
#include <QDir>
#include <QFile>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "platform/fs/Files.h"
#include "platform/fs/Listing.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/PathText.h"
#include "platform/fs/Platform.h"
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"

namespace {

// Each test gets a fresh settings file. It maps drive D to folder d, the share \\Server\Share to
// folder share and R to the relative path rel, and gives D drive type 2. settings is declared
// after d and share, so both folders already exist when its text is built.
class Drives : public ::testing::Test {
protected:
    testkit::TempDir dir;
    QString d = dir.Mkdir("d");
    QString share = dir.Mkdir("share");
    testkit::PlatformSettings settings{dir,
                                       "[Drives]\nD=" + d + "\n\\\\Server\\Share=" + share + "\n" + "R=rel\n[DriveTypes]\nD=2\n"};
};

// A large folder's names are kept between look-ups: what other writers do to
// it in the meantime still decides the spelling found.
TEST_F(Drives, ALargeFolderFollowsEveryChangeOfItsNames) {
    // Big is filled with 200 files to make it a large folder in the sense of the comment above.
    for (int i = 0; i < 200; ++i) dir.Write(QString("d/Big/f%1.nc").arg(i), "x");
    const QString big = d + "/Big/";
    // F17.NC resolves by case to the existing f17.nc, while a name with no match comes back as
    // written.
    EXPECT_EQ(fs::HostPath("D:\\Big\\F17.NC"), big + "f17.nc");
    EXPECT_EQ(fs::HostPath("D:\\Big\\NEW.TXT"), big + "NEW.TXT"); // missing: as written
    // another process makes it in its own spelling
    auto shell = [](const QString& line) {
        ASSERT_EQ(std::system(QFile::encodeName(line).constData()), 0) << line.toStdString();
    };
    shell("touch '" + big + "new.txt'");
    EXPECT_EQ(fs::HostPath("D:\\Big\\NEW.TXT"), big + "new.txt");
    // renamed, removed, created by a temporary name and a rename
    shell("mv '" + big + "new.txt' '" + big + "New.Txt'");
    EXPECT_EQ(fs::HostPath("D:\\Big\\NEW.TXT"), big + "New.Txt");
    shell("rm '" + big + "New.Txt'");
    EXPECT_EQ(fs::HostPath("D:\\Big\\NEW.TXT"), big + "NEW.TXT");
    shell("touch '" + big + ".tmp1' && mv '" + big + ".tmp1' '" + big + "nEw.txt'");
    EXPECT_EQ(fs::HostPath("D:\\Big\\NEW.TXT"), big + "nEw.txt");
    // two spellings of one name: the other stays found when one goes
    shell("touch '" + big + "DUP.nc' '" + big + "dup.NC'");
    // Either spelling may be found first, so the test records which one it got and removes that
    // one.
    const QString first = fs::HostPath("D:\\Big\\Dup.nc");
    ASSERT_TRUE(first == big + "DUP.nc" || first == big + "dup.NC") << first.toStdString();
    shell("rm '" + first + "'");
    EXPECT_EQ(fs::HostPath("D:\\Big\\Dup.nc"), first.endsWith("DUP.nc") ? big + "dup.NC" : big + "DUP.nc");
    // the folder replaced by another of the same name
    shell("mv '" + d + "/Big' '" + d + "/Old' && mkdir '" + d + "/Big' && touch '" + d + "/Big/F17.nc'");
    // After Big is replaced by a new folder, the look-up must find the new folder's F17.nc, not
    // names kept from the old one.
    EXPECT_EQ(fs::HostPath("D:\\Big\\f17.NC"), big + "F17.nc");
}

// What the look-up tells of the path it gave must be what a look of its own
// would find, also right after another writer changed the folder.
TEST_F(Drives, TellsWhatItSawOfThePath) {
    dir.Write("d/Jobs/A12.nc", "x");
    // folderSeen tells whether the containing folder was looked at. A path matched only by another
    // letter case is Unknown, with no folder seen.
    struct Case {
        const char* path;
        fs::HostEntry::State state;
        bool folderSeen;
    } cases[] = {
        {"D:\\Jobs\\A12.nc", fs::HostEntry::Present, true},  {"D:\\Jobs", fs::HostEntry::Present, true},
        {"D:\\Jobs\\New.nc", fs::HostEntry::Missing, true},  {"D:\\Gone\\New.nc", fs::HostEntry::Missing, false},
        {"D:\\jobs\\a12.NC", fs::HostEntry::Unknown, false}, // found by its other spelling: not looked at
    };
    for (const Case& c : cases) {
        fs::HostEntry e;
        fs::HostPath(QString::fromUtf8(c.path), &e);
        EXPECT_EQ(e.state, c.state) << c.path;
        EXPECT_EQ(e.folderSeen, c.folderSeen) << c.path;
    }
    // The same HostEntry is reused. After new.NC appears, the look-up must return it and no longer
    // report Missing.
    fs::HostEntry e;
    EXPECT_EQ(fs::HostPath("D:\\Jobs\\New.nc", &e), d + "/Jobs/New.nc");
    ASSERT_EQ(std::system(QFile::encodeName("touch '" + d + "/Jobs/new.NC'").constData()), 0);
    EXPECT_EQ(fs::HostPath("D:\\Jobs\\New.nc", &e), d + "/Jobs/new.NC");
    EXPECT_NE(e.state, fs::HostEntry::Missing);
    // FileExists and FolderExists resolve case the same way, and a file never counts as a folder.
    EXPECT_TRUE(fs::FileExists("D:\\Jobs\\NEW.nc"));
    EXPECT_FALSE(fs::FolderExists("D:\\Jobs\\NEW.nc"));
    EXPECT_TRUE(fs::FolderExists("d:/JOBS"));
}

TEST_F(Drives, MapsDrivesSharesAndSeparators) {
    dir.Write("d/Jobs/A12.nc", "x");
    dir.Write("share/Dir/f.txt", "y");
    // Drive letters and share names match in any case and both separators work. Empty and "."
    // components drop, ".." stops at the drive root, host paths pass unchanged, a leading
    // backslash maps to the host root, and R's relative folder is taken from the settings file's
    // folder.
    struct Case {
        QString suite;
        QString host;
    } cases[] = {
        {"D:\\Jobs\\A12.nc", d + "/Jobs/A12.nc"},
        {"d:/Jobs/A12.nc", d + "/Jobs/A12.nc"},
        {"D:\\Jobs\\\\.\\A12.nc", d + "/Jobs/A12.nc"},
        {"D:\\..\\..\\Jobs\\A12.nc", d + "/Jobs/A12.nc"}, // never above the drive's root
        {"D:\\", d},
        {"D:", d},
        {"\\\\server\\SHARE\\Dir\\f.txt", share + "/Dir/f.txt"},
        {"//Server/Share/Dir", share + "/Dir"},
        {d + "/Jobs", d + "/Jobs"}, // host paths pass
        {"\\tmp", "/tmp"},
        {"R:\\x", dir.Path() + "/rel/x"}, // relative to the settings file
    };
    for (const Case& c : cases) EXPECT_EQ(fs::HostPath(c.suite), c.host) << c.suite.toStdString();
}

TEST_F(Drives, ResolvesLetterCaseWhereTheExactNameIsMissing) {
    dir.Write("d/Jobs/Sub/A12.NC", "x");
    // Each component resolves to the one existing entry that differs only in case.
    EXPECT_EQ(fs::HostPath("D:\\JOBS\\sub\\a12.nc"), d + "/Jobs/Sub/A12.NC");
    // Missing tail components stay as written after the resolved part.
    EXPECT_EQ(fs::HostPath("d:\\jobs\\New\\file.txt"), d + "/Jobs/New/file.txt");
    // Where the leading part exists as written, the rest still resolves by case.
    dir.Write("d/Jobs/Sub/Deep/B7.nc", "x");
    // Resolution starts over below an exactly matched prefix. A name under a file stays as
    // written, and ".." is applied before case is resolved.
    const struct {
        const char* suite;
        const char* host;
    } cases[] = {
        {"D:\\Jobs\\Sub\\new.nc", "/Jobs/Sub/new.nc"},          {"D:\\Jobs\\Sub\\a12.nc", "/Jobs/Sub/A12.NC"},
        {"D:\\Jobs\\Sub\\DEEP\\b7.NC", "/Jobs/Sub/Deep/B7.nc"}, {"D:\\Jobs\\Sub\\deep\\New\\x.nc", "/Jobs/Sub/Deep/New/x.nc"},
        {"D:\\Jobs\\Sub\\A12.NC\\x", "/Jobs/Sub/A12.NC/x"},     {"D:\\Jobs\\Sub\\..\\SUB\\a12.nc", "/Jobs/Sub/A12.NC"},
    };
    for (const auto& c : cases) EXPECT_EQ(fs::HostPath(c.suite), d + c.host) << c.suite;
    // An exact name wins over a case variant.
    dir.Mkdir("d/jobs");
    // Once both jobs and Jobs exist, the exactly spelled jobs is chosen.
    EXPECT_EQ(fs::HostPath("D:\\jobs"), d + "/jobs");
}

TEST_F(Drives, UnmappedDrivesGiveEmptyTextWithAReason) {
    // X is not in [Drives] and \\Other\Share is not mapped, so each gives empty text.
    // HostPathProblem names the drive, FileExists is false and MakeDir throws rt::Error.
    EXPECT_EQ(fs::HostPath("X:\\Jobs\\A12.nc"), "");
    EXPECT_TRUE(fs::HostPathProblem("X:\\Jobs").contains("X:"));
    EXPECT_EQ(fs::HostPath("\\\\Other\\Share\\x"), "");
    EXPECT_EQ(fs::HostPath("\\\\"), "");
    EXPECT_EQ(fs::HostPath(""), "");
    EXPECT_FALSE(fs::FileExists("X:\\Jobs\\A12.nc"));
    EXPECT_THROW(fs::MakeDir("X:\\Jobs"), rt::Error);
}

TEST_F(Drives, DriveListAndTypes) {
    // Drives lists entries in settings order. D takes its type from [DriveTypes], while the share
    // and the unlisted Q get the values 4 and 1 checked here. DriveRoot also accepts a letter
    // without its colon.
    EXPECT_EQ(fs::Drives(), (QStringList{"D:", "\\\\Server\\Share", "R:"}));
    EXPECT_EQ(fs::DriveType("d:\\"), 2);
    EXPECT_EQ(fs::DriveType("\\\\server\\share"), 4);
    EXPECT_EQ(fs::DriveType("Q:"), 1);
    EXPECT_EQ(fs::DriveRoot("D"), d);
}

TEST_F(Drives, SettingsFileIsReadAgainWhenItChanges) {
    EXPECT_EQ(fs::HostPath("E:\\x"), "");
    // Appending changes the file, yet E stays unmapped because the second [Drives] section is
    // ignored.
    settings.Append("[Drives]\nE=" + d + "\n"); // a second [Drives] is not read...
    EXPECT_EQ(fs::HostPath("E:\\x"), "");
    // Rewriting the file with a single [Drives] section in CRLF line endings makes E readable.
    // This shows that the file is read again and that CRLF is accepted.
    QFile f(settings.File());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(("[Drives]\r\nE=" + d + "\r\n").toLocal8Bit());
    f.close();
    EXPECT_EQ(fs::HostPath("E:\\x"), d + "/x"); // ...but a changed file is
}

TEST_F(Drives, AttributesFromPermissionsExtendedAttributeAndDotNames) {
    const QString f = dir.Write("d/Jobs/A12.nc", "x");
    dir.Write("d/Jobs/.hidden", "x");
    int a = 0;
    ASSERT_TRUE(fs::GetAttributes("D:\\Jobs\\A12.nc", &a));
    // A plain writable file reports only AttrArchive and a folder only AttrDirectory, while a
    // leading dot in the name adds AttrHidden.
    EXPECT_EQ(a, fs::AttrArchive);
    ASSERT_TRUE(fs::GetAttributes("D:\\Jobs", &a));
    EXPECT_EQ(a, fs::AttrDirectory);
    ASSERT_TRUE(fs::GetAttributes("D:\\Jobs\\.hidden", &a));
    EXPECT_TRUE(a & fs::AttrHidden);

    ::chmod(f.toLocal8Bit().constData(), 0444);
    ASSERT_TRUE(fs::GetAttributes("D:\\Jobs\\A12.nc", &a));
    EXPECT_TRUE(a & fs::AttrReadOnly);
    ASSERT_TRUE(fs::SetAttributes("D:\\Jobs\\A12.nc", fs::AttrHidden | fs::AttrSystem));
    ASSERT_TRUE(fs::GetAttributes("D:\\Jobs\\A12.nc", &a));
    EXPECT_EQ(a, fs::AttrHidden | fs::AttrSystem); // writable again, no archive bit
    char buf[64] = {};
    const ssize_t n = ::getxattr(f.toLocal8Bit().constData(), "user.DOSATTRIB", buf, sizeof buf);
    EXPECT_EQ(QByteArray(buf, static_cast<int>(n)), QByteArray("0x6", 4)); // Samba's text form

    // The hidden system file still counts for FileExists but not for PlainFileExists, and neither
    // does a dot name. A folder is not a file.
    EXPECT_TRUE(fs::FileExists("D:\\Jobs\\A12.nc"));
    EXPECT_FALSE(fs::PlainFileExists("D:\\Jobs\\A12.nc"));
    EXPECT_FALSE(fs::PlainFileExists("D:\\Jobs\\.hidden"));
    EXPECT_FALSE(fs::FileExists("D:\\Jobs"));
    EXPECT_TRUE(fs::FolderExists("d:\\jobs"));
}

TEST_F(Drives, ReadsSambaStyleValues) {
    const QString f = dir.Write("d/s.txt", "x");
    // Samba writes the hex text in front of its binary forms.
    const QByteArray v("0x22\0\x04\x00\x04\x00", 10);
    ASSERT_EQ(::setxattr(f.toLocal8Bit().constData(), "user.DOSATTRIB", v.constData(), v.size(), 0), 0);
    int a = 0;
    // GetAttributes must take the attributes from the hex text in front of the binary data.
    ASSERT_TRUE(fs::GetAttributes("D:\\s.txt", &a));
    EXPECT_EQ(a, fs::AttrHidden | fs::AttrArchive);
}

TEST_F(Drives, MakeDirErrorsAndBadNames) {
    EXPECT_NO_THROW(fs::MakeDir("D:\\New"));
    EXPECT_TRUE(QDir(d + "/New").exists());
    // Returns the number of the rt::Error that MakeDir throws, or 0 if it throws none. A missing
    // parent, an existing folder and a name with '|' each give their own number.
    auto number = [](const QString& p) {
        try {
            fs::MakeDir(p);
        } catch (const rt::Error& e) { return e.Number(); }
        return 0;
    };
    EXPECT_EQ(number("D:\\Missing\\Child"), 76);
    EXPECT_EQ(number("D:\\New"), 75);
    EXPECT_EQ(number("D:\\bad|name"), 52);
    // Characters not allowed in suite names make FileExists false. A colon after the drive is
    // invalid, a host path may hold one, and the second argument lets IsValidPath accept
    // wildcards.
    EXPECT_FALSE(fs::FileExists("D:\\a<b>.txt"));
    EXPECT_FALSE(fs::IsValidPath("D:\\a:b"));
    EXPECT_TRUE(fs::IsValidPath("/srv/a:b"));
    EXPECT_TRUE(fs::IsValidPath("D:\\*.nc", true));
    // MakePath creates every missing level, resolving new by case to the existing New.
    EXPECT_TRUE(fs::MakePath("d:\\new\\x\\y"));
    EXPECT_TRUE(QDir(d + "/New/x/y").exists());
}

TEST_F(Drives, DirectorySearchHonoursTheMask) {
    dir.Write("d/F/A12.nc", "x");
    dir.Write("d/F/b.txt", "x");
    dir.Write("d/F/.h.nc", "x");
    dir.Mkdir("d/F/Sub");
    auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    // "*.*" matches every name but leaves out dot names and folders unless the attribute mask asks
    // for them. Matching ignores case, and a missing folder gives an empty list.
    EXPECT_EQ(sorted(fs::FindEntries("D:\\F", "*.*", 0)), (QStringList{"A12.nc", "b.txt"}));
    EXPECT_EQ(sorted(fs::FindEntries("D:\\F", "*.NC", fs::AttrHidden)), (QStringList{".h.nc", "A12.nc"}));
    EXPECT_EQ(sorted(fs::FindEntries("D:\\F", "*", fs::AttrDirectory)), (QStringList{"A12.nc", "Sub", "b.txt"}));
    EXPECT_EQ(fs::FindEntries("D:\\F", "a1?.nc", 0), QStringList{"A12.nc"});
    EXPECT_TRUE(fs::FindEntries("D:\\Nope", "*", 0).isEmpty());
    EXPECT_TRUE(fs::MatchPattern("A12", "A12.*"));
}

TEST(PlatformSettings, FoldersAndEnvironmentWithDefaults) {
    testkit::TempDir dir;
    testkit::PlatformSettings s(dir,
                                "[Folders]\nCommonDocuments=docs\n0x26=D:\\Programs\n"
                                "[Environment]\nSystemRoot=D:\\Win\nTemp=/var/tmp/x\n");
    // A relative folder value is taken from the settings file's folder, while a drive path such as
    // D:\Programs comes back as written. 0x26 with 0x8000 added still finds the 0x26 entry.
    EXPECT_EQ(fs::SpecialFolder(0x2E), dir.Path() + "/docs");
    EXPECT_EQ(fs::SpecialFolder(0x26 | 0x8000), "D:\\Programs");
    // Variable names match in any case. Values not in [Environment] fall back to built-in
    // defaults, and names without a default give empty text, as does an unknown folder id.
    EXPECT_EQ(fs::Environ("systemroot"), "D:\\Win");
    EXPECT_EQ(fs::Environ("TEMP"), "/var/tmp/x");
    EXPECT_EQ(fs::SpecialFolder(0x24), "D:\\Win");
    EXPECT_EQ(fs::Environ("windir"), "C:\\Windows"); // default
    EXPECT_EQ(fs::Environ("SystemDrive"), "C:");
    EXPECT_FALSE(fs::Environ("USERPROFILE").isEmpty());
    EXPECT_FALSE(fs::SpecialFolder(0x23).isEmpty()); // defaults under the data home
    EXPECT_EQ(fs::SpecialFolder(0x99), "");
    EXPECT_EQ(fs::Environ("NoSuchVariableAnywhere"), "");
}

// Gives ModuleFile an address inside this test program's code.
int anchor() { return 1; }

// The platform settings are our own Linux file: UTF-8, while an older
// Windows-1252 file that is not valid UTF-8 still reads.
TEST(PlatformSettings, NonAsciiFolderNamesInUtf8AndWindows1252) {
    testkit::TempDir dir;
    // The folder names include letters outside Latin-1, so the UTF-8 case cannot be read as
    // Windows-1252 by accident.
    const QString lodz = dir.Mkdir(QString::fromUtf8("\u0141\u00F3d\u017A \u20AC"));
    dir.Mkdir(QString::fromUtf8("\u0141\u00F3d\u017A \u20AC/Stra\u00DFe"));
    const QString cafe = dir.Mkdir(QString::fromUtf8("Caf\u00E9"));
    testkit::PlatformSettings s(dir);
    struct Case {
        const char* what;
        QByteArray bytes;
        QString drive;
    } cases[] = {
        {"UTF-8",
         "[Drives]\r\nD=" + QFile::encodeName(lodz) + "\r\n[Folders]\r\nCommonDocuments=" + QFile::encodeName(lodz) + "\r\n",
         lodz},
        {"Windows-1252", "[Drives]\r\nD=" + QFile::encodeName(dir.Path()) + "/Caf\xE9\r\n", cafe},
    };
    for (const Case& c : cases) {
        dir.Write("platform.ini", c.bytes); // sizes differ: the change is seen at once
        EXPECT_EQ(fs::DriveRoot("D:").toStdString(), c.drive.toStdString()) << c.what;
    }
    // The UTF-8 text is restored for the last checks, where a non-ASCII component below the drive
    // is also resolved.
    dir.Write("platform.ini", cases[0].bytes);
    EXPECT_EQ(fs::SpecialFolder(0x2E), lodz);
    EXPECT_EQ(fs::HostPath(QString::fromUtf8("D:\\Stra\u00DFe")), lodz + QString::fromUtf8("/Stra\u00DFe"));
}

TEST(Module, FileOfTheCodeIsThisTestProgram) {
    // The file holding anchor's code must be this test executable, the same file ProgramFile
    // reports.
    const QString f = fs::ModuleFile(reinterpret_cast<const void*>(&anchor));
    EXPECT_TRUE(f.endsWith("/fs_test_fs_hostpath")) << f.toStdString();
    EXPECT_EQ(fs::ProgramFile(), f);
}

} // namespace
