// The ERP exchange import's coupling window opened on an exchange folder of
// 5,000 order folders, one order folder of 50 files listed, against
// `find <folder> -mindepth 1 -maxdepth 1 -type d | sort -f` plus the same
// listing of the order folder's files, alternately in one run: at most three
// times. 20,000 order folders take at most 4.5 times the time of 5,000, timed
// in the same turns.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "addins/erpexchange/IFace.h"
#include "addins/erpexchange/frmKestrova.h"
#include "bench/BenchTiming.h"
#include "lib/mdlProperties.h"
#include "platform/ui/Controls.h"

namespace {

constexpr double kMaxRatio = 3.0;
constexpr double kMaxGrowth = 4.5;
constexpr int kRuns = 9;

void touch(const QString& path, const QByteArray& text = {}) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(text);
}

// <root>/O00000 ... with the order O00017 holding its A-file and 49 data files.
void makeExchange(const QString& root, int orders) {
    for (int i = 0; i < orders; ++i) QDir().mkpath(QStringLiteral("%1/O%2").arg(root).arg(i, 5, 10, QLatin1Char('0')));
    const QString order = root + QStringLiteral("/O00017");
    touch(order + QStringLiteral("/O00017.000"), "[Head]\r\nMaterial=S235\r\n");
    for (int f = 0; f < 49; ++f) touch(QStringLiteral("%1/Part%2.txt").arg(order).arg(f), "[Part]\r\n");
}

void settings(const QString& docs, const QString& exchange) {
    QDir().mkpath(docs + QStringLiteral("/Marbrin/AddIns/Bellek"));
    touch(docs + QStringLiteral("/Marbrin/AddIns/Bellek/Bellek.ini"),
          QStringLiteral("[ErpExchange]\r\nPath=%1\r\n\r\n[frmKestrova]\r\nView=1\r\n").arg(exchange).toLatin1());
}

int openAndList(const QString& docs, const QString& exchange) {
    settings(docs, exchange);
    Bellek::frmKestrova k;
    k.ShowModeless();
    k.Combo1->SetText(QStringLiteral("O00017"));
    const int n = k.Combo1->count() + k.Combo2->count();
    k.Unload();
    return n;
}

double findBoth(const QString& root) {
    return bench::Ms([&] {
        QProcess p;
        p.start(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("find '%1' -mindepth 1 -maxdepth 1 -type d | sort -f; "
                                                      "find '%1/O00017' -mindepth 1 -maxdepth 1 -type f | sort -f")
                                           .arg(root)});
        p.waitForFinished(-1);
        p.readAllStandardOutput();
    });
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid()) return 2;
    const QString d = tmp.filePath(QStringLiteral("d"));
    QDir().mkpath(d + QStringLiteral("/Docs"));
    touch(tmp.filePath(QStringLiteral("platform.ini")),
          QStringLiteral("[Drives]\r\nD=%1\r\n\r\n[Folders]\r\nCommonDocuments=D:\\Docs\r\n").arg(d).toUtf8());
    qputenv("NCSUITE_PLATFORM", QFile::encodeName(tmp.filePath(QStringLiteral("platform.ini"))));
    mdlProperties::SetExeNameOverride(QStringLiteral("Bellek"));
    mdlProperties::SetAddInPathOverride(QStringLiteral("D:\\Apps\\Marbrin\\AddIns\\Bellek"));
    Bellek::UseAddInOptions();
    makeExchange(d + QStringLiteral("/Ex5"), 5000);
    makeExchange(d + QStringLiteral("/Ex20"), 20000);
    const QString docs = d + QStringLiteral("/Docs");

    int seen = 0;
    const std::vector<double> m =
        bench::TakeTurns({[&] { return bench::Ms([&] { seen = openAndList(docs, QStringLiteral("D:\\Ex5")); }); },
                          [&] { return findBoth(d + QStringLiteral("/Ex5")); },
                          [&] { return bench::Ms([&] { openAndList(docs, QStringLiteral("D:\\Ex20")); }); }},
                         kRuns);
    if (seen != 5000 + 49) {
        std::printf("listed %d entries, expected %d\n", seen, 5000 + 49);
        return 1;
    }
    const bench::Paired five{m[0], m[1]};
    const bench::Paired growth{m[2], five.ours};
    bool ok = bench::Report("coupling window, 5,000 orders + 50 files", five, kMaxRatio);
    ok = bench::Report("20,000 orders against 5,000", growth, kMaxGrowth) && ok;
    return ok ? 0 : 1;
}
