// Yorvane's window on the sample installation: the machine list, the saved
// layout and position, and the export of a job's files to a target.
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "DncFixture.h"
#include "dnc/Yorvane/YorvaneMain.h"
#include "dnc/Yorvane/frmMain.h"
#include "dnc/Yorvane/mdlMarbrin.h"
#include "lib/ExitCodes.h"
#include "lib/mdlIniFile.h"
#include "platform/testkit/BuildPaths.h"
#include "platform/ui/FormScript.h"

using namespace yorvane;

// Each test installs the Yorvane sample with an empty D:\Work (install + "/D/Work"), and TearDown
// closes whatever form is still open.
class YorvaneWindow : public DncFixture {
protected:
    QString work;
    void SetUp() override {
        Install(QStringLiteral("Yorvane"));
        work = install + QStringLiteral("/D/Work");
        QDir().mkpath(work);
    }
    void TearDown() override {
        Close();
        DncFixture::TearDown();
    }
    // Returns null, and records a failure listing the boxes shown, when Main refused.
    frmMain* Open(const QString& commandLine) {
        frmMain* f = Main(commandLine) ? Program().form : nullptr;
        EXPECT_NE(f, nullptr) << Boxes().join(u'\n').toStdString();
        return f;
    }
    // Unloads and deletes the form only while Program still holds one, so a test may close before
    // TearDown calls this again; EndProgram runs either way.
    void Close() {
        if (frmMain* f = Program().form) {
            f->Unload();
            delete f;
        }
        EndProgram();
    }
    // The machine list and the settings file both live in Yorvane's settings folder.
    QString MachineList() const { return Settings(QStringLiteral("Yorvane")) + QStringLiteral("Yorvane.txt"); }
    QString SettingsIni() const { return Settings(QStringLiteral("Yorvane")) + QStringLiteral("Yorvane.ini"); }
    // The list is written as ANSI text at its path relative to the temp folder; an empty returned
    // path fails the test.
    void WriteMachineList(const QString& text) {
        ASSERT_FALSE(dir.WriteAnsi(MachineList().mid(dir.Path().size() + 1), text).isEmpty());
    }
    QString Setting(const QString& section, const QString& key) const { return mdlIniFile::ReadIni(SettingsIni(), section, key); }
    QString Cnc1() const { return install + QStringLiteral("/CNC1"); }
    QString Nc(const QString& name, const QString& text) const {
        return dir.WriteAnsi(QStringLiteral("inst/D/Work/") + name, text);
    }
    // Targets are picked by the name in column 0; an unknown name fails the test and leaves the
    // row as it was.
    void SelectMachine(frmMain* f, const QString& name) {
        for (int r = 0; r < f->SSDBGrid1->Rows(); ++r)
            if (f->SSDBGrid1->CellTextAt(r, 0) == name) return f->SSDBGrid1->SetRow(r);
        ADD_FAILURE() << "no target " << name.toStdString();
    }
    // Called programs run apart from the test, so their output folder is polled every 20 ms for up
    // to 20 seconds.
    static bool WaitForFiles(const QString& folder, int count) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            if (QDir(folder).entryList(QDir::Files).size() >= count) return true;
            QThread::msleep(20);
        }
        return false;
    }
};

TEST_F(YorvaneWindow, ListsTheTargetsAndKeepsLayoutAndPositionOnClose) {
    // The sample lists two targets: CNC1 with a destination and rename flag 1, and Sender with
    // rename 0 and a program call carrying $(File).
    frmMain* f = Open(QStringLiteral("/fn A100"));
    ASSERT_TRUE(f);
    ASSERT_EQ(f->SSDBGrid1->Rows(), 2);
    EXPECT_EQ(f->SSDBGrid1->CellTextAt(0, 0), QStringLiteral("CNC1"));
    EXPECT_EQ(f->SSDBGrid1->CellTextAt(0, 1), QStringLiteral("\\\\CNC1\\Prog"));
    EXPECT_EQ(rt::Val(f->SSDBGrid1->CellTextAt(0, 2)), 1);
    EXPECT_EQ(f->SSDBGrid1->CellTextAt(1, 0), QStringLiteral("Sender"));
    EXPECT_EQ(rt::Val(f->SSDBGrid1->CellTextAt(1, 2)), 0);
    EXPECT_TRUE(f->SSDBGrid1->CellTextAt(1, 3).contains(QStringLiteral("$(File)")));
    EXPECT_EQ(f->SSDBGrid1->Columns().Item(3).Caption(), QStringLiteral("Program call"));
    EXPECT_EQ(f->Command1[0]->Caption(), QStringLiteral("&Send"));
    EXPECT_FALSE(f->mnuFileItem[0]->isVisible());
    f->resize(620, 260);
    testkit::SaveScreenshot(f, QStringLiteral("Yorvane_frmMain"));

    // Row 1 and column 1's width are changed so Close stores values other than the defaults.
    f->SSDBGrid1->SetRow(1);
    f->SSDBGrid1->Columns().Item(1).SetWidth(2400);
    Close();
    // Close writes the row under DATA and the layout under frmMain, with columns keyed by name:
    // column 1 is Destination, and Machine keeps position 0.
    EXPECT_EQ(Setting(QStringLiteral("DATA"), QStringLiteral("AbsolutePosition")), QStringLiteral("1"));
    EXPECT_EQ(Setting(QStringLiteral("DATA"), QStringLiteral("Row")), QStringLiteral("1"));
    EXPECT_EQ(Setting(QStringLiteral("frmMain"), QStringLiteral("WindowState")), QStringLiteral("0"));
    EXPECT_GT(rt::Val(Setting(QStringLiteral("frmMain"), QStringLiteral("Width"))), 0);
    EXPECT_EQ(Setting(QStringLiteral("frmMain"), QStringLiteral("SSDBGrid1.Columns(Destination).Width")), QStringLiteral("2400"));
    EXPECT_EQ(Setting(QStringLiteral("frmMain"), QStringLiteral("SSDBGrid1.Columns(Machine).Position")), QStringLiteral("0"));

    // the next start finds the same target current and the same widths
    f = Open(QStringLiteral("/fn A100"));
    ASSERT_TRUE(f);
    // The reopened form restores row 1 and the 2400 width.
    EXPECT_EQ(f->SSDBGrid1->Row(), 1);
    EXPECT_EQ(f->SSDBGrid1->Columns().Item(1).Width(), 2400);
}

TEST_F(YorvaneWindow, StoredRowAndColumnPositionsAreApplied) {
    // Five targets, and AbsolutePosition 3 selects the fourth, T4: the stored position counts from
    // 0.
    WriteMachineList(QStringLiteral("[T1]\n[T2]\n[T3]\n[T4]\n[T5]\n"));
    mdlIniFile::WriteIni(SettingsIni(), QStringLiteral("DATA"), QStringLiteral("AbsolutePosition"), QStringLiteral("3"));
    // Positions are stored per column name, here putting Destination first and Machine second.
    const char* order[] = {"Destination", "Machine", "Rename", "ProgramCall", "ProgramWindowStyle"};
    for (int i = 0; i < 5; ++i)
        mdlIniFile::WriteIni(SettingsIni(), QStringLiteral("frmMain"),
                             QStringLiteral("SSDBGrid1.Columns(%1).Position").arg(QLatin1String(order[i])), QString::number(i));
    frmMain* f = Open(QStringLiteral("/fn A100"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->SSDBGrid1->Rows(), 5);
    EXPECT_EQ(f->SSDBGrid1->CellTextAt(f->SSDBGrid1->Row(), 0), QStringLiteral("T4"));
    EXPECT_EQ(f->SSDBGrid1->Columns().Item(QStringLiteral("Destination")).Position(), 0);
    EXPECT_EQ(f->SSDBGrid1->Columns().Item(QStringLiteral("Machine")).Position(), 1);
    Close();

    // A position of 9, beyond the five rows, ends on the last one, T5.
    mdlIniFile::WriteIni(SettingsIni(), QStringLiteral("DATA"), QStringLiteral("AbsolutePosition"), QStringLiteral("9"));
    f = Open(QStringLiteral("/fn A100"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->SSDBGrid1->CellTextAt(f->SSDBGrid1->Row(), 0), QStringLiteral("T5"));
}

TEST_F(YorvaneWindow, AColumnPositionOutOfRangeEndsTheLoadWithItsBox) {
    // Position 7 for one of the grid's columns is out of range: loading stops with a box carrying
    // error 9, yet Open still gets a form, with no rows filled.
    mdlIniFile::WriteIni(SettingsIni(), QStringLiteral("frmMain"), QStringLiteral("SSDBGrid1.Columns(Rename).Position"),
                         QStringLiteral("7"));
    (*prompter)->QueueMsgBox(rt::vbOK);
    frmMain* f = Open(QStringLiteral("/fn A100"));
    ASSERT_TRUE(f);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].startsWith(QStringLiteral("Yorvane / Yorvane / Form_Load | 9"))) << Boxes()[0].toStdString();
    EXPECT_EQ(f->SSDBGrid1->Rows(), 0);
}

TEST_F(YorvaneWindow, WithoutAMachineListSendDoesNothing) {
    // Without Yorvane.txt the grid is empty and Export returns false without a box, sending
    // nothing.
    QFile::remove(MachineList());
    frmMain* f = Open(QStringLiteral("/fn A100"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->SSDBGrid1->Rows(), 0);
    EXPECT_FALSE(f->Export());
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_TRUE(Files(Cnc1()).isEmpty());
    Close();
    // Close still writes AbsolutePosition and Row, as empty values each followed by CRLF.
    EXPECT_EQ(Setting(QStringLiteral("DATA"), QStringLiteral("AbsolutePosition")), QString());
    EXPECT_TRUE(testkit::ReadAnsi(SettingsIni()).contains(QStringLiteral("AbsolutePosition=\r\n")));
    EXPECT_TRUE(testkit::ReadAnsi(SettingsIni()).contains(QStringLiteral("Row=\r\n")));
}

TEST_F(YorvaneWindow, SendRenamesAfterTheProgramNameAndStampsTheDate) {
    // The program name comes from the file's first line, "O1234 (FLANGE)" giving 1234, and the
    // target keeps the source's ".NC".
    const QString part = Nc(QStringLiteral("PART.NC"), QStringLiteral("O1234 (FLANGE)\nG0 X0\nM30\n"));
    frmMain* f = Open(QStringLiteral("/fn A100 /f D:\\Work\\PART.NC"));
    ASSERT_TRUE(f);
    SelectMachine(f, QStringLiteral("CNC1"));
    ASSERT_TRUE(DncDate(QStringLiteral("A100")).IsNull());
    EXPECT_TRUE(f->Export());
    // A successful send sets exitDone and stamps A100's DNC date.
    EXPECT_EQ(Program().exitCode, lib::exitDone);
    EXPECT_EQ(Files(Cnc1()), QStringList{QStringLiteral("1234.NC")});
    EXPECT_EQ(testkit::ReadAll(Cnc1() + QStringLiteral("/1234.NC")), testkit::ReadAll(part));
    EXPECT_FALSE(DncDate(QStringLiteral("A100")).IsNull());
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(u'\n').toStdString();

    // an existing target is replaced
    dir.Write(QStringLiteral("inst/CNC1/1234.NC"), "old");
    // Sending again over the "old" target replaces it with the source.
    EXPECT_TRUE(f->Export());
    EXPECT_EQ(testkit::ReadAll(Cnc1() + QStringLiteral("/1234.NC")), testkit::ReadAll(part));
}

TEST_F(YorvaneWindow, ClickingSendClosesTheWindow) {
    frmMain* f = Open(QStringLiteral("/fn A100 /f D:\\Work\\missing.nc"));
    ASSERT_TRUE(f);
    SelectMachine(f, QStringLiteral("CNC1"));
    // Clicking Send exports and then ends the program: Program no longer holds the form, so the
    // test deletes it itself.
    f->Command1[0]->click();
    // no f on disk: the job's files go, silently
    EXPECT_EQ(Files(Cnc1()), QStringList{QStringLiteral("1234.nc")});
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(u'\n').toStdString();
    EXPECT_EQ(Program().form, nullptr);
    EXPECT_FALSE(f->isVisible());
    delete f;
}

TEST_F(YorvaneWindow, WithoutDestinationTheCommandRunsOncePerFileOnTheFileItself) {
    // touch makes a file named like the argument it was given
    const QString calls = dir.Mkdir(QStringLiteral("calls"));
    // The Touch target has only a ProgramCall, so the command runs once for each file that
    // list.DAT names, with $(File) replaced by that file's D: path; the created names keep its
    // colon and backslashes.
    WriteMachineList(QStringLiteral("[Touch]\nProgramCall=/usr/bin/touch \"%1/$(File)\"\n").arg(calls));
    Nc(QStringLiteral("a.nc"), QStringLiteral("O1\n"));
    Nc(QStringLiteral("b.nc"), QStringLiteral("O2\n"));
    Nc(QStringLiteral("list.DAT"), QStringLiteral("a.nc, b.nc\n"));
    frmMain* f = Open(QStringLiteral("/fn A100 /f D:\\Work\\list.DAT"));
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->Export());
    // Both calls must have made their files within the wait, and sends made only through a command
    // also stamp the date.
    ASSERT_TRUE(WaitForFiles(calls, 2));
    EXPECT_EQ(Files(calls), (QStringList{QStringLiteral("D:\\Work\\a.nc"), QStringLiteral("D:\\Work\\b.nc")}));
    EXPECT_FALSE(DncDate(QStringLiteral("A100")).IsNull());
}

TEST_F(YorvaneWindow, TheFileGoesIntoTheCommandAsOneArgument) {
    const QString out = dir.File(QStringLiteral("argv.txt"));
    // The recorder writes its arguments, one per line, to the file named in ARGV_RECORDER_OUT,
    // which the child inherits from this process.
    qputenv("ARGV_RECORDER_OUT", QFile::encodeName(out));
    WriteMachineList(
        QStringLiteral("[Rec]\nProgramCall=\"%1\" \"$(File)\" --end\nProgramWindowStyle=\n").arg(testkit::Built(ARGV_RECORDER)));
    // The name holds a double space and a semicolon, so cutting the call line at blanks would
    // split it.
    Nc(QStringLiteral("two  words; x.nc"), QStringLiteral("O5\n"));
    frmMain* f = Open(QStringLiteral("/fn A100 /f D:\\Work\\two  words; x.nc"));
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->Export());
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(out) && t.elapsed() < 20000) QThread::msleep(20);
    // Once the file exists a further 100 ms passes so its writing is done before it is read; the
    // variable is then removed so later tests do not inherit it.
    QThread::msleep(100);
    qunsetenv("ARGV_RECORDER_OUT");
    // The file arrives whole as the first argument, and "--end" as the second.
    EXPECT_EQ(QString::fromUtf8(testkit::ReadAll(out)).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("D:\\Work\\two  words; x.nc"), QStringLiteral("--end")}));
}

TEST_F(YorvaneWindow, DateIsStampedOnlyWhenAskedAndSomethingWasSent) {
    // An empty DncDateUpdate turns stamping off: the copy is made but the date stays null.
    mdlIniFile::WriteIni(SettingsIni(), QStringLiteral("Configuration"), QStringLiteral("DncDateUpdate"), QString());
    frmMain* f = Open(QStringLiteral("/fn A100"));
    ASSERT_TRUE(f);
    SelectMachine(f, QStringLiteral("CNC1"));
    EXPECT_TRUE(f->Export());
    EXPECT_EQ(Files(Cnc1()).size(), 1);
    EXPECT_TRUE(DncDate(QStringLiteral("A100")).IsNull());
    Close();

    // a data file that names no existing file: nothing sent, nothing stamped
    mdlIniFile::WriteIni(SettingsIni(), QStringLiteral("Configuration"), QStringLiteral("DncDateUpdate"), QStringLiteral("1"));
    QFile::remove(Cnc1() + QStringLiteral("/1234.nc"));
    // The second name is quoted because it holds a comma; neither file exists, so Export succeeds
    // with nothing sent, no date and no box.
    Nc(QStringLiteral("none.dat"), QStringLiteral("gone1.nc,\"gone, 2.nc\"\n"));
    f = Open(QStringLiteral("/fn A100 /f D:\\Work\\none.dat"));
    ASSERT_TRUE(f);
    SelectMachine(f, QStringLiteral("CNC1"));
    EXPECT_TRUE(f->Export());
    EXPECT_TRUE(Files(Cnc1()).isEmpty());
    EXPECT_TRUE(DncDate(QStringLiteral("A100")).IsNull());
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(u'\n').toStdString();
}

TEST_F(YorvaneWindow, MissingFoldersAndFilesAreNamedBeforeAnythingIsSent) {
    // Gone's destination ends in doubled backslashes; the box names the folder without them, says
    // nothing was sent, and exitMissing is set.
    WriteMachineList(QStringLiteral("[Gone]\nDestination=D:\\NoSuch\\\\\n[CNC1]\nDestination=\\\\CNC1\\Prog\n"));
    Nc(QStringLiteral("PART.NC"), QStringLiteral("O1\n"));
    frmMain* f = Open(QStringLiteral("/fn A100 /f D:\\Work\\PART.NC"));
    ASSERT_TRUE(f);
    SelectMachine(f, QStringLiteral("Gone"));
    (*prompter)->QueueMsgBox(rt::vbOK);
    EXPECT_FALSE(f->Export());
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0], QStringLiteral("Yorvane / Yorvane / Export | The destination folder 'D:\\NoSuch' does not exist.\r\n"
                                         "Nothing was sent."));
    EXPECT_EQ(Program().exitCode, lib::exitMissing);
    Close();

    // a job the database does not hold, or no database: the box names job and database, not made-up file names
    struct Case {
        const char* job;
        const char* database;
    } cases[] = {{"NOPE", "D:\\Marbrin\\Jobs.mdb"}, {"A100", "D:\\none.mdb"}};
    // Each case sets DbNameCurrent and opens a job: NOPE is not in the sample database and
    // D:\none.mdb does not exist, yet both give error 5 naming job and database, and nothing is
    // sent.
    for (const Case& c : cases) {
        mdlIniFile::WriteIni(GetCfgFile(), QStringLiteral("MARBRIN"), QStringLiteral("DbNameCurrent"),
                             QString::fromUtf8(c.database));
        f = Open(QStringLiteral("/fn ") + QString::fromUtf8(c.job));
        ASSERT_TRUE(f);
        SelectMachine(f, QStringLiteral("CNC1"));
        (*prompter)->QueueMsgBox(rt::vbOK);
        EXPECT_FALSE(f->Export());
        EXPECT_EQ(Boxes().last(),
                  QStringLiteral("Yorvane / Yorvane / Export | 5\r\nThe job '%1' is not in the job database '%2'.")
                      .arg(QString::fromUtf8(c.job), QString::fromUtf8(c.database)));
        EXPECT_EQ(Program().exitCode, lib::exitMissing);
        EXPECT_TRUE(Files(Cnc1()).isEmpty());
        Close();
    }
}

TEST_F(YorvaneWindow, AFailedSendKeepsTheOldTargetAndStampsNothing) {
    struct Case {
        const char* name;
        const char* text;
        const char* says;
    } cases[] = {
        {"EMPTY.NC", "%\nM30\n", "No NC program name in 'D:\\Work\\EMPTY.NC'."},
        {"RO.NC", "O1234\nM30\n", "70\r\nPermission denied: \\\\CNC1\\Prog\\1234.NC"},
        {"DIR.NC", "O4321\nM30\n", "70\r\nPermission denied: \\\\CNC1\\Prog\\4321.NC"},
    };
    // CNC1 starts with an "old" 1234.NC made read-only and a folder named 4321.NC, so the targets
    // of RO.NC and DIR.NC are both blocked.
    dir.Write(QStringLiteral("inst/CNC1/1234.NC"), "old");
    QDir().mkpath(Cnc1() + QStringLiteral("/4321.NC")); // a folder holds the target's name
    QFile::setPermissions(Cnc1() + QStringLiteral("/1234.NC"), QFile::ReadOwner | QFile::ReadGroup);
    // Every case must end with a box from Export, 1234.NC still holding "old", no date and
    // exitFailed.
    for (const Case& c : cases) {
        Nc(QString::fromUtf8(c.name), QString::fromUtf8(c.text));
        frmMain* f = Open(QStringLiteral("/fn A100 /f D:\\Work\\") + QString::fromUtf8(c.name));
        ASSERT_TRUE(f);
        SelectMachine(f, QStringLiteral("CNC1"));
        (*prompter)->QueueMsgBox(rt::vbOK);
        EXPECT_FALSE(f->Export()) << c.name;
        ASSERT_FALSE(Boxes().isEmpty());
        EXPECT_TRUE(Boxes().last().startsWith(QStringLiteral("Yorvane / "))) << Boxes().last().toStdString();
        EXPECT_TRUE(Boxes().last().contains(QStringLiteral(" / Export |"))) << Boxes().last().toStdString();
        EXPECT_TRUE(Boxes().last().contains(QString::fromUtf8(c.says))) << Boxes().last().toStdString();
        EXPECT_EQ(Files(Cnc1()), QStringList{QStringLiteral("1234.NC")}) << c.name;
        EXPECT_EQ(testkit::ReadAll(Cnc1() + QStringLiteral("/1234.NC")), "old");
        EXPECT_TRUE(DncDate(QStringLiteral("A100")).IsNull()) << c.name;
        EXPECT_EQ(Program().exitCode, lib::exitFailed) << c.name;
        Close();
    }
}

TEST_F(YorvaneWindow, AProgramNameCannotLeaveTheDestination) {
    // Used as written, the program name "../../evil" would climb two folders.
    Nc(QStringLiteral("EVIL.NC"), QStringLiteral("O../../evil (X)\n"));
    frmMain* f = Open(QStringLiteral("/fn A100 /f D:\\Work\\EVIL.NC"));
    ASSERT_TRUE(f);
    SelectMachine(f, QStringLiteral("CNC1"));
    EXPECT_TRUE(f->Export());
    // Exactly one file is sent, named without a slash and ending in ".NC", and no evil.NC appears
    // in the install folder.
    const QStringList sent = Files(Cnc1());
    ASSERT_EQ(sent.size(), 1);
    EXPECT_FALSE(sent[0].contains(u'/'));
    EXPECT_TRUE(sent[0].endsWith(QStringLiteral(".NC")));
    EXPECT_FALSE(QFile::exists(install + QStringLiteral("/evil.NC")));
}

TEST_F(YorvaneWindow, AnExtensionlessFileIsAnNcFileWithoutADataExtension) {
    // With no data extension on M1, a file without an extension is sent as an NC file, named after
    // its program 77 and given no extension.
    Sql(QStringLiteral("UPDATE MACHINE SET DatFileExtension = NULL WHERE Machine = 'M1'"));
    Nc(QStringLiteral("PROG"), QStringLiteral("O77\n"));
    frmMain* f = Open(QStringLiteral("/fn A100 /f D:\\Work\\PROG"));
    ASSERT_TRUE(f);
    SelectMachine(f, QStringLiteral("CNC1"));
    EXPECT_TRUE(f->Export());
    EXPECT_EQ(Files(Cnc1()), QStringList{QStringLiteral("77")});
}

// File > Machine and Help with no program to open their file: a box names
// the file, the program tried and the setting that chooses another.
TEST_F(YorvaneWindow, FilesThatNoProgramOpensAreNamed) {
    testkit::SearchPath path(dir); // a machine without xdg-utils
    frmMain* f = Open(QStringLiteral("/fn A100"));
    ASSERT_TRUE(f);
    const QString missing = QStringLiteral("\"xdg-open\" was not found on PATH (Debian's package xdg-utils installs it).\n");
    struct Case {
        ui::MenuItem* item;
        QString lead, file, setting;
    };
    // File item 1 opens the machine list and Help item 0 the help file in host form; each box
    // names its own platform.ini setting.
    const Case cases[] = {
        {f->mnuFileItem[1], QStringLiteral("No program opened the file"), MachineList(), QStringLiteral("[Associations] .txt")},
        {f->mnuHelpItem[0], QStringLiteral("No viewer showed the help file"), Host(GetHelpFile()),
         QStringLiteral("[Help] Viewer")},
    };
    for (const Case& c : cases) {
        // Shown boxes and run failures are cleared per case, so each trigger must add exactly one
        // of each, the box answered by the queued OK.
        SCOPED_TRACE(c.setting.toStdString());
        (*prompter)->shown.clear();
        (*prompter)->runFailures.clear();
        (*prompter)->QueueMsgBox(rt::vbOK);
        c.item->trigger();
        ASSERT_EQ((*prompter)->shown.size(), 1);
        EXPECT_EQ((*prompter)->shown[0].text, c.lead + u'\n' + c.file + u'\n' + missing + c.setting + QStringLiteral(" in ") +
                                                  install + QStringLiteral("/platform.ini chooses another program."));
        EXPECT_EQ((*prompter)->runFailures.size(), 1);
    }
}

// Under a window script a file that no program opens fails the run, though
// the script answered its box.
TEST_F(YorvaneWindow, AFileThatNoProgramOpensFailsAWindowScript) {
    QProcessEnvironment env;
    // The child's PATH is only an empty folder, so it finds no opener.
    env.insert(QStringLiteral("PATH"), dir.Mkdir(QStringLiteral("no-opener")));
    // The script clicks File item 1, answers the box with 1 and then clicks Command1(1); the run
    // must still end with exitScriptFailed.
    env.insert(QStringLiteral("NCSUITE_UI_SCRIPT"),
               dir.WriteAnsi(QStringLiteral("run.ui"), QStringLiteral("click mnuFileItem(1)\nanswer 1\nclick Command1(1)\n")));
    const QString log = dir.File(QStringLiteral("ui.log"));
    env.insert(QStringLiteral("NCSUITE_UI_LOG"), log);
    Run r = Start(testkit::Built(YORVANE_EXE), {QStringLiteral("/fn"), QStringLiteral("A100")}, env);
    const QString shown = testkit::ReadAnsi(log);
    EXPECT_EQ(r.code, ui::exitScriptFailed) << r.err.toStdString() << shown.toStdString();
    // The log writes the box's line break as the two characters "\n".
    EXPECT_TRUE(shown.contains(QStringLiteral("No program opened the file\\n") + MachineList())) << shown.toStdString();
}

TEST(YorvaneWindowStyle, GridValuesGiveTheStylesOfTheCommand) {
    // Null, empty and non-numeric values give 0; 0, 1, 4 and 6 pass, while 5 and -1 give 1; 2.5
    // gives 2 and 3.5 gives 4, as rounding halves to the even number does.
    struct Case {
        rt::Variant value;
        int style;
    } cases[] = {
        {rt::Variant::Null(), 0},   {QString(), 0},
        {QStringLiteral("0"), 0},   {QStringLiteral("1"), 1},
        {QStringLiteral("4"), 4},   {QStringLiteral("5"), 1},
        {QStringLiteral("6"), 6},   {QStringLiteral("abc"), 0},
        {QStringLiteral("2.5"), 2}, {QStringLiteral("3.5"), 4},
        {QStringLiteral("-1"), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(GetShellWindowStyle(c.value), c.style) << c.value.ToString().toStdString();
    // 70000 raises error 6.
    EXPECT_EQ(testkit::ErrorOf([] { GetShellWindowStyle(QStringLiteral("70000")); }), 6);
}

TEST(YorvaneProgramName, FirstWordOfTheFirstFieldWithoutItsFirstCharacter) {
    testkit::TempDir d;
    // The name is the first word of the first field on the first non-empty line, quotes removed,
    // less its first character: ":5678" gives 5678, "\"O9 x\",y" gives 9, "%" leaves nothing, and
    // a CR ending is dropped.
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {
        {"O1234 (FLANGE)\nM30\n", "1234"},
        {":5678\n", "5678"},
        {"%\n", ""},
        {"\n\n  O42,rest\n", "42"},
        {"\"O9 x\",y\n", "9"},
        {"", ""},
        {"O1\r\n", "1"},
    };
    for (const Case& c : cases) {
        const QString f = d.Write(QStringLiteral("p.nc"), c.text);
        EXPECT_EQ(GetNcProgramName(f), QString::fromUtf8(c.name)) << c.text;
    }
    // A missing file raises error 75.
    EXPECT_EQ(testkit::ErrorOf([&] { GetNcProgramName(d.File(QStringLiteral("missing.nc"))); }), 75);
}
