// Docking command-bar helpers: localized names, the fixed look, the layout
// file and its reload, fitting the main control into the client area.
#include <QFile>
#include <QMainWindow>
#include <QCoreApplication>

#include "UiFixture.h"
#include "lib/mdlDockStudioXP.h"
#include "platform/rt/Error.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DockStudio.h"
#include "platform/ui/Form.h"
#include "platform/ui/Grid.h"

using namespace ui;
namespace dx = mdlDockStudioXP;

namespace {

// The configuration window's build: a saved layout when there is one,
// otherwise the built defaults, then the captions.
class frmMain : public Form {
public:
    // Initialization comes first and the saved layout is tried next; build runs only when no
    // layout was read, and the names are loaded after both paths so that a toolbar restored from a
    // file also gets its localized name, as the saved-layout test expects with "Standard".
    frmMain() : Form("frmMain") {
        DockStudio1 = new DockStudio(this, "DockStudio1");
        SSDBGrid1 = new SSDBGrid(this, "SSDBGrid1");
        resize(600, 400);
        dx::IDsXpInitialize(*DockStudio1);
        loadedFromFile = dx::IDsXpCommandBarLoadLayout(*DockStudio1);
        if (!loadedFromFile) build();
        dx::IDsXpLoadNames(*DockStudio1);
        // Each client-area change re-fits the grid, so the grid follows the bars without the tests
        // calling the fit themselves; the last test checks the grid right after show.
        QObject::connect(DockStudio1, &DockStudio::ClientAreaChange,
                         [this] { dx::IDsXpClientAreaFit(*DockStudio1, *SSDBGrid1); });
    }
    // These bars are what a form without a readable layout file ends up with: two categories, one
    // toolbar holding three commands, one status bar with one text and one pane; the
    // damaged-layout test counts the three toolbar commands.
    void build() {
        DockStudio& d = *DockStudio1;
        d.SetUpdating(false);
        d.AddCategory("catStandard");
        d.AddCategory("catExtra");
        d.AddCommand("MoveFirst", "", "MoveFirst", "catStandard");
        d.AddCommand("Exit", "", "Exit", "catStandard");
        d.AddCommand("AddIn_Report", "Report", "", "catStandard");
        // A popup and a label command give the name loading two types besides plain commands: the
        // popup's label is set from the texts, while the label command keeps its caption.
        d.AddCommand("mnuTools", "", "", "catStandard", dsCmdPopup);
        d.AddCommand("lblInfo", "info", "", "catStandard", dsCmdLabel);
        d.AddTextBox("txtFind", "", "catStandard");
        DsCommandBar& tb = d.AddToolbar("tbStandard");
        tb.SetDockPosition(dsDockTop);
        tb.AddCommand("MoveFirst");
        tb.AddCommand("Exit", true);
        tb.AddCommand("AddIn_Report", true);
        d.AddStatusText("StatusRecord", "");
        d.AddStatusBar("StatusBar").AddCommand("StatusRecord");
        d.AddPane("paneList");
        d.SetUpdating(true);
    }
    DockStudio* DockStudio1;
    SSDBGrid* SSDBGrid1;
    // Holds what the layout load returned, so a test can tell whether the bars came from the file
    // or from build.
    bool loadedFromFile = false;
};

using DockBarsTest = UiFixture;

TEST_F(DockBarsTest, LoadNamesByTheKeyFormsOfEachKind) {
    // Bars and categories are looked up with the form-prefixed key and plain commands without the
    // form. The prefixed MoveFirst line must lose to the unprefixed one, and the popup takes the
    // prefixed form. The add-in and label entries must be ignored, and the pane caption uses a key
    // with no control prefix.
    LoadTexts(
        "frmMain.DockStudio1.CommandBars(tbStandard).NameLocal=Standard\n"
        "frmMain.DockStudio1.Categories(catStandard).NameLocal=General\n"
        "DockStudio1.Commands(MoveFirst).NameLocal=First\n"
        "frmMain.DockStudio1.Commands(MoveFirst).NameLocal=wrong form\n"
        "DockStudio1.Commands(AddIn_Report).NameLocal=ignored\n"
        "frmMain.DockStudio1.Commands(mnuTools).NameLocal=Tools\n"
        "DockStudio1.Commands(lblInfo).NameLocal=never\n"
        "paneList.Caption=Programs\n");
    frmMain f;
    DockStudio& d = *f.DockStudio1;
    EXPECT_FALSE(f.loadedFromFile);
    EXPECT_EQ(d.Bar("tbStandard").NameLocal(), "Standard");
    EXPECT_EQ(d.Bar("StatusBar").NameLocal(), "StatusBar"); // no text: its name
    EXPECT_EQ(d.Category(0).NameLocal, "General");
    EXPECT_EQ(d.Category(1).NameLocal, "catExtra"); // unchanged
    EXPECT_EQ(d.Command("MoveFirst").Caption(), "First");
    EXPECT_EQ(d.Command("MoveFirst").NameLocal(), "First");
    EXPECT_EQ(d.Command("Exit").Caption(), "Exit");
    EXPECT_EQ(d.Command("AddIn_Report").Caption(), "Report");
    EXPECT_EQ(d.Command("mnuTools").Label(), "Tools");
    EXPECT_EQ(d.Command("lblInfo").Caption(), "info"); // other types untouched
    EXPECT_EQ(d.Command("txtFind").Caption(), "txtFind");
    EXPECT_EQ(d.PaneAt(0).Caption, "Programs");

    // Every key looked up is in the collection now (the dump lists it).
    QStringList keys;
    // Each lookup that missed still adds its key to the shared collection, so the listing contains
    // the keys that no text supplied.
    for (const ClsResStr& r : clsResStrs::Shared()) keys << r.Key();
    for (const char* k : {"frmMain.DockStudio1.CommandBars(StatusBar).NameLocal",
                          "frmMain.DockStudio1.Categories(catExtra).NameLocal", "DockStudio1.Commands(Exit).NameLocal",
                          "DockStudio1.Commands(StatusRecord).NameLocal", "DockStudio1.Commands(txtFind).NameLocal"})
        EXPECT_TRUE(keys.contains(QString::fromLatin1(k))) << k;
    // Initialization sets these look values whether or not a layout file was read.
    EXPECT_EQ(d.Look().clientAreaBorder, 2);
    EXPECT_TRUE(d.Look().recalcLayout);
}

// The first form saves the layout when its scope ends, and the second form must restore the edited
// caption and dock position from that file.
TEST_F(DockBarsTest, SavedLayoutIsUsedAtTheNextOpenWithItsCaptions) {
    LoadTexts("frmMain.DockStudio1.CommandBars(tbStandard).NameLocal=Standard\n");
    {
        frmMain f;
        // The changes are made after construction, so only the saved file can carry them into the
        // next form.
        f.DockStudio1->Command("AddIn_Report").SetCaption("Report v2");
        f.DockStudio1->Bar("tbStandard").SetDockPosition(dsDockBottom);
        dx::IDsXpCommandBarSave(*f.DockStudio1);
    }
    // The layout file is named after the form and lives in the layout folder; a temporary form is
    // built only to ask for that path.
    EXPECT_EQ(dx::IDsXpLayoutFile(*frmMain().DockStudio1), layoutDir + "frmMain.dsl");
    ASSERT_TRUE(QFile::exists(Host(layoutDir + "frmMain.dsl")));
    frmMain g;
    EXPECT_TRUE(g.loadedFromFile);
    EXPECT_EQ(g.DockStudio1->Command("AddIn_Report").Caption(), "Report v2");
    EXPECT_EQ(g.DockStudio1->Bar("tbStandard").DockPosition(), dsDockBottom);
    EXPECT_EQ(g.DockStudio1->Bar("tbStandard").NameLocal(), "Standard");
    // Neither the save nor the reload may show a message box.
    EXPECT_TRUE(prompter->shown.isEmpty());
}

TEST_F(DockBarsTest, DamagedLayoutOpensWithTheBuiltDefaults) {
    // The file holds text that cannot be read as a layout, so the load fails quietly, the
    // constructor falls back to build, and the toolbar again holds its three built commands.
    dir.WriteAnsi("c/Users/Public/Documents/Tavrel/Layout/frmMain.dsl", "{ broken");
    frmMain f;
    EXPECT_FALSE(f.loadedFromFile);
    EXPECT_EQ(f.DockStudio1->Bar("tbStandard").Count(), 3);
    EXPECT_TRUE(prompter->shown.isEmpty());
}

TEST_F(DockBarsTest, SaveIntoAMissingFolderShowsTheErrorBox) {
    // With the folder removed and folder creation turned off, the save cannot write its file and
    // must report the error in a box instead.
    QDir(Host(layoutDir)).removeRecursively();
    mdlProperties::GetOptions().createLayoutFolder = false;
    frmMain f;
    // The answer is queued before the save so the box the save shows can be dismissed.
    prompter->QueueMsgBox(rt::vbOK);
    dx::IDsXpCommandBarSave(*f.DockStudio1);
    ASSERT_EQ(prompter->shown.size(), 1);
    // The title names the routine that failed last, and the text starts with the error number
    // followed by CRLF.
    EXPECT_EQ(prompter->shown[0].title, "Tavrel / Tavrel / IDsXpCommandBarSave");
    EXPECT_TRUE(prompter->shown[0].text.startsWith("76\r\n"));
}

// A control without a height: the other three still follow the client area.
class NoHeight : public Label {
public:
    using Label::Label;
    // Raising on SetHeight lets the fit test show that one failing property does not stop the
    // other three from being set.
    void SetHeight(double) override { rt::Raise(rt::errNoSuchMember); }
};

TEST_F(DockBarsTest, ClientAreaFitSetsEachPropertyOnItsOwn) {
    frmMain f;
    f.show();
    // Several passes of the event loop let the show and the resulting ClientAreaChange reach the
    // handler before the grid is checked.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    DockStudio& d = *f.DockStudio1;
    // The window's ClientAreaChange handler has fitted the grid.
    EXPECT_EQ(f.SSDBGrid1->Top(), d.ClientTop());
    EXPECT_EQ(f.SSDBGrid1->Height(), d.ClientHeight());
    EXPECT_EQ(f.SSDBGrid1->Width(), d.ClientWidth());
    NoHeight box(&f, "Picture1");
    box.resize(10, 10);
    // The fit is called directly: top, left and width follow the client area, while the height
    // raise is absorbed and the height stays 10.
    dx::IDsXpClientAreaFit(d, box);
    EXPECT_EQ(box.Top(), d.ClientTop());
    EXPECT_EQ(box.Left(), d.ClientLeft());
    EXPECT_EQ(box.Width(), d.ClientWidth());
    EXPECT_EQ(box.height(), 10);
    testkit::SaveScreenshot(&f, "lib_dockbars");
}

} // namespace
