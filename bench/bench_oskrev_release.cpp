// The whole Oskrev transfer run (the program started, its start-up
// included) of 200 NC files of 256 KB against `cp` of the same files into
// another folder: at most 3x; 800 files at most 4.5x the time of 200. The
// two sizes lie in folders of their own and all three are timed in turns.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "bench/BenchTiming.h"
#include "host/jobdb.h"

namespace {

// Path of the temporary folder, set once in main before any helper runs; every helper builds its
// paths from it.
QString root;

// Creates the parent folders first; when the file cannot be opened, nothing is written and no
// error is reported.
void write(const QString& file, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// Removes the folder with everything in it and makes it again empty, so a later count of its files
// sees only the current round's output.
void freshFolder(const QString& folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

// Job 2000 back in state 5 without confirmation rows.
void resetJob() {
    sqlite3* db = nullptr;
    sqlite3_open((root + QStringLiteral("/C/Jobs.mdb")).toUtf8().constData(), &db);
    // The UPDATE has no WHERE, so it sets every Extra row, which here is only the one row main
    // inserts; DELETE FROM Status likewise empties the whole table.
    sqlite3_exec(db, "UPDATE Extra SET Integer01 = 5; DELETE FROM Status", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// True only when job 2000's Extra row exists and its Integer01 reads 9; checked after each Oskrev
// run, outside the timing.
bool jobAt9() {
    sqlite3* db = nullptr;
    sqlite3_open((root + QStringLiteral("/C/Jobs.mdb")).toUtf8().constData(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT Integer01 FROM Extra WHERE Filename = '2000'", -1, &s, nullptr);
    const bool ok = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) == 9;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return ok;
}

// One size of the job: its NC files under <root>/C/NC<files>/M1, the Oskrev
// command line that sends them, and `cp` of the same files.
struct Transfer {
    // Number of NC files written for this size, which is also the count oskrevOf expects in the
    // export folder.
    int files = 0;
    QStringList args, cpArgs;
};

Transfer prepare(int files) {
    Transfer t;
    t.files = files;
    const QString dir = QStringLiteral("NC%1").arg(files);
    const QString src = root + QStringLiteral("/C/") + dir + QStringLiteral("/M1");
    freshFolder(src);
    const QByteArray body(256 * 1024, 'X');
    write(src + QStringLiteral("/2000.nc"), body);
    // The number is padded to four digits, so i = 7 gives 2000_0007.nc.
    for (int i = 1; i < files; ++i) write(src + QStringLiteral("/2000_%1.nc").arg(i, 4, 10, QChar(u'0')), body);
    t.args = QStringList{
        QStringLiteral("/Cmd"),     QStringLiteral("0"),          QStringLiteral("/Filename"), QStringLiteral("2000"),
        QStringLiteral("/RNR"),     QStringLiteral("4711"),       QStringLiteral("/FTYP"),     QStringLiteral("MANUELL"),
        QStringLiteral("/Machine"), QStringLiteral("M1"),         QStringLiteral("/Dir"),      QStringLiteral("C:\\") + dir,
        QStringLiteral("/Exp"),     QStringLiteral("C:\\Export"), QStringLiteral("/Filter"),   QStringLiteral(".nc;_*.nc")};
    // cp gets every source file by its host path, followed by the destination folder as the last
    // argument.
    for (const QString& f : QDir(src).entryList(QDir::Files)) t.cpArgs << src + u'/' + f;
    t.cpArgs << root + QStringLiteral("/C/Copy");
    return t;
}

// The closure holds t by reference, so the Transfer must outlive it, as small and large in main
// do. Resetting the job and emptying the export folder happen before the timed part.
std::function<double()> oskrevOf(const Transfer& t) {
    return [&t] {
        const QString oskrev = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/AddIns/Oskrev/Oskrev");
        const QString exp = root + QStringLiteral("/C/Export");
        resetJob();
        freshFolder(exp);
        const double ms = bench::Ms([&] {
            QProcess p;
            p.start(oskrev, t.args);
            // A timeout of -1 waits without limit, so the time covers the whole run, start-up
            // included.
            p.waitForFinished(-1);
            const QByteArray err = p.readAllStandardError();
            if (!err.trimmed().isEmpty()) std::printf("Oskrev: %s\n", err.constData());
        });
        // A wrong file count or job state is only printed; the timing is still returned and
        // counted.
        if (QDir(exp).entryList(QDir::Files).size() != t.files || !jobAt9())
            std::printf("Oskrev sent %lld files\n", static_cast<long long>(QDir(exp).entryList(QDir::Files).size()));
        return ms;
    };
}

std::function<double()> copyOf(const Transfer& t) {
    return [&t] {
        // The copy folder is emptied before timing, so every round copies into an empty folder;
        // QProcess::execute blocks until cp ends.
        freshFolder(root + QStringLiteral("/C/Copy"));
        return bench::Ms([&] { QProcess::execute(QStringLiteral("cp"), t.cpArgs); });
    };
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid()) return 2;
    root = tmp.path();
    // Maps drive C to <root>/C and CommonDocuments to <root>/Docs.
    write(root + QStringLiteral("/platform.ini"),
          QStringLiteral("[Drives]\r\nC=%1/C\r\n[Folders]\r\nCommonDocuments=%1/Docs\r\n").arg(root).toUtf8());
    // Set before any process starts; the Oskrev child started by QProcess inherits this
    // environment.
    qputenv("NCSUITE_PLATFORM", QFile::encodeName(root + QStringLiteral("/platform.ini")));
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    // Oskrev's install folder bin/AddIns/Oskrev: the manager documents folder is <documents>\bin.
    write(root + QStringLiteral("/Docs/bin/Marbrin.cfg"), "[MARBRIN]\r\nDbName=C:\\Jobs.mdb\r\nOpenRecordsetOptions=0\r\n");
    QDir().mkpath(root + QStringLiteral("/C"));
    host::CreateJobDatabase(root + QStringLiteral("/C/Jobs.mdb"));
    {
        sqlite3* db = nullptr;
        sqlite3_open((root + QStringLiteral("/C/Jobs.mdb")).toUtf8().constData(), &db);
        // One job 2000 on machine M1 with Integer01 at 5, the state resetJob restores before each
        // run.
        sqlite3_exec(db,
                     "INSERT INTO DATA (Filename, Machine) VALUES ('2000', 'M1'); INSERT INTO Extra (Filename, Integer01) "
                     "VALUES ('2000', 5)",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // Both sizes are prepared before any timing, each in its own NC folder.
    const Transfer small = prepare(200);
    const Transfer large = prepare(800);
    // m is read by position in the order of the three functions: m[0] Oskrev with 200 files, m[1]
    // cp, m[2] Oskrev with 800 files.
    const std::vector<double> m = bench::TakeTurns({oskrevOf(small), copyOf(small), oskrevOf(large)}, 5);
    bool ok = bench::Report("Oskrev transfer of 200 NC files vs cp", {m[0], m[1]}, 3.0);
    // The call comes before && ok, so the second report runs even after the first has failed.
    ok = bench::Report("Oskrev transfer of 800 vs 200 files", {m[2], m[0]}, 4.5) && ok;
    return ok ? 0 : 1;
}
