// 200 starts of a small program through ShellRun against the same starts
// through posix_spawn, alternately in one run: ShellRun (program look-up
// through the drive table, argument vector, detached start) may cost at most
// twice the plain spawn, and its cost per start must not grow with the
// number of starts.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

#include "bench/BenchSettings.h"
#include "bench/BenchTiming.h"
#include "launcher/mdlShell.h"
#include "lib/mdlProperties.h"

extern char** environ;

namespace {

constexpr double kMaxRatio = 2.0;
constexpr double kMaxGrowth = 1.5;
const char* kProgram = "/bin/true";

void shellRuns(int n) {
    for (int i = 0; i < n; ++i) {
        QString args = QStringLiteral("job %1").arg(i);
        if (mdlShell::ShellRun(QString::fromLatin1(kProgram), args, 1) == 0) std::abort();
    }
}

void spawns(int n) {
    std::vector<pid_t> children;
    children.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const std::string arg = "job " + std::to_string(i);
        char* argv[] = {const_cast<char*>(kProgram), const_cast<char*>(arg.c_str()), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, kProgram, nullptr, nullptr, argv, environ) != 0) std::abort();
        children.push_back(pid);
    }
    // reaped, as the detached starts are reaped for us
    for (pid_t pid : children) waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    bench::UseOwnPlatformSettings(dir.path());
    mdlProperties::SetExeNameOverride(QStringLiteral("Tavrel"));

    shellRuns(20); // warm up both
    spawns(20);
    const bench::Paired t200 = bench::PairedMedianMs([] { shellRuns(200); }, [] { spawns(200); }, 5);
    // per start: a run of 200 against runs of 50, alternately
    const bench::Paired runs = bench::PairedMedianMs([] { shellRuns(200); }, [] { shellRuns(50); }, 5);
    bool ok = bench::Report("200 starts: ShellRun vs posix_spawn", t200, kMaxRatio);
    ok = bench::Report("ShellRun per start: 200 vs 50 starts", {runs.ours / 200.0, runs.base / 50.0}, kMaxGrowth) && ok;
    return ok ? 0 : 1;
}
