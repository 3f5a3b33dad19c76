// The job manager's main window of `jobhost window` on the sample
// installation: offscreen in this process, and the command as a program.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTableView>

#include "host/HostGrid.h"
#include "host/JobHostWindow.h"
#include "lib/mdlIniFile.h"
#include "platform/dao/Dao.h"
#include "platform/fs/Platform.h"
#include "platform/testkit/BuildPaths.h"
#include "platform/testkit/TestKit.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Grid.h"

namespace {

// code stays -1 when the process timed out or did not exit normally.
struct Result {
    int code = -1;
    QString out, err;
};

// Member order matters: install and previous are set at construction, from dir and the test's
// environment, before SetUp runs.
class JobHostWindow : public ::testing::Test {
protected:
    testkit::TempDir dir;
    QString install = dir.File("inst");
    QByteArray previous = qgetenv("NCSUITE_PLATFORM");

    // Runs `jobhost init` into inst, then points NCSUITE_PLATFORM at its platform.ini, so
    // in-process calls such as fs::PlatformValue read that installation.
    void SetUp() override {
        const Result r = jobhost({"init", install}, {});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        qputenv("NCSUITE_PLATFORM", QFile::encodeName(install + "/platform.ini"));
    }
    void TearDown() override {
        // Pooled connections are closed before the variable is restored, so none stays open on the
        // temp installation.
        dao::CloseIdleConnections();
        qputenv("NCSUITE_PLATFORM", previous);
    }
    // jobhost on the sample; env values replace the test's (an empty value removes one).
    Result jobhost(const QStringList& args, const QMap<QString, QString>& env) const {
        // The child always gets the sample's NCSUITE_PLATFORM first, and a case's own entry can
        // then replace or remove it.
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("NCSUITE_PLATFORM", install + "/platform.ini");
        for (auto it = env.begin(); it != env.end(); ++it) {
            if (it.value().isEmpty())
                e.remove(it.key());
            else
                e.insert(it.key(), it.value());
        }
        p.setProcessEnvironment(e);
        p.start(testkit::Built(JOBHOST_EXE), args);
        // After 90 s the process is killed and reaped for up to 30 s. The default Result then
        // reports code -1.
        if (!p.waitForFinished(90000)) {
            p.kill();
            p.waitForFinished(30000);
            return {};
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
};

TEST_F(JobHostWindow, ListsTheJobsInTheLayoutsColumnsUnderTheManagersCaption) {
    const QString ini = fs::PlatformValue("JobHost", "HostIniFile");
    const QString db = mdlIniFile::ReadIni(ini, "MARBRIN", "DbNameCurrent");
    ASSERT_FALSE(db.isEmpty());
    host::ManagerWindow w(ini, db);
    w.ShowModeless();
    // The caption takes only the file name from a UNC path with backslashes, as the second check
    // shows.
    EXPECT_EQ(w.Caption(), "MARBRIN 3.1 - Jobs.mdb");
    EXPECT_EQ(host::ManagerWindowCaption("\\\\Srv\\Share\\Shop.mdb"), "MARBRIN 3.1 - Shop.mdb");

    // the shown columns of the host grid layout, in their positions, as captioned there
    const QList<host::ColumnLayout> layout = host::ReadGridLayout(ini);
    QList<host::ColumnLayout> shown;
    for (const host::ColumnLayout& c : layout)
        if (c.visible) shown << c;
    // A stable sort keeps columns with equal positions in their layout order, matching the grid.
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
    ui::SSDBGrid& g = *w.SSDBGrid1;
    ASSERT_EQ(g.Columns().Count(), shown.size());
    for (int c = 0; c < shown.size(); ++c) {
        EXPECT_EQ(g.Columns()[c].Name(), shown[c].name);
        // A column with no caption shows its name.
        EXPECT_EQ(g.Columns()[c].Caption(), shown[c].caption.isEmpty() ? shown[c].name : shown[c].caption);
        EXPECT_TRUE(g.Columns()[c].Locked()); // the stand-in edits nothing
        // wide enough for its caption
        const int px = g.View()->columnWidth(c);
        EXPECT_GE(px, g.View()->fontMetrics().horizontalAdvance(g.Columns()[c].Caption())) << g.Columns()[c].Name().toStdString();
    }
    // one row per job, in the database's order
    auto d = dao::DBEngine().OpenDatabase(db, false, true);
    // all columns, as the grid reads them: a query of Filename alone may take its index's order
    auto rs = d->OpenRecordset("SELECT * FROM NCDATA", dao::dbOpenSnapshot);
    QStringList jobs;
    for (; !rs->EOF_(); rs->MoveNext()) jobs << rs->Fields("Filename").Value().ToString();
    rs->Close();
    d->Close();
    ASSERT_EQ(g.Rows(), jobs.size());
    // Find guards the indexer, so a missing Filename column fails the assert instead of throwing.
    const int file = g.Columns().Find("Filename") ? g.Columns()["Filename"].Index() : -1;
    ASSERT_GE(file, 0);
    for (int r = 0; r < jobs.size(); ++r) EXPECT_EQ(g.CellTextAt(r, file), jobs[r]);
    EXPECT_EQ(w.StatusBar1->Caption(), QString("%1 jobs in %2").arg(jobs.size()).arg(db));
    testkit::SaveScreenshot(&w, "jobhost_window");
}

TEST_F(JobHostWindow, TheCommandShowsTheWindowUntilItIsClosed) {
    // The script prints the status bar and closes the window. The log line shows the sample's
    // seven jobs.
    const QString script = dir.Write("w.ui", "print StatusBar1\nclose\n");
    const QString log = dir.File("w.log");
    // Clearing DISPLAY and QT_QPA_PLATFORM still exits 0 when a script drives the window. Without
    // a script, the first case below exits 70.
    Result r = jobhost({"window", "--ui", script, "--ui-log", log}, {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Window: MARBRIN 3.1 - Jobs.mdb")) << r.out.toStdString();
    EXPECT_TRUE(testkit::ReadAll(log).contains("StatusBar1=7 jobs in ")) << testkit::ReadAll(log).toStdString();

    // a step the window cannot play fails the run
    const QString bad = dir.Write("bad.ui", "click NoSuchButton\n");
    r = jobhost({"window", "--ui", bad, "--ui-log", log}, {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
    // An unplayable step exits 68.
    EXPECT_EQ(r.code, 68) << r.err.toStdString();

    // Each case pairs an exit code with text in standard error: 70 when no display is available,
    // 64 for a wrong call, 65 for missing settings or installation.
    struct Case {
        QStringList args;
        QMap<QString, QString> env;
        int code;
        const char* says;
    } cases[] = {
        {{"window"},
         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}},
         70,
         "waits for a person, but there is no display"},
        {{"window", "--bogus"}, {}, 64, "Unexpected argument --bogus."},
        {{"window", "--ui-log", log}, {}, 64, "--ui-log needs --ui."},
        {{"window", "--ini", "D:\\none.ini"}, {{"QT_QPA_PLATFORM", "offscreen"}}, 65, "does not exist"},
        {{"window"}, {{"NCSUITE_PLATFORM", dir.Write("empty.ini", "")}, {"QT_QPA_PLATFORM", "offscreen"}}, 65, "No installation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        r = jobhost(c.args, c.env);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    // --help exits 0 and names the window's form class.
    r = jobhost({"window", "--help"}, {});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains("ThunderRT6MDIForm"));
}

} // namespace
