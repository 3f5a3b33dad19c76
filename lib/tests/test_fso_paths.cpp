// clsFso: path building and splitting, folder creation through a drive
// table, configuration from [FSO], special folders, short and long paths.
#include <QDir>
#include <gtest/gtest.h>

#include "lib/clsFso.h"
#include "platform/fs/tests/PeFile.h"
#include "platform/fs/Files.h"
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"

namespace {

// One row per input path, holding what GetDriveName, GetParentFolderName, GetFileName, GetBaseName
// and GetExtensionName must return for it. An empty string marks a part the path does not have.
struct SplitCase {
    const char* path;
    const char* drive;
    const char* parent;
    const char* file;
    const char* base;
    const char* ext;
};

// Both switch positions must give the same, sound results.
class FsoPaths : public ::testing::TestWithParam<bool> {
protected:
    // Each test gets a fresh clsFso, so the switch set in SetUp is the only state a test starts
    // with.
    clsFso fso;
    // GetParam() comes from the instantiation at the end of the namespace, so every FsoPaths test
    // body runs once with the switch on and once with it off.
    void SetUp() override { fso.SetFsoActive(GetParam()); }
};

TEST_P(FsoPaths, SplitsSuiteUncAndHostPaths) {
    // The rows fix how roots split. "C:\\" and "C:" give only a drive. "\\\\Server\\Share" is its
    // own drive with "\\\\Server" as parent. A trailing separator moves the last folder into the
    // base name, so "C:\\Jobs\\" gives base "Jobs" with an empty file name. Only the last dot of
    // the file name splits, so "A12.b.nc" gives base "A12.b" and extension "nc". A forward-slash
    // path with a drive letter keeps its slashes in the parent.
    const SplitCase cases[] = {
        {"C:\\Jobs\\A12.nc", "C:", "C:\\Jobs", "A12.nc", "A12", "nc"},
        {"C:\\A12.nc", "C:", "C:", "A12.nc", "A12", "nc"},
        {"C:\\Jobs\\", "C:", "C:", "", "Jobs", ""},
        {"C:\\Jobs\\A12.b.nc", "C:", "C:\\Jobs", "A12.b.nc", "A12.b", "nc"},
        {"C:\\Jobs.old\\A12", "C:", "C:\\Jobs.old", "A12", "A12", ""}, // no extension from a folder name
        {"C:\\", "C:", "", "", "", ""},
        {"C:", "C:", "", "", "", ""},
        {"\\\\Server\\Share\\Dir", "\\\\Server\\Share", "\\\\Server\\Share", "Dir", "Dir", ""},
        {"\\\\Server\\Share", "\\\\Server\\Share", "\\\\Server", "", "", ""},
        {"\\\\Server\\", "", "\\", "", "", ""},
        {"A12.nc", "", "", "A12.nc", "A12", "nc"},
        {"A12", "", "", "A12", "A12", ""},
        {"/srv/nc/Jobs/A12.nc", "", "/srv/nc/Jobs", "A12.nc", "A12", "nc"},
        {"/srv/a:b/x.nc", "", "/srv/a:b", "x.nc", "x", "nc"}, // a colon in a host path is no drive
        {"D:/Jobs/A12.nc", "D:", "D:/Jobs", "A12.nc", "A12", "nc"},
    };
    for (const SplitCase& c : cases) {
        // Without this trace, a failure inside the loop would not say which row failed.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fso.GetDriveName(c.path), c.drive);
        EXPECT_EQ(fso.GetParentFolderName(c.path), c.parent);
        EXPECT_EQ(fso.GetFileName(c.path), c.file);
        EXPECT_EQ(fso.GetBaseName(c.path), c.base);
        EXPECT_EQ(fso.GetExtensionName(c.path), c.ext);
    }
}

// Separators at the end of the base and at the start of the part collapse to one. That separator
// follows the base: "/" after a host path, a backslash otherwise. An empty base still gets the
// backslash, so ("", "A12.nc") gives "\\A12.nc".
TEST_P(FsoPaths, BuildPathUsesOneSeparatorOfTheBase) {
    EXPECT_EQ(fso.BuildPath("C:\\Jobs\\", "\\A12.nc"), "C:\\Jobs\\A12.nc");
    EXPECT_EQ(fso.BuildPath("C:\\Jobs\\\\", "\\\\A12.nc"), "C:\\Jobs\\A12.nc");
    EXPECT_EQ(fso.BuildPath("", "A12.nc"), "\\A12.nc");
    EXPECT_EQ(fso.BuildPath("/srv/nc/Jobs", "A12.nc"), "/srv/nc/Jobs/A12.nc");
    EXPECT_EQ(fso.BuildPath("/srv/nc/Jobs/", "\\A12.nc"), "/srv/nc/Jobs/A12.nc");
    EXPECT_EQ(fso.BuildPath("/", "srv"), "/srv");
}

TEST_P(FsoPaths, FilePartsInOrderWithKeys) {
    // The collection is 1-based, so entry i of the arrays below is Item(i + 1).
    const rt::Collection c = fso.GetFileParts("C:\\Jobs\\A12.nc");
    ASSERT_EQ(c.Count(), 5);
    const char* keys[] = {"FullFile", "Drive", "Folder", "Filename", "Extension"};
    const char* values[] = {"C:\\Jobs\\A12.nc", "C:", "C:\\Jobs", "A12", "nc"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c.KeyAt(i + 1), keys[i]);
        EXPECT_EQ(c.Item(i + 1).ToString(), values[i]);
    }
    // Keys are found without regard to letter case: "extension" finds the entry stored as
    // "Extension".
    EXPECT_EQ(c.Item("extension").ToString(), "nc");
}

TEST_P(FsoPaths, AbsolutePathName) {
    // Blanks around the path and trailing separators are dropped. A relative name is resolved
    // against the process's current folder and joined with "/", as a host path.
    EXPECT_EQ(fso.GetAbsolutePathName("  C:\\Jobs\\\\ "), "C:\\Jobs");
    EXPECT_EQ(fso.GetAbsolutePathName("Jobs"), QDir::currentPath() + "/Jobs");
}

INSTANTIATE_TEST_SUITE_P(BothSwitches, FsoPaths, ::testing::Values(true, false));

// Members are built in declaration order, so dir exists before d is made inside it, and d is known
// before settings writes the drive table that maps D to it; the order of these fields must stay.
class FsoDisk : public ::testing::Test {
protected:
    testkit::TempDir dir;
    QString d = dir.Mkdir("d");
    testkit::PlatformSettings settings{dir, "[Drives]\nD=" + d + "\n"};
    clsFso fso;
};

TEST_F(FsoDisk, CreateFolderMakesEveryMissingLevel) {
    // With false as the second argument, the last component "A12.nc" counts as a file name, so
    // only the three folders above it are created.
    EXPECT_TRUE(fso.CreateFolder("D:\\Jobs\\A12\\Nc\\A12.nc", false));
    EXPECT_TRUE(QDir(d + "/Jobs/A12/Nc").exists());
    EXPECT_FALSE(QDir(d + "/Jobs/A12/Nc/A12.nc").exists());
    // Lookups take their letter case from the disk, so "d:\\JOBS\\a12" finds Jobs/A12. A folder
    // never answers FileExists.
    EXPECT_TRUE(fso.FolderExists("d:\\JOBS\\a12"));
    EXPECT_FALSE(fso.FileExists("d:\\JOBS\\a12"));

    EXPECT_TRUE(fso.CreateFolder("\"D:\\jobs\\a12\\Set\"", true)); // quotes ignored, case resolved
    EXPECT_TRUE(QDir(d + "/Jobs/A12/Set").exists());
    // An empty path creates nothing and reports false rather than throwing.
    EXPECT_FALSE(fso.CreateFolder("", true));
    // A path with "/" is a host path and is created without going through the drive table.
    EXPECT_TRUE(fso.CreateFolder(d + "/Host/Made", true));
    EXPECT_TRUE(QDir(d + "/Host/Made").exists());
    EXPECT_THROW(fso.CreateFolder("X:\\Jobs", true), rt::Error); // drive not in the table
    // A name with a character the suite forbids throws instead of returning false.
    EXPECT_THROW(fso.CreateFolder("D:\\Jobs\\bad|name", true), rt::Error);
}

TEST_F(FsoDisk, ExistenceAndDrives) {
    dir.Write("d/Jobs/A12.nc", "x");
    // The file is found without regard to the letter case of folder, name or extension.
    EXPECT_TRUE(fso.FileExists("D:\\jobs\\a12.NC"));
    EXPECT_FALSE(fso.FileExists("D:\\Jobs"));
    // A name with a forbidden character is reported missing, not thrown.
    EXPECT_FALSE(fso.FileExists("D:\\Jobs\\A<12.nc"));
    EXPECT_FALSE(fso.FileExists(""));
    // DriveExists takes a letter alone, a letter with a colon, or a letter with its root. ":" has
    // no letter and is false. E has no entry in the table and is false too.
    EXPECT_TRUE(fso.DriveExists("D:"));
    EXPECT_TRUE(fso.DriveExists("d"));
    EXPECT_TRUE(fso.DriveExists("D:\\"));
    EXPECT_FALSE(fso.DriveExists("E:"));
    EXPECT_FALSE(fso.DriveExists(":"));
}

// The version of a program file named in the suite's form, in either
// switch setting; empty for whatever is no single program file.
TEST_F(FsoDisk, FileVersionOfAProgramFile) {
    dir.Write("d/Prog/Post.exe", petest::PeFile());
    dir.Write("d/Prog/readme.txt", "1.0");
    for (bool active : {true, false}) {
        fso.SetFsoActive(active);
        EXPECT_EQ(fso.GetFileVersion("D:\\prog\\POST.EXE"), "1.2.3.4");
        EXPECT_EQ(fso.GetFileVersion(d + "/Prog/Post.exe"), "1.2.3.4");
        // A text file, a pattern, a missing file, a folder, an unmapped drive and an empty path
        // each give an empty string, not an error.
        for (const char* none : {"D:\\Prog\\readme.txt", "D:\\Prog\\*.exe", "D:\\Prog\\none.exe", "D:\\Prog", "X:\\Post.exe", ""})
            EXPECT_EQ(fso.GetFileVersion(none), "") << none;
    }
}

TEST_F(FsoDisk, InitializeSetsOnlyTheKeysItFinds) {
    const QString a = dir.WriteAnsi("a.ini", "[FSO]\nActive=0\n");
    // This file sets only Active, so FoldersActive keeps its starting value of true.
    fso.Initialize(a);
    EXPECT_FALSE(fso.FsoActive());
    EXPECT_TRUE(fso.FsoFoldersActive());
    // The section name and the keys match whatever their case, and True/False are accepted as well
    // as 0.
    fso.Initialize(dir.WriteAnsi("b.ini", "[fso]\nFoldersActive=False\nActive=True\n"));
    EXPECT_TRUE(fso.FsoActive());
    EXPECT_FALSE(fso.FsoFoldersActive());
    // A missing file and a path on an unmapped drive change neither switch.
    fso.Initialize(dir.File("missing.ini"));
    EXPECT_TRUE(fso.FsoActive());
    fso.Initialize("X:\\unmapped.ini");
    EXPECT_FALSE(fso.FsoFoldersActive());
}

TEST_F(FsoDisk, InitializeWithAnInvalidBooleanFailsWithTypeMismatch) {
    // Active is read and applied before FoldersActive fails to parse. That is why the error,
    // number 13, leaves Active at 0.
    const QString f = dir.WriteAnsi("bad.ini", "[FSO]\nActive=0\nFoldersActive=maybe\n");
    try {
        fso.Initialize(f);
        FAIL() << "no error";
    } catch (const rt::Error& e) { EXPECT_EQ(e.Number(), 13); }
    EXPECT_FALSE(fso.FsoActive()); // read before the failure, kept
    EXPECT_TRUE(fso.FsoFoldersActive());
}

TEST_F(FsoDisk, SpecialFolders) {
    // Append adds these sections after the [Drives] table written by the fixture, so they are the
    // first of their names and are read.
    settings.Append("[Environment]\nTEMP=D:\\Temp\n[Folders]\nCommonDocuments=" + d + "/Public/Documents\n");
    // 7 gives the TEMP value from [Environment] exactly as written. 11 and -1 have no source and
    // give an empty string.
    EXPECT_EQ(fso.GetSpecialFolder(7), "D:\\Temp");
    EXPECT_EQ(fso.GetSpecialFolder(11), "");
    EXPECT_EQ(fso.GetSpecialFolder(-1), "");
    // A second [Folders]/[Environment] section is read only if it is the first of its name.
    const QString docs = d + "/Public/Documents";
    EXPECT_EQ(fso.GetSHSpecialFolder(0x2E), docs);
    // The third argument makes the call check the folder on disk, so it gives empty while the
    // folder is missing. The second argument, in the next call, creates it; after that the check
    // passes.
    EXPECT_EQ(fso.GetSHSpecialFolder(0x2E, false, true), ""); // verify: not there yet
    EXPECT_EQ(fso.GetSHSpecialFolder(0x2E, true, false), docs);
    EXPECT_TRUE(QDir(docs).exists());
    EXPECT_EQ(fso.GetSHSpecialFolder(0x2E, false, true), docs);
    // A number with no entry gives an empty string.
    EXPECT_EQ(fso.GetSHSpecialFolder(0x77), "");
}

TEST_F(FsoDisk, ShortAndLongPaths) {
    dir.Write("d/Long Folder Name/Mixed Case.nc", "x");
    dir.Write("d/Long Folder Name/.hidden", "x");
    // Each component is replaced by its spelling on disk, and the drive form with backslashes is
    // kept.
    EXPECT_EQ(fso.LongPath("D:\\long folder name\\MIXED CASE.NC"), "D:\\Long Folder Name\\Mixed Case.nc");
    EXPECT_EQ(fso.LongPath("D:\\Long Folder Name\\.hidden"), "D:\\Long Folder Name\\.hidden");
    // A missing target gives an empty string.
    EXPECT_EQ(fso.LongPath("D:\\Long Folder Name\\missing.nc"), "");
    // A bare drive gives empty, while "D:\\" returns itself. A UNC path comes back unchanged. A
    // host path is corrected the same way as a suite path.
    EXPECT_EQ(fso.LongPath("D:"), "");
    EXPECT_EQ(fso.LongPath("D:\\"), "D:\\");
    EXPECT_EQ(fso.LongPath("\\\\Server\\Share\\x"), "\\\\Server\\Share\\x");
    EXPECT_EQ(fso.LongPath(d + "/long folder name"), d + "/Long Folder Name");
    // ShortPath returns an existing path as it is spelt here, and an empty string for a missing
    // one.
    EXPECT_EQ(fso.ShortPath("D:\\Long Folder Name"), "D:\\Long Folder Name");
    EXPECT_EQ(fso.ShortPath("D:\\Missing"), "");
}

} // namespace
