// Wistral's report of 2,000 matching records (summary page, 2,000 detail
// pages, text report) against the raw peer, side by side: the same reads
// through the SQLite C API (the SELECT, per record the job and machine
// rows) and the same kind of bytes written with one buffered write per
// file: at most 3x; 8,000 records at most 4.5x the time of 2,000.
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "addins/report/mdlReport.h"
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

// The raw peer of one report into folder.
void plainReport(const QString& db, const QString& folder, const QString& txtFile) {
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
        detail += "</table>\r\n</body>\r\n</html>\r\n";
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

struct Run {
    double ours, base;
};

Run measure(const QString& root, int records, int runs) {
    const QString hostDb = root + QStringLiteral("/D/Marbrin/Jobs%1.mdb").arg(records);
    const QString suiteDb = QStringLiteral("D:\\Marbrin\\Jobs%1.mdb").arg(records);
    QDir().mkpath(QFileInfo(hostDb).absolutePath());
    host::CreateJobDatabase(hostDb);
    {
        auto db = dao::DBEngine().OpenDatabase(suiteDb);
        db->Execute(
            QStringLiteral("INSERT INTO MACHINE (Machine, TorvoDirectory, NcDirectory, DirectoryType) VALUES ('M1', "
                           "'D:\\Jobs', 'D:\\Nc', 0)"));
        dao::DBEngine().BeginTrans();
        for (int i = 0; i < records; ++i)
            db->Execute(QStringLiteral("INSERT INTO NCDATA (Filename, ProgramNumber, Machine, Name, Material, DataArchive, "
                                       "Released, DataType) VALUES (?, ?, 'M1', ?, 'S235', 0, 1, 0)"),
                        {QStringLiteral("J%1").arg(i, 6, 10, QLatin1Char('0')), QString::number(i),
                         QStringLiteral("Part <%1> & co").arg(i)});
        dao::DBEngine().CommitTrans();
        db->Close();
    }
    write(root + QStringLiteral("/D/Marbrin/Marbrin.ini"),
          QStringLiteral("[MARBRIN]\r\nDbName=%1\r\nDbNameCurrent=%1\r\nOpenRecordsetOptions=0\r\nUserId=bench\r\nCountry=044\r\n"
                         "\r\n[HostGrid]\r\nFilename=File;1;0\r\nMachine=Machine;1;1\r\nName=Name;1;2\r\n")
              .arg(suiteDb)
              .toLatin1());
    write(fs::HostPath(mdlProperties::GetIniFile()),
          QStringLiteral("[Config]\r\nWhereField=Filename\r\nOrderByField=Filename\r\nCaptionFormat=0\r\n\r\n[Filter]\r\n"
                         "$(Machine)='@(Machine)'\r\n\r\n[Databases]\r\nJobs=%1\r\n\r\n[Report]\r\nFilename=16;|\r\n"
                         "Machine=10;|\r\nName=24;\r\n")
              .arg(suiteDb)
              .toLatin1());
    auto hostConn = dao::DBEngine().OpenDatabase(suiteDb);
    auto grid = host::HostGrid::Open(hostConn, host::ReadGridLayout(QStringLiteral("D:\\Marbrin\\Marbrin.ini")));
    grid->SetBookmark(QStringLiteral("J000000"));
    addin::AddInState().IniFile = QStringLiteral("D:\\Marbrin\\Marbrin.ini");
    addin::AddInState().SSDBGrid = rt::Variant(rt::ObjectPtr(grid));
    const QString temp = root + QStringLiteral("/D/Temp");
    const QString plainTemp = root + QStringLiteral("/D/PlainTemp");
    std::vector<double> a, b;
    for (int r = 0; r < runs; ++r) {
        a.push_back(bench::Ms([&] {
            if (Wistral::Report(Wistral::ModeReport) != 1) std::printf("Report failed\n");
        }));
        if (QDir(temp).entryList(QDir::Files).size() != records + 1)
            std::printf("%lld pages\n", static_cast<long long>(QDir(temp).entryList(QDir::Files).size()));
        QDir(plainTemp).removeRecursively();
        QDir().mkpath(plainTemp);
        b.push_back(bench::Ms([&] { plainReport(hostDb, plainTemp, plainTemp + QStringLiteral("/Report.txt")); }));
    }
    addin::AddInState() = addin::State();
    grid.reset();
    hostConn->Close();
    dao::CloseIdleConnections();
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
          QStringLiteral("[Drives]\r\nD=%1/D\r\n[Folders]\r\nCommonDocuments=D:\\Docs\r\n[Environment]\r\nTemp=D:\\Temp\\\r\n"
                         "Username=bench\r\n[Associations]\r\n.*=true\r\n")
              .arg(root)
              .toUtf8());
    qputenv("NCSUITE_PLATFORM", QFile::encodeName(root + QStringLiteral("/platform.ini")));
    QDir().mkpath(root + QStringLiteral("/D/Temp"));
    rt::SetPrompter(std::make_shared<rt::ConsolePrompter>());
    mdlProperties::SetExeNameOverride(QStringLiteral("Wistral"));
    mdlProperties::SetAddInPathOverride(QStringLiteral("D:\\Apps\\AddIns\\Wistral"));
    mdlProperties::SetHostIniFile(QStringLiteral("D:\\Marbrin\\Marbrin.ini"));

    const Run small = measure(root, 2000, 5);
    if (getenv("NCSUITE_BENCH_SMALL")) return 0;
    const Run big = measure(root, 8000, 3);
    bool ok = bench::Report("Report of 2,000 records vs C API and writes", {small.ours, small.base}, 3.0);
    ok = bench::Report("Report of 8,000 vs 2,000 records", {big.ours, small.ours}, 4.5) && ok;
    return ok ? 0 : 1;
}
