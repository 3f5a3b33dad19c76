// The pieces of the import add-ins kept in the library: their own settings
// file, picture and language files, the four-macro path expander, bit tests,
// array items, folder creation for a file path and the file-open dialog.
#include <gtest/gtest.h>

#include <QDir>

#include "lib/mdlComDlg32.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPropertiesAddIn.h"
#include "lib/mdlPublicAddIn.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/Prompter.h"
#include "platform/testkit/TestKit.h"

class AddInShared : public ::testing::Test {
protected:
    testkit::TempDir dir;
    QString c = dir.Mkdir("c");
    QString d = dir.Mkdir("d");
    // Drives C: and D: map to temporary folders, and the special folders and SystemDrive are
    // fixed, so expected paths do not depend on the machine that runs the tests.
    testkit::PlatformSettings settings{dir, "[Drives]\nC=" + c + "\nD=" + d +
                                                "\n[Folders]\nCommonDocuments=C:\\Docs\nProgramFiles=C:\\Programs\n"
                                                "CommonAppData=C:\\Data\n[Environment]\nSystemDrive=X:\n"};
    void SetUp() override {
        mdlProperties::SetExeNameOverride("Dornik");
        mdlProperties::SetAddInPathOverride("C:\\Shop\\AddIns\\Dornik");
        mdlProperties::GetOptions() = mdlProperties::Options();
        mdlProperties::SetIniFile({});
        // Country=49 here matches the Dornik.049.dlr name that the language-file test expects to
        // be chosen.
        dir.WriteAnsi("c/cfg/host.ini", "[MARBRIN]\nCountry=49\n");
        mdlProperties::SetHostIniFile("C:\\cfg\\host.ini");
    }
    // These globals outlive the test, so each one is put back to its default.
    void TearDown() override {
        mdlProperties::SetIniFile({});
        mdlProperties::SetHostIniFile({});
        mdlProperties::SetExeNameOverride({});
        mdlProperties::SetAddInPathOverride({});
        mdlProperties::GetOptions() = mdlProperties::Options();
    }
};

TEST(IsBitSet, PowersOfTwoOnlyAndTheFormForBadArguments) {
    struct Case {
        int32_t value, flag;
        bool expected;
    };
    // Each row is value, flag, expected: 12 holds the bits 8 and 4, so 4 and 8 give true and 2
    // gives false; the last two rows probe the top bit below the sign bit.
    const Case cases[] = {{12, 4, true},
                          {12, 2, false},
                          {12, 6, false},
                          {0, 1, false},
                          {1, 1, true},
                          {12, 8, true},
                          {0x7FFFFFFF, 0x40000000, true},
                          {0x3FFFFFFF, 0x40000000, false}};
    for (const Case& k : cases) EXPECT_EQ(mdlPublic::IsBitSet(k.value, k.flag), k.expected) << k.value << " " << k.flag;
    // A zero flag or a negative value raises error 5 by default; with BitArgs::False the call
    // returns false instead.
    EXPECT_EQ(testkit::ErrorOf([] { mdlPublic::IsBitSet(12, 0); }), 5);
    EXPECT_EQ(testkit::ErrorOf([] { mdlPublic::IsBitSet(-4, 4); }), 5);
    EXPECT_FALSE(mdlPublic::IsBitSet(12, -4, mdlPublic::BitArgs::False));
    EXPECT_FALSE(mdlPublic::IsBitSet(-4, 4, mdlPublic::BitArgs::False));
    EXPECT_DOUBLE_EQ(mdlPublic::Log2(8), 3);
    EXPECT_EQ(testkit::ErrorOf([] { mdlPublic::Log2(0); }), 5);
}

TEST(ArrayItem, ElementsAsTextAndEmptyOutsideTheArray) {
    // NewArray(0, 2) gives indexes 0 and 1; ArrayItem returns empty text for an index outside them
    // and for a value that is not an array.
    rt::Variant a = rt::Variant::NewArray(0, 2);
    a.RawArray()->At(0) = QString("a");
    a.RawArray()->At(1) = QString("b");
    EXPECT_EQ(mdlPublic::ArrayItem(a, 1), "b");
    EXPECT_EQ(mdlPublic::ArrayItem(a, 2), "");
    EXPECT_EQ(mdlPublic::ArrayItem(a, -1), "");
    EXPECT_EQ(mdlPublic::ArrayItem(QString("a"), 0), "");
}

TEST_F(AddInShared, OwnSettingsFileDefaultsToTheSettingsFolderUntilSet) {
    // The default is the add-in's settings folder plus the program name, and setting an empty name
    // brings the default back.
    const QString dflt = mdlProperties::GetComDocsAddInPath() + "\\Dornik.ini";
    EXPECT_EQ(mdlProperties::GetIniFile(), dflt);
    EXPECT_TRUE(dflt.endsWith("Shop\\AddIns\\Dornik\\Dornik.ini")) << dflt.toStdString();
    mdlProperties::SetIniFile("D:\\x.ini");
    EXPECT_EQ(mdlProperties::GetIniFile(), "D:\\x.ini");
    mdlProperties::SetIniFile("");
    EXPECT_EQ(mdlProperties::GetIniFile(), dflt);
    EXPECT_EQ(mdlProperties::GetResPicPath(), "C:\\Shop\\AddIns\\Dornik\\ResPic\\");
}

TEST_F(AddInShared, LanguageFileOfTheCountryElse044ElseNone) {
    // With no language file the result is empty; the 044 file is taken once it exists, and the 049
    // file wins when both exist.
    EXPECT_EQ(mdlProperties::GetDlrFile(), "");
    dir.Write("c/Shop/AddIns/Dornik/ResStr/Dornik.044.dlr", "");
    EXPECT_EQ(mdlProperties::GetDlrFile(), mdlProperties::GetResStrPath() + "Dornik.044.dlr");
    dir.Write("c/Shop/AddIns/Dornik/ResStr/Dornik.049.dlr", "");
    EXPECT_EQ(mdlProperties::GetDlrFile(), mdlProperties::GetResStrPath() + "Dornik.049.dlr");
}

TEST_F(AddInShared, FourPathMacrosAsTheDeliverablesExpander) {
    // After UseFourPathMacros only four macros expand, in any letter case; $(ComAppDataPath) stays
    // as written until the options are reset.
    mdlProperties::UseFourPathMacros();
    EXPECT_EQ(mdlProperties::ExpandPathMacros("$(comdocspath)\\Erp"), mdlProperties::GetComDocsPath() + "\\Erp");
    EXPECT_EQ(mdlProperties::ExpandPathMacros("$(ComAppDataPath)\\x"), "$(ComAppDataPath)\\x");
    EXPECT_EQ(mdlProperties::ExpandPathMacros("$(AppPath)|$(PFPATH)|$(ComDocsAppPath)"),
              mdlProperties::GetAppPath() + "|" + mdlProperties::GetPfPath() + "|" + mdlProperties::GetComDocsAppPath());
    mdlProperties::GetOptions() = mdlProperties::Options();
    EXPECT_NE(mdlProperties::ExpandPathMacros("$(ComAppDataPath)"), "$(ComAppDataPath)");
}

TEST_F(AddInShared, CreatePathMakesTheFoldersOfAFilePath) {
    struct Case {
        const char* path;
        QStringList made, notMade;
    };
    // Only folders are made: drawing.tif and Order.5 do not appear, while the quoted path makes
    // its New folder.
    const Case cases[] = {
        {"C:\\Jobs\\A1\\drawing.tif", {"c/Jobs", "c/Jobs/A1"}, {"c/Jobs/A1/drawing.tif"}},
        {"\"C:\\Quoted\\New\"", {"c/Quoted/New"}, {}},
        {"C:\\Orders\\Order.5", {"c/Orders"}, {"c/Orders/Order.5"}},
    };
    for (const Case& k : cases) {
        EXPECT_TRUE(mdlPublic::CreatePath(k.path)) << k.path;
        for (const QString& m : k.made) EXPECT_TRUE(QDir(dir.File(m)).exists()) << m.toStdString();
        for (const QString& m : k.notMade) EXPECT_FALSE(QFileInfo::exists(dir.File(m))) << m.toStdString();
    }
    EXPECT_FALSE(mdlPublic::CreatePath(""));
}

TEST(ComDlg32ShowOpen, ChosenFileOrEmptyOnCancel) {
    // The scripted prompter answers each OpenFile request from a queue, where empty text acts as
    // Cancel, and it records the title and filter shown.
    testkit::ScriptedPrompterScope p;
    p->QueueText("OpenFile", "");
    EXPECT_EQ(mdlComDlg32::ComDlg32ShowOpen("Open", "Ini (*.ini)|*.ini", "", "D:\\a.ini", "ini", 0), "");
    p->QueueText("OpenFile", "D:\\b.ini");
    EXPECT_EQ(mdlComDlg32::ComDlg32ShowOpen("Open", "Ini (*.ini)|*.ini", "", "", "ini", 512), "D:\\b.ini");
    EXPECT_EQ(p->shown[0].title, "Open");
    EXPECT_EQ(p->shown[0].filter, "Ini (*.ini)|*.ini");
}
