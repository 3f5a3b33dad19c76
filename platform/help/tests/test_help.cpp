#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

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
    QString viewer =
        dir.Write("viewer.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.new\" && mv \"$0.new\" \"$0.args\"\nexec sleep 600\n");
    QFile::setPermissions(viewer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    testkit::PlatformSettings ps(dir, QStringLiteral("[Help]\nViewer=\"") + viewer + QStringLiteral("\" %2 %1\n"));
    QString file = dir.Write("Tool_044.chm", "x");
    ASSERT_TRUE(help::HtmlHelp(file, help::HH_HELP_CONTEXT, QStringLiteral("1010")));
    EXPECT_EQ(help::RunningViewers(), 1);
    EXPECT_TRUE(testkit::WaitUntil([&] { return QFile::exists(viewer + ".args"); }));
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

// A viewer that cannot show the help names the help file, the viewer tried,
// what went wrong and the setting that chooses another, and the run is told
// it failed.
TEST(HelpViewer, AViewerThatFailsIsNamedWithTheSettingThatChoosesAnother) {
    testkit::TempDir dir;
    testkit::SearchPath path(dir);
    testkit::ScriptedPrompterScope prompter;
    const QString file = dir.Write("ResHelp/Tool_044.chm", "<html></html>");
    struct Case {
        const char* name;
        QString viewer;     // [Help] Viewer
        QByteArray xdgOpen; // its script on PATH; none when empty
        QString program, what;
    };
    const Case cases[] = {
        {"no xdg-open on PATH", "", "", "xdg-open",
         "\"xdg-open\" was not found on PATH (Debian's package xdg-utils installs it)."},
        {"xdg-open finds no program", "", "exit 4", "xdg-open",
         "\"xdg-open\" found no program that opens the file (exit code 4)."},
        {"the viewer is missing", "/nonexistent/viewer-program %1", "exit 0", "/nonexistent/viewer-program",
         "\"/nonexistent/viewer-program\" was not found."},
        {"the viewer is not on PATH", "viewer-nowhere %2 %1", "exit 0", "viewer-nowhere",
         "\"viewer-nowhere\" was not found on PATH."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::PlatformSettings ps(dir, "[Help]\nViewer=" + c.viewer + "\n");
        QFile::remove(path.Folder() + "/xdg-open");
        if (!c.xdgOpen.isEmpty()) path.Program("xdg-open", c.xdgOpen);
        prompter->runFailures.clear();
        proc::OpenFailure f;
        EXPECT_FALSE(help::HtmlHelp(file, help::HH_HELP_CONTEXT, "1010", &f));
        EXPECT_EQ(f.program, c.program);
        EXPECT_EQ(f.what, c.what);
        EXPECT_EQ(f.Text(), "No viewer showed the help file\n" + file + "\n" + c.what + "\n[Help] Viewer in " + ps.File() +
                                " chooses another program.");
        EXPECT_EQ(prompter->runFailures, QStringList{f.Text()});
        EXPECT_EQ(help::RunningViewers(), 0);
    }
    // the HTML copy for the desktop's opener cannot be written (the cache folder is a file)
    {
        testkit::PlatformSettings ps(dir, "[Help]\n");
        path.Program("xdg-open", "exit 0");
        const QByteArray cache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.Write("cache", "a file")));
        proc::OpenFailure f;
        EXPECT_FALSE(help::ShowTopic(file, {}, &f));
        EXPECT_EQ(f.what, "Its HTML copy " + dir.File("cache/ncsuite/help/Tool_044.html") + " could not be written.");
        qputenv("XDG_CACHE_HOME", cache);
    }
    // no help file: nothing was tried, nothing to name
    prompter->runFailures.clear();
    proc::OpenFailure f;
    EXPECT_FALSE(help::ShowTopic(dir.File("missing.chm"), {}, &f));
    EXPECT_FALSE(f.Failed());
    EXPECT_TRUE(prompter->runFailures.isEmpty());
}

// The help files are HTML named as Windows help files: with no viewer set, a
// desktop's opener gets the help as an HTML document, refreshed at each show.
TEST(HelpViewer, WithoutAViewerTheHelpOpensAsAnHtmlDocument) {
    testkit::TempDir dir;
    testkit::PlatformSettings ps(dir, "[Drives]\nD=" + dir.Mkdir("d") + "\n");
    // the desktop's opener: records what it was given, renamed into place whole
    const QString opener =
        dir.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.new\" && mv \"$0.new\" \"$0.args\"\n");
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFileInfo(opener).absolutePath().toUtf8() + ":" + path);
    const QString chm = dir.Write("d/ResHelp/Tool_044.chm", "<html><body>first</body></html>");
    const QString html = help::HtmlDocument("D:\\ResHelp\\Tool_044.chm");
    EXPECT_TRUE(html.endsWith("/ncsuite/help/Tool_044.html")) << html.toStdString();
    EXPECT_EQ(help::ViewerArguments("D:\\ResHelp\\Tool_044.chm", "1010"), (QStringList{"xdg-open", html}));
    for (const char* text : {"<html><body>first</body></html>", "<html><body>second</body></html>"}) {
        dir.Write("d/ResHelp/Tool_044.chm", text);
        QFile::remove(opener + ".args");
        ASSERT_TRUE(help::HtmlHelp("D:\\ResHelp\\Tool_044.chm", help::HH_HELP_CONTEXT, "1010"));
        EXPECT_TRUE(testkit::WaitUntil([&] { return QFile::exists(opener + ".args"); }));
        EXPECT_EQ(testkit::ReadAll(opener + ".args"), html.toUtf8() + "\n");
        EXPECT_EQ(testkit::ReadAll(html), QByteArray(text));
    }
    help::CloseAll();
    // an HTML help file is given as it is
    const QString page = dir.Write("d/ResHelp/Page.html", "<html></html>");
    EXPECT_EQ(help::ViewerArguments(page, {}), (QStringList{"xdg-open", page}));
    EXPECT_EQ(testkit::ReadAll(chm), QByteArray("<html><body>second</body></html>"));
    qputenv("PATH", path);
}

} // namespace
