// The machine order window's LoadNcFiles against the plain work underneath,
// all sides in turns in one run:
//  - 1,000 jobs selected in the host grid of a 10,000-job database, each job
//    with its own job and NC folder, against the job's row and its
//    machine's row by two SELECTs through the SQLite C API and one directory
//    read of each of the job's two folders: at most 3x; the time per job
//    must not grow from 100 to 1,000 jobs (at most 1.5x);
//  - in processor time, the shop's layout, every job of the machine with its
//    files in the machine's one job folder and one NC folder: 1,000 jobs
//    against the two SELECTs a job and the two folders read once, each job's
//    names looked up in them: at most 8x; 4,000 such jobs at most 4.5x the
//    time of 1,000.
#include <dirent.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fnmatch.h>
#include <vector>

#include "addins/order/frmMain.h"
#include "bench/BenchTiming.h"
#include "host/HostGrid.h"
#include "host/jobdb.h"
#include "lib/IFace.h"
#include "lib/mdlProperties.h"
#include "platform/dao/Dao.h"
#include "platform/fs/HostPath.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Tree.h"

namespace {

constexpr int kJobs = 10000, kSelected = 1000, kSmall = 100;
constexpr double kMaxRatio = 3.0, kMaxGrowth = 1.5;
// The plain side of the shop's layout reads no folder per job, so the
// records through the layers weigh more than in the layout above.
constexpr double kMaxSharedRatio = 8.0;

QString jobName(int i) { return QStringLiteral("J%1").arg(i, 6, 10, QLatin1Char('0')); }

// Every job on one machine; shared: its folders are D:\\<shared>\\jobs and nc,
// else each job has its own folders below D:\\jobs and D:\\nc.
void fill(const QString& hostDb, int jobs, const QString& shared = QString()) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(hostDb).constData(), &db);
    const QByteArray n = QByteArray::number(jobs);
    const QByteArray sql =
        "BEGIN;"
        "INSERT INTO MACHINE (Machine, DirectoryType, TorvoDirectory, NcDirectory, TorvoFileExtension, "
        "NcFileExtension) VALUES " +
        (shared.isEmpty() ? QByteArray("('M1', 1, 'D:\\jobs', 'D:\\nc', 'job', 'lst');")
                          : "('M1', 0, 'D:\\" + shared.toUtf8() + "\\jobs', 'D:\\" + shared.toUtf8() + "\\nc', 'job', 'lst');") +
        "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < " + n +
        " - 1) "
        "INSERT INTO DATA (Filename, ProgramNumber, Machine, DataType, Name, Author, Released, Version, "
        "Material, Materialthickness) SELECT printf('J%06d', i), printf('P%06d', i), 'M1', 0, 'Part ' || i, "
        "'anna', 0, 1, 'S235', 2.0 FROM k;"
        "INSERT INTO Electrode (Filename) SELECT Filename FROM DATA;"
        "INSERT INTO Extra (Filename) SELECT Filename FROM DATA;"
        "INSERT INTO Nest (Filename, NestStatus) SELECT Filename, 0 FROM DATA;"
        "COMMIT;";
    char* err = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "fill: %s\n", err);
        std::exit(2);
    }
    sqlite3_close(db);
}

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("x\n") != 2) std::exit(2);
}

// The first name of a folder that matches the pattern, in name order.
std::string firstMatch(const std::string& folder, const char* pattern) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const auto& n : names)
        if (::fnmatch(pattern, n.c_str(), FNM_CASEFOLD) == 0) return folder + '/' + n;
    return {};
}

// The machine of a job's row, read by the prepared NCDATA statement.
std::string jobMachine(sqlite3_stmt* job, const char* name) {
    sqlite3_bind_text(job, 1, name, -1, SQLITE_TRANSIENT);
    std::string m;
    if (sqlite3_step(job) == SQLITE_ROW) {
        const int n = sqlite3_column_count(job);
        for (int c = 0; c < n; ++c)
            if (std::strcmp(sqlite3_column_name(job, c), "Machine") == 0)
                m = reinterpret_cast<const char*>(sqlite3_column_text(job, c));
    }
    sqlite3_reset(job);
    return m;
}

// The plain work per job: its row, its machine's row, both folders read.
size_t rawLoad(sqlite3* db, const std::string& root, int first, int count) {
    sqlite3_stmt *job = nullptr, *machine = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM NCDATA WHERE Filename = ?", -1, &job, nullptr);
    sqlite3_prepare_v2(db, "SELECT * FROM MACHINE WHERE Machine = ?", -1, &machine, nullptr);
    size_t found = 0;
    for (int i = first; i < first + count; ++i) {
        const QByteArray name = jobName(i * (kJobs / kSelected)).toUtf8();
        const std::string m = jobMachine(job, name.constData());
        sqlite3_bind_text(machine, 1, m.c_str(), -1, SQLITE_TRANSIENT);
        std::string jobs, ncs;
        if (sqlite3_step(machine) == SQLITE_ROW) {
            const int n = sqlite3_column_count(machine);
            for (int c = 0; c < n; ++c) {
                const char* col = sqlite3_column_name(machine, c);
                const char* v = reinterpret_cast<const char*>(sqlite3_column_text(machine, c));
                if (std::strcmp(col, "TorvoDirectory") == 0 && v) jobs = v;
                if (std::strcmp(col, "NcDirectory") == 0 && v) ncs = v;
            }
        }
        sqlite3_reset(machine);
        if (jobs.empty() || ncs.empty()) std::exit(4);
        firstMatch(root + "/jobs/" + name.toStdString(), "*.lst");
        if (!firstMatch(root + "/nc/" + name.toStdString(), "*.lst").empty()) ++found;
    }
    sqlite3_finalize(job);
    sqlite3_finalize(machine);
    return found;
}

// The sorted names of a host folder.
std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The plain work for jobs whose files share their machine's two folders:
// per job its two rows, the folders read once, the job's names looked up.
size_t rawSharedLoad(sqlite3* db, const std::string& folder, int count) {
    const std::vector<std::string> jobs = folderNames(folder + "/jobs"), ncs = folderNames(folder + "/nc");
    sqlite3_stmt *job = nullptr, *machine = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM NCDATA WHERE Filename = ?", -1, &job, nullptr);
    sqlite3_prepare_v2(db, "SELECT * FROM MACHINE WHERE Machine = ?", -1, &machine, nullptr);
    size_t found = 0;
    for (int i = 0; i < count; ++i) {
        const std::string name = jobName(i).toStdString();
        const std::string m = jobMachine(job, name.c_str());
        sqlite3_bind_text(machine, 1, m.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(machine) == SQLITE_ROW) sqlite3_column_text(machine, 0);
        sqlite3_reset(machine);
        const std::string stem = name + '.';
        for (const auto* names : {&jobs, &ncs})
            for (auto it = std::lower_bound(names->begin(), names->end(), stem);
                 it != names->end() && it->compare(0, stem.size(), stem) == 0; ++it)
                if (::fnmatch("*.lst", it->c_str(), FNM_CASEFOLD) == 0) {
                    ++found;
                    break;
                }
    }
    sqlite3_finalize(job);
    sqlite3_finalize(machine);
    return found;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/d");
    QDir().mkpath(root + QStringLiteral("/db"));
    const QString platform = dir.path() + QStringLiteral("/platform.ini");
    {
        QFile f(platform);
        if (!f.open(QIODevice::WriteOnly)) return 2;
        f.write(("[Drives]\nD=" + root + "\n\n[Folders]\nCommonDocuments=D:\\Docs\n").toUtf8());
    }
    qputenv("NCSUITE_PLATFORM", QFile::encodeName(platform));
    const QString dbName = QStringLiteral("D:\\db\\jobs.mdb");
    host::CreateJobDatabase(dbName);
    fill(fs::HostPath(dbName), kJobs);
    for (int i = 0; i < kSelected; ++i) {
        const QString j = jobName(i * (kJobs / kSelected));
        touch(root + QStringLiteral("/jobs/%1/%1.job").arg(j));
        touch(root + QStringLiteral("/nc/%1/%1.lst").arg(j));
    }
    QDir().mkpath(root + QStringLiteral("/cfg"));
    {
        QFile f(root + QStringLiteral("/cfg/Marbrin.ini"));
        if (!f.open(QIODevice::WriteOnly)) return 2;
        f.write(QStringLiteral("[MARBRIN]\r\nDbNameCurrent=%1\r\nSubFolderCount=0\r\nUserId=bench\r\n").arg(dbName).toUtf8());
    }
    // The local call table beside the host settings file, as every installation has it.
    {
        QFile f(root + QStringLiteral("/cfg/Machine.xml"));
        if (!f.open(QIODevice::WriteOnly)) return 2;
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tables>Tables</Tables>\n");
    }
    // The shop's layout: a database per size, all its jobs' files in the machine's two folders.
    constexpr int kShared = 1000, kSharedBig = 4000;
    struct Shared {
        QString dbName;
        dao::DatabasePtr db;
        std::shared_ptr<host::HostGrid> grid;
        sqlite3* raw = nullptr;
    };
    Shared shared[2];
    for (int s = 0; s < 2; ++s) {
        const int jobs = s == 0 ? kShared : kSharedBig;
        const QString folder = QStringLiteral("shop%1").arg(jobs);
        shared[s].dbName = QStringLiteral("D:\\db\\%1.mdb").arg(folder);
        host::CreateJobDatabase(shared[s].dbName);
        fill(fs::HostPath(shared[s].dbName), jobs, folder);
        for (int i = 0; i < jobs; ++i) {
            touch(root + QStringLiteral("/%1/jobs/%2.job").arg(folder, jobName(i)));
            touch(root + QStringLiteral("/%1/nc/%2.lst").arg(folder, jobName(i)));
        }
    }
    mdlProperties::SetExeNameOverride(QStringLiteral("Brekkon"));
    mdlProperties::SetHostIniFile(QStringLiteral("D:\\cfg\\Marbrin.ini"));
    dao::DBEngine().OpenDatabase(dbName)->Close();

    auto db = dao::DBEngine().OpenDatabase(dbName);
    auto grid = host::HostGrid::Open(db);
    for (Shared& s : shared) {
        dao::DBEngine().OpenDatabase(s.dbName)->Close();
        s.db = dao::DBEngine().OpenDatabase(s.dbName);
        s.grid = host::HostGrid::Open(s.db);
        for (int i = 0; i < s.grid->Rows(); ++i) s.grid->SelectRow(i);
        sqlite3_open_v2(QFile::encodeName(fs::HostPath(s.dbName)).constData(), &s.raw, SQLITE_OPEN_READONLY, nullptr);
    }
    // The window reads the current database of the host settings: each side names its own.
    auto useDb = [&](const QString& name) {
        QFile f(root + QStringLiteral("/cfg/Marbrin.ini"));
        if (!f.open(QIODevice::WriteOnly)) std::exit(2);
        f.write(QStringLiteral("[MARBRIN]\r\nDbNameCurrent=%1\r\nSubFolderCount=0\r\nUserId=bench\r\n").arg(name).toUtf8());
    };
    // A window per size, so that each load empties a tree of its own size's
    // last load, as the next load of a user's selection does.
    Brekkon::frmMain form, formSmall, formShared[2];
    for (Brekkon::frmMain* f : {&form, &formSmall, &formShared[0], &formShared[1]}) f->Text1[0]->SetText(QStringLiteral("lst"));
    auto select = [&](int count) {
        grid->SelBookmarks().clear();
        for (int i = 0; i < count; ++i) grid->SelBookmarks().append(rt::Variant(jobName(i * (kJobs / kSelected))));
    };
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(fs::HostPath(dbName)).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const std::string hostRoot = QFile::encodeName(root).toStdString();

    bool ok = true;
    auto ours = [&](Brekkon::frmMain& f, int count) {
        return [&f, &select, &useDb, &grid, &dbName, count] {
            useDb(dbName);
            addin::AddInState().SSDBGrid = rt::Variant(rt::ObjectPtr(grid));
            select(count);
            return bench::Ms([&] {
                f.LoadNcFiles();
                if (f.SSTree1->Count() != count) {
                    std::fprintf(stderr, "LoadNcFiles listed %d of %d\n", f.SSTree1->Count(), count);
                    std::exit(4);
                }
            });
        };
    };
    auto base = [&](int count) {
        return [&, count] {
            return bench::Ms([&] {
                if (rawLoad(raw, hostRoot, 0, count) != static_cast<size_t>(count)) std::exit(4);
            });
        };
    };
    auto oursShared = [&](int s) {
        return [&, s] {
            useDb(shared[s].dbName);
            addin::AddInState().SSDBGrid = rt::Variant(rt::ObjectPtr(shared[s].grid));
            const int count = shared[s].grid->Rows();
            return bench::CpuMs([&] {
                formShared[s].LoadNcFiles();
                if (formShared[s].SSTree1->Count() != count) {
                    std::fprintf(stderr, "LoadNcFiles listed %d of %d shared jobs\n", formShared[s].SSTree1->Count(), count);
                    std::exit(4);
                }
            });
        };
    };
    auto baseShared = [&] {
        const std::string folder = hostRoot + "/shop" + std::to_string(kShared);
        return bench::CpuMs([&] {
            if (rawSharedLoad(shared[0].raw, folder, kShared) != static_cast<size_t>(kShared)) std::exit(4);
        });
    };
    const int rounds = getenv("NCSUITE_BENCH_ROUNDS") ? atoi(getenv("NCSUITE_BENCH_ROUNDS")) : 7;
    // Every side in the same turns.
    const std::vector<double> m = bench::TakeTurns(
        {ours(form, kSelected), base(kSelected), ours(formSmall, kSmall), base(kSmall), oursShared(0), baseShared, oursShared(1)},
        rounds);
    const bench::Paired big{m[0], m[1]}, small{m[2], m[3]};
    ok &= bench::Report("LoadNcFiles of 1,000 jobs in shared folders", {m[4], m[5]}, kMaxSharedRatio);
    ok &= bench::Report("LoadNcFiles of 4,000 vs 1,000 in shared folders", {m[6], m[4]}, 4.5);
    ok &= bench::Report("LoadNcFiles of 1,000 of 10,000 jobs", big, kMaxRatio);
    ok &= bench::Report("LoadNcFiles of 100 of 10,000 jobs", small, kMaxRatio);
    const double growth = (big.ours / kSelected) / (small.ours / kSmall);
    std::printf("%-44s %9.3f ms per job at 1,000, %9.3f at 100  growth %5.2f  (limit %.1f) %s\n", "LoadNcFiles size",
                big.ours / kSelected, small.ours / kSmall, growth, kMaxGrowth, growth <= kMaxGrowth ? "ok" : "MISSED");
    ok &= growth <= kMaxGrowth;
    sqlite3_close(raw);
    addin::AddInState() = addin::State();
    grid.reset();
    db->Close();
    for (Shared& s : shared) {
        sqlite3_close(s.raw);
        s.grid.reset();
        s.db->Close();
    }
    return ok ? 0 : 1;
}
