// mdlMain::AddInStartUp: [FSO] from marbrin.cfg, then from the program's own
// settings file.
#include <gtest/gtest.h>

#include "lib/clsFso.h"
#include "lib/mdlMain.h"
#include "lib/mdlProperties.h"
#include "platform/fs/Files.h"
#include "platform/testkit/TestKit.h"

namespace mp = mdlProperties;

namespace {

// Installation D:\Apps\Suite\AddIns\Dornik; common documents in C:\Docs, so
// marbrin.cfg is C:\Docs\Suite\marbrin.cfg and the own file
// C:\Docs\Suite\AddIns\Dornik\Dornik.ini.
class StartUp : public ::testing::Test {
protected:
    testkit::TempDir dir;
    QString c = dir.Mkdir("c");
    QString d = dir.Mkdir("d");
    // The platform settings map drive letters C and D onto the two temporary folders and set the
    // common documents folder, so the Windows-style paths in these tests resolve inside the
    // temporary directory.
    testkit::PlatformSettings settings{dir, "[Drives]\nC=" + c + "\nD=" + d + "\n[Folders]\nCommonDocuments=C:\\Docs\n"};
    clsFso fso;
    void SetUp() override {
        // The add-in path and exe name are fixed here, and TearDown sets both back to empty so
        // they do not carry into other tests.
        mp::SetAddInPathOverride("D:\\Apps\\Suite\\AddIns\\Dornik");
        mp::SetExeNameOverride("Dornik");
    }
    void TearDown() override {
        mp::SetAddInPathOverride({});
        mp::SetExeNameOverride({});
    }
    // cfg writes the shared file under the mapped C drive; own writes the add-in's settings file,
    // whose folder and name follow the exe name set in SetUp.
    void cfg(const QString& text) { dir.WriteAnsi("c/Docs/Suite/marbrin.cfg", text); }
    void own(const QString& text) { dir.WriteAnsi("c/Docs/Suite/AddIns/Dornik/Dornik.ini", text); }
};

TEST_F(StartUp, NeitherFileKeepsTheDefaults) {
    mdlMain::AddInStartUp(fso);
    EXPECT_TRUE(fso.FsoActive());
    EXPECT_TRUE(fso.FsoFoldersActive());
    EXPECT_TRUE(fso.FolderExists("C:\\Docs\\Suite\\AddIns\\Dornik")); // settings folder created
}

TEST_F(StartUp, OnlyMarbrinCfgDecides) {
    cfg("[FSO]\nActive=0\nFoldersActive=0\n");
    mdlMain::AddInStartUp(fso);
    EXPECT_FALSE(fso.FsoActive());
    EXPECT_FALSE(fso.FsoFoldersActive());
}

// Keys are decided one at a time: Active comes from the own file, while FoldersActive is absent
// there and keeps the shared file's 0.
TEST_F(StartUp, OwnSettingsFileWinsKeyByKey) {
    cfg("[FSO]\nActive=0\nFoldersActive=0\n");
    own("[FSO]\nActive=1\n");
    mdlMain::AddInStartUp(fso);
    EXPECT_TRUE(fso.FsoActive());
    EXPECT_FALSE(fso.FsoFoldersActive());

    // A second object is used so the result comes only from the files as they now stand;
    // marbrin.cfg still says Active=0.
    clsFso second;
    own("[Dornik]\nCountry=49\n"); // own file without [FSO]: marbrin.cfg decides
    mdlMain::AddInStartUp(second);
    EXPECT_FALSE(second.FsoActive());
}

TEST_F(StartUp, HiddenOrSystemMarbrinCfgIsNotRead) {
    cfg("[FSO]\nActive=0\n");
    // A hidden or system attribute makes start-up skip the shared file, so Active keeps its
    // default true; only with the archive attribute is its Active=0 applied.
    ASSERT_TRUE(fs::SetAttributes("C:\\Docs\\Suite\\marbrin.cfg", fs::AttrHidden));
    mdlMain::AddInStartUp(fso);
    EXPECT_TRUE(fso.FsoActive());
    ASSERT_TRUE(fs::SetAttributes("C:\\Docs\\Suite\\marbrin.cfg", fs::AttrSystem));
    mdlMain::AddInStartUp(fso);
    EXPECT_TRUE(fso.FsoActive());
    ASSERT_TRUE(fs::SetAttributes("C:\\Docs\\Suite\\marbrin.cfg", fs::AttrArchive));
    mdlMain::AddInStartUp(fso);
    EXPECT_FALSE(fso.FsoActive());
}

TEST_F(StartUp, ErrorsAreIgnoredAndTheOwnFileStillRead) {
    cfg("[FSO]\nActive=nonsense\n");
    own("[FSO]\nFoldersActive=0\n");
    // An unreadable Active value raises nothing out of AddInStartUp, Active keeps its default
    // true, and the own file's FoldersActive=0 is still applied.
    EXPECT_NO_THROW(mdlMain::AddInStartUp(fso));
    EXPECT_TRUE(fso.FsoActive());
    EXPECT_FALSE(fso.FsoFoldersActive());
}

TEST_F(StartUp, ProgramsThatReadOnlyTheirOwnFile) {
    cfg("[FSO]\nActive=0\n");
    own("[FSO]\nFoldersActive=0\n");
    // With false as the second argument the shared file is not read, so its Active=0 never
    // applies.
    mdlMain::AddInStartUp(fso, false);
    EXPECT_TRUE(fso.FsoActive());
    EXPECT_FALSE(fso.FsoFoldersActive());
}

TEST_F(StartUp, TwoAddInsShareMarbrinCfgButNotTheirOwnFiles) {
    cfg("[FSO]\nActive=0\n");
    own("[FSO]\nActive=1\n");
    mdlMain::AddInStartUp(fso);
    // The overrides now point AddInStartUp at another own file, which does not exist, so the
    // second object takes only the shared Active=0 while the first keeps its earlier result.
    mp::SetAddInPathOverride("D:\\Apps\\Suite\\AddIns\\Selvath");
    mp::SetExeNameOverride("Selvath");
    clsFso other;
    mdlMain::AddInStartUp(other);
    EXPECT_TRUE(fso.FsoActive());
    EXPECT_FALSE(other.FsoActive());
}

} // namespace
