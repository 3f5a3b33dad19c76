// GetAllFiles of 20,000 files in 200 folders with two filters against
// `find <root> -type f | sort -f` on the same tree: at most three times its
// time. Also checks that twice the entries cost clearly less than four times
// the time (the sorted collection is not built by quadratic insertion).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "bench/BenchSettings.h"
#include "bench/BenchTiming.h"
#include "lib/clsFso.h"

namespace {

// Makes tops * (subsPerTop + 1) folders of filesPerFolder empty files each: 20 * 10 * 100 gives
// 200 folders and 20,000 files.
void MakeTree(const QString& root, int tops, int subsPerTop, int filesPerFolder) {
    auto fill = [&](const QString& dir) {
        QDir().mkpath(dir);
        for (int f = 0; f < filesPerFolder; ++f) {
            // Odd f gets .nc and even f .TXT; the count check at the end needs "*.txt" to match
            // the upper-case files too.
            const QString name = QStringLiteral("%1/Part%2.%3")
                                     .arg(dir)
                                     .arg(f, 4, 10, QLatin1Char('0'))
                                     .arg(f % 2 ? QStringLiteral("nc") : QStringLiteral("TXT"));
            QFile file(name);
            // Opening for writing creates the empty file; QFile closes it when it goes out of
            // scope.
            file.open(QIODevice::WriteOnly);
        }
    };
    for (int t = 0; t < tops; ++t) {
        const QString top = QStringLiteral("%1/Job%2").arg(root).arg(t, 3, 10, QLatin1Char('0'));
        fill(top);
        for (int s = 0; s < subsPerTop; ++s) fill(QStringLiteral("%1/Sub%2").arg(top).arg(s));
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid()) return 2;
    bench::UseOwnPlatformSettings(tmp.path());

    const QString big = tmp.filePath(QStringLiteral("big")), half = tmp.filePath(QStringLiteral("half"));
    MakeTree(big, 20, 9, 100);  // 200 folders, 20,000 files
    MakeTree(half, 10, 9, 100); // 100 folders, 10,000 files

    clsFso fso;
    int count = 0, findCount = 0;
    // m holds the times in order: GetAllFiles on big, find | sort on big, GetAllFiles on half.
    const std::vector<double> m = bench::TakeTurns(
        {[&] { return bench::Ms([&] { count = fso.GetAllFiles(big, QStringLiteral("*.nc;*.txt"), -1).Count(); }); },
         [&] {
             return bench::Ms([&] {
                 QProcess p;
                 // The single quotes let the shell take the path as one argument.
                 p.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("find '%1' -type f | sort -f").arg(big)});
                 p.waitForFinished(-1);
                 // One line per file, so findCount should equal the number of files.
                 findCount = p.readAllStandardOutput().count('\n');
             });
         },
         [&] { return bench::Ms([&] { fso.GetAllFiles(half, QStringLiteral("*.nc;*.txt"), -1); }); }},
        5);
    const double ours = m[0], find = m[1], halfTime = m[2];

    const double ratio = ours / find;
    const double growth = ours / halfTime;
    std::printf("GetAllFiles: %d files in %.1f ms\n", count, ours);
    std::printf("find | sort -f: %d files in %.1f ms\n", findCount, find);
    std::printf("ratio %.2f (at most 3.00)\n", ratio);
    std::printf("10,000 files in %.1f ms: twice the entries cost %.2f times (at most 3.00)\n", halfTime, growth);
    // All four conditions must hold; the growth limit of 3.0 lies below the 4.0 that quadratic
    // work would give.
    bool ok = count == 20000 && findCount == 20000 && ratio <= 3.0 && growth <= 3.0;
    if (!ok) std::printf("FAILED\n");
    return ok ? 0 : 1;
}
