// Zenthal against a private installation: a documents folder with the
// manager's marbrin.cfg, Layout, LayoutBackup and ResLayout folders.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "lib/clsFso.h"
#include "lib/mdlProperties.h"
#include "platform/testkit/TestKit.h"
#include "utilities/zenthal/Zenthal.h"
#include "platform/testkit/BuildPaths.h"

namespace {

class Zenthal : public ::testing::Test {
protected:
    // The documents folder on drive D:, so messages show suite paths.
    Zenthal()
        : settings(dir, QStringLiteral("[Drives]\nD=") + dir.Path() + QStringLiteral("\nE=") + dir.Mkdir("E") +
                            QStringLiteral("\n[Folders]\nCommonDocuments=D:\\Docs\n")) {
        mdlProperties::GetOptions().createSettingsFolder = false;
        mdlProperties::SetAddInPathOverride(dir.Path() + QStringLiteral("/inst/Marbrin/AddIns/Zenthal"));
        docs = dir.Mkdir(QStringLiteral("Docs/Marbrin"));
        dir.WriteAnsi(QStringLiteral("Docs/Marbrin/marbrin.cfg"), QStringLiteral("[MARBRIN]\nUserId=bob\n"));
        dir.Mkdir(QStringLiteral("Docs/Marbrin/Layout"));
        dir.Mkdir(QStringLiteral("Docs/Marbrin/ResLayout"));
    }
    ~Zenthal() override {
        mdlProperties::SetAddInPathOverride({});
        mdlProperties::GetOptions().createSettingsFolder = true;
    }
    QString Put(const QString& rel, const QByteArray& bytes = "x") {
        return dir.Write(QStringLiteral("Docs/Marbrin/") + rel, bytes);
    }
    QString P(const QString& rel) const { return docs + u'/' + rel; }
    QStringList Names(const QString& rel) const { return QDir(P(rel)).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // A reference layout whose last-write time is a known whole second.
    QDateTime Reference(const QString& name, const QDateTime& local) {
        const QString f = Put(QStringLiteral("ResLayout/") + name, "ref");
        mdlProperties::GetFso().SetFileDate(f, 4, local);
        return local;
    }
    QDateTime Created(const QString& rel) const { return mdlProperties::GetFso().FileDate(P(rel), 1); }
    int Run(const QString& line) { return zenthal::Run(line); }

    testkit::TempDir dir;
    testkit::PlatformSettings settings;
    testkit::ScriptedPrompterScope prompter;
    QString docs;
};

TEST(ZenthalSwitches, ParsesLikeTheCommandLineOfTheProgram) {
    const auto sw = zenthal::ParseSwitches(QStringLiteral("  /D C:\\Back Up /S /d second /rAllUsers/ /"));
    EXPECT_EQ(sw.value("d"), "c:\\back up"); // first value stays, lower-cased
    EXPECT_EQ(sw.value("s"), "s");
    EXPECT_TRUE(sw.contains("rallusers"));
    EXPECT_EQ(sw.size(), 3);
    EXPECT_EQ(zenthal::ParseSwitches("/d").value("d"), "d");
    EXPECT_TRUE(zenthal::ParseSwitches("   ").isEmpty());
}

TEST_F(Zenthal, SaveReplacesTheUsersBackupAndStampsFromTheStore) {
    Put("Layout/bob_Tavrel.ini", "new tavrel");
    Put("Layout/BOB_Dornik.xml", "dornik");
    Put("Layout/bob_a_b_Kivrano.dsl", "bars");
    Put("Layout/bob_notes.txt");       // other extension
    Put("Layout/alice_Tavrel.ini");    // other user
    Put("Layout/sub/bob_Deep.ini");    // sub folder
    Put("LayoutBackup/bob_Old.ini");   // the user's old backup
    Put("LayoutBackup/alice_Old.ini"); // another user's backup
    const QDateTime t1 = Reference("Tavrel.ini", QDateTime(QDate(2020, 3, 4), QTime(5, 6, 7)));
    const QDateTime t2 = Reference("Kivrano.dsl", QDateTime(QDate(2019, 1, 2), QTime(3, 4, 5)));

    EXPECT_EQ(Run("/s"), 0);
    EXPECT_TRUE(prompter->shown.isEmpty());
    EXPECT_EQ(Names("LayoutBackup"), QStringList({"BOB_Dornik.xml", "alice_Old.ini", "bob_Tavrel.ini", "bob_a_b_Kivrano.dsl"}));
    EXPECT_EQ(testkit::ReadAll(P("LayoutBackup/bob_Tavrel.ini")), "new tavrel");
    EXPECT_EQ(Created("LayoutBackup/bob_Tavrel.ini"), t1);
    EXPECT_EQ(Created("LayoutBackup/bob_a_b_Kivrano.dsl"), t2); // base name after the last "_"
    // the layout folder is untouched
    EXPECT_EQ(Names("Layout").size(), 5);
}

TEST_F(Zenthal, OnlyTheFirstActionRunsAndSwitchCaseDoesNotMatter) {
    Put("Layout/bob_Tavrel.ini", "layout");
    Put("LayoutBackup/bob_Tavrel.ini", "backup");
    EXPECT_EQ(Run("/R /S"), 0); // save wins over restore
    EXPECT_EQ(testkit::ReadAll(P("LayoutBackup/bob_Tavrel.ini")), "layout");
    EXPECT_EQ(testkit::ReadAll(P("Layout/bob_Tavrel.ini")), "layout");
}

TEST_F(Zenthal, RestoreBringsBackTheBackupAndDropsOnlyUnreplacedFiles) {
    Put("Layout/bob_Tavrel.ini", "changed");
    Put("Layout/bob_Extra.xml", "extra");
    Put("Layout/alice_Tavrel.ini", "alice");
    Put("LayoutBackup/bob_Tavrel.ini", "saved");
    EXPECT_EQ(Run("/r"), 0);
    EXPECT_EQ(Names("Layout"), QStringList({"alice_Tavrel.ini", "bob_Tavrel.ini"}));
    EXPECT_EQ(testkit::ReadAll(P("Layout/bob_Tavrel.ini")), "saved");
}

TEST_F(Zenthal, SharedSetIsMadeAndGivenBackUnderTheUsersName) {
    Put("Layout/bob_Tavrel.ini", "mine");
    Put("LayoutBackup/AllUsers_Stale.ini", "stale");
    const QDateTime t = Reference("Tavrel.ini", QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10)));
    EXPECT_EQ(Run("/sAllUsers"), 0);
    EXPECT_EQ(Names("LayoutBackup"), QStringList({"AllUsers_Tavrel.ini"}));
    EXPECT_EQ(Created("LayoutBackup/AllUsers_Tavrel.ini"), t);

    QFile::remove(P("Layout/bob_Tavrel.ini"));
    Put("Layout/bob_Gone.ini");
    EXPECT_EQ(Run("/rAllUsers"), 0);
    EXPECT_EQ(Names("Layout"), QStringList({"bob_Tavrel.ini"}));
    EXPECT_EQ(testkit::ReadAll(P("Layout/bob_Tavrel.ini")), "mine");
    EXPECT_EQ(Created("Layout/bob_Tavrel.ini"), t);
}

TEST_F(Zenthal, BackupFolderFromTheSwitchIsCreated) {
    Put("Layout/bob_Tavrel.ini", "mine");
    // values cannot hold "/" and are lower-cased: a drive of the suite's form
    EXPECT_EQ(Run(QStringLiteral("/s /d \"E:\\Far\\Away\"")), 0);
    EXPECT_TRUE(QFileInfo::exists(dir.File("E/far/away/bob_Tavrel.ini")));
}

TEST_F(Zenthal, SilentWithoutSwitchOrConfiguration) {
    Put("Layout/bob_Tavrel.ini");
    EXPECT_EQ(Run(""), 0);
    EXPECT_FALSE(QFileInfo::exists(P("LayoutBackup")));
    QFile::remove(P("marbrin.cfg"));
    EXPECT_EQ(Run("/s"), 0);
    EXPECT_FALSE(QFileInfo::exists(P("LayoutBackup")));
    EXPECT_TRUE(prompter->shown.isEmpty());
}

TEST_F(Zenthal, FailuresShowTheBoxAndLoseNoUserFile) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString line;
        QString survivor; // a user file that must still be there
        QString says;     // the box's text
    };
    const QList<Case> cases{
        {"restore without a backup folder", [] {}, "/r", "Layout/bob_Tavrel.ini",
         "76\r\nPath not found: D:\\Docs\\Marbrin\\LayoutBackup"},
        {"restore over a read-only layout file",
         [this] {
             Put("LayoutBackup/bob_Tavrel.ini", "saved");
             QFile::setPermissions(P("Layout/bob_Other.ini"), QFileDevice::ReadOwner);
         },
         "/r", "Layout/bob_Tavrel.ini", "70\r\nPermission denied: D:\\Docs\\Marbrin\\Layout\\bob_Other.ini"},
        {"give the shared set without a backup folder", [] {}, "/rAllUsers", "Layout/bob_Tavrel.ini",
         "76\r\nPath not found: D:\\Docs\\Marbrin\\LayoutBackup"},
        {"relative backup folder", [] {}, "/s /d relative\\back", "Layout/bob_Tavrel.ini",
         "76\r\nPath not found: relative\\back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(P("LayoutBackup")).removeRecursively();
        QDir(P("Layout")).removeRecursively();
        Put("Layout/bob_Tavrel.ini", "mine");
        Put("Layout/bob_Other.ini", "other");
        c.arrange();
        prompter->shown.clear();
        prompter->QueueMsgBox(1);
        EXPECT_EQ(Run(c.line), 1);
        ASSERT_EQ(prompter->shown.size(), 1);
        EXPECT_EQ(prompter->shown[0].title, "Zenthal / Zenthal / Main");
        EXPECT_EQ(prompter->shown[0].text, c.says);
        EXPECT_EQ(prompter->shown[0].style & 16, 16);
        EXPECT_EQ(testkit::ReadAll(P(c.survivor)), "mine");
        EXPECT_EQ(testkit::ReadAll(P("Layout/bob_Other.ini")), "other");
        QFile::setPermissions(P("Layout/bob_Other.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

TEST_F(Zenthal, UserIdCannotLeaveTheLayoutFolder) {
    dir.WriteAnsi(QStringLiteral("Docs/Marbrin/marbrin.cfg"), QStringLiteral("[MARBRIN]\nUserId=../x\n"));
    Put("LayoutBackup/AllUsers_Tavrel.ini", "shared");
    EXPECT_EQ(Run("/rAllUsers"), 0);
    EXPECT_FALSE(QFileInfo::exists(P("x_Tavrel.ini")));
    ASSERT_EQ(Names("Layout").size(), 1);
    EXPECT_FALSE(Names("Layout")[0].contains(u'/'));
}

TEST_F(Zenthal, TheProgramSavesFromItsInstallFolder) {
    // installed as bin/AddIns/Zenthal: the manager documents are <docs>/bin
    dir.WriteAnsi(QStringLiteral("Docs/bin/marbrin.cfg"), QStringLiteral("[MARBRIN]\nUserId=bob\n"));
    dir.Write(QStringLiteral("Docs/bin/Layout/bob_Tavrel.ini"), "layout");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NCSUITE_PLATFORM", settings.File());
    p.setProcessEnvironment(env);
    p.start(testkit::Built(ZENTHAL_EXE), {"/s"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(testkit::ReadAll(dir.File("Docs/bin/LayoutBackup/bob_Tavrel.ini")), "layout");
}

} // namespace
