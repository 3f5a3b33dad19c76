/*
 * Tests FileInUse and FolderInUse against other processes that hold locks or sit in a folder, and
 * against this process's own open files. Holder starts such a process, blocks until it prints
 * held, and kills it when destroyed. Checks inside a Holder's scope therefore run while the hold
 * is in place, and checks after the scope run once it is gone.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QElapsedTimer>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/InUse.h"
#include "platform/testkit/TestKit.h"

namespace {

// Another process that holds the file locked or sits in a folder; it says
// "held" once it does, and the test waits for that line.
class Holder {
public:
    // Waits at most 60 seconds in all for a line, each round waiting only the time left. The loop
    // also stops when waitForReadyRead fails because the process ended or timed out.
    Holder(const QString& program, const QStringList& args, const QString& workDir = {}) {
        p_.setProgram(program);
        p_.setArguments(args);
        if (!workDir.isEmpty()) p_.setWorkingDirectory(workDir);
        p_.start();
        EXPECT_TRUE(p_.waitForStarted(60000));
        QElapsedTimer t;
        t.start();
        while (!p_.canReadLine() && t.elapsed() < 60000 && p_.waitForReadyRead(int(60000 - t.elapsed()))) {}
        EXPECT_EQ(p_.readLine().trimmed(), "held") << program.toStdString();
    }
    // Killing and then waiting for the process to finish releases its lock or working folder
    // before the next check runs.
    ~Holder() {
        p_.kill();
        p_.waitForFinished();
    }

private:
    QProcess p_;
};

} // namespace

TEST(FileInUse, LockedByAnotherProcessOrThisOne) {
    testkit::TempDir t;
    QString f = t.Write("a.nc", "x");
    EXPECT_FALSE(fs::FileInUse(f));
    // the lock lives on fd 9 of the process that then becomes "sleep"
    for (const char* kind : {"-x", "-s"}) {
        // exec 9<> opens the file read-write on descriptor 9 and flock takes an exclusive or a
        // shared lock on it. exec sleep then keeps the same process, and so the lock, alive.
        Holder h("sh", {"-c", QString("exec 9<>'%1'; flock %2 9; echo held; exec sleep 30").arg(f, kind)});
        EXPECT_TRUE(fs::FileInUse(f)) << kind; // a shared lock conflicts with exclusive use too
    }
    EXPECT_FALSE(fs::FileInUse(f));
    // The fcntl record-lock case runs only where python3 starts.
    if (QProcess::execute("python3", {"-c", "pass"}) == 0) {
        Holder h("python3", {"-c", QString("import fcntl,time\nf=open('%1','r+')\n"
                                           "fcntl.lockf(f, fcntl.LOCK_EX)\nprint('held', flush=True)\ntime.sleep(30)")
                                       .arg(f)});
        EXPECT_TRUE(fs::FileInUse(f)) << "fcntl record lock";
    }
    EXPECT_FALSE(fs::FileInUse(f));
    {
        // A plain open by this process, with no lock, counts as in use until the file is closed at
        // the end of the block.
        QFile open(f);
        ASSERT_TRUE(open.open(QIODevice::ReadOnly));
        EXPECT_TRUE(fs::FileInUse(f));
    }
    EXPECT_FALSE(fs::FileInUse(f));
}

TEST(FileInUse, MissingFileIsNotCreatedAndFolderIsNoFile) {
    testkit::TempDir t;
    // The check must not create the missing file as a side effect, and a folder or an empty path
    // is not a file in use.
    EXPECT_FALSE(fs::FileInUse(t.File("missing.nc")));
    EXPECT_FALSE(QFileInfo::exists(t.File("missing.nc")));
    EXPECT_FALSE(fs::FileInUse(t.Mkdir("sub")));
    EXPECT_FALSE(fs::FileInUse({}));
}

TEST(FileInUse, NoWritePermission) {
    // A non-root user cannot open the read-only file for writing, and that counts as in use.
    if (::geteuid() == 0) GTEST_SKIP() << "root may open any file";
    testkit::TempDir t;
    QString f = t.Write("ro.nc", "x");
    ::chmod(QFile::encodeName(f).constData(), 0444);
    EXPECT_TRUE(fs::FileInUse(f));
}

TEST(FolderInUse, OpenFileOrWorkingFolderInside) {
    testkit::TempDir t;
    QString d = t.Mkdir("job/nc");
    t.Write("job/nc/a.nc", "x");
    EXPECT_FALSE(fs::FolderInUse(t.File("job")));
    EXPECT_FALSE(fs::FolderInUse(t.File("missing")));
    {
        QFile open(t.File("job/nc/a.nc"));
        ASSERT_TRUE(open.open(QIODevice::ReadOnly));
        EXPECT_TRUE(fs::FolderInUse(t.File("job")));
    }
    {
        // The shell runs with d as its working folder. d lies inside job, so job is in use while
        // an unrelated folder is not.
        Holder h("sh", {"-c", "echo held; exec sleep 30"}, d);
        EXPECT_TRUE(fs::FolderInUse(t.File("job")));
        EXPECT_FALSE(fs::FolderInUse(t.Mkdir("other")));
    }
    EXPECT_FALSE(fs::FolderInUse(t.File("job")));
}
