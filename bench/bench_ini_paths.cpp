// Reading one key of INI files of 1,000, 4,000 and 16,000 keys with ReadIni
// (the path the suite's programs take: suite path to host path, then the
// profile read) against a plain open/fstat/read/close of the whole file: at
// most 1.5 times its time at every size. The key is the last one of the last
// section, so the whole file is looked through. Both sides run alternately,
// on files older than the moments in which the reader does not keep a file
// (an in-place change could hide behind the file system's clock there): a
// settings file is read long after it was written.
// Also times splitting 100,000 paths.
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/BenchSettings.h"
#include "bench/BenchTiming.h"
#include "lib/clsFso.h"
#include "lib/mdlIniFile.h"

namespace {

constexpr double kMaxRatio = 1.5;
constexpr int kBatch = 20; // calls per timed sample: one read of a small file is a few microseconds

QByteArray makeIni(int keys) {
    QByteArray text = "; settings\r\n";
    const int sections = 10, per = keys / sections;
    for (int s = 0; s < sections; ++s) {
        text += "[Section" + QByteArray::number(s) + "]\r\n";
        for (int k = s * per; k < (s + 1) * per; ++k)
            text += "Key" + QByteArray::number(k).rightJustified(5, '0') + " = value number " + QByteArray::number(k) +
                    " of the settings file\r\n";
        text += "\r\n";
    }
    return text;
}

// What a competent programmer writes to get a file's bytes.
size_t plainRead(const char* name) {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    ::fstat(fd, &st);
    std::unique_ptr<char[]> buf(new char[static_cast<size_t>(st.st_size) + 1]);
    size_t got = 0;
    for (ssize_t n; (n = ::read(fd, buf.get() + got, static_cast<size_t>(st.st_size) + 1 - got)) > 0;) got += size_t(n);
    ::close(fd);
    return got;
}

} // namespace

int main() {
    QTemporaryDir dir;
    bench::UseOwnPlatformSettings(dir.path());

    bool ok = true;
    for (int keys : {1000, 4000, 16000}) {
        const QString file = dir.filePath(QStringLiteral("settings%1.ini").arg(keys));
        const QByteArray text = makeIni(keys);
        {
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write(text);
        }
        // Past the window in which a changed file is read afresh each time.
        QThread::msleep(150);
        const QByteArray name = QFile::encodeName(file);
        const QString key = QStringLiteral("Key%1").arg(keys - 1, 5, 10, QLatin1Char('0'));
        bool found = true;
        size_t bytes = 0;
        auto ours = [&] {
            for (int i = 0; i < kBatch; ++i) found &= !mdlIniFile::ReadIni(file, QStringLiteral("Section9"), key).isEmpty();
        };
        auto base = [&] {
            for (int i = 0; i < kBatch; ++i) bytes += plainRead(name.constData());
        };
        for (int i = 0; i < 20; ++i) { // warm the page cache and the code
            ours();
            base();
        }
        const bench::Paired t = bench::PairedMedianMs(ours, base, 301);
        char what[64];
        std::snprintf(what, sizeof what, "ReadIni one key, %d keys (%lld bytes)", keys, static_cast<long long>(text.size()));
        ok &= bench::Report(what, {t.ours * 1000 / kBatch, t.base * 1000 / kBatch}, kMaxRatio, "us");
        if (!found || bytes == 0) {
            std::printf("ini_paths: the key was not found or the file not read\n");
            ok = false;
        }
    }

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
    qsizetype total = 0;
    const double split = bench::MedianMs(
        [&] {
            for (const QString& p : paths)
                total += fso.GetDriveName(p).size() + fso.GetParentFolderName(p).size() + fso.GetBaseName(p).size() +
                         fso.GetExtensionName(p).size() + fso.GetFileName(p).size();
        },
        5);
    std::printf("ini_paths: 100,000 paths split in %.1f ms (%lld characters)\n", split, static_cast<long long>(total));
    return ok ? 0 : 1;
}
