/*
 * Tests for fs::MoveToTrash and fs::HomeTrashDir on the trash layout of the XDG data folder. An
 * item goes to files/ and gets a .trashinfo in info/ with a percent-encoded Path and an ISO
 * DeletionDate, and a name already in the trash gets a numbered suffix. A file on another file
 * system goes to a per-user .Trash-<uid> folder at that file system's top, with a Path relative to
 * it. DataHome points XDG_DATA_HOME into the temporary folder for each test, and InfoKeys reads
 * the written info file back.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/FileOps.h"
#include "platform/fs/Trash.h"
#include "platform/testkit/TestKit.h"

namespace {

// Points XDG_DATA_HOME at a folder for the life of the object.
class DataHome {
public:
    // had_ records whether the variable was set at all, so the destructor can unset it instead of
    // leaving it set but empty.
    explicit DataHome(const QString& dir) : had_(qEnvironmentVariableIsSet("XDG_DATA_HOME")), old_(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir));
    }
    ~DataHome() {
        if (had_)
            qputenv("XDG_DATA_HOME", old_);
        else
            qunsetenv("XDG_DATA_HOME");
    }

private:
    bool had_;
    QByteArray old_;
};

// Parses an info file into key and value, checking that its first line is the group header; later
// duplicates overwrite earlier ones.
QMap<QString, QString> InfoKeys(const QString& file) {
    QMap<QString, QString> m;
    const QList<QByteArray> lines = testkit::ReadAll(file).split('\n');
    EXPECT_EQ(lines.value(0), QByteArray("[Trash Info]"));
    for (const QByteArray& l : lines) {
        int eq = l.indexOf('=');
        // Lines without "=" or starting with it, such as the header, are skipped.
        if (eq > 0) m[QString::fromLatin1(l.left(eq))] = QString::fromLatin1(l.mid(eq + 1));
    }
    return m;
}

} // namespace

TEST(Trash, HomeTrashGetsFileAndInfoWithUniqueNames) {
    testkit::TempDir t;
    DataHome home(t.File("data"));
    EXPECT_EQ(fs::HomeTrashDir(), t.File("data/Trash"));
    QString f = t.Write("jobs/A 12%.nc", "G0");
    QString as, info;
    // The accepted DeletionDate runs from one second before the call to one second after the
    // check.
    QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_EQ(fs::MoveToTrash(f, &as, &info), fs::opOk);
    EXPECT_FALSE(QFileInfo::exists(f));
    EXPECT_EQ(as, t.File("data/Trash/files/A 12%.nc"));
    EXPECT_EQ(testkit::ReadAll(as), QByteArray("G0"));
    EXPECT_EQ(info, t.File("data/Trash/info/A 12%.nc.trashinfo"));
    auto keys = InfoKeys(info);
    QString canonJobs = QFileInfo(t.File("jobs")).canonicalFilePath();
    // The canonical absolute path is percent-encoded with "/" left as is, so the space and the "%"
    // of the name become %20 and %25.
    EXPECT_EQ(keys["Path"], QString::fromLatin1(QUrl::toPercentEncoding(canonJobs + "/A 12%.nc", "/")));
    QDateTime when = QDateTime::fromString(keys["DeletionDate"], Qt::ISODate);
    ASSERT_TRUE(when.isValid()) << keys["DeletionDate"].toStdString();
    EXPECT_GE(when, before);
    EXPECT_LE(when, QDateTime::currentDateTime().addSecs(1));

    // the same name again does not overwrite the first one
    t.Write("jobs/A 12%.nc", "G1");
    ASSERT_EQ(fs::MoveToTrash(f, &as, &info), fs::opOk);
    // The second item of the same name gets ".2" appended and the first one's content stays.
    EXPECT_EQ(as, t.File("data/Trash/files/A 12%.nc.2"));
    EXPECT_EQ(testkit::ReadAll(t.File("data/Trash/files/A 12%.nc")), QByteArray("G0"));

    t.Write("jobs/dir/x.nc", "x");
    // A folder moves whole, with its content.
    ASSERT_EQ(fs::MoveToTrash(t.File("jobs/dir"), &as, &info), fs::opOk);
    EXPECT_TRUE(QFileInfo::exists(t.File("data/Trash/files/dir/x.nc")));
    EXPECT_EQ(fs::MoveToTrash(t.File("jobs/missing.nc")), fs::opFileNotFound);
}

TEST(Trash, OtherFileSystemUsesItsOwnTrash) {
    testkit::TempDir t;
    DataHome home(t.File("data"));
    struct stat a, b;
    // Runs only when /dev/shm is on another device than the temporary folder and is writable.
    if (::stat("/dev/shm", &b) != 0 || ::stat(QFile::encodeName(t.Path()).constData(), &a) != 0 || a.st_dev == b.st_dev ||
        !QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        GTEST_SKIP() << "no second writable file system";
    QTemporaryDir other(QStringLiteral("/dev/shm/fsops-XXXXXX"));
    QString f = other.path() + "/B7.nc";
    QFile(f).open(QIODevice::WriteOnly);
    QString as, info;
    ASSERT_EQ(fs::MoveToTrash(f, &as, &info), fs::opOk);
    // The per-user trash at that file system's top is named after the effective user id.
    QString trash = "/dev/shm/.Trash-" + QString::number(::geteuid());
    EXPECT_TRUE(as.startsWith(trash + "/files/")) << as.toStdString();
    EXPECT_TRUE(QFileInfo::exists(as));
    // the path is relative to the top folder of that file system
    EXPECT_EQ(InfoKeys(info)["Path"], QString::fromLatin1(QUrl::toPercentEncoding(f.mid(9), "/")));
    // Removes both trash entries so nothing is left in the shared folder.
    QFile::remove(as);
    QFile::remove(info);
}
