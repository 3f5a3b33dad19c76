// Ferrant run by jobhost on the sample installation: the sample part into
// STEP and DXF through the CAD program's stand-in, from a window script.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

namespace {

// code stays -1 when the host times out or does not exit normally.
struct HostRun {
    int code = -1;
    QString out;
};

// Runs the built jobhost offscreen with a 120 s limit. NCSUITE_PLATFORM is set only when a
// platform file is given, and stdout and stderr are returned together.
HostRun jobhost(const QString& platform, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!platform.isEmpty()) env.insert("NCSUITE_PLATFORM", platform);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(testkit::Built(JOBHOST_EXE), args);
    HostRun r;
    if (!p.waitForFinished(120000)) return r;
    r.out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

} // namespace

TEST(FerrantRun, ConvertsTheSamplePartFromAWindowScript) {
    testkit::TempDir dir;
    const QString inst = dir.File("inst");
    // init lays out the sample installation, including D/Parts/P1.sldprt.
    HostRun r = jobhost({}, {"init", inst});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    ASSERT_TRUE(QFileInfo(inst + "/D/Parts/P1.sldprt").isFile()) << r.out.toStdString();
    const QString platform = inst + "/platform.ini";
    // Checks boxes 2 (STEP) and 6 (DXF), then clicks OK.
    const QString script = dir.Write("convert.ui", "check Check1(2) 1\ncheck Check1(6) 1\nclick Command1(0)\n");
    r = jobhost(platform, {"run", "Ferrant.IFace", "--fullfile", "D:\\Parts\\P1.sldprt", "--ui", script});
    // The exit code is Run's result, which is 1 for a confirmed conversion.
    EXPECT_EQ(r.code, 1) << r.out.toStdString();
    EXPECT_TRUE(testkit::ReadAll(inst + "/D/Parts/P1.STEP").startsWith("format=STEP")) << r.out.toStdString();
    EXPECT_TRUE(testkit::ReadAll(inst + "/D/Parts/P1.DXF").startsWith("format=DXF"));
    const QString log = QString::fromUtf8(testkit::ReadAll(inst + "/Servers/SldWorks.Application.log"));
    EXPECT_TRUE(log.contains("CALL SldWorks.Application.QuitDoc(\"P1.sldprt\")")) << log.toStdString();
    // ExitApp is the last call because this run started the program.
    EXPECT_TRUE(log.trimmed().endsWith("CALL SldWorks.Application.ExitApp()")) << log.toStdString();

    // Cancelled: 0, nothing converted; the SLDPRT box cannot be checked.
    const QString cancel = dir.Write("cancel.ui", "print Check1(8)\nclick Command1(1)\n");
    r = jobhost(platform, {"run", "Ferrant.IFace", "--fullfile", "D:\\Parts\\P1.sldprt", "--ui", cancel});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
}
