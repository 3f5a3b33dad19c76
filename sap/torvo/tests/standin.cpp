// The Torvo stand-in as a program: what it reads, answers and records.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QThread>

#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

namespace {
// Unquoted, unlike the command-line form, because QProcess takes the program and its arguments
// separately.
QString torvo() { return testkit::BuildDir() + "/bin/torvo"; }
} // namespace

// With drive D mapped to the temp folder, torvo reads jobs/2000.cmd and chooses the script section
// "2000/M1" from its TmpFilename and TmpMachine. It answers in 2000.ini, leaves 2000.vdm beside it
// and 2000.nc in DirNc, and records its arguments and the command file byte for byte.
TEST(Standin, ReadsTheCommandFileAnswersAndRecords) {
    testkit::TempDir dir;
    testkit::PlatformSettings settings{dir, "[Drives]\nD=" + dir.Path() + "\n"};
    dir.Mkdir("jobs");
    dir.Mkdir("nc");
    const QByteArray cmd = "[PARAMETER]\r\nCMD=0\r\nDirNc=D:\\nc\r\nTmpFilename=2000\r\nTmpMachine=M1\r\n";
    dir.Write("jobs/2000.cmd", cmd);
    const QString script = dir.WriteAnsi("s.ini", "[2000/M1]\ncmd=3\nerr=bad\n[*]\ncmd=1\n");
    QProcess p;
    p.start(torvo(), {"-D", "D:\\jobs", "-S", "2000", "-C", "044", "--record", dir.File("rec"), "--script", script});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    // Section [2000/M1] is found before [*], so cmd is 3 rather than 1 and err is "bad".
    EXPECT_EQ(testkit::ReadAll(dir.File("jobs/2000.ini")), "[PARAMETER]\r\ncmd=3\r\nerr=bad\r\n");
    EXPECT_TRUE(QFile::exists(dir.File("jobs/2000.vdm")));
    EXPECT_TRUE(QFile::exists(dir.File("nc/2000.nc")));
    const QByteArray rec = testkit::ReadAll(dir.File("rec"));
    EXPECT_TRUE(rec.contains("arg: -D\narg: D:\\jobs\narg: -S\narg: 2000\n"));
    EXPECT_TRUE(rec.contains("cmdfile: " + QByteArray::number(cmd.size()) + " bytes\n" + cmd + "\nend cmdfile\n"));
    EXPECT_TRUE(rec.endsWith("exit: 0\n"));
}

// Without -D the working folder serves as the job folder, and --cmd 2 with no --err gives an empty
// err. A hanging run must then exit with 99 after SIGTERM.
TEST(Standin, CurrentFolderWithoutDAndSigtermGives99) {
    testkit::TempDir dir;
    QProcess p;
    p.setWorkingDirectory(dir.Path());
    p.start(torvo(), {"-S", "7", "--cmd", "2"});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(testkit::ReadAll(dir.File("7.ini")), "[PARAMETER]\r\ncmd=2\r\nerr=\r\n");

    QProcess hang;
    hang.start(torvo(), {"--hang", "--no-output", "--record", dir.File("rec")});
    ASSERT_TRUE(hang.waitForStarted());
    // only once it runs its loop: before that a signal proves nothing
    for (int i = 0; i < 200 && !testkit::ReadAll(dir.File("rec")).contains("end cmdfile"); ++i) QThread::msleep(50);
    QThread::msleep(100);
    ::kill(static_cast<pid_t>(hang.processId()), SIGTERM);
    ASSERT_TRUE(hang.waitForFinished(5000));
    EXPECT_EQ(hang.exitCode(), 99);
    EXPECT_TRUE(testkit::ReadAll(dir.File("rec")).endsWith("terminated\nexit: 99\n"));
}
