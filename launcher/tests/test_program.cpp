// The program Tavrel as the job manager and a user start it: a real process
// in its install folder of the build tree, headless, its boxes on standard
// error; the installation that 'jobhost init' lays out.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "lib/ExitCodes.h"
#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

namespace {

struct Outcome {
    int code = -1;
    QString err;
};

Outcome run(const QStringList& args, const QString& platformIni, const QString& uiScript = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!uiScript.isEmpty()) env.insert("NCSUITE_UI_SCRIPT", uiScript);
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM"); // Tavrel chooses offscreen itself without a display
    env.insert("NCSUITE_PLATFORM", platformIni);
    p.setProcessEnvironment(env);
    p.start(testkit::Built(TAVREL_EXE), args);
    Outcome r;
    // a launch never waits for a click
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitCode();
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

TEST(TavrelProgram, HeadlessBoxesGoToStandardError) {
    testkit::TempDir dir;
    const QString platform = dir.WriteAnsi("platform.ini", "[Folders]\nCommonDocuments=" + dir.Mkdir("docs") + "\n");
    // the settings folder mirrors the install folder bin/AddIns/Tavrel
    const QString ini = dir.File("docs/bin/AddIns/Tavrel/Tavrel.ini");
    Outcome r = run({"word;C:\\job\\a.doc;4711"}, platform);
    EXPECT_EQ(r.code, lib::exitMissing); // the settings file
    EXPECT_TRUE(r.err.contains("[Tavrel /  / Main] Ini file:' " + ini + "' does not exist!")) << qPrintable(r.err);
    EXPECT_TRUE(QFileInfo(dir.File("docs/bin/AddIns/Tavrel")).isDir());
}

TEST(TavrelProgram, StartsOnTheJobManagersInstallation) {
    testkit::TempDir dir;
    const QString folder = dir.File("install");
    QProcess init;
    init.start(testkit::Built(JOBHOST_EXE), {"init", folder});
    ASSERT_TRUE(init.waitForFinished(60000));
    ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();
    const QString platform = folder + "/platform.ini";
    const QString settings = folder + "/Documents/bin/AddIns/Tavrel";
    EXPECT_EQ(testkit::ReadAnsi(settings + "/Tavrel.ini"),
              "[Tavrel]\r\nCountry=044\r\nAutoConfig=1\r\n\r\n[FSO]\r\nActive=1\r\nFoldersActive=1\r\n");

    // the checks pass; the Word link reaches the stand-in, which cannot find the document
    Outcome word = run({"word;C:\\job\\a.doc;4711"}, platform);
    EXPECT_TRUE(word.err.contains("[Tavrel - [WordAppDocumentOpen]] 5174\r\n")) << qPrintable(word.err);
    EXPECT_TRUE(word.err.contains("(C:\\job\\a.doc)"));
    Outcome unknown = run({"Unknown;x", "y"}, platform);
    EXPECT_TRUE(unknown.err.contains("[Tavrel - Information] The program key or program type 'Unknown' is not known."))
        << qPrintable(unknown.err);

    // "/c": the further checks pass silently, the layout folder is made and the
    // window opens on the installation's program list; the script closes it
    Outcome config = run({"/c"}, platform, dir.Write("close.txt", "print DockStudio1:StatusRecord\n"));
    EXPECT_EQ(config.code, 0);
    EXPECT_FALSE(config.err.contains("[Tavrel")) << qPrintable(config.err);
    EXPECT_TRUE(QFileInfo(settings + "/Layout").isDir());
    EXPECT_TRUE(testkit::ReadAll(settings + "/Progams.xml").contains("<Key>Mcam1</Key>"));
    EXPECT_TRUE(QFileInfo::exists(settings + "/Layout/frmMain.dsl"));
}

} // namespace
