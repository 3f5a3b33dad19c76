// 1,000 value reads through reg::GetValue (the path the suite's programs
// take: each call checks the registry file, then looks the value up) of a
// 500-key registry against one read and parse of that file: at most three
// times its time. Both sides run alternately.
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "bench/BenchSettings.h"
#include "bench/BenchTiming.h"
#include "platform/registry/Registry.h"

int main() {
    QTemporaryDir dir;
    bench::UseOwnPlatformSettings(dir.path());

    // 500 machine keys with a few typed values each, as an installation holds them
    reg::Hive h;
    for (int k = 0; k < 500; ++k) {
        const QString key = QStringLiteral("SOFTWARE\\Shop\\Machines\\M%1").arg(k, 3, 10, QLatin1Char('0'));
        h.SetValue(reg::Root::LocalMachine, key, QStringLiteral("Name"), reg::StringValue(QStringLiteral("Machine %1").arg(k)));
        h.SetValue(reg::Root::LocalMachine, key, QStringLiteral("Path"),
                   reg::StringValue(QStringLiteral("D:\\Nc\\M%1").arg(k), reg::REG_EXPAND_SZ));
        h.SetValue(reg::Root::LocalMachine, key, QStringLiteral("Port"), reg::DwordValue(1000 + k));
        h.SetValue(reg::Root::LocalMachine, key, QStringLiteral("Flags"), reg::BinaryValue(QByteArray(16, char(k))));
    }
    reg::SaveRegistry(h);
    const QString file = reg::RegistryFile();
    QThread::msleep(200); // past the moment in which a changed file is not kept

    QStringList keys;
    for (int k = 0; k < 500; ++k) keys << QStringLiteral("SOFTWARE\\Shop\\Machines\\M%1").arg(k, 3, 10, QLatin1Char('0'));
    const QString names[] = {QStringLiteral("Name"), QStringLiteral("Path"), QStringLiteral("Port"), QStringLiteral("Flags")};
    int found = 0;
    auto reads = [&] {
        for (int i = 0; i < 1000; ++i)
            found += reg::GetValue(reg::Root::LocalMachine, keys[(i * 7) % 500], names[i % 4]).has_value();
    };
    int parsed = 0;
    auto parse = [&] { parsed += reg::Hive::Load(file).KeyExists(reg::Root::LocalMachine, keys[499]); };
    for (int i = 0; i < 3; ++i) {
        reads();
        parse();
    }
    found = parsed = 0;
    const bench::Paired t = bench::PairedMedianMs(reads, parse, 31);
    const bool ok = bench::Report("1,000 GetValue vs one parse, 500 keys", t, 3.0);
    if (found != 31 * 1000 || parsed != 31) {
        std::printf("registry: values missing (%d of %d)\n", found, 31 * 1000);
        return 1;
    }
    return ok ? 0 : 1;
}
