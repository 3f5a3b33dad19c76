// Yorvane's Export of a job of 1,000 NC files (32 KB each, Rename set) into an
// empty destination against `cp -p` of the same files: at most 2x its time;
// 2,000 files at most 2.2x the time of 1,000 (nothing grows with the square).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/BenchTiming.h"
#include "dnc/Yorvane/YorvaneMain.h"
#include "dnc/Yorvane/frmMain.h"
#include "host/jobdb.h"
#include "lib/clsResStrs.h"
#include "lib/mdlProperties.h"
#include "platform/dao/Dao.h"
#include "platform/rt/Prompter.h"

namespace {

void write(const QString& file, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

struct Run {
    double ours, base;
};

Run measure(const QString& root, int files, int runs) {
    const QString job = QStringLiteral("J%1").arg(files);
    const QString src = root + QStringLiteral("/D/NC/") + job;
    QByteArray body(32 * 1024 - 40, 'X');
    // the job's own NC file is one of them
    for (int i = 0; i < files; ++i)
        write(i == 0 ? QStringLiteral("%1/%2.nc").arg(src, job) : QStringLiteral("%1/P%2.nc").arg(src).arg(i, 5, 10, QChar(u'0')),
              QStringLiteral("O%1 (PART)\r\n").arg(i + 1).toLatin1() + body);
    auto db = dao::DBEngine().OpenDatabase(QStringLiteral("D:\\Jobs.mdb"));
    db->Execute(QStringLiteral("INSERT INTO NCDATA (Filename, Machine) VALUES (?, 'BM')"), {job});
    db->Close();
    yorvane::Program().switches = {{QStringLiteral("fn"), job}};
    yorvane::frmMain form;
    form.Load();
    int n = 0;
    QString dest;
    auto fresh = [&] {
        dest = root + QStringLiteral("/D/Dest");
        QDir(dest).removeRecursively();
        QDir().mkpath(dest);
        ++n;
    };
    std::vector<double> a, b;
    for (int r = 0; r < runs; ++r) {
        fresh();
        a.push_back(bench::Ms([&] {
            if (!form.Export()) std::printf("Export failed\n");
        }));
        if (QDir(dest).entryList(QDir::Files).size() != files)
            std::printf("Export sent %lld files\n", static_cast<long long>(QDir(dest).entryList(QDir::Files).size()));
        fresh();
        QStringList args{QStringLiteral("-p")};
        for (const QString& f : QDir(src).entryList(QDir::Files)) args << src + u'/' + f;
        args << dest;
        b.push_back(bench::Ms([&] { QProcess::execute(QStringLiteral("cp"), args); }));
    }
    if (QDir(dest).entryList(QDir::Files).size() != files)
        std::printf("cp copied %lld files\n", static_cast<long long>(QDir(dest).entryList(QDir::Files).size()));
    return {bench::Median(a), bench::Median(b)};
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid()) return 2;
    const QString root = tmp.path();
    write(root + QStringLiteral("/platform.ini"),
          QStringLiteral("[Drives]\r\nD=%1/D\r\n[Folders]\r\nCommonDocuments=%1/Docs\r\n").arg(root).toUtf8());
    qputenv("NCSUITE_PLATFORM", QFile::encodeName(root + QStringLiteral("/platform.ini")));
    mdlProperties::SetExeNameOverride(QStringLiteral("Yorvane"));
    mdlProperties::SetAddInPathOverride(root + QStringLiteral("/bin/AddIns/Yorvane"));
    write(root + QStringLiteral("/Docs/bin/marbrin.cfg"), "[MARBRIN]\r\nDbNameCurrent=D:\\Jobs.mdb\r\nSubFolderCount=0\r\n");
    write(root + QStringLiteral("/Docs/bin/AddIns/Yorvane/Yorvane.txt"), "[T]\r\nDestination=D:\\Dest\r\nRename=1\r\n");
    QDir().mkpath(root + QStringLiteral("/D"));
    host::CreateJobDatabase(root + QStringLiteral("/D/Jobs.mdb"));
    {
        auto db = dao::DBEngine().OpenDatabase(QStringLiteral("D:\\Jobs.mdb"));
        db->Execute(
            QStringLiteral("INSERT INTO MACHINE (Machine, DirectoryType, TorvoDirectory, NcDirectory, NcFileExtension, "
                           "NCExportFileExtensions) VALUES ('BM', 1, 'D:\\JOBS', 'D:\\NC', 'nc', 'nc')"));
        db->Close();
    }
    yorvane::UseYorvaneForms();
    yorvane::Program().settingsFile = root + QStringLiteral("/Docs/bin/AddIns/Yorvane/Yorvane.ini");
    rt::SetPrompter(std::make_shared<rt::ConsolePrompter>());

    const Run one = measure(root, 1000, 5);
    const Run two = measure(root, 2000, 3);
    bool ok = bench::Report("Export 1,000 NC files vs cp -p", {one.ours, one.base}, 2.0);
    ok = bench::Report("Export 2,000 vs 1,000 files", {two.ours, one.ours}, 2.2) && ok;
    return ok ? 0 : 1;
}
