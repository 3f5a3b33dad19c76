// Reading one key of a 1,000-key INI file against reading the whole file
// once with a plain buffered read, and splitting 100,000 paths. Nothing is
// cached by the suite's INI and path procedures, so one key read must cost
// no more than twice the plain read.
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "lib/clsFso.h"
#include "lib/mdlIniFile.h"

namespace {

QString g_file;
constexpr double kMaxRatio = 2.0;

void BM_PlainBufferedRead(benchmark::State& state) {
    const std::string name = g_file.toStdString();
    for (auto _ : state) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        std::string s = all.str();
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_PlainBufferedRead);

void BM_ReadIniOneKey(benchmark::State& state) {
    // The last key of the last section: the whole file is scanned.
    for (auto _ : state) {
        QString v = mdlIniFile::ReadIni(g_file, QStringLiteral("Section9"), QStringLiteral("Key0999"));
        if (v.isEmpty()) state.SkipWithError("key not found");
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ReadIniOneKey);

void BM_Split100kPaths(benchmark::State& state) {
    QStringList paths;
    for (int i = 0; i < 100000; ++i) {
        switch (i % 4) {
        case 0: paths << QStringLiteral("D:\\Jobs\\Order%1\\Nc\\A%1.b.nc").arg(i); break;
        case 1: paths << QStringLiteral("\\\\Server\\Share\\Jobs\\A%1.nc").arg(i); break;
        case 2: paths << QStringLiteral("/srv/nc/Jobs/A%1.nc").arg(i); break;
        default: paths << QStringLiteral("A%1.nc").arg(i); break;
        }
    }
    clsFso fso;
    for (auto _ : state) {
        qsizetype total = 0;
        for (const QString& p : paths) {
            total += fso.GetDriveName(p).size() + fso.GetParentFolderName(p).size() + fso.GetBaseName(p).size() +
                     fso.GetExtensionName(p).size() + fso.GetFileName(p).size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * paths.size());
}
BENCHMARK(BM_Split100kPaths)->Unit(benchmark::kMillisecond);

class Collect : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns; // per-iteration real time in ns
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.iterations > 0) ns[r.benchmark_name()] = r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir;
    // Platform settings of their own, so the machine's do not count.
    const QString platform = dir.filePath(QStringLiteral("platform.ini"));
    std::FILE* pf = std::fopen(platform.toLocal8Bit().constData(), "wb");
    std::fputs("[Drives]\r\n", pf);
    std::fclose(pf);
    qputenv("NCSUITE_PLATFORM", platform.toLocal8Bit());

    g_file = dir.filePath(QStringLiteral("settings.ini"));
    QByteArray text = "; 1,000 keys in 10 sections\r\n";
    for (int s = 0; s < 10; ++s) {
        text += "[Section" + QByteArray::number(s) + "]\r\n";
        for (int k = s * 100; k < s * 100 + 100; ++k)
            text += "Key" + QByteArray::number(k).rightJustified(4, '0') + " = value number " + QByteArray::number(k) +
                    " of the settings file\r\n";
        text += "\r\n";
    }
    std::FILE* f = std::fopen(g_file.toLocal8Bit().constData(), "wb");
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), f);
    std::fclose(f);

    benchmark::Initialize(&argc, argv);
    Collect rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    benchmark::Shutdown();

    const double plain = rep.ns["BM_PlainBufferedRead"];
    const double one = rep.ns["BM_ReadIniOneKey"];
    if (plain <= 0 || one <= 0) {
        std::printf("ini_paths: a benchmark did not run\n");
        return 2;
    }
    const double ratio = one / plain;
    std::printf("ini_paths: one key %.0f ns, whole file %.0f ns (%lld bytes), ratio %.2f (required <= %.1f)\n", one, plain,
                static_cast<long long>(text.size()), ratio, kMaxRatio);
    if (rep.ns.count("BM_Split100kPaths"))
        std::printf("ini_paths: 100,000 paths split in %.1f ms\n", rep.ns["BM_Split100kPaths"] / 1e6);
    return ratio <= kMaxRatio ? 0 : 1;
}
