// Dostwin's comparison against GNU diff on the same generated NC programs,
// and the filling of both panes against a plain setPlainText.
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "bench/BenchTiming.h"
#include "compare/CompareEngine.h"
#include "compare/Settings.h"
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

// Two programs of n lines; `edits` lines of the second changed, added or removed.
void makePair(const QString& a, const QString& b, int n, int edits, bool common = true) {
    QRandomGenerator r(n + edits);
    QStringList la, lb;
    for (int i = 0; i < n; ++i) la << ncLine(i, r);
    if (!common) {
        for (int i = 0; i < n; ++i) lb << QStringLiteral("M%1 S%2").arg(i).arg(r.bounded(100000));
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

// What --results does after the settings: read, compare, write both result files.
void ours(const QString& a, const QString& b, const QString& dir) {
    const CompareResult r = CompareTexts(DecodeText(readAll(a)), DecodeText(readAll(b)), CompareOptions());
    for (int p = 0; p < 2; ++p)
        WriteFileReplacing(dir + QStringLiteral("/dostwin_%1.txt").arg(p + 1),
                           [&](const auto& sink) { return WriteRtfResult(r.pane[p], FontOptions(), sink); });
}

void gnuDiff(const QString& a, const QString& b, const QString& out) {
    QProcess p;
    p.setStandardOutputFile(out);
    p.start(QStringLiteral("diff"), {a, b});
    p.waitForFinished(-1);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString d = tmp.path();
    bool ok = true;
    struct S {
        const char* what;
        int n, edits;
    };
    const S sizes[] = {{"200,000 lines, 1% edited", 200000, 2000}, {"100,000 lines, 50 edited", 100000, 50}};
    for (const S& s : sizes) {
        const QString a = d + QStringLiteral("/a.nc"), b = d + QStringLiteral("/b.nc");
        makePair(a, b, s.n, s.edits);
        const bench::Paired t =
            bench::PairedMedianMs([&] { ours(a, b, d); }, [&] { gnuDiff(a, b, d + QStringLiteral("/out")); }, 5);
        ok = bench::Report(s.what, t, 1.0) && ok;
    }
    // Twice the lines, at most 2.3 times the time; also without a common line.
    for (bool common : {true, false}) {
        const int n = common ? 100000 : 25000;
        const QString a = d + QStringLiteral("/a.nc"), b = d + QStringLiteral("/b.nc");
        const QString a2 = d + QStringLiteral("/a2.nc"), b2 = d + QStringLiteral("/b2.nc");
        makePair(a, b, n, n / 100, common);
        makePair(a2, b2, 2 * n, 2 * n / 100, common);
        const bench::Paired t = bench::PairedMedianMs([&] { ours(a2, b2, d); }, [&] { ours(a, b, d); }, 5);
        ok = bench::Report(common ? "twice the lines (1% edited)" : "twice the lines (no common line, 50,000)", t, 2.3) && ok;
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
