// The ERP exchange import's coupling window opened on an exchange folder of
// 5,000 order folders, one order folder of 50 files listed, against the
// plain work in this process: the exchange folder's folders and the order
// folder's files read (readdir), each list sorted without regard to case and
// put into a combo box, alternately in one run, in processor time: at most
// 18x (about 11-13x: the window's own making weighs most; twice its cost
// would not pass). 20,000 order folders take at most 4.5 times the time of
// 5,000, timed in the same turns.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "addins/erpexchange/IFace.h"
#include "addins/erpexchange/frmKestrova.h"
#include "bench/BenchTiming.h"
#include "lib/mdlProperties.h"
#include "platform/ui/Controls.h"

namespace {

constexpr double kMaxRatio = 18.0;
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

// The entries of a host folder of one kind (folders or files), sorted
// without regard to case.
QStringList entries(const QByteArray& dir, bool folders) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.constData())) {
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2]))) continue;
            bool isDir = e->d_type == DT_DIR;
            if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
                struct stat st;
                isDir = ::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            if (isDir == folders) names.emplace_back(e->d_name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    QStringList out;
    out.reserve(qsizetype(names.size()));
    for (const std::string& n : names) out << QString::fromStdString(n);
    return out;
}

int plainListing(const QString& root, QComboBox* orders, QComboBox* files) {
    orders->clear();
    files->clear();
    orders->addItems(entries(QFile::encodeName(root), true));
    files->addItems(entries(QFile::encodeName(root + QStringLiteral("/O00017")), false));
    return orders->count() + files->count();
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

    int seen = 0, plain = 0;
    QComboBox orders, files;
    const std::vector<double> m = bench::TakeTurns(
        {[&] { return bench::CpuMs([&] { seen = openAndList(docs, QStringLiteral("D:\\Ex5")); }); },
         [&] { return bench::CpuMs([&] { plain = plainListing(d + QStringLiteral("/Ex5"), &orders, &files); }); },
         [&] { return bench::CpuMs([&] { openAndList(docs, QStringLiteral("D:\\Ex20")); }); }},
        kRuns);
    if (seen != 5000 + 49 || plain != 5000 + 50) {
        std::printf("listed %d and %d entries, expected %d and %d\n", seen, plain, 5000 + 49, 5000 + 50);
        return 1;
    }
    const bench::Paired five{m[0], m[1]};
    const bench::Paired growth{m[2], five.ours};
    bool ok = bench::Report("coupling window, 5,000 orders + 50 files", five, kMaxRatio);
    ok = bench::Report("20,000 orders against 5,000", growth, kMaxGrowth) && ok;
    return ok ? 0 : 1;
}
