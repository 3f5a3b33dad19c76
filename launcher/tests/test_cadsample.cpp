// jobhost init's CAD sample with Tavrel as the job manager starts it: job
// A100's part opened through the TopSolid stand-in, and the Mastercam
// stand-in started with its configuration file patched to the NC folder.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

namespace {

TEST(CadSample, TopSolidOpensThePartAndMastercamStartsPatched) {
    testkit::TempDir dir;
    const QString install = dir.File("install");
    QProcess init;
    init.start(testkit::Built(JOBHOST_EXE), {"init", install});
    ASSERT_TRUE(init.waitForFinished(120000));
    ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The platform.ini that jobhost init wrote is passed through NCSUITE_PLATFORM so Tavrel uses
    // that installation; offscreen lets it run without a display.
    env.insert("NCSUITE_PLATFORM", install + "/platform.ini");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Runs Tavrel with one launch argument and waits up to two minutes. An error box would show on
    // standard error as a "[Tavrel" line, so none may appear.
    auto tavrel = [&](const QString& launch) {
        QProcess t;
        t.setProcessEnvironment(env);
        t.start(testkit::Built(TAVREL_EXE), {launch});
        EXPECT_TRUE(t.waitForFinished(120000));
        EXPECT_EQ(t.exitCode(), 0);
        const QByteArray err = t.readAllStandardError();
        EXPECT_FALSE(err.contains("[Tavrel")) << err.toStdString(); // no box
    };

    tavrel("TopSolid;D:\\Docs\\A100.top");
    // TopSolid's state is JSON under Servers. Exactly one document must be open, and it must be
    // the part named in the launch line.
    const QJsonObject st = QJsonDocument::fromJson(testkit::ReadAll(install + "/Servers/TopSolid.Application.state")).object();
    EXPECT_TRUE(st["Visible"].toBool());
    ASSERT_EQ(st["Documents"].toArray().size(), 1);
    EXPECT_EQ(st["Documents"].toArray()[0].toObject()["FullName"].toString(), "D:\\Docs\\A100.top");

    // The configuration is read before the launch so the _ORG copy can be checked against the
    // untouched file.
    const QByteArray cfg = testkit::ReadAll(install + "/D/Mcam/Mcam1.cfg");
    tavrel("Mcam1;D:\\Docs\\A100.mcx;D:\\Shop\\Nc");
    EXPECT_EQ(testkit::ReadAll(install + "/D/Mcam/Mcam1.cfg_ORG"), cfg);
    // Item 414 gets the NC folder with a trailing backslash added, and the line keeps its CRLF
    // ends.
    EXPECT_TRUE(testkit::ReadAll(install + "/D/Mcam/Mcam1.cfg").contains("\r\n414. NC folder ? D:\\Shop\\Nc\\\r\n"));
    QByteArray log;
    // The log can appear after Tavrel exits, so it is polled every 10 ms, about 5 s at most, until
    // it mentions 414.
    for (int i = 0; i < 500 && !log.contains("414"); ++i) {
        QThread::msleep(10);
        log = testkit::ReadAll(install + "/D/Mcam/Mcam1.log");
    }
    EXPECT_EQ(log, "started with: [D:\\Mcam\\Mcam1.cfg] [D:\\Docs\\A100.mcx]\nNC folder (item 414): D:\\Shop\\Nc\\\n");
}

} // namespace
