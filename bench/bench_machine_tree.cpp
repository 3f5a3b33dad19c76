// Ulvenor's DataLoad (reread) of 500 registry and 500 database machines
// against the plain work, side by side: one parse of the registry file, the
// same SELECT through the SQLite C API, each installation's release.ver read
// once, and the same node texts into a QStandardItemModel: at most 3x; twice
// the machines at most 2.2x the time. The two sizes are two installations
// side by side, timed alternately with the plain work in every round.
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "bench/BenchTiming.h"
#include "host/jobdb.h"
#include "lib/mdlProperties.h"
#include "machines/Ulvenor.h"
#include "machines/frmMain.h"
#include "machines/mdlMachine.h"
#include "platform/dao/Dao.h"
#include "platform/registry/Registry.h"
#include "platform/rt/Prompter.h"
#include "platform/ui/Tree.h"
#include "platform/testkit/BuildPaths.h"

namespace {

// Makes the parent folders first, so any path under the temporary root can be written in one call;
// if the open fails, nothing is written and no error is raised.
void write(const QString& file, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// The 13 registry value names each machine gets, in the same order as the vals array in layOut;
// plainLoad reads them in this order and takes the program path from the "Torvoexe" entry.
const char* kValues[] = {"Torvoexe",
                         "TorvoPath",
                         "TorvoEnv",
                         "TorvoDirectory",
                         "TorvoFileExtension",
                         "NcDirectory",
                         "NCFileExtension",
                         "SetFileExtension",
                         "DncCall",
                         "ExportDirectory",
                         "RefCopy1",
                         "SaveRefCopy1",
                         "SaveTorvoFileExtension"};

// n registry and n database machines over 50 modules and five installations.
void layOut(const QString& root, int n) {
    // The folder that platform.ini (see makeSite) maps drive C to, so every "C:\..." path below
    // lands under root/c.
    const QString c = root + QStringLiteral("/c");
    // A REGEDIT4 text file with the parent key; each machine is a subkey of it, which plainLoad
    // reads back through the 32-bit view of Software\Vendrel\Marbrin.
    QByteArray reg = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Vendrel\\Marbrin]\r\n";
    for (int i = 0; i < n; ++i) {
        // Spreads the machines over installations T1 to T5: i = 7 gives v = 3, so its program is
        // C:\T3\bin\KelvarnA.exe.
        const int v = 1 + i % 5;
        // Key names are "Mod<i % 50> (R<i>)", e.g. i = 57 gives "Mod7 (R57)": 50 modules, each
        // name unique through i; the database machines use D instead of R.
        reg += QStringLiteral("\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Vendrel\\Marbrin\\Mod%1 (R%2)]\r\n")
                   .arg(i % 50)
                   .arg(i)
                   .toLatin1();
        // One value per entry of kValues, in the same order; DncCall is left empty.
        const QString vals[] = {QStringLiteral("C:\\T%1\\bin\\KelvarnA.exe").arg(v),
                                QStringLiteral("C:\\Data"),
                                QStringLiteral("e%1").arg(i),
                                QStringLiteral("C:\\Jobs\\R%1").arg(i),
                                QStringLiteral("job"),
                                QStringLiteral("C:\\Nc\\R%1").arg(i),
                                QStringLiteral("nc"),
                                QStringLiteral("set"),
                                QString(),
                                QStringLiteral("C:\\Export"),
                                QStringLiteral("ref"),
                                QStringLiteral("rbk"),
                                QStringLiteral("bak")};
        // Each line is "name"="value" with every backslash doubled, as .reg text escapes it:
        // C:\Data is written as C:\\Data.
        for (int k = 0; k < 13; ++k)
            reg += QStringLiteral("\"%1\"=\"%2\"\r\n")
                       .arg(QLatin1String(kValues[k]), QString(vals[k]).replace(u'\\', QStringLiteral("\\\\")))
                       .toLatin1();
    }
    // Written under root, where platform.ini's [Registry] File entry points.
    write(root + QStringLiteral("/registry.reg"), reg);
    // One release.ver per installation with the version v.2.3; plainLoad turns T3's file into
    // "3.2.3".
    for (int v = 1; v <= 5; ++v)
        write(c + QStringLiteral("/T%1/Support/release.ver").arg(v),
              QStringLiteral("TorvoModuleRelVer = %1\r\nTorvoModuleSubRelVer = 2\r\nTorvoModuleBuildNumber = 3\r\n")
                  .arg(v)
                  .toLatin1());
    // The path behind C:\Data\Jobs.mdb, the DbName in marbrin.cfg; any old file is removed so the
    // new schema holds only these rows.
    const QString db = c + QStringLiteral("/Data/Jobs.mdb");
    QFile::remove(db);
    QDir().mkpath(c + QStringLiteral("/Data"));
    host::CreateJobDatabase(db);
    sqlite3* h = nullptr;
    sqlite3_open(QFile::encodeName(db).constData(), &h);
    // All n inserts share one transaction, so the data is laid out with a single commit.
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    // One statement prepared once and rebound per row; the directory type and both extensions are
    // the same for every row.
    sqlite3_prepare_v2(h,
                       "INSERT INTO MACHINE (Machine, DirectoryType, TorvoCall, TorvoDirectory, NcDirectory, TorvoFileExtension, "
                       "NcFileExtension) VALUES (?1, 0, ?2, ?3, ?4, 'job', 'nc')",
                       -1, &s, nullptr);
    for (int i = 0; i < n; ++i) {
        const QByteArray name = QStringLiteral("Mod%1 (D%2)").arg(i % 50).arg(i).toUtf8();
        // The program path, then arguments starting with " -"; plainLoad cuts at the first " -" to
        // get C:\T<v>\bin\KelvarnA.exe.
        const QByteArray call = QStringLiteral("C:\\T%1\\bin\\KelvarnA.exe -DC:\\Data -C$(Country)").arg(1 + i % 5).toUtf8();
        const QByteArray jobs = QStringLiteral("C:\\Jobs\\D%1").arg(i).toUtf8();
        const QByteArray nc = QStringLiteral("C:\\Nc\\D%1").arg(i).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, because these QByteArrays end with the loop
        // turn.
        sqlite3_bind_text(s, 1, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, call.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, jobs.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 4, nc.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(s);
        // The reset lets the same statement be stepped again; the next turn's binds replace these
        // values.
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(h);
}

// Pads with spaces or cuts to exactly w characters: fixed("Mod7", 6) is "Mod7  " and
// fixed("Mod17", 3) is "Mod".
QString fixed(const QString& t, int w) { return (t + QString(w, u' ')).left(w); }

// The plain work: what DataLoad reads and shows, without the layers.
int plainLoad(const QString& root) {
    // The model is built and dropped on each call; what it returns is its number of top-level
    // rows, one per module.
    QStandardItemModel model;
    // Modules are keyed by module name, version nodes by "module\version", so each module gets one
    // child per distinct version.
    QHash<QString, QStandardItem*> modules, versions;
    QHash<QString, QString> releases;
    // Caches each installation folder's version, so each release.ver is read once per call however
    // many machines share it.
    auto release = [&](const QString& folder) {
        auto it = releases.constFind(folder);
        if (it != releases.constEnd()) return *it;
        // Drops the "C:\" (3 characters) and turns backslashes into slashes: "C:\T3" becomes
        // root/c/T3/Support/release.ver.
        QFile f(root + QStringLiteral("/c/") + folder.mid(3).replace(u'\\', u'/') + QStringLiteral("/Support/release.ver"));
        QStringList parts;
        // Takes the text after '=' on each line, trimmed, which also drops the '\r'; a missing
        // file gives an empty version.
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                parts << QString::fromLatin1(line.mid(line.indexOf('=') + 1)).trimmed();
        // Joins the first three values; the empty piece after the final newline falls outside
        // mid(0, 3). Example: "3.2.3".
        const QString v = parts.mid(0, 3).join(u'.');
        releases.insert(folder, v);
        return v;
    };
    auto add = [&](const QString& machine, const QString& exe, const QList<std::pair<QString, QString>>& fields) {
        // Takes the text before '(' as the module: "Mod7 (R57)" gives "Mod7"; without a '(',
        // indexOf returns -1 and left keeps the whole name.
        const QString modul = machine.left(machine.indexOf(u'(')).trimmed();
        // Takes the installation folder before the last "\bin\": "C:\T3\bin\KelvarnA.exe" gives
        // "C:\T3".
        const QString folder = exe.left(exe.lastIndexOf(QStringLiteral("\\bin\\")));
        const QString version = release(folder);
        // The reference into the hash is null the first time a module is seen; only then is its
        // top-level row made.
        QStandardItem*& m = modules[modul];
        if (!m) {
            m = new QStandardItem(fixed(modul, 215));
            model.appendRow(m);
        }
        QStandardItem*& v = versions[modul + u'\\' + version];
        if (!v) {
            v = new QStandardItem(version);
            m->appendRow(v);
        }
        // The machine node gets one child per field, "name = value" with the name padded to 23
        // characters.
        auto* node = new QStandardItem(fixed(machine, 205));
        v->appendRow(node);
        for (const auto& [name, value] : fields)
            node->appendRow(new QStandardItem(fixed(name, 23) + QStringLiteral(" = ") + value));
    };
    // The registry file is parsed once per call, like the reread that is being compared against.
    reg::Hive hive = reg::Hive::Load(root + QStringLiteral("/registry.reg"));
    const QString key = QStringLiteral("Software\\Vendrel\\Marbrin");
    for (const QString& name : hive.SubKeys(reg::Root::LocalMachine, key, reg::View::Bits32)) {
        QList<std::pair<QString, QString>> fields;
        QString exe;
        for (const char* value : kValues) {
            auto v = hive.GetValue(reg::Root::LocalMachine, key + u'\\' + name, QLatin1String(value), reg::View::Bits32);
            // A missing value gives an empty text rather than dropping the field, so every machine
            // has all 13 children.
            const QString text = v ? reg::ValueText(*v) : QString();
            fields.append({QLatin1String(value), text});
            if (!qstrcmp(value, "Torvoexe")) exe = text;
        }
        // Only programs containing KelvarnA.exe, in any case, enter the tree; this matches the
        // LIKE filter on the database side.
        if (exe.contains(QLatin1String("KelvarnA.exe"), Qt::CaseInsensitive)) add(name, exe, fields);
    }
    sqlite3* h = nullptr;
    sqlite3_open_v2(QFile::encodeName(root + QStringLiteral("/c/Data/Jobs.mdb")).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    // Every column, filtered on the call line and sorted by machine name.
    sqlite3_prepare_v2(h, "SELECT * FROM MACHINE WHERE TorvoCall LIKE '%KelvarnA.exe%' ORDER BY Machine", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        QList<std::pair<QString, QString>> fields;
        // Every column becomes a name/text pair; a NULL column gives a null pointer, read as an
        // empty string.
        for (int i = 0; i < sqlite3_column_count(s); ++i)
            fields.append(
                {QString::fromUtf8(sqlite3_column_name(s, i)),
                 QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i))});
        // Relies on the MACHINE column order: column 0 is used as the machine name and column 2 as
        // the call line; value() gives an empty pair if a column is missing.
        const QString call = fields.value(2).second;
        add(fields.value(0).second, call.left(call.indexOf(QStringLiteral(" -"))), fields);
    }
    sqlite3_finalize(s);
    sqlite3_close(h);
    return model.rowCount();
}

// One installation: its own platform settings (drive C, registry file), the
// add-in's resources and settings and n + n machines.
struct Site {
    // The installation's root folder, which plainLoad reads from.
    QString root;
    // The encoded path of this installation's platform.ini, which use() puts into
    // NCSUITE_PLATFORM.
    QByteArray platform;
};

// Writes platform.ini (drive C to root/c, the registry file path), copies the add-in's resources
// from the build into the mapped Program Files folder (skipping any that is missing), writes the
// two settings files, then lays out the machines.
void makeSite(Site& s, const QString& root, int n) {
    s.root = root;
    const QString c = root + QStringLiteral("/c");
    write(root + QStringLiteral("/platform.ini"),
          QStringLiteral("[Drives]\r\nC=%1\r\n[Folders]\r\nCommonDocuments=C:\\Users\\Public\\Documents\r\n[Registry]\r\nFile=%2/"
                         "registry.reg\r\n")
              .arg(c, root)
              .toUtf8());
    s.platform = QFile::encodeName(root + QStringLiteral("/platform.ini"));
    const QString res = testkit::Built("bin") + QStringLiteral("/AddIns/Ulvenor");
    for (const char* f : {"ResStr/Ulvenor.044", "ResPic/tb_24x24.bmp"}) {
        QFile in(res + u'/' + QLatin1String(f));
        if (in.open(QIODevice::ReadOnly))
            write(c + QStringLiteral("/Program Files/Marbrin/AddIns/Ulvenor/") + QLatin1String(f), in.readAll());
    }
    // Country 044 is the same 044 as the copied resource file Ulvenor.044.
    write(c + QStringLiteral("/Users/Public/Documents/Marbrin/AddIns/Ulvenor/Ulvenor.ini"), "[Ulvenor]\r\nCountry=044\r\n");
    // DbName names C:\Data\Jobs.mdb, which layOut creates under root/c/Data.
    write(c + QStringLiteral("/Users/Public/Documents/Marbrin/marbrin.cfg"), "[MARBRIN]\r\nDbName=C:\\Data\\Jobs.mdb\r\n");
    layOut(root, n);
}

// The process works on one installation at a time, as Ulvenor does.
void use(const Site& s) { qputenv("NCSUITE_PLATFORM", s.platform); }

// One window, as a user has it; it is told to read the other installation
// by the platform settings.
std::unique_ptr<machines::frmMain> openForm(const Site& s) {
    // The variable is set before the settings are read, so the program options and machine
    // settings come from this installation.
    use(s);
    machines::UseProgramOptions();
    mdlMachine::ReadSettings();
    auto form = std::make_unique<machines::frmMain>();
    form->ShowModeless();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000 && form->Timer1->isActive()) QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::processEvents();
    return form;
}

// again is passed as true through a named variable because DataLoad takes it by reference.
void reread(machines::frmMain& form) {
    bool again = true;
    form.DataLoad(again, {});
}

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets the windows be made without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid()) return 2;
    rt::SetPrompter(std::make_shared<rt::ConsolePrompter>());
    // The name and add-in path overrides are set before any form opens; the add-in path is the C:
    // folder that makeSite copies the resources into.
    mdlProperties::SetExeNameOverride(QStringLiteral("Ulvenor"));
    mdlProperties::SetAddInPathOverride(QStringLiteral("C:\\Program Files\\Marbrin\\AddIns\\Ulvenor"));

    Site one, two;
    makeSite(one, tmp.path() + QStringLiteral("/500"), 500);
    makeSite(two, tmp.path() + QStringLiteral("/1000"), 1000);
    // Closes the connections that are left idle after the sites are built, before any form opens.
    dao::CloseIdleConnections();
    // The first load of an installation writes its machines' marks.
    openForm(two)->Unload();
    // This single form is used for every timed reread of both installations.
    auto form = openForm(one);

    // Each timed reread finds what a reread of its installation leaves (the
    // registry file read, the database connection, a tree of its size): an
    // untimed reread after the switch puts that back, as a user's Requery
    // finds it.
    std::vector<double> ours1, base1, ours2, base2;
    // Switches installation, rereads once untimed, then takes CPU time (not wall time) for one
    // reread and one plain load.
    auto measure = [&](Site& s, std::vector<double>& ours, std::vector<double>& base) {
        use(s);
        reread(*form);
        ours.push_back(bench::CpuMs([&] { reread(*form); }));
        base.push_back(bench::CpuMs([&] { plainLoad(s.root); }));
    };
    // Either size first by turns: a slow patch in the middle of a round hits
    // both alike.
    for (int round = 0; round < 11; ++round) {
        // Even rounds start with the small size and odd rounds with the large one, over 11 rounds.
        if (round % 2 == 0) {
            measure(one, ours1, base1);
            measure(two, ours2, base2);
        } else {
            measure(two, ours2, base2);
            measure(one, ours1, base1);
        }
    }
    // 50 modules are expected; a different count is only printed and does not fail the run.
    if (form->NodesCount() != 50) std::printf("tree holds %d versions\n", form->NodesCount());
    form->Unload();
    // Medians of the 11 samples each side collected.
    const bench::Paired small{bench::Median(ours1), bench::Median(base1)};
    const bench::Paired large{bench::Median(ours2), bench::Median(base2)};
    bool ok = bench::Report("DataLoad of 500 + 500 machines vs plain", small, 3.0);
    // Doubling the machines may cost at most 2.2 times the reread of the smaller installation.
    ok = bench::Report("DataLoad 1,000 + 1,000 vs 500 + 500", {large.ours, small.ours}, 2.2) && ok;
    // for comparison: how the plain work itself grows
    std::printf("%-44s %9.3f ms  baseline %9.3f ms  ratio %5.2f  (no limit)\n", "Plain alone: 1,000 + 1,000 vs 500 + 500",
                large.base, small.base, large.base / small.base);
    return ok ? 0 : 1;
}
