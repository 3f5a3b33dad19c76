// Filling the data grid with 100,000 lines of six fields through AddItem
// with redraw off, against a plain QStandardItemModel filled with the same
// values; then every CellValue read back by bookmark. The grid may take at
// most three times the model's time, and reading must grow linearly.
#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QStringList>
#include <cstdio>
#include <vector>

#include "bench/BenchTiming.h"
#include "platform/ui/Form.h"
#include "platform/ui/Grid.h"

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 6;

QStringList makeLines(int n) {
    QStringList lines;
    lines.reserve(n);
    for (int i = 0; i < n; ++i)
        lines << QStringLiteral("A%1\tProgram %1\tD:\\Jobs\\A%1.nc\t%2\tMachine %3\t0").arg(i).arg(i * 7 % 1000).arg(i % 12);
    return lines;
}

double fillModel(const QStringList& lines) {
    QElapsedTimer t;
    t.start();
    QStandardItemModel model(0, kCols);
    for (const QString& line : lines) {
        const QStringList f = line.split(QLatin1Char('\t'));
        QList<QStandardItem*> row;
        row.reserve(kCols);
        for (const QString& v : f) row << new QStandardItem(v);
        model.appendRow(row);
    }
    return t.nsecsElapsed() / 1e6;
}

double fillGrid(ui::SSDBGrid& grid, const QStringList& lines) {
    QElapsedTimer t;
    t.start();
    grid.SetRedraw(false);
    grid.RemoveAll();
    for (const QString& line : lines) grid.AddItem(line);
    grid.SetRedraw(true);
    return t.nsecsElapsed() / 1e6;
}

double readAll(ui::SSDBGrid& grid, qint64* checksum) {
    QElapsedTimer t;
    t.start();
    qint64 sum = 0;
    for (int c = 0; c < kCols; ++c) {
        ui::Column& col = grid.Columns().Item(c);
        for (int r = 0; r < grid.Rows(); ++r) sum += col.CellValue(grid.AddItemBookmark(r)).ToString().size();
    }
    *checksum = sum;
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList lines = makeLines(kRows);
    ui::Form form(QStringLiteral("frmBench"));
    ui::SSDBGrid grid(&form, QStringLiteral("SSDBGrid1"));
    for (int c = 0; c < kCols; ++c) grid.Columns().Add().SetName(QStringLiteral("C%1").arg(c));
    form.resize(800, 600);
    grid.resize(800, 600);
    form.show();

    // Both in turns, so a busy machine does not decide the ratio.
    const std::vector<double> fills =
        bench::TakeTurns({[&] { return fillModel(lines); }, [&] { return fillGrid(grid, lines); }}, 3);
    const double model = fills[0], filled = fills[1];
    const double ratio = filled / model;
    std::printf("QStandardItemModel fill: %.1f ms\nSSDBGrid AddItem fill:   %.1f ms\nratio: %.2f (limit 3.00)\n", model, filled,
                ratio);

    // Linear reading: the full grid against a tenth of it, per row.
    qint64 sumFull = 0, sumTenth = 0;
    ui::SSDBGrid small(&form, QStringLiteral("SSDBGrid2"));
    for (int c = 0; c < kCols; ++c) small.Columns().Add().SetName(QStringLiteral("C%1").arg(c));
    fillGrid(small, lines.mid(0, kRows / 10));
    const std::vector<double> reads =
        bench::TakeTurns({[&] { return readAll(grid, &sumFull); }, [&] { return readAll(small, &sumTenth); }}, 3);
    const double full = reads[0], tenth = reads[1];
    const double perRowFull = full / kRows, perRowTenth = tenth / (kRows / 10);
    const double growth = perRowFull / std::max(perRowTenth, 1e-9);
    std::printf("CellValue read: %d rows %.1f ms, %d rows %.1f ms, per-row growth %.2f (limit 3.00)\n", kRows, full, kRows / 10,
                tenth, growth);
    bool ok = ratio <= 3.0 && growth <= 3.0 && sumFull > 0 && sumTenth > 0;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
