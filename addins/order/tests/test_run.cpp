// Brekkon run by jobhost on the sample installation, driven by window
// scripts: two jobs reordered by drag and drop, the generator stand-in
// beside the add-in, the result of Run.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

namespace {

struct HostRun {
    int code = -1;
    QString out;
};

HostRun jobhost(const QString& platform, const QStringList& args, const QString& temp, const QString& log) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!platform.isEmpty()) env.insert("NCSUITE_PLATFORM", platform);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TMPDIR", temp);
    env.insert("NCSUITE_ORDERGEN_LOG", log);
    p.setProcessEnvironment(env);
    p.start(testkit::Built(JOBHOST_EXE), args);
    HostRun r;
    if (!p.waitForFinished(120000)) return r;
    r.out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

} // namespace

TEST(BrekkonRun, OrdersTheSelectedJobsFromAWindowScript) {
    testkit::TempDir dir;
    const QString inst = dir.File("inst");
    const QString temp = dir.Mkdir("temp");
    const QString log = dir.File("generator.log");
    HostRun r = jobhost({}, {"init", inst}, temp, log);
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    // Only plugin libraries are registered; the generator is passed over without a word.
    EXPECT_FALSE(r.out.contains("TrumpfOrderDll")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("Not registered")) << r.out.toStdString();
    const QString platform = inst + "/platform.ini";
    dir.Write("inst/D/Shop/Nc/A101.nc", "%\nM30\n");

    // The sample's settings show its NC files at once; the folder is typed
    // into the options panel, hidden as for a returning user.
    const QString script = dir.Write("order.ui",
                                     "print SSTree1:1\n"
                                     "print Text1(0)\n"
                                     "click Command1(3)\n"
                                     "type Text1(1) D:\\Orders\\Line 1\n"
                                     "click Command1(0)\n"
                                     "drag SSTree1 3 1\n"
                                     "select SSTree1 2\n"
                                     "key SSTree1 Delete\n"
                                     "print Text1(3)\n"
                                     "click OKButton\n");
    const QString uiLog = dir.File("ui.log");
    r = jobhost(platform, {"run", "Brekkon.IFace", "--select", "A100,A101,A102", "--ui", script, "--ui-log", uiLog}, temp, log);
    const QString steps = QString::fromUtf8(testkit::ReadAll(uiLog));
    ASSERT_EQ(r.code, 1) << r.out.toStdString() << steps.toStdString();
    EXPECT_TRUE(steps.contains("SSTree1:1=A100.nc")) << steps.toStdString();
    EXPECT_TRUE(steps.contains("Text1(0)=nc")) << steps.toStdString();
    EXPECT_TRUE(steps.contains("Text1(3)=A01")) << steps.toStdString();
    // A102 dragged onto A100 gives A102, A100, A101; the second is deleted.
    // The sample's platform settings name D:\Temp as the temporary folder.
    const QStringList description = testkit::ReadAnsi(inst + "/D/Temp/OrvTrfOr.txt").split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(description, QStringList({"[Common]", "OrderFile=D:\\Orders\\Line 1\\A01.nc", "[Program]",
                                        "1=D:\\Shop\\Shared\\A102\\A102.nc", "2=D:\\Shop\\Nc\\A101.nc"}))
        << r.out.toStdString();
    EXPECT_TRUE(QFileInfo(inst + "/D/Orders/Line 1/A01.nc").isFile());
    EXPECT_TRUE(testkit::ReadAnsi(log).startsWith("generate D:\\Temp\\OrvTrfOr.txt 0\n")) << testkit::ReadAnsi(log).toStdString();

    // The next run proposes the next name; Cancel returns 0 and writes no order.
    const QString cancel = dir.Write("cancel.ui", "print Text1(3)\nclick CancelButton\n");
    r = jobhost(platform, {"run", "Brekkon.IFace", "--select", "A100", "--ui", cancel, "--ui-log", uiLog}, temp, log);
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(testkit::ReadAll(uiLog)).contains("Text1(3)=A02"));
    EXPECT_EQ(QDir(inst + "/D/Orders/Line 1").entryList(QDir::Files), QStringList({"A01.nc"}));
}
