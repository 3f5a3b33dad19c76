// The add-in as the job manager runs it: jobhost lays out the sample
// installation, loads Dornik.so, plays a window script on the import window
// and prints the status.
#include <gtest/gtest.h>

#include <QProcess>

#include "platform/dao/Dao.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/Variant.h"
#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

namespace {

// The exit code, -1 when the process did not exit normally, and its standard output followed by
// its standard error.
struct JobRun {
    int code;
    QString out;
};

// The platform file goes in through NCSUITE_PLATFORM and Qt runs offscreen, so no display is
// needed; the wait is capped at 120 seconds.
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

TEST(DornikInJobHost, TheSampleOrdersAreListedAndImportedWithStatus2) {
    testkit::TempDir dir;
    const QString install = dir.File("install");
    const QString platform = install + "/platform.ini";
    // init lays out the sample installation and its platform file; its output must name the
    // add-in's interface.
    JobRun init = jobhost({"init", install}, platform);
    ASSERT_EQ(init.code, 0) << init.out.toStdString();
    EXPECT_TRUE(init.out.contains("Dornik.IFace")) << init.out.toStdString();
    // Prints the status panel and the grid's current row, moves to the fourth row, prints that
    // row, starts the import and answers the question that follows.
    const QString script = dir.Write("script.txt",
                                     "print DockStudio1:StatusRecord\n"
                                     "print SSDBGrid1\n"
                                     "select SSDBGrid1 4\n"
                                     "print SSDBGrid1\n"
                                     "click DockStudio1:ErpImport\n"
                                     "answer 7\n");
    const QString log = dir.File("ui.log");
    JobRun run =
        jobhost({"--install", install, "run", "Dornik.IFace", "--job", "A100", "--ui", script, "--ui-log", log}, platform);
    const QString played = testkit::ReadAnsi(log);
    // The process exit code carries the add-in's status, 2 after an import.
    ASSERT_EQ(run.code, 2) << run.out.toStdString() << played.toStdString();
    EXPECT_TRUE(run.out.contains("Status: 2"));
    EXPECT_TRUE(played.contains("DockStudio1:StatusRecord=Row 1 of 4")) << played.toStdString();
    EXPECT_TRUE(played.contains("SSDBGrid1=1|1|E1001|P1001|M1|")) << played.toStdString();
    EXPECT_TRUE(played.contains("SSDBGrid1=1|0|E1004|E1004|")) << played.toStdString();

    // The test's own database and file paths now resolve through the job host's platform file, so
    // D:\Marbrin\Jobs.mdb is the file just written.
    qputenv("NCSUITE_PLATFORM", QFile::encodeName(platform));
    {
        auto db = dao::DBEngine().OpenDatabase("D:\\Marbrin\\Jobs.mdb");
        // The Filename range picks the names starting with E1, the sample orders.
        auto rs = db->OpenRecordset(
            "SELECT Filename, Machine, Material, Author FROM NCDATA WHERE Filename >= 'E1' AND Filename < 'E2' ORDER BY Filename",
            dao::dbOpenSnapshot);
        QStringList rows;
        while (!rs->EOF_()) {
            QStringList cells;
            for (int i = 0; i < 4; ++i) cells << rt::CStr(rt::Nz(rs->Fields(i).Value()));
            rows << cells.join('|');
            rs->MoveNext();
        }
        rs->Close();
        db->Close();
        ASSERT_EQ(rows.size(), 4) << rows.join('\n').toStdString();
        EXPECT_EQ(rows[0], "E1001|M1|ST37|demo");
        EXPECT_EQ(rows[1], "E1002|M2|AlMg3|demo");
    }
    // Pooled connections are closed before the protocol is read; the variable is unset below so
    // later tests use their own platform settings.
    dao::CloseIdleConnections();
    const QStringList protocol = testkit::ReadAnsi(fs::HostPath("D:\\Erp\\Import.txt")).split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(protocol.size(), 4);
    qunsetenv("NCSUITE_PLATFORM");
}
