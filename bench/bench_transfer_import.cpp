// Selvath's import of 500 contour groups of three rows (one 64 KB file each,
// copy mode) against the raw peer, side by side in processor time: the same
// statements through the SQLite C API on the same kind of file (write-ahead
// log, statement journals in memory, as the suite keeps them; one
// transaction per group), the same copies with std::filesystem::copy_file
// and one write per command file: at most 3.6x (1.9-2.8x; twice the
// import's cost would not pass); 2,000 groups at most 4.5x the time of 500.
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>

#include "addins/transfer/IFace.h"
#include "addins/transfer/frmErp.h"
#include "bench/BenchErpImport.h"
#include "bench/BenchSettings.h"
#include "bench/BenchTiming.h"
#include "host/HostData.h"
#include "host/HostGrid.h"
#include "host/jobdb.h"
#include "lib/IFace.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPropertiesAddIn.h"
#include "platform/dao/Dao.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/Prompter.h"
#include "platform/ui/Grid.h"
#include "platform/testkit/BuildPaths.h"

namespace {

// Creates any missing parent folders and replaces the file's contents; if the file cannot be
// opened, nothing is written and no error is reported.
void write(const QString& file, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// The raw peer: per group its four rows and the stamp in one transaction,
// its three files copied and the command file written once.
void plainImport(const QString& db, const QString& pdm, const QString& jobs, int groups) {
    sqlite3* h = nullptr;
    // Opens the fresh copy of the template that `fresh` just put in place; the return codes here
    // and below go unchecked.
    sqlite3_open(QFile::encodeName(db).constData(), &h);
    // Keeps statement journals in memory, as the suite keeps them, so that the peer does the same
    // kind of disk work.
    sqlite3_exec(h, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    // Each statement takes the file name as ?1. The Data insert also takes PartNumber (?2),
    // OrderNumber (?3) and Name (?4). The transfer update takes the group as ?2, and matches the
    // Modus = 1 rows that `makeGroups` inserts.
    const char* sql[] = {
        "INSERT INTO Data (Filename, ProgramNumber, Machine, PartNumber, OrderNumber, Name, Author, "
        "Programmer, DataType, CreateDate, DataArchive, Released, Version) VALUES (?1, ?1, 'M1', ?2, ?3, ?4, "
        "'Ann', 'bench', 0, datetime('now'), 0, 0, 1)",
        "INSERT INTO Electrode (Filename) VALUES (?1)",
        "INSERT INTO Extra (Filename, Text01, Integer01, Integer02) VALUES (?1, 'B', 1, 0)",
        "INSERT INTO Nest (Filename) VALUES (?1)",
        "UPDATE transfer SET MarbrinID = ?1, DatumImport = datetime('now') WHERE GruppeID = ?2 AND Modus = 1"};
    sqlite3_stmt* s[5];
    // Prepared once and reused for every group through reset; each group rebinds its values before
    // stepping.
    for (int i = 0; i < 5; ++i) sqlite3_prepare_v2(h, sql[i], -1, &s[i], nullptr);
    std::filesystem::create_directories(jobs.toStdString());
    for (int g = 0; g < groups; ++g) {
        // The group's file name, for example group 7 gives "10007_B_1".
        const QByteArray file = QStringLiteral("%1_B_1").arg(10000 + g).toUtf8();
        // One transaction per group, holding its four inserts and the stamp.
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < 5; ++i) {
            sqlite3_bind_text(s[i], 1, file.constData(), -1, SQLITE_STATIC);
            // Only the Data insert has these parameters; group 7 gets PartNumber 7, OrderNumber
            // "PDM" and Name "part".
            if (i == 0) {
                sqlite3_bind_int(s[i], 2, g);
                sqlite3_bind_text(s[i], 3, "PDM", -1, SQLITE_STATIC);
                sqlite3_bind_text(s[i], 4, "part", -1, SQLITE_STATIC);
            }
            // Stamps every transfer row of group g with the file name and the import time.
            if (i == 4) sqlite3_bind_int(s[i], 2, g);
            sqlite3_step(s[i]);
            sqlite3_reset(s[i]);
        }
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        // Command file header; one line per contour follows, so a group's file holds four lines.
        QByteArray cmd = "[Parameter]\r\ncmd=1\r\nDirNc=D:\\Jobs\\M1\\NC\r\n";
        for (int k = 1; k <= 3; ++k) {
            const QString name = QStringLiteral("g%1_%2.dxf").arg(g).arg(k);
            // Copies group g's contour k from the store into the jobs folder; an overwrite is
            // allowed, though each round starts from an emptied folder.
            std::filesystem::copy_file((pdm + u'/' + name).toStdString(), (jobs + u'/' + name).toStdString(),
                                       std::filesystem::copy_options::overwrite_existing);
            // For group 7, k = 2 this adds "2;g7_2.dxf;;".
            cmd += QByteArray::number(k) + ';' + name.toLatin1() + ";;\r\n";
        }
        // One write of the whole command file, named after the group's file, for example
        // 10007_B_1.cmd.
        write(jobs + u'/' + QString::fromUtf8(file) + QStringLiteral(".cmd"), cmd);
    }
    for (auto* st : s) sqlite3_finalize(st);
    sqlite3_close(h);
}

// The contour files of one size, kept in a folder of their own, and the
// template listing its groups.
QString store(const QString& d, int groups) { return d + QStringLiteral("/Pdm%1").arg(groups); }
QString templateOf(const QString& d, int groups) { return d + QStringLiteral("/Template%1.mdb").arg(groups); }

// Builds one size: 3 × groups contour files of 64 KB (1,500 for 500 groups) and a job database
// that lists them.
void makeGroups(const QString& d, int groups) {
    const QString pdm = store(d, groups);
    const QByteArray body(64 * 1024, 'G');
    for (int g = 0; g < groups; ++g)
        for (int k = 1; k <= 3; ++k) write(pdm + QStringLiteral("/g%1_%2.dxf").arg(g).arg(k), body);
    const QString tpl = templateOf(d, groups);
    host::CreateJobDatabase(tpl);
    sqlite3* h = nullptr;
    sqlite3_open(QFile::encodeName(tpl).constData(), &h);
    // The BEGIN opened here stays open through all the transfer inserts and is committed only
    // after the last one.
    sqlite3_exec(h,
                 "BEGIN; INSERT INTO MACHINE (Machine, Machineextra01, TorvoDirectory, NcDirectory, DirectoryType, "
                 "TorvoFileExtension, NcFileExtension) VALUES ('M1', 1, 'D:\\Jobs\\M1', 'D:\\Jobs\\M1\\NC', 0, 'job', 'nc')",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    // One transfer row per contour: group g, object 10000+g, contour number k and its file name,
    // all in Modus 1.
    sqlite3_prepare_v2(h,
                       "INSERT INTO transfer (GruppeID, PDMID, Objekt, Version, Modus, Name, GruppeUebertragen, "
                       "TorvoKonturNummer, TorvoKonturOben) VALUES (?1, 'PDM', ?2, 'B', 1, 'Ann', 1, ?3, ?4)",
                       -1, &s, nullptr);
    for (int g = 0; g < groups; ++g)
        for (int k = 1; k <= 3; ++k) {
            const QByteArray objekt = QByteArray::number(10000 + g);
            const QByteArray name = QStringLiteral("g%1_%2.dxf").arg(g).arg(k).toUtf8();
            sqlite3_bind_int(s, 1, g);
            // SQLITE_TRANSIENT makes SQLite copy the text, because `objekt` and `name` are
            // destroyed at the end of each pass.
            sqlite3_bind_text(s, 2, objekt.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(s, 3, k);
            sqlite3_bind_text(s, 4, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
    sqlite3_finalize(s);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    // Runs after the template is complete, so the rows added above are part of the file being
    // prepared.
    bench::AsTheSuiteKeepsIt(tpl);
}

// A fresh copy of the size's job database and no jobs folder for one round.
void fresh(const QString& tpl, const QString& file, const QString& jobs) {
    // Runs first, so that no idle connection is left on the database file that is about to be
    // replaced.
    dao::CloseIdleConnections();
    QFile::remove(file);
    QFile::copy(tpl, file);
    // Empties the jobs folder, so that the file count after a round reflects that round alone.
    QDir(jobs).removeRecursively();
}

double ours(const QString& d, int groups) {
    // Puts the size's contour store at D/Pdm, the folder the add-in ini names.
    const bench::PlacedFolder in(store(d, groups), d + QStringLiteral("/Pdm"));
    // The database goes to D/Marbrin/Jobs.mdb, the DbName that Marbrin.ini gives.
    fresh(templateOf(d, groups), d + QStringLiteral("/Marbrin/Jobs.mdb"), d + QStringLiteral("/Jobs"));
    const double ms = bench::TimedErpImport<Selvath::frmErp>(groups, &Selvath::JobDatabase);
    // Expects three contour files and one command file per group; 500 groups should give 2,000. A
    // mismatch is only printed, and the time is still returned.
    const qsizetype placed = QDir(d + QStringLiteral("/Jobs/M1")).entryList(QDir::Files).size();
    if (placed != 4 * groups) std::printf("the import placed %lld files\n", static_cast<long long>(placed));
    return ms;
}

double plain(const QString& d, int groups) {
    const QString plainDb = d + QStringLiteral("/Plain.mdb");
    // Uses a database and a jobs folder of its own, so it never touches the import's files.
    fresh(templateOf(d, groups), plainDb, d + QStringLiteral("/PlainJobs"));
    // Measures processor time for the whole raw import of this size.
    return bench::CpuMs([&] { plainImport(plainDb, store(d, groups), d + QStringLiteral("/PlainJobs/M1"), groups); });
}

} // namespace

int main(int argc, char** argv) {
    // Tells Qt to use the offscreen platform, so the forms need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid()) return 2;
    const QString root = tmp.path();
    write(root + QStringLiteral("/platform.ini"),
          QStringLiteral("[Drives]\r\nD=%1/D\r\n[Folders]\r\nCommonDocuments=D:\\Docs\r\n").arg(root).toUtf8());
    qputenv("NCSUITE_PLATFORM", QFile::encodeName(root + QStringLiteral("/platform.ini")));
    rt::SetPrompter(std::make_shared<rt::ConsolePrompter>());
    mdlProperties::SetExeNameOverride(QStringLiteral("Selvath"));
    mdlProperties::SetAddInPathOverride(QStringLiteral("D:\\Apps\\AddIns\\Selvath"));
    mdlProperties::GetOptions() = mdlProperties::Options();
    Selvath::UseAddInOptions();
    // Copies the add-in's text and picture resources into its add-in path; any resource that
    // cannot be opened is skipped.
    for (const char* f : {"ResStr/Selvath.044", "ResStr/Selvath.044.dlr", "ResPic/tb_24x24.bmp"}) {
        QFile in(testkit::SourceDir() + QStringLiteral("/resources/Selvath/") + QLatin1String(f));
        if (in.open(QIODevice::ReadOnly))
            write(root + QStringLiteral("/D/Apps/AddIns/Selvath/") + QLatin1String(f), in.readAll());
    }
    write(root + QStringLiteral("/D/Marbrin/Marbrin.ini"),
          "[MARBRIN]\r\nDbName=D:\\Marbrin\\Jobs.mdb\r\nOpenRecordsetOptions=0\r\nUserId=bench\r\nCountry=044\r\n"
          "KeyValueUpperAndLowerCase=0\r\n\r\n[HostGrid]\r\nFilename=File name;1;0\r\nMachine=Machine;1;1\r\n");
    mdlProperties::SetHostIniFile(QStringLiteral("D:\\Marbrin\\Marbrin.ini"));
    // Sets the add-in's own ini: the store is D:\Pdm and Copy=1 selects copy mode.
    write(fs::HostPath(mdlProperties::GetIniFile()), "[General]\r\nFolder=D:\\Pdm\r\nCopy=1\r\n\r\n[FSO]\r\nActive=1\r\n");

    const QString d = root + QStringLiteral("/D");
    // Both sizes are built before any timing starts.
    makeGroups(d, 500);
    makeGroups(d, 2000);
    // both sizes in turns: a busy stretch falls on both alike
    const std::vector<double> t =
        bench::TakeTurns({[&] { return ours(d, 500); }, [&] { return plain(d, 500); }, [&] { return ours(d, 2000); }}, 5);
    bool ok = bench::Report("Import of 500 groups vs C API and copies", {t[0], t[1]}, 3.6);
    // `&& ok` is written last, so the second report is printed even when the first one fails.
    ok = bench::Report("Import of 2,000 vs 500 groups", {t[2], t[0]}, 4.5) && ok;
    return ok ? 0 : 1;
}
