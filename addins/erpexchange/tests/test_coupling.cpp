// The coupling window over a real exchange folder: order folders, data
// files, the two views, OK, the folder choice, and the containment of the
// files it hands on.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QLineEdit>

#include "BellekFixture.h"
#include "addins/erpexchange/frmKestrova.h"
#include "lib/mdlIniFile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/RichTextBox.h"
#include "platform/ui/Splitter.h"

using Bellek::frmKestrova;

class Coupling : public BellekFixture {
protected:
    void SetUp() override {
        BellekFixture::SetUp();
        // K1 holds its A-file K1.000, a data file, a log and a data file with .ok appended. K2
        // holds K2.000 and a data file named Part2.txt, not after the order.
        Order("K1", {{"K1.000", "[Head]\nMaterial=S355\n"},
                     {"K1.dat", "[Part]\nDrawing=AB-1\n"},
                     {"K1.log", "[ERP]\n"},
                     {"K1.dat.ok", "old"}});
        Order("K2", {{"K2.000", "[Head]\nMaterial=AlMg3\n"}, {"Part2.txt", "[Part]\nDrawing=AB-2\n"}});
    }
    // Writes the exchange folder D:\Erp and any further lines, such as AppendExtension or a
    // [frmKestrova] section.
    void Exchange(const QString& more = {}) { Settings("[ErpExchange]\nPath=D:\\Erp\n" + more); }
    // Item texts of a combo box in list order.
    QStringList Items(ui::ComboBox* c) {
        QStringList l;
        for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
        return l;
    }
};

// With View=1, choosing the order fills the data file list and the A-file view at once. The list
// leaves out K1.000 and K1.log in both tests, and leaves out K1.dat.ok only while AppendExtension
// is .ok. OK hands on both paths and hides the window.
TEST_F(Coupling, ListsOrdersDataFilesAndBothFiles) {
    Exchange("AppendExtension=.ok\n[frmKestrova]\nView=1\n");
    frmKestrova k;
    k.ShowModeless();
    EXPECT_EQ(k.Caption(), "SAP - Kopplung - [D:\\Erp]");
    EXPECT_EQ(Items(k.Combo1), QStringList({"K1", "K2"}));
    EXPECT_EQ(k.Combo1->currentText(), "");
    k.Combo1->SetText("K1");
    EXPECT_EQ(Items(k.Combo2), QStringList({"K1.dat"}));
    EXPECT_TRUE(k.RichTextBox1->Text().contains("Material=S355"));
    k.Combo2->SetText("K1.dat");
    EXPECT_TRUE(k.RichTextBox2->Text().contains("Drawing=AB-1"));
    testkit::SaveScreenshot(&k, "Bellek_frmKestrova");
    k.Command1_Click(0);
    EXPECT_TRUE(k.RetVal);
    EXPECT_EQ(k.AFile, "D:\\Erp\\K1\\K1.000");
    EXPECT_EQ(k.PFile, "D:\\Erp\\K1\\K1.dat");
    EXPECT_FALSE(k.isVisible());
}

TEST_F(Coupling, WithoutAppendExtensionTheImportedFileIsListed) {
    Exchange("[frmKestrova]\nView=1\n");
    frmKestrova k;
    k.ShowModeless();
    // The order typed as "k1" in another case still finds folder K1.
    k.Combo1->SetText("k1");
    EXPECT_EQ(Items(k.Combo2), QStringList({"K1.dat", "K1.dat.ok"}));
    k.Unload();
}

// Without a [frmKestrova] section, setting the order lists nothing and shows no A-file until the
// data file box's edit gets the focus. Processing events delivers that focus.
TEST_F(Coupling, ViewZeroListsDataFilesWhenTheListGetsTheFocus) {
    Exchange();
    frmKestrova k;
    k.ShowModeless();
    k.activateWindow();
    k.Combo1->setFocus();
    k.Combo1->SetText("K2");
    EXPECT_TRUE(Items(k.Combo2).isEmpty());
    EXPECT_TRUE(k.RichTextBox1->Text().isEmpty());
    // OK before the data files are listed does nothing.
    k.Command1_Click(0);
    EXPECT_FALSE(k.RetVal);
    EXPECT_TRUE(k.isVisible());
    k.Combo2->lineEdit()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(Items(k.Combo2), QStringList({"Part2.txt"}));
    EXPECT_TRUE(k.RichTextBox1->Text().contains("AlMg3"));
    // The same order folder in another case keeps lists and views.
    k.Combo2->SetText("Part2.txt");
    k.Combo1->SetText("k2");
    // Combo2Fill(1) after "k2" keeps the chosen data file, since the folder differs from K2 only
    // in case.
    k.Combo2Fill(1);
    EXPECT_EQ(k.Combo2->currentText(), "Part2.txt");
    k.Command1_Click(0);
    EXPECT_TRUE(k.RetVal);
    EXPECT_EQ(k.PFile, "D:\\Erp\\K2\\Part2.txt");
}

TEST_F(Coupling, OkWithoutTheOrdersAFileStaysOpen) {
    // K3's folder has a .000 file named after another order. The view still shows it, but OK
    // refuses and AFile stays empty.
    Order("K3", {{"K2.000", "[Head]\n"}, {"K3.dat", "[Part]\n"}});
    Exchange("[frmKestrova]\nView=1\n");
    frmKestrova k;
    k.ShowModeless();
    k.Combo1->SetText("K3");
    EXPECT_TRUE(k.RichTextBox1->Text().contains("[Head]"));
    k.Combo2->SetText("K3.dat");
    k.Command1_Click(0);
    EXPECT_FALSE(k.RetVal);
    EXPECT_TRUE(k.isVisible());
    EXPECT_EQ(k.AFile, "");
    k.Unload();
}

TEST_F(Coupling, MissingExchangeFolderLeavesTheWindowEmpty) {
    // An empty path and a folder that does not exist both give empty brackets in the caption, no
    // orders, and an OK that does nothing.
    for (const char* path : {"", "D:\\Nowhere"}) {
        Settings(QStringLiteral("[ErpExchange]\nPath=%1\n").arg(QLatin1String(path)));
        frmKestrova k;
        k.ShowModeless();
        EXPECT_EQ(k.Caption(), "SAP - Kopplung - []");
        EXPECT_EQ(k.Combo1->count(), 0);
        k.Command1_Click(0);
        EXPECT_FALSE(k.RetVal);
        EXPECT_TRUE(k.isVisible());
        k.Unload();
    }
}

TEST_F(Coupling, FolderChoiceIsStoredAndShown) {
    Exchange();
    dir.Mkdir("d/Other/X1");
    frmKestrova k;
    k.ShowModeless();
    // An empty answer from the folder dialog leaves the stored path and the caption as they were.
    prompter->QueueText("BrowseFolder", "");
    k.Command1_Click(2);
    EXPECT_EQ(mdlIniFile::ReadIni(settingsIni, "ErpExchange", "Path"), "D:\\Erp");
    EXPECT_EQ(k.Caption(), "SAP - Kopplung - [D:\\Erp]");
    // A chosen folder is written to Path of [ErpExchange], and the dialog opens on the previous
    // path. The caption and order list then follow the new folder.
    prompter->QueueText("BrowseFolder", "D:\\Other");
    k.Command1_Click(2);
    EXPECT_EQ(prompter->shown.back().initialDir, "D:\\Erp");
    EXPECT_EQ(mdlIniFile::ReadIni(settingsIni, "ErpExchange", "Path"), "D:\\Other");
    EXPECT_EQ(k.Caption(), "SAP - Kopplung - [D:\\Other]");
    EXPECT_EQ(Items(k.Combo1), QStringList({"X1"}));
    k.Unload();
}

TEST_F(Coupling, MacrosOfThePathAreExpanded) {
    dir.Mkdir("d/Apps/Marbrin/Exchange/E1");
    // Here $(appPath) expands to D:\Apps\Marbrin, as the caption shows.
    Settings("[ErpExchange]\nPath=$(appPath)\\Exchange\n");
    frmKestrova k;
    k.ShowModeless();
    EXPECT_EQ(k.Caption(), "SAP - Kopplung - [D:\\Apps\\Marbrin\\Exchange]");
    EXPECT_EQ(Items(k.Combo1), QStringList({"E1"}));
    k.Unload();
}

TEST_F(Coupling, FilesOutsideTheExchangeFolderAreRefused) {
    // An outside folder with its own pair, reached through a name with
    // "..", a separator, or an order folder that links out.
    dir.Mkdir("d/Outside/Erp");
    // Out.000 and Out.dat form a complete pair outside D:\Erp. Erp\Out is a link to D:\Outside and
    // is listed like any order folder. Each order name below reaches outside files through "..", a
    // separator or that link, and OK must leave RetVal false and the window open.
    dir.WriteAnsi("d/Outside/Erp/..000", "[Head]\n");
    dir.WriteAnsi("d/Outside/Out.000", "[Head]\n");
    dir.WriteAnsi("d/Outside/Out.dat", "[Part]\n");
    ASSERT_TRUE(QFile::link(host("Outside"), host("Erp/Out")));
    Exchange("[frmKestrova]\nView=1\n");
    frmKestrova k;
    k.ShowModeless();
    EXPECT_TRUE(Items(k.Combo1).contains("Out"));
    for (const char* order : {"..", "..\\Outside", "K1\\..\\..\\Outside", "Out"}) {
        k.Combo1->SetText(QString::fromLatin1(order));
        k.Combo2->SetText("Out.dat");
        k.Command1_Click(0);
        EXPECT_FALSE(k.RetVal) << order;
        EXPECT_TRUE(k.isVisible()) << order;
    }
    // A data file name with a path never leaves the order folder.
    k.Combo1->SetText("K1");
    // A data file name with ".." parts is refused even under a valid order.
    k.Combo2->SetText("..\\..\\Outside\\Out.dat");
    k.Command1_Click(0);
    EXPECT_FALSE(k.RetVal);
    k.Unload();
}

TEST_F(Coupling, PaneSizesAndPlacementKept) {
    // Pane C.Height holds no number, and the placement values carry leading spaces.
    Exchange(
        "[frmKestrova]\nPane A.Height=1800\nPane A.Width=4200\nPane C.Height=abc\nTop= 300\nLeft= 450\nHeight= 5400\n"
        "Width= 9000\n");
    {
        frmKestrova k;
        k.ShowModeless();
        QCoreApplication::processEvents();
        // Pane names match regardless of case, and Pane C takes Pane A's width. Pane E's height is
        // checked only approximately. An unknown pane raises error 9.
        EXPECT_EQ(k.SSSplitter1->Panes("Pane A").Height(), 1800);
        EXPECT_EQ(k.SSSplitter1->Panes("pane a").Width(), 4200);
        EXPECT_EQ(k.SSSplitter1->Panes("Pane C").Width(), 4200);
        EXPECT_NEAR(k.SSSplitter1->Panes("Pane E").Height(), 465, 30);
        EXPECT_EQ(testkit::ErrorOf([&] { k.SSSplitter1->Panes("Pane F"); }), 9);
        k.SSSplitter1->Panes("Pane A").SetWidth(3000);
        k.Unload();
    }
    // Unload writes the changed width, the kept height, some value in place of the invalid Pane
    // C.Height, and the window size.
    EXPECT_EQ(mdlIniFile::ReadIni(settingsIni, "frmKestrova", "Pane A.Width"), "3000");
    EXPECT_EQ(mdlIniFile::ReadIni(settingsIni, "frmKestrova", "Pane A.Height"), "1800");
    EXPECT_FALSE(mdlIniFile::ReadIni(settingsIni, "frmKestrova", "Pane C.Height").isEmpty());
    EXPECT_FALSE(mdlIniFile::ReadIni(settingsIni, "frmKestrova", "Width").isEmpty());
}
