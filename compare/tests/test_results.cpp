// The program with --results: started as a real process, as call lines start it.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

#include "DostwinFixture.h"
#include "lib/ExitCodes.h"
#include "platform/testkit/BuildPaths.h"

namespace {

// One finished run of the program: its exit code, plus standard output and standard error decoded
// with the local 8-bit codec so they can be compared with QString literals.
struct Outcome {
    int code;
    QString out, err;
};

// Runs the built executable as a child process rather than calling code in-process, so the exit
// code and the printed streams are exactly what a calling program receives.
class DostwinResults : public DostwinTest {
protected:
    Outcome run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Only NCSUITE_PLATFORM is changed, pointing the child at the fixture's settings file; the
        // rest of the test's environment is inherited.
        env.insert(QStringLiteral("NCSUITE_PLATFORM"), settings.File());
        p.setProcessEnvironment(env);
        p.start(testkit::Built(DOSTWIN_EXE), args);
        // A run that does not finish within 60 s fails the expectation but still returns, with
        // whatever exit code and output QProcess has at that point.
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
                QString::fromLocal8Bit(p.readAllStandardError())};
    }
};

} // namespace

// The two files differ only in their middle row, B against X, so 3 rows are compared and 1
// difference is found.
TEST_F(DostwinResults, WritesBothResultFilesAndPrintsTheCounts) {
    const QString out = dir.Mkdir(QStringLiteral("out"));
    const QString a = File(QStringLiteral("a.nc"), {"A", "B", "C"});
    const QString b = File(QStringLiteral("b.nc"), {"A", "X", "C"});
    const Outcome r = run({QStringLiteral("--results"), out, a, b});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Verglichene Zeilen     : 3\nGefundene Unterschiede : 1\n"));
    const QByteArray one = testkit::ReadAll(out + QStringLiteral("/dostwin_1.txt"));
    // The results are RTF with CRLF line ends; the whole first line, including the font table, is
    // checked byte for byte.
    EXPECT_TRUE(one.startsWith("{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fswiss\\fprq2 MS Sans Serif;}}\r\n"));
    // The differing row is written with colour index 3: B in the first file's results and X in the
    // second's.
    EXPECT_TRUE(one.contains("\r\n\\par \\plain\\f0\\fs16\\cf3 B\r\n"));
    EXPECT_TRUE(testkit::ReadAll(out + QStringLiteral("/dostwin_2.txt")).contains("\\cf3 X\r\n"));
    // The settings folder and an empty Dostwin.ini were made on the way.
    QStringList inis;
    // The search is recursive because the program itself picks the subfolder below Docs where it
    // keeps its settings.
    for (QDirIterator it(dir.Path() + QStringLiteral("/Docs"), {QStringLiteral("Dostwin.ini")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        inis << it.next();
    ASSERT_EQ(inis.size(), 1);
    EXPECT_EQ(QFileInfo(inis[0]).size(), 0);

    // English, and one argument holding both names, as another program's call line may give them.
    dir.Write(inis[0].mid(dir.Path().size() + 1), "COUNTRYCODE=44\r\n");
    // Both names go in one argument joined by a single space; test_settings' CommandLineFiles
    // shows which joined forms are split.
    const Outcome e = run({QStringLiteral("--results"), out, a + u' ' + b});
    EXPECT_EQ(e.code, lib::exitUsage); // no second ":\" on Linux paths: the second name is missing
    const Outcome e2 = run({QStringLiteral("--results"), out, a, b});
    // English labels are padded differently from the German ones above: the colons line up, and no
    // space follows them.
    EXPECT_EQ(e2.out, QStringLiteral("Compared Lines :3\nDifferences    :1\n"));
}

TEST_F(DostwinResults, BadInputIsReportedAndNothingWritten) {
    const QString out = dir.Mkdir(QStringLiteral("out"));
    const QString a = File(QStringLiteral("a.nc"), {"A"});
    // Each missing name is reported in German with the file's number, 1 or 2, and the run ends
    // with exitMissing.
    const Outcome m1 = run({QStringLiteral("--results"), out, dir.File(QStringLiteral("none")), a});
    EXPECT_EQ(m1.code, lib::exitMissing);
    EXPECT_EQ(m1.err.trimmed(), QStringLiteral("Datei 1 existiert nicht !"));
    const Outcome m2 = run({QStringLiteral("--results"), out, a, dir.File(QStringLiteral("none"))});
    EXPECT_EQ(m2.err.trimmed(), QStringLiteral("Datei 2 existiert nicht !"));
    EXPECT_EQ(m2.code, lib::exitMissing);
    const Outcome f = run({QStringLiteral("--results"), out, a, out});
    EXPECT_EQ(f.code, lib::exitMissing); // a folder is no file to compare
    EXPECT_TRUE(f.err.contains(out)) << f.err.toStdString();
    // None of the three failed runs left a file in the output folder.
    EXPECT_TRUE(QDir(out).isEmpty());
    // Empty files: results without rows.
    const QString e = dir.Write(QStringLiteral("e.txt"), {});
    // The same empty file on both sides is not an error and exits with 0.
    EXPECT_EQ(run({QStringLiteral("--results"), out, e, e}).code, 0);
    // The result ends right after the colour table's closing brace and the document's final brace,
    // so no row was written.
    EXPECT_TRUE(testkit::ReadAll(out + QStringLiteral("/dostwin_1.txt")).endsWith("blue155;}\r\n}\r\n"));
}
