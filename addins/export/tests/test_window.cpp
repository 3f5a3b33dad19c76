// The export window over real target databases: the settings list, its
// change handling, new names, the checks and settings of OK.
#include <gtest/gtest.h>

#include "NorvikFixture.h"
#include "addins/export/frmMain.h"
#include "lib/mdlIniFile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/PropertiesList.h"

using Norvik::frmMain;

// Drives the export window frmMain over two real target databases, current and old. Each test
// writes the [Databases] and [Config] settings, may insert target rows with AddTarget, and opens
// the window modeless over grid row J. It then reads the property list, steps it through the
// list's window script, or calls the window's handlers directly. Ui records a failure whenever the
// list refuses a step.
class Window : public NorvikFixture {
protected:
    void SetUp() override {
        NorvikFixture::SetUp();
        OpenGrid("J");
    }
    // Besides the two databases, an entry whose value holds a second '=' and a line with no '='
    // show how the list reads odd lines; config lands under [Config].
    void Databases(const QString& config = {}) {
        Settings(QStringLiteral("[Databases]\nCurrent=%1\nOld=%2\nOdd=C:\\x=y\nno equals sign\n\n[Config]\n").arg(current, old) +
                 config);
    }
    // One window script step on the list; true when the list took it.
    bool Ui(frmMain& f, const QString& verb, const QString& key, const QString& arg) {
        // UiScript answers with a word list whose first entry is "ok" on success; on failure the
        // whole answer is printed.
        const QStringList r = f.PropertiesList1->UiScript(verb, key, {arg});
        EXPECT_EQ(r.value(0), "ok") << r.join(' ').toStdString();
        return r.value(0) == "ok";
    }
    ui::PropertyItem& It(frmMain& f, const QString& key) {
        ui::PropertyItem* p = f.PropertiesList1->Find(key);
        EXPECT_NE(p, nullptr) << key.toStdString();
        return *p;
    }
    void AddTarget(const QString& db, const QString& table, const QString& file, const QString& machine, const QString& set,
                   const QString& setMax, const QString& program = {}) {
        auto d = dao::DBEngine().OpenDatabase(db);
        // ProgramNumber defaults to the file name, so a name can also be found as taken through
        // its program number.
        d->Execute(
            QStringLiteral("INSERT INTO %1 (Filename, ProgramNumber, Machine, Machineset, MachinesetMax) VALUES (?, ?, ?, ?, ?)")
                .arg(table),
            {file, program.isEmpty() ? file : program, machine, set, setMax});
        d->Close();
    }
};

TEST_F(Window, FillsTheItemsInOrderWithChoicesAndPresets) {
    Databases("Overwrite=2\nRename=0\nSubFolderJob=x\nSubFolderNc=1\nGraphicExtensions=bmp;tif\n");
    Files({"D:\\src\\a.nc", "D:\\src\\J.BMP"});
    frmMain f;
    f.ShowModeless();
    EXPECT_EQ(f.Caption(), "Datenexport");
    QStringList keys;
    for (int i = 0; i < f.PropertiesList1->Count(); ++i) keys << f.PropertiesList1->Item(i).Key();
    const QStringList head = {"Category_01",  "database",    "GraphicExtensions", "Overwrite",      "Rename",
                              "SubFolderJob", "SubFolderNc", "Category_02",       "filename",       "machine",
                              "machineset",   "Category_03", "D:\\src\\a.nc",     "D:\\src\\J.BMP", "Category_04"};
    // The head runs settings, target, one item per job file keyed by its full path, then the
    // preset category; the presets follow it.
    EXPECT_EQ(keys.mid(0, head.size()), head);
    // Presets: every grid column but the four the list holds above, any case.
    const QStringList presets = keys.mid(head.size());
    EXPECT_TRUE(presets.contains("material"));
    EXPECT_TRUE(presets.contains("programmer"));
    EXPECT_TRUE(presets.contains("machinesetmax"));
    for (const char* k : {"filename", "programnumber", "machine", "machineset"}) EXPECT_FALSE(presets.contains(k)) << k;
    ui::PropertyItem& db = It(f, "database");
    EXPECT_EQ(db.Choices(), QStringList({"Current", "Old", "Odd"}));
    ASSERT_TRUE(db.ChooseText("Odd"));
    // Only lines holding a key come out as choices, and the value of Odd ends before its second
    // '='.
    EXPECT_EQ(rt::CStr(db.Value()), "C:\\x");
    EXPECT_EQ(rt::CStr(It(f, "filename").Value()), "J");
    EXPECT_EQ(It(f, "filename").Caption(), "File name");
    EXPECT_TRUE(It(f, "filename").KeyMark());
    EXPECT_TRUE(It(f, "database").Highlight());
    EXPECT_EQ(It(f, "machineset").ChoiceCount(), 10);
    // Overwrite=2 reads as on, and SubFolderJob=x reads as off.
    EXPECT_TRUE(It(f, "Overwrite").Value().ToBool());
    EXPECT_FALSE(It(f, "Rename").Value().ToBool());
    EXPECT_FALSE(It(f, "SubFolderJob").Value().ToBool());
    EXPECT_TRUE(It(f, "SubFolderNc").Value().ToBool());
    EXPECT_EQ(rt::CStr(It(f, "GraphicExtensions").Value()), "bmp;tif");
    // File items show only the file name and cannot be edited.
    EXPECT_EQ(It(f, "D:\\src\\J.BMP").Caption(), "J.BMP");
    EXPECT_FALSE(It(f, "D:\\src\\J.BMP").Editable());
    EXPECT_EQ(rt::CStr(It(f, "material").Value()), "S235");
    EXPECT_EQ(f.PropertiesList1->ColumnHeading("name"), "Variable");
    EXPECT_EQ(f.PropertiesList1->ColumnHeading("value"), "Wert");
    testkit::SaveScreenshot(&f, "export_window");
    f.Unload();
}

TEST_F(Window, DatabaseChangeLoadsMachinesAndMachineSwitchesTheFolderOptions) {
    Databases();
    frmMain f;
    f.ShowModeless();
    EXPECT_EQ(It(f, "machine").ChoiceCount(), 0); // no saved target
    ASSERT_TRUE(Ui(f, "choose", "database", "Current"));
    EXPECT_EQ(It(f, "machine").Choices(), QStringList({"C0", "C1"}));
    ASSERT_TRUE(Ui(f, "choose", "machine", "C1"));
    // Machine C1 enables the three folder options and C0 disables them.
    for (const char* k : {"Rename", "SubFolderJob", "SubFolderNc"}) EXPECT_TRUE(It(f, k).Enabled()) << k;
    ASSERT_TRUE(Ui(f, "choose", "machine", "C0"));
    for (const char* k : {"Rename", "SubFolderJob", "SubFolderNc"}) EXPECT_FALSE(It(f, k).Enabled()) << k;
    ASSERT_TRUE(Ui(f, "choose", "database", "Old"));
    EXPECT_EQ(It(f, "machine").Choices(), QStringList({"0", "OM"}));
    // A change of database clears the machine value.
    EXPECT_TRUE(It(f, "machine").Value().IsNull());
    ASSERT_TRUE(Ui(f, "choose", "machine", "OM"));
    // In the old database, machine OM leaves Rename disabled.
    EXPECT_FALSE(It(f, "Rename").Enabled());
    f.Unload();
}

TEST_F(Window, SavedTargetLoadsItsMachinesOnOpening) {
    Databases(QStringLiteral("DbName=%1\nMachine=C1\n").arg(current));
    frmMain f;
    f.ShowModeless();
    EXPECT_EQ(It(f, "machine").Choices(), QStringList({"C0", "C1"}));
    EXPECT_EQ(rt::CStr(It(f, "machine").Value()), "C1");
    EXPECT_TRUE(It(f, "Rename").Enabled());
    f.Unload();
}

TEST_F(Window, NewNamesSkipTakenNamesOfTheStemWithoutCase) {
    Databases(QStringLiteral("DbName=%1\n").arg(old));
    AddTarget(old, "NC_DATA", "A010", "OM", "", "");
    AddTarget(old, "NC_DATA", "X1", "OM", "", "", "a011");
    frmMain f;
    f.ShowModeless();
    // A010 is taken as a file name and a011 as a program number, letter case ignored, so A009
    // steps past both to A012. B009 finds nothing taken and gives B010.
    EXPECT_EQ(f.GetNewTargetName("A009"), "A012");
    EXPECT_EQ(f.GetNewTargetName("B009"), "B010");
    EXPECT_EQ(f.GetNewTargetName(""), "");
    // Names holding Like wildcards and quotes.
    EXPECT_EQ(f.GetNewTargetName("*1"), "*2");
    EXPECT_EQ(f.GetNewTargetName("[Q]1"), "[Q]2");
    EXPECT_EQ(f.GetNewTargetName("a\"b1"), "a\"b2");
    It(f, "database").SetValue("D:\\Export\\none.mdb");
    // A database file that does not exist counts as holding no names.
    EXPECT_EQ(f.GetNewTargetName("A009"), "A010");
    // The row button of the file name asks for the next name.
    It(f, "database").SetValue(old);
    It(f, "filename").SetValue("A009");
    ASSERT_TRUE(Ui(f, "click", "filename", ""));
    EXPECT_EQ(rt::CStr(It(f, "filename").Value()), "A012");
    f.Unload();
}

TEST_F(Window, AnExistingNamePresetsTheNextSetAndLocksTheMachine) {
    Databases(QStringLiteral("DbName=%1\n").arg(current));
    AddTarget(current, "NCDATA", "K", "C1", "7", "5");
    AddTarget(current, "NCDATA", "O'Neil", "C0", "3", "5");
    frmMain f;
    f.ShowModeless();
    f.CheckTargetFilename("K");
    EXPECT_EQ(rt::CStr(It(f, "machine").Value()), "C1");
    EXPECT_FALSE(It(f, "machine").Editable());
    // The next set is one above the larger of Machineset and MachinesetMax. K has 7 and 5, giving
    // 8. O'Neil has 3 and 5, giving 6, and the quote in its name does not break the lookup.
    EXPECT_EQ(rt::CStr(It(f, "machineset").Value()), "8");
    f.CheckTargetFilename("O'Neil");
    EXPECT_EQ(rt::CStr(It(f, "machineset").Value()), "6");
    f.CheckTargetFilename("new");
    EXPECT_TRUE(It(f, "machine").Editable());
    // An unknown name unlocks the machine and resets the set to the first choice.
    EXPECT_EQ(It(f, "machineset").Chosen(), 0);

    // A database change keeps the preset of an existing name: the machine
    // is cleared before the check, not after it.
    It(f, "filename").SetValue("K");
    ASSERT_TRUE(Ui(f, "choose", "database", "Current"));
    EXPECT_EQ(rt::CStr(It(f, "machine").Value()), "C1");
    EXPECT_FALSE(It(f, "machine").Editable());
    f.Unload();
}

TEST_F(Window, OkChecksInOrderSavesTheSettingsAndClosesOnlyAfterTheExport) {
    Databases();
    {
        frmMain f;
        f.ShowModeless();
        It(f, "filename").SetValue("");
        // Each click reports only the first missing value, in the order database, file name,
        // machine, machine set. Nothing is saved while a check fails.
        f.Command1_Click(0);
        EXPECT_EQ(Shown(), QStringList({"Bitte Exportdatenbank angeben!"}));
        EXPECT_TRUE(mdlIniFile::ReadIni(settingsIni, "Config", "DbName").isEmpty());
        ASSERT_TRUE(Ui(f, "choose", "database", "Old"));
        f.Command1_Click(0);
        EXPECT_EQ(Shown().back(), "Bitte File name angeben!");
        ASSERT_TRUE(Ui(f, "type", "filename", "K"));
        f.Command1_Click(0);
        EXPECT_EQ(Shown().back(), "Bitte Machine angeben!");
        ASSERT_TRUE(Ui(f, "choose", "machine", "OM"));
        It(f, "machineset").SetValue(rt::Variant::Null());
        f.Command1_Click(0);
        EXPECT_EQ(Shown().back(), "Bitte Machine set angeben!");
        ASSERT_TRUE(Ui(f, "type", "filename", ".."));
        // An empty machine set choice passes the check where Null did not. The name .. is then
        // refused by name, so no row is written and the window stays open.
        ASSERT_TRUE(Ui(f, "choose", "machineset", ""));
        f.Command1_Click(0);
        EXPECT_TRUE(Shown().back().contains("..")) << Shown().back().toStdString();
        EXPECT_EQ(Rows(old, "NC_DATA"), 0);
        EXPECT_TRUE(f.isVisible());

        // These are switched on, yet machine OM keeps them disabled, so the export and the saved
        // settings treat them as off.
        It(f, "SubFolderJob").SetValue(true);
        It(f, "SubFolderNc").SetValue(true);
        ASSERT_TRUE(Ui(f, "type", "filename", "K"));
        f.Command1_Click(0);
        EXPECT_FALSE(f.isVisible());
    }
    // The scope has destroyed the window; one row and the job file under the old target's NC
    // folder now exist.
    EXPECT_EQ(Rows(old, "NC_DATA"), 1);
    EXPECT_TRUE(Exists("old/nc/K/a.nc"));
    EXPECT_FALSE(Exists("old/nc/NCSUB")); // sub folders off: the option was disabled
    const struct {
        const char *key, *value;
    } saved[] = {{"Machine", "OM"}, {"MachineSet", ""},    {"Overwrite", "0"},
                 {"Rename", "0"},   {"SubFolderJob", "0"}, {"SubFolderNc", "0"}};
    EXPECT_EQ(mdlIniFile::ReadIni(settingsIni, "Config", "DbName"), old);
    for (const auto& s : saved) EXPECT_EQ(mdlIniFile::ReadIni(settingsIni, "Config", s.key), s.value) << s.key;
    // Placement in the add-in's file, numbers with a leading blank.
    EXPECT_TRUE(testkit::ReadAnsi(d + "/Docs/Marbrin/AddIns/Norvik/Norvik.ini").contains("\r\nWidth= "));
}

TEST_F(Window, FailedExportKeepsTheWindowAndTheSavedSettings) {
    Databases();
    // With this job file name the export fails; the test checks that the settings were saved all
    // the same and that the window stays open.
    addin::AddInState().FileName = "NOJOB";
    frmMain f;
    f.ShowModeless();
    ASSERT_TRUE(Ui(f, "choose", "database", "Current"));
    ASSERT_TRUE(Ui(f, "type", "filename", "K"));
    ASSERT_TRUE(Ui(f, "choose", "machine", "C1"));
    ASSERT_TRUE(Ui(f, "choose", "machineset", "2"));
    f.Command1_Click(0);
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(prompter->shown.back().title.contains("DbExport"));
    EXPECT_EQ(mdlIniFile::ReadIni(settingsIni, "Config", "MachineSet"), "2");
    EXPECT_EQ(Rows(current, "NCDATA"), 0);
    // Button index 1 closes the window.
    f.Command1_Click(1);
    EXPECT_FALSE(f.isVisible());
}
