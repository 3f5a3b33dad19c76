// The machine order window over a real job database and folders: first
// use, the name proposal, the program list from the host grid, drag and
// drop, Delete, the stored entries and the layout.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "BrekkonFixture.h"
#include "lib/mdlIniFile.h"
#include "platform/com/Dispatch.h"
#include "platform/rt/Collection.h"
#include "platform/rt/Prompter.h"

using Brekkon::frmMain;

// Window adds nothing to BrekkonFixture; each test builds its jobs, grid and layout through the
// fixture's helpers before it opens frmMain.
class Window : public BrekkonFixture {};

TEST_F(Window, FirstUseShowsTheOptionsWithDefaultsAndKeepsThemPerUser) {
    Jobs({"J1", "J2"});
    OpenGrid({"J1", "J2"});
    // No layout file exists yet, so the window is expected to take its first-use path: defaults in
    // every field and the options panel open.
    ASSERT_FALSE(QFileInfo::exists(dir.File(layoutRel)));
    {
        frmMain f;
        f.ShowModeless();
        EXPECT_EQ(f.Caption(), "Machine order");
        EXPECT_TRUE(f.OptionsShown());
        EXPECT_TRUE(f.Text1[0]->isVisible());
        EXPECT_TRUE(f.Combo1->isVisible());
        EXPECT_EQ(f.Command1[3]->Caption(), "<<");
        EXPECT_EQ(f.Label1[1]->Caption(), "Output folder");
        EXPECT_EQ(f.Text1[0]->Text(), "lst");
        EXPECT_EQ(f.Text1[1]->Text(), "D:\\Temp");
        EXPECT_EQ(f.Text1[2]->Text(), "A");
        EXPECT_EQ(f.Combo1->Text(), "2");
        // The proposal is the prefix A followed by the first number at the width of 2 that Combo1
        // shows.
        EXPECT_EQ(f.Text1[3]->Text(), "A01");
        // There is one entry per selected job, in grid order, named with the extension from
        // Text1(0) and pointing into D:\nc.
        EXPECT_EQ(Entries(f), QStringList({"J1.lst", "J2.lst"}));
        EXPECT_EQ(Paths(f), QStringList({"D:\\nc\\J1.lst", "D:\\nc\\J2.lst"}));
        // Below the visible rows: the tree fills the window between them and the buttons.
        EXPECT_GT(f.SSTree1->Top(), f.Text1[3]->Top() + f.Text1[3]->Height());
        EXPECT_LT(f.SSTree1->Top() + f.SSTree1->Height(), f.OKButton->Top());
        // The reload button's right edge is expected 120 units inside the inner width, within 15.
        EXPECT_NEAR(f.Command1[0]->Left() + f.Command1[0]->Width() + 120, f.ScaleWidth(), 15);
        testkit::SaveScreenshot(&f, "brekkon_order_first_use");
        f.Text1[0]->SetText("nc");
        // The quotes are kept as typed: the ini file stores them, and they reappear in the next
        // proposal.
        f.Text1[2]->SetText("\"B\"");
        // List index 3 is the fourth item of the digits box, which the second window reads back as
        // "4".
        f.Combo1->SetListIndex(3);
        // Cancel returns false but still stores the option values and the window layout.
        f.CancelButton_Click();
        EXPECT_FALSE(f.RetVal());
    }
    const QString layout = dir.File(layoutRel);
    EXPECT_TRUE(prompter->shown.isEmpty()) << Shown().join('\n').toStdString();
    ASSERT_TRUE(QFileInfo::exists(layout));
    const QString file = QStringLiteral("D:\\Docs\\Marbrin\\AddIns\\Brekkon\\Layout\\tester_Brekkon.ini");
    // The layout is read back through its D: path, in section frmMain, with one key per control
    // property.
    EXPECT_EQ(mdlIniFile::ReadIni(file, "frmMain", "Text1(0).Text"), "nc");
    EXPECT_EQ(mdlIniFile::ReadIni(file, "frmMain", "Text1(1).Text"), "D:\\Temp");
    EXPECT_EQ(mdlIniFile::ReadIni(file, "frmMain", "Text1(2).Text"), "\"B\"");
    EXPECT_EQ(mdlIniFile::ReadIni(file, "frmMain", "Combo1.ListIndex"), "3");
    // Only presence is checked for the geometry keys, since their values depend on the screen.
    for (const char* k : {"WindowState", "Top", "Left", "Height", "Width"})
        EXPECT_FALSE(mdlIniFile::ReadIni(file, "frmMain", k).isEmpty()) << k;

    // Second use: the stored values, the panel hidden and the order name moved up.
    frmMain g;
    g.ShowModeless();
    EXPECT_FALSE(g.OptionsShown());
    EXPECT_FALSE(g.Text1[0]->isVisible());
    EXPECT_EQ(g.Text1[0]->Text(), "nc");
    EXPECT_EQ(g.Text1[2]->Text(), "\"B\"");
    EXPECT_EQ(g.Combo1->Text(), "4");
    // The stored prefix "B" with its quotes, plus 4 digits from list index 3, gives "B"0001 with
    // the quotes kept.
    EXPECT_EQ(g.Text1[3]->Text(), "\"B\"0001");
    // With the panel hidden, the order-name row moves up into the first option row's place.
    EXPECT_EQ(g.Text1[3]->Top(), g.Text1[0]->Top());
    // The stored extension nc matches no file of J1 or J2, so the tree stays empty.
    EXPECT_TRUE(Entries(g).isEmpty()); // no job has an .nc file
    testkit::SaveScreenshot(&g, "brekkon_order_panel_hidden");
    // Command1(3) toggles the panel: "<<" while it is open, ">>" while it is closed, and the order
    // name drops below the last option row when it opens.
    g.Command1_Click(3);
    EXPECT_TRUE(g.OptionsShown());
    EXPECT_EQ(g.Command1[3]->Caption(), "<<");
    EXPECT_GT(g.Text1[3]->Top(), g.Text1[2]->Top());
    g.Command1_Click(3);
    EXPECT_EQ(g.Command1[3]->Caption(), ">>");
    g.CancelButton_Click();
}

TEST_F(Window, ProposesTheNextFreeNameOfTheOutputFolder) {
    OpenGrid();
    // Each case gets its own folder under d/out, named after the case and filled with its files,
    // and expects one proposal for its prefix and digit count.
    struct Case {
        const char* name;
        QStringList files;
        const char* prefix;
        int digits;
        const char* proposal;
    } cases[] = {
        {"empty folder", {}, "A", 2, "A01"},
        {"five and a longer name", {"A01.lst", "A02.lst", "A03.lst", "A04.lst", "A05.lst", "a01x.lst"}, "A", 2, "A06"},
        {"other widths do not count", {"A5.lst", "A005.lst", "A0x.lst", "A07.nc"}, "A", 2, "A01"},
        {"case of the files ignored", {"a02.LST", "A10.lst"}, "A", 2, "A11"},
        {"prefix typed in lower case", {"A01.lst", "A02.lst", "A03.lst"}, "a", 2, "a04"},
        {"all nines grow the width", {"A99.lst", "A01.lst"}, "A", 2, "A001"},
        {"grown width is searched too", {"A99.lst", "A001.lst", "A002.lst"}, "A", 2, "A003"},
        {"one digit", {"A8.lst"}, "A", 1, "A9"},
    };
    frmMain f;
    f.ShowModeless();
    // The proposal is one past the highest number among files named prefix, then exactly that many
    // digits, then the extension, compared without case. For example, a02.LST and A10.lst give 10,
    // so A11. When the highest is all nines, as A99 at width 2, the width grows to 3 and the
    // search repeats: A001, or A003 when A001 and A002 exist.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.Mkdir(QStringLiteral("d/out/") + QString::fromLatin1(c.name));
        for (const QString& file : c.files) dir.Write(QStringLiteral("d/out/%1/%2").arg(QLatin1String(c.name), file), "x");
        // The extension is typed with spaces around it; the expected proposals show it is trimmed
        // before files are matched.
        f.Text1[0]->SetText(" lst ");
        f.Text1[1]->SetText(QStringLiteral("D:\\out\\") + QString::fromLatin1(c.name));
        f.Text1[2]->SetText(QString::fromLatin1(c.prefix));
        // The list index is one less than the digit count.
        f.Combo1->SetListIndex(c.digits - 1);
        // Command1(2) recomputes the proposal from the extension, folder, prefix and digit fields.
        f.Command1_Click(2);
        EXPECT_EQ(f.Text1[3]->Text(), QString::fromLatin1(c.proposal));
        // After the grown-width cases propose A001 or A003, the box still shows 2.
        EXPECT_EQ(f.Combo1->Text(), QString::number(c.digits)); // the box keeps its value when the width grew
    }
    // A missing folder proposes the first name; an empty prefix proposes nothing.
    f.Combo1->SetListIndex(1);
    f.Text1[1]->SetText("D:\\no\\such\\folder");
    f.Command1_Click(2);
    EXPECT_EQ(f.Text1[3]->Text(), "A01");
    // A prefix of only spaces counts as empty.
    f.Text1[2]->SetText("  ");
    f.Command1_Click(2);
    EXPECT_EQ(f.Text1[3]->Text(), "");
    EXPECT_TRUE(prompter->shown.isEmpty()) << Shown().join('\n').toStdString();
}

TEST_F(Window, AnUnreadableOutputFolderShowsTheProposalsBox) {
    OpenGrid();
    const QString locked = dir.Mkdir("d/locked");
    dir.Write("d/locked/A01.lst", "x");
    // Only the write bit is left, so the folder can no longer be listed.
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    // If the folder can still be listed, the setup cannot provoke the failure, so the test
    // restores the rights and is skipped.
    if (QFileInfo(locked + "/A01.lst").exists() && QDir(locked).entryList(QDir::Files).size() == 1) {
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        GTEST_SKIP() << "running with rights that read any folder";
    }
    frmMain f;
    f.ShowModeless();
    // The OK answer is queued before the click, for the error box the click raises.
    prompter->QueueMsgBox(rt::vbOK);
    f.Text1[1]->SetText("D:\\locked");
    f.Command1_Click(2);
    // Rights are restored before any ASSERT can end the test, so the temporary folder can still be
    // removed.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_FALSE(prompter->shown.isEmpty());
    EXPECT_EQ(prompter->shown.last().title, "Brekkon / Brekkon / GetNewNcFileName");
    // The error box's text begins with the code 75 and a line break.
    EXPECT_TRUE(prompter->shown.last().text.startsWith("75\r\n")) << prompter->shown.last().text.toStdString();
}

TEST_F(Window, ListsOneNcFileOfEachSelectedJobInSelectionOrder) {
    // As the expected entries show, J2 ends up with no entry.
    Jobs({"J1", "J2", "J3"}, {"J2"});
    // J3 also gets an .nc file, so the switch of extension has exactly one file to find.
    dir.Write("d/nc/J3.nc", "another kind");
    OpenGrid({"J3", "J2", "J1"});
    frmMain f;
    f.ShowModeless();
    // Entries follow the grid selection order J3, J2, J1; J2 drops out.
    EXPECT_EQ(Entries(f), QStringList({"J3.lst", "J1.lst"}));
    EXPECT_EQ(Paths(f), QStringList({"D:\\nc\\J3.lst", "D:\\nc\\J1.lst"}));
    // Another extension, then the reload button.
    f.Text1[0]->SetText("NC");
    f.Command1_Click(0);
    EXPECT_EQ(Entries(f), QStringList({"J3.nc"}));
    EXPECT_EQ(f.Text1[3]->Text(), "A01");
    EXPECT_TRUE(prompter->shown.isEmpty()) << Shown().join('\n').toStdString();
}

TEST_F(Window, WithoutSelectionTheCurrentRowIsSelectedAndListed) {
    Jobs({"J1", "J2"});
    OpenGrid();
    // J2 is only the current row; nothing is selected.
    grid->SetBookmark(rt::Variant("J2"));
    frmMain f;
    f.ShowModeless();
    EXPECT_EQ(Entries(f), QStringList({"J2.lst"}));
    // Opening the window also selects that row in the grid itself.
    ASSERT_EQ(grid->SelBookmarks().size(), 1);
    EXPECT_EQ(grid->SelBookmarks()[0].ToString(), "J2");
}

namespace {
// A grid of the other data modes: rows, but the current row is not selected.
class UnboundGrid : public com::AutoObject {
public:
    // UnboundGrid is a scripted automation object answering four properties: DataMode 1, 3 rows
    // and an empty SelBookmarks. It counts Bookmark reads so the test can show that the current
    // row is never used in this mode.
    UnboundGrid() : AutoObject("Grid") {
        Property("Rows", [](com::Args&) { return rt::Variant(3); });
        Property("DataMode", [](com::Args&) { return rt::Variant(1); });
        Property("Bookmark", [this](com::Args&) {
            ++bookmarkReads;
            return rt::Variant("J1");
        });
        Property("SelBookmarks", [this](com::Args&) { return sel; });
    }
    // The same empty Collection is returned on every SelBookmarks read.
    rt::Variant sel{rt::ObjectPtr(std::make_shared<rt::Collection>())};
    int bookmarkReads = 0;
};
} // namespace

TEST_F(Window, BadGridsGiveAnEmptyListAndOkAsksForTheParameters) {
    Jobs({"J1"});
    {
        SCOPED_TRACE("no grid");
        frmMain f;
        // With no grid, LoadNcFiles raises an error box with code 91, so its OK answer is queued
        // first.
        prompter->QueueMsgBox(rt::vbOK);
        f.ShowModeless();
        ASSERT_EQ(prompter->shown.size(), 1);
        EXPECT_TRUE(prompter->shown[0].title.startsWith("Brekkon / ")) << prompter->shown[0].title.toStdString();
        EXPECT_TRUE(prompter->shown[0].title.endsWith(" / LoadNcFiles")) << prompter->shown[0].title.toStdString();
        EXPECT_TRUE(prompter->shown[0].text.startsWith("91\r\n")) << prompter->shown[0].text.toStdString();
        EXPECT_EQ(f.SSTree1->Count(), 0);
        // The proposal is still made after the failed list load, unlike a failure in Form_Load.
        EXPECT_EQ(f.Text1[3]->Text(), "A01");
        prompter->QueueMsgBox(rt::vbOK);
        // OK with an empty list shows an information box, leaves the window open and keeps RetVal
        // false.
        f.OKButton_Click();
        ASSERT_EQ(prompter->shown.size(), 2);
        EXPECT_EQ(prompter->shown[1].title, "Information");
        EXPECT_TRUE(prompter->shown[1].text.startsWith("Please fill in")) << prompter->shown[1].text.toStdString();
        // 0x70 masks the icon bits of the message box style.
        EXPECT_EQ(prompter->shown[1].style & 0x70, rt::vbInformation);
        EXPECT_FALSE(f.RetVal());
        EXPECT_TRUE(f.isVisible());
        f.CancelButton_Click();
    }
    prompter->shown.clear();
    {
        SCOPED_TRACE("empty grid");
        auto db = dao::DBEngine().OpenDatabase(dbName);
        // The rows are removed before OpenGrid so that the grid opens empty.
        db->Execute("DELETE FROM NCDATA");
        OpenGrid();
        frmMain f;
        f.ShowModeless();
        EXPECT_EQ(f.SSTree1->Count(), 0);
        EXPECT_TRUE(prompter->shown.isEmpty()) << Shown().join('\n').toStdString();
        f.CancelButton_Click();
    }
    {
        SCOPED_TRACE("unbound grid");
        auto g = std::make_shared<UnboundGrid>();
        // The fake object replaces the add-in's shared grid.
        addin::AddInState().SSDBGrid = rt::Variant(rt::ObjectPtr(g));
        frmMain f;
        f.ShowModeless();
        EXPECT_EQ(f.SSTree1->Count(), 0);
        EXPECT_EQ(g->bookmarkReads, 0);
        EXPECT_TRUE(prompter->shown.isEmpty()) << Shown().join('\n').toStdString();
        f.CancelButton_Click();
    }
}

TEST_F(Window, DragAndDropReordersAndDeleteSelectsTheNextEntry) {
    Jobs({"J1", "J2", "J3", "J4", "J5"});
    OpenGrid({"J1", "J2", "J3", "J4", "J5"});
    frmMain f;
    f.ShowModeless();
    ASSERT_EQ(f.SSTree1->Count(), 5);
    auto node = [&f](int i) { return f.SSTree1->Item(i); };
    // The source entry ends at the target's index, with indices starting at 1. J4 from 4 onto 1
    // gives J4, J1, J2, J3, J5; the moved entry is selected and the drop highlight is cleared.
    f.SSTree1_DragDrop(node(4), node(1));
    EXPECT_EQ(Entries(f), QStringList({"J4.lst", "J1.lst", "J2.lst", "J3.lst", "J5.lst"}));
    EXPECT_EQ(Paths(f).first(), "D:\\nc\\J4.lst");
    ASSERT_EQ(f.SSTree1->SelectedCount(), 1);
    EXPECT_EQ(f.SSTree1->SelectedItem(1).Index(), 1);
    EXPECT_TRUE(f.SSTree1->DropHighlight().IsNull());
    // The source is removed, then inserted at 4: J1, J2, J3, J5 becomes J1, J2, J3, J4, J5.
    f.SSTree1_DragDrop(node(1), node(4));
    EXPECT_EQ(Entries(f), QStringList({"J1.lst", "J2.lst", "J3.lst", "J4.lst", "J5.lst"}));
    // Onto itself, and onto no entry: nothing moves.
    f.SSTree1_DragDrop(node(2), node(2));
    f.SSTree1_DragDrop(node(2), ui::SSNode());
    EXPECT_EQ(Entries(f), QStringList({"J1.lst", "J2.lst", "J3.lst", "J4.lst", "J5.lst"}));
    EXPECT_TRUE(prompter->shown.isEmpty()) << Shown().join('\n').toStdString();

    // Delete of the last entry selects the new last one, of a middle one the next.
    int del = 46;
    f.SSTree1->ClearSelection();
    node(5).SetSelected(true);
    f.SSTree1_KeyDown(del);
    EXPECT_EQ(del, 0);
    EXPECT_EQ(Entries(f), QStringList({"J1.lst", "J2.lst", "J3.lst", "J4.lst"}));
    ASSERT_EQ(f.SSTree1->SelectedCount(), 1);
    EXPECT_EQ(f.SSTree1->SelectedItem(1).Text(), "J4.lst");
    f.SSTree1->ClearSelection();
    node(2).SetSelected(true);
    del = 46;
    f.SSTree1_KeyDown(del);
    EXPECT_EQ(Paths(f), QStringList({"D:\\nc\\J1.lst", "D:\\nc\\J3.lst", "D:\\nc\\J4.lst"}));
    EXPECT_EQ(f.SSTree1->SelectedItem(1).Text(), "J3.lst");
    // Other keys do nothing; without a selection Delete does nothing.
    int other = 65;
    f.SSTree1_KeyDown(other);
    EXPECT_EQ(other, 65);
    EXPECT_EQ(f.SSTree1->Count(), 3);
    f.SSTree1->ClearSelection();
    del = 46;
    f.SSTree1_KeyDown(del);
    EXPECT_EQ(f.SSTree1->Count(), 3);
    // The only entry deleted leaves no selection.
    while (f.SSTree1->Count() > 1) f.SSTree1->Remove(1);
    node(1).SetSelected(true);
    del = 46;
    f.SSTree1_KeyDown(del);
    EXPECT_EQ(f.SSTree1->Count(), 0);
    EXPECT_EQ(f.SSTree1->SelectedCount(), 0);
    testkit::SaveScreenshot(&f, "brekkon_order_after_delete");
}

TEST_F(Window, ADigitIndexOutOfRangeFailsTheLoadAtThatStep) {
    Jobs({"J1"});
    OpenGrid({"J1"});
    struct Case {
        const char* stored;
        bool fails;
        const char* digits;
    } cases[] = {{"9", true, ""}, {"-2", true, ""}, {"-1", false, "2"}, {"", false, "1"}, {"8", false, "9"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case rewrites the layout with only the option keys, so ListIndex is the one value
        // that changes.
        dir.WriteAnsi(layoutRel, QStringLiteral("[frmMain]\nText1(0).Text=lst\nText1(1).Text=D:\\Temp\nText1(2).Text=P\n"
                                                "Combo1.ListIndex=%1\n")
                                     .arg(QLatin1String(c.stored)));
        prompter->shown.clear();
        if (c.fails) prompter->QueueMsgBox(rt::vbOK);
        frmMain f;
        f.ShowModeless();
        if (c.fails) {
            ASSERT_EQ(prompter->shown.size(), 1);
            EXPECT_EQ(prompter->shown[0].title, "Brekkon / Brekkon / Form_Load");
            EXPECT_TRUE(prompter->shown[0].text.startsWith("380\r\n")) << prompter->shown[0].text.toStdString();
            // Later steps did not run: no list, no proposal.
            EXPECT_EQ(f.SSTree1->Count(), 0);
            EXPECT_EQ(f.Text1[3]->Text(), "");
        } else {
            EXPECT_TRUE(prompter->shown.isEmpty()) << Shown().join('\n').toStdString();
            EXPECT_EQ(f.Combo1->Text(), QLatin1String(c.digits));
            EXPECT_EQ(f.SSTree1->Count(), 1);
        }
        // Hiding ends the modeless window before the next case reads the rewritten layout.
        f.hide();
    }
}

TEST_F(Window, AVerySmallWindowSkipsTheSizesThatWouldBeNegative) {
    OpenGrid();
    frmMain f;
    f.ShowModeless();
    // With the minimum size lifted, the resize handler must skip sizes that would be negative,
    // without showing an error box.
    f.setMinimumSize(0, 0);
    f.resize(60, 40);
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompter->shown.isEmpty()) << Shown().join('\n').toStdString();
    f.resize(520, 600);
    QCoreApplication::processEvents();
    // After the window grows again, the tree is the inner width less 240, within 15.
    EXPECT_NEAR(f.SSTree1->Width(), f.ScaleWidth() - 240, 15);
}
