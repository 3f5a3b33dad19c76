// Bellek run by jobhost on the sample installation, driven by window
// scripts: one order of the sample's exchange folder becomes a job, and a
// saved auto-open check box opens the coupling window at start.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "platform/dao/Dao.h"
#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

namespace {

// Runs the built jobhost with the given platform file in NCSUITE_PLATFORM and the offscreen Qt
// platform, so the windows need no display. Standard output and error are joined into out, and the
// exit code is returned.
int runJobhost(const QString& platform, const QStringList& args, QString* out = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NCSUITE_PLATFORM", platform);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(testkit::Built(JOBHOST_EXE), args);
    // Waits at most two minutes. A hung or unstarted process gives -1 and leaves out as it was.
    if (!p.waitForFinished(120000)) return -1;
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitCode();
}

// Searches root and every folder below it for a file matching name and returns the first hit's
// full path, or an empty string when none matches. With several matches, the directory walk
// decides which comes first.
QString findFile(const QString& root, const QString& name) {
    QDirIterator it(root, {name}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

} // namespace

TEST(BellekRun, OrderBecomesAJobThroughTheWindows) {
    testkit::TempDir dir;
    const QString inst = dir.File("inst");
    QString out;
    // An empty platform is passed for init, which builds the sample installation whose
    // platform.ini the later runs use.
    ASSERT_EQ(runJobhost({}, {"init", inst}, &out), 0) << out.toStdString();
    const QString platform = inst + "/platform.ini";
    for (const char* f : {"4711/4711.000", "4711/Part1.txt", "4712/4712.000", "4712/Part2.txt"})
        ASSERT_TRUE(QFileInfo::exists(inst + "/D/Exchange/" + QLatin1String(f))) << f;
    const QString settings = findFile(inst, "Bellek.ini");
    ASSERT_FALSE(settings.isEmpty());
    ASSERT_TRUE(testkit::ReadAnsi(settings).contains("Path=D:\\Exchange"));

    // The order list searches as typed; the data files appear when their
    // list gets the focus.
    const QString script = dir.Write("import.ui",
                                     "click Command3(2)\nwait SAP - Kopplung - [D:\\Exchange]\ntype Combo1 47\n"
                                     "print Combo1\ntype Combo2 Part1.txt\nprint RichTextBox1\nclick Command1(0)\n"
                                     "print SSDBCombo1(3)\ntype Text1(0) B300\ntype Text1(1) B300\nclick Command3(0)\n");
    const QString log = dir.File("import.log");
    // --job A100 runs the add-in on that job. The script picks the order by typing 47, which the
    // order list completes to 4711, and the run is expected to answer 1 after the import. The log
    // is printed on failure because it holds every printed control value.
    EXPECT_EQ(runJobhost(platform, {"run", "Bellek.IFace", "--job", "A100", "--ui", script, "--ui-log", log}, &out), 1)
        << out.toStdString() << testkit::ReadAll(log).toStdString();
    const QString played = QString::fromUtf8(testkit::ReadAll(log));
    EXPECT_TRUE(played.contains("Combo1=4711")) << played.toStdString();
    EXPECT_TRUE(played.contains("Material=S235")) << played.toStdString();
    EXPECT_TRUE(played.contains("SSDBCombo1(3)=M1")) << played.toStdString();
    // After the import, the part file carries an .imp suffix while the order file stays, and the
    // order's log names the imported part.
    EXPECT_TRUE(QFileInfo::exists(inst + "/D/Exchange/4711/Part1.txt.imp"));
    EXPECT_FALSE(QFileInfo::exists(inst + "/D/Exchange/4711/Part1.txt"));
    EXPECT_TRUE(QFileInfo::exists(inst + "/D/Exchange/4711/4711.000"));
    EXPECT_TRUE(testkit::ReadAnsi(inst + "/D/Exchange/4711/4711.log").contains("Part1.txt="));

    // The variable is set in this process too, so the database path below resolves inside the
    // sample installation. CloseIdleConnections runs before the variable is removed.
    qputenv("NCSUITE_PLATFORM", platform.toUtf8());
    {
        auto db = dao::DBEngine().OpenDatabase("D:\\Marbrin\\Jobs.mdb");
        auto rs = db->OpenRecordset("SELECT Material, Name, Version, Author, Machine FROM NCDATA WHERE Filename = 'B300'",
                                    dao::dbOpenSnapshot);
        ASSERT_FALSE(rs->EOF_());
        EXPECT_EQ(rs->Fields(0).Value().ToString(), "S235");
        EXPECT_EQ(rs->Fields(1).Value().ToString(), "Flange");
        EXPECT_EQ(rs->Fields(2).Value().ToLong(), 1);
        EXPECT_EQ(rs->Fields(3).Value().ToString(), "demo");
        EXPECT_EQ(rs->Fields(4).Value().ToString(), "M1");
        rs->Close();
        db->Close();
        dao::CloseIdleConnections();
    }
    qunsetenv("NCSUITE_PLATFORM");

    // Saved checked: the coupling window comes first; cancelling both ends with 0.
    QByteArray ini = testkit::ReadAll(settings);
    // Only this one value is replaced in the raw bytes; opening for writing truncates the file
    // first.
    ASSERT_TRUE(ini.contains("Check3.Value=0"));
    ini.replace("Check3.Value=0", "Check3.Value=1");
    QFile f(settings);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ini);
    f.close();
    const QString cancel = dir.Write("cancel.ui", "click Command1(1)\nprint Text1(0)\nclick Command3(1)\n");
    const QString log2 = dir.File("cancel.log");
    // Without a job, the run is expected to answer 0 once both windows are cancelled.
    EXPECT_EQ(runJobhost(platform, {"run", "Bellek.IFace", "--ui", cancel, "--ui-log", log2}, &out), 0) << out.toStdString();
    const QString played2 = QString::fromUtf8(testkit::ReadAll(log2));
    // The log records steps in the order they ran, so the click on Command1(1) must appear before
    // the printed Text1(0).
    EXPECT_TRUE(played2.indexOf("click Command1(1)") < played2.indexOf("Text1(0)=")) << played2.toStdString();
}
