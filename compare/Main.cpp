/*
 * Starts Dostwin in one of two modes, chosen by the first argument. The window mode loads settings
 * and texts into the shared Session, shows a Box1, takes the two file names from the arguments or
 * from open dialogs, and runs the first comparison. The --results mode runs the comparison without
 * a visible window and writes both panes as RTF into a folder. Both modes begin with StartSession,
 * which must run before anything reads ss.s or ss.t, and both end with the code that the
 * comparison left in ss.exitCode.
 */
#include "compare/Main.h"

#include <QApplication>
#include <cstdio>

#include "compare/Box1.h"
#include "lib/ExitCodes.h"
#include "lib/clsFso.h"
#include "lib/mdlProperties.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/App.h"
#include "platform/ui/FormScript.h"

namespace dostwin {

namespace {
// Flushes after each line, so the text is out before the process returns its exit code.
void toStream(FILE* f, const QString& text) {
    std::fprintf(f, "%s\n", text.toLocal8Bit().constData());
    std::fflush(f);
}
} // namespace

void StartSession(Session& ss) {
    ss.startDone = false;
    // Set before ReadSettings, so a file without a COUNTRYCODE line leaves 49; SetLanguageTexts
    // also turns any unlisted code into 49.
    ss.s.COUNTRYCODE = 49;
    ss.iniFile = SettingsFile();
    ReadSettings(ss.iniFile, ss.s);
    ss.t = SetLanguageTexts(ss.s, mdlProperties::GetResStrPath());
}

Box1* Main(Session& ss, const QStringList& args, bool splash) {
    StartSession(ss);
    auto* w = new Box1(ss);
    w->LayoutWindow();
    w->Timer1->SetEnabled(false);
    w->ShowModeless();
    // The frame is known once the window is shown: the outer size again.
    w->SetHeight(11000);
    w->SetWidth(12400);
    if (splash) w->ShowSplash();
    const CommandFiles c = SplitCommandFiles(args);
    bool chosen = true;
    if (!c.given) {
        // Because && short-circuits, cancelling the first dialog skips the second and leaves
        // chosen false, so no comparison runs.
        chosen = OpenFileDialog(ss, 1) && OpenFileDialog(ss, 2);
    } else {
        ss.sFile1 = c.file1;
        ss.sFile2 = c.file2;
        ss.s.PATH = GetFolderOfFile(ss.sFile1);
        if (!ss.sFile2.isEmpty()) ss.s.SECONDDIR = GetFolderOfFile(ss.sFile2);
        // A single argument without a second drive leaves file2 empty, and only the second file is
        // asked for.
        if (ss.sFile2.isEmpty()) chosen = OpenFileDialog(ss, 2);
    }
    if (chosen && !ss.sFile1.isEmpty() && !ss.sFile2.isEmpty()) w->CompareFiles();
    ss.startDone = true;
    return w;
}

int RunResults(Session& ss, const QString& dir, const QStringList& files) {
    StartSession(ss);
    const CommandFiles c = SplitCommandFiles(files);
    if (dir.isEmpty() || c.file1.isEmpty() || c.file2.isEmpty()) {
        toStream(stderr, QStringLiteral("usage: Dostwin --results DIR file1 file2"));
        return lib::exitUsage;
    }
    ss.sFile1 = c.file1;
    ss.sFile2 = c.file2;
    const QString why = RunComparison(ss);
    if (!why.isEmpty()) {
        toStream(stderr, why);
        return ss.exitCode;
    }
    clsFso& fso = mdlProperties::GetFso();
    // With p = 0, pane 0 goes to dostwin_1.txt; with p = 1, pane 1 goes to dostwin_2.txt. The
    // first write error ends the loop with exitFailed, even if dostwin_1.txt was already replaced.
    for (int p = 0; p < 2; ++p) {
        const QString name = fso.BuildPath(dir, p == 0 ? QStringLiteral("dostwin_1.txt") : QStringLiteral("dostwin_2.txt"));
        const QString err = WriteFileReplacing(
            fs::HostPath(name), [&](const auto& sink) { return WriteRtfResult(ss.result.pane[p], ss.s.Font(), sink); });
        if (!err.isEmpty()) {
            toStream(stderr, err);
            return lib::exitFailed;
        }
    }
    toStream(stdout, StatusText1(ss));
    toStream(stdout, StatusText2(ss));
    return 0;
}

int DostwinStart(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const bool results = !args.isEmpty() && args[0] == QLatin1String("--results");
    // The results are files: no window is shown.
    if (results) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (const int rc = ui::PreparePlatform("Dostwin")) return rc;
    QApplication app(argc, argv);
    rt::App().title = QStringLiteral("Dostwin");
    Session& ss = TheSession();
    if (results) return RunResults(ss, args.value(1), args.mid(2));
    ui::InstallPrompter();
    Box1* w = Main(ss, args, true);
    // If the window is no longer visible at this point, the event loop is skipped and code stays
    // 0, so ss.exitCode decides the result.
    const int code = w->isVisible() ? ui::Exec() : 0;
    delete w;
    // The last comparison's outcome: a run whose files were not there did not do its work.
    return ui::ScriptExitCode(code != 0 ? code : ss.exitCode);
}

} // namespace dostwin
