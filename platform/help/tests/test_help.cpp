#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include "platform/help/Help.h"
#include "platform/testkit/TestKit.h"

namespace {

TEST(HelpViewer, ArgumentsKeepFileAndTopicInOwnArguments) {
    testkit::TempDir dir;
    testkit::PlatformSettings ps(dir, "[Help]\nViewer=/usr/bin/viewer --topic %2 \"%1\"\n");
    QStringList a = help::ViewerArguments(QStringLiteral("/srv/help/My Tool; rm -rf x.chm"), QStringLiteral("1010"));
    EXPECT_EQ(a, (QStringList{"/usr/bin/viewer", "--topic", "1010", "/srv/help/My Tool; rm -rf x.chm"}));
    // Without a topic the bare topic argument goes away; a "%2" in the file name stays.
    a = help::ViewerArguments(QStringLiteral("/srv/a%2b.chm"), QString());
    EXPECT_EQ(a, (QStringList{"/usr/bin/viewer", "--topic", "/srv/a%2b.chm"}));
    EXPECT_TRUE(help::ViewerArguments(QString(), QStringLiteral("1")).isEmpty());
}

TEST(HelpViewer, ShowsAndClosesTheViewersItStarted) {
    testkit::TempDir dir;
    // A viewer that stays open and records the arguments it got.
    QString viewer = dir.Write("viewer.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nexec sleep 30\n");
    QFile::setPermissions(viewer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    testkit::PlatformSettings ps(dir, QStringLiteral("[Help]\nViewer=\"") + viewer + QStringLiteral("\" %2 %1\n"));
    QString file = dir.Write("Tool_044.chm", "x");
    ASSERT_TRUE(help::HtmlHelp(file, help::HH_HELP_CONTEXT, QStringLiteral("1010")));
    EXPECT_EQ(help::RunningViewers(), 1);
    for (int i = 0; i < 100 && !QFile::exists(viewer + ".args"); ++i) QThread::msleep(20);
    QThread::msleep(50);
    EXPECT_EQ(testkit::ReadAll(viewer + ".args"), QByteArray("1010\n") + file.toUtf8() + "\n");
    EXPECT_FALSE(help::ShowTopic(dir.File("missing.chm"))); // no file, no viewer
    EXPECT_TRUE(help::HtmlHelp(QString(), help::HH_CLOSE_ALL));
    EXPECT_EQ(help::RunningViewers(), 0);
}

TEST(HelpViewer, ViewerThatCannotStartReportsFalse) {
    testkit::TempDir dir;
    testkit::PlatformSettings ps(dir, "[Help]\nViewer=/nonexistent/viewer-program %1\n");
    QString file = dir.Write("a.chm", "x");
    EXPECT_FALSE(help::ShowTopic(file));
    EXPECT_EQ(help::RunningViewers(), 0);
}

} // namespace
