// The machine order window's LoadNcFiles: 1,000 jobs selected in the host
// grid of a 10,000-job database, each job with its own job and NC folder,
// against the plain work underneath - the job's row and its machine's row
// by two SELECTs through the SQLite C API and one directory read of each of
// the job's two folders - alternately in one run: at most 3x. The time per
// job must not grow from 100 to 1,000 jobs (at most 1.5x).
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

QString jobName(int i) { return QStringLiteral("J%1").arg(i, 6, 10, QLatin1Char('0')); }

void fill(const QString& hostDb, int jobs) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(hostDb).constData(), &db);
    const QByteArray n = QByteArray::number(jobs);
    const QByteArray sql =
        "BEGIN;"
        "INSERT INTO MACHINE (Machine, DirectoryType, TorvoDirectory, NcDirectory, TorvoFileExtension, "
        "NcFileExtension) VALUES ('M1', 1, 'D:\\jobs', 'D:\\nc', 'job', 'lst');"
        "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < " +
        n +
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

// The plain work per job: its row, its machine's row, both folders read.
size_t rawLoad(sqlite3* db, const std::string& root, int first, int count) {
    sqlite3_stmt *job = nullptr, *machine = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM NCDATA WHERE Filename = ?", -1, &job, nullptr);
    sqlite3_prepare_v2(db, "SELECT * FROM MACHINE WHERE Machine = ?", -1, &machine, nullptr);
    size_t found = 0;
    for (int i = first; i < first + count; ++i) {
        const QByteArray name = jobName(i * (kJobs / kSelected)).toUtf8();
        sqlite3_bind_text(job, 1, name.constData(), -1, SQLITE_TRANSIENT);
        std::string m;
        if (sqlite3_step(job) == SQLITE_ROW) {
            const int n = sqlite3_column_count(job);
            for (int c = 0; c < n; ++c)
                if (std::strcmp(sqlite3_column_name(job, c), "Machine") == 0)
                    m = reinterpret_cast<const char*>(sqlite3_column_text(job, c));
        }
        sqlite3_reset(job);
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
    mdlProperties::SetExeNameOverride(QStringLiteral("Brekkon"));
    mdlProperties::SetHostIniFile(QStringLiteral("D:\\cfg\\Marbrin.ini"));
    dao::DBEngine().OpenDatabase(dbName)->Close();

    auto db = dao::DBEngine().OpenDatabase(dbName);
    auto grid = host::HostGrid::Open(db);
    addin::AddInState().SSDBGrid = rt::Variant(rt::ObjectPtr(grid));
    // A window per size, so that each load empties a tree of its own size's
    // last load, as the next load of a user's selection does.
    Brekkon::frmMain form, formSmall;
    form.Text1[0]->SetText(QStringLiteral("lst"));
    formSmall.Text1[0]->SetText(QStringLiteral("lst"));
    auto select = [&](int count) {
        grid->SelBookmarks().clear();
        for (int i = 0; i < count; ++i) grid->SelBookmarks().append(rt::Variant(jobName(i * (kJobs / kSelected))));
    };
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(fs::HostPath(dbName)).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const std::string hostRoot = QFile::encodeName(root).toStdString();

    bool ok = true;
    auto ours = [&](Brekkon::frmMain& f, int count) {
        return [&f, &select, count] {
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
    // Both sizes in the same turns.
    const std::vector<double> m =
        bench::TakeTurns({ours(form, kSelected), base(kSelected), ours(formSmall, kSmall), base(kSmall)}, 7);
    const bench::Paired big{m[0], m[1]}, small{m[2], m[3]};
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
    return ok ? 0 : 1;
}
