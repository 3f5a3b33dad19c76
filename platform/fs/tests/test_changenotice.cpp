#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

#include "platform/fs/ChangeNotice.h"
#include "platform/fs/Platform.h"
#include "platform/fs/Rewrite.h"
#include "platform/testkit/TestKit.h"

namespace {

QByteArray Name(const QString& p) { return QFile::encodeName(p); }

void Put(const QString& p, const QByteArray& bytes) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The same bytes count, written in place within the file system's time tick:
// the case a stamp comparison alone cannot see.
void Overwrite(const QString& p, const QByteArray& bytes) {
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
    fs::ChangeNotice n;
    EXPECT_TRUE(n.MaybeChanged(Name(file))) << "a new notice always looks once";
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(n.MaybeChanged(Name(file)), c.changed) << c.what;
    }
}

TESTKIT_CHILD(ChangeWriter) {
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
    n.MaybeChanged(Name(file));
    ASSERT_FALSE(n.MaybeChanged(Name(file)));
    testkit::Child c("ChangeWriter", {file});
    ASSERT_TRUE(c.WaitFor("written"));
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
        fs::ChangeNotice::Look look;
        EXPECT_FALSE(na.MaybeChanged(Name(a)));
        EXPECT_TRUE(nb.MaybeChanged(Name(b))) << "the change came before the look";
    }
    EXPECT_FALSE(nb.MaybeChanged(Name(b)));
}

// Case-blind look-ups in a folder answer from a kept list of its names: each
// step changes the folder another way and the next look-up must see it.
TEST(FindEntryNoCase, KeptNamesFollowEveryChangeOfTheFolder) {
    testkit::TempDir t;
    const QString top = t.File("Top"), dir = top + "/Jobs";
    ASSERT_TRUE(QDir().mkpath(dir));
    Put(dir + "/Data.TXT", "x");
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* ask;
        const char* want;
    };
    const Case cases[] = {
        {"listed", [] {}, "data.txt", "Data.TXT"},
        {"missing", [] {}, "none.txt", ""},
        {"created", [&] { Put(dir + "/New.nc", "1"); }, "NEW.NC", "New.nc"},
        {"renamed in", [&] { QFile::rename(dir + "/New.nc", dir + "/Moved.NC"); }, "moved.nc", "Moved.NC"},
        {"renamed away", [] {}, "new.nc", ""},
        {"deleted", [&] { QFile::remove(dir + "/Moved.NC"); }, "MOVED.nc", ""},
        {"two alike, one deleted",
         [&] {
             Put(dir + "/a.nc", "1");
             Put(dir + "/A.NC", "2");
             QFile::remove(dir + "/a.nc");
         },
         "a.Nc", "A.NC"},
        {"folder replaced",
         [&] {
             QDir().rename(dir, t.File("Old"));
             QDir().mkpath(dir);
             Put(dir + "/Other.txt", "y");
         },
         "data.txt", ""},
        {"new folder listed", [] {}, "OTHER.TXT", "Other.txt"},
        {"folder above moved and made anew",
         [&] {
             QDir().rename(top, top + "-moved");
             QDir().mkpath(dir);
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

// ---- the platform settings read while another process rewrites them ---------

TESTKIT_CHILD(SettingsCounter) {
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
    auto read = [] { return fs::PlatformValue(QStringLiteral("Test"), QStringLiteral("N")).toInt(); };
    int seen = read();
    testkit::Tell("ready");
    if (testkit::Hear() != "go") return 2;
    while (seen != last) {
        const int now = read();
        if (now < seen) {
            testkit::Tell(QStringLiteral("back %1 %2").arg(seen).arg(now));
            return 1;
        }
        seen = now;
    }
    testkit::Tell("last");
    return 0;
}

TEST(ChangeNotice, SettingsReadersInOtherProcessesNeverGoBackAndSeeTheLastWriteWithinASecond) {
    testkit::TempDir t;
    testkit::PlatformSettings ps(t, QStringLiteral("[Test]\nN=0\n"));
    const int kLast = 600;
    testkit::Child writer("SettingsCounter", {QString::number(kLast)});
    std::vector<std::unique_ptr<testkit::Child>> readers;
    for (int r = 0; r < 3; ++r)
        readers.push_back(std::make_unique<testkit::Child>("SettingsCounterReader", QStringList{QString::number(kLast)}));
    ASSERT_TRUE(writer.WaitFor("ready"));
    for (auto& r : readers) ASSERT_TRUE(r->WaitFor("ready"));
    for (auto& r : readers) r->Send("go");
    writer.Send("go");
    ASSERT_EQ(writer.Wait(), 0) << writer.Errors().toStdString();
    QElapsedTimer sinceLastWrite;
    sinceLastWrite.start();
    for (auto& r : readers) {
        const qint64 left = std::max<qint64>(1, 1000 - sinceLastWrite.elapsed());
        EXPECT_TRUE(r->WaitFor("last", int(left))) << "a reader still had an older value a second after the last write";
        EXPECT_EQ(r->Wait(), 0) << r->Errors().toStdString();
    }
}

// A settings file changed in place twice within one tick of the file
// system's clock keeps its stamp (same size, times and inode): the second
// text must still be read, now and on every later read.
TEST(ChangeNotice, SettingsChangedTwiceWithinOneClockTickAreReadAgain) {
    testkit::TempDir t;
    testkit::PlatformSettings ps(t, QStringLiteral("[Test]\nN=00\n"));
    const QString file = ps.File();
    for (int round = 1; round <= 30; ++round) {
        const QByteArray before = QStringLiteral("[Test]\nN=%1\n").arg(2 * round, 2, 10, QLatin1Char('0')).toUtf8();
        const QByteArray after = QStringLiteral("[Test]\nN=%1\n").arg(2 * round + 1, 2, 10, QLatin1Char('0')).toUtf8();
        Overwrite(file, before);
        ASSERT_EQ(fs::PlatformValue(QStringLiteral("Test"), QStringLiteral("N")), QString::fromUtf8(before.mid(9, 2)));
        Overwrite(file, after);
        for (int again = 0; again < 2; ++again)
            ASSERT_EQ(fs::PlatformValue(QStringLiteral("Test"), QStringLiteral("N")), QString::fromUtf8(after.mid(9, 2)))
                << "round " << round;
    }
}
