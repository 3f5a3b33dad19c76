// The window "SAP - Kopplung" over a real job database and host grid: start,
// captions, lists, the ERP data grid and its layout.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "BellekFixture.h"
#include "addins/erpexchange/frmMain.h"
#include "lib/mdlIniFile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DropDown.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Twips.h"

using Bellek::frmMain;

class Window : public BellekFixture {
protected:
    // Looks up the cell through the row's bookmark in the column of that name, so the column's
    // display position does not matter.
    QString Cell(frmMain& f, int row, const char* col) {
        ui::SSDBGrid& g = *f.SSDBGrid2;
        return g.Columns().Item(QString::fromLatin1(col)).CellText(g.RowBookmark(row));
    }
};

// Three ErpData entries give three grid rows in the order of the settings file. With the host grid
// on job A100, both number boxes propose A102.
TEST_F(Window, StartProposesListsAndCaptions) {
    Settings("[ErpData]\nNestComment=Order 4711\nMaterial=a-file/Head/Material\nDrawingNumber=P-File/Head/Drawing/-\n");
    OpenGrid("A100");
    frmMain f;
    f.ShowModeless();
    EXPECT_EQ(f.Caption(), "SAP - Kopplung");
    EXPECT_EQ(f.Text1[0]->Text(), "A102");
    EXPECT_EQ(f.Text1[1]->Text(), "A102");
    EXPECT_EQ(f.Command1[0]->Caption(), "Program number");
    EXPECT_EQ(f.Command1[1]->Caption(), "File name");
    EXPECT_EQ(f.Label1[2]->Caption(), "Data type");
    EXPECT_EQ(f.Label1[3]->Caption(), "Machine");
    EXPECT_EQ(f.Label1[4]->Caption(), "Machine set");
    EXPECT_EQ(f.SSDBCombo1[2]->Value(), "2");
    EXPECT_EQ(f.SSDBCombo1[2]->Text(), "Part");
    EXPECT_EQ(f.SSDBCombo1[3]->Value(), "M1");
    EXPECT_EQ(f.SSDBCombo1[3]->Rows(), 2);
    EXPECT_EQ(f.SSDBCombo1[4]->Text(), "S1");
    EXPECT_FALSE(f.SSDBCombo1[4]->isHidden());
    // The fixed value shows at once, references wait for the files.
    ASSERT_EQ(f.SSDBGrid2->Rows(), 3);
    EXPECT_EQ(Cell(f, 0, "Caption"), "Nest comment");
    EXPECT_EQ(Cell(f, 0, "Value"), "Order 4711");
    // A fixed value has no reference, so its Ini cell is empty; a reference keeps its text as
    // written, including lower case.
    EXPECT_EQ(Cell(f, 0, "Ini"), "");
    EXPECT_EQ(Cell(f, 1, "Ini"), "a-file/Head/Material");
    EXPECT_EQ(Cell(f, 1, "Value"), "");
    EXPECT_FALSE(f.SSDBGrid2->Columns().Item(0).Visible());
    EXPECT_FALSE(f.SSDBGrid2->Columns().Item(1).Visible());
    EXPECT_EQ(f.SSDBGrid2->Columns().Item(3).Caption(), "Wert");
    EXPECT_EQ(f.StatusBar1->PanelText(1), "");
    testkit::SaveScreenshot(&f, "Bellek_frmMain");
    // Unloading without an import leaves RetVal false and writes the check box state and the
    // window width to the settings file.
    f.Unload();
    EXPECT_FALSE(f.RetVal);
    EXPECT_EQ(mdlIniFile::ReadIni(settingsIni, "frmMain", "Check3.Value"), "0");
    EXPECT_FALSE(mdlIniFile::ReadIni(settingsIni, "frmMain", "Width").isEmpty());
}

// A missing, empty or zero ShowElectrode gives five data types ending with Template; only 1 adds a
// sixth, Electrode.
TEST_F(Window, DataTypesFollowShowElectrode) {
    const struct {
        const char* extra;
        int rows;
    } cases[] = {{"", 5}, {"ShowElectrode=\n", 5}, {"ShowElectrode=0\n", 5}, {"ShowElectrode=1\n", 6}};
    OpenGrid("A100");
    for (const auto& c : cases) {
        Marbrin(QString::fromLatin1(c.extra));
        frmMain f;
        f.ShowModeless();
        EXPECT_EQ(f.SSDBCombo1[2]->Rows(), c.rows) << c.extra;
        EXPECT_EQ(f.SSDBCombo1[2]->List().DisplayOf(c.rows - 1), c.rows == 6 ? "Electrode" : "Template") << c.extra;
        f.Unload();
    }
}

TEST_F(Window, EmptyGridLeavesBoxesEmptyAndTypeZero) {
    // With no DATA rows nothing can be proposed: both boxes are empty and the data type falls to
    // value 0.
    auto db = dao::DBEngine().OpenDatabase(dbName);
    db->Execute("DELETE FROM DATA");
    db->Close();
    OpenGrid();
    frmMain f;
    f.ShowModeless();
    EXPECT_EQ(f.Text1[0]->Text(), "");
    EXPECT_EQ(f.Text1[1]->Text(), "");
    EXPECT_EQ(f.SSDBCombo1[2]->Value(), "0");
    EXPECT_EQ(f.SSDBCombo1[2]->Text(), "NC program");
    // Next values by the buttons from what the boxes hold.
    f.Text1[0]->SetText("P0099");
    // The number button counts up the digits in the box and keeps their width, so P0099 becomes
    // P0100; the file name box is left alone.
    f.Command1_Click(0);
    EXPECT_EQ(f.Text1[0]->Text(), "P0100");
    EXPECT_EQ(f.Text1[1]->Text(), "");
    f.Unload();
}

// Synchron=1 ties both boxes: typing in the file name box copies into the program number box, and
// the button sets both to the next value, K7 to K8.
TEST_F(Window, SynchronNumberingSharesOneValue) {
    Marbrin("Synchron=1\n");
    OpenGrid("A101");
    frmMain f;
    f.ShowModeless();
    EXPECT_EQ(f.Text1[0]->Text(), "A102");
    EXPECT_EQ(f.Text1[1]->Text(), "A102");
    ui::ScriptType(f.Text1[1]->Editor(), "K7");
    EXPECT_EQ(f.Text1[0]->Text(), "K7");
    f.Command1_Click(0);
    EXPECT_EQ(f.Text1[0]->Text(), "K8");
    EXPECT_EQ(f.Text1[1]->Text(), "K8");
    f.Unload();
}

TEST_F(Window, MissingResourceFileLeavesCaptionsEmpty) {
    // Set up so that the resource file cannot be found. The five data types keep their rows but
    // get empty captions, while the number proposal and the button captions still work.
    Marbrin({}, "49");
    OpenGrid("A100");
    frmMain f;
    f.ShowModeless();
    ASSERT_EQ(f.SSDBCombo1[2]->Rows(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f.SSDBCombo1[2]->List().DisplayOf(i), "");
    EXPECT_EQ(f.Text1[0]->Text(), "A102");
    EXPECT_EQ(f.Command1[0]->Caption(), "Program number");
    f.Unload();
}

TEST_F(Window, ErpKeysThatNameNoColumnAreDropped) {
    // The blank line, the line without "=" and the key naming no column are dropped. A value is
    // cut only at its first "=", so "S235=hard" survives whole.
    Settings("[ErpData]\nNoSuchColumn=x\n\nbroken line\nMaterial=S235=hard\nNestComment=A-File/Head\n");
    OpenGrid("A100");
    frmMain f;
    f.ShowModeless();
    ASSERT_EQ(f.SSDBGrid2->Rows(), 2);
    EXPECT_EQ(Cell(f, 0, "Name"), "Material");
    EXPECT_EQ(Cell(f, 0, "Value"), "S235=hard");
    EXPECT_EQ(Cell(f, 1, "Ini"), "A-File/Head");
    f.Unload();
}

TEST_F(Window, ReferencesResolveAgainstTheExchangeFiles) {
    // Exchange files: an A file, a P file, and one with control bytes and a broken section.
    dir.WriteAnsi("d/Erp/a.000", "[Head]\nMaterial=S355\nDrawing=AB-100-7\n");
    dir.WriteAnsi("d/Erp/p.dat", "[Head]\nDrawing=AB-100-7\nPlain=none\n");
    dir.WriteAnsi("d/Erp/damaged.dat", QString::fromLatin1("\x01\x02[Head\nDrawing\n=\n"));
    const struct {
        const char* file;
        const char* ref;
        const char* want;
    } cases[] = {
        {"D:\\Erp\\a.000", "A-File/Head/Material", "S355"},
        {"D:\\Erp\\p.dat", "P-File/Head/Drawing/-", "100-7"},
        {"D:\\Erp\\p.dat", "P-File/Head/Drawing/b-", "100-7"},
        {"D:\\Erp\\p.dat", "P-File/Head/Plain/-", ""},
        {"D:\\Erp\\p.dat", "P-File/Head", ""},
        {"D:\\Erp\\p.dat", "P-File/Head/Drawing/-/x", ""},
        {"D:\\Erp\\p.dat", "P-File/Head/Missing", ""},
        {"", "A-File/Head/Material", ""},
        {"D:\\Erp\\none.dat", "P-File/Head/Drawing", ""},
        {"D:\\Erp\\damaged.dat", "P-File/Head/Drawing", ""},
    };
    // A reference is file letter, section and key. A trailing "/-" or "/b-" on "AB-100-7" gives
    // "100-7", and a value with no dash gives nothing. Any other shape, a missing key, an empty or
    // missing file name, or a damaged file yields an empty string.
    for (const auto& c : cases)
        EXPECT_EQ(Bellek::ResolveReference(QString::fromLatin1(c.file), QString::fromLatin1(c.ref)), QLatin1String(c.want))
            << c.ref;
}

TEST_F(Window, ResolutionFillsTheWindowsFields) {
    Settings(
        "[ErpData]\nMaterial=A-File/Head/Material\nMachine=A-File/Head/Machine\nProgramnumber=P-File/Part/Number\n"
        "Machineset=Big\nDrawingNumber=P-File/Head/Drawing/-\n");
    // Order writes the order's A and P files. Until AFile and PFile are set, the machine box shows
    // the proposal M1.
    Order("K1", {{"K1.000", "[Head]\nMaterial=S355\nMachine=M2\n"}, {"K1.dat", "[Head]\nDrawing=AB-100-7\n[Part]\nNumber=N5\n"}});
    OpenGrid("A100");
    frmMain f;
    f.ShowModeless();
    EXPECT_EQ(f.SSDBCombo1[3]->Text(), "M1");
    f.AFile = "D:\\Erp\\K1\\K1.000";
    f.PFile = "D:\\Erp\\K1\\K1.dat";
    // Loading resolves every reference row and carries the special entries into the window.
    // Machine selects M2 in the machine box, Programnumber fills the program number box but not
    // the file name box, and Machineset, a fixed value, sets the machine set box.
    f.ErpGridValuesLoad();
    EXPECT_EQ(Cell(f, 0, "Value"), "S355");
    EXPECT_EQ(Cell(f, 4, "Value"), "100-7");
    EXPECT_EQ(f.SSDBCombo1[3]->Text(), "M2");
    EXPECT_EQ(f.SSDBCombo1[3]->Value(), "M2");
    EXPECT_EQ(f.Text1[0]->Text(), "N5");
    EXPECT_EQ(f.Text1[1]->Text(), "A102");
    EXPECT_EQ(f.SSDBCombo1[4]->Text(), "Big");
    // Other files: references that no longer resolve become empty.
    f.AFile = "D:\\Erp\\K1\\gone.000";
    // Only the A file changes: its row empties, while the P file's drawing number stays resolved.
    f.ErpGridValuesLoad();
    EXPECT_EQ(Cell(f, 0, "Value"), "");
    EXPECT_EQ(Cell(f, 4, "Value"), "100-7");
    f.Unload();
}

TEST_F(Window, GridLayoutKeptInTheSettingsFile) {
    // The layout values have a space after "=" and still read as numbers. ColPosition lists the
    // columns by name in display order, which puts Value at position 2.
    Settings(
        "[ErpData]\nMaterial=S235\n[frmMain]\nSSDBGrid2.RowHeight= 300\nSSDBGrid2.Columns(Value).Width= 3000\n"
        "SSDBGrid2.ColPosition=Name;Ini;Value;Caption\n");
    OpenGrid("A100");
    {
        frmMain f;
        f.ShowModeless();
        EXPECT_EQ(f.SSDBGrid2->RowHeight(), 300);
        EXPECT_EQ(f.SSDBGrid2->Columns().Item("Value").Width(), 3000);
        EXPECT_EQ(f.SSDBGrid2->Columns().Item("Value").Position(), 2);
        f.SSDBGrid2->Columns().Item("Caption").SetWidth(1500);
        f.Check3->SetValue(1);
        f.Unload();
    }
    // The saved width is written with the same space after "=" as the values that were read.
    const QString raw = testkit::ReadAnsi(host("Docs/Marbrin/AddIns/Bellek/Bellek.ini"));
    EXPECT_TRUE(raw.contains("SSDBGrid2.Columns(Caption).Width= 1500")) << raw.toStdString();
    EXPECT_EQ(mdlIniFile::ReadIni(settingsIni, "frmMain", "SSDBGrid2.ColPosition"), "Name;Ini;Value;Caption");
    EXPECT_EQ(mdlIniFile::ReadIni(settingsIni, "frmMain", "Check3.Value"), "1");
}

TEST_F(Window, LayoutKeepsFramesAndWidensFields) {
    OpenGrid("A100");
    frmMain f;
    f.ShowModeless();
    // The checks allow 15 units for rounding between pixels and the form's scale.
    f.resize(900, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.Frame1[1]->Top(), 0);
    // Frame 3 ends where the status bar begins, at the bottom of the scale area.
    EXPECT_NEAR(f.Frame1[3]->Top() + f.Frame1[3]->Height() + f.StatusBar1->Height(), f.ScaleHeight(), 15);
    EXPECT_NEAR(f.Frame1[2]->Top(), f.Frame1[1]->Height(), 15);
    // The program number box widens until its distance from the right edge equals the left offset
    // of its button.
    EXPECT_NEAR(f.Text1[0]->Left() + f.Text1[0]->Width() + f.Command1[0]->Left(), f.ScaleWidth(), 15);
    EXPECT_NEAR(f.SSDBGrid2->Height(), f.Frame1[2]->Height(), 15);
    // Too low for both frames: the window grows again.
    f.resize(900, 100);
    QCoreApplication::processEvents();
    // Below a minimum height, given here in twips, the window is enlarged again.
    EXPECT_GE(f.height(), ui::TwipsToPixels(1875 + 435));
    f.Unload();
}

TEST_F(Window, EntryTakesFourPropertiesAndKnowsFourMacros) {
    Bellek::IFace entry;
    // The entry declares four parameter names and takes SSDBGrid and Data but not Parameter;
    // setting a property it does not take raises error 438. Property names match without regard to
    // case, and filename lands in the add-in state.
    EXPECT_EQ(entry.Parameters(), "IniFile;Filename;SSDBGrid;Data");
    EXPECT_TRUE(entry.Takes(addin::Prop::SSDBGrid));
    EXPECT_TRUE(entry.Takes(addin::Prop::Data));
    EXPECT_FALSE(entry.Takes(addin::Prop::Parameter));
    EXPECT_EQ(testkit::ErrorOf([&] { entry.SetProperty("Parameter", QStringLiteral("/x")); }), 438);
    entry.SetProperty("filename", QStringLiteral("A100"));
    EXPECT_EQ(addin::AddInState().FileName, "A100");
    // Macro names match without regard to case; a macro the add-in does not know stays in the text
    // unchanged.
    EXPECT_EQ(mdlProperties::ExpandPathMacros("$(appPath)\\Erp"), "D:\\Apps\\Marbrin\\Erp");
    EXPECT_EQ(mdlProperties::ExpandPathMacros("$(AppPath)\\Erp"), "D:\\Apps\\Marbrin\\Erp");
    EXPECT_EQ(mdlProperties::ExpandPathMacros("$(ComAppDataPath)\\Erp"), "$(ComAppDataPath)\\Erp");
}
