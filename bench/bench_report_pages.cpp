// Wistral's report of 2,000 matching records (summary page, 2,000 detail
// pages with the job's files, text report) against the raw peer, side by
// side in processor time: the same reads through the SQLite C API (the
// SELECT, per record the job and machine rows), the machine's two folders
// read once and each job's names looked up in them, and the same kind of
// bytes written with one buffered write per file: at most 3x. The jobs'
// files lie in their machine's folders, as a shop's do (every job of the
// machine shares one job folder and one NC folder): 8,000 records with
// their files at most 4.5x the time of 2,000, and 2,000 with their files at
// most 1.5x the same report over empty folders.
#include <dirent.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "addins/report/mdlReport.h"
#include "bench/BenchSettings.h"
#include "bench/BenchTiming.h"
#include "host/HostGrid.h"
#include "host/jobdb.h"
#include "lib/IFace.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPropertiesAddIn.h"
#include "platform/fs/HostPath.h"
#include "platform/dao/Dao.h"
#include "platform/rt/Prompter.h"

namespace {

void write(const QString& file, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

QByteArray cell(const QString& v) {
    QString t = v;
    t.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
    return t.isEmpty() ? QByteArray("&nbsp;") : t.toLatin1();
}

QString text(sqlite3_stmt* s, int c) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)), sqlite3_column_bytes(s, c));
}

// The names of a host folder, sorted: read once for the whole report.
std::vector<std::string> folderNames(const QString& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(QFile::encodeName(dir).constData())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The raw peer of one report into folder; the jobs' files lie in the host
// folders jobs and ncs.
void plainReport(const QString& db, const QString& folder, const QString& txtFile, const QString& jobs, const QString& ncs) {
    const std::vector<std::string> jobNames = folderNames(jobs), ncNames = folderNames(ncs);
    const QByteArray jobsDir = QFile::encodeName(jobs), ncsDir = QFile::encodeName(ncs);
    sqlite3* h = nullptr;
    sqlite3_open_v2(QFile::encodeName(db).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *list = nullptr, *job = nullptr, *machine = nullptr;
    sqlite3_prepare_v2(h, "SELECT * FROM NCDATA WHERE Machine = 'M1' ORDER BY Filename", -1, &list, nullptr);
    sqlite3_prepare_v2(h, "SELECT * FROM NCDATA WHERE Filename = ?", -1, &job, nullptr);
    sqlite3_prepare_v2(h, "SELECT * FROM MACHINE WHERE Machine = ?", -1, &machine, nullptr);
    QByteArray page = "<html>\r\n<head>\r\n<title>Machine='M1'</title>\r\n</head>\r\n<body>\r\n<table border=\"1\">\r\n";
    QByteArray txt = "\r\nMachine='M1'\r\n";
    while (sqlite3_step(list) == SQLITE_ROW) {
        const QString file = text(list, 0);
        const QByteArray detailName = folder.toUtf8() + "/Report_Jobs_" + file.toUtf8() + ".html";
        page += "<tr>\r\n<td><a href=\"file://" + detailName + "\">" + cell(file) + "</a></td>\r\n<td>" + cell(text(list, 2)) +
                "</td>\r\n<td>" + cell(text(list, 6)) + "</td>\r\n</tr>\r\n";
        txt += (file + QString(16, u' ')).left(16).toLatin1() + "|" + (text(list, 2) + QString(10, u' ')).left(10).toLatin1() +
               "|" + (text(list, 6) + QString(24, u' ')).left(24).toLatin1() + "\r\n";
        const QByteArray key = file.toUtf8();
        sqlite3_bind_text(job, 1, key.constData(), key.size(), SQLITE_STATIC);
        QByteArray detail =
            "<html>\r\n<head>\r\n<title>" + cell(file) + "</title>\r\n</head>\r\n<body>\r\n<table border=\"1\">\r\n";
        if (sqlite3_step(job) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(job); ++c)
                detail +=
                    "<tr><td>" + QByteArray(sqlite3_column_name(job, c)) + "</td><td>" + cell(text(job, c)) + "</td></tr>\r\n";
            const QByteArray m = text(job, 2).toUtf8();
            sqlite3_bind_text(machine, 1, m.constData(), m.size(), SQLITE_STATIC);
            if (sqlite3_step(machine) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(machine); ++c) detail += cell(text(machine, c));
            sqlite3_reset(machine);
        }
        sqlite3_reset(job);
        detail += "</table>\r\n";
        const std::string stem = key.toStdString() + '.';
        for (const auto& [names, dir] : {std::pair{&jobNames, &jobsDir}, std::pair{&ncNames, &ncsDir}})
            for (auto it = std::lower_bound(names->begin(), names->end(), stem);
                 it != names->end() && it->compare(0, stem.size(), stem) == 0; ++it)
                detail += "<a href=\"file://" + *dir + '/' + QByteArray::fromStdString(*it) + "\">" +
                          cell(QString::fromStdString(*it)) + "</a>\r\n<br>\r\n";
        detail += "</body>\r\n</html>\r\n";
        write(QString::fromUtf8(detailName), detail);
    }
    page += "</table>\r\n</body>\r\n</html>\r\n";
    write(folder + QStringLiteral("/Report.html"), page);
    write(txtFile, txt);
    sqlite3_finalize(list);
    sqlite3_finalize(job);
    sqlite3_finalize(machine);
    sqlite3_close(h);
}

// One size: its job database, the host's connection and grid on it, and
// its machine's two folders.
struct Size {
    int records = 0;
    bool files = false; // the folders hold each job's job and NC file
    QString hostDb, suiteDb, name;
    QString jobs, ncs; // host folders
    dao::DatabasePtr conn;
    std::shared_ptr<host::HostGrid> grid;
};

// The host's and the add-in's settings name the size's database.
void configure(const QString& root, const Size& z) {
    write(root + QStringLiteral("/D/Marbrin/Marbrin.ini"),
          QStringLiteral("[MARBRIN]\r\nDbName=%1\r\nDbNameCurrent=%1\r\nOpenRecordsetOptions=0\r\nUserId=bench\r\nCountry=044\r\n"
                         "\r\n[HostGrid]\r\nFilename=File;1;0\r\nMachine=Machine;1;1\r\nName=Name;1;2\r\n")
              .arg(z.suiteDb)
              .toLatin1());
    write(fs::HostPath(mdlProperties::GetIniFile()),
          QStringLiteral("[Config]\r\nWhereField=Filename\r\nOrderByField=Filename\r\nCaptionFormat=0\r\n\r\n[Filter]\r\n"
                         "$(Machine)='@(Machine)'\r\n\r\n[Databases]\r\nJobs=%1\r\n\r\n[Report]\r\nFilename=16;|\r\n"
                         "Machine=10;|\r\nName=24;\r\n")
              .arg(z.suiteDb)
              .toLatin1());
}

Size makeSize(const QString& root, int records, bool files) {
    Size z;
    z.records = records;
    z.files = files;
    z.name = QStringLiteral("%1%2").arg(records).arg(files ? "F" : "E");
    z.hostDb = root + QStringLiteral("/D/Marbrin/Jobs%1.mdb").arg(z.name);
    z.suiteDb = QStringLiteral("D:\\Marbrin\\Jobs%1.mdb").arg(z.name);
    z.jobs = root + QStringLiteral("/D/Shop%1/Jobs").arg(z.name);
    z.ncs = root + QStringLiteral("/D/Shop%1/Nc").arg(z.name);
    QDir().mkpath(QFileInfo(z.hostDb).absolutePath());
    QDir().mkpath(z.jobs);
    QDir().mkpath(z.ncs);
    for (int i = 0; files && i < records; ++i) {
        const QString job = QStringLiteral("J%1").arg(i, 6, 10, QLatin1Char('0'));
        write(z.jobs + u'/' + job + QStringLiteral(".job"), "job\r\n");
        write(z.ncs + u'/' + job + QStringLiteral(".nc"), "G00 X0\r\n");
    }
    host::CreateJobDatabase(z.hostDb);
    {
        auto db = dao::DBEngine().OpenDatabase(z.suiteDb);
        db->Execute(QStringLiteral("INSERT INTO MACHINE (Machine, TorvoDirectory, NcDirectory, DirectoryType, "
                                   "TorvoFileExtension, NcFileExtension) VALUES ('M1', 'D:\\Shop%1\\Jobs', "
                                   "'D:\\Shop%1\\Nc', 0, 'job', 'nc')")
                        .arg(z.name));
        dao::DBEngine().BeginTrans();
        for (int i = 0; i < records; ++i)
            db->Execute(QStringLiteral("INSERT INTO NCDATA (Filename, ProgramNumber, Machine, Name, Material, DataArchive, "
                                       "Released, DataType) VALUES (?, ?, 'M1', ?, 'S235', 0, 1, 0)"),
                        {QStringLiteral("J%1").arg(i, 6, 10, QLatin1Char('0')), QString::number(i),
                         QStringLiteral("Part <%1> & co").arg(i)});
        dao::DBEngine().CommitTrans();
        db->Close();
    }
    configure(root, z);
    z.conn = dao::DBEngine().OpenDatabase(z.suiteDb);
    z.grid = host::HostGrid::Open(z.conn, host::ReadGridLayout(QStringLiteral("D:\\Marbrin\\Marbrin.ini")));
    z.grid->SetBookmark(QStringLiteral("J000000"));
    QDir().mkpath(root + QStringLiteral("/D/Temp%1").arg(z.name));
    return z;
}

double ours(const QString& root, const Size& z) {
    configure(root, z);
    addin::AddInState().IniFile = QStringLiteral("D:\\Marbrin\\Marbrin.ini");
    addin::AddInState().SSDBGrid = rt::Variant(rt::ObjectPtr(z.grid));
    const QString temp = root + QStringLiteral("/D/Temp");
    // the pages this size wrote last time lie in the temp folder, as they do
    // for a user who reports the same records again
    const bench::PlacedFolder pages(root + QStringLiteral("/D/Temp%1").arg(z.name), temp);
    const double ms = bench::CpuMs([&] {
        if (Wistral::Report(Wistral::ModeReport) != 1) std::printf("Report failed\n");
    });
    if (QDir(temp).entryList(QDir::Files).size() != z.records + 1)
        std::printf("%lld pages\n", static_cast<long long>(QDir(temp).entryList(QDir::Files).size()));
    // A detail page lists its job's two files, and only them.
    QFile page(temp + QStringLiteral("/Report_Jobs_J000001.html"));
    const QByteArray bytes = page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray();
    if (bytes.count("<a href=") != (z.files ? 2 : 0) || (z.files && !bytes.contains("J000001.nc")))
        std::printf("the detail page of J000001 lists %lld files\n", static_cast<long long>(bytes.count("<a href=")));
    return ms;
}

double plain(const QString& root, const Size& z) {
    const QString plainTemp = root + QStringLiteral("/D/PlainTemp");
    QDir(plainTemp).removeRecursively();
    QDir().mkpath(plainTemp);
    return bench::CpuMs([&] { plainReport(z.hostDb, plainTemp, plainTemp + QStringLiteral("/Report.txt"), z.jobs, z.ncs); });
}

void close(Size& z) {
    z.grid.reset();
    z.conn->Close();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid()) return 2;
    const QString root = tmp.path();
    write(root + QStringLiteral("/platform.ini"),
          QStringLiteral("[Drives]\r\nD=%1/D\r\n[Folders]\r\nCommonDocuments=D:\\Docs\r\n[Environment]\r\nTemp=D:\\Temp\\\r\n"
                         "Username=bench\r\n[Associations]\r\n.*=true\r\n")
              .arg(root)
              .toUtf8());
    qputenv("NCSUITE_PLATFORM", QFile::encodeName(root + QStringLiteral("/platform.ini")));
    rt::SetPrompter(std::make_shared<rt::ConsolePrompter>());
    mdlProperties::SetExeNameOverride(QStringLiteral("Wistral"));
    mdlProperties::SetAddInPathOverride(QStringLiteral("D:\\Apps\\AddIns\\Wistral"));
    mdlProperties::SetHostIniFile(QStringLiteral("D:\\Marbrin\\Marbrin.ini"));

    const int rounds = getenv("NCSUITE_BENCH_ROUNDS") ? atoi(getenv("NCSUITE_BENCH_ROUNDS")) : 5;
    Size small = makeSize(root, 2000, true);
    if (getenv("NCSUITE_BENCH_SMALL")) {
        bench::TakeTurns({[&] { return ours(root, small); }, [&] { return plain(root, small); }}, rounds);
        return 0;
    }
    Size empty = makeSize(root, 2000, false);
    Size big = makeSize(root, 8000, true);
    // every size in turns: a busy stretch falls on all alike
    const std::vector<double> t = bench::TakeTurns({[&] { return ours(root, small); }, [&] { return plain(root, small); },
                                                    [&] { return ours(root, big); }, [&] { return ours(root, empty); }},
                                                   rounds);
    addin::AddInState() = addin::State();
    close(small);
    close(empty);
    close(big);
    dao::CloseIdleConnections();
    bool ok = bench::Report("Report of 2,000 records vs C API and writes", {t[0], t[1]}, 3.0);
    ok = bench::Report("Report of 8,000 vs 2,000 records with files", {t[2], t[0]}, 4.5) && ok;
    ok = bench::Report("Report of 2,000 with files vs empty folders", {t[0], t[3]}, 1.5) && ok;
    return ok ? 0 : 1;
}
