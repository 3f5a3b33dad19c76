// The whole Oskrev transfer run (the program started, its start-up
// included) of 200 NC files of 256 KB against `cp` of the same files into
// another folder: at most 3x; 800 files at most 4.5x the time of 200.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/BenchTiming.h"
#include "host/jobdb.h"

namespace {

QString root;

void write(const QString& file, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

void freshFolder(const QString& folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

// Job 2000 back in state 5 without confirmation rows.
void resetJob() {
    sqlite3* db = nullptr;
    sqlite3_open((root + QStringLiteral("/C/Jobs.mdb")).toUtf8().constData(), &db);
    sqlite3_exec(db, "UPDATE Extra SET Integer01 = 5; DELETE FROM Status", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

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

bench::Paired measure(int files, int runs) {
    const QString src = root + QStringLiteral("/C/NC/M1");
    freshFolder(src);
    const QByteArray body(256 * 1024, 'X');
    write(src + QStringLiteral("/2000.nc"), body);
    for (int i = 1; i < files; ++i) write(src + QStringLiteral("/2000_%1.nc").arg(i, 4, 10, QChar(u'0')), body);
    const QString oskrev = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/AddIns/Oskrev/Oskrev");
    const QStringList args{
        QStringLiteral("/Cmd"),     QStringLiteral("0"),          QStringLiteral("/Filename"), QStringLiteral("2000"),
        QStringLiteral("/RNR"),     QStringLiteral("4711"),       QStringLiteral("/FTYP"),     QStringLiteral("MANUELL"),
        QStringLiteral("/Machine"), QStringLiteral("M1"),         QStringLiteral("/Dir"),      QStringLiteral("C:\\NC"),
        QStringLiteral("/Exp"),     QStringLiteral("C:\\Export"), QStringLiteral("/Filter"),   QStringLiteral(".nc;_*.nc")};
    QStringList cpArgs;
    for (const QString& f : QDir(src).entryList(QDir::Files)) cpArgs << src + u'/' + f;
    const QString exp = root + QStringLiteral("/C/Export"), copy = root + QStringLiteral("/C/Copy");
    cpArgs << copy;
    std::vector<double> a, b;
    for (int r = 0; r < runs; ++r) {
        resetJob();
        freshFolder(exp);
        a.push_back(bench::Ms([&] {
            QProcess p;
            p.start(oskrev, args);
            p.waitForFinished(-1);
            const QByteArray err = p.readAllStandardError();
            if (!err.trimmed().isEmpty()) std::printf("Oskrev: %s\n", err.constData());
        }));
        if (QDir(exp).entryList(QDir::Files).size() != files || !jobAt9())
            std::printf("Oskrev sent %lld files\n", static_cast<long long>(QDir(exp).entryList(QDir::Files).size()));
        freshFolder(copy);
        b.push_back(bench::Ms([&] { QProcess::execute(QStringLiteral("cp"), cpArgs); }));
    }
    return {bench::Median(a), bench::Median(b)};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid()) return 2;
    root = tmp.path();
    write(root + QStringLiteral("/platform.ini"),
          QStringLiteral("[Drives]\r\nC=%1/C\r\n[Folders]\r\nCommonDocuments=%1/Docs\r\n").arg(root).toUtf8());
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
        sqlite3_exec(db,
                     "INSERT INTO DATA (Filename, Machine) VALUES ('2000', 'M1'); INSERT INTO Extra (Filename, Integer01) "
                     "VALUES ('2000', 5)",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const bench::Paired small = measure(200, 5);
    const bench::Paired large = measure(800, 3);
    bool ok = bench::Report("Oskrev transfer of 200 NC files vs cp", small, 3.0);
    ok = bench::Report("Oskrev transfer of 800 vs 200 files", {large.ours, small.ours}, 4.5) && ok;
    return ok ? 0 : 1;
}
