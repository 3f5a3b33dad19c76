// Torvo run control against the real stand-in: the end, the time-out and
// commands posted to its window on a display of the test's own.
#include <QElapsedTimer>

#include "GastrellFixture.h"
#include "platform/window/TestDisplay.h"
#include "platform/testkit/BuildPaths.h"

// Adds the path of the built torvo program in quotes, so the command line keeps it as one word
// even if the build folder has spaces.
class SapRunControl : public GastrellFixture {
protected:
    QString torvo() const { return "\"" + testkit::BuildDir() + "/bin/torvo\""; }
};

// Three outcomes: a normal end returns true with an empty err, a hang past the time-out returns
// false with a message after the program recorded SIGTERM and exit 99, and a program that does not
// exist returns false with some error text.
TEST_F(SapRunControl, EndsAtOnceTimesOutOrCannotStart) {
    QString err;
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(gastrell::ShellAndWaitForTermination(torvo() + " --no-output", err, 0, 50, 50, {}));
    EXPECT_EQ(err, "");
    // Although the program ends at once, the call is expected to take at least 100 ms with these
    // arguments.
    EXPECT_GE(t.elapsed(), 100);

    // at the time-out the stand-in is ended (SIGTERM, its code 99)
    EXPECT_FALSE(gastrell::ShellAndWaitForTermination(torvo() + " --hang --no-output", err, 4000, 20, 20, {}));
    EXPECT_EQ(err, "Torvo did not end within the time-out and was stopped.");
    EXPECT_TRUE(testkit::ReadAnsi(record).contains("terminated\nexit: 99\n"));

    err.clear();
    EXPECT_FALSE(gastrell::ShellAndWaitForTermination("\"C:\\nowhere\\torvo.exe\"", err, 0, 20, 20, {}));
    EXPECT_FALSE(err.isEmpty());
}

// On a private X display, the command "ab" must reach the program's window as key presses,
// recorded as chars 97 and 98 followed by 10 for the line end.
TEST_F(SapRunControl, CommandsReachTheStandInsWindow) {
    if (win::TestDisplay::XvfbMissing()) GTEST_SKIP() << "Xvfb not installed";
    win::TestDisplay display;
    ASSERT_TRUE(display.Ok()) << display.Error().toStdString();
    const QByteArray oldDisplay = qgetenv("DISPLAY"), oldQpa = qgetenv("QT_QPA_PLATFORM");
    qputenv("DISPLAY", display.Name().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QString err;
    const bool ok =
        gastrell::ShellAndWaitForTermination(torvo() + " --window --sleep 8000 --no-output", err, 20000, 4000, 100, {"ab"});
    // DISPLAY and QT_QPA_PLATFORM are restored right after the run, before any assertion, so later
    // tests see the original values.
    qputenv("DISPLAY", oldDisplay);
    qputenv("QT_QPA_PLATFORM", oldQpa);
    EXPECT_TRUE(ok) << err.toStdString();
    const QString rec = testkit::ReadAnsi(record);
    EXPECT_TRUE(rec.contains("char: 97\nchar: 98\nchar: 10\n")) << rec.toStdString();
}
