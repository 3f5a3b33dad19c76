// The entry class: its property list, the mark-ready word in any letter
// case, and the ready mark's single transaction on the host grid's job.
#include "TransferFixture.h"

#include <QProcess>
#include <QTimer>

#include "platform/ui/DockStudio.h"
#include "platform/testkit/BuildPaths.h"

// Runs the add-in's entry object Selvath::IFace the way the host does, copying the properties from
// addin::AddInState, and checks its parameter list, the ready word and the marks it writes. The
// marks are Data.DataArchive and Extra.Integer02 of the host grid's current job. One test closes
// the opened window through a timer that clicks Exit. Another uses a trigger that aborts the
// second update, to show that the two updates are undone together. The last test starts the job
// host executable in a separate process twice, first replaying a UI script that imports the sample
// groups and then passing /Ready, and reads the database file between and after the runs.
class TransferReady : public TransferFixture {
public:
    // With withGrid false the SSDBGrid property is left unset, which leads to RsReady's error box.
    int Run(const QString& parameter, bool withGrid = true) {
        // as the host does: every property of the list that the class has
        const addin::State host = addin::AddInState();
        // RsData appears in the parameter list but is not set here.
        Selvath::IFace obj;
        obj.SetProperty("IniFile", host.IniFile);
        obj.SetProperty("Filename", host.FileName);
        if (withGrid) obj.SetProperty("SSDBGrid", host.SSDBGrid);
        obj.SetProperty("Data", host.Data);
        obj.SetProperty("Parameter", parameter);
        // The tests expect 2 after the ready word and 0 when the window was closed by Exit.
        return obj.Run();
    }
    // Marks returns "DataArchive|Integer02", with null shown as "null". The inner join needs the
    // job in both Data and Extra.
    QString Marks(const QString& file) {
        return Value(
            "SELECT Nz(DataArchive, 'null') || '|' || Nz(Integer02, 'null') FROM Data INNER JOIN Extra ON "
            "Data.Filename = Extra.Filename WHERE Data.Filename = ?",
            {file});
    }
};

// Three jobs with the marks 0, 2 and null; the ready word must set DataArchive to 1 whatever its
// letter case.
TEST_F(TransferReady, TheEntryOffersItsPropertiesAndTheReadyWordInAnyCase) {
    Job("J0");
    Job("J2");
    Exec("UPDATE Extra SET Integer02 = 2 WHERE Filename = 'J2'");
    Job("JN");
    Exec("UPDATE Extra SET Integer02 = NULL WHERE Filename = 'JN'");
    EXPECT_EQ(Selvath::IFace().Parameters(), "IniFile;Filename;RsData;SSDBGrid;Data;Parameter");
    struct Case {
        const char* job;
        const char* parameter;
        const char* marks;
    };
    // Worked: J0 goes from "null|0" to "1|1". For J2 the error mark 2 stays, and for JN the null
    // mark stays, while DataArchive still becomes 1.
    const QList<Case> cases = {
        {"J0", "/Ready", "1|1"},
        {"J2", "/READY", "1|2"},    // the error mark stays
        {"JN", "/rEaDy", "1|null"}, // an empty mark is not changed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        // OpenHost with a job name makes that job the host grid's current row, which is the job
        // the ready mark writes to.
        OpenHost(c.job);
        EXPECT_EQ(Run(c.parameter), 2);
        EXPECT_EQ(Marks(c.job), c.marks);
        EXPECT_TRUE(prompter->shown.isEmpty()) << Boxes().join('\n').toStdString();
    }
    EXPECT_TRUE(addin::AddInState().Parameter.isEmpty()); // released with the object
}

TEST_F(TransferReady, ABlankBeforeTheWordOpensTheWindowAndANoneGridEndsInTheBox) {
    Job("J0");
    OpenHost("J0");
    // " /Ready" is not the word: the window opens; closed by Exit it answers 0
    auto* t = new QTimer;
    t->setInterval(20);
    // Every 20 ms the timer looks among the top-level widgets for a visible frmErp. Once found, it
    // stops, schedules its own deletion and clicks Exit, so that Run can return.
    QObject::connect(t, &QTimer::timeout, [t] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<Selvath::frmErp*>(w); f && f->isVisible()) {
                t->stop();
                t->deleteLater();
                f->DockStudio1_CommandClick("Exit");
                return;
            }
    });
    t->start();
    EXPECT_EQ(Run(" /Ready"), 0);
    // Opening the window writes no mark.
    EXPECT_EQ(Marks("J0"), "null|0");
    // no grid: the error box of RsReady, still 2, nothing written
    prompter->QueueMsgBox(rt::vbOK);
    EXPECT_EQ(Run("/Ready", false), 2);
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_TRUE(prompter->shown[0].title.endsWith("RsReady")) << Boxes().join('\n').toStdString();
    EXPECT_EQ(Marks("J0"), "null|0");
}

// With no rows on the host grid, Run still returns 2, shows no box and writes nothing.
TEST_F(TransferReady, AnEmptyGridWritesNothing) {
    OpenHost();
    ASSERT_EQ(grid->Rows(), 0);
    EXPECT_EQ(Run("/Ready"), 2);
    EXPECT_TRUE(prompter->shown.isEmpty());
}

// The trigger aborts any update of Extra.Integer02. The box from RsReady must appear, and
// DataArchive must still read null, so the first update was rolled back with the second.
TEST_F(TransferReady, TheReadyMarkIsOneTransaction) {
    Job("J0");
    // a failing second statement leaves the first undone
    Exec("CREATE TRIGGER refuse BEFORE UPDATE OF Integer02 ON Extra BEGIN SELECT RAISE(ABORT, 'refused'); END");
    OpenHost("J0");
    prompter->QueueMsgBox(rt::vbOK);
    EXPECT_EQ(Run("/Ready"), 2);
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_TRUE(prompter->shown[0].title.endsWith("RsReady"));
    EXPECT_EQ(Marks("J0"), "null|0");
}

namespace {

// code is -1 when the process did not end normally; out holds its standard output followed by its
// standard error.
struct JobRun {
    int code;
    QString out;
};

// The child gets the platform ini through NCSUITE_PLATFORM and the offscreen Qt platform, and is
// allowed up to 120 seconds to finish.
JobRun jobhost(const QStringList& args, const QString& platform) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NCSUITE_PLATFORM", platform);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(testkit::Built(JOBHOST_EXE), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

} // namespace

// init sets up an install folder whose output must list Selvath.IFace. The run then replays a
// script that prints the status and grid and clicks erpimport on job A100, and must end with code
// 2, the status reading "Row 1 of 2".
TEST(SelvathInJobHost, TheSampleGroupsAreImportedAndAJobMarkedReady) {
    testkit::TempDir dir;
    const QString install = dir.File("install");
    const QString platform = install + "/platform.ini";
    JobRun init = jobhost({"init", install}, platform);
    ASSERT_EQ(init.code, 0) << init.out.toStdString();
    EXPECT_TRUE(init.out.contains("Selvath.IFace")) << init.out.toStdString();
    const QString script = dir.Write("script.txt",
                                     "print DockStudio1:StatusRecord\n"
                                     "print SSDBGrid1\n"
                                     "click DockStudio1:erpimport\n");
    const QString log = dir.File("ui.log");
    JobRun run =
        jobhost({"--install", install, "run", "Selvath.IFace", "--job", "A100", "--ui", script, "--ui-log", log}, platform);
    const QString played = testkit::ReadAnsi(log);
    ASSERT_EQ(run.code, 2) << run.out.toStdString() << played.toStdString();
    EXPECT_TRUE(run.out.contains("skipped: RsData") || run.out.contains("RsData")) << run.out.toStdString();
    EXPECT_TRUE(played.contains("DockStudio1:StatusRecord=Row 1 of 2")) << played.toStdString();

    // This process opens the same database the children used, through the same platform setting.
    qputenv("NCSUITE_PLATFORM", QFile::encodeName(platform));
    {
        auto db = dao::DBEngine().OpenDatabase("D:\\Marbrin\\Jobs.mdb");
        auto rs = db->OpenRecordset("SELECT Count(*) FROM transfer WHERE MarbrinID IS NULL", dao::dbOpenSnapshot);
        EXPECT_EQ(rs->Fields(0).Value().ToLong(), 0);
        rs->Close();
        rs = db->OpenRecordset("SELECT Count(*) FROM Extra WHERE Filename IN ('4711_B_1', '5200_A_2') AND Integer02 = 0",
                               dao::dbOpenSnapshot);
        EXPECT_EQ(rs->Fields(0).Value().ToLong(), 2);
        rs->Close();
        // A100's mark is set to 0 so that the ready run can be seen to turn it into 1.
        db->Execute("UPDATE Extra SET Integer02 = 0 WHERE Filename = 'A100'");
        db->Close();
        // The idle connections are closed before the next child process opens the file.
        dao::CloseIdleConnections();
    }
    JobRun ready = jobhost({"--install", install, "run", "Selvath.IFace", "--job", "A100", "--parameter", "/Ready"}, platform);
    ASSERT_EQ(ready.code, 2) << ready.out.toStdString();
    auto db = dao::DBEngine().OpenDatabase("D:\\Marbrin\\Jobs.mdb");
    auto rs = db->OpenRecordset(
        "SELECT Data.DataArchive, Extra.Integer02 FROM Data INNER JOIN Extra ON Data.Filename = "
        "Extra.Filename WHERE Data.Filename = 'A100'",
        dao::dbOpenSnapshot);
    EXPECT_EQ(rs->Fields(0).Value().ToLong(), 1);
    EXPECT_EQ(rs->Fields(1).Value().ToLong(), 1);
    rs->Close();
    db->Close();
    dao::CloseIdleConnections();
    // The variable is removed so that later tests run without this platform.
    qunsetenv("NCSUITE_PLATFORM");
}
