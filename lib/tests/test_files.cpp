// ClsFiles over a fixture tree on drive D: of a temporary drive table.
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

#include "lib/ClsFiles.h"
#include "lib/clsFso.h"
#include "lib/clsRsData.h"
#include "lib/mdlProperties.h"
#include "platform/fs/Files.h"
#include "platform/testkit/TestKit.h"

namespace {

// The members are initialized in declaration order: the temporary directory first, then its "d"
// folder, then the drive table that maps D: onto that folder. Reordering them would use d before
// it exists.
class Files : public ::testing::Test {
protected:
    testkit::TempDir dir;
    QString d = dir.Mkdir(QStringLiteral("d"));
    testkit::PlatformSettings settings{dir, QStringLiteral("[Drives]\nD=") + d + u'\n'};

    void SetUp() override {
        // Each name tests one rule: A123 must not match the name A12, Opt and Optimal differ by
        // the whole folder name, 001 and sub are sub-folders, A12.opt carries a second extension,
        // and the comma name tests quoting in data files.
        for (const char* f : {"Jobs/A12.job", "Jobs/A123.job", "Nc/A12.nc", "Nc/B7.nc", "Nc/001/A12.nc", "Nc/A12.opt",
                              "Nc/Opt/A12.nc", "Nc/Optimal/A12.nc", "Other/abs.txt", "Nc/sub/x.txt", "Nc/with, comma.txt"})
            dir.Write(QStringLiteral("d/") + QString::fromLatin1(f), "x");
    }
    // The base and current folders start equal and the NC extension is nc; a test that needs a
    // different current folder, data or optimized extension sets it afterwards.
    clsRsData record(const QString& jobBase, const QString& ncBase, int dirType = 0) {
        clsRsData r;
        r.SetFileName(QStringLiteral("A12"));
        r.SetDirType(static_cast<int16_t>(dirType));
        r.SetDirJobBase(jobBase);
        r.SetDirNcBase(ncBase);
        r.SetDirJob(jobBase);
        r.SetDirNc(ncBase);
        r.SetExtNc(QStringLiteral("nc"));
        return r;
    }
    // Each entry is rendered as path:type with a trailing * when current, so a whole listing,
    // order included, compares as one list.
    QStringList listed(const ClsFiles& f) {
        QStringList out;
        for (const auto& x : f)
            out << QStringLiteral("%1:%2%3")
                       .arg(x->FullFile())
                       .arg(x->FileType())
                       .arg(x->IsCurrent() ? QStringLiteral("*") : QString());
        return out;
    }
};

// At depth 0 only files directly in the two folders count: A123.job is left out because the name
// must match whole. At depth 1 the count is 6, namely the 3 files from depth 0 plus 001\A12.nc,
// Opt\A12.nc and Optimal\A12.nc.
TEST_F(Files, JobAndNcFilesByFolderAndSubFolderCount) {
    ClsFiles f;
    f.Initialize(record(QStringLiteral("D:\\Jobs"), QStringLiteral("D:\\Nc")), 0);
    EXPECT_EQ(listed(f), QStringList({"D:\\Jobs\\A12.job:0*", "D:\\Nc\\A12.nc:1*", "D:\\Nc\\A12.opt:1*"}));
    f.Initialize(record(QStringLiteral("D:\\Jobs"), QStringLiteral("D:\\Nc")), 1);
    EXPECT_TRUE(listed(f).contains(QStringLiteral("D:\\Nc\\001\\A12.nc:1*")));
    EXPECT_EQ(f.Count(), 6);
    // Item by number starts at 1, so item 1 is the job file, the first in the list.
    EXPECT_EQ(f.Item(1)->FullFile(), QStringLiteral("D:\\Jobs\\A12.job"));
    // A lookup by path ignores case, so the lower-case spelling finds D:\Nc\A12.nc.
    EXPECT_EQ(f.Item(QStringLiteral("d:\\nc\\a12.NC"))->FileType(), 1);
    EXPECT_EQ(f.Item(99), nullptr);
    EXPECT_EQ(f.Item(QStringLiteral("D:\\none")), nullptr);
}

// When the job and NC folders are the same, the type comes from the extension: .job gives 0 and
// .nc gives 1.
TEST_F(Files, SharedBaseFolderTypesByExtension) {
    dir.Write(QStringLiteral("d/Shared/A12.nc"), "x");
    dir.Write(QStringLiteral("d/Shared/A12.job"), "x");
    ClsFiles f;
    f.Initialize(record(QStringLiteral("D:\\Shared"), QStringLiteral("D:\\Shared")), 0);
    EXPECT_EQ(listed(f), QStringList({"D:\\Shared\\A12.job:0*", "D:\\Shared\\A12.nc:1*"}));
}

TEST_F(Files, OptimisedNcByExtensionOrWholeFolderName) {
    clsRsData r = record(QStringLiteral("D:\\Jobs"), QStringLiteral("D:\\Nc"));
    r.SetExtOpt(QStringLiteral("opt"));
    ClsFiles f;
    f.Initialize(r, 1);
    EXPECT_EQ(f.Item(QStringLiteral("D:\\Nc\\A12.opt"))->FileType(), 4);
    EXPECT_EQ(f.Item(QStringLiteral("D:\\Nc\\Opt\\A12.nc"))->FileType(), 1);
    r.SetDirOpt(QStringLiteral("Opt"));
    f.Initialize(r, 1);
    EXPECT_EQ(f.Item(QStringLiteral("D:\\Nc\\Opt\\A12.nc"))->FileType(), 4);
    EXPECT_EQ(f.Item(QStringLiteral("D:\\Nc\\Optimal\\A12.nc"))->FileType(), 1);
    EXPECT_EQ(f.Item(QStringLiteral("D:\\Nc\\A12.opt"))->FileType(), 1);
}

// The data file lists comma-separated names, with quotes around a name that holds a comma.
// Relative names are resolved in the data file's folder and absolute names are kept. gone.txt does
// not exist and is dropped, and the blank line is skipped. A12.NC was already found and appears
// once, with the data file's spelling and type 3. The job is not current because the current job
// folder was moved elsewhere.
TEST_F(Files, DataFilesNameFurtherFilesOnce) {
    dir.WriteAnsi(QStringLiteral("d/Nc/A12.dat"),
                  QStringLiteral("sub\\x.txt,\"with, comma.txt\"\nD:\\Other\\abs.txt\ngone.txt\n\nA12.NC\nD:\\Jobs\\A12.job"));
    clsRsData r = record(QStringLiteral("D:\\Jobs"), QStringLiteral("D:\\Nc"));
    r.SetExtDat(QStringLiteral("dat"));
    r.SetDirJob(QStringLiteral("D:\\Jobs\\elsewhere"));
    ClsFiles f;
    f.Initialize(r, 0);
    EXPECT_EQ(listed(f), QStringList({"D:\\Jobs\\A12.job:3", "D:\\Nc\\A12.dat:2*", "D:\\Nc\\A12.NC:3*", "D:\\Nc\\A12.opt:1*",
                                      "D:\\Nc\\sub\\x.txt:3*", "D:\\Nc\\with, comma.txt:3*", "D:\\Other\\abs.txt:3*"}));
    // Each file named by a data file remembers which data file named it.
    EXPECT_EQ(f.Item(QStringLiteral("D:\\Other\\abs.txt"))->FullFileDat(), QStringLiteral("D:\\Nc\\A12.dat"));
    EXPECT_EQ(f.Item(QStringLiteral("D:\\Nc\\gone.txt")), nullptr);
}

// Only a file in the current folder itself counts as current; A123 shares the prefix but is a
// different folder.
TEST_F(Files, CurrentFolderIsAWholeFolderName) {
    dir.Write(QStringLiteral("d/Nc/A12/A12.nc"), "x");
    dir.Write(QStringLiteral("d/Nc/A123/A12.nc"), "x");
    clsRsData r = record(QStringLiteral("D:\\Jobs"), QStringLiteral("D:\\Nc"));
    r.SetDirNc(QStringLiteral("D:\\Nc\\A12"));
    r.SetDirJob(QStringLiteral("D:\\Jobs\\A12"));
    ClsFiles f;
    f.Initialize(r, 1);
    EXPECT_TRUE(f.Item(QStringLiteral("D:\\Nc\\A12\\A12.nc"))->IsCurrent());
    EXPECT_FALSE(f.Item(QStringLiteral("D:\\Nc\\A123\\A12.nc"))->IsCurrent());
    EXPECT_FALSE(f.Item(QStringLiteral("D:\\Jobs\\A12.job"))->IsCurrent());
}

// The extension list follows the record: data first, then NC, then the optimized extension. A
// fresh record resets it to "nc", and an empty file name lists nothing.
TEST_F(Files, SecondInitializeStartsAfreshAndEmptyNameListsNothing) {
    clsRsData r = record(QStringLiteral("D:\\Shared"), QStringLiteral("D:\\Shared"));
    r.SetExtDat(QStringLiteral("dat"));
    r.SetExtOpt(QStringLiteral("job"));
    ClsFiles f;
    f.Initialize(r, 0);
    EXPECT_EQ(f.Extensions(), QStringLiteral("dat;nc;job"));
    clsRsData second = record(QStringLiteral("D:\\Shared"), QStringLiteral("D:\\Shared"));
    f.Initialize(second, 0);
    EXPECT_EQ(f.Extensions(), QStringLiteral("nc"));
    second.SetFileName(QString());
    f.Initialize(second, 0);
    EXPECT_EQ(f.Count(), 0);
}

// A machine's two folders hold the files of all its jobs (a hundred more
// here, enough for the folder's names to be kept): a job lists only its own
// files, and a change made between two lists shows in the next one.
TEST_F(Files, SharedMachineFoldersListEachJobsOwnFilesAfterEveryChange) {
    // A hundred other jobs fill each folder so the folder's names are kept between listings.
    for (int i = 0; i < 100; ++i) {
        dir.Write(QStringLiteral("d/Shop/Jobs/B%1.job").arg(i), "x");
        dir.Write(QStringLiteral("d/Shop/Nc/B%1.nc").arg(i), "x");
    }
    dir.Write(QStringLiteral("d/Shop/Jobs/A12.job"), "x");
    dir.Write(QStringLiteral("d/Shop/Nc/A12.nc"), "x");
    const QStringList both = {"D:\\Shop\\Jobs\\A12.job:0*", "D:\\Shop\\Nc\\A12.nc:1*"};
    struct Case {
        const char* what;
        std::function<void()> act;
        QStringList want;
    };
    // The cases run in order on one object, and each change builds on the files left by the case
    // before it.
    const Case cases[] = {
        {"listed", [] {}, both},
        {"another job's file", [&] { dir.Write(QStringLiteral("d/Shop/Nc/A123.nc"), "x"); }, both},
        {"a new file of the job",
         [&] { dir.Write(QStringLiteral("d/Shop/Nc/A12.bak"), "x"); },
         {"D:\\Shop\\Jobs\\A12.job:0*", "D:\\Shop\\Nc\\A12.bak:1*", "D:\\Shop\\Nc\\A12.nc:1*"}},
        {"hidden", [&] { ASSERT_TRUE(fs::SetAttributes(QStringLiteral("D:\\Shop\\Nc\\A12.bak"), fs::AttrHidden)); }, both},
        {"in a new sub-folder",
         [&] { dir.Write(QStringLiteral("d/Shop/Nc/001/A12.nc"), "x"); },
         {"D:\\Shop\\Jobs\\A12.job:0*", "D:\\Shop\\Nc\\001\\A12.nc:1*", "D:\\Shop\\Nc\\A12.nc:1*"}},
        {"deleted",
         [&] { ASSERT_TRUE(QFile::remove(d + QStringLiteral("/Shop/Nc/A12.nc"))); },
         {"D:\\Shop\\Jobs\\A12.job:0*", "D:\\Shop\\Nc\\001\\A12.nc:1*"}},
        {"renamed to another case",
         [&] { ASSERT_TRUE(QFile::rename(d + QStringLiteral("/Shop/Jobs/A12.job"), d + QStringLiteral("/Shop/Jobs/a12.JOB"))); },
         {"D:\\Shop\\Jobs\\a12.JOB:0*", "D:\\Shop\\Nc\\001\\A12.nc:1*"}},
    };
    ClsFiles f;
    for (const Case& c : cases) {
        c.act();
        f.Initialize(record(QStringLiteral("D:\\Shop\\Jobs"), QStringLiteral("D:\\Shop\\Nc")), 1);
        EXPECT_EQ(listed(f), c.want) << c.what;
    }
}

// SetReadOnly sets or clears the attribute on each listed file: 001\A12.nc is listed at depth 1
// and B7.nc is not, so B7.nc stays writable.
TEST_F(Files, ReadOnlyOnEveryFile) {
    ClsFiles f;
    f.Initialize(record(QStringLiteral("D:\\Jobs"), QStringLiteral("D:\\Nc")), 1);
    ASSERT_GT(f.Count(), 0);
    f.SetReadOnly(true);
    for (const auto& x : f) EXPECT_TRUE(mdlProperties::GetFso().FileReadOnly(x->FullFile())) << x->FullFile().toStdString();
    EXPECT_TRUE(mdlProperties::GetFso().FileReadOnly(QStringLiteral("D:\\Nc\\001\\A12.nc")));
    EXPECT_FALSE(mdlProperties::GetFso().FileReadOnly(QStringLiteral("D:\\Nc\\B7.nc")));
    f.SetReadOnly(false);
    for (const auto& x : f) EXPECT_FALSE(mdlProperties::GetFso().FileReadOnly(x->FullFile()));
}

} // namespace

namespace {
// Deriving from ClsFiles and re-declaring these members lets the path rules be called directly.
struct PathRules : ClsFiles {
    using ClsFiles::HasComponents;
    using ClsFiles::IsBelow;
};
} // namespace

// IsBelow is true when the folder equals the base or lies under it. Either separator, doubled
// separators, a trailing separator and letter case do not matter, but a relative folder is never
// below an absolute base. HasComponents is true when the base's names appear as whole names in the
// folder, so Opt matches but Optimal does not. An empty side is false for both.
TEST(FilesPaths, BelowAndComponentsCompareWholeNamesWithoutRegardToCase) {
    const struct {
        const char* folder;
        const char* base;
        bool below;
        bool has;
    } cases[] = {
        {"D:\\Nc\\Opt\\x", "D:\\Nc", true, true},
        {"D:\\Nc", "d:/nc/", true, true},
        {"D:\\Nc", "D:\\Nc\\Opt", false, false},
        {"D:\\Ncx\\a", "D:\\Nc", false, false},
        {"D:\\\\Nc\\\\Opt", "D:\\Nc\\Opt", true, true},
        {"D:\\Nc\\Opt", "Opt", false, true},
        {"D:\\Nc\\Optimal", "Opt", false, false},
        {"/srv/nc/a", "/srv/nc", true, true},
        {"srv/nc/a", "/srv/nc", false, true},
        {"D:\\Nc", "", false, false},
        {"", "D:\\Nc", false, false},
        {"D:\\Fr\xc3\xa4se\\a", "d:\\FR\xc3\x84SE", true, true},
    };
    for (const auto& c : cases) {
        const QString f = QString::fromUtf8(c.folder), b = QString::fromUtf8(c.base);
        EXPECT_EQ(PathRules::IsBelow(f, b), c.below) << c.folder << " / " << c.base;
        EXPECT_EQ(PathRules::HasComponents(f, b), c.has) << c.folder << " / " << c.base;
    }
}
