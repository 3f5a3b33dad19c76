// Opening Hobrisk's action editor on 10,000 actions and "RecordsetSelectAll"
// vs a raw SQLite C API read of "select * from Action order by sort" with the
// same rows (at most 3x); 20,000 actions about twice the time. All three in
// turns in one run. Exits non-zero when a ratio is missed.
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "bench/BenchTiming.h"
#include "lib/mdlProperties.h"
#include "platform/ui/DockStudio.h"
#include "platform/ui/Grid.h"
#include "rights/Hobrisk.h"
#include "rights/frmAction.h"
#include "platform/testkit/BuildPaths.h"

namespace {

// Builds a fresh SQLite file from the rights.sql schema, with one category 'C1' and `actions`
// action rows. All the inserts run between one BEGIN and COMMIT, so 10,000 rows are written in a
// single transaction instead of one commit each.
void makeDb(const QString& path, int actions) {
    QFile f(testkit::SourceDir() + QStringLiteral("/rights/rights.sql"));
    f.open(QIODevice::ReadOnly);
    // The old file is deleted first so the schema and rows go into an empty file rather than being
    // added to the last run's data.
    QFile::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, f.readAll().constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN; INSERT INTO Category VALUES ('C1', 1)", nullptr, nullptr, nullptr);
    // The fourth value repeats the number in the name, so rows come out already in sort order. For
    // example, a = 42 inserts ('A42', 7, 'C1', 42).
    for (int a = 0; a < actions; ++a)
        sqlite3_exec(db, QStringLiteral("INSERT INTO Action VALUES ('A%1', 7, 'C1', %1)").arg(a).toUtf8().constData(), nullptr,
                     nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Because sink is volatile, every addition to it has to happen, so the read loop cannot be dropped
// as unused work.
volatile long long sink = 0;
void rawRead(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "select * from Action order by sort", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(s); ++i) sink = sink + sqlite3_column_bytes(s, i);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    {
        QFile p(root + QStringLiteral("/platform.ini"));
        p.open(QIODevice::WriteOnly);
        p.write(QStringLiteral("[Folders]\nCommonDocuments=%1/docs\n").arg(root).toUtf8());
    }
    qputenv("NCSUITE_PLATFORM", QFile::encodeName(root + QStringLiteral("/platform.ini")));
    // The offscreen platform lets the editor window be created and loaded without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    mdlProperties::SetExeNameOverride(QStringLiteral("Hobrisk"));
    mdlProperties::SetAddInPathOverride(root + QStringLiteral("/AddIns/Hobrisk"));
    rights::UseProgramOptions();
    QDir().mkpath(root + QStringLiteral("/AddIns/Hobrisk"));
    QFile::copy(testkit::SourceDir() + QStringLiteral("/resources/Hobrisk/tb_24x24.bmp"),
                root + QStringLiteral("/AddIns/Hobrisk/tb_24x24.bmp"));
    // Rewrites the program's ini so that the next editor to open reads the given database with
    // EditMode=1. Backslashes in the ini path are turned into slashes before the file is opened.
    auto useDb = [&](const QString& db) {
        QFile f(rights::GetIniFile().replace(u'\\', u'/'));
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[Configuration]\r\nDbName=%1\r\nEditMode=1\r\n").arg(db).toUtf8());
    };
    // Rows and selection of the last open of each size.
    int rows[2] = {}, selected[2] = {};
    // Returns a closure that copies size and db. Each call records the grid's rows and selection,
    // so after the turns the arrays hold the last run of each size.
    auto open = [&](int size, const QString& db) {
        return [&, size, db] {
            useDb(db);
            // Only construction, Load and select-all are timed. The ini rewrite happens before the
            // timer starts.
            return bench::Ms([&] {
                rights::frmAction f;
                f.Load();
                f.DockStudio1_CommandClick(QStringLiteral("RecordsetSelectAll"));
                rows[size] = f.SSDBGrid1->Rows();
                selected[size] = f.SSDBGrid1->SelBookmarks().Count();
            });
        };
    };
    const QString one = root + QStringLiteral("/one.mdb"), two = root + QStringLiteral("/two.mdb");
    makeDb(one, 10000);
    makeDb(two, 20000);
    // The figures in m come back in the order the closures are given: editor on 10,000 rows, raw
    // read, editor on 20,000 rows.
    const std::vector<double> m =
        bench::TakeTurns({open(0, one), [&] { return bench::Ms([&] { rawRead(one); }); }, open(1, two)}, 5);
    // The expected counts are 10,000 for size 0 and 20,000 for size 1. Exit code 2 marks a wrong
    // result, while exit code 1 marks a missed ratio.
    for (int size : {0, 1})
        if (rows[size] != 10000 * (size + 1) || selected[size] != 10000 * (size + 1)) {
            std::printf("the editor showed %d rows, %d selected\n", rows[size], selected[size]);
            return 2;
        }
    const bench::Paired t{m[0], m[1]};
    bool ok = bench::Report("frmAction open + select all, 10,000 actions", t, 3.0);
    const double t2 = m[2];
    // Example: 300 ms for 20,000 rows against 120 ms for 10,000 gives 2.5, which passes the 2.6
    // limit.
    const double ratio = t2 / t.ours;
    std::printf("%-44s %9.3f ms  ratio to 10,000 %5.2f  (limit 2.6) %s\n", "frmAction open + select all, 20,000", t2, ratio,
                ratio <= 2.6 ? "ok" : "MISSED");
    ok &= ratio <= 2.6;
    return ok ? 0 : 1;
}
