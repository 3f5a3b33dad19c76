// Dostwin's comparison against GNU diff on the same generated NC programs,
// each as a whole program (`Dostwin --results DIR a b` against `diff a b`
// into a file), in processor time, with their peak memory, for three shapes
// of 200,000 lines: 1% of the lines edited here and there, a block of 5%
// inserted in the middle, and files with no line in common. Each at most 2x
// diff's time (the block 6x: diff skips the common head and tail and writes
// the block, while the two result files hold both files whole, 24 MB, and
// the program's start alone costs what diff does) and 3x its peak memory;
// 800,000 lines at most 4.5x the time of 200,000. Then the filling of both
// panes against a plain setPlainText.
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "bench/BenchProcess.h"
#include "bench/BenchTiming.h"
#include "compare/CompareEngine.h"
#include "compare/Settings.h"
#include "platform/testkit/BuildPaths.h"
#include "platform/ui/RichTextBox.h"

using namespace dostwin;

namespace {

QString ncLine(int i, QRandomGenerator& r) {
    return QStringLiteral("N%1 G01 X%2.%3 Y%4.%5 F%6")
        .arg(i * 10)
        .arg(r.bounded(500))
        .arg(r.bounded(1000))
        .arg(r.bounded(500))
        .arg(r.bounded(1000))
        .arg(100 + r.bounded(900));
}

enum class Shape { Scattered, Block, Nothing };

// Two programs of n lines; `edits` lines of the second changed, added or removed.
void makePair(const QString& a, const QString& b, int n, int edits, bool common = true, Shape shape = Shape::Scattered) {
    QRandomGenerator r(n + edits);
    QStringList la, lb;
    for (int i = 0; i < n; ++i) la << ncLine(i, r);
    if (!common || shape == Shape::Nothing) {
        for (int i = 0; i < n; ++i) lb << QStringLiteral("M%1 S%2").arg(i).arg(r.bounded(100000));
    } else if (shape == Shape::Block) {
        lb = la;
        QStringList block;
        for (int i = 0; i < n / 20; ++i) block << QStringLiteral("G02 X%1 Y%2 I%3").arg(r.bounded(500)).arg(i).arg(r.bounded(90));
        for (int i = 0; i < block.size(); ++i) lb.insert(n / 2 + i, block[i]);
    } else {
        lb = la;
        for (int e = 0; e < edits; ++e) {
            const int at = int(r.bounded(lb.size()));
            switch (e % 3) {
            case 0: lb[at] = ncLine(at, r) + QStringLiteral(" M8"); break;
            case 1: lb.insert(at, QStringLiteral("G04 P%1").arg(e)); break;
            default: lb.removeAt(at);
            }
        }
    }
    for (auto [f, l] : {std::pair{a, la}, std::pair{b, lb}}) {
        QFile o(f);
        o.open(QIODevice::WriteOnly);
        o.write(l.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
    }
}

QByteArray readAll(const QString& f) {
    QFile i(f);
    i.open(QIODevice::ReadOnly);
    return i.readAll();
}

} // namespace

int main(int argc, char** argv) {
    bench::Starter starter;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString d = tmp.path();
    // Dostwin's settings folder lies in the benchmark's own folders.
    {
        QFile f(d + QStringLiteral("/platform.ini"));
        if (f.open(QIODevice::WriteOnly)) f.write(QStringLiteral("[Folders]\nCommonDocuments=%1/Docs\n").arg(d).toUtf8());
    }
    qputenv("NCSUITE_PLATFORM", QFile::encodeName(d + QStringLiteral("/platform.ini")));
    bool ok = true;
    const QString dostwin = testkit::Built(DOSTWIN_EXE);
    const QString diff = QStringLiteral("/usr/bin/diff");
    struct S {
        const char* what;
        Shape shape;
        double limit;
    };
    const S shapes[] = {{"1% edited", Shape::Scattered, 2.0},
                        {"5% block in the middle", Shape::Block, 6.0},
                        {"nothing in common", Shape::Nothing, 2.0}};
    constexpr int kLines = 200000;
    for (const S& s : shapes) {
        QString files[2][2];
        for (int z = 0; z < 2; ++z) {
            const int n = z == 0 ? kLines : 4 * kLines;
            files[z][0] = d + QStringLiteral("/a%1.nc").arg(z);
            files[z][1] = d + QStringLiteral("/b%1.nc").arg(z);
            makePair(files[z][0], files[z][1], n, n / 100, true, s.shape);
        }
        double peakOurs = 0, peakDiff = 0;
        auto ours = [&](int z) {
            return [&, z] {
                const bench::ProcessRun r = starter.Run({dostwin, QStringLiteral("--results"), d, files[z][0], files[z][1]});
                if (z == 0) peakOurs = std::max(peakOurs, r.peakKb);
                return r.cpuMs;
            };
        };
        auto gnu = [&] {
            const bench::ProcessRun r = starter.Run({diff, files[0][0], files[0][1]}, {}, d + QStringLiteral("/diff.out"), 1);
            peakDiff = std::max(peakDiff, r.peakKb);
            return r.cpuMs;
        };
        const std::vector<double> t = bench::TakeTurns({ours(0), gnu, ours(1)}, 5);
        const QByteArray name = QByteArray(s.what);
        ok = bench::Report(("200,000 lines, " + name + ", vs diff").constData(), {t[0], t[1]}, s.limit) && ok;
        ok = bench::Report(("800,000 vs 200,000 lines, " + name).constData(), {t[2], t[0]}, 4.5) && ok;
        ok = bench::Report(("peak memory, " + name + ", vs diff").constData(), {peakOurs, peakDiff}, 3.0, "KB") && ok;
        for (auto& z : files)
            for (const QString& f : z) QFile::remove(f);
    }
    {
        const QString a = d + QStringLiteral("/a.nc"), b = d + QStringLiteral("/b.nc");
        makePair(a, b, 200000, 2000);
        const CompareResult r = CompareTexts(DecodeText(readAll(a)), DecodeText(readAll(b)), CompareOptions());
        QString plain[2];
        for (int p = 0; p < 2; ++p) {
            QStringList rows;
            for (size_t i = 0; i < r.pane[p].rows.size(); ++i) rows << r.pane[p].RowText(i).toString();
            plain[p] = rows.join(u'\n');
        }
        ui::RichTextBox panes[2] = {{nullptr, QStringLiteral("Text1")}, {nullptr, QStringLiteral("Text2")}};
        QPlainTextEdit plainPanes[2];
        const bench::Paired t = bench::PairedMedianMs(
            [&] {
                for (int p = 0; p < 2; ++p) {
                    const Pane& pane = r.pane[p];
                    panes[p].SetRows(
                        int(pane.rows.size()), [&](int i) { return pane.RowText(size_t(i)); },
                        [&](int i) { return pane.rows[size_t(i)].colour ? QColor(0, 0, 255) : QColor(0, 0, 0); });
                }
            },
            [&] {
                for (int p = 0; p < 2; ++p) plainPanes[p].setPlainText(plain[p]);
            },
            3);
        ok = bench::Report("fill both panes, 200,000 rows", t, 3.0) && ok;
        // Navigation and scrolling: a row far down costs what a row near the top does.
        const bench::Paired s = bench::PairedMedianMs(
            [&] {
                panes[0].SetCaretRow(190000);
                panes[0].SetTopRow(190000);
            },
            [&] {
                panes[0].SetCaretRow(10);
                panes[0].SetTopRow(10);
            },
            51);
        ok = bench::Report("caret and top row: row 190,000 against row 10", s, 3.0) && ok;
    }
    return ok ? 0 : 1;
}
