// The shell start helpers and the start from a program record, with real
// processes: a small program that logs its arguments and window style.
#include <QFile>
#include <QThread>

#include "LauncherFixture.h"
#include "launcher/clsProgram.h"
#include "launcher/mdlShell.h"
#include "lib/clsResStrs.h"
#include "platform/process/Process.h"
#include "platform/window/FakeWindows.h"
#include "platform/testkit/BuildPaths.h"

namespace {

class ShellTest : public LauncherTest {
protected:
    QString log = dir.File("argv.log");
    QString tool; // the logging program in a folder with a blank
    void SetUp() override {
        LauncherTest::SetUp();
        qputenv("TAVREL_TEST_LOG", QFile::encodeName(log));
        tool = dir.File("d/Tools Dir/argvlog");
        QDir().mkpath(QFileInfo(tool).absolutePath());
        ASSERT_TRUE(QFile::copy(testkit::Built(ARGV_LOG), tool));
        // the resource texts as Main loads them
        ASSERT_TRUE(clsResStrs::Shared().Load(install + "\\ResStr\\Tavrel.044"));
    }
    void TearDown() override {
        qunsetenv("TAVREL_TEST_LOG");
        LauncherTest::TearDown();
    }
    // The logged lines of the next start (waits for its "style" line).
    QStringList logged() {
        QByteArray text;
        for (int i = 0; i < 300; ++i) {
            text = testkit::ReadAll(log);
            if (text.contains("style")) break;
            QThread::msleep(10);
        }
        QFile::remove(log);
        return QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
    }
};

TEST_F(ShellTest, ShellRunKeepsTheArgumentWholeAndReturnsTheTaskId) {
    QString args = "D:\\Jobs\\A 1.sldprt";
    const int32_t pid = mdlShell::ShellRun("D:\\Tools Dir\\argvlog.exe", args, 3);
    EXPECT_GT(pid, 0);
    EXPECT_EQ(args, "\"D:\\Jobs\\A 1.sldprt\""); // the caller's text in quotes
    EXPECT_EQ(logged(), (QStringList{"[D:\\Jobs\\A 1.sldprt]", "style 3"}));

    // a quote inside cannot add arguments; no blank: the text stays as it is
    QString quoted = "a\"b\"c";
    EXPECT_GT(mdlShell::ShellRun(tool, quoted, 6), 0);
    EXPECT_EQ(quoted, "a\"b\"c");
    EXPECT_EQ(logged(), (QStringList{"[a\"b\"c]", "style 6"}));

    QString injected = "x\" \"/evil";
    EXPECT_GT(mdlShell::ShellRun(tool, injected, 1), 0);
    EXPECT_EQ(logged(), (QStringList{"[x\" \"/evil]", "style 1"}));

    QString none;
    EXPECT_GT(mdlShell::ShellRun(tool, none, 5), 0); // no argument at all; style 5 starts as 1
    EXPECT_EQ(logged(), (QStringList{"style 1"}));
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(ShellTest, ShellRunOfAMissingProgramShowsOneBox) {
    QString args = "x";
    EXPECT_EQ(mdlShell::ShellRun("D:\\Tools Dir\\missing.exe", args, 1), 0);
    const QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Tavrel / Tavrel / ShellRun|53\r\n")) << qPrintable(shown[0]);
}

TEST_F(ShellTest, RunShellExecuteMapsTheShellsCodes) {
    win::FakeWindowsScope fake;
    // a program started with its parameters as one argument
    QString params = "D:\\Jobs\\A 1.doc";
    win::Handle hwnd = 0;
    EXPECT_EQ(mdlShell::RunShellExecute(tool, "open", params, 1, hwnd), 42);
    EXPECT_EQ(hwnd, fake->DesktopWindow()); // 0 became the desktop window
    EXPECT_EQ(params, "\"D:\\Jobs\\A 1.doc\"");
    EXPECT_EQ(logged(), (QStringList{"[D:\\Jobs\\A 1.doc]", "style 1"}));
    win::Handle mine = 77;
    QString empty;
    EXPECT_EQ(mdlShell::RunShellExecute("D:\\Tools Dir\\argvlog.exe", "", empty, 7, mine), 42);
    EXPECT_EQ(mine, 77u);
    EXPECT_EQ(logged(), (QStringList{"style 6"}));
    EXPECT_TRUE(boxes().isEmpty());

    struct Case {
        QString file;
        const char* operation;
        int result;
        QString text;
    };
    const QString title = "Tavrel /  / RunShellExecute|";
    // a document no program opens: the message, then the file, the program and the setting
    testkit::SearchPath path(dir);
    const QString doc = dir.Write("d/Jobs/A 1.doc", "x");
    const Case cases[] = {
        {"D:\\Jobs\\missing.doc", "open", 2, "The file was not found."},
        {"D:\\NoJobs\\missing.doc", "open", 3, "The path was not found."},
        {tool, "print", 31, "There is no program associated with this file for the requested operation."},
        {"D:\\Jobs\\A 1.doc", "open", 31,
         "There is no program associated with this file for the requested operation.\n" + doc +
             "\n\"xdg-open\" was not found on PATH (Debian's package xdg-utils installs it).\n[Associations] .doc in " +
             settings.File() + " chooses another program."},
    };
    for (const Case& k : cases) {
        QString p;
        win::Handle h = 0;
        EXPECT_EQ(mdlShell::RunShellExecute(k.file, k.operation, p, 1, h), k.result);
        const auto shown = prompter->shown;
        EXPECT_EQ(boxes(), QStringList{title + k.text}) << k.operation;
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].style, rt::vbCritical);
    }
    // a text missing from the resource file: the box appears with an empty text
    clsResStrs::Shared().Remove("MSG(SE_ERR_NOASSOC)");
    QString p;
    win::Handle h = 0;
    EXPECT_EQ(mdlShell::RunShellExecute(tool, "edit", p, 1, h), 31);
    EXPECT_EQ(boxes(), QStringList{title});
}

TEST_F(ShellTest, ProgramStartFromTheRecordsPath) {
    clsProgram program;
    struct Case {
        QString path;
        const char* document;
        int winStyle;
        QStringList logged;
    };
    const Case cases[] = {
        {"\"D:\\Tools Dir\\argvlog.exe\" /p <<VANILLA>> \"$(FullFile)\"",
         "D:\\Jobs\\A 1.dwg",
         3,
         {"[/p]", "[<<VANILLA>>]", "[D:\\Jobs\\A 1.dwg]", "style 3"}},
        // a quote in the document stays inside its argument
        {"\"D:\\Tools Dir\\argvlog\" $(fullfile)", "D:\\x\" /evil \".dwg", 6, {"[D:\\x\" /evil \".dwg]", "style 6"}},
        {"\"D:\\Tools Dir\\argvlog\" -D$(FullFile);x", "D:\\a b", 2, {"[-DD:\\a b;x]", "style 2"}},
        // no document: the placeholder argument is left out; WinStyle 5, 7 and -1 start as 1
        {"\"D:\\Tools Dir\\argvlog\" \"$(FullFile)\" /x", "", 5, {"[/x]", "style 1"}},
        {"\"D:\\Tools Dir\\argvlog\"", "", 7, {"style 1"}},
        {"\"D:\\Tools Dir\\argvlog\"", "", -1, {"style 1"}},
        {"\"D:\\Tools Dir\\argvlog\"", "", 0, {"style 0"}},
    };
    for (const Case& k : cases) {
        program.SetPath(k.path);
        program.SetWinStyle(static_cast<int16_t>(k.winStyle));
        EXPECT_GT(mdlShell::ProgramStart(program, k.document), 0) << qPrintable(k.path);
        EXPECT_EQ(logged(), k.logged) << qPrintable(k.path);
    }
    program.SetPath("\"D:\\Tools Dir\\none.exe\" $(FullFile)");
    EXPECT_EQ(testkit::ErrorOf([&] { mdlShell::ProgramStart(program, "x"); }), 53);
    program.SetPath("");
    EXPECT_EQ(testkit::ErrorOf([&] { mdlShell::ProgramStart(program, "x"); }), 5);
}

} // namespace

namespace {
TEST_F(ShellTest, ShippedTextsHoldEveryKeyTheLauncherShows) {
    clsResStrs& res = clsResStrs::Shared();
    for (const char* key :
         {"Msg(Information)", "MSG(KeyErr)", "MSG(SE_ERR_FNF)", "MSG(SE_ERR_PNF)", "MSG(SE_ERR_NOASSOC)", "MSG(SE_ERR_ELSE)"})
        EXPECT_FALSE(res.Item(QString(key)).isEmpty()) << key;
    EXPECT_TRUE(res.Msg(QStringLiteral("MSG(KeyErr)"), QStringLiteral("K")).contains("'K'"));
}
} // namespace
