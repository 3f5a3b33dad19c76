// Gastrell's import of 1,000 SAP orders without order machines against the
// raw work underneath (pugixml parse of the same files, the same statements
// through the SQLite C API, the two file moves per order): at most 3x; 4,000
// orders at most 4.5x the time of 1,000.
#include <pugixml.hpp>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/BenchTiming.h"
#include "host/jobdb.h"
#include "lib/mdlProperties.h"
#include "platform/dao/Dao.h"
#include "platform/rt/Prompter.h"
#include "sap/frmMain.h"
#include "sap/mdlGastrell.h"

namespace {

// Set once in main to the temporary folder. Every path the helpers build starts from it.
QString root;

// Parent folders are created first. A file that cannot be opened is skipped silently.
void write(const QString& file, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// Fresh database and order folders; the orders in the watched folder.
void prepare(int orders) {
    // Idle connections are closed before Jobs.mdb is deleted and recreated, so a connection kept
    // from the last run does not still hold the old file.
    dao::CloseIdleConnections();
    QFile::remove(root + QStringLiteral("/C/Jobs.mdb"));
    host::CreateJobDatabase(root + QStringLiteral("/C/Jobs.mdb"));
    // In and Done are emptied and recreated, so Done's file count afterwards reflects only this
    // run.
    for (const char* d : {"/C/In", "/C/Done"}) {
        QDir(root + QLatin1String(d)).removeRecursively();
        QDir().mkpath(root + QLatin1String(d));
    }
    // Order i gets MAT-i, confirmation number 100000+i and SIZE i % 17. For example, i = 20 gives
    // MAT-20, CONF_NO 100020 and SIZE 3.
    for (int i = 0; i < orders; ++i) {
        const QString base = root + QStringLiteral("/C/In/A-%1").arg(i);
        write(base + QStringLiteral(".xml"),
              QStringLiteral("<?xml version=\"1.0\"?>\n<ORDER>\n <LT_HEADER><item><MATNR>MAT-%1</MATNR><MAKTX>Bracket %1</MAKTX>"
                             "</item></LT_HEADER>\n <LT_VORGANG><item><CONF_NO>%2</CONF_NO></item></LT_VORGANG>\n"
                             " <LT_KONFI><item><ATNAM>COLOR</ATNAM><ATBEZ>Colour</ATBEZ><ATWRT>RED</ATWRT></item>"
                             "<item><ATNAM>SIZE</ATNAM><ATBEZ>Size</ATBEZ><ATWRT>%3</ATWRT></item></LT_KONFI>\n</ORDER>\n")
                  .arg(i)
                  .arg(100000 + i)
                  .arg(i % 17)
                  .toUtf8());
        // The empty .rdy marker is what raw lists to find an order. Each marker is written after
        // its .xml file.
        write(base + QStringLiteral(".rdy"), QByteArray());
    }
}

// Recursively adds up the lengths of all text nodes under n. raw stores the total as the nest
// comment.
void collect(const pugi::xml_node& n, int& count) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata) count += static_cast<int>(std::strlen(c.value()));
        collect(c, count);
    }
}

// Prepares once and finalizes in the destructor. Each use ends with sqlite3_reset, so the same
// statement can run again for the next order.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Stmt() { sqlite3_finalize(s); }
    int count(const QByteArray& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporary arrays, such as those in
        // run's initializer list, may go away before the step.
        sqlite3_bind_text(s, 1, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        // Returns the first column of the first row, or -1 when the query yields no row.
        const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        sqlite3_reset(s);
        return n;
    }
    // Values are bound to parameters 1, 2, … in the order given. The step's result is not looked
    // at.
    void run(std::initializer_list<QByteArray> values) {
        int i = 1;
        for (const QByteArray& v : values) sqlite3_bind_text(s, i++, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
};

// The same work by hand.
void raw(int orders) {
    sqlite3* db = nullptr;
    sqlite3_open((root + QStringLiteral("/C/Jobs.mdb")).toUtf8().constData(), &db);
    // as the engine opens a job database
    sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA temp_store = MEMORY", nullptr, nullptr,
                 nullptr);
    {
        // The statements live inside this block, so their destructors finalize them before
        // sqlite3_close below.
        Stmt seen(db, "SELECT Count(*) FROM NCDATA WHERE OrderNumber = ?");
        Stmt exists(db, "SELECT Count(*) FROM Data WHERE Filename = ?");
        Stmt data(db, "INSERT INTO Data (Filename, ProgramNumber, Machine, OrderNumber, Name) VALUES (?, ?, ?, ?, ?)");
        Stmt electrode(db, "INSERT INTO Electrode (Filename) VALUES (?)");
        Stmt extra(db, "INSERT INTO Extra (Filename) VALUES (?)");
        Stmt nest(db, "INSERT INTO Nest (Filename, NestComment) VALUES (?, ?)");
        Stmt status(db, "INSERT INTO Status (RNR, [Date], Status, Kennung) VALUES (?, datetime('now'), ?, 'MARBRIN')");
        Stmt state(db, "UPDATE Extra SET Integer01 = ? WHERE Filename = ?");
        const QDir in(root + QStringLiteral("/C/In"));
        // Markers are sorted by name as text, so A-10 comes before A-2. The index i then follows
        // this order.
        const QStringList markers = in.entryList({QStringLiteral("*.rdy")}, QDir::Files, QDir::Name);
        for (int i = 0; i < markers.size(); ++i) {
            // chopped(4) removes ".rdy", leaving the base path shared by the marker and the XML
            // file.
            const QString base = in.filePath(markers[i]).chopped(4);
            pugi::xml_document doc;
            doc.load_file((base + QStringLiteral(".xml")).toLocal8Bit().constData());
            int chars = 0;
            collect(doc, chars);
            const QByteArray rnr = doc.select_node("//CONF_NO").node().child_value();
            // The job name is 2000 plus the marker's position. For example, the third marker gives
            // "2002".
            const QByteArray name = QByteArray::number(2000 + i);
            // These look-ups run only for their cost; their counts are discarded.
            seen.count(rnr);
            exists.count(name);
            exists.count(name);
            // The four inserts of one order share one transaction. The status and state statements
            // after COMMIT each run in autocommit.
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            data.run({name, name, "M1", rnr, doc.select_node("//MATNR").node().child_value()});
            electrode.run({name});
            extra.run({name});
            nest.run({name, QByteArray::number(chars)});
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            // Each order gets status 3 and then 5, and each status row is followed by the matching
            // Extra update.
            status.run({rnr, "3"});
            state.run({"3", name});
            status.run({rnr, "5"});
            state.run({"5", name});
            // Both files move into Done under their own names.
            for (const char* ext : {".rdy", ".xml"})
                QFile::rename(base + QLatin1String(ext), root + QStringLiteral("/C/Done/") + QFileInfo(base).fileName() + ext);
        }
    }
    sqlite3_close(db);
    // QDir::count includes "." and "..", hence the 2. With two files per order, 1,000 orders
    // should leave 2,000 files.
    if (QDir(root + QStringLiteral("/C/Done")).count() - 2 != static_cast<unsigned>(2 * orders))
        std::printf("raw moved too few\n");
}

void ours(int orders) {
    gastrell::RunHost host;
    if (!gastrell::DsImport(host)) std::printf("DsImport failed\n");
    if (QDir(root + QStringLiteral("/C/Done")).count() - 2 != static_cast<unsigned>(2 * orders))
        std::printf("Gastrell moved %u files\n", QDir(root + QStringLiteral("/C/Done")).count() - 2);
}

// Each side fills the watched folder afresh (outside its timer): both
// import what they move away.
double timed(int orders, void (*work)(int)) {
    // Filling the watched folder is kept outside the timer, and both sides start from the same
    // fresh database.
    prepare(orders);
    return bench::Ms([&] { work(orders); });
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // In memory where there is a shared-memory file system: the commits' disk
    // flushes on a shared machine would swamp what is measured.
    QTemporaryDir tmp(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/bench_sap_XXXXXX")
                                                                : QDir::tempPath() + QStringLiteral("/bench_sap_XXXXXX"));
    // Exit code 2 means no temporary folder could be made.
    if (!tmp.isValid()) return 2;
    root = tmp.path();
    // Drive C maps to root/C, where prepare puts Jobs.mdb, In and Done, the folders the
    // Gastrell.ini below names as C:\Jobs.mdb, C:\In and C:\Done.
    write(root + QStringLiteral("/platform.ini"),
          QStringLiteral("[Drives]\r\nC=%1/C\r\n[Folders]\r\nCommonDocuments=%1/Docs\r\n").arg(root).toUtf8());
    qputenv("NCSUITE_PLATFORM", QFile::encodeName(root + QStringLiteral("/platform.ini")));
    rt::SetPrompter(std::make_shared<rt::ConsolePrompter>());
    mdlProperties::SetExeNameOverride(QStringLiteral("Gastrell"));
    mdlProperties::SetAddInPathOverride(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/AddIns/Gastrell"));
    // The Values section takes OrderNumber from LT_VORGANG\CONF_NO and Name from LT_HEADER\MATNR,
    // the same nodes raw reads through //CONF_NO and //MATNR.
    write(root + QStringLiteral("/Docs/bin/AddIns/Gastrell/Gastrell.ini"),
          "[MARBRIN]\r\nDbName=C:\\Jobs.mdb\r\nCountry=044\r\n[SAP]\r\nFolderPaths=C:\\In\r\nDirMove=C:\\Done\r\n"
          "[TORVO]\r\nDirJob=C:\\Torvo\\Jobs\r\nDirNc=C:\\Torvo\\Nc\r\n"
          "[Values]\r\nMachine=M1\r\nOrderNumber=$(LT_VORGANG\\CONF_NO)\r\nName=$(LT_HEADER\\MATNR)\r\n"
          "NestComment=$(Comment)\r\n");
    QDir().mkpath(root + QStringLiteral("/C"));
    // The program is started once, before any import is timed.
    gastrell::StartProgram();

    // both sizes in turns: a busy stretch falls on both alike
    const std::vector<double> t = bench::TakeTurns(
        {[] { return timed(1000, ours); }, [] { return timed(1000, raw); }, [] { return timed(4000, ours); }}, 5);
    // t holds, in order: Gastrell on 1,000 orders, raw on 1,000, Gastrell on 4,000.
    bool ok = bench::Report("Gastrell import of 1,000 orders vs raw", {t[0], t[1]}, 3.0);
    // Both reports are printed before their results are combined. For example, 4,000 orders at 4.2
    // times the 1,000-order figure passes the 4.5 limit.
    ok = bench::Report("Gastrell import of 4,000 vs 1,000 orders", {t[2], t[0]}, 4.5) && ok;
    return ok ? 0 : 1;
}
