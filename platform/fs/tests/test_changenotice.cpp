/*
 * Tests change notices, case-blind folder look-ups, kept folder listings and the platform settings
 * while another process rewrites them. Most tests run a table of cases in order, each changing a
 * file or folder one way from the state the case before left, then checking that the next query
 * reports exactly that change. testkit child processes make some changes come from another
 * process. CheckSharedFolder compares ReadDirFor's kept listing with a fresh ReadDir after every
 * step, once with kernel notices and once in a child started with NCSUITE_FS_NOTICES=0 and the
 * folder dated back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <functional>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>
#include <vector>

#include "platform/fs/ChangeNotice.h"
#include "platform/fs/Platform.h"
#include "platform/fs/Rewrite.h"
#include "platform/fs/Listing.h"
#include "platform/testkit/TestKit.h"

namespace {

QByteArray Name(const QString& p) { return QFile::encodeName(p); }

void Put(const QString& p, const QByteArray& bytes) {
    // Creates or truncates; a failed open records a fatal failure that returns only from this
    // helper, so the calling test goes on.
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The same bytes count, written in place within the file system's time tick:
// the case a stamp comparison alone cannot see.
void Overwrite(const QString& p, const QByteArray& bytes) {
    // ReadWrite without Truncate writes from the start and keeps the size when the new bytes are
    // as long as the old ones.
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write(bytes);
}

} // namespace

TEST(ChangeNotice, ReportsEveryKindOfChangeToTheFileAndNothingElse) {
    testkit::TempDir t;
    const QString file = t.File("settings.ini");
    Put(file, "[A]\r\nx=1\r\n");
    struct Case {
        const char* what;
        std::function<void()> act;
        bool changed;
    };
    // Each act is followed by exactly one MaybeChanged, so the "quiet" and "still missing" cases
    // check that a change is reported once and not again.
    const Case cases[] = {
        {"nothing happened", [] {}, false},
        {"another file of the folder written", [&] { Put(t.File("other.ini"), "y"); }, false},
        {"written in place, same size", [&] { Overwrite(file, "[A]\r\nx=2\r\n"); }, true},
        {"quiet again", [] {}, false},
        {"replaced by a rename over it",
         [&] {
             Put(t.File("settings.tmp"), "[A]\r\nx=3\r\n");
             ASSERT_TRUE(::rename(Name(t.File("settings.tmp")).constData(), Name(file).constData()) == 0);
         },
         true},
        {"deleted", [&] { ASSERT_TRUE(QFile::remove(file)); }, true},
        {"missing, still missing", [] {}, false},
        {"created again", [&] { Put(file, "[A]\r\n"); }, true},
    };
    // A new notice has no earlier state, so its first answer is true whatever the file holds.
    fs::ChangeNotice n;
    EXPECT_TRUE(n.MaybeChanged(Name(file))) << "a new notice always looks once";
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(n.MaybeChanged(Name(file)), c.changed) << c.what;
    }
}

TESTKIT_CHILD(ChangeWriter) {
    // Overwrites the first two bytes of the file named by the first argument in place, so its size
    // stays the same, then tells the parent.
    QFile f(args.value(0));
    if (!f.open(QIODevice::ReadWrite)) return 1;
    f.write("zz");
    f.close();
    testkit::Tell("written");
    return 0;
}

TEST(ChangeNotice, SeesAnotherProcessWriteBeforeItSaysSo) {
    testkit::TempDir t;
    const QString file = t.Write("registry.reg", "REGEDIT4\r\n");
    fs::ChangeNotice n;
    // The first call sets the baseline and the second must be false, so the later true can come
    // only from the child's write.
    n.MaybeChanged(Name(file));
    ASSERT_FALSE(n.MaybeChanged(Name(file)));
    testkit::Child c("ChangeWriter", {file});
    ASSERT_TRUE(c.WaitFor("written"));
    // Checked right after the child said "written", with no wait in between.
    EXPECT_TRUE(n.MaybeChanged(Name(file))) << "no delay between the write and the notice";
    EXPECT_EQ(c.Wait(), 0);
}

TEST(ChangeNotice, FilesItCannotWatchAreAlwaysLookedAt) {
    testkit::TempDir t;
    const QString target = t.Write("real.ini", "a");
    const QString link = t.File("link.ini");
    ASSERT_EQ(::symlink(Name(target).constData(), Name(link).constData()), 0);
    const QString hard = t.File("hard.ini");
    ASSERT_EQ(::link(Name(target).constData(), Name(hard).constData()), 0);
    struct Case {
        const char* what;
        QByteArray path;
    } const cases[] = {
        {"symbolic link: changes happen in another folder", Name(link)},
        {"second hard link: written through another name", Name(hard)},
        {"relative path: the current folder may move", QByteArray("relative.ini")},
        {"folder that does not exist", Name(t.File("missing/x.ini"))},
    };
    for (const Case& c : cases) {
        // A fresh notice per case; all three calls must be true, because each of these paths is
        // looked at on every call.
        fs::ChangeNotice n;
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(n.MaybeChanged(c.path)) << c.what;
    }
}

TEST(ChangeNotice, OneLookAsksOnceAndStillSeesChangesBeforeIt) {
    testkit::TempDir t;
    const QString a = t.Write("a.ini", "1");
    const QString b = t.Write("b.ini", "1");
    fs::ChangeNotice na, nb;
    na.MaybeChanged(Name(a));
    nb.MaybeChanged(Name(b));
    Overwrite(b, "2");
    {
        // Inside this scope na must see nothing and nb must still see the Overwrite made before
        // it; after the scope nb reports nothing further, so the change was reported once.
        fs::ChangeNotice::Look look;
        EXPECT_FALSE(na.MaybeChanged(Name(a)));
        EXPECT_TRUE(nb.MaybeChanged(Name(b))) << "the change came before the look";
    }
    EXPECT_FALSE(nb.MaybeChanged(Name(b)));
}

// Case-blind look-ups in a folder answer from a kept list of its names: each
// step changes the folder another way and the next look-up must see it. A
// small folder is read afresh, a large one kept; both must answer alike.
TEST(FindEntryNoCase, KeptNamesFollowEveryChangeOfTheFolder) {
    // Padding of 0 and 100 extra files gives the small folder and the large one that the comment
    // above names.
    for (const int padding : {0, 100}) {
        SCOPED_TRACE(padding);
        testkit::TempDir t;
        const QString top = t.File("Top"), dir = top + "/Jobs";
        ASSERT_TRUE(QDir().mkpath(dir));
        auto pad = [&] {
            for (int i = 0; i < padding; ++i) Put(dir + QStringLiteral("/P%1.nc").arg(i), "p");
        };
        pad();
        Put(dir + "/Data.TXT", "x");
        struct Case {
            const char* what;
            std::function<void()> act;
            const char* ask;
            const char* want;
        };
        // want "" means no entry matches; "renamed away" relies on the rename done by the case
        // before it.
        const Case cases[] = {
            {"listed", [] {}, "data.txt", "Data.TXT"},
            {"missing", [] {}, "none.txt", ""},
            {"created", [&] { Put(dir + "/New.nc", "1"); }, "NEW.NC", "New.nc"},
            {"renamed in", [&] { QFile::rename(dir + "/New.nc", dir + "/Moved.NC"); }, "moved.nc", "Moved.NC"},
            {"renamed away", [] {}, "new.nc", ""},
            {"deleted", [&] { QFile::remove(dir + "/Moved.NC"); }, "MOVED.nc", ""},
            {"two alike, one deleted",
             [&] {
                 // Both names exist until the lower-case one goes; only A.NC may answer, so the
                 // kept names must drop the deleted name although a case-blind match remains.
                 Put(dir + "/a.nc", "1");
                 Put(dir + "/A.NC", "2");
                 QFile::remove(dir + "/a.nc");
             },
             "a.Nc", "A.NC"},
            {"folder replaced",
             [&] {
                 // The old folder moves away whole and a new one takes its path, so names kept for
                 // the old folder must not answer.
                 QDir().rename(dir, t.File("Old"));
                 QDir().mkpath(dir);
                 pad();
                 Put(dir + "/Other.txt", "y");
             },
             "data.txt", ""},
            {"new folder listed", [] {}, "OTHER.TXT", "Other.txt"},
            {"folder above moved and made anew",
             [&] {
                 // Moving Top replaces every folder below it by new ones at the same paths, a
                 // change the folder itself never sees.
                 QDir().rename(top, top + "-moved");
                 QDir().mkpath(dir);
                 pad();
                 Put(dir + "/Third.txt", "z");
             },
             "other.txt", ""},
            {"then listed", [] {}, "third.TXT", "Third.txt"},
        };
        for (const Case& c : cases) {
            c.act();
            EXPECT_EQ(fs::FindEntryNoCase(dir, QString::fromUtf8(c.ask)), QString::fromUtf8(c.want)) << c.what;
        }
    }
}

namespace {

// "name/" for a folder, "name@" for a link: what a search needs of a folder,
// by the patterns (the listing may give more names; the search tests them).
QStringList wanted(const QList<fs::DirEntry>& entries, const QStringList& patterns) {
    QStringList out;
    for (const fs::DirEntry& e : entries) {
        // Folders always pass, so a search can descend: a folder "J042" with patterns {"*.nc"}
        // gives "J042/", a link to a folder gives "J042.lnk/@", and an empty pattern list keeps
        // only folders.
        bool match = e.isDir;
        for (const QString& p : patterns) match = match || fs::MatchPattern(e.name, p);
        if (match) out << e.name + (e.isDir ? "/" : "") + (e.isLink ? "@" : "");
    }
    out.sort();
    return out;
}

TESTKIT_CHILD(FolderWriter) {
    // Creates or truncates the file named by the first argument, from another process.
    Put(args.value(0), "from another process");
    testkit::Tell("written");
    return 0;
}

// A machine's folder holds the files of all its jobs; a job asks for its
// own names. After each change, by this process or another, the kept listing
// gives what a fresh listing of the folder gives, for every kind of pattern.
// quiet: each change is dated back, as a folder on a file system without
// change notices must look before its listing is kept. The first mismatch,
// empty when there is none.
QString CheckSharedFolder(bool quiet) {
    testkit::TempDir t;
    const QString top = t.File("Shop"), dir = top + "/Nc";
    QDir().mkpath(dir);
    auto fill = [&] {
        // 100 files J000.nc to J099.nc, the number padded with zeros to three digits.
        for (int i = 0; i < 100; ++i) Put(dir + QStringLiteral("/J%1.nc").arg(i, 3, 10, QLatin1Char('0')), "n");
    };
    fill();
    const QString target = t.File("Target");
    QDir().mkpath(target);
    // The result of symlink is not checked; the dangling-link case relies on "nowhere" not
    // existing yet.
    auto link = [](const QString& to, const QString& at) { ::symlink(Name(to).constData(), Name(at).constData()); };
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"listed", [] {}},
        {"a job's new file", [&] { Put(dir + "/J042.opt", "o"); }},
        {"another case of a name", [&] { Put(dir + "/j042.NC", "n"); }},
        {"deleted", [&] { QFile::remove(dir + "/J042.nc"); }},
        {"renamed in", [&] { QFile::rename(dir + "/J041.nc", dir + "/J042.bak"); }},
        {"renamed over another", [&] { ::rename(Name(dir + "/J043.nc").constData(), Name(dir + "/J042.opt").constData()); }},
        {"written by another process",
         [&] {
             testkit::Child c("FolderWriter", {dir + "/J042.dat"});
             c.WaitFor("written");
             c.Wait();
         }},
        // Windows-1252 names copied from an old share, two that decode alike
        {"names that are not UTF-8",
         [&] {
             // The raw byte names go straight to creat, bypassing QFile::encodeName; each
             // descriptor is closed at once, leaving empty files.
             for (const char* n : {"/Teil_\xe4.nc", "/Teil_\xf6.nc"}) ::close(::creat((Name(dir) + n).constData(), 0644));
         }},
        {"one of them deleted", [&] { ::unlink((Name(dir) + "/Teil_\xe4.nc").constData()); }},
        {"the other renamed",
         [&] { ::rename((Name(dir) + "/Teil_\xf6.nc").constData(), (Name(dir) + "/J042_\xe4.nc").constData()); }},
        {"and deleted", [&] { ::unlink((Name(dir) + "/J042_\xe4.nc").constData()); }},
        {"a folder made", [&] { QDir().mkpath(dir + "/J042"); }},
        {"links to a folder and a file, one dangling",
         [&] {
             link(target, dir + "/J042.lnk");
             // J042.nc becomes a link to J044.nc, which a later case removes, turning this link
             // dangling.
             link(dir + "/J044.nc", dir + "/J042.nc");
             link(t.File("nowhere"), dir + "/J042.gone");
         }},
        {"a link's target removed", [&] { QFile::remove(dir + "/J044.nc"); }},
        {"a link's target made", [&] { Put(t.File("nowhere"), "now"); }},
        {"folder removed", [&] { QDir(dir + "/J042").removeRecursively(); }},
        {"folder replaced",
         [&] {
             QDir().rename(dir, t.File("OldNc"));
             QDir().mkpath(dir);
             fill();
         }},
        {"folder above moved and made anew",
         [&] {
             QDir().rename(top, top + "-moved");
             QDir().mkpath(dir);
             fill();
             Put(dir + "/J042.txt", "t");
         }},
    };
    // Pattern sets mix cases, "?", "*", a trailing-dot pattern, a plain name and the empty list.
    const QList<QStringList> searches = {{"J042.*"}, {"j04?.nc", "J042"}, {"*.nc"}, {"*"}, {"J04*.", "J042.o*"}, {}};
    for (const Case& c : cases) {
        c.act();
        if (quiet) {
            // Access and modification time of the folder are both set 60 seconds back; the
            // utimensat result is not checked.
            const struct timespec past[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
            ::utimensat(AT_FDCWD, Name(dir).constData(), past, 0);
        }
        QList<fs::DirEntry> fresh;
        // The fresh listing is the reference each kept listing is compared against.
        if (!fs::ReadDir(dir, &fresh)) return QStringLiteral("%1: no listing").arg(c.what);
        // Twice: the second answers from what the first kept.
        for (int twice = 0; twice < 2; ++twice)
            for (const QStringList& patterns : searches) {
                QList<fs::DirEntry> kept;
                // False means the folder could not be read; a mismatch names the case, the
                // patterns and both sides.
                if (!fs::ReadDirFor(dir, patterns, &kept)) return QStringLiteral("%1: not read").arg(c.what);
                if (wanted(kept, patterns) != wanted(fresh, patterns))
                    return QStringLiteral("%1 / %2: %3 against %4")
                        .arg(c.what, patterns.join(u';'), wanted(kept, patterns).join(u' '), wanted(fresh, patterns).join(u' '));
            }
    }
    QList<fs::DirEntry> none;
    // After all cases a folder that never existed must fail, and so must a folder that was kept
    // and then renamed away, instead of answering from the kept listing.
    if (fs::ReadDirFor(t.File("missing"), {"*"}, &none)) return QStringLiteral("a missing folder was read");
    QDir().rename(dir, dir + "-gone");
    if (fs::ReadDirFor(dir, {"*"}, &none)) return QStringLiteral("a kept folder that went away was read");
    return {};
}

TESTKIT_CHILD(StampedListing) {
    // Run in a child so the environment set by the parent applies from the child's start; the
    // mismatch goes to stderr and to the parent.
    const QString failure = CheckSharedFolder(true);
    if (!failure.isEmpty()) std::fprintf(stderr, "%s\n", failure.toUtf8().constData());
    testkit::Tell(failure.isEmpty() ? QStringLiteral("ok") : failure);
    return failure.isEmpty() ? 0 : 1;
}

} // namespace

TEST(ReadDirFor, KeptListingFollowsEveryChangeOfASharedFolder) {
    EXPECT_EQ(CheckSharedFolder(false), QString());
    // Where the kernel reports no changes, the folder's stamps tell.
    qputenv("NCSUITE_FS_NOTICES", "0");
    testkit::Child c("StampedListing");
    qunsetenv("NCSUITE_FS_NOTICES");
    // On failure the child's stderr, with the mismatch printed there, is shown.
    EXPECT_TRUE(c.WaitFor("ok")) << c.Errors().toStdString();
    EXPECT_EQ(c.Wait(), 0);
}

// ---- the platform settings read while another process rewrites them ---------

TESTKIT_CHILD(SettingsCounter) {
    // Waits for "go", then rewrites the whole platform settings file n times with N=1 to n through
    // RewriteFile; exit code 2 means a wrong message, 3 a failed rewrite.
    const QString file = fs::PlatformSettingsFile();
    testkit::Tell("ready");
    if (testkit::Hear() != "go") return 2;
    for (int i = 1, n = args.value(0).toInt(); i <= n; ++i)
        if (fs::RewriteFile(file, QStringLiteral("[Test]\nN=%1\n").arg(i).toUtf8()) != 0) return 3;
    return 0;
}

// Reads [Test] N until it is the last value; it must never go back.
TESTKIT_CHILD(SettingsCounterReader) {
    const int last = args.value(0).toInt();
    // Each read goes through PlatformValue, so it sees whatever the settings layer holds at that
    // moment.
    return testkit::ReadCounterUntil(last, [] { return fs::PlatformValue(QStringLiteral("Test"), QStringLiteral("N")).toInt(); });
}

TEST(ChangeNotice, SettingsReadersInOtherProcessesNeverGoBackAndSeeTheLastWriteWithinASecond) {
    testkit::TempDir t;
    // Settings start at N=0; CounterRace runs the writer with 600 rewrites against the reader, and
    // an empty answer means no failure.
    testkit::PlatformSettings ps(t, QStringLiteral("[Test]\nN=0\n"));
    EXPECT_EQ(testkit::CounterRace("SettingsCounter", "SettingsCounterReader", 600), "");
}

// A settings file changed in place twice within one tick of the file
// system's clock keeps its stamp (same size, times and inode): the second
// text must still be read, now and on every later read.
TEST(ChangeNotice, SettingsChangedTwiceWithinOneClockTickAreReadAgain) {
    testkit::TempDir t;
    testkit::PlatformSettings ps(t, QStringLiteral("[Test]\nN=00\n"));
    const QString file = ps.File();
    for (int round = 1; round <= 30; ++round) {
        // Two-digit values keep before and after the same length, so Overwrite leaves the size
        // unchanged: round 1 writes N=02 and then N=03.
        const QByteArray before = QStringLiteral("[Test]\nN=%1\n").arg(2 * round, 2, 10, QLatin1Char('0')).toUtf8();
        const QByteArray after = QStringLiteral("[Test]\nN=%1\n").arg(2 * round + 1, 2, 10, QLatin1Char('0')).toUtf8();
        Overwrite(file, before);
        // mid(9, 2) skips "[Test]\nN=", which is 9 bytes, and takes the two digits; this read
        // makes the settings layer hold the first text before the second write.
        ASSERT_EQ(fs::PlatformValue(QStringLiteral("Test"), QStringLiteral("N")), QString::fromUtf8(before.mid(9, 2)));
        Overwrite(file, after);
        // Read twice after the second write: the new value must come now and on the next read as
        // well.
        for (int again = 0; again < 2; ++again)
            ASSERT_EQ(fs::PlatformValue(QStringLiteral("Test"), QStringLiteral("N")), QString::fromUtf8(after.mid(9, 2)))
                << "round " << round;
    }
}
