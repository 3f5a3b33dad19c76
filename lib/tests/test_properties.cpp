// mdlProperties: folder roles, [MARBRIN] getters, path macros, layout and
// resource files.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "lib/clsFso.h"
#include "lib/mdlProperties.h"
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"

namespace mp = mdlProperties;

namespace {

// A drive table with D: in a temporary folder, the common documents folder
// as C:\Users\Public\Documents, and the install folder chosen per test.
class Suite : public ::testing::Test {
protected:
    testkit::TempDir dir;
    QString d = dir.Mkdir("d");
    QString c = dir.Mkdir("c");
    // C: and D: map to the two temporary folders so Windows-style paths resolve on the host.
    // host() turns a C:-relative path into its host location.
    testkit::PlatformSettings settings{dir, "[Drives]\nC=" + c + "\nD=" + d +
                                                "\n[Folders]\nCommonDocuments=C:\\Users\\Public\\Documents\n"
                                                "ProgramFiles=C:\\Program Files\nCommonAppData=C:\\ProgramData\n"};
    const QString docs = "C:\\Users\\Public\\Documents";

    // mdlProperties keeps its overrides and options at module level, so each test starts by
    // resetting them. TearDown also clears the add-in path so later tests do not inherit it.
    void SetUp() override {
        mp::SetExeNameOverride("Dornik");
        mp::SetHostIniFile({});
        mp::GetOptions() = mp::Options();
    }
    void TearDown() override {
        mp::SetAddInPathOverride({});
        mp::SetExeNameOverride({});
        mp::SetHostIniFile({});
        mp::GetOptions() = mp::Options();
    }
    QString host(const QString& rel) { return c + "/" + rel; }
};

// The application folder is the one above the last "AddIns" segment that has a folder after it.
// The common-documents add-in path mirrors everything from the application folder's name down, and
// GetComDocsAddInPath creates it. ResStr is the add-in folder plus "ResStr" with a trailing
// backslash.
TEST_F(Suite, FolderRolesOfAnAddInInsideAnAddInFolder) {
    mp::SetAddInPathOverride("D:\\AddIns\\X\\AddIns\\Y");
    EXPECT_EQ(mp::GetAddInPath(), "D:\\AddIns\\X\\AddIns\\Y");
    EXPECT_EQ(mp::GetAppPath(), "D:\\AddIns\\X");
    EXPECT_EQ(mp::GetComDocsPath(), docs);
    EXPECT_EQ(mp::GetComDocsAddInPath(), docs + "\\X\\AddIns\\Y");
    EXPECT_TRUE(QDir(host("Users/Public/Documents/X/AddIns/Y")).exists()); // created
    EXPECT_EQ(mp::GetComDocsAppPath(), docs + "\\X");
    EXPECT_EQ(mp::GetResStrPath(), "D:\\AddIns\\X\\AddIns\\Y\\ResStr\\");
    EXPECT_EQ(mp::GetPfPath(), "C:\\Program Files");
    EXPECT_EQ(mp::GetComAppDataPath(), "C:\\ProgramData");
}

// A trailing AddIns with nothing below leaves the install folder as the application folder. A
// lower-case "addins" still moves the application folder up. The ".Pro" suffix of the folder name
// is dropped from the settings folder name.
TEST_F(Suite, FolderRolesTable) {
    struct Case {
        const char* install;
        const char* app;
        const char* settings; // under the common documents folder
        const char* manager;
    } cases[] = {
        {"D:\\Tools\\Suite.Pro", "D:\\Tools\\Suite.Pro", "Suite", "Suite"},
        {"D:\\Apps\\Suite\\AddIns", "D:\\Apps\\Suite\\AddIns", "AddIns", "AddIns"},
        {"D:\\Apps\\Suite", "D:\\Apps\\Suite", "Suite", "Suite"},
        {"D:\\Apps\\Suite\\addins\\Report", "D:\\Apps\\Suite", "Suite\\addins\\Report", "Suite"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.install);
        mp::SetAddInPathOverride(k.install);
        EXPECT_EQ(mp::GetAppPath(), k.app);
        EXPECT_EQ(mp::GetComDocsAddInPath(), docs + "\\" + k.settings);
        EXPECT_EQ(mp::GetComDocsAppPath(), docs + "\\" + k.manager);
    }
}

// The trailing separator is dropped while host separators are kept. With createSettingsFolder
// false, the settings path is still returned but not created.
TEST_F(Suite, HostInstallFolderAndNoCreateOption) {
    const QString install = dir.Mkdir("inst/Suite/AddIns/Report");
    settings.Append("");
    mp::SetAddInPathOverride(install + "/");
    mp::GetOptions().createSettingsFolder = false;
    EXPECT_EQ(mp::GetAddInPath(), install);
    EXPECT_EQ(mp::GetAppPath(), dir.Path() + "/inst/Suite");
    EXPECT_EQ(mp::GetComDocsAddInPath(), docs + "\\Suite\\AddIns\\Report");
    EXPECT_FALSE(QDir(host("Users/Public/Documents/Suite")).exists());
    EXPECT_EQ(mp::GetResStrPath(), install + "/ResStr/");
}

// Without a host settings file the defaults are Country "044", SubFolderCount -1,
// OpenRecordsetOptions 0 and an empty DbName.
TEST_F(Suite, MarbrinGettersAndDefaults) {
    EXPECT_EQ(mp::GetCountryCode(), "044"); // no host settings file
    EXPECT_EQ(mp::GetSubFolderCount(), -1);
    EXPECT_EQ(mp::GetOpenRecordsetOptions(), 0);
    EXPECT_EQ(mp::GetDbName(), "");
    const QString cfg = dir.WriteAnsi("c/marbrin.cfg",
                                      "[MARBRIN]\nCountry=49\nSubFolderCount=3\n"
                                      "OpenRecordsetOptions= 512abc\nDbName=D:\\Db\\jobs.db\n"
                                      "DbNameCurrent=D:\\Db\\cur.db\nUserId=anna\n");
    // The name is given in another letter case than the written file, and GetHostIniFile returns
    // it exactly as given. " 512abc" is read as its leading number, 512.
    mp::SetHostIniFile("c:\\MARBRIN.CFG");
    EXPECT_EQ(mp::GetHostIniFile(), "c:\\MARBRIN.CFG");
    EXPECT_EQ(mp::GetCountryCode(), "049");
    EXPECT_EQ(mp::GetSubFolderCount(), 3);
    EXPECT_EQ(mp::GetOpenRecordsetOptions(), 512);
    EXPECT_EQ(mp::GetDbName(), "D:\\Db\\jobs.db");
    EXPECT_EQ(mp::GetDbNameCurrent(), "D:\\Db\\cur.db");
    EXPECT_EQ(mp::GetUserId(), "anna");

    // A numeric country shorter than three characters is zero-padded. "1234" and non-numeric "de"
    // are kept as they are, and an empty value falls back to "044".
    struct Case {
        const char* country;
        const char* expected;
    } countries[] = {{"7", "007"}, {"1234", "1234"}, {"", "044"}, {"de", "de"}, {"044", "044"}};
    for (const Case& k : countries) {
        dir.WriteAnsi("c/marbrin.cfg", QString("[MARBRIN]\nCountry=") + k.country + "\n");
        EXPECT_EQ(mp::GetCountryCode(), k.expected) << k.country;
    }
    // An empty value gives the default -1 and a non-number gives 0. Fractions round to the even
    // neighbour, so 2.5 becomes 2 and 3.5 becomes 4.
    struct Count {
        const char* stored;
        int expected;
    } counts[] = {{"0", 0}, {"3", 3}, {"", -1}, {"x", 0}, {"2.5", 2}, {"3.5", 4}};
    for (const Count& k : counts) {
        dir.WriteAnsi("c/marbrin.cfg", QString("[MARBRIN]\nSubFolderCount=") + k.stored + "\n");
        EXPECT_EQ(mp::GetSubFolderCount(), k.expected) << k.stored;
    }
    // Values beyond the 32-bit range raise error 6 from both getters, not a clipped value.
    dir.WriteAnsi("c/marbrin.cfg", "[MARBRIN]\nOpenRecordsetOptions=99999999999\nSubFolderCount=-3000000000\n");
    try {
        mp::GetOpenRecordsetOptions();
        FAIL() << "no overflow";
    } catch (const rt::Error& e) { EXPECT_EQ(e.Number(), 6); }
    EXPECT_THROW(mp::GetSubFolderCount(), rt::Error);
}

// Macro names match in any case, and an unknown macro such as $(Temp) stays as written.
TEST_F(Suite, PathMacrosInAnyLetterCase) {
    mp::SetAddInPathOverride("D:\\Apps\\Suite\\AddIns\\Report");
    EXPECT_EQ(mp::ExpandPathMacros("$(apppath)\\x;$(AppPath)"), "D:\\Apps\\Suite\\x;D:\\Apps\\Suite");
    EXPECT_EQ(mp::ExpandPathMacros("$(COMDOCSAPPPATH)\\Erp"), docs + "\\Suite\\Erp");
    EXPECT_EQ(mp::ExpandPathMacros("$(ComDocsPath)|$(PfPath)|$(ComAppDataPath)"), docs + "|C:\\Program Files|C:\\ProgramData");
    EXPECT_EQ(mp::ExpandPathMacros("$(Temp)\\plain"), "$(Temp)\\plain");
    EXPECT_EQ(mp::ExpandPathMacros("no macros"), "no macros");
    // A deliverable whose own form leaves $(ComAppDataPath) alone.
    mp::GetOptions().pathMacroExpander = [](const QString& t) {
        return mp::ExpandStandardPathMacros(t, mp::MacroAll & ~mp::MacroComAppDataPath);
    };
    EXPECT_EQ(mp::ExpandPathMacros("$(comdocspath)\\Erp;$(ComAppDataPath)"), docs + "\\Erp;$(ComAppDataPath)");
}

// The user settings file lives in the Layout folder under the add-in's settings path, which is
// created. It is named UserId + "_" + exe name + ".ini", so an empty UserId gives "_Dornik.ini".
TEST_F(Suite, LayoutFileWithUserIdSafeInTheName) {
    mp::SetAddInPathOverride("D:\\Apps\\Suite\\AddIns\\Dornik");
    const QString layout = docs + "\\Suite\\AddIns\\Dornik\\Layout\\";
    EXPECT_EQ(mp::GetUserIniFile(), layout + "_Dornik.ini"); // empty UserId
    EXPECT_TRUE(QDir(host("Users/Public/Documents/Suite/AddIns/Dornik/Layout")).exists());
    dir.WriteAnsi("c/m.cfg", "[MARBRIN]\nUserId=anna\n");
    mp::SetHostIniFile("C:\\m.cfg");
    EXPECT_EQ(mp::GetLayoutPath(), layout + "anna_");
    struct Case {
        const char* id;
        const char* encoded;
    } cases[] = {
        {"..\\..\\evil", "..Chr(92)..Chr(92)evil"},
        {"a/b:c", "aChr(47)bChr(58)c"},
        {"..", "Chr(46)Chr(46)"},
        {".", "Chr(46)"},
        {" bob ", "bob"},
    };
    // Backslash, slash and colon in UserId are written as Chr(n), and a name made only of dots has
    // each dot encoded. Dots inside a longer name stay, and surrounding spaces are trimmed.
    for (const Case& k : cases) {
        dir.WriteAnsi("c/m.cfg", QString("[MARBRIN]\nUserId=") + k.id + "\n");
        EXPECT_EQ(mp::GetLayoutPath(), layout + k.encoded + "_") << k.id;
    }
    // With layoutUserPrefix false, the user prefix is left out and the bare Layout folder is
    // returned.
    mp::GetOptions().layoutUserPrefix = false; // launcher form
    EXPECT_EQ(mp::GetLayoutPath(), layout);
}

// Machine.xml goes in the host settings file's folder, keeping that path's separator style. A bare
// file name gives the bare "Machine.xml".
TEST_F(Suite, MachineXmlBesideTheHostSettingsFile) {
    EXPECT_EQ(mp::GetMachineXmlFile(), ""); // no host settings file: no local call table
    mp::SetHostIniFile("C:\\Marbrin\\marbrin.cfg");
    EXPECT_EQ(mp::GetMachineXmlFile(), "C:\\Marbrin\\Machine.xml");
    mp::SetHostIniFile("/srv/marbrin/marbrin.cfg");
    EXPECT_EQ(mp::GetMachineXmlFile(), "/srv/marbrin/Machine.xml");
    mp::SetHostIniFile("marbrin.cfg");
    EXPECT_EQ(mp::GetMachineXmlFile(), "Machine.xml");
}

// With country 49, the lookup falls back to the .044 file while no .049 exists. Once .049 is
// written, it is used. For exe name "Other" neither file exists, so the result is empty and one
// box names the missing .044 path with style bit 16 set.
TEST_F(Suite, ResourceFileByCountryWithFallbackAndMessage) {
    mp::SetAddInPathOverride("D:\\Apps\\Suite");
    dir.WriteAnsi("c/m.cfg", "[MARBRIN]\nCountry=49\n");
    mp::SetHostIniFile("C:\\m.cfg");
    testkit::ScriptedPrompterScope prompter;
    dir.Write("d/Apps/Suite/ResStr/Dornik.044", "k=v\n");
    EXPECT_EQ(mp::GetResourceFile(), "D:\\Apps\\Suite\\ResStr\\Dornik.044");
    dir.Write("d/Apps/Suite/ResStr/Dornik.049", "k=v\n");
    EXPECT_EQ(mp::GetResourceFile(), "D:\\Apps\\Suite\\ResStr\\Dornik.049");
    EXPECT_TRUE(prompter->shown.isEmpty());
    mp::SetExeNameOverride("Other");
    prompter->QueueMsgBox(1);
    EXPECT_EQ(mp::GetResourceFile(), "");
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_EQ(prompter->shown[0].text, "Resourcen file:' D:\\Apps\\Suite\\ResStr\\Other.044' does not exist!");
    EXPECT_EQ(prompter->shown[0].title, "Other /  / Main");
    EXPECT_EQ(prompter->shown[0].style & 16, 16);
}

// Without overrides, the exe name is the test binary's name and the add-in path is its folder.
// GetFso returns the same object on every call.
TEST(Program, NameAndInstallFolderFromTheModuleFile) {
    mp::SetExeNameOverride({});
    mp::SetAddInPathOverride({});
    EXPECT_EQ(mp::GetExeName(), "lib_test_properties");
    EXPECT_EQ(mp::GetAddInPath(), QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
    EXPECT_EQ(&mp::GetFso(), &mp::GetFso()); // one shared object
}

} // namespace

namespace {

// With CommonDocuments empty, all three common-documents paths are empty. GetLayoutPath still
// returns a path, and no Layout or Suite folder appears at the filesystem root.
TEST(NoCommonDocuments, NothingIsCreatedAtTheRoot) {
    testkit::TempDir dir;
    testkit::PlatformSettings settings(dir, "[Folders]\nCommonDocuments=\n");
    mp::SetAddInPathOverride(dir.Path() + "/Suite");
    mp::SetExeNameOverride("Tool");
    EXPECT_EQ(mp::GetComDocsPath(), "");
    EXPECT_EQ(mp::GetComDocsAddInPath(), "");
    EXPECT_EQ(mp::GetComDocsAppPath(), "");
    EXPECT_FALSE(mp::GetLayoutPath().isEmpty());
    EXPECT_FALSE(QDir("/Layout").exists());
    EXPECT_FALSE(QDir("/Suite").exists());
    mp::SetAddInPathOverride({});
    mp::SetExeNameOverride({});
}

// For add-in Tavrel under /opt/Suite/AddIns, the manager's marbrin.cfg in docs/Suite becomes the
// host settings file. DbName and the Machine.xml location then follow it.
TEST(ProgramStart, ManagerConfigBecomesTheHostSettingsFile) {
    testkit::TempDir dir;
    testkit::PlatformSettings settings(dir, "[Folders]\nCommonDocuments=" + dir.Path() + "/docs\n");
    mp::SetAddInPathOverride("/opt/Suite/AddIns/Tavrel");
    dir.WriteAnsi("docs/Suite/marbrin.cfg", "[MARBRIN]\nDbName=/srv/jobs.db\n");
    mp::UseManagerConfigAsHostIniFile();
    EXPECT_EQ(mp::GetHostIniFile(), dir.Path() + "/docs/Suite/marbrin.cfg");
    EXPECT_EQ(mp::GetDbName(), "/srv/jobs.db");
    EXPECT_EQ(mp::GetMachineXmlFile(), dir.Path() + "/docs/Suite/Machine.xml");
    // The overrides are module-wide, so this test clears them itself.
    mp::SetAddInPathOverride({});
    mp::SetHostIniFile({});
}

} // namespace
