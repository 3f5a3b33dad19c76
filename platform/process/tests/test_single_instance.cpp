// The one-instance lock as cron, containers and CI runners start programs:
// without XDG_RUNTIME_DIR and USER. Each process here is a child of the
// test, so the lock is met across processes as programs meet it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <functional>
#include <memory>
#include <vector>

#include "platform/process/Process.h"
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"

namespace {

// The test's environment without the session's variables; the temporary
// folder is the test's own, so nothing of the machine's /tmp is touched.
QProcessEnvironment sessionless(const QString& tmp, const QString& runtime = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("XDG_RUNTIME_DIR");
    env.remove("USER");
    env.insert("TMPDIR", tmp);
    if (!runtime.isEmpty()) env.insert("XDG_RUNTIME_DIR", runtime);
    return env;
}

QString uidFolder(const QString& tmp) { return tmp + "/ncsuite-" + QString::number(::geteuid()); }

struct stat statOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// A lock file in the user's own folder as a start finds it (and no runtime folder).
QString plantLock(const QString& tmp, const QByteArray& text) {
    QDir().mkpath(uidFolder(tmp));
    ::chmod(QFile::encodeName(uidFolder(tmp)).constData(), 0700);
    QFile f(uidFolder(tmp) + "/ncsuite-Case.lock");
    if (f.open(QIODevice::WriteOnly)) f.write(text);
    return QString();
}

// What QLockFile writes for its holder, here for this test process.
QByteArray lockOfThisProcess() {
    const QString program = QFileInfo(QFileInfo("/proc/self/exe").symLinkTarget()).fileName();
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' + program.toUtf8() + '\n' +
           QSysInfo::machineHostName().toUtf8() + '\n';
}

} // namespace

// Takes the instance named by its argument and holds it until the parent
// closes its input: "held <lock file>", "refused <holder's pid>" or
// "error <number>".
TESTKIT_CHILD(InstanceHolder) {
    proc::SingleInstance one(args.value(0));
    try {
        if (!one.Acquire()) {
            testkit::Tell(QString("refused %1").arg(one.HolderPid()));
            return 1;
        }
        testkit::Tell("held " + one.LockFile());
    } catch (const rt::Error& e) {
        testkit::Tell(QString("error %1").arg(e.Number()));
        return 2;
    }
    testkit::Hear();
    return 0;
}

TEST(SingleInstance, TwoProcessesWithoutSessionVariablesMeetInTheUsersOwnFolder) {
    testkit::TempDir tmp;
    const QProcessEnvironment env = sessionless(tmp.Path());
    const QString lock = uidFolder(tmp.Path()) + "/ncsuite-Yorvane.lock";

    testkit::Child first("InstanceHolder", {"Yorvane"}, env);
    ASSERT_TRUE(first.WaitFor("held " + lock)) << first.Errors().toStdString();
    const struct stat folder = statOf(uidFolder(tmp.Path()));
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(folder.st_uid, ::geteuid());

    // the second is refused and learns who holds it
    testkit::Child second("InstanceHolder", {"Yorvane"}, env);
    EXPECT_TRUE(second.WaitFor(QString("refused %1").arg(first.Pid()))) << second.Errors().toStdString();
    EXPECT_EQ(second.Wait(), 1);
    // another name is another instance
    testkit::Child other("InstanceHolder", {"Gastrell"}, env);
    EXPECT_TRUE(other.WaitFor("held " + uidFolder(tmp.Path()) + "/ncsuite-Gastrell.lock"));
    other.CloseInput();
    EXPECT_EQ(other.Wait(), 0);

    first.CloseInput();
    EXPECT_EQ(first.Wait(), 0);
    {
        // free again; a holder that is killed leaves its file behind
        testkit::Child killed("InstanceHolder", {"Yorvane"}, env);
        ASSERT_TRUE(killed.WaitFor("held " + lock));
    }
    EXPECT_TRUE(QFile::exists(lock));
    testkit::Child next("InstanceHolder", {"Yorvane"}, env);
    EXPECT_TRUE(next.WaitFor("held " + lock)) << next.Errors().toStdString();
    next.CloseInput();
    EXPECT_EQ(next.Wait(), 0);
}

TEST(SingleInstance, TheLockFolderIsTheUsersOwnOrRefused) {
    const bool root = ::geteuid() == 0;
    const uid_t stranger = 65534; // nobody
    struct Case {
        const char* name;
        bool needsRoot;
        // lays out the temporary folder; returns XDG_RUNTIME_DIR ("" none)
        std::function<QString(const QString& tmp)> layout;
        const char* where; // "runtime", "uid", "error 70" or "refused" (held by this test)
    };
    const Case cases[] = {
        {"nothing yet", false, [](const QString&) { return QString(); }, "uid"},
        {"a runtime folder of ours", false,
         [](const QString& tmp) {
             QDir().mkpath(tmp + "/run");
             ::chmod(QFile::encodeName(tmp + "/run").constData(), 0700);
             return tmp + "/run";
         },
         "runtime"},
        {"a runtime folder of ours open to all", false,
         [](const QString& tmp) {
             QDir().mkpath(tmp + "/run");
             ::chmod(QFile::encodeName(tmp + "/run").constData(), 0777);
             return tmp + "/run";
         },
         "uid"},
        {"a runtime folder of ours open to its group", false,
         [](const QString& tmp) {
             QDir().mkpath(tmp + "/run");
             ::chmod(QFile::encodeName(tmp + "/run").constData(), 0750);
             return tmp + "/run";
         },
         "uid"},
        {"a runtime link to a private folder of ours", false,
         [](const QString& tmp) {
             QDir().mkpath(tmp + "/elsewhere");
             ::chmod(QFile::encodeName(tmp + "/elsewhere").constData(), 0700);
             QFile::link(tmp + "/elsewhere", tmp + "/run");
             return tmp + "/run";
         },
         "uid"},
        {"a runtime path that is a file", false,
         [](const QString& tmp) {
             QFile f(tmp + "/run");
             (void)f.open(QIODevice::WriteOnly);
             return tmp + "/run";
         },
         "uid"},
        {"a runtime folder of another user", true,
         [&](const QString& tmp) {
             QDir().mkpath(tmp + "/run");
             (void)::chown(QFile::encodeName(tmp + "/run").constData(), stranger, stranger);
             return tmp + "/run";
         },
         "uid"},
        {"our folder open to all", false,
         [](const QString& tmp) {
             QDir().mkpath(uidFolder(tmp));
             ::chmod(QFile::encodeName(uidFolder(tmp)).constData(), 0777);
             return QString();
         },
         "uid"},
        {"the folder of another user", true,
         [&](const QString& tmp) {
             QDir().mkpath(uidFolder(tmp));
             (void)::chown(QFile::encodeName(uidFolder(tmp)).constData(), stranger, stranger);
             ::chmod(QFile::encodeName(uidFolder(tmp)).constData(), 0777);
             return QString();
         },
         "error 70"},
        {"a link to a folder of ours", false,
         [](const QString& tmp) {
             QDir().mkpath(tmp + "/elsewhere");
             QFile::link(tmp + "/elsewhere", uidFolder(tmp));
             return QString();
         },
         "error 70"},
        {"a file in its place", false,
         [](const QString& tmp) {
             QFile f(uidFolder(tmp));
             (void)f.open(QIODevice::WriteOnly);
             return QString();
         },
         "error 70"},
        // a crash or a power loss between making the lock file and writing it
        {"an empty lock file", false, [](const QString& tmp) { return plantLock(tmp, ""); }, "uid"},
        {"a lock file without a process id", false, [](const QString& tmp) { return plantLock(tmp, "\xff\x01\n"); }, "uid"},
        {"a lock file of a live process", false, [](const QString& tmp) { return plantLock(tmp, lockOfThisProcess()); },
         "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) continue; // only root can hand a folder to another user
        testkit::TempDir tmp;
        const QString runtime = c.layout(tmp.Path());
        const QString where = c.where;
        const bool held = where == "runtime" || where == "uid";
        QString want = held ? "held " + (where == "runtime" ? runtime : uidFolder(tmp.Path())) + "/ncsuite-Case.lock" : where;
        if (where == "refused") want += QString(" %1").arg(QCoreApplication::applicationPid());
        testkit::Child child("InstanceHolder", {"Case"}, sessionless(tmp.Path(), runtime));
        EXPECT_TRUE(child.WaitFor(want)) << child.Errors().toStdString();
        child.CloseInput();
        EXPECT_EQ(child.Wait(), held ? 0 : where == "refused" ? 1 : 2);
        if (where == "uid") {
            const struct stat folder = statOf(uidFolder(tmp.Path()));
            EXPECT_EQ(folder.st_mode & 07777, 0700u);
            EXPECT_EQ(folder.st_uid, ::geteuid());
        }
        if (c.needsRoot && where.startsWith("error")) {
            EXPECT_EQ(statOf(uidFolder(tmp.Path())).st_mode & 07777, 0777u); // not ours to change
        }
    }
}

TEST(SingleInstance, StartsAtOnceOverAnEmptyLockFileLetOneWin) {
    testkit::TempDir tmp;
    plantLock(tmp.Path(), "");
    const QString lock = uidFolder(tmp.Path()) + "/ncsuite-Case.lock";
    const QProcessEnvironment env = sessionless(tmp.Path());
    std::vector<std::unique_ptr<testkit::Child>> starts;
    for (int i = 0; i < 8; ++i) starts.push_back(std::make_unique<testkit::Child>("InstanceHolder", QStringList{"Case"}, env));
    // a holder holds until its input closes; a refused start ends at once
    int held = 0;
    for (auto& s : starts)
        if (s->WaitFor("held " + lock))
            ++held;
        else
            EXPECT_EQ(s->Wait(), 1) << s->Errors().toStdString();
    EXPECT_EQ(held, 1);
    for (auto& s : starts) s->CloseInput();
}
