// Pramwell run by jobhost on the sample installation, driven by window
// scripts: a copy of A100 and a bulk replace, with their exit codes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "platform/dao/Dao.h"
#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

namespace {

// Starts jobhost with NCSUITE_PLATFORM set to the given platform and Qt's offscreen platform, and
// returns its exit code. It returns -1 if jobhost has not finished within 120 seconds. On request,
// stdout followed by stderr is returned through out.
int runJobhost(const QString& platform, const QStringList& args, QString* out = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NCSUITE_PLATFORM", platform);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(testkit::Built(JOBHOST_EXE), args);
    if (!p.waitForFinished(120000)) return -1;
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitCode();
}

} // namespace

// One installation takes three runs: a copy of A100 into B200 that exits 1, a replace of S* by
// S275 answered 6 that exits 2, and a cancel that exits 0. The test then checks that B200 was both
// created and changed by the replace.
TEST(PramwellRun, CopyAndReplaceFromWindowScripts) {
    testkit::TempDir dir;
    const QString inst = dir.File("inst");
    QString out;
    ASSERT_EQ(runJobhost({}, {"init", inst}, &out), 0) << out.toStdString();
    const QString platform = inst + "/platform.ini";
    const QString copy = dir.Write("copy.ui",
                                   "type Text1(0) B200\ntype Text1(1) B200\nchoose SSDBCombo2(1) Hallmark Steel\n"
                                   "choose SSDBCombo2(2) O-4711\nclick Command3(0)\n");
    EXPECT_EQ(runJobhost(platform, {"run", "Pramwell.IFace", "--job", "A100", "--ui", copy}, &out), 1) << out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(inst + "/D/Shop/Jobs/B200.job")) << out.toStdString();

    const QString replace = dir.Write("replace.ui", "type Text1(0) S*\ntype Text1(1) S275\nclick OKButton\nanswer 6\n");
    const QString log = dir.File("replace.log");
    EXPECT_EQ(runJobhost(platform,
                         {"run", "Pramwell.IFace", "--job", "A100", "--col", "Material", "--parameter", "/REPLACE", "--ui",
                          replace, "--ui-log", log},
                         &out),
              2)
        << out.toStdString();
    // The UI log records the question text with the count.
    EXPECT_TRUE(testkit::ReadAll(log).contains("3 job records will be changed"));
    const QString cancel = dir.Write("cancel.ui", "click Command3(1)\n");
    EXPECT_EQ(runJobhost(platform, {"run", "Pramwell.IFace", "--ui", cancel}, &out), 0) << out.toStdString();

    // The DAO layer finds the installation's database only through NCSUITE_PLATFORM, so it is set
    // for the check and unset afterwards.
    qputenv("NCSUITE_PLATFORM", platform.toUtf8());
    auto db = dao::DBEngine().OpenDatabase("D:\\Marbrin\\Jobs.mdb");
    auto rs = db->OpenRecordset("SELECT Material, Version, Author FROM NCDATA WHERE Filename = 'B200'", dao::dbOpenSnapshot);
    ASSERT_FALSE(rs->EOF_());
    EXPECT_EQ(rs->Fields(0).Value().ToString(), "S275");
    // The copy started B200 at Version 2 and kept the sample's author "demo".
    EXPECT_EQ(rs->Fields(1).Value().ToLong(), 2);
    EXPECT_EQ(rs->Fields(2).Value().ToString(), "demo");
    rs->Close();
    db->Close();
    // Idle connections are closed so that no handle to the installation's database outlives the
    // test.
    dao::CloseIdleConnections();
    qunsetenv("NCSUITE_PLATFORM");
}
