/*
 * Tests for fs::RewriteFile and fs::FileWriteLock. Rewriting replaces a file's content while
 * keeping its mode, its DOS attribute and other xattrs, follows a chain of symbolic links to the
 * real file and leaves no temporary file behind. It also refuses read-only files and folders with
 * EACCES or EISDIR, and keeps the old content when the writer callback fails. The lock tests start
 * helper processes by name through testkit::Child, running the TESTKIT_CHILD bodies below, and
 * coordinate with them through Tell/Hear messages. They also run plain threads, to show that
 * read-change-write cycles under the lock lose no update and that one thread may take the lock
 * again.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/fs/Files.h"
#include "platform/fs/Rewrite.h"
#include "platform/testkit/TestKit.h"

namespace {

// Host-encoded bytes of a path, the form the POSIX calls below take.
QByteArray B(const QString& s) { return QFile::encodeName(s); }

mode_t modeOf(const QString& p) {
    struct stat st {};
    ::stat(B(p).constData(), &st);
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type; a failed stat
    // leaves st zeroed, so the result is then 0.
    return st.st_mode & 07777;
}

bool setXattr(const QString& p, const char* name, const QByteArray& v) {
    return ::setxattr(B(p).constData(), name, v.constData(), size_t(v.size()), 0) == 0;
}

// Reads at most 256 bytes; a missing attribute or any error gives an empty array, which then fails
// the comparisons instead of stopping the test.
QByteArray getXattr(const QString& p, const char* name) {
    char buf[256];
    ssize_t n = ::getxattr(B(p).constData(), name, buf, sizeof buf);
    return n < 0 ? QByteArray() : QByteArray(buf, n);
}

QStringList entries(const QString& dir) {
    // Lists hidden dot files too, sorted by name, so a temporary file left beside the rewritten
    // one shows in the comparisons.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Reads the counter in the file, adds one and rewrites it, under the lock.
int increment(const QString& file) {
    fs::FileWriteLock lock(file);
    // The lock's error number is returned as is, so any nonzero result counts as a failed
    // increment.
    if (!lock.Held()) return lock.Error();
    // The read happens while the lock is held, so no other holder can rewrite between it and the
    // rewrite below: "0" becomes "1".
    const int n = testkit::ReadAll(file).toInt();
    return fs::RewriteFile(file, QByteArray::number(n + 1));
}

} // namespace

TEST(RewriteFile, KeepsModeAttributesAndOtherXattrs) {
    testkit::TempDir t;
    const QString f = t.Write("a.ini", "old");
    ASSERT_EQ(::chmod(B(f).constData(), 0640), 0);
    // User xattrs may be unsupported on the temporary folder's file system; then only content,
    // mode and leftovers are checked.
    const bool xattrs = setXattr(f, "user.DOSATTRIB", QByteArray("0x22\0", 5)) && setXattr(f, "user.other", "kept");
    ASSERT_EQ(fs::RewriteFile(f, "new content"), 0);
    EXPECT_EQ(testkit::ReadAll(f), "new content");
    EXPECT_EQ(modeOf(f), mode_t(0640));
    if (xattrs) {
        int a = 0;
        // The attribute bits come from the user.DOSATTRIB value set above, which must have been
        // carried over to the new file.
        ASSERT_TRUE(fs::GetAttributes(f, &a));
        EXPECT_TRUE(a & fs::AttrHidden);
        EXPECT_EQ(getXattr(f, "user.other"), "kept");
    }
    EXPECT_EQ(entries(t.Path()), QStringList{"a.ini"}) << "no temporary file stays";
}

TEST(RewriteFile, NewFileTakesTheUmaskAndMissingFolderIsAnError) {
    testkit::TempDir t;
    // With umask 022 a new file gets 0666 & ~022 = 0644, checked below; the old umask comes back
    // right after the call so other tests keep it.
    const mode_t old = ::umask(022);
    EXPECT_EQ(fs::RewriteFile(t.File("new.ini"), "x"), 0);
    ::umask(old);
    EXPECT_EQ(modeOf(t.File("new.ini")), mode_t(0644));
    // A missing parent folder is ENOENT and the rewrite must not create it.
    EXPECT_EQ(fs::RewriteFile(t.File("missing/new.ini"), "x"), ENOENT);
    EXPECT_FALSE(QFileInfo::exists(t.File("missing")));
}

TEST(RewriteFile, SymbolicLinkStaysALinkAndItsTargetIsRewritten) {
    testkit::TempDir t;
    const QString real = t.Write("real/settings.ini", "old");
    t.Mkdir("links");
    // relative link, and a link to that link
    ASSERT_EQ(::symlink("../real/settings.ini", B(t.File("links/one.ini")).constData()), 0);
    // two.ini points at one.ini by absolute path, so the rewrite resolves a chain of two links,
    // the second one relative to links/.
    ASSERT_EQ(::symlink(B(t.File("links/one.ini")).constData(), B(t.File("two.ini")).constData()), 0);
    ASSERT_EQ(fs::RewriteFile(t.File("two.ini"), "via two"), 0);
    EXPECT_TRUE(QFileInfo(t.File("two.ini")).isSymLink());
    EXPECT_TRUE(QFileInfo(t.File("links/one.ini")).isSymLink());
    EXPECT_EQ(testkit::ReadAll(real), "via two");
    // No temporary file is left in the folder of the intermediate link either.
    EXPECT_EQ(entries(t.File("links")), QStringList{"one.ini"});
    // a dangling link names the file to create
    ASSERT_EQ(::symlink("real/made.ini", B(t.File("dangling.ini")).constData()), 0);
    ASSERT_EQ(fs::RewriteFile(t.File("dangling.ini"), "made"), 0);
    EXPECT_TRUE(QFileInfo(t.File("dangling.ini")).isSymLink());
    // The relative target is taken from the link's own folder, so the new file lands in real/ and
    // the link still points at it.
    EXPECT_EQ(testkit::ReadAll(t.File("real/made.ini")), "made");
}

// Windows refuses to write a read-only file whoever asks; root here too.
TEST(RewriteFile, ReadOnlyFileIsRefusedForEveryUser) {
    testkit::TempDir t;
    struct Case {
        const char* name;
        mode_t mode;
        QByteArray dos;
    };
    const Case cases[] = {
        {"mode.ini", 0444, {}},
        {"nobits.ini", 0000, {}},
        {"dos.ini", 0644, QByteArray("0x21\0", 5)},
    };
    for (const Case& c : cases) {
        const QString f = t.Write(c.name, "keep");
        // The DOS case needs user xattrs; without them on this file system the case is skipped.
        if (!c.dos.isEmpty() && !setXattr(f, "user.DOSATTRIB", c.dos)) continue; // no user xattrs here
        ASSERT_EQ(::chmod(B(f).constData(), c.mode), 0);
        EXPECT_EQ(fs::RewriteFile(f, "changed"), EACCES) << c.name;
        ::chmod(B(f).constData(), 0644);
        // The mode goes back to 0644 first so that even the 0000 file can be read to show it kept
        // its content.
        EXPECT_EQ(testkit::ReadAll(f), "keep") << c.name;
    }
    // A folder is refused with EISDIR even when its name looks like a settings file.
    EXPECT_EQ(fs::RewriteFile(t.Mkdir("folder.ini"), "x"), EISDIR);
    EXPECT_FALSE(fs::RewriteErrorText(EACCES).isEmpty());
}

TEST(RewriteFile, FailingWriterLeavesFileAndNoTemporary) {
    testkit::TempDir t;
    const QString f = t.Write("a.xml", "<old/>");
    // This overload hands the writer the temporary file's descriptor; returning false with errno
    // set makes that errno the result.
    const int rc = fs::RewriteFile(f, [](int fd) {
        fs::WriteAll(fd, "<half", 5);
        errno = ENOSPC;
        return false;
    });
    EXPECT_EQ(rc, ENOSPC);
    EXPECT_EQ(testkit::ReadAll(f), "<old/>");
    // The half-written temporary file must be gone as well.
    EXPECT_EQ(entries(t.Path()), QStringList{"a.xml"});
}

TEST(RewriteFile, TemporaryOfAKilledWriterGoesWithTheNextRewrite) {
    testkit::TempDir t;
    const QString f = t.Write("a.ini", "x");
    // Of the three leftovers only the one named after a.ini with a six-character tail goes:
    // b.ini's waits for b.ini's own rewrite, and a tail that does not fit the pattern is kept.
    t.Write(".a.ini.ncsuite-tmp-Ab12Cd", "left by a killed writer");
    t.Write(".b.ini.ncsuite-tmp-Ab12Cd", "another file's");
    t.Write(".a.ini.ncsuite-tmp-notmine", "not our pattern");
    ASSERT_EQ(fs::RewriteFile(f, "y"), 0);
    // Sorted by name, so the dot names come first.
    EXPECT_EQ(entries(t.Path()), (QStringList{".a.ini.ncsuite-tmp-notmine", ".b.ini.ncsuite-tmp-Ab12Cd", "a.ini"}));
}

TEST(RewriteFile, LeftoversFoundAfterEarlierRewritesOfTheFolderGoToo) {
    testkit::TempDir t;
    const QString a = t.Write("a.ini", "x"), b = t.Write("b.ini", "x");
    // This first rewrite looks at the folder and records what it saw.
    ASSERT_EQ(fs::RewriteFile(a, "1"), 0);
    // Left by writers killed since: the folder changed after our last look,
    // which a rewrite takes again once it is a quarter second old.
    t.Write(".a.ini.ncsuite-tmp-Zz99Yy", "killed");
    t.Write(".b.ini.ncsuite-tmp-Zz99Yy", "killed");
    const QByteArray dir = QFile::encodeName(t.Path());
    // Access time is left as is (UTIME_OMIT) and modification time is set five seconds ahead, so
    // the folder reads as changed since that look whatever the clock's granularity.
    const timespec later[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.constData(), later, 0), 0);
    // 300 ms is past the age a rewrite waits for before it looks at the folder again.
    QThread::msleep(300);
    ASSERT_EQ(fs::RewriteFile(a, "2"), 0);
    // b.ini's leftover stays even though the folder was looked at again: a rewrite removes only
    // the leftovers of its own file.
    EXPECT_EQ(entries(t.Path()), (QStringList{".b.ini.ncsuite-tmp-Zz99Yy", "a.ini", "b.ini"}));
    // The other file's leftover goes with that file's next rewrite.
    ASSERT_EQ(fs::RewriteFile(b, "2"), 0);
    EXPECT_EQ(entries(t.Path()), (QStringList{"a.ini", "b.ini"}));
    EXPECT_EQ(testkit::ReadAll(a), "2");
    EXPECT_EQ(testkit::ReadAll(b), "2");
}

// Takes the lock on the file named by argument 0, reports "held" and keeps the lock until the
// parent sends any message; exits with 1 when the lock cannot be taken.
TESTKIT_CHILD(HoldLock) {
    fs::FileWriteLock lock(args.value(0));
    if (!lock.Held()) return 1;
    testkit::Tell("held");
    testkit::Hear();
    return 0;
}

// Waits for "go" so that all children start together, then runs as many increments as argument 1
// says on the file in argument 0; exits with 2 on another message and with 1 on the first failed
// increment.
TESTKIT_CHILD(Increment) {
    testkit::Tell("ready");
    if (testkit::Hear() != "go") return 2;
    for (int i = 0, n = args.value(1).toInt(); i < n; ++i)
        if (int e = increment(args.value(0))) {
            std::fprintf(stderr, "increment failed: %s\n", qPrintable(fs::RewriteErrorText(e)));
            return 1;
        }
    return 0;
}

TEST(FileWriteLock, AWriterThatCannotGetTheLockFailsAndChangesNothing) {
    testkit::TempDir t;
    // A 200 ms lock timeout in the platform settings; the RewriteFile call below, which has no
    // timeout argument, must give up with ETIMEDOUT under it.
    testkit::PlatformSettings ps(t, "[Files]\nWriteLockTimeout=200\n");
    const QString f = t.Write("data/a.ini", "first");
    testkit::Child holder("HoldLock", {f});
    ASSERT_TRUE(holder.WaitFor("held")) << holder.Errors().toStdString();
    // The second argument is a wait in milliseconds; while the child holds the lock, 100 ms pass
    // and the error is ETIMEDOUT.
    EXPECT_EQ(fs::FileWriteLock(f, 100).Error(), ETIMEDOUT);
    EXPECT_EQ(fs::RewriteFile(f, "second"), ETIMEDOUT);
    EXPECT_EQ(testkit::ReadAll(f), "first");
    holder.Send("release");
    EXPECT_EQ(holder.Wait(), 0);
    // With no wait at all: once the holder has exited, the lock is free at once.
    EXPECT_TRUE(fs::FileWriteLock(f, 0).Held());
    EXPECT_EQ(fs::RewriteFile(f, "second"), 0);
}

TEST(FileWriteLock, ReadChangeWriteCyclesOfSeveralProcessesLoseNothing) {
    testkit::TempDir t;
    const QString f = t.Write("counter", "0");
    // 4 processes of 40 increments each must leave exactly 160; a lost update would leave less.
    const int kProcs = 4, kEach = 40;
    std::vector<std::unique_ptr<testkit::Child>> kids;
    for (int i = 0; i < kProcs; ++i)
        kids.push_back(std::make_unique<testkit::Child>("Increment", QStringList{f, QString::number(kEach)}));
    // Every child is ready before any gets "go", so their read-change-write cycles overlap.
    for (auto& k : kids) ASSERT_TRUE(k->WaitFor("ready"));
    for (auto& k : kids) k->Send("go");
    for (auto& k : kids) EXPECT_EQ(k->Wait(), 0) << k->Errors().toStdString();
    EXPECT_EQ(testkit::ReadAll(f).toInt(), kProcs * kEach);
}

TEST(FileWriteLock, ThreadsQueueAndOneThreadMayTakeItAgain) {
    testkit::TempDir t;
    const QString f = t.Write("counter", "0");
    {
        fs::FileWriteLock outer(f);
        ASSERT_TRUE(outer.Held());
        // A lock on another file of the same folder, taken with no wait while outer is held, must
        // still succeed in this thread.
        fs::FileWriteLock inner(t.File("other file in the folder"), 0);
        EXPECT_TRUE(inner.Held()) << "re-entrant in one thread";
        // RewriteFile takes the lock on f again while outer holds it, and must not wait on its own
        // thread.
        EXPECT_EQ(fs::RewriteFile(f, "0"), 0);
    }
    // Atomic because the four threads count their failures into it at once.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 25; ++k)
                if (increment(f) != 0) ++failures;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    // 4 threads of 25 increments each: 100.
    EXPECT_EQ(testkit::ReadAll(f).toInt(), 100);
}

TEST(FileWriteLock, NamesTheResolvedFileAndReportsAMissingFolder) {
    testkit::TempDir t;
    const QString real = t.Write("real/a.ini", "x");
    ASSERT_EQ(::symlink(B(real).constData(), B(t.File("link.ini")).constData()), 0);
    fs::FileWriteLock l(t.File("link.ini"));
    EXPECT_TRUE(l.Held());
    // Target is the canonical path of the real file, not of the link given.
    EXPECT_EQ(l.Target(), QFileInfo(real).canonicalFilePath());
    // A lock in a missing folder reports ENOENT.
    EXPECT_EQ(fs::FileWriteLock(t.File("missing/a.ini")).Error(), ENOENT);
}
