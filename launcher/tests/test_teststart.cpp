// The test start from the grid's cell buttons: the program started from its
// Path without the document, the automation object made visible, the bad
// window style, and the title capture against a real window under Xvfb.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "ConfigFixture.h"
#include "platform/com/Server.h"
#include "platform/testkit/TestKit.h"
#include "platform/window/TestDisplay.h"
#include "platform/window/Window.h"
#include "platform/testkit/BuildPaths.h"

namespace {

class TestStart : public ConfigTest {
protected:
    QString log = dir.File("argv.log");
    void SetUp() override {
        ConfigTest::SetUp();
        qputenv("TAVREL_TEST_LOG", QFile::encodeName(log));
    }
    void TearDown() override {
        qunsetenv("TAVREL_TEST_LOG");
        ConfigTest::TearDown();
    }
    QStringList started() {
        win::WaitFor([&] { return testkit::ReadAll(log).contains("style"); }, 20000);
        QStringList lines = QString::fromUtf8(testkit::ReadAll(log)).split('\n', Qt::SkipEmptyParts);
        QFile::remove(log);
        return lines;
    }
    void button(int row, const char* column) {
        grid().SetRow(row);
        grid().SetCol(grid().Columns()[column].Index());
        emit grid().BtnClick();
    }
};

TEST_F(TestStart, PathStartsTheProgramWithoutItsDocumentInTheRowsStyle) {
    const QString exe = testkit::Built(ARGV_LOG);
    programsXml(row("A", "Acad", "\"" + exe + "\" /p \"$(FullFile)\"", 5) + row("B", "Acad", exe + " $(FULLFILE) -x", 3) +
                row("C", "Acad", exe, 7) + row("D", "Acad", exe, 0));
    open();
    // 5 and 7 start as 1; the placeholder goes, quoted or not, in any case
    button(0, "Path");
    EXPECT_EQ(started(), (QStringList{"[/p]", "style 1"}));
    button(1, "Path");
    EXPECT_EQ(started(), (QStringList{"[-x]", "style 3"}));
    button(2, "Path");
    EXPECT_EQ(started(), (QStringList{"style 1"}));
    button(3, "Path");
    EXPECT_EQ(started(), (QStringList{"style 0"}));
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_FALSE(win->Modified()); // a test saves nothing

    // a program that cannot be started ends the test start in its box
    grid().SetRow(3);
    grid().Columns()["Path"].SetValue(dir.File("missing/prog"));
    grid().Update();
    button(3, "Path");
    const QStringList b = boxes();
    ASSERT_EQ(b.size(), 1);
    EXPECT_TRUE(b[0].startsWith("Tavrel / ") && b[0].contains(" / SSDBGrid1_BtnClick|53\r\n")) << b[0].toStdString();
}

TEST_F(TestStart, ClassNameButtonGetsOrCreatesTheObjectAndShowsIt) {
    com::ServerFiles files;
    files.logFile = dir.File("Word.log");
    files.stateFile = dir.File("Word.state");
    com::RegisterServerClass(com::ServerLibrary("WordServer"), "Word.Application", files);
    programsXml(row("Word", "Word", "", 1, "", "Word.Application") + row("None", "Word", "", 1, "", "") +
                row("Gone", "Word", "", 1, "", "Nowhere.Application"));
    open();
    button(0, "ClassName");
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_TRUE(QString::fromUtf8(testkit::ReadAll(files.logFile)).contains("PUT Word.Application.Visible = True"));
    // an empty class name does nothing; one that is neither running nor creatable gives one box
    button(1, "ClassName");
    EXPECT_TRUE(boxes().isEmpty());
    button(2, "ClassName");
    const QStringList b = boxes();
    ASSERT_EQ(b.size(), 1);
    EXPECT_TRUE(b[0].startsWith("Tavrel - [GetObjectByClassName]|429\r\n")) << b[0].toStdString();
    EXPECT_TRUE(prompter->shown.isEmpty());
}

TEST_F(TestStart, AWindowStyleBeyondSixteenBitsEndsInTheBox) {
    programsXml(row("A", "Acad", testkit::Built(ARGV_LOG), 1));
    open();
    // the stored list never holds such a style: the cell is typed and not committed
    grid().SetRow(0);
    grid().Columns()["WinStyle"].SetValue(QString("40000"));
    button(0, "Path");
    EXPECT_EQ(boxes(), QStringList{"Tavrel / Tavrel / SSDBGrid1_BtnClick|6\r\nOverflow"});
    EXPECT_FALSE(QFile::exists(log));
}

// The wait note is answered once the started window is up.
class WaitForWindow : public rt::ScriptedPrompter {
public:
    QString windowLog, expected;
    int MsgBox(const QString& prompt, int style, const QString& title) override {
        // shown by the program and listed by the window manager
        win::WaitFor(
            [&] {
                if (expected.isEmpty()) return true;
                for (win::Handle h : win::Windows())
                    if (win::IsMainWindow(h) && win::WindowTitle(h) == expected) return true;
                return false;
            },
            30000);
        return ScriptedPrompter::MsgBox(prompt, style, title);
    }
};

TEST_F(TestStart, TitleCaptureTakesTheStartedWindowsTitleUpToItsDocument) {
    if (win::TestDisplay::XvfbMissing()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    win::TestDisplay display;
    ASSERT_TRUE(display.Ok()) << display.Error().toStdString();
    const QString windowLog = dir.File("window.log");
    // the started program reaches the test's display
    const QByteArray oldDisplay = qgetenv("DISPLAY"), oldPlatform = qgetenv("QT_QPA_PLATFORM");
    qputenv("DISPLAY", display.Name().toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("NCSUITE_TESTWINDOW_LOG", QFile::encodeName(windowLog));
    auto waiting = std::make_shared<WaitForWindow>();
    waiting->windowLog = windowLog;
    auto previous = rt::GetPrompter();
    rt::SetPrompter(waiting);
    struct Cases {
        const char* titles;
        const char* captured;
    } cases[] = {{"App - [Document1]", "App "}, {"Plain title", "Plain title"}};
    programsXml(row("T", "Acad", testkit::Built(TEST_WINDOW_EXE), 1));
    open();
    for (const auto& c : cases) {
        QFile::remove(windowLog);
        qputenv("NCSUITE_TESTWINDOW_TITLES", c.titles);
        waiting->expected = c.titles;
        waiting->QueueMsgBox(rt::vbOK);
        button(0, "Title");
        ASSERT_EQ(waiting->shown.size(), 1);
        EXPECT_EQ(waiting->shown[0].text,
                  "Wait until the program's window is shown, then click OK.\r\n"
                  "Its title becomes the row's window title.");
        EXPECT_EQ(waiting->shown[0].title, "Tavrel - Information");
        EXPECT_EQ(waiting->shown[0].style & rt::vbSystemModal, rt::vbSystemModal);
        waiting->shown.clear();
        // an edit of the row, written by the row-update check
        EXPECT_EQ(grid().Columns()["Title"].Text(), c.captured);
        EXPECT_TRUE(grid().Update());
        EXPECT_EQ(win->Programs().Item(QString("T"))->Title(), c.captured);
    }
    testkit::SaveScreenshot(win.get(), "launcher_frmMain_title");
    waiting->expected.clear();
    waiting->QueueMsgBox(rt::vbNo);
    closeWindow(); // asks to save the taken-over titles
    EXPECT_EQ(waiting->shown.size(), 1);
    rt::SetPrompter(previous);
    for (const char* v : {"NCSUITE_TESTWINDOW_TITLES", "NCSUITE_TESTWINDOW_LOG"}) qunsetenv(v);
    qputenv("DISPLAY", oldDisplay);
    qputenv("QT_QPA_PLATFORM", oldPlatform);
}

} // namespace
