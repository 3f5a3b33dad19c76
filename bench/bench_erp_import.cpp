// Dornik's import of 500 orders (20 KB graphic, an INI of ten keys, eight
// mapped columns) into a job database of 10,000 jobs against the plain work
// in one run, in processor time: the same statements through the SQLite C
// API on the same kind of file (write-ahead log, statement journals in
// memory, as the suite keeps them; count, four inserts, the job row's update
// through NCDATA, the machine's folder look-up; one transaction per order), a
// plain copy of each graphic and a protocol append: at most 3.5x (1.8-2.6x;
// twice the import's cost would not pass); 1,000
// orders at most 2.2x the time of 500.
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>

#include "addins/erpfile/IFace.h"
#include "addins/erpfile/frmErp.h"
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

void write(const QString& file, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    // Truncate makes a rewrite of an existing file replace its contents instead of keeping a
    // longer tail.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// Used as the INI keys of each order, the host grid's columns and the [Field] mapping; in
// plainImport the values are bound in this order to ?2 through ?9, so Quantity must stay last.
const char* kMapped[] = {"programnumber", "Material",      "Name",        "OrderNumber",
                         "PartNumber",    "DrawingNumber", "ProjectName", "Quantity"};

// Five digits, zero-padded: order 3 gives E00003.
QString orderKey(int i) { return QStringLiteral("E%1").arg(i, 5, 10, QLatin1Char('0')); }

void plainImport(const QString& db, const QString& d, int orders) {
    sqlite3* h = nullptr;
    // Opens the file directly, outside the dao layer, and prepares all seven statements once for
    // every order.
    sqlite3_open(QFile::encodeName(db).constData(), &h);
    sqlite3_exec(h, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    // Index order matters: 0-4 are the count and the four inserts, 5 the NCDATA update and 6 the
    // machine folder look-up, which takes no parameter.
    const char* sql[] = {"SELECT Count(*) FROM Data WHERE Filename = ?1",
                         "INSERT INTO Data (Filename, Machine, Author, Released, DataArchive, DataType, Version) VALUES (?1, "
                         "'M1', 'bench', 0, 0, 0, 1)",
                         "INSERT INTO Electrode (Filename) VALUES (?1)",
                         "INSERT INTO Extra (Filename) VALUES (?1)",
                         "INSERT INTO Nest (Filename) VALUES (?1)",
                         "UPDATE NCDATA SET ProgramNumber = ?2, Material = ?3, Name = ?4, OrderNumber = ?5, PartNumber = ?6, "
                         "DrawingNumber = ?7, ProjectName = ?8, Quantity = ?9 WHERE Filename = ?1",
                         "SELECT TorvoDirectory FROM MACHINE WHERE Machine = 'M1'"};
    sqlite3_stmt* s[7];
    for (int i = 0; i < 7; ++i) sqlite3_prepare_v2(h, sql[i], -1, &s[i], nullptr);
    QFile protocol(d + QStringLiteral("/Erp/PlainImport.txt"));
    for (int o = 0; o < orders; ++o) {
        const QByteArray key = orderKey(o).toUtf8();
        // the order's INI as the import reads it
        QFile ini(d + QStringLiteral("/Erp/Ini/") + QString::fromUtf8(key) + QStringLiteral(".ini"));
        QList<QByteArray> values;
        // Keeps the text after '=' of each line, in file order; "[Order]" has no '=' and is
        // skipped, and trimmed() drops the '\r'.
        if (ini.open(QIODevice::ReadOnly))
            for (const QByteArray& line : ini.readAll().split('\n'))
                if (line.contains('=')) values << line.mid(line.indexOf('=') + 1).trimmed();
        // One transaction per order, as the import does.
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < 7; ++i) {
            // Statements 0-5 take the key as ?1; SQLITE_STATIC is enough because key lives until
            // after the reset.
            if (i < 6) sqlite3_bind_text(s[i], 1, key.constData(), -1, SQLITE_STATIC);
            if (i == 5)
                for (int v = 0; v < 8; ++v) sqlite3_bind_text(s[i], 2 + v, values.value(v).constData(), -1, SQLITE_TRANSIENT);
            // Steps each statement to the end and discards its rows; the count and the folder
            // look-up results are not used.
            while (sqlite3_step(s[i]) == SQLITE_ROW) {}
            // The reset lets the next order rebind the same prepared statement.
            sqlite3_reset(s[i]);
        }
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        // The graphic goes into PlainJobs/M1; overwrite_existing keeps a leftover file from
        // stopping the copy.
        std::filesystem::copy_file(
            (d + QStringLiteral("/Erp/Graphic/") + QString::fromUtf8(key) + QStringLiteral(".tif")).toStdString(),
            (d + QStringLiteral("/PlainJobs/M1/") + QString::fromUtf8(key) + QStringLiteral(".tif")).toStdString(),
            std::filesystem::copy_options::overwrite_existing);
        // The protocol is opened and closed for every order, so each line is its own append.
        if (protocol.open(QIODevice::Append)) {
            protocol.write(key + ";bench;15.12.2026 12:00:00;2;0\r\n");
            protocol.close();
        }
    }
    // All seven statements are finalized before the close.
    for (auto* st : s) sqlite3_finalize(st);
    sqlite3_close(h);
}

// The orders of one size, kept in a folder of their own.
QString store(const QString& d, int orders) { return d + QStringLiteral("/Erp%1").arg(orders); }

void makeOrders(const QString& d, int orders) {
    const QString folder = store(d, orders);
    // Each graphic is 20 KB in total: four header bytes, then filler.
    const QByteArray graphic = QByteArray("II*\0", 4) + QByteArray(20 * 1024 - 4, 'T');
    for (int o = 0; o < orders; ++o) {
        const QString key = orderKey(o);
        write(folder + QStringLiteral("/Graphic/") + key + QStringLiteral(".tif"), graphic);
        QByteArray ini = "[Order]\r\n";
        for (int k = 0; k < 8; ++k)
            ini += QByteArray(kMapped[k]) + '=' + (k == 7 ? QByteArray::number(o % 50 + 1) : "v" + key.toLatin1()) + "\r\n";
        // Two unmapped keys bring each INI to ten keys.
        ini += "Customer=Hallmark\r\nNote=none\r\n";
        write(folder + QStringLiteral("/Ini/") + key + QStringLiteral(".ini"), ini);
    }
}

void makeTemplate(const QString& tpl) {
    host::CreateJobDatabase(tpl);
    sqlite3* h = nullptr;
    sqlite3_open(QFile::encodeName(tpl).constData(), &h);
    // BEGIN here and COMMIT in the last exec wrap the machine row and all 40,000 job rows in one
    // transaction.
    sqlite3_exec(h,
                 "BEGIN; INSERT INTO MACHINE (Machine, TorvoDirectory, NcDirectory, DirectoryType, TorvoFileExtension, "
                 "NcFileExtension) VALUES ('M1', 'D:\\Jobs\\M1', 'D:\\Jobs\\M1\\NC', 0, 'job', 'nc')",
                 nullptr, nullptr, nullptr);
    for (const char* t : {"Data", "Electrode", "Extra", "Nest"}) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(h, QStringLiteral("INSERT INTO %1 (Filename) VALUES (?1)").arg(QLatin1String(t)).toUtf8().constData(),
                           -1, &s, nullptr);
        for (int j = 0; j < 10000; ++j) {
            // Jobs J00000 to J09999 go into each of the four tables.
            const QByteArray f = QStringLiteral("J%1").arg(j, 5, 10, QLatin1Char('0')).toUtf8();
            sqlite3_bind_text(s, 1, f.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
    }
    // Every Data row is given machine M1 before the commit.
    sqlite3_exec(h, "UPDATE Data SET Machine = 'M1'; COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    bench::AsTheSuiteKeepsIt(tpl);
}

// A fresh copy of the job database and an empty jobs folder for one round.
void fresh(const QString& d, const QString& file, const QString& jobs) {
    // The layer's idle connections are closed before the file is replaced.
    dao::CloseIdleConnections();
    QFile::remove(file);
    // Every round starts from the same 10,000-job template, so earlier rounds' inserts do not
    // accumulate.
    QFile::copy(d + QStringLiteral("/Template.mdb"), file);
    QDir(jobs).removeRecursively();
    QDir().mkpath(jobs + QStringLiteral("/M1"));
}

double ours(const QString& d, int orders) {
    const bench::PlacedFolder in(store(d, orders), d + QStringLiteral("/Erp"));
    // D/Marbrin/Jobs.mdb is the DbName that Marbrin.ini gives through the D mapping.
    fresh(d, d + QStringLiteral("/Marbrin/Jobs.mdb"), d + QStringLiteral("/Jobs"));
    // The protocol is removed so it does not grow from round to round.
    QFile::remove(d + QStringLiteral("/Erp/Import.txt"));
    const double ms = bench::TimedErpImport<Dornik::frmErp>(orders, &Dornik::JobDatabase,
                                                            [](host::HostGrid& g) { g.SetBookmark(QStringLiteral("J00000")); });
    // Only prints when the count is off; the timing is still returned.
    const qsizetype placed = QDir(d + QStringLiteral("/Jobs/M1")).entryList({QStringLiteral("*.tif")}, QDir::Files).size();
    if (placed != orders) std::printf("the import placed %lld graphics\n", static_cast<long long>(placed));
    return ms;
}

double plain(const QString& d, int orders) {
    const bench::PlacedFolder in(store(d, orders), d + QStringLiteral("/Erp"));
    const QString plainDb = d + QStringLiteral("/Plain.mdb");
    fresh(d, plainDb, d + QStringLiteral("/PlainJobs"));
    QFile::remove(d + QStringLiteral("/Erp/PlainImport.txt"));
    // The plain time includes opening the file, preparing the statements and closing.
    return bench::CpuMs([&] { plainImport(plainDb, d, orders); });
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid()) return 2;
    const QString root = tmp.path();
    write(root + QStringLiteral("/platform.ini"),
          QStringLiteral("[Drives]\r\nD=%1/D\r\n[Folders]\r\nCommonDocuments=D:\\Docs\r\n[Environment]\r\nSystemDrive=C:\r\n")
              .arg(root)
              .toUtf8());
    qputenv("NCSUITE_PLATFORM", QFile::encodeName(root + QStringLiteral("/platform.ini")));
    rt::SetPrompter(std::make_shared<rt::ConsolePrompter>());
    mdlProperties::SetExeNameOverride(QStringLiteral("Dornik"));
    mdlProperties::SetAddInPathOverride(QStringLiteral("D:\\Apps\\AddIns\\Dornik"));
    // The options are reset to their defaults before the add-in installs its own.
    mdlProperties::GetOptions() = mdlProperties::Options();
    Dornik::UseAddInOptions();
    for (const char* f : {"ResStr/Dornik.044", "ResStr/Dornik.044.dlr", "ResPic/tb_24x24.bmp"}) {
        QFile in(testkit::SourceDir() + QStringLiteral("/resources/Dornik/") + QLatin1String(f));
        // A resource file that cannot be opened is skipped.
        if (in.open(QIODevice::ReadOnly)) write(root + QStringLiteral("/D/Apps/AddIns/Dornik/") + QLatin1String(f), in.readAll());
    }
    QByteArray host =
        "[MARBRIN]\r\nDbName=D:\\Marbrin\\Jobs.mdb\r\nOpenRecordsetOptions=0\r\nUserId=bench\r\nCountry=044\r\n"
        "KeyValueUpperAndLowerCase=0\r\n\r\n[HostGrid]\r\nFilename=File name;1;0\r\nMachine=Machine;1;1\r\n";
    // For k = 0 this writes "programnumber=programnumber;1;2"; positions 2 to 9 follow Filename
    // and Machine.
    for (int k = 0; k < 8; ++k) host += QByteArray(kMapped[k]) + '=' + kMapped[k] + ";1;" + QByteArray::number(k + 2) + "\r\n";
    write(root + QStringLiteral("/D/Marbrin/Marbrin.ini"), host);
    mdlProperties::SetHostIniFile(QStringLiteral("D:\\Marbrin\\Marbrin.ini"));
    // Protocol names D:\Erp\Import.txt, the file that ours() removes before each round.
    QByteArray settings =
        "[General]\r\nProtocol=D:\\Erp\\Import.txt\r\nProtocolMaxSize= 100000000\r\n\r\n[Graphic]\r\n"
        "Folder=D:\\Erp\\Graphic\r\nExt=tif\r\n\r\n[Ini]\r\nFolder=D:\\Erp\\Ini\r\nExt=ini\r\n\r\n[Field]\r\n";
    // For example "Material=[Order]Material", which points to the key under the [Order] section
    // that makeOrders writes.
    for (const char* m : kMapped) settings += QByteArray(m) + "=[Order]" + m + "\r\n";
    settings += "\r\n[FSO]\r\nActive=1\r\nFoldersActive=1\r\n";
    write(fs::HostPath(mdlProperties::GetIniFile()), settings);

    const QString d = root + QStringLiteral("/D");
    // Made once; fresh() copies it for every round.
    makeTemplate(d + QStringLiteral("/Template.mdb"));
    makeOrders(d, 500);
    makeOrders(d, 1000);
    // both sizes in turns: a busy stretch falls on both alike
    const std::vector<double> t =
        bench::TakeTurns({[&] { return ours(d, 500); }, [&] { return plain(d, 500); }, [&] { return ours(d, 1000); }}, 5);
    // t[0] is the import of 500 orders, t[1] the plain work on 500 and t[2] the import of 1,000.
    bool ok = bench::Report("Import of 500 orders vs C API and copies", {t[0], t[1]}, 3.5);
    ok = bench::Report("Import of 1,000 vs 500 orders", {t[2], t[0]}, 2.2) && ok;
    return ok ? 0 : 1;
}
