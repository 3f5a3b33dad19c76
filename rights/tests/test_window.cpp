// The main window's start, bars and layout on a real installation,
// offscreen: Main's checks, the built and the restored command bars, the
// shortcuts, and the layout file written at close.
#include "HobriskFixture.h"

#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

#include "lib/mdlIniFile.h"
#include "platform/process/Process.h"
#include "platform/rt/Prompter.h"
#include "platform/ui/DockStudio.h"
#include "platform/ui/Splitter.h"
#include "lib/ExitCodes.h"
#include "platform/ui/Grid.h"
#include "rights/frmAction.h"
#include "platform/ui/Controls.h"
#include "rights/frmUser.h"

using namespace rights;

// Each box or dialog a test expects is answered by a value queued on the prompter before the call
// that shows it, and prompter->shown records every prompt in the order it appeared.
class Window : public HobriskFixture {};

// The test holds the instance lock itself, so Main has to stop before it creates a form, return
// the running exit code and show nothing.
TEST_F(Window, MainEndsSilentlyForASecondInstance) {
    proc::SingleInstance first("Hobrisk");
    ASSERT_TRUE(first.Acquire());
    Program p;
    EXPECT_FALSE(Main({}, p));
    EXPECT_EQ(p.form, nullptr);
    EXPECT_EQ(p.exitCode, lib::exitRunning);
    EXPECT_TRUE(prompter->shown.isEmpty());
}

// The first block checks that country 049 falls back to the 044 language files and that Main
// empties the layout folder; the second checks that a missing help file ends Main with one box and
// the missing-file exit code.
TEST_F(Window, MainChecksTheLanguageFilesAndEmptiesTheLayoutFolder) {
    {
        // Country 049 with only the 044 files: those serve.
        Ini("DbName=" + dbName + "\nEditMode=1\nCountry=049\n");
        // Both layout files exist before Main runs, so their absence afterwards shows that Main
        // deleted them.
        dir.Write("c/Users/Public/Documents/Marbrin/AddIns/Hobrisk/Layout/frmMain.dsl", "x");
        dir.Write("c/Users/Public/Documents/Marbrin/AddIns/Hobrisk/Layout/Layout_Hobrisk.ini", "x");
        Program p;
        ASSERT_TRUE(Main({"one", "/-L", "two"}, p));
        EXPECT_EQ(p.exitCode, lib::exitDone);
        EXPECT_TRUE(rt::App().helpFile.endsWith("Hobrisk_044.chm"));
        EXPECT_EQ(p.form->Caption(), "Hobrisk - rights administration - [" + dbName + "]");
        EXPECT_FALSE(QFile::exists(Host(layoutDir + "\\frmMain.dsl")));
        EXPECT_FALSE(QFile::exists(Host(layoutDir + "\\Layout_Hobrisk.ini")));
        // Unloading inside the block closes this form before the second Main call starts.
        p.form->Unload();
    }
    EXPECT_TRUE(prompter->shown.isEmpty());
    // Only the help file is removed, so the help file check is the one that fails.
    QFile::remove(Host(install + "\\Hobrisk_044.chm"));
    // Answers the error box that the missing help file raises.
    prompter->QueueMsgBox(rt::vbOK);
    Program p;
    EXPECT_FALSE(Main({}, p));
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_EQ(prompter->shown[0].text, "Helpfile:' " + install + "\\Hobrisk_044.chm' does not exist!");
    // The title joins the program, an empty source and the procedure with " / ".
    EXPECT_EQ(prompter->shown[0].title, "Hobrisk /  / Main");
    EXPECT_EQ(p.form, nullptr);
    EXPECT_EQ(p.exitCode, lib::exitMissing);
}

// Without EditMode the load stops in its error handler: one box whose title ends in Form_Load, no
// command bars and an empty list.
TEST_F(Window, MissingEditModeEndsTheLoadInItsErrorBox) {
    Sample();
    Ini("DbName=" + dbName + "\n");
    prompter->QueueMsgBox(rt::vbOK);
    auto f = Open();
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_TRUE(prompter->shown[0].title.endsWith("Form_Load"));
    EXPECT_EQ(f->DockStudio1->BarCount(), 0);
    EXPECT_EQ(f->PropertiesList1->Model().Count(), 0);
}

// The first open has no layout file, so it builds the bars, and unloading writes the layout; the
// second open restores it, and the changed caption proves that.
TEST_F(Window, FirstStartBuildsTheBarsAndTheNextRestoresThem) {
    Sample();
    {
        auto f = Open();
        ui::DockStudio& d = *f->DockStudio1;
        ui::DsCommandBar& tb = d.Bar("toolbar");
        EXPECT_EQ(tb.Count(), 9);
        // The group count minus the first group gives the number of separators.
        EXPECT_EQ(tb.GroupCount() - 1, 5); // separators
        QStringList groups;
        // Index 0 is skipped, so only commands after the first count as places where a separator
        // can stand.
        for (int i = 1; i < tb.Count(); ++i)
            if (tb.GroupStart(i)) groups << tb.CommandKey(i);
        EXPECT_EQ(groups, QStringList({"Group", "Remove", "Find", "Help", "Exit"}));
        QMenuBar* mb = d.Frame()->menuBar();
        QStringList menus;
        for (QAction* a : mb->actions()) menus << a->text();
        EXPECT_EQ(menus, QStringList({"&File", "&Edit", "E&xtras", "&Help"}));
        EXPECT_EQ(d.Command("Open").Caption(), "Open rights database...");
        // The shortcuts reach the dispatcher.
        f->activateWindow();
        // Key clicks reach the focused widget only in the active window, so the test waits for
        // activation first.
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
        f->PropertiesList1->setFocus();
        f->PropertiesList1->UiScript("select", "a", {});
        // Delete on the selected node "a" reaches the remove command, so the node leaves the
        // model.
        QTest::keyClick(f->PropertiesList1->focusWidget(), Qt::Key_Delete);
        EXPECT_EQ(f->PropertiesList1->Model().Find("a"), nullptr);
        // Ctrl+F asks for the search text through an InputBox; the queued "gast" answers it, and
        // the match is selected.
        prompter->QueueText("InputBox", "gast");
        QTest::keyClick(f->PropertiesList1->focusWidget(), Qt::Key_F, Qt::ControlModifier);
        EXPECT_EQ(f->PropertiesList1->Model().Selected()->Key(), "[Gast]");
        // F3 searches again for the same text; the selection stays on [Gast].
        QTest::keyClick(f->PropertiesList1->focusWidget(), Qt::Key_F3);
        EXPECT_EQ(f->PropertiesList1->Model().Selected()->Key(), "[Gast]");
        f->PropertiesList1->UiScript("select", "[Admin]", {});
        testkit::SaveScreenshot(f.get(), "Hobrisk_frmMain");
        // The category command follows EditMode.
        EXPECT_TRUE(d.Command("Category").Enabled());
        // A caption that differs from the built one shows whether the next open restored the saved
        // bars.
        d.Command("Open").SetCaption("Changed");
        // Unload asks whether to save; the queued No lets it close.
        prompter->QueueMsgBox(rt::vbNo);
        f->Unload();
    }
    EXPECT_TRUE(QFile::exists(Host(layoutDir + "\\frmMain.dsl")));
    // EditMode 0 disables Category even though the restored layout was saved while it was enabled.
    Ini("DbName=" + dbName + "\nEditMode=0\n");
    auto f = Open();
    EXPECT_EQ(f->DockStudio1->Command("Open").Caption(), "Changed");
    EXPECT_FALSE(f->DockStudio1->Command("Category").Enabled());
    // A damaged layout: the built bars.
    f->Unload();
    // A layout file that cannot be read makes the open build the bars again, so the caption is the
    // built one.
    dir.Write("c/Users/Public/Documents/Marbrin/AddIns/Hobrisk/Layout/frmMain.dsl", "{ damaged");
    auto g = Open();
    EXPECT_EQ(g->DockStudio1->Command("Open").Caption(), "Open rights database...");
}

// Without the toolbar picture strip the load ends in an error box titled with Load, and no bars
// are created.
TEST_F(Window, NoPictureStripShowsItsErrorAndNoBars) {
    QFile::remove(Host(install + "\\tb_24x24.bmp"));
    prompter->QueueMsgBox(rt::vbOK);
    auto f = Open();
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_TRUE(prompter->shown[0].title.endsWith("Load"));
    EXPECT_EQ(f->DockStudio1->BarCount(), 0);
}

TEST_F(Window, LayoutKeysAreWrittenAndReadBack) {
    const QString layout = layoutDir + "\\Layout_Hobrisk.ini";
    {
        auto f = Open();
        f->SetLeft(600);
        f->SetTop(450);
        f->SetWidth(12000);
        f->SetHeight(8000);
        f->SSSplitter1->Panes("Pane A").SetWidth(4500);
        f->PropertiesList1->SetColumnWidth("name", 2400);
        f->Unload();
    }
    // Reads one key of the frmMain section from the layout file written at unload.
    auto value = [&](const QString& key) { return mdlIniFile::ReadIni(layout, "frmMain", key); };
    for (const char* k : {"WindowState", "Top", "Left", "Height", "Width", "Splitter",
                          "PropertiesList1.ColumnHeaders(name).Width", "PropertiesList2.ColumnHeaders(name).Width"})
        EXPECT_FALSE(value(k).isEmpty()) << k;
    EXPECT_EQ(value("WindowState"), "0");
    EXPECT_EQ(value("Width"), "12000");
    EXPECT_EQ(value("PropertiesList1.ColumnHeaders(name).Width"), "2400");
    {
        auto f = Open();
        // The window and pane sizes come back only near the saved values, so these checks allow a
        // tolerance; the column width must match exactly.
        EXPECT_NEAR(f->Width(), 12000, 90);
        EXPECT_EQ(f->PropertiesList1->ColumnWidth("name"), 2400);
        EXPECT_NEAR(f->SSSplitter1->Panes("Pane A").Width(), 4500, 30);
        // Maximized at unload, the file stores state 2 but keeps 12000 as the width.
        f->SetWindowState(ui::vbMaximized);
        f->Unload();
    }
    EXPECT_EQ(value("WindowState"), "2");
    EXPECT_EQ(value("Width"), "12000");
}

// The stored path uses a macro; choosing another database must write the chosen path literally,
// reload the list and clear the modified flag.
TEST_F(Window, OpenAsksToSaveFirstAndWritesThePathAsChosen) {
    Sample();
    const QString other = "C:\\Data\\Other.mdb";
    MakeDatabase(other);
    Ini("DbName=$(ComDocsPath)\\..\\..\\..\\Data\\Rights.mdb\nEditMode=1\n");
    auto f = Open();
    ASSERT_TRUE(f->Loaded());
    prompter->QueueText("InputBox", "Test");
    // Adding a group marks the data modified, so Open asks whether to save first.
    f->AddGroup();
    prompter->QueueMsgBox(rt::vbNo);
    prompter->QueueText("OpenFile", other);
    f->DockStudio1->ClickCommand("Open");
    // Three prompts appear in order: the group name, the save question and the file choice.
    ASSERT_EQ(prompter->shown.size(), 3);
    EXPECT_EQ(prompter->shown[1].kind, "MsgBox");
    EXPECT_EQ(prompter->shown[2].kind, "OpenFile");
    EXPECT_EQ(mdlIniFile::ReadIni(iniFile, "Configuration", "DbName"), other);
    EXPECT_EQ(Captions(f->PropertiesList1->Model()), QStringList({"Admin", "Gast"}));
    EXPECT_FALSE(f->Modified());
}

// Without resource texts every window still says what is what: names of the
// window, its labels, buttons and grid columns, and keys in the lists.
TEST_F(Window, AnEmptyResourceFileShowsNamesAndKeys) {
    Sample();
    // An empty resource file for language 044 is loaded in place of the installed texts.
    dir.Write("c/Program Files/Marbrin/AddIns/Hobrisk/Hobrisk.044", "");
    ASSERT_TRUE(clsResStrs::Shared().Load(GetResourceFile()));
    auto f = Open();
    EXPECT_EQ(f->Caption(), "frmMain - [" + dbName + "]");
    for (ui::PropertyTreeList* l : {f->PropertiesList1, f->PropertiesList2}) EXPECT_EQ(l->ColumnHeaderText("name"), "name");
    EXPECT_EQ(f->PropertiesList1->ColumnHeaderText("value"), "value");
    EXPECT_EQ(f->PropertiesList2->ColumnHeaderText("value"), "value - [Admin]"); // the group whose rights show
    struct Item {
        ui::PropertyTreeList* list;
        const char *key, *caption;
    };
    const Item items[] = {
        {f->PropertiesList1, "[Admin]", "Admin"}, {f->PropertiesList1, "[Shop]", "Shop"},   {f->PropertiesList1, "b", "b"},
        {f->PropertiesList2, "[Jobs]", "Jobs"},   {f->PropertiesList2, "Delete", "Delete"},
    };
    for (const Item& i : items) {
        SCOPED_TRACE(i.key);
        ui::PropertyNode* n = i.list->Model().Find(i.key);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->Caption(), i.caption); // the names the save writes back
        EXPECT_EQ(n->Description(), i.key);
    }
    testkit::SaveScreenshot(f.get(), "Hobrisk_frmMain_untranslated");
    f->Unload();

    // The other dialogs fall back the same way: the caption is the form name, and each control
    // shows its own name.
    frmUser user;
    user.Load();
    EXPECT_EQ(user.Caption(), "frmUser");
    EXPECT_EQ(user.Label1[1]->Caption(), "Label1");
    EXPECT_EQ(user.Command1[0]->Caption(), "Command1");
    user.Unload();
    frmAction editor;
    editor.Load();
    EXPECT_EQ(editor.Caption(), "frmAction");
    EXPECT_EQ(editor.SSDBGrid1->Columns().Item(QString("ActionRightType")).Caption(), "ActionRightType");
    editor.Unload();
}

// Help with no viewer that can show it: a box names the help file, the
// viewer tried and the setting that chooses another.
TEST_F(Window, HelpThatNoViewerShowsIsNamed) {
    testkit::SearchPath path(dir); // a machine without xdg-utils
    // The help file is set directly, so the Help command has a file to pass to the viewer.
    rt::App().helpFile = install + "\\Hobrisk_044.chm";
    auto f = Open();
    prompter->QueueMsgBox(rt::vbOK);
    f->DockStudio1->ClickCommand("Help");
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_EQ(prompter->shown[0].text,
              "No viewer showed the help file\n" + Host(install + "\\Hobrisk_044.chm") +
                  "\n\"xdg-open\" was not found on PATH (Debian's package xdg-utils installs it).\n[Help] Viewer in " +
                  settings.File() + " chooses another program.");
    // The viewer that failed to start is recorded once as a run failure.
    EXPECT_EQ(prompter->runFailures.size(), 1);
}
