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
