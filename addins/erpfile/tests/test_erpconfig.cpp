// The settings dialog of the import add-in (the shell of lib/ with the
// add-in's rows) and the INI file viewer, over real files.
#include "ErpFixture.h"

#include "addins/erpfile/frmErpIni.h"
#include "addins/erpfile/mdlErpConfig.h"
#include "lib/frmErpConfig.h"
#include "platform/ui/DockStudio.h"
#include "platform/ui/Grid.h"
#include "platform/ui/PropertiesList.h"

using Dornik::frmErpIni;

// Every test here opens the host first, since the Field rows of the settings dialog follow the
// host grid's columns, and loads the shipped string table from the add-in folder.
class ErpConfig : public ErpFixture {
protected:
    void SetUp() override {
        ErpFixture::SetUp();
        OpenHost();
        clsResStrs::Shared().Load(install + "\\ResStr\\Dornik.044");
    }
    static QStringList Keys(ui::PropertiesList& l) {
        QStringList k;
        // Each row as "key:kind"; the group header rows appear with kind -1 in the expected lists.
        for (int i = 0; i < l.Count(); ++i) k << l.Item(i).Key() + ":" + QString::number(l.Item(i).Kind());
        return k;
    }
};

TEST_F(ErpConfig, RowsInFourGroupsAndEveryKeyWrittenByKind) {
    // Written before Load to trace how rows read values: "12abc" gives 12, "2" reads as true and
    // "word" as false, while the unknown Field key Gone survives the save.
    Set("General", "ProtocolMaxSize", "12abc");
    Set("General", "RecordOverwrite", "2");
    Set("General", "GraphicOverwrite", "word");
    Set("Field", "ORDAT_SEQUENCE", "[Order]Mine");
    Set("Field", "Gone", "kept");
    frmErpConfig f(Dornik::ErpConfigSpec());
    f.Load();
    ui::PropertiesList& l = *f.PropertiesList1;
    EXPECT_EQ(f.Caption(), "ERP import settings - " + erpIni);
    // The fixed part of the count below is these rows: four group headers plus five General, three
    // Graphic and three Ini rows make 15, and the Field rows follow the Field header.
    EXPECT_EQ(Keys(l).mid(0, 18),
              (QStringList{"General:-1", "General_Protocol:103", "General_ProtocolMaxSize:5", "General_RecordOverwrite:11",
                           "General_GraphicOverwrite:11", "General_FilterAppendix:11", "Graphic:-1", "Graphic_Folder:106",
                           "Graphic_Ext:8", "Graphic_Remove:11", "Ini:-1", "Ini_Folder:106", "Ini_Ext:8", "Ini_Remove:11",
                           "Field:-1", "Field_Filename:0", "Field_ProgramNumber:0", "Field_Machine:8"}));
    // one Field row per host grid column, in its order
    EXPECT_EQ(l.Count(), 15 + grid->Cols());
    EXPECT_EQ(l.Find("Field_ORDAT_SEQUENCE")->Kind(), 8);
    EXPECT_EQ(l.Find("General_ProtocolMaxSize")->Value().ToDouble(), 12);
    EXPECT_TRUE(l.Find("General_RecordOverwrite")->Value().ToBool());
    EXPECT_FALSE(l.Find("General_GraphicOverwrite")->Value().ToBool());
    EXPECT_EQ(rt::CStr(l.Find("Field_ORDAT_SEQUENCE")->Value()), "[Order]Mine"); // key after the first "_"
    EXPECT_EQ(rt::CStr(l.Find("Graphic_Folder")->Value()), "D:\\Erp\\Graphic");
    EXPECT_EQ(l.Find("General_Protocol")->FileFilter(), "(*.txt)|*.txt");

    // The changed rows reach the file only through RecordSave. It writes 5000 with the space after
    // "=" and writes the emptied Ext and the untouched Filename as empty values. RetVal becomes
    // -1.
    l.Find("General_ProtocolMaxSize")->SetValue(5000.0);
    l.Find("Graphic_Ext")->SetValue("");
    f.show();
    QApplication::processEvents();
    testkit::SaveScreenshot(&f, "Dornik_frmErpConfig");
    f.DockStudio1_CommandClick("RecordSave");
    EXPECT_EQ(f.RetVal(), -1);
    const QString text = testkit::ReadAnsi(Host(erpIni));
    for (const char* line : {"ProtocolMaxSize= 5000", "RecordOverwrite=-1", "GraphicOverwrite=0", "FilterAppendix=0", "Ext=\r\n",
                             "ORDAT_SEQUENCE=[Order]Mine", "Filename=\r\n", "Gone=kept"})
        EXPECT_TRUE(text.contains(line)) << line;
    f.Unload();
}

TEST_F(ErpConfig, OpeningAnotherSettingsFileSwitchesTheFileOfEveryReader) {
    // This file holds only Graphic Ext, so png in the row shows the dialog reread its rows from
    // the newly chosen file.
    dir.WriteAnsi("d/Other/x.ini", "[Graphic]\nExt=png\n");
    frmErpConfig f(Dornik::ErpConfigSpec());
    f.Load();
    // An empty OpenFile answer counts as cancel: RetVal stays 0 and GetIniFile keeps the fixture's
    // path.
    prompter->QueueText("OpenFile", ""); // cancelled: nothing changes
    f.DockStudio1_CommandClick("ErpOpen");
    EXPECT_EQ(f.RetVal(), 0);
    EXPECT_EQ(mdlProperties::GetIniFile(), erpIni);
    EXPECT_EQ(prompter->shown.last().filter, "Settings files (*.ini)|*.ini|All files (*.*)|*.*");
    // The chosen path becomes the process-wide settings file for every reader; TearDown clears it
    // again.
    prompter->QueueText("OpenFile", "D:\\Other\\x.ini");
    f.DockStudio1_CommandClick("ErpOpen");
    EXPECT_EQ(f.RetVal(), -1);
    EXPECT_EQ(mdlProperties::GetIniFile(), "D:\\Other\\x.ini");
    EXPECT_EQ(f.Caption(), "ERP import settings - D:\\Other\\x.ini");
    EXPECT_EQ(rt::CStr(f.PropertiesList1->Find("Graphic_Ext")->Value()), "png");
    f.Unload();
}

TEST_F(ErpConfig, AFieldRowsButtonPicksFromTheFirstSampleFileAsTheListHoldsIt) {
    // Written first, yet a.ini is the file the viewer opens.
    Order("b.ini", "[Order]\nMachine=M2\n");
    // Traced keys: Top comes before any section and stays bare; "[Head]=x" opens a section, so
    // Formula becomes [Head]=xFormula; "[Order]x" opens another, so machine=low becomes
    // [Order]xmachine.
    Order("a.ini", "Top=1\n[Order]\nMachine=M1\nNote=1,5\n[Head]=x\nFormula=a=b=c\n[Order]x\nmachine=low\n");
    frmErpConfig f(Dornik::ErpConfigSpec());
    f.Load();
    f.PropertiesList1->Find("Ini_Folder")->SetValue("D:\\Erp\\Ini");
    ui::PropertyItem& row = *f.PropertiesList1->Find("Field_Name");
    // Typed in another case; the viewer still stands on [Order]Machine, as the last seen entry
    // shows, and hands back keys as the file spells them.
    row.SetValue("[order]MACHINE");
    QStringList seen;
    // Set up before the click, because the viewer opens modally; the click returns only after the
    // handler picks the last row and presses OK.
    ErpFixture::OnWindow("frmErpIni", [&](ui::Form& w) {
        auto& v = static_cast<frmErpIni&>(w);
        seen << v.File() << w.Caption();
        ui::SSDBGrid& g = *v.SSDBGrid1;
        for (int r = 0; r < g.Rows(); ++r) seen << RowText(g, r);
        seen << g.Columns()["Key"].Text();
        testkit::SaveScreenshot(&v, "Dornik_frmErpIni");
        g.SetRow(g.Rows() - 1);
        v.Command1_Click(0);
    });
    f.PropertiesList1->ClickButton(row);
    // the first file only; a "[" line with "=" is a section; further "=" and "," stay in the value
    EXPECT_EQ(seen, (QStringList{"D:\\Erp\\Ini\\a.ini", "INI file D:\\Erp\\Ini\\a.ini", "Top|1", "[Head]=xFormula|a=b=c",
                                 "[Order]Machine|M1", "[Order]Note|1,5", "[Order]xmachine|low", "[Order]Machine"}));
    EXPECT_EQ(rt::CStr(row.Value()), "[Order]xmachine");
    // the row reaches the file only with the next save
    EXPECT_EQ(mdlIniFile::ReadIni(erpIni, "Field", "Name"), "");
    f.Unload();
}

// Only the row of the current mapping is marked (the first row when none
// holds it), so the user sees which it is.
TEST_F(ErpConfig, TheViewerMarksOnlyTheRowOfTheMapping) {
    Order("s.ini", "[s]\na=1\nb=2\nc=3\nd=4\ne=5\n");
    // Each case pairs a mapping with the key that must be marked: an exact key, a key in another
    // case (marked as the file spells it) and a key the file lacks (the first row).
    const std::pair<const char*, const char*> cases[] = {{"[s]c", "[s]c"}, {"[S]E", "[s]e"}, {"[s]x", "[s]a"}};
    for (const auto& [mapping, marked] : cases) {
        SCOPED_TRACE(mapping);
        frmErpIni v;
        v.SetFile("D:\\Erp\\Ini\\s.ini");
        v.SetValue(mapping);
        v.Load();
        ui::SSDBGrid& g = *v.SSDBGrid1;
        ASSERT_EQ(g.Rows(), 5);
        ASSERT_EQ(g.SelBookmarks().Count(), 1);
        EXPECT_EQ(g.Columns()["Key"].CellText(g.SelBookmarks().Item(0)), marked);
        EXPECT_EQ(g.Columns()["Key"].Text(), marked); // and current
        v.Unload();
    }
}

TEST_F(ErpConfig, TheViewerOfNothingOrAnEmptyFileReturnsNothing) {
    Order("empty.ini", "");
    // An empty file, a pattern with no match and a missing folder each leave two columns and no
    // rows.
    for (const char* pattern : {"D:\\Erp\\Ini\\*.ini", "D:\\Erp\\Ini\\*.none", "D:\\Missing\\*.ini"}) {
        SCOPED_TRACE(pattern);
        frmErpIni v;
        v.SetFile(pattern);
        v.SetValue("[A]b");
        v.Load();
        EXPECT_EQ(v.SSDBGrid1->Columns().Count(), 2);
        EXPECT_EQ(v.SSDBGrid1->Rows(), 0);
        // OK with no rows gives RetVal 0 and leaves Value at the mapping passed in.
        v.Command1_Click(0);
        EXPECT_EQ(v.RetVal(), 0);
        EXPECT_EQ(v.Value(), "[A]b");
    }
}
