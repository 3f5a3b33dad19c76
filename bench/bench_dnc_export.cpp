// Yorvane's Export of a job of 1,000 NC files (32 KB each, Rename set) into an
// empty destination against `cp -p` of the same files: at most 2x its time;
// 2,000 files at most 2.2x the time of 1,000 (nothing grows with the square);
// the three are timed in turns.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>

#include "bench/BenchTiming.h"
#include "dnc/Yorvane/YorvaneMain.h"
#include "dnc/Yorvane/frmMain.h"
#include "host/jobdb.h"
#include "lib/clsResStrs.h"
#include "lib/mdlProperties.h"
#include "platform/dao/Dao.h"
#include "platform/rt/Prompter.h"

namespace {

// Creates the parent folders first so a file deep in the NC tree can be written; bytes are written
// only when the open succeeds.
void write(const QString& file, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// One job's NC files, the Yorvane window opened on it and `cp -p` of the same files.
struct Job {
    // The number of files that count() expects to find in the destination after an Export or a
    // copy.
    int files = 0;
    QString name;
    // Built once in prepare, so the timed copy spends nothing on listing the source folder.
    QStringList cpArgs;
    // Loaded once and kept for every round, so each timed Export runs on the same window.
    std::unique_ptr<yorvane::frmMain> form;
};

std::unique_ptr<Job> prepare(const QString& root, const QString& dest, int files) {
    auto job = std::make_unique<Job>();
    job->files = files;
    // For 1,000 files the name is J1000, and the source folder is root/D/NC/J1000.
    job->name = QStringLiteral("J%1").arg(files);
    const QString src = root + QStringLiteral("/D/NC/") + job->name;
    // Each file is 32,728 bytes of filler plus its header line; for i = 0 the header "O1
    // (PART)\r\n" is 11 bytes, giving 32,739 bytes.
    QByteArray body(32 * 1024 - 40, 'X');
    // the job's own NC file is one of them
    for (int i = 0; i < files; ++i)
        write(i == 0 ? QStringLiteral("%1/%2.nc").arg(src, job->name)
                     : QStringLiteral("%1/P%2.nc").arg(src).arg(i, 5, 10, QChar(u'0')),
              QStringLiteral("O%1 (PART)\r\n").arg(i + 1).toLatin1() + body);
    auto db = dao::DBEngine().OpenDatabase(QStringLiteral("D:\\Jobs.mdb"));
    // The job is tied to machine 'BM', the MACHINE row inserted in main.
    db->Execute(QStringLiteral("INSERT INTO NCDATA (Filename, Machine) VALUES (?, 'BM')"), {job->name});
    db->Close();
    // Program() is shared by both jobs, so this switch is set for this form's Load and set again
    // before each timed Export.
    yorvane::Program().switches = {{QStringLiteral("fn"), job->name}};
    job->form = std::make_unique<yorvane::frmMain>();
    job->form->Load();
    job->cpArgs << QStringLiteral("-p");
    // Every file in the source folder, including the job's own J<n>.nc, is passed to cp, with dest
    // as the last argument.
    for (const QString& f : QDir(src).entryList(QDir::Files)) job->cpArgs << src + u'/' + f;
    job->cpArgs << dest;
    return job;
}

// Empties dest before each round, so each side starts on an empty folder and count() sees only
// that round's files.
void fresh(const QString& dest) {
    QDir(dest).removeRecursively();
    QDir().mkpath(dest);
}

void count(const QString& dest, int files, const char* what) {
    const qsizetype n = QDir(dest).entryList(QDir::Files).size();
    // Prints only on a mismatch; the exit code does not depend on it.
    if (n != files) std::printf("%s %lld files\n", what, static_cast<long long>(n));
}

// The job's export; the program's switches name the job, as when Yorvane is started on it.
std::function<double()> exportOf(Job& job, const QString& dest) {
    // Captures job by reference, so the Job must outlive the returned function; main's unique_ptrs
    // keep it alive.
    return [&job, dest] {
        fresh(dest);
        yorvane::Program().switches = {{QStringLiteral("fn"), job.name}};
        // Only Export is timed; fresh() and count() run outside the measure.
        const double ms = bench::Ms([&] {
            if (!job.form->Export()) std::printf("Export failed\n");
        });
        count(dest, job.files, "Export sent");
        return ms;
    };
}

std::function<double()> copyOf(const Job& job, const QString& dest) {
    return [&job, dest] {
        fresh(dest);
        // QProcess::execute blocks until cp ends, so the time includes starting the process.
        const double ms = bench::Ms([&] { QProcess::execute(QStringLiteral("cp"), job.cpArgs); });
        count(dest, job.files, "cp copied");
        return ms;
    };
}

} // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is constructed, so the window can be made without a display.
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
    // D:\Dest is the same folder as dest in main, root/D/Dest.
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

    const QString dest = root + QStringLiteral("/D/Dest");
    // Both jobs are prepared before any timing; they share dest, which fresh() empties in every
    // round.
    const auto one = prepare(root, dest, 1000);
    const auto two = prepare(root, dest, 2000);
    // m holds one time per function in the given order: Export of 1,000, cp of 1,000, Export of
    // 2,000.
    const std::vector<double> m = bench::TakeTurns({exportOf(*one, dest), copyOf(*one, dest), exportOf(*two, dest)}, 5);
    bool ok = bench::Report("Export 1,000 NC files vs cp -p", {m[0], m[1]}, 2.0);
    // Report is called before "&& ok", so the second line prints even when the first limit was
    // missed.
    ok = bench::Report("Export 2,000 vs 1,000 files", {m[2], m[0]}, 2.2) && ok;
    return ok ? 0 : 1;
}
