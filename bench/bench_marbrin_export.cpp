// The machine export against the SQLite C API: ExportToMarbrinMachine of
// 1,000 selected programs into a database with 5,000 machines, against the
// same look-up and update or insert per program through the C API (each its
// own commit, as the export makes them), and 2,000 programs, all three in
// turns in one run: ours at most 2x the raw work, and 2,000 programs at most
// 2.5x 1,000 (linear).
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/BenchSettings.h"
#include "bench/BenchTiming.h"
#include "host/jobdb.h"
#include "launcher/clsProgram.h"
#include "launcher/mdlMarbrin.h"
#include "lib/mdlProperties.h"
#include "platform/dao/Dao.h"
#include "platform/ui/Grid.h"

namespace {

// Zero-padded to five digits: 3 gives "Prog00003".
QString keyOf(int i) { return QStringLiteral("Prog%1").arg(i, 5, 10, QLatin1Char('0')); }

// Fills MACHINE with 5,000 rows: even m gives Prog00000 to Prog02499 (keyOf(m / 2)) and odd m
// gives Other<m>; ours and base get identical contents.
void fill(const QString& db) {
    host::CreateJobDatabase(db);
    auto d = dao::DBEngine().OpenDatabase(db);
    // All 5,000 inserts are committed in one transaction.
    dao::DBEngine().BeginTrans();
    // Half of the programs exist as machines already: updates and inserts.
    for (int m = 0; m < 5000; ++m)
        d->Execute(QStringLiteral("INSERT INTO MACHINE (Machine, DirectoryType, TorvoDirectory, NcDirectory) "
                                  "VALUES (?, 1, 'D:\\Jobs', 'D:\\Nc')"),
                   {m % 2 ? QStringLiteral("Other%1").arg(m) : keyOf(m / 2)});
    dao::DBEngine().CommitTrans();
    d->Close();
}

// The export's work per program through the C API on one open database.
void rawExport(const QByteArray& file, int n, const QString& exe, const QString& temp) {
    // The existing file is opened read-write once for all n programs; nothing here checks for
    // errors.
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    for (int i = 0; i < n; ++i) {
        const QByteArray key = keyOf(i).toUtf8();
        // The program's folder under temp: "D:\Temp\Prog00003".
        const QByteArray dir = (temp + u'\\' + keyOf(i)).toUtf8();
        // The launcher path, the key, then ";$(FullFileJob);$(ProgramNumber)".
        const QByteArray call = (exe + u' ' + keyOf(i) + QStringLiteral(";$(FullFileJob);$(ProgramNumber)")).toUtf8();
        sqlite3_stmt* find = nullptr;
        // Prepared again for each program, as part of that program's work; rowid is selected so
        // the update can address the row directly.
        sqlite3_prepare_v2(db, "SELECT rowid, * FROM MACHINE WHERE Machine = ?", -1, &find, nullptr);
        sqlite3_bind_text(find, 1, key.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_int64 row = 0;
        // row stays 0 when no machine has this name; a non-zero rowid then chooses the update.
        if (sqlite3_step(find) == SQLITE_ROW) row = sqlite3_column_int64(find, 0);
        sqlite3_finalize(find);
        sqlite3_stmt* w = nullptr;
        if (row)
            sqlite3_prepare_v2(db,
                               "UPDATE MACHINE SET Machine = ?1, DirectoryType = 0, TorvoDirectory = ?2, TorvoCall = ?3, "
                               "TorvoFileExtension = 'doc' WHERE rowid = ?4",
                               -1, &w, nullptr);
        else
            sqlite3_prepare_v2(db,
                               "INSERT INTO MACHINE (Machine, DirectoryType, TorvoDirectory, TorvoCall, TorvoFileExtension) "
                               "VALUES (?1, 0, ?2, ?3, 'doc')",
                               -1, &w, nullptr);
        sqlite3_bind_text(w, 1, key.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(w, 2, dir.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(w, 3, call.constData(), -1, SQLITE_TRANSIENT);
        if (row) sqlite3_bind_int64(w, 4, row);
        // With no open transaction, each step commits on its own, one commit per program.
        sqlite3_step(w);
        sqlite3_finalize(w);
    }
    sqlite3_close(db);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString root = tmp.path();
    bench::UseOwnPlatformSettings(root);
    {
        // Replaces the platform.ini just written: no drives, CommonDocuments under root/Docs and
        // Temp set to D:\Temp, the same temp folder rawExport is given.
        QFile f(root + QStringLiteral("/platform.ini"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QStringLiteral("[Drives]\r\n[Folders]\r\nCommonDocuments=%1/Docs\r\n[Environment]\r\nTemp=D:\\Temp\r\n")
                    .arg(root)
                    .toUtf8());
    }
    const QString ours = root + QStringLiteral("/ours.mdb"), base = root + QStringLiteral("/base.mdb");
    // Two separate files, so each side updates its own copy of the same 5,000 machines.
    fill(ours);
    fill(base);
    // The documents folder comes from the platform settings just written.
    const QString docs = mdlProperties::GetComDocsAppPath();
    QDir().mkpath(docs);
    {
        QFile cfg(docs + QStringLiteral("/marbrin.cfg"));
        cfg.open(QIODevice::WriteOnly);
        // Points the export at ours.mdb.
        cfg.write(QStringLiteral("[MARBRIN]\r\nDbName=%1\r\nOpenRecordsetOptions=0\r\n").arg(ours).toUtf8());
    }
    clsPrograms programs;
    ui::SSDBGrid grid(nullptr, QStringLiteral("SSDBGrid1"));
    // The grid's single Key column holds one row per program, in the same order as the programs.
    grid.Columns().Add().SetName(QStringLiteral("Key"));
    for (int i = 0; i < 2000; ++i) {
        auto p = programs.NewObject();
        p->SetKey(keyOf(i));
        p->SetProgramType(QStringLiteral("Word"));
        p->SetWinStyle(1);
        programs.Add(p);
        grid.AddItem(keyOf(i));
    }
    // Clears the selection, then selects the first n rows, so each timed export covers exactly n
    // programs.
    auto select = [&](int n) {
        grid.SelBookmarks().RemoveAll();
        for (int i = 0; i < n; ++i) grid.SelBookmarks().Add(grid.RowBookmark(i));
    };
    const QString exe = mdlMarbrin::LauncherProgramFile();
    const QByteArray baseFile = QFile::encodeName(base);
    // Each call makes a timed runner; n is captured by value because the parameter is gone once
    // oursRun returns.
    auto oursRun = [&](int n) {
        return [&, n] {
            return bench::Ms([&] {
                select(n);
                mdlMarbrin::ExportToMarbrinMachine(grid, programs);
            });
        };
    };
    auto baseRun = [&](int n) {
        return [&, n] { return bench::Ms([&] { rawExport(baseFile, n, exe, QStringLiteral("D:\\Temp")); }); };
    };
    // A warm-up export of 10; the check after it checks that Prog00003 got a call line, and exits
    // with 3 if it did not.
    oursRun(10)();
    {
        auto d = dao::DBEngine().OpenDatabase(ours);
        auto rs =
            d->OpenRecordset(QStringLiteral("SELECT TorvoCall FROM MACHINE WHERE Machine = ?"), {keyOf(3)}, dao::dbOpenSnapshot);
        if (rs->EOF_() || rt::CStr(rt::Nz(rs->Fields(0).Value())).isEmpty()) {
            std::fprintf(stderr, "the export wrote no call line\n");
            return 3;
        }
        d->Close();
    }
    bool ok = true;
    // Runs the three runners in turns over five rounds; the results come back in the order given.
    const std::vector<double> t = bench::TakeTurns({oursRun(1000), baseRun(1000), oursRun(2000)}, 5);
    const bench::Paired one{t[0], t[1]};
    ok &= bench::Report("ExportToMarbrinMachine, 1,000 of 5,000 machines", one, 2.0);
    const double two = t[2];
    // The growth from 1,000 to 2,000 programs is checked by hand here: at most 2.5 times.
    std::printf("%-44s %9.3f ms  1,000 %9.3f ms  ratio %5.2f  (limit 2.5) %s\n", "ExportToMarbrinMachine, 2,000 programs", two,
                one.ours, two / one.ours, two / one.ours <= 2.5 ? "ok" : "MISSED");
    ok &= two / one.ours <= 2.5;
    return ok ? 0 : 1;
}
