// Quarnel on a display of its own: it starts the test window program as its
// application and types into it; the program logs every key it gets.
#include <gtest/gtest.h>

#include <QFile>
#include <QThread>
#include <csignal>

#include "lib/mdlProperties.h"
#include "platform/process/Process.h"
#include "platform/testkit/TestKit.h"
#include "platform/window/TestDisplay.h"
#include "utilities/quarnel/Quarnel.h"
#include "platform/testkit/BuildPaths.h"

namespace {

class Quarnel : public ::testing::Test {
protected:
    void SetUp() override {
        if (win::TestDisplay::XvfbMissing()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
        display = std::make_unique<win::TestDisplay>();
        ASSERT_TRUE(display->Ok()) << display->Error().toStdString();
        settings = std::make_unique<testkit::PlatformSettings>(dir, QStringLiteral("[Folders]\nCommonDocuments=") + dir.Path() +
                                                                        QStringLiteral("/Docs\n"));
        mdlProperties::GetOptions().createSettingsFolder = false;
        mdlProperties::SetExeNameOverride("Quarnel");
        mdlProperties::SetAddInPathOverride(dir.Path() + "/inst/Marbrin/AddIns/Quarnel");
        log = dir.File("keys.log");
        const QProcessEnvironment env = display->Environment();
        for (const QString& k : env.keys())
            if (k == "DISPLAY" || k.startsWith("QT_") || k == "XAUTHORITY")
                saved.append({k, qgetenv(k.toUtf8())}), qputenv(k.toUtf8(), env.value(k).toUtf8());
        qputenv("NCSUITE_TESTWINDOW_LOG", log.toUtf8());
        qputenv("NCSUITE_TESTWINDOW_TITLES", "Editor");
    }
    void TearDown() override {
        for (const QString& l : Log())
            if (l.startsWith("pid ")) ::kill(l.mid(4).toInt(), SIGTERM);
        for (const auto& [k, v] : saved) qputenv(k.toUtf8(), v);
        qunsetenv("NCSUITE_TESTWINDOW_LOG");
        qunsetenv("NCSUITE_TESTWINDOW_TITLES");
        mdlProperties::SetExeNameOverride({});
        mdlProperties::SetAddInPathOverride({});
        mdlProperties::GetOptions().createSettingsFolder = true;
        display.reset();
    }
    void Settings(const QString& text) { dir.WriteAnsi("Docs/Marbrin/AddIns/Quarnel/Quarnel.ini", "[Quarnel]\n" + text); }
    QStringList Log() const {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // "<Qt key> <modifiers> <text>" of each key press
    QStringList Keys() const {
        QStringList out;
        for (const QString& l : Log())
            if (l.startsWith("key ") && !l.section(u' ', 4).isEmpty()) out << l.section(u' ', 2);
        return out;
    }

    testkit::TempDir dir;
    std::unique_ptr<win::TestDisplay> display;
    std::unique_ptr<testkit::PlatformSettings> settings;
    testkit::ScriptedPrompterScope prompter;
    QString log;
    QList<std::pair<QString, QByteArray>> saved;
};

TEST_F(Quarnel, TypesTheShortcutTheFileNameAndEnter) {
    Settings(QStringLiteral("ShellPathName=%1\nShellWindowStyle=1\n").arg(testkit::Built(TEST_WINDOW_EXE)));
    ASSERT_EQ(quarnel::Run(R"( "D:\Docs\x y.txt" )"), 0);
    EXPECT_TRUE(prompter->shown.isEmpty());
    const QString file = R"(D:\Docs\x y.txt)";
    EXPECT_TRUE(win::WaitFor([&] { return Keys().size() >= 2 + file.size(); }));
    const QStringList keys = Keys();
    ASSERT_EQ(keys.size(), 2 + file.size()) << Log().join("\n").toStdString();
    EXPECT_TRUE(keys.first().startsWith("79 67108864")) << keys.first().toStdString(); // Ctrl+O
    QString typed;
    for (qsizetype i = 1; i + 1 < keys.size(); ++i) typed += keys[i].section(u' ', 2);
    EXPECT_EQ(typed, R"(D:\\Docs\\x y.txt)"); // the log escapes backslashes
    EXPECT_EQ(keys.last().section(u' ', 2), "\\r");
    EXPECT_TRUE(Log().contains("style 1"));
}

TEST_F(Quarnel, WithoutProgramNothingStartsAndWithoutFileNoKeys) {
    Settings("ShellWindowStyle=1\n");
    EXPECT_EQ(quarnel::Run("D:\\a.txt"), 0);
    QThread::msleep(300);
    EXPECT_TRUE(Log().isEmpty());

    Settings(QStringLiteral("ShellPathName=%1\nShellWindowStyle=1\n").arg(testkit::Built(TEST_WINDOW_EXE)));
    EXPECT_EQ(quarnel::Run("  "), 0);
    EXPECT_TRUE(win::WaitFor([&] { return Log().join("\n").contains("window 1"); }));
    QThread::msleep(300);
    EXPECT_TRUE(Keys().isEmpty());
    EXPECT_TRUE(prompter->shown.isEmpty());
}

// Without a display no window of the program can appear: the box says so at
// once, and the program is not started.
TEST_F(Quarnel, WithoutADisplayItSaysSoAndStartsNothing) {
    Settings(QStringLiteral("ShellPathName=%1\nShellWindowStyle=1\n").arg(testkit::Built(TEST_WINDOW_EXE)));
    const auto before = win::SetBackend(win::MakeNoDisplayBackend());
    prompter->QueueMsgBox(1);
    EXPECT_EQ(quarnel::Run("D:\\a.txt"), 1);
    win::SetBackend(before);
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_TRUE(prompter->shown[0].text.contains("there is no display (DISPLAY)")) << prompter->shown[0].text.toStdString();
    EXPECT_TRUE(Log().isEmpty());
}

TEST_F(Quarnel, MissingProgramGivesTheSystemModalBox) {
    Settings("ShellPathName=" + dir.Path() + "/no such/editor\nShellWindowStyle=1\n");
    prompter->QueueMsgBox(1);
    EXPECT_EQ(quarnel::Run("D:\\a.txt"), 1);
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_TRUE(prompter->shown[0].title.startsWith("Quarnel / ")) << prompter->shown[0].title.toStdString();
    EXPECT_TRUE(prompter->shown[0].title.endsWith(" / Main"));
    EXPECT_EQ(prompter->shown[0].style, 16 | 4096);
    EXPECT_TRUE(prompter->shown[0].text.startsWith("53"));
}

} // namespace
