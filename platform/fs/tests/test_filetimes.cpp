/*
 * Tests setting and reading a file's access, write and creation times, comparing each value read
 * back in UTC with the local time it was set from. A fresh file reports a creation time from when
 * it was made, and a set creation time is kept in the kCreationTimeXattr extended attribute.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <sys/xattr.h>

#include "platform/fs/FileTimes.h"
#include "platform/testkit/TestKit.h"

using namespace fs;

TEST(FileTimes, AccessAndWriteSetAndRead) {
    testkit::TempDir t;
    QString f = t.Write("a.nc", "x");
    QDateTime v(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::LocalTime);
    // Only the kinds named in the mask change, which the later write-only set shows by leaving the
    // access time as it was.
    ASSERT_TRUE(SetFileTimes(f, ftLastAccess | ftLastWrite, v));
    EXPECT_EQ(GetFileTime(f, ftLastWrite), v.toUTC());
    EXPECT_EQ(GetFileTime(f, ftLastAccess), v.toUTC());
    QDateTime w(QDate(2022, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
    ASSERT_TRUE(SetFileTimes(f, ftLastWrite, w));
    EXPECT_EQ(GetFileTime(f, ftLastWrite), w.toUTC());
    EXPECT_EQ(GetFileTime(f, ftLastAccess), v.toUTC()); // untouched
    // A kind of 3 and a missing file both give an invalid QDateTime, and setting times on a
    // missing file returns false.
    EXPECT_FALSE(GetFileTime(f, 3).isValid());
    EXPECT_FALSE(GetFileTime(t.File("missing"), ftLastWrite).isValid());
    EXPECT_FALSE(SetFileTimes(t.File("missing"), ftLastWrite, w));
}

TEST(FileTimes, CreationFromBirthTimeOrSetValue) {
    testkit::TempDir t;
    // Two seconds of slack keep a creation time rounded down, or taken just before, from failing
    // the lower bound.
    QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
    QString f = t.Write("a.nc", "x");
    QDateTime born = GetFileTime(f, ftCreation);
    ASSERT_TRUE(born.isValid());
    EXPECT_GE(born, before);
    QDateTime v(QDate(2019, 12, 31), QTime(23, 59, 58), Qt::LocalTime);
    ASSERT_TRUE(SetFileTimes(f, ftCreation, v));
    char buf[32];
    // The set value is checked only where the attribute could be stored.
    if (::getxattr(QFile::encodeName(f).constData(), kCreationTimeXattr, buf, sizeof buf) <= 0)
        GTEST_SKIP() << "no extended attributes here";
    EXPECT_EQ(GetFileTime(f, ftCreation), v.toUTC());
    // Setting the creation time must not touch the write time.
    EXPECT_NE(GetFileTime(f, ftLastWrite), v.toUTC());
}
