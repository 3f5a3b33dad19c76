// The programs' start-up checks and their variables, the layout reset and
// the help key, on a temporary installation.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QThread>

#include "lib/mdlHelp.h"
#include "lib/mdlMain.h"
#include "lib/mdlProperties.h"
#include "platform/fs/Files.h"
#include "platform/rt/App.h"
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"
#include "platform/ui/Form.h"

namespace mp = mdlProperties;

namespace {

// Program D:\Programs\Marbrin\AddIns\Tavrel; common documents C:\Docs, so
// its settings folder is C:\Docs\Marbrin\AddIns\Tavrel.
class Checks : public ::testing::Test {
protected:
    testkit::TempDir dir;
    QString c = dir.Mkdir("c");
    QString d = dir.Mkdir("d");
    // Drive letters map onto the temporary folders, so the install and settings paths below
    // resolve there.
    testkit::PlatformSettings settings{dir, "[Drives]\nC=" + c + "\nD=" + d + "\n[Folders]\nCommonDocuments=C:\\Docs\n"};
    // The scripted prompter records each message box instead of showing it; expectBox reads those
    // records and then clears them.
    testkit::ScriptedPrompterScope prompter;
    const QString install = "D:\\Programs\\Marbrin\\AddIns\\Tavrel";
    const QString settingsFolder = "C:\\Docs\\Marbrin\\AddIns\\Tavrel";

    void SetUp() override {
        mp::SetAddInPathOverride(install);
        mp::SetExeNameOverride("Tavrel");
        // Layout options are switched off and the start-up check results cleared before each test;
        // TearDown restores default Options and clears the results again, so file names found by
        // one test are not seen by the next.
        mp::GetOptions().layoutUserPrefix = false;
        mp::GetOptions().createLayoutFolder = false;
        mp::ResetStartUpChecks();
    }
    void TearDown() override {
        mp::SetAddInPathOverride({});
        mp::SetExeNameOverride({});
        mp::GetOptions() = mp::Options();
        mp::ResetStartUpChecks();
    }
    void ini(const QString& text) { dir.WriteAnsi("c/Docs/Marbrin/AddIns/Tavrel/Tavrel.ini", text); }
    void installFile(const QString& rel) { dir.Write("d/Programs/Marbrin/AddIns/Tavrel/" + rel, "x"); }
    // Asserts that exactly one box was shown with this text. The title must hold the exe name, an
    // empty middle part and Main. The bits under mask 0xF0 must equal vbCritical, and it must not
    // be system-modal. Both records are then emptied, so the next check starts from none.
    void expectBox(const QString& text) {
        ASSERT_EQ(prompter->shown.size(), 1);
        EXPECT_EQ(prompter->shown[0].text, text);
        EXPECT_EQ(prompter->shown[0].title, "Tavrel /  / Main");
        EXPECT_EQ(prompter->shown[0].style & 0xF0, rt::vbCritical);
        EXPECT_EQ(prompter->shown[0].style & rt::vbSystemModal, 0);
        prompter->shown.clear();
        prompter->unexpected.clear();
    }
};

TEST_F(Checks, MissingSettingsFileOrCountryEndsWithTheFixedTexts) {
    // With no settings file the check fails and IniFile stays empty.
    EXPECT_FALSE(mp::CheckIniFile());
    expectBox("Ini file:' " + settingsFolder + "\\Tavrel.ini' does not exist!");
    EXPECT_EQ(mp::IniFile(), "");
    EXPECT_TRUE(fs::FolderExists(settingsFolder)); // created on the way, the check then fails with its message

    // An empty country, one of blanks only, and a Country key under another section all count as
    // missing, and each gives the same fixed message whatever the value was.
    for (const char* text : {"[Tavrel]\nCountry=\n", "[Tavrel]\nCountry=   \n", "[Other]\nCountry=44\n"}) {
        ini(text);
        ASSERT_TRUE(mp::CheckIniFile());
        EXPECT_EQ(mp::IniFile(), settingsFolder + "\\Tavrel.ini");
        EXPECT_FALSE(mp::CheckCountryCode()) << text;
        expectBox("Country code:' ' does not exist!");
        EXPECT_EQ(mp::CountryCode(), "");
    }
}

TEST_F(Checks, CountryPicksTheFilesWithFallBacks) {
    struct Case {
        const char* country;
        const char* code;
    };
    // Worked cases: " 44 " is trimmed and padded to three digits as 044, 1 becomes 001, 44.6
    // rounds to 045, and text that is not a number gives 000.
    for (const Case& k : {Case{" 44 ", "044"}, Case{"49", "049"}, Case{"1", "001"}, Case{"44.6", "045"}, Case{"x/../", "000"}}) {
        ini(QString("[Tavrel]\nCountry=") + k.country + "\n");
        ASSERT_TRUE(mp::CheckIniFile());
        ASSERT_TRUE(mp::CheckCountryCode());
        EXPECT_EQ(mp::CountryCode(), k.code) << k.country;
    }

    // only the 044 files: resource and help files fall back, the language file does not
    ini("[Tavrel]\nCountry=49\n");
    // The country is 49 but only 044 files are installed, so each check below must settle on the
    // 044 file without showing a box.
    ASSERT_TRUE(mp::CheckIniFile() && mp::CheckCountryCode());
    installFile("ResStr/Tavrel.044");
    installFile("ResHelp/Tavrel_044.chm");
    installFile("ResStr/Tavrel.044.dlr");
    installFile("ResPic/tb_24x24.bmp");
    EXPECT_TRUE(mp::CheckResourceFile());
    EXPECT_EQ(mp::ResourceFile(), install + "\\ResStr\\Tavrel.044");
    EXPECT_TRUE(mp::CheckHelpFile());
    EXPECT_EQ(mp::HelpFile(), install + "\\ResHelp\\Tavrel_044.chm");
    // CheckHelpFile also hands the help file it found to the application object.
    EXPECT_EQ(rt::App().helpFile, mp::HelpFile());
    EXPECT_TRUE(mp::CheckPictureFile());
    EXPECT_EQ(mp::PictureFile(), install + "\\ResPic\\tb_24x24.bmp");
    // CheckDlrFile returns true with an empty name, so a missing language file is not an error and
    // shows no box.
    EXPECT_TRUE(mp::CheckDlrFile());
    EXPECT_EQ(mp::DlrFile(), "");
    EXPECT_TRUE(prompter->shown.isEmpty());

    // the country's own files win
    installFile("ResStr/Tavrel.049");
    installFile("ResHelp/Tavrel_049.chm");
    installFile("ResStr/Tavrel.049.dlr");
    // Running the checks again replaces the earlier results with the 049 files.
    EXPECT_TRUE(mp::CheckResourceFile() && mp::CheckHelpFile() && mp::CheckDlrFile());
    EXPECT_EQ(mp::ResourceFile(), install + "\\ResStr\\Tavrel.049");
    EXPECT_EQ(mp::HelpFile(), install + "\\ResHelp\\Tavrel_049.chm");
    EXPECT_EQ(mp::DlrFile(), install + "\\ResStr\\Tavrel.049.dlr");

    // The programs file lives in the settings folder, not in the install folder.
    EXPECT_TRUE(mp::InitProgramsFile());
    EXPECT_EQ(mp::ProgramsFile(), settingsFolder + "\\Progams.xml");
}

TEST_F(Checks, MissingInstallFilesNameTheFallBackFile) {
    ini("[Tavrel]\nCountry=49\n");
    ASSERT_TRUE(mp::CheckIniFile() && mp::CheckCountryCode());
    // Each failure message names the 044 fallback path rather than the country's own 049 path, and
    // leaves its file name empty.
    EXPECT_FALSE(mp::CheckResourceFile());
    expectBox("Resourcen file:' " + install + "\\ResStr\\Tavrel.044' does not exist!");
    EXPECT_EQ(mp::ResourceFile(), "");
    EXPECT_FALSE(mp::CheckHelpFile());
    expectBox("Helpfile:' " + install + "\\ResHelp\\Tavrel_044.chm' does not exist!");
    // A failed help check also leaves the application's help file empty.
    EXPECT_EQ(rt::App().helpFile, "");
    EXPECT_FALSE(mp::CheckPictureFile());
    expectBox("Picturefile:' " + install + "\\ResPic\\tb_24x24.bmp' does not exist!");
    EXPECT_EQ(mp::PictureFile(), "");
}

// Adds helpers for the Layout subfolder of the settings folder: layout gives a file's host path
// and put creates one.
class LayoutReset : public Checks {
protected:
    QString layout(const QString& name) { return dir.File("c/Docs/Marbrin/AddIns/Tavrel/Layout/" + name); }
    void put(const QString& name) { dir.Write("c/Docs/Marbrin/AddIns/Tavrel/Layout/" + name, "x"); }
};

TEST_F(LayoutReset, DeletesCommandBarLayoutsThenWindowLayoutsOnly) {
    EXPECT_NO_THROW(mdlMain::DeleteLayoutFiles()); // no folder: nothing to do
    for (const char* f : {"frmMain.dsl", "Other.DSL", "Tavrel.ini", "notes.txt", "frmMain.dsl.bak", "sub/deep.ini"}) put(f);
    dir.Mkdir("c/Docs/Marbrin/AddIns/Tavrel/Layout/folder.ini");
    mdlMain::DeleteLayoutFiles();
    // Only top-level .dsl and .ini files go, and the .dsl match ignores case. Files in subfolders,
    // a folder named like an .ini, and names with a further extension are left.
    for (const char* gone : {"frmMain.dsl", "Other.DSL", "Tavrel.ini"}) EXPECT_FALSE(QFile::exists(layout(gone))) << gone;
    for (const char* kept : {"notes.txt", "frmMain.dsl.bak", "sub/deep.ini", "folder.ini"})
        EXPECT_TRUE(QFile::exists(layout(kept))) << kept;
}

TEST_F(LayoutReset, OnlyHiddenMatchesLeaveThePatternAlone) {
    put("a.dsl");
    ASSERT_TRUE(fs::SetAttributes(settingsFolder + "\\Layout\\a.dsl", fs::AttrHidden));
    put("b.ini");
    mdlMain::DeleteLayoutFiles();
    EXPECT_TRUE(QFile::exists(layout("a.dsl")));
    EXPECT_FALSE(QFile::exists(layout("b.ini")));

    // with an ordinary match beside it, the hidden one goes too
    put("c.dsl");
    mdlMain::DeleteLayoutFiles();
    EXPECT_FALSE(QFile::exists(layout("a.dsl")));
}

TEST_F(LayoutReset, AFileInUseStopsTheResetWithAnError) {
    put("frmMain.dsl");
    put("Tavrel.ini");
    QFile held(layout("Tavrel.ini"));
    ASSERT_TRUE(held.open(QIODevice::ReadWrite));
    // Holding the .ini open makes DeleteLayoutFiles raise errPermissionDenied, which ErrorOf
    // captures. After the handle is closed, a second call removes the file.
    EXPECT_EQ(testkit::ErrorOf([] { mdlMain::DeleteLayoutFiles(); }), rt::errPermissionDenied);
    EXPECT_FALSE(QFile::exists(layout("frmMain.dsl"))); // the .dsl files went first
    EXPECT_TRUE(QFile::exists(layout("Tavrel.ini")));
    held.close();
    mdlMain::DeleteLayoutFiles();
    EXPECT_FALSE(QFile::exists(layout("Tavrel.ini")));
}

TEST_F(Checks, HelpKeyOpensTheWindowsContext) {
    ini("[Tavrel]\nCountry=44\n");
    installFile("ResHelp/Tavrel_044.chm");
    // the viewer is a real program that leaves a file named after the context
    const QString marker = dir.File("opened_");
    // The viewer puts %2 right after the marker path, and the test waits for a file named marker
    // plus 42, so the form's help context ID must arrive in that place.
    settings.Append("[Help]\nViewer=/usr/bin/touch " + marker + "%2\n");
    ASSERT_TRUE(mp::CheckIniFile() && mp::CheckCountryCode() && mp::CheckHelpFile());
    mdlHelp::InstallHelpKey();
    mdlHelp::InstallHelpKey(); // once only

    ui::Form form("frmTest");
    form.SetHelpContextID(42);
    form.show();
    // F1 goes to a child widget rather than the form, so the handler has to reach the form's help
    // context ID from a child.
    auto* child = new QWidget(&form);
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(child, &f1);
    // The viewer runs as a separate process, so the test polls up to 200 times at 10 ms, about two
    // seconds, for the marker file.
    for (int i = 0; i < 200 && !QFile::exists(marker + "42"); ++i) QThread::msleep(10);
    EXPECT_TRUE(QFile::exists(marker + "42"));

    // without a help file F1 does nothing
    mp::ResetStartUpChecks();
    QKeyEvent again(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    form.SetHelpContextID(7);
    QCoreApplication::sendEvent(&form, &again);
    QThread::msleep(100);
    EXPECT_FALSE(QFile::exists(marker + "7"));
}

} // namespace
