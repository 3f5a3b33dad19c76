// The new record window over a real job database, host grid and folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "PramwellFixture.h"
#include "addins/ncrecord/clsRsDataPramwell.h"
#include "addins/ncrecord/frmMain.h"
#include "addins/ncrecord/mdlMain.h"
#include "lib/DataControl.h"
#include "lib/mdlIniFile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DropDown.h"
#include "platform/ui/FormScript.h"

using Pramwell::frmMain;

// Tests of the new-record window (frmMain) against a seeded job database, the host grid and host
// folders. SetUp seeds two jobs on machine M1, and each test then opens the grid, usually on A100,
// shows the window modeless and drives its controls directly. Results are read back through the
// status bar's panel 1, the RetVal flag, the fixture's Value and Count queries on the tables, and
// HostExists checks on folders. Pick sets the address, refills the order list for it and only then
// sets the order. Unload is where the window writes its settings file, so settings are checked
// only after it.
class NewRecord : public PramwellFixture {
protected:
    void SetUp() override {
        PramwellFixture::SetUp();
        // A100 carries every column the window takes over from a current job: Version 5, a
        // material, machineset S1 and data type 0.
        Job("A100", "M1",
            {{"ProgramNumber", "A100"},
             {"Version", rt::Variant::Integer(5)},
             {"Material", "S235"},
             {"Machineset", "S1"},
             {"DataType", rt::Variant::Integer(0)}});
        // A101 only needs to exist, so that A102 is the next number proposed and 'a101' counts as
        // a duplicate.
        Job("A101", "M1", {{"ProgramNumber", "A101"}});
    }
    // Address and order picked as from the lists.
    void Pick(frmMain& f, const QString& address, const QString& order) {
        f.SSDBCombo2[1]->SetText(address);
        // The order list depends on the address, so it is refilled between the two SetText calls.
        f.FillOrderNumber();
        f.SSDBCombo2[2]->SetText(order);
    }
    // The checks write their refusal text into panel 1 of the status bar.
    QString Status(frmMain& f) { return f.StatusBar1->PanelText(1); }
};

// A100 and A101 exist, so A102 is expected in both the program number and the file name boxes.
// Machine M1 and machineset S1 come from the current job A100.
TEST_F(NewRecord, LoadProposesListsAndCaptions) {
    OpenGrid("A100");
    frmMain f;
    f.ShowModeless();
    EXPECT_EQ(f.Caption(), "New job record");
    EXPECT_EQ(f.Text1[0]->Text(), "A102");
    EXPECT_EQ(f.Text1[1]->Text(), "A102");
    EXPECT_EQ(f.Command1[0]->Caption(), "Program number");
    EXPECT_EQ(f.Label1[3]->Caption(), "Machine");
    EXPECT_EQ(f.SSDBCombo1[2]->Value(), "0");
    EXPECT_EQ(f.SSDBCombo1[2]->Text(), "NC program");
    EXPECT_EQ(f.SSDBCombo1[2]->Rows(), 5); // no electrode type without ShowElectrode
    EXPECT_EQ(f.SSDBCombo1[3]->Value(), "M1");
    EXPECT_EQ(f.SSDBCombo1[3]->Rows(), 2);
    // The machineset combo is hidden, yet it still holds A100's S1, which a save writes as
    // Machineset.
    EXPECT_TRUE(f.SSDBCombo1[4]->isHidden());
    EXPECT_EQ(f.SSDBCombo1[4]->Text(), "S1");
    EXPECT_EQ(f.SSDBCombo2[1]->Rows(), 2);
    // Check2(3) is shown when the grid has a current job; EmptyGridCreatesWithoutCopy expects it
    // hidden.
    EXPECT_FALSE(f.Check2[3]->isHidden());
    Pick(f, "Hallmark", "O-1");
    // After Pick, the order list for Hallmark holds two rows.
    EXPECT_EQ(f.SSDBCombo2[2]->Rows(), 2);
    testkit::SaveScreenshot(&f, "ncrecord_newrecord");
    f.Unload();
    // Root folder and placement kept in the add-in's own settings file.
    EXPECT_EQ(mdlIniFile::ReadIni(settingsIni, "frmMain", "Text2(0).Text"), "D:\\Customers");
    EXPECT_FALSE(mdlIniFile::ReadIni(settingsIni, "frmMain", "Width").isEmpty());
}

// With Synchron=1, text typed in either name box is mirrored into the other, but text set by code
// is not.
TEST_F(NewRecord, SynchronMirrorsTypingOnly) {
    Marbrin("Synchron=1\n");
    OpenGrid("A100");
    frmMain f;
    f.ShowModeless();
    EXPECT_EQ(f.Text1[0]->Text(), f.Text1[1]->Text());
    ui::ScriptType(f.Text1[0]->Editor(), "X7");
    EXPECT_EQ(f.Text1[1]->Text(), "X7");
    ui::ScriptType(f.Text1[1]->Editor(), "Y1");
    EXPECT_EQ(f.Text1[0]->Text(), "Y1");
    f.Text1[0]->SetText("set by the program");
    EXPECT_EQ(f.Text1[1]->Text(), "Y1");
    // The button steps the typed Y1 to Y2 in both boxes.
    f.Command1_Click(1);
    EXPECT_EQ(f.Text1[0]->Text(), "Y2");
    EXPECT_EQ(f.Text1[1]->Text(), "Y2");
    f.Unload();
}

// Deleting every DATA row leaves OpenGrid() with no current job. The program number then stays
// blank, the type falls back to 0, and the saved record starts at Version 1.
TEST_F(NewRecord, EmptyGridCreatesWithoutCopy) {
    auto db = dao::DBEngine().OpenDatabase(dbName);
    db->Execute("DELETE FROM DATA");
    db->Close();
    OpenGrid();
    frmMain f;
    f.ShowModeless();
    EXPECT_EQ(f.Text1[0]->Text(), "");
    EXPECT_EQ(f.SSDBCombo1[2]->Value(), "0");
    EXPECT_TRUE(f.Check2[3]->isHidden());
    EXPECT_EQ(f.Check2[3]->Value(), 1);
    f.Text1[0]->SetText("N1");
    f.Text1[1]->SetText("N1");
    f.SSDBCombo1[3]->SetValue("M1");
    Pick(f, "Norden", "O-3");
    f.Command3_Click(0);
    EXPECT_TRUE(f.RetVal) << Status(f).toStdString();
    EXPECT_EQ(Value("DATA", "N1", "Version").ToLong(), 1);
}

// Each case fails one check, and the checks run in this order: address, order, program number,
// file name, machine. Every refusal beeps once, sets the status text and focuses the offending
// control. No refusal writes a row, so DATA still holds two rows at the end.
TEST_F(NewRecord, ChecksInOrderWriteNothing) {
    OpenGrid("A100");
    struct Case {
        QString address, order, number, file, machine, status;
        QString focus;
    };
    // The limits are 255 characters for the number and the file name and 100 for the machine; c256
    // and m101 are each one character over.
    const QString c255(255, 'p'), c256(256, 'p'), m101(101, 'm');
    const Case cases[] = {
        {"Nowhere", "O-1", "P1", "F1", "M1", "Address?", "SSDBCombo2(1)"},
        {"Hallmark", "", "P1", "F1", "M1", "Order number?", "SSDBCombo2(2)"},
        {"Hallmark", "O-1", "", "F1", "M1", "Please enter Program number.", "Text1(0)"},
        {"Hallmark", "O-1", c256, "F1", "M1", "Program number may hold at most 255 characters.", "Text1(0)"},
        {"Hallmark", "O-1", "a101", "F1", "M1", "Program number 'a101' exists already.", "Text1(0)"},
        {"Hallmark", "O-1", c255, "", "M1", "Please enter File name.", "Text1(1)"},
        {"Hallmark", "O-1", "P1", c256, "M1", "File name may hold at most 255 characters.", "Text1(1)"},
        {"Hallmark", "O-1", "P1", "a/b", "M1", "File name 'a/b' holds a character a file name may not hold.", "Text1(1)"},
        {"Hallmark", "O-1", "P1", "..", "M1", "File name '..' holds a character a file name may not hold.", "Text1(1)"},
        {"Hallmark", "O-1", "P1", "A100", "M1", "File name 'A100' exists already.", "Text1(1)"},
        {"Hallmark", "O-1", "P1", "F1", "", "Please enter Machine.", "SSDBCombo1(3)"},
        {"Hallmark", "O-1", "P1", "F1", m101, "Machine may hold at most 100 characters.", "SSDBCombo1(3)"},
    };
    for (const Case& c : cases) {
        frmMain f;
        f.ShowModeless();
        f.activateWindow();
        Pick(f, c.address, c.order);
        f.Text1[0]->SetText(c.number);
        f.Text1[1]->SetText(c.file);
        f.SSDBCombo1[3]->SetValue(c.machine);
        const int beeps = prompter->beeps;
        f.Command3_Click(0);
        EXPECT_FALSE(f.RetVal) << c.status.toStdString();
        EXPECT_EQ(Status(f), c.status);
        EXPECT_EQ(prompter->beeps, beeps + 1) << c.status.toStdString();
        QWidget* focus = f.focusWidget();
        ui::Control* ctl = nullptr;
        // Focus can land on an inner widget, such as a combo's editor, so the parents are walked
        // up to the first ui::Control.
        for (QObject* o = focus; o && !ctl; o = o->parent()) ctl = ui::Control::FromObject(o);
        ASSERT_NE(ctl, nullptr) << c.status.toStdString();
        EXPECT_EQ(ctl->Name() + "(" + QString::number(ctl->Index()) + ")", c.focus) << c.status.toStdString();
        // On a duplicate the whole text is selected, so the user can type over it at once.
        if (c.status.contains("exists")) {
            auto* box = c.focus == "Text1(0)" ? f.Text1[0] : f.Text1[1];
            EXPECT_EQ(box->SelLength(), box->Text().size());
        }
        f.Unload();
    }
    EXPECT_EQ(Count("SELECT Count(*) FROM DATA"), 2);
    // 255 characters pass the length checks, a machine of 100 too.
    frmMain f;
    f.ShowModeless();
    Pick(f, "Hallmark", "O-1");
    f.Text1[0]->SetText(c255);
    f.Text1[1]->SetText(QString(255, 'f'));
    f.SSDBCombo1[3]->SetValue(QString(100, 'm'));
    f.DataCheck();
    EXPECT_TRUE(f.DataCheck()) << Status(f).toStdString();
    f.Unload();
}

// Copy is switched off, so the new record keeps none of A100's columns except the machineset S1,
// and it starts at Version 1. Quotes in the program number are stored as typed. Author is the test
// user, and folders named after machineset S1 are made on the host.
TEST_F(NewRecord, CreatesAllRowsAndFolders) {
    OpenGrid("A100");
    frmMain f;
    f.ShowModeless();
    f.Check2[3]->SetValue(0);
    f.Text1[0]->SetText("it's \"P9\"");
    f.Text1[1]->SetText("B200");
    Pick(f, "Hallmark", "O-2");
    const double before = rt::Now();
    f.Command3_Click(0);
    ASSERT_TRUE(f.RetVal) << Status(f).toStdString();
    // One row per table is expected for the new file name, in each of the four tables.
    for (const char* t : {"DATA", "Extra", "Electrode", "Nest"})
        EXPECT_EQ(Count(QString("SELECT Count(*) FROM %1 WHERE Filename='B200'").arg(t)), 1) << t;
    EXPECT_TRUE(Value("Extra", "B200", "Text10").IsNull() || Value("Extra", "B200", "Text10").ToString().isEmpty());
    EXPECT_EQ(Value("DATA", "B200", "ProgramNumber").ToString(), "it's \"P9\"");
    EXPECT_EQ(Value("DATA", "B200", "Author").ToString(), "tester");
    EXPECT_EQ(Value("DATA", "B200", "Machineset").ToString(), "S1");
    EXPECT_EQ(Value("DATA", "B200", "Adresstext").ToString(), "Hallmark");
    EXPECT_EQ(Value("DATA", "B200", "OrderNumber").ToString(), "O-2");
    EXPECT_EQ(Value("DATA", "B200", "Version").ToLong(), 1);
    EXPECT_EQ(Value("DATA", "B200", "DataArchive").ToLong(), 0);
    EXPECT_TRUE(Value("DATA", "B200", "Material").IsNull());
    // Dates count in days, so 1/86400 allows one second between reading Now and the stored
    // CreateDate.
    EXPECT_GE(rt::CDate(Value("DATA", "B200", "CreateDate")), before - 1.0 / 86400);
    EXPECT_TRUE(HostExists("jobs/S1"));
    EXPECT_TRUE(HostExists("nc/S1"));
}

// Copying C1 (Version 5) gives D7 Version 6, C1's material, the current user as Author and C1's
// machine M2.
TEST_F(NewRecord, CopyTakesSourceColumnsAndJobFiles) {
    Job("C1", "M2", {{"ProgramNumber", "C1"}, {"Version", rt::Variant::Integer(5)}, {"Material", "AlMg3"}, {"Author", "anna"}});
    // Job files named after the source are renamed (C1_top.job becomes D7_top.job), others such as
    // Plate.job keep their name, and subfolders are copied too.
    dir.Write("d/m2/C1/C1.job", "main");
    dir.Write("d/m2/C1/C1_top.job", "top");
    dir.Write("d/m2/C1/Plate.job", "plate");
    dir.Write("d/m2/C1/sub/C1.job", "sub");
    // The nc file is not copied, but the nc folder for D7 is still made.
    dir.Write("d/m2nc/C1/C1.nc", "nc");
    // D7.job is expected to hold the copied content "main" after the save.
    dir.Write("d/m2/D7/D7.job", "keep me"); // another job's folder
    OpenGrid("C1");
    frmMain f;
    f.ShowModeless();
    f.Text1[0]->SetText("D7");
    f.Text1[1]->SetText("D7");
    Pick(f, "Norden", "O-3");
    f.Command3_Click(0);
    ASSERT_TRUE(f.RetVal) << Status(f).toStdString();
    EXPECT_EQ(Value("DATA", "D7", "Version").ToLong(), 6);
    EXPECT_EQ(Value("DATA", "D7", "Material").ToString(), "AlMg3");
    EXPECT_EQ(Value("DATA", "D7", "Author").ToString(), "tester");
    EXPECT_EQ(Value("DATA", "D7", "Machine").ToString(), "M2");
    EXPECT_EQ(testkit::ReadAll(host("m2/D7/D7.job")), "main");
    EXPECT_EQ(testkit::ReadAll(host("m2/D7/D7_top.job")), "top");
    EXPECT_EQ(testkit::ReadAll(host("m2/D7/Plate.job")), "plate");
    EXPECT_EQ(testkit::ReadAll(host("m2/D7/sub/D7.job")), "sub");
    EXPECT_FALSE(HostExists("m2nc/D7/D7.nc"));
    EXPECT_TRUE(HostExists("m2nc/D7"));
}

// The save fails part way through, yet no row is left in any of the four tables, no job file is
// copied and the grid's row count is unchanged.
TEST_F(NewRecord, FailureAfterFirstSaveLeavesNoJob) {
    // A file where the job folder belongs: the folder step fails.
    Job("C1", "M2", {{"ProgramNumber", "C1"}});
    dir.Write("d/m2/C1/C1.job", "main");
    dir.Write("d/m2nc/E5", "in the way");
    OpenGrid("C1");
    const int rows = grid->Rows();
    frmMain f;
    f.ShowModeless();
    f.Text1[0]->SetText("E5");
    f.Text1[1]->SetText("E5");
    Pick(f, "Norden", "O-3");
    // The error box is answered with OK.
    prompter->QueueMsgBox(rt::vbOK);
    f.Command3_Click(0);
    EXPECT_FALSE(f.RetVal);
    ASSERT_FALSE(prompter->shown.isEmpty());
    EXPECT_TRUE(prompter->shown.back().title.endsWith("DataAdd")) << prompter->shown.back().title.toStdString();
    // The box text is the error number, a CRLF, then the message.
    EXPECT_EQ(prompter->shown.back().text, "75\r\nPath/File access error: D:\\m2nc\\E5"); // the folder it could not make
    for (const char* t : {"DATA", "Extra", "Electrode", "Nest"})
        EXPECT_EQ(Count(QString("SELECT Count(*) FROM %1 WHERE Filename='E5'").arg(t)), 0) << t;
    EXPECT_FALSE(HostExists("m2/E5/E5.job"));
    EXPECT_EQ(grid->Rows(), rows);
    f.Unload();
}

// The database named in Marbrin.ini does not exist, so Form_Load reports an error, and the window
// still opens.
TEST_F(NewRecord, MissingDatabaseReportsAtLoad) {
    Marbrin("");
    dir.WriteAnsi("d/cfg/Marbrin.ini", "[MARBRIN]\nDbName=D:\\db\\none.db\nCountry=44\n");
    // The error box has no queued answer, so unexpected boxes are allowed.
    prompter->AllowUnexpected(true);
    frmMain f;
    f.ShowModeless();
    ASSERT_FALSE(prompter->shown.isEmpty());
    EXPECT_TRUE(prompter->shown.front().title.endsWith("Form_Load"));
    EXPECT_TRUE(f.isVisible());
    f.Unload();
}

// E1 is type 5 and refers to C1, so its file name and folders are C1's. The folders are built from
// machine M2, and DirJob and DirNc add machineset T.
TEST_F(NewRecord, ReferringRecordGivesTheReferredFolders) {
    Job("C1", "M2", {{"ProgramNumber", "C1"}, {"Machineset", "T"}});
    Job("E1", "M1", {{"DataType", rt::Variant::Integer(5)}, {"ElecRefFilename", "C1"}});
    Pramwell::clsRsDataPramwell r;
    r.Initialize(dbName, "E1", QString());
    EXPECT_EQ(r.FileName(), "C1");
    EXPECT_EQ(r.DirJobBase(), "D:\\m2\\C1");
    EXPECT_EQ(r.DirJob(), "D:\\m2\\C1\\T");
    EXPECT_EQ(r.DirNc(), "D:\\m2nc\\C1\\T");
}
