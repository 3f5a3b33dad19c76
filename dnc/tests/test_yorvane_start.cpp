// Yorvane's start-up: command line, single instance, resource and help
// files, the marbrin.cfg getters and its path macros.
#include "DncFixture.h"
#include "dnc/Yorvane/YorvaneMain.h"
#include "dnc/Yorvane/frmMain.h"
#include "lib/ExitCodes.h"
#include "lib/mdlIniFile.h"
#include "platform/fs/Platform.h"
#include "platform/process/Process.h"
#include "platform/testkit/BuildPaths.h"

using namespace yorvane;

// Switch names are lower-cased and the first of a repeated one wins; a switch with no value is
// dropped, a value ends at the next "/" (so "D:/Nc/a.nc" gives "D:"), blanks around values go and
// quotes stay.
TEST(YorvaneCommandLine, SwitchesAreCutAtSlashesAndTheFirstWins) {
    struct Case {
        const char* line;
        QMap<QString, QString> want;
    } cases[] = {
        {"/fn 100234 /f D:\\Nc\\100234.nc", {{"fn", "100234"}, {"f", "D:\\Nc\\100234.nc"}}},
        {"/FN 12 /Fn 13", {{"fn", "12"}}},
        {"/fn /f D:\\Nc\\a.nc", {{"f", "D:\\Nc\\a.nc"}}},
        {"/fn 12 /f D:/Nc/a.nc", {{"fn", "12"}, {"f", "D:"}}},
        {"  /fn   \"A 1\"  ", {{"fn", "\"A 1\""}}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadCommandLine(QString::fromUtf8(c.line)), c.want) << c.line;
}

class YorvaneStart : public DncFixture {
protected:
    void SetUp() override { Install(QStringLiteral("Yorvane")); }
    // After every test the form Main made is unloaded and deleted, when there is one, and
    // EndProgram runs either way.
    void TearDown() override {
        if (Program().form) {
            Program().form->Unload();
            delete Program().form;
        }
        EndProgram();
        DncFixture::TearDown();
    }
    void SetCfg(const QString& key, const QString& value) {
        mdlIniFile::WriteIni(GetCfgFile(), QStringLiteral("MARBRIN"), key, value);
    }
};

TEST_F(YorvaneStart, MainShowsTheWindowOnlyForAJob) {
    // Without /fn, or with an empty /fn, Main refuses with exitUsage and makes no form.
    EXPECT_FALSE(Main(QStringLiteral("/f D:\\Nc\\a.nc")));
    EXPECT_EQ(Program().form, nullptr);
    EXPECT_EQ(Program().exitCode, lib::exitUsage);
    EXPECT_FALSE(Main(QStringLiteral("/fn")));
    EXPECT_EQ(Program().exitCode, lib::exitUsage);

    // "/f $(FILES(1))" keeps the f switch, but its value reads as empty.
    ASSERT_TRUE(Main(QStringLiteral("/fn 12 /f $(FILES(1))")));
    ASSERT_NE(Program().form, nullptr);
    EXPECT_EQ(Switch(QStringLiteral("fn")), QStringLiteral("12"));
    EXPECT_TRUE(Program().switches.contains(QStringLiteral("f")));
    EXPECT_EQ(Switch(QStringLiteral("f")), QString());
    EXPECT_TRUE(Program().settingsFile.endsWith(QStringLiteral("Yorvane.ini")));
    EXPECT_EQ(Program().form->Caption(), QStringLiteral("Yorvane - send job 12 to a machine"));
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(u'\n').toStdString();
}

TEST_F(YorvaneStart, ASecondInstanceEndsSilently) {
    // The test process holds the "Yorvane" instance, so the child exits with exitRunning and
    // writes no bracketed message.
    proc::SingleInstance first(QStringLiteral("Yorvane"));
    ASSERT_TRUE(first.Acquire());
    Run r = Start(testkit::Built(YORVANE_EXE), {QStringLiteral("/fn"), QStringLiteral("A100")});
    EXPECT_EQ(r.code, lib::exitRunning);
    EXPECT_TRUE(r.err.trimmed().isEmpty() || !r.err.contains(u'[')) << r.err.toStdString();
    // in this process too
    EXPECT_FALSE(Main(QStringLiteral("/fn A100")));
    EXPECT_EQ(Program().form, nullptr);
    EXPECT_EQ(Program().exitCode, lib::exitRunning);
}

TEST_F(YorvaneStart, AMissingResourceFileEndsWithItsMessage) {
    const QString empty = dir.Mkdir(QStringLiteral("bin/AddIns/Yorvane"));
    mdlProperties::SetAddInPathOverride(empty);
    (*prompter)->QueueMsgBox(rt::vbOK);
    // Main stops before making a form, with exitMissing and one critical, system-modal box naming
    // the missing Yorvane.044.
    EXPECT_FALSE(Main(QStringLiteral("/fn A100")));
    EXPECT_EQ(Program().form, nullptr);
    EXPECT_EQ(Program().exitCode, lib::exitMissing);
    ASSERT_EQ((*prompter)->shown.size(), 1);
    const auto& box = (*prompter)->shown[0];
    EXPECT_EQ(box.text, QStringLiteral("Resourcen file:' ") + empty + QStringLiteral("/Yorvane.044' does not exist!"));
    EXPECT_EQ(box.title, QStringLiteral("Yorvane / Yorvane / Main"));
    EXPECT_EQ(box.style & (rt::vbCritical | rt::vbSystemModal), rt::vbCritical | rt::vbSystemModal);
    // the next start may run: the instance was given up
    proc::SingleInstance again(QStringLiteral("Yorvane"));
    EXPECT_TRUE(again.Acquire());
}

TEST_F(YorvaneStart, CountryPicksTheResourceAndHelpFiles) {
    const QString folder = ProgramFolder(QStringLiteral("Yorvane"));
    struct Case {
        const char* country;
        const char* code;
        const char* resource;
    } cases[] = {
        {"44", "044", "Yorvane.044"},
        {"49", "049", "Yorvane.044"},
        {"", "", "Yorvane.044"},
        {"de", "de", "Yorvane.044"},
    };
    // Two-digit countries are padded to three and other values pass unchanged, while the resource
    // and help files stay the 044 ones in every case.
    for (const Case& c : cases) {
        SetCfg(QStringLiteral("Country"), QString::fromUtf8(c.country));
        EXPECT_EQ(GetCountryCode(), QString::fromUtf8(c.code)) << c.country;
        EXPECT_EQ(GetResourceFile(), folder + u'/' + QString::fromUtf8(c.resource)) << c.country;
        EXPECT_EQ(GetHelpFile(), folder + QStringLiteral("/Yorvane_044.chm")) << c.country;
    }
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(YorvaneStart, GettersReadMarbrinCfgEachTime) {
    // Each call reads the value written just before it: empty gives -1, "2.5" gives 2 and "512
    // rows" its leading 512.
    SetCfg(QStringLiteral("SubFolderCount"), QString());
    EXPECT_EQ(GetSubFolderCount(), -1);
    SetCfg(QStringLiteral("SubFolderCount"), QStringLiteral("0"));
    EXPECT_EQ(GetSubFolderCount(), 0);
    SetCfg(QStringLiteral("SubFolderCount"), QStringLiteral("2.5"));
    EXPECT_EQ(GetSubFolderCount(), 2);
    SetCfg(QStringLiteral("OpenRecordsetOptions"), QStringLiteral("512 rows"));
    EXPECT_EQ(GetOpenRecordsetOptions(), 512);
    EXPECT_EQ(GetDbNameCurrent(), QStringLiteral("D:\\Marbrin\\Jobs.mdb"));
}

TEST_F(YorvaneStart, PathMacrosIncludeTempAndWinDirInAnyCase) {
    const QString temp = fs::Environ(QStringLiteral("Temp"));
    ASSERT_FALSE(temp.isEmpty());
    // Macros match in any case, so "$(temp)" and "$(TEMP)" both expand; an unknown macro stays as
    // written.
    EXPECT_EQ(ExpandPathMacros(QStringLiteral("$(temp)\\x;$(TEMP)")), temp + QStringLiteral("\\x;") + temp);
    EXPECT_EQ(ExpandPathMacros(QStringLiteral("$(WinDir)\\a")), fs::Environ(QStringLiteral("WinDir")) + QStringLiteral("\\a"));
    EXPECT_EQ(ExpandPathMacros(QStringLiteral("$(ComDocsAppPath)")), mdlProperties::GetComDocsAppPath());
    EXPECT_EQ(ExpandPathMacros(QStringLiteral("$(Other)")), QStringLiteral("$(Other)"));
}
