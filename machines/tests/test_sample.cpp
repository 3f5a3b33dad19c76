// Ulvenor on the sample installation of `jobhost init`, as the program runs
// from a window script: the registry and database machines are consolidated
// and the jobs follow their machines.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include "platform/dao/Dao.h"
#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

namespace {

// Returns -1 when the process has not finished within 120 seconds, and otherwise its exit code.
// The child gets the system environment plus extra; extra is inserted last, so its keys replace
// system ones. QT_QPA_PLATFORM=offscreen lets the window run without a display.
int run(const QString& exe, const QStringList& args, const QProcessEnvironment& extra, QString* out) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert(extra);
    p.setProcessEnvironment(env);
    p.start(exe, args);
    // On a timeout, out is left as it was, so a failure message shows the output of the previous
    // call.
    if (!p.waitForFinished(120000)) return -1;
    *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitCode();
}

// Turns each row of sql into "first|second" from its first two columns, in the order the query
// gives, so every query passed here selects two columns.
QStringList rows(const QString& sql) {
    QStringList out;
    // Both calls in the test come after NCSUITE_PLATFORM is set in this process, so the database
    // is opened with that variable in place.
    auto db = dao::DBEngine().OpenDatabase("D:\\Marbrin\\Jobs.mdb");
    // A snapshot recordset is a read-only static copy, so the rows stay fixed while they are
    // walked.
    auto rs = db->OpenRecordset(sql, dao::dbOpenSnapshot);
    while (!rs->EOF_()) {
        out << rs->Fields(0).Value().ToString() + "|" + rs->Fields(1).Value().ToString();
        rs->MoveNext();
    }
    rs->Close();
    db->Close();
    return out;
}

} // namespace

TEST(UlvenorSample, ARunOnTheSampleWritesTheMachinesAndMovesTheJobs) {
    testkit::TempDir dir;
    const QString inst = dir.File("inst");
    QString out;
    // Everything after this needs the installation, so a failed init stops the test and prints the
    // tool's output.
    ASSERT_EQ(run(testkit::Built(JOBHOST_EXE), {"init", inst}, {}, &out), 0) << out.toStdString();
    EXPECT_TRUE(testkit::ReadAnsi(inst + "/Documents/bin/AddIns/Ulvenor/Ulvenor.ini").contains("Country=044"));
    const QString platform = inst + "/platform.ini";
    // Setting the variable in this process is what rows() sees; the child program gets the same
    // value through its own environment below.
    qputenv("NCSUITE_PLATFORM", platform.toUtf8());
    // Before the run, the two LASER machines differ only by a numeric suffix.
    EXPECT_EQ(rows("SELECT Machine, TorvoCall FROM MACHINE WHERE TorvoCall LIKE '*KelvarnA*' ORDER BY Machine"),
              QStringList({"LASER|D:\\Torvo\\T5\\bin\\KelvarnA.exe -DD:\\Torvo\\Data -C$(Country)",
                           "LASER (2)|D:\\Torvo\\T6\\bin\\KelvarnA.exe -DD:\\Torvo\\Data -C$(Country)"}));

    QProcessEnvironment env;
    env.insert("NCSUITE_PLATFORM", platform);
    // The script clicks Run, gives the answer to the question that follows, and prints the status
    // text into the log. That answer is what makes the backup counted at the end exist.
    env.insert("NCSUITE_UI_SCRIPT", dir.Write("run.ui", "click DockStudio1:Run\nanswer 6\nprint DockStudio1:Status\n"));
    const QString log = dir.File("run.log");
    env.insert("NCSUITE_UI_LOG", log);
    // On failure, both the process output and the UI log are printed, because script errors land
    // in the log.
    ASSERT_EQ(run(testkit::Built(ULVENOR_EXE), {}, env, &out), 0) << out.toStdString() << testkit::ReadAll(log).toStdString();
    const QString logText = QString::fromUtf8(testkit::ReadAll(log));
    EXPECT_TRUE(logText.contains("DockStudio1:Status=3 versions")) << logText.toStdString();

    // LASER in two versions: both named by their version; PUNCH of the
    // registry added; the other program's machine left out.
    EXPECT_EQ(rows("SELECT Machine, TorvoCall FROM MACHINE WHERE TorvoCall LIKE '*KelvarnA*' ORDER BY Machine"),
              QStringList({"LASER (5.12.3)|D:\\Torvo\\T5\\bin\\KelvarnA.exe -DD:\\Torvo\\Data -C$(Country)",
                           "LASER (6.0.1)|D:\\Torvo\\T6\\bin\\KelvarnA.exe -DD:\\Torvo\\Data -C$(Country)",
                           "PUNCH|D:\\Torvo\\T5\\bin\\KelvarnA.exe -DD:\\Torvo\\Data -Spunch -C$(Country)"}));
    // The machine of the other program must be absent after the run.
    EXPECT_TRUE(rows("SELECT Machine, TorvoCall FROM MACHINE WHERE Machine = 'VIEW1'").isEmpty());
    // Each job's Machine column follows its machine's new versioned name.
    EXPECT_EQ(rows("SELECT Filename, Machine FROM DATA WHERE Machine LIKE 'LASER*' ORDER BY Filename"),
              QStringList({"A103|LASER (5.12.3)", "T200|LASER (6.0.1)"}));
    // the backup the script asked for
    EXPECT_EQ(QDir(inst + "/D/Marbrin").entryList({"Jobs_BackUp_*.mdb"}, QDir::Files).size(), 1);
    // Closes the connections that rows() left idle before the temporary directory goes out of
    // scope.
    dao::CloseIdleConnections();
}
