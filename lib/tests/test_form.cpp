// Window captions from the resource texts, window placement in the user
// layout file, control names, the folder picker.
#include <QDir>

#include "UiFixture.h"
#include "lib/mdlBrowseForFolder.h"
#include "lib/mdlForm.h"
#include "lib/mdlIniFile.h"
#include "platform/rt/Error.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Grid.h"
#include "platform/ui/PropertyTree.h"

using namespace ui;

namespace {

// Option1 is a control array with indexes 0 and 1, Check1 sits inside Frame1, the second grid
// carries index 1, and the property list has one item, [Jobs], so each key form used in the texts
// has a control.
class frmMain : public Form {
public:
    frmMain() : Form("frmMain") {
        Option1_0 = new OptionButton(this, "Option1", 0);
        Option1_1 = new OptionButton(this, "Option1", 1);
        Label1 = new Label(this, "Label1");
        Frame1 = new Frame(this, "Frame1");
        Check1 = new CheckBox(Frame1, "Check1");
        Command1 = new CommandButton(this, "Command1");
        Text1 = new TextBox(this, "Text1");
        mnuFile = new MenuItem(this, "mnuFile");
        Grid = new SSDBGrid(this, "SSDBGrid1");
        Grids1 = new SSDBGrid(this, "SSDBGrid2", 1);
        for (const char* n : {"Key", "Title"}) {
            Grid->Columns().Add().SetName(n);
            Grids1->Columns().Add().SetName(n);
        }
        Grid->Columns()[0].SetCaption("design");
        Text1->SetText("typed");
        Label1->SetCaption("design");
        Check1->SetCaption("design");
        List1 = new PropertyTreeList(this, "PropertiesList1");
        List1->Model().Add("[Jobs]", "Jobs", ptText, QString(), QString(), 1);
    }
    OptionButton *Option1_0, *Option1_1;
    Label* Label1;
    Frame* Frame1;
    CheckBox* Check1;
    CommandButton* Command1;
    TextBox* Text1;
    MenuItem* mnuFile;
    SSDBGrid *Grid, *Grids1;
    PropertyTreeList* List1;
};

using FormTest = UiFixture;

TEST_F(FormTest, TranslateFormTakesCaptionsByTheExactKeys) {
    // Indexed controls use Name(index), and grid columns use Columns(name); a control inside a
    // frame is still keyed under the form, not the frame.
    LoadTexts(
        "frmMain.Caption=Programs/tlist\n"
        "frmMain.Option1(0).Caption=First\n"
        "frmMain.Option1(1).Caption=Second\n"
        "frmMain.Label1.Caption=Name/n\n"
        "frmMain.Check1.Caption=Active\n"
        "frmMain.mnuFile.Caption=&File\n"
        "frmMain.Text1.Caption=never\n"
        "frmMain.SSDBGrid1.Columns(Key).Caption=Program key\n"
        "frmMain.SSDBGrid2(1).Columns(Title).Caption=Indexed title\n");
    frmMain f;
    // TranslateForm leaves grid columns as designed, and TranslateFormLauncher sets them
    // afterwards from the same texts.
    mdlForm::TranslateForm(f);                // library form: grids untouched
    EXPECT_EQ(f.Caption(), "Programs\tlist"); // Msg expands escapes
    EXPECT_EQ(f.Label1->Caption(), "Name/n"); // Item does not
    EXPECT_EQ(f.Option1_0->Caption(), "First");
    EXPECT_EQ(f.Option1_1->Caption(), "Second");
    EXPECT_EQ(f.Check1->Caption(), "Active");
    EXPECT_EQ(f.mnuFile->Caption(), "&File");
    EXPECT_EQ(f.Command1->Caption(), ""); // missing key: empty
    EXPECT_EQ(f.Frame1->Caption(), "");
    EXPECT_EQ(f.Text1->Text(), "typed"); // text boxes are left alone
    EXPECT_EQ(f.Grid->Columns()[0].Caption(), "design");

    mdlForm::TranslateFormLauncher(f);
    EXPECT_EQ(f.Grid->Columns()[0].Caption(), "Program key");
    EXPECT_EQ(f.Grid->Columns()[1].Caption(), "Title"); // missing: the column's name
    EXPECT_EQ(f.Grids1->Columns()[1].Caption(), "Indexed title");
    EXPECT_EQ(f.Grids1->Columns()[0].Caption(), "Key");
    // Every key looked up is now in the collection (the dump lists them).
    EXPECT_EQ(clsResStrs::Shared().Item("frmMain.Command1.Caption"), "");
    bool listed = false;
    for (const ClsResStr& r : clsResStrs::Shared()) listed |= r.Key() == "frmMain.Frame1.Caption";
    EXPECT_TRUE(listed);
    f.resize(400, 300);
    f.show();
    testkit::SaveScreenshot(&f, "lib_translate_form");
}

// Without resource texts: the library's form empties the captions, the
// launcher's gives grid columns their names, the keeping form leaves the
// design, the named form shows names and keys.
TEST_F(FormTest, TranslateFormWithoutTexts) {
    struct Case {
        const char* form;
        mdlForm::TranslateOptions options;
        const char *caption, *label, *check, *column, *header, *item, *description;
    };
    // The options are given positionally. The library row empties every caption and keeps the
    // grid's design, the launcher row puts column names in the grid, the keeping row leaves the
    // design, and the named row shows the form and control names and the item's key.
    const Case cases[] = {
        {"library", {}, "", "", "", "design", "", "Jobs", ""},
        {"launcher", {true, false}, "", "", "", "Key", "", "Jobs", ""},
        {"keeping", {true, true}, "design caption", "design", "design", "design", "", "Jobs", ""},
        {"named", {true, false, true}, "frmMain", "Label1", "design", "Key", "name", "[Jobs]", "[Jobs]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        frmMain f;
        // Design values are set before each run so the table can tell a kept caption from a
        // replaced one.
        f.SetCaption("design caption");
        f.List1->SetColumnHeaderText("name", "");
        mdlForm::TranslateForm(f, c.options);
        EXPECT_EQ(f.Caption(), c.caption);
        EXPECT_EQ(f.Label1->Caption(), c.label);
        EXPECT_EQ(f.Check1->Caption(), c.check); // the named form leaves check boxes alone
        EXPECT_EQ(f.Grid->Columns()[0].Caption(), c.column);
        EXPECT_EQ(f.List1->ColumnHeaderText("name"), c.header);
        EXPECT_EQ(f.List1->Model().Item(1).Caption(), c.item);
        EXPECT_EQ(f.List1->Model().Item(1).Description(), c.description);
    }
    // The named form takes a text where there is one.
    LoadTexts(
        "frmMain.Caption=Rights\nfrmMain.PropertiesList1.ColumnHeaders(name).Text=Group\n"
        "frmMain.PropertiesList1.PropertyItems([Jobs]).Description=All jobs\n");
    frmMain f;
    // With texts present, the named form uses a text where one exists and falls back to the name
    // elsewhere, as Command1 and the value header show.
    mdlForm::TranslateFormNamed(f);
    EXPECT_EQ(f.Caption(), "Rights");
    EXPECT_EQ(f.Command1->Caption(), "Command1");
    EXPECT_EQ(f.List1->ColumnHeaderText("name"), "Group");
    EXPECT_EQ(f.List1->ColumnHeaderText("value"), "value");
    EXPECT_EQ(f.List1->Model().Item(1).Description(), "All jobs");
}

TEST_F(FormTest, SaveFormPositionWritesTheExactKeysInTwips) {
    frmMain f;
    f.SetLeft(1200);
    f.SetTop(600);
    f.SetWidth(6000);
    f.SetHeight(4500);
    mdlForm::SaveFormPosition(f);
    // The values are written in this key order with CRLF line ends and are in twips, so the 1200
    // set as Left is stored as 1200.
    EXPECT_EQ(ReadLayout(), "[frmMain]\r\nWindowState=0\r\nTop=600\r\nLeft=1200\r\nHeight=4500\r\nWidth=6000\r\n");

    f.SetWindowState(vbMaximized);
    // The numbers from the first save stay because the window's normal placement did not change.
    mdlForm::SaveFormPosition(f); // only the state changes
    EXPECT_EQ(ReadLayout(), "[frmMain]\r\nWindowState=2\r\nTop=600\r\nLeft=1200\r\nHeight=4500\r\nWidth=6000\r\n");
}

TEST_F(FormTest, AddInSettingsStoreWritesNumbersWithALeadingBlankAndReadsThemBack) {
    const QString file = layoutDir + "AddIn.ini";
    {
        frmMain f;
        f.SetLeft(1200);
        f.SetTop(600);
        f.SetWidth(6000);
        f.SetHeight(4500);
        // The add-in store puts a blank before each number but not before the state; both ReadIni
        // and LoadFormPosition read the numbers back without it.
        mdlForm::SaveFormPosition(f, file, mdlForm::PlacementStore::AddInSettings);
        EXPECT_EQ(mdlIniFile::ReadIni(file, "frmMain", "WindowState"), "0");
        // The blank is in the file; profile reads trim it.
        EXPECT_EQ(testkit::ReadAnsi(Host(file)),
                  "[frmMain]\r\nWindowState=0\r\nTop= 600\r\nLeft= 1200\r\nHeight= 4500\r\nWidth= 6000\r\n");
    }
    frmMain g;
    mdlForm::LoadFormPosition(g, file);
    EXPECT_EQ(g.Left(), 1200);
    EXPECT_EQ(g.Width(), 6000);
}

TEST_F(FormTest, LoadFormPositionAppliesOnlyPositiveValuesOfANormalWindow) {
    frmMain f;
    f.SetLeft(300);
    f.SetTop(450);
    f.SetWidth(3000);
    f.SetHeight(3000);
    mdlForm::LoadFormPosition(f); // no layout file: design placement
    EXPECT_EQ(f.Top(), 450);

    // Each value tests one rule. Zero and negative values are skipped, so Top stays 450 and Width
    // stays 3000. "1500 twips" is read by its leading number, and the positive 4500 is applied.
    mdlIniFile::WriteIni(userIni, "frmMain", "Top", "0");
    mdlIniFile::WriteIni(userIni, "frmMain", "Left", "1500 twips");
    mdlIniFile::WriteIni(userIni, "frmMain", "Width", "-60");
    mdlIniFile::WriteIni(userIni, "frmMain", "Height", "4500");
    mdlForm::LoadFormPosition(f);
    EXPECT_EQ(f.WindowState(), vbNormal); // missing key: normal
    EXPECT_EQ(f.Top(), 450);
    EXPECT_EQ(f.Left(), 1500);
    EXPECT_EQ(f.Width(), 3000);
    EXPECT_EQ(f.Height(), 4500);

    mdlIniFile::WriteIni(userIni, "frmMain", "WindowState", "2");
    mdlIniFile::WriteIni(userIni, "frmMain", "Top", "3000");
    // For a maximized state only the state is applied, so Top keeps 450 and the stored 3000 is not
    // used.
    mdlForm::LoadFormPosition(f);
    EXPECT_EQ(f.WindowState(), vbMaximized);
    EXPECT_EQ(f.Top(), 450); // the normal placement was not applied

    mdlIniFile::WriteIni(userIni, "frmMain", "WindowState", "5");
    EXPECT_THROW(mdlForm::LoadFormPosition(f), rt::Error); // a state the window refuses reaches the caller
}

TEST_F(FormTest, SavedPlacementComesBackInTheNextWindow) {
    {
        frmMain f;
        f.SetLeft(900);
        f.SetTop(1800);
        f.SetWidth(7500);
        f.SetHeight(5250);
        mdlForm::SaveFormPosition(f);
    }
    frmMain g;
    mdlForm::LoadFormPosition(g);
    EXPECT_EQ(g.Left(), 900);
    EXPECT_EQ(g.Top(), 1800);
    EXPECT_EQ(g.Width(), 7500);
    EXPECT_EQ(g.Height(), 5250);
}

TEST_F(FormTest, NamesForStoredSettings) {
    frmMain f;
    TextBox t3(f.Frame1, "Text1", 3);
    // An indexed control's name carries its index in parentheses, and an unindexed one gives its
    // plain name.
    EXPECT_EQ(mdlForm::GetControlName(t3), "Text1(3)");
    EXPECT_EQ(mdlForm::GetControlName(*f.Text1), "Text1");
    EXPECT_EQ(mdlForm::GetParentFormName(*f.Check1), "frmMain"); // through the frame
    EXPECT_EQ(mdlForm::GetParentFormName(*f.Grid), "frmMain");
    Label orphan(nullptr, "Label9");
    // A control without a form cannot give a form name and raises.
    EXPECT_THROW(mdlForm::GetParentFormName(orphan), rt::Error);
}

TEST_F(FormTest, BrowseForFolderGivesTheChosenFolderOrEmpty) {
    QString jobs = dir.Mkdir("c/Jobs");
    // Each call consumes one queued answer. The start folder is handed on only when it exists, an
    // empty answer means cancel, and an answer that is not a file-system folder also gives an
    // empty result.
    prompter->QueueText("BrowseFolder", "C:\\Jobs");
    EXPECT_EQ(mdlBrowseForFolder::BrowseForFolder("Pick", "C:\\Jobs"), "C:\\Jobs");
    EXPECT_EQ(prompter->shown.last().initialDir, "C:\\Jobs");
    EXPECT_EQ(prompter->shown.last().title, "Pick");
    prompter->QueueText("BrowseFolder", "");
    EXPECT_EQ(mdlBrowseForFolder::BrowseForFolder("Pick", "C:\\Missing"), ""); // cancel
    EXPECT_EQ(prompter->shown.last().initialDir, "");                          // a missing start folder is not handed on
    prompter->QueueText("BrowseFolder", "::{Printers}");
    EXPECT_EQ(mdlBrowseForFolder::BrowseForFolder("Pick", ""), ""); // no file-system folder
    // No prompt was shown beyond those queued for it.
    EXPECT_TRUE(prompter->unexpected.isEmpty());
    (void)jobs;
}

} // namespace
