// The small-tool folders (settings folder computed, never created) and the
// long reader of the manager's configuration that Zenthal uses.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "platform/testkit/TestKit.h"

namespace {

class SmallToolFolders : public ::testing::Test {
protected:
    SmallToolFolders() : settings(dir, QStringLiteral("[Folders]\nCommonDocuments=") + dir.Path() + QStringLiteral("/Docs\n")) {
        mdlProperties::GetOptions().createSettingsFolder = false;
    }
    ~SmallToolFolders() override {
        mdlProperties::SetAddInPathOverride({});
        mdlProperties::GetOptions().createSettingsFolder = true;
    }
    testkit::TempDir dir;
    testkit::PlatformSettings settings;
};

TEST_F(SmallToolFolders, SettingsFolderMirrorsTheInstallFolderWithoutCreatingIt) {
    const QString docs = dir.Path() + QStringLiteral("/Docs");
    struct Case {
        QString install, settings, manager;
    };
    const QList<Case> cases{
        {"/opt/Marbrin/addins/Zenthal", docs + "/Marbrin/addins/Zenthal", docs + "/Marbrin"},
        {"/opt/Marbrin/AddIns/Tools/Quarnel", docs + "/Marbrin/AddIns/Tools/Quarnel", docs + "/Marbrin"},
        {"/opt/Marbrin/AddIns", docs + "/AddIns", docs + "/AddIns"},
        {"/opt/Tools.Old", docs + "/Tools", docs + "/Tools"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.install.toStdString());
        mdlProperties::SetAddInPathOverride(c.install);
        EXPECT_EQ(QDir::fromNativeSeparators(mdlProperties::GetComDocsAddInPath()), c.settings);
        EXPECT_EQ(QDir::fromNativeSeparators(mdlProperties::GetComDocsAppPath()), c.manager);
        EXPECT_FALSE(QFileInfo::exists(c.settings));
    }
}

TEST(LongIniReader, KeepsLongValuesAndTurnsReturnMarksIntoLineBreaks) {
    testkit::TempDir dir;
    const QString longValue(3000, u'v');
    const QString file = dir.WriteAnsi("marbrin.cfg", "[MARBRIN]\nUserId=a$(return)b$(RETURN)\nLong=" + longValue + "\n");
    EXPECT_EQ(mdlIniFile::ReadIni(file, "MARBRIN", "UserId", mdlIniFile::kLongReturnForm), "a\r\nb\r\n");
    EXPECT_EQ(mdlIniFile::ReadIni(file, "MARBRIN", "Long", mdlIniFile::kLongReturnForm), longValue);
    // the ordinary reader keeps its 600-character buffer and the marks
    EXPECT_EQ(mdlIniFile::ReadIni(file, "MARBRIN", "Long").size(), 599);
    EXPECT_EQ(mdlIniFile::ReadIni(file, "MARBRIN", "UserId"), "a$(return)b$(RETURN)");
}

} // namespace

namespace {

TEST_F(SmallToolFolders, NumberedTextsResolveEscapesAndPlaceholders) {
    mdlProperties::SetAddInPathOverride(dir.Path() + "/inst/Marbrin/AddIns/Mobrelle");
    mdlProperties::SetExeNameOverride("Mobrelle");
    dir.WriteAnsi("Docs/Marbrin/AddIns/Mobrelle/Mobrelle.ini",
                  "[044]\n1=Line%rTwo%TTab\n2=%1 and %1, not %2\n3=%2-%1-%10\n4=" + QString(300, u'x') + "\n");
    mdlIniFile::SetTextLanguage("044");
    EXPECT_EQ(QDir::fromNativeSeparators(mdlIniFile::GetDefaultIniFile()),
              dir.Path() + "/Docs/Marbrin/AddIns/Mobrelle/Mobrelle.ini");
    EXPECT_EQ(mdlIniFile::ReadIniText(1), "Line\r\nTwo\tTab");
    EXPECT_EQ(mdlIniFile::ReadIniText(2, {"v"}), "v and v, not %2");
    // one pass: a value is never read for placeholders again
    EXPECT_EQ(mdlIniFile::ReadIniText(3, {"%2", "b"}), "b-%2-%10");
    EXPECT_EQ(mdlIniFile::ReadIniText(4).size(), 254);
    EXPECT_EQ(mdlIniFile::ReadIniText(99), "");
    mdlIniFile::SetTextLanguage("049"); // no such section: empty texts
    EXPECT_EQ(mdlIniFile::ReadIniText(1), "");
    // written as they stand, no quotes added
    ASSERT_TRUE(mdlIniFile::WriteIniUnquoted(mdlIniFile::GetDefaultIniFile(), "Config", "DSN", "\"Parts\""));
    EXPECT_TRUE(testkit::ReadAnsi(mdlIniFile::GetDefaultIniFile()).contains("DSN=\"Parts\"\r\n"));
    mdlProperties::SetExeNameOverride({});
    mdlIniFile::SetTextLanguage({});
}

} // namespace
