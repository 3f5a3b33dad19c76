// OK of the window: the checks, the record through the host grid into the
// four job tables, the exchange log and the disposal of the P-file, and what
// a failure leaves behind.
#include <gtest/gtest.h>

#include <QDateTime>

#include "BellekFixture.h"
#include "addins/erpexchange/frmMain.h"
#include "lib/mdlIniFile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DropDown.h"

using Bellek::frmMain;

class Record : public BellekFixture {
protected:
    // The order's A-file and P-file, which Open sets as confirmed.
    const QString aFile = QStringLiteral("D:\\Erp\\K1\\K1.000");
    const QString pFile = QStringLiteral("D:\\Erp\\K1\\K1.dat");
    void SetUp() override {
        BellekFixture::SetUp();
        // The A-file gives material, machine M2 and a name. The P-file gives a drawing with two
        // hyphens and the number of the existing job A100.
        Order("K1", {{"K1.000", "[Head]\nMaterial=S355\nMachine=M2\nName=Flange\n"},
                     {"K1.dat", "[Part]\nDrawing=AB-100-7\nNumber=A100\n"}});
    }
    // exchange is appended to [ErpExchange] after the fixed Path; data is the body of [ErpData].
    void Erp(const QString& exchange, const QString& data) {
        Settings("[ErpExchange]\nPath=D:\\Erp\n" + exchange + "\n[ErpData]\n" + data);
    }
    // The window with the order's files confirmed and the fields given.
    std::unique_ptr<frmMain> Open(const QString& number = "B1", const QString& file = "B1", const QString& machine = "M1") {
        // ErpGridValuesLoad runs before the fields are typed, so the arguments override the
        // program number and machine it resolved.
        OpenGrid("A100");
        auto f = std::make_unique<frmMain>();
        f->ShowModeless();
        f->AFile = aFile;
        f->PFile = pFile;
        f->ErpGridValuesLoad();
        f->Text1[0]->SetText(number);
        f->Text1[1]->SetText(file);
        f->SSDBCombo1[3]->SetValue(machine);
        return f;
    }
    // Panel 1 of the status bar carries the message of the failed check.
    QString Status(frmMain& f) { return f.StatusBar1->PanelText(1); }
};

TEST_F(Record, ChecksInOrderWriteNothing) {
    Erp("LogFile=1\nDeleteFile=1\n", "Material=A-File/Head/Material\n");
    const struct {
        const char *number, *file, *machine, *status, *focus;
    } cases[] = {
        {"", "B1", "M1", "Please enter Program number.", "Text1(0)"},
        {"a101", "B1", "M1", "Program number 'a101' exists already.", "Text1(0)"},
        {"B1", "", "M1", "Please enter File name.", "Text1(1)"},
        {"B1", "A100", "M1", "File name 'A100' exists already.", "Text1(1)"},
        {"B1", "B1", "", "Please enter Machine.", "SSDBCombo1(3)"},
        {"O'Brien", "x' OR '1'='1", "", "Please enter Machine.", "SSDBCombo1(3)"},
    };
    // Each case passes every check before the one it fails, in the order program number, file
    // name, machine. "a101" collides with A101 regardless of case. Values with quotes still get
    // through to the machine check.
    for (const auto& c : cases) {
        auto f = Open(c.number, c.file, c.machine);
        f->activateWindow();
        // Every failed check beeps once and focuses the field at fault, found by walking up from
        // the focused widget to its control. A duplicate also gets its whole text selected.
        const int beeps = prompter->beeps;
        f->Command3_Click(0);
        EXPECT_FALSE(f->RetVal) << c.status;
        EXPECT_EQ(Status(*f), QLatin1String(c.status));
        EXPECT_EQ(prompter->beeps, beeps + 1) << c.status;
        ui::Control* ctl = nullptr;
        for (QObject* o = f->focusWidget(); o && !ctl; o = o->parent()) ctl = ui::Control::FromObject(o);
        ASSERT_NE(ctl, nullptr) << c.status;
        EXPECT_EQ(ctl->Name() + "(" + QString::number(ctl->Index()) + ")", QLatin1String(c.focus)) << c.status;
        if (QByteArray(c.status).contains("exists")) {
            auto* box = QByteArray(c.focus) == "Text1(0)" ? f->Text1[0] : f->Text1[1];
            EXPECT_EQ(box->SelLength(), box->Text().size());
        }
        EXPECT_TRUE(f->isVisible());
        f->Unload();
    }
    // None of the six attempts reached the tables, the P-file or the log.
    EXPECT_EQ(Count("SELECT Count(*) FROM DATA"), 2);
    EXPECT_EQ(Count("SELECT Count(*) FROM Extra"), 2);
    EXPECT_TRUE(HostExists("Erp/K1/K1.dat"));
    EXPECT_FALSE(HostExists("Erp/K1/K1.log"));
}

// Without an A-file, OK stops with "A-File: ?". A P-file that does not exist is named in the
// message with a question mark.
TEST_F(Record, OkBeforeAnyFilesWritesNothing) {
    Erp({}, "NestComment=Order 4711\n");
    OpenGrid("A100");
    frmMain f;
    f.ShowModeless();
    f.Text1[0]->SetText("B1");
    f.Text1[1]->SetText("B1");
    f.Command3_Click(0);
    EXPECT_FALSE(f.RetVal);
    EXPECT_EQ(Status(f), "A-File: ?");
    f.AFile = aFile;
    f.PFile = "D:\\Erp\\K1\\gone.dat";
    f.Command3_Click(0);
    EXPECT_EQ(Status(f), "P-File: D:\\Erp\\K1\\gone.dat?");
    EXPECT_EQ(Count("SELECT Count(*) FROM DATA"), 2);
    f.Unload();
}

TEST_F(Record, PassingRecordGoesIntoTheFourTablesAndTheOrderIsTakenOver) {
    // The lower-case a-file still resolves. The trailing /- takes the text after the first hyphen,
    // so AB-100-7 gives 100-7. NestComment has no reference and is stored as written.
    Erp("LogFile=1\nAppendExtension=.imp\nDeleteFile=1\n",
        "NestComment=Order 4711\nMaterial=a-file/Head/Material\nDrawingNumber=P-File/Part/Drawing/-\n"
        "Machine=A-File/Head/Machine\nProgramnumber=P-File/Part/Number\nName=A-File/Head/Name\n");
    // With this host setting the typed "b7" is stored and shown as "B7".
    Marbrin("KeyValueUpperAndLowerCase=1\n");
    auto f = Open();
    // The resolution put the ERP machine and number into the fields; the
    // user corrects both before OK.
    EXPECT_EQ(f->SSDBCombo1[3]->Value(), "M1");
    // Loading again puts the ERP machine M2 and program number A100 into the fields, over the
    // values Open typed.
    f->AFile = aFile;
    f->ErpGridValuesLoad();
    EXPECT_EQ(f->SSDBCombo1[3]->Value(), "M2");
    EXPECT_EQ(f->Text1[0]->Text(), "A100");
    f->Text1[0]->SetText("b7");
    f->Text1[1]->SetText("b7");
    f->SSDBCombo1[3]->SetValue("M1");
    f->SSDBCombo1[4]->SetText("New set");
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    f->Command3_Click(0);
    ASSERT_TRUE(f->RetVal) << Status(*f).toStdString();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->Text1[0]->Text(), "B7");
    const QString job = "B7";
    EXPECT_EQ(Value("DATA", job, "ProgramNumber").ToString(), "B7");
    EXPECT_EQ(Value("DATA", job, "Machine").ToString(), "M1");
    EXPECT_EQ(Value("DATA", job, "Machineset").ToString(), "New set");
    // DataType 2 is that of A100, the job the grid stands on, since no [ErpData] row sets it.
    // Author is the UserId of the host settings file.
    EXPECT_EQ(Value("DATA", job, "DataType").ToLong(), 2);
    EXPECT_EQ(Value("DATA", job, "Version").ToLong(), 1);
    EXPECT_EQ(Value("DATA", job, "Author").ToString(), "tester");
    EXPECT_EQ(Value("DATA", job, "DataArchive").ToLong(), 0);
    EXPECT_EQ(Value("DATA", job, "Released").ToLong(), 0);
    EXPECT_GE(Value("DATA", job, "CreateDate").ToDateTime(), before);
    EXPECT_EQ(Value("DATA", job, "Material").ToString(), "S355");
    EXPECT_EQ(Value("DATA", job, "Name").ToString(), "Flange");
    EXPECT_EQ(Value("DATA", job, "DrawingNumber").ToString(), "100-7");
    // Each job table gets a row: Nest with the comment, Extra and Electrode empty.
    EXPECT_EQ(Value("Nest", job, "NestComment").ToString(), "Order 4711");
    EXPECT_EQ(Value("Extra", job, "Text01").ToString(), "");
    EXPECT_EQ(Value("Electrode", job, "ElecRefFilename").ToString(), "");
    EXPECT_EQ(Count("SELECT Count(*) FROM DATA"), 3);
    // The host grid stands on the new row.
    EXPECT_EQ(grid->Bookmark().ToString(), "B7");
    // Log beside the A-file, P-file renamed, A-file kept.
    const QString entry = mdlIniFile::ReadIni("D:\\Erp\\K1\\K1.log", "ERP", "K1.dat");
    EXPECT_TRUE(entry.endsWith("; shopuser")) << entry.toStdString();
    EXPECT_GT(entry.size(), QString("; shopuser").size() + 8);
    // With AppendExtension and DeleteFile both set and no earlier renamed file, the P-file is
    // renamed rather than deleted.
    EXPECT_TRUE(HostExists("Erp/K1/K1.dat.imp"));
    EXPECT_FALSE(HostExists("Erp/K1/K1.dat"));
    EXPECT_TRUE(HostExists("Erp/K1/K1.000"));
}

TEST_F(Record, DisposalFollowsTheSettings) {
    const struct {
        const char* exchange;
        bool preexisting;
        bool dat, imp;
    } cases[] = {
        {"DeleteFile=1\n", false, false, false},
        {"AppendExtension=.imp\nDeleteFile=1\n", true, false, true},
        {"", false, true, false},
        {"AppendExtension=.imp\n", false, false, true},
    };
    int n = 0;
    // Each round rewrites the order and uses a fresh key N1..N4, so the duplicate checks pass.
    // DeleteFile alone deletes and AppendExtension alone renames, while neither setting keeps the
    // file. With both set and an earlier K1.dat.imp, the P-file is deleted and the earlier file is
    // kept unchanged.
    for (const auto& c : cases) {
        Order("K1", {{"K1.000", "[Head]\n"}, {"K1.dat", "[Part]\n"}});
        QFile::remove(host("Erp/K1/K1.dat.imp"));
        if (c.preexisting) dir.WriteAnsi("d/Erp/K1/K1.dat.imp", "earlier");
        Erp(QString::fromLatin1(c.exchange), {});
        const QString key = QStringLiteral("N%1").arg(++n);
        auto f = Open(key, key);
        f->Command3_Click(0);
        ASSERT_TRUE(f->RetVal) << c.exchange;
        EXPECT_EQ(HostExists("Erp/K1/K1.dat"), c.dat) << c.exchange;
        EXPECT_EQ(HostExists("Erp/K1/K1.dat.imp"), c.imp) << c.exchange;
        if (c.preexisting) { EXPECT_EQ(testkit::ReadAnsi(host("Erp/K1/K1.dat.imp")), "earlier"); }
        // Without LogFile no log is written in any round.
        EXPECT_FALSE(HostExists("Erp/K1/K1.log")) << c.exchange;
    }
}

TEST_F(Record, LogGoesBesideTheAFileWhateverItsFoldersAreCalled) {
    // Only the file's extension is replaced, even when a folder name ends in .000.
    EXPECT_EQ(Bellek::ExchangeLogPath("D:\\Erp.000\\4711\\4711.000"), "D:\\Erp.000\\4711\\4711.log");
    EXPECT_EQ(Bellek::ExchangeLogPath("D:\\Erp\\4711\\4711.000"), "D:\\Erp\\4711\\4711.log");
    dir.Mkdir("d/Erp.000/4711");
    dir.WriteAnsi("d/Erp.000/4711/4711.000", "[Head]\n");
    dir.WriteAnsi("d/Erp.000/4711/Part1.txt", "[Part]\n");
    Erp("LogFile=1\n", {});
    // The P-file stays, since nothing disposes of it, so both imports log the same name. The log
    // ends with a single key for it.
    for (int i = 1; i <= 2; ++i) {
        auto f = Open(QStringLiteral("L%1").arg(i), QStringLiteral("L%1").arg(i));
        f->AFile = "D:\\Erp.000\\4711\\4711.000";
        f->PFile = "D:\\Erp.000\\4711\\Part1.txt";
        f->Command3_Click(0);
        ASSERT_TRUE(f->RetVal);
    }
    const QString log = testkit::ReadAnsi(host("Erp.000/4711/4711.log"));
    EXPECT_EQ(log.count("Part1.txt="), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("[ERP]"));
}

TEST_F(Record, ErpRowsNeverReplaceTheCheckedFields) {
    // [ErpData] rows name existing values A101 and A100 plus another machine, set and data type.
    // The saved record keeps the checked fields' values, and A101 still occurs once.
    Erp({}, "Programnumber=A101\nfilename=A100\nMachine=M2\nMachineset=ERP set\nDataType=4\n");
    auto f = Open("C1", "C1", "M1");
    f->SSDBCombo1[4]->SetText("Mine");
    f->SSDBCombo1[2]->SetValue("1");
    f->Command3_Click(0);
    ASSERT_TRUE(f->RetVal) << Status(*f).toStdString();
    EXPECT_EQ(Value("DATA", "C1", "ProgramNumber").ToString(), "C1");
    EXPECT_EQ(Value("DATA", "C1", "Machine").ToString(), "M1");
    EXPECT_EQ(Value("DATA", "C1", "Machineset").ToString(), "Mine");
    EXPECT_EQ(Value("DATA", "C1", "DataType").ToLong(), 1);
    EXPECT_EQ(Count("SELECT Count(*) FROM DATA WHERE ProgramNumber = 'A101'"), 1);
}

TEST_F(Record, FailureAfterTheFirstSaveRemovesTheNewJob) {
    // A thickness that is not a number makes DataAdd fail after the record's first save. Answer 1
    // closes the error box, whose title ends in DataAdd.
    Erp("LogFile=1\nDeleteFile=1\n", "Material=S355\nMaterialthickness=thick\n");
    auto f = Open("E1", "E1");
    prompter->QueueMsgBox(1);
    f->Command3_Click(0);
    EXPECT_FALSE(f->RetVal);
    EXPECT_TRUE(f->isVisible());
    ASSERT_FALSE(prompter->shown.isEmpty());
    EXPECT_TRUE(prompter->shown.back().title.startsWith("Bellek / ")) << prompter->shown.back().title.toStdString();
    EXPECT_TRUE(prompter->shown.back().title.endsWith(" / DataAdd"));
    // The failure removes the new job from all four tables and from the grid, leaving the P-file
    // and the log untouched.
    for (const char* table : {"DATA", "Electrode", "Extra", "Nest"})
        EXPECT_EQ(Count(QStringLiteral("SELECT Count(*) FROM %1 WHERE Filename = 'E1'").arg(QLatin1String(table))), 0) << table;
    EXPECT_EQ(grid->RowOfBookmark("E1"), -1);
    EXPECT_EQ(grid->Rows(), 2);
    EXPECT_TRUE(HostExists("Erp/K1/K1.dat"));
    EXPECT_FALSE(HostExists("Erp/K1/K1.log"));
    // The order can be taken over once the value is right.
    f->Unload();
    // With a corrected value the same keys go in.
    Erp("LogFile=1\nDeleteFile=1\n", "Material=S355\nMaterialthickness=2.5\n");
    auto again = Open("E1", "E1");
    again->Command3_Click(0);
    EXPECT_TRUE(again->RetVal);
    EXPECT_EQ(Value("DATA", "E1", "Materialthickness").ToDouble(), 2.5);
}

TEST_F(Record, LockedDatabaseWritesNothing) {
    Erp("DeleteFile=1\n", "Material=S355\n");
    auto f = Open("D1", "D1");
    // A short busy timeout and an exclusive transaction on another connection make the write fail.
    // The timeout is reset afterwards.
    dao::DBEngine().SetBusyTimeout(50);
    auto locker = dao::DBEngine().OpenDatabase(dbName);
    locker->Execute("BEGIN EXCLUSIVE");
    prompter->QueueMsgBox(1);
    f->Command3_Click(0);
    locker->Execute("ROLLBACK");
    locker->Close();
    dao::DBEngine().SetBusyTimeout(-1);
    EXPECT_FALSE(f->RetVal);
    ASSERT_FALSE(prompter->shown.isEmpty());
    EXPECT_TRUE(prompter->shown.back().title.endsWith(" / DataAdd"));
    EXPECT_EQ(Count("SELECT Count(*) FROM DATA"), 2);
    EXPECT_TRUE(HostExists("Erp/K1/K1.dat"));
    f->Unload();
}

TEST_F(Record, FailedFirstSaveLeavesNoPendingRowInTheGrid) {
    Erp("DeleteFile=1\n", {});
    auto f = Open("F1", "F1");
    // A machine set of 300 characters makes the first save fail. The grid must not be left in add
    // mode.
    f->SSDBCombo1[4]->SetText(QString(300, 's'));
    prompter->QueueMsgBox(1);
    f->Command3_Click(0);
    EXPECT_FALSE(f->RetVal);
    EXPECT_TRUE(prompter->shown.back().title.endsWith(" / DataAdd"));
    EXPECT_FALSE(grid->Adding());
    EXPECT_EQ(Count("SELECT Count(*) FROM DATA"), 2);
    EXPECT_TRUE(HostExists("Erp/K1/K1.dat"));
    // The corrected set goes in; nothing of the failed attempt comes along.
    f->SSDBCombo1[4]->SetText("S2");
    f->Command3_Click(0);
    ASSERT_TRUE(f->RetVal) << Status(*f).toStdString();
    EXPECT_EQ(Value("DATA", "F1", "Machineset").ToString(), "S2");
    EXPECT_EQ(Count("SELECT Count(*) FROM DATA"), 3);
}
