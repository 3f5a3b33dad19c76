// Gastrell's window: the run it starts by itself, the previous-instance
// test and the stop buttons.
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>

#include "GastrellFixture.h"
#include "lib/ExitCodes.h"
#include "platform/process/Process.h"
#include "platform/ui/Controls.h"
#include "platform/testkit/BuildPaths.h"

class SapWindow : public GastrellFixture {};

// Shown modeless, the form runs its import by itself and goes away; events are processed for up to
// 10 s until it is deleted or hidden, and the one order must yield the one Data row 2000.
TEST_F(SapWindow, RunsOnceAndEnds) {
    Settings("Machine=M1\n");
    Order("A-1", "4711");
    auto* form = new gastrell::frmMain;
    form->ShowModeless();
    EXPECT_EQ(form->Caption(), "Gastrell - SAP order import");
    EXPECT_EQ(form->Command2->text(), "Stop &now");
    // These status texts are set only for the screenshot that follows.
    form->StatusBar1->setText("Importing SAP orders");
    form->StatusBar2->setText("Order 1 of 1: C:\\Sap\\In\\A-1.xml");
    testkit::SaveScreenshot(form, "Gastrell_frmMain");
    // QPointer turns null if the form deletes itself, so the loop and the final delete never touch
    // a freed object.
    QPointer<gastrell::frmMain> alive(form);
    QElapsedTimer t;
    t.start();
    while (!alive.isNull() && alive->isVisible() && t.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(alive.isNull() || !alive->isVisible());
    EXPECT_EQ(Rows("SELECT Filename FROM Data"), QStringList{"2000"});
    // Deleting a null pointer does nothing, so this line works whether or not the form deleted
    // itself.
    delete alive.data();
}

// While this test holds the "Gastrell" single-instance lock, a timer tick imports nothing and sets
// exit code lib::exitRunning; the .rdy file stays and Data stays empty.
TEST_F(SapWindow, ASecondInstanceTouchesNothing) {
    Settings("Machine=M1\n");
    Order("A-1", "4711");
    proc::SingleInstance first("Gastrell");
    ASSERT_TRUE(first.Acquire());
    gastrell::frmMain form;
    form.Timer1_Timer();
    EXPECT_FALSE(form.RanImport());
    EXPECT_EQ(form.ExitCode(), lib::exitRunning);
    EXPECT_TRUE(Exists("c/Sap/In/A-1.rdy"));
    EXPECT_TRUE(Rows("SELECT Filename FROM Data").isEmpty());
}

// Command2 requests a stop at once. Command1 asks first, and the queued message box answer
// decides: OK leaves StopRequest at 0, Cancel makes StopCheck true.
TEST_F(SapWindow, StopRequests) {
    gastrell::frmMain form;
    EXPECT_FALSE(form.StopCheck());
    form.Command2_Click();
    EXPECT_TRUE(form.StopCheck());
    // Command1 asks: OK goes on, Cancel stops
    gastrell::frmMain asked;
    prompter->QueueMsgBox(rt::vbOK);
    asked.Command1_Click();
    EXPECT_FALSE(asked.StopCheck());
    EXPECT_EQ(asked.StopRequest(), 0);
    prompter->QueueMsgBox(rt::vbCancel);
    asked.Command1_Click();
    EXPECT_TRUE(asked.StopCheck());

    // stop now before the first order: nothing is imported
    Settings("Machine=M1\n");
    Order("A-1", "4711");
    gastrell::RunHost host;
    // stopNow is true from the start, so DsImport returns true but imports no order and leaves
    // A-1.rdy in place.
    host.stopNow = [] { return true; };
    EXPECT_TRUE(gastrell::DsImport(host));
    EXPECT_TRUE(Rows("SELECT Filename FROM Data").isEmpty());
    EXPECT_TRUE(Exists("c/Sap/In/A-1.rdy"));
}

// Runs the built program as a separate process with the offscreen platform and checks that it
// imports the order, deletes the .rdy file and exits with code 0 within 30 s.
TEST_F(SapWindow, TheProgramImportsAndEndsByItself) {
    // the program's own install folder bin/AddIns/Gastrell: its settings
    // folder is <common documents>\bin\AddIns\Gastrell
    dir.WriteAnsi("c/Users/Public/Documents/bin/AddIns/Gastrell/Gastrell.ini",
                  "[MARBRIN]\nDbName=" + dbName + "\n[SAP]\nFolderPaths=C:\\Sap\\In\n[Values]\nMachine=M1\n");
    Order("A-1", "4711");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // NCSUITE_PLATFORM points the child at this test's platform settings, and NCSUITE_UI_SCRIPT is
    // removed so the child does not inherit it from the test environment.
    env.insert("NCSUITE_PLATFORM", settings.File());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("NCSUITE_UI_SCRIPT");
    p.setProcessEnvironment(env);
    // Idle connections of this process are closed before the child opens the same job database.
    dao::CloseIdleConnections();
    p.start(testkit::BuildDir() + "/bin/AddIns/Gastrell/Gastrell", QStringList());
    const bool ended = p.waitForFinished(30000);
    // On a time-out the child is killed, so it cannot outlive the test.
    if (!ended) p.kill();
    ASSERT_TRUE(ended);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(Rows("SELECT Filename FROM Data"), QStringList{"2000"});
    EXPECT_FALSE(Exists("c/Sap/In/A-1.rdy"));
}
