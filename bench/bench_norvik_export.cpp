// Norvik's DbExport of one job with 1,000 selected NC files of 64 KB into a
// current-schema target against `cp` of the same files into the same folder,
// side by side: at most 2x; 100 and 1,000 files grow linearly (the time of
// 1,000 at most 11x the time of 100), all three timed in turns.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "addins/export/DbExport.h"
#include "addins/export/mdlMain.h"
#include "bench/BenchTiming.h"
#include "host/HostData.h"
#include "host/jobdb.h"
#include "lib/IFace.h"
#include "lib/mdlProperties.h"
#include "platform/dao/Dao.h"
#include "platform/rt/Prompter.h"

namespace {

// Creates the parent folders first, so a file can be written into a folder that does not exist
// yet; if the open fails, nothing is written and nothing is reported.
void write(const QString& file, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// The selection of one job's NC files as the manager hands it over, and their host paths for `cp`.
struct Selection {
    int files = 0;
    QStringList host;
    rt::Variant sel;
};

Selection prepare(const QString& root, int files) {
    Selection s;
    s.files = files;
    const QString src = root + QStringLiteral("/D/src%1").arg(files);
    QStringList suite;
    const QByteArray body(64 * 1024, 'X');
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("P%1.nc").arg(i, 5, 10, QLatin1Char('0'));
        write(src + u'/' + name, body);
        suite << QStringLiteral("D:\\src%1\\").arg(files) + name;
        s.host << src + u'/' + name;
    }
    s.sel = rt::Variant(rt::ObjectPtr(host::MakeSelFiles(suite)));
    return s;
}

// Captures the selection by reference, so it must outlive the returned function, as `small` and
// `big` in main do. Emptying the target before each turn keeps the files of an earlier turn,
// export or copy, out of this one. Setting CSelFiles before the timer starts keeps that setup out
// of the measured time.
std::function<double()> exportOf(const Selection& s, const QString& target, const QString& dest) {
    return [&s, target, dest] {
        QDir(target).removeRecursively();
        addin::AddInState().CSelFiles = s.sel;
        const double ms = bench::Ms([&] {
            // Machine C0 is the one main inserts into current.mdb, with NcDirectory D:\cur\nc. The
            // count below expects the files in `dest`, which is that folder plus 1/K.
            if (!Norvik::mdlExport::DbExport(QStringLiteral("D:\\Export\\current.mdb"), QStringLiteral("K"), QStringLiteral("C0"),
                                             QStringLiteral("1"), QString(), true, false, QString(), QString()))
                std::printf("DbExport failed\n");
        });
        // Counted after the timer stops, so the check costs nothing in the result. A wrong count
        // is only printed and does not change the exit code.
        const qsizetype sent = QDir(dest).entryList(QDir::Files).size();
        if (sent != s.files) std::printf("DbExport sent %lld files\n", static_cast<long long>(sent));
        return ms;
    };
}

std::function<double()> copyOf(const Selection& s, const QString& target, const QString& dest) {
    return [&s, target, dest] {
        // `cp` needs its destination folder to exist, so it is made again after the removal. All
        // host paths go to one `cp` process, with `dest` last. QProcess::execute blocks until `cp`
        // ends, so the time includes starting the process.
        QDir(target).removeRecursively();
        QDir().mkpath(dest);
        QStringList args = s.host;
        args << dest;
        return bench::Ms([&] { QProcess::execute(QStringLiteral("cp"), args); });
    };
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid()) return 2;
    const QString root = tmp.path();
    write(root + QStringLiteral("/platform.ini"),
          QStringLiteral("[Drives]\r\nD=%1/D\r\n[Folders]\r\nCommonDocuments=D:\\Docs\r\n").arg(root).toUtf8());
    qputenv("NCSUITE_PLATFORM", QFile::encodeName(root + QStringLiteral("/platform.ini")));
    rt::SetPrompter(std::make_shared<rt::ConsolePrompter>());
    mdlProperties::SetExeNameOverride(QStringLiteral("Norvik"));
    mdlProperties::SetAddInPathOverride(QStringLiteral("D:\\Apps\\AddIns\\Norvik"));
    write(root + QStringLiteral("/D/cfg/Marbrin.ini"),
          "[MARBRIN]\r\nDbName=D:\\db\\jobs.mdb\r\nDbNameCurrent=D:\\db\\jobs.mdb\r\nOpenRecordsetOptions=0\r\n"
          "UserId=bench\r\nCountry=044\r\n");
    mdlProperties::SetHostIniFile(QStringLiteral("D:\\cfg\\Marbrin.ini"));
    QDir().mkpath(root + QStringLiteral("/D/db"));
    QDir().mkpath(root + QStringLiteral("/D/Export"));
    host::CreateJobDatabase(root + QStringLiteral("/D/db/jobs.mdb"));
    host::CreateJobDatabase(root + QStringLiteral("/D/Export/current.mdb"));
    {
        auto db = dao::DBEngine().OpenDatabase(QStringLiteral("D:\\db\\jobs.mdb"));
        db->Execute(
            QStringLiteral("INSERT INTO MACHINE (Machine, DirectoryType, TorvoDirectory, NcDirectory) VALUES "
                           "('M1', 0, 'D:\\jobs', 'D:\\nc')"));
        db->Execute(
            QStringLiteral("INSERT INTO NCDATA (Filename, Machine, ProgramNumber, Material) VALUES ('J', 'M1', "
                           "'P-J', 'S235')"));
        db->Close();
        db = dao::DBEngine().OpenDatabase(QStringLiteral("D:\\Export\\current.mdb"));
        db->Execute(
            QStringLiteral("INSERT INTO MACHINE (Machine, DirectoryType, TorvoDirectory, NcDirectory, "
                           "TorvoFileExtension, NcFileExtension, DatFileExtension) VALUES ('C0', 0, 'D:\\cur\\jobs', "
                           "'D:\\cur\\nc', 'job', 'nc', 'dat')"));
        db->Close();
    }
    addin::AddInState().IniFile = QStringLiteral("D:\\cfg\\Marbrin.ini");
    addin::AddInState().FileName = QStringLiteral("J");
    // This path lies under D:\Docs, the CommonDocuments folder set above.
    Norvik::Values().settingsFile = QStringLiteral("D:\\Docs\\Marbrin\\AddIns\\Norvik\\Norvik.ini");

    const Selection small = prepare(root, 100);
    const Selection big = prepare(root, 1000);
    const QString target = root + QStringLiteral("/D/cur/nc");
    const QString dest = target + QStringLiteral("/1/K"); // machine set 1
    const std::vector<double> m =
        bench::TakeTurns({exportOf(big, target, dest), copyOf(big, target, dest), exportOf(small, target, dest)}, 7);
    bool ok = bench::Report("DbExport of 1,000 NC files vs cp", {m[0], m[1]}, 2.0);
    // Ten times the files grows a linear cost about 10x, so 11 leaves 10% of room.
    ok = bench::Report("DbExport 1,000 vs 100 files", {m[0], m[2]}, 11.0) && ok;
    return ok ? 0 : 1;
}
