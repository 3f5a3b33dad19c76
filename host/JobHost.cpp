/*
 * Implements the jobhost command-line tool, whose JobHostMain reads a command (init, register,
 * run, call, window) and hands it to one of the functions here. Errors inside are thrown as a
 * Failure that carries an exit code, or as an rt::Error; JobHostMain catches both at the end and
 * turns them into a message on err and a return value. run checks the host settings and job
 * database, opens a grid on NCDATA, sets the current and selected jobs, creates the add-in object,
 * sets the properties it lists and calls Run. call expands a machine's or an add-in entry's call
 * line through clsRsData and starts it as a process. init builds a sample installation in a work
 * folder beside the target and moves it in; the environment variable NCSUITE_PLATFORM is
 * process-wide state that --install, layOutSample and InitInstallation each set.
 */
#include "host/JobHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <dlfcn.h>

#include "host/HostData.h"
#include "host/HostGrid.h"
#include "host/JobHostWindow.h"
#include "host/jobdb.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Factory.h"
#include "platform/com/Server.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/Platform.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"
#include "platform/ui/FormScript.h"
#include "lib/clsRsData.h"

#include <sqlite3.h>

#include <cstdio>

namespace host {

namespace {

// A library with the plugin entry points (the add-in contract's), as the
// registration needs it.
bool IsPluginLibrary(const QString& hostPath) {
    // RTLD_LAZY lets the probe load a library whose other symbols cannot be resolved yet;
    // RTLD_LOCAL keeps its symbols out of the global namespace, so the probe does not change later
    // symbol lookups.
    void* h = ::dlopen(QFile::encodeName(hostPath).constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!h) return true; // registration reports why it cannot be loaded
    // Only the presence of the class-names symbol decides; the symbol is looked up but never
    // called.
    const bool plugin = ::dlsym(h, com::kClassNamesSymbol) != nullptr;
    ::dlclose(h);
    return plugin;
}

// Printed to err when no command is given or the command is unknown, and to out for the top-level
// --help, -h or help.
const char* kUsage =
    "jobhost - the job manager stand-in\n"
    "\n"
    "Usage:\n"
    "  jobhost [--install FOLDER] init FOLDER [--force]\n"
    "  jobhost [--install FOLDER] run CLASS|ADDIN-KEY [--ini FILE] [--job FILENAME] [--select FILENAME,...]\n"
    "                                 [--col NAME] [--parameter TEXT] [--fullfile PATH] [--files PATH,...]\n"
    "                                 [--ui FILE [--ui-log FILE]]\n"
    "  jobhost [--install FOLDER] call JOB MACHINE-COLUMN|ADDIN-KEY [--ini FILE] [--nowait]\n"
    "  jobhost [--install FOLDER] register LIBRARY [CLASS...]\n"
    "  jobhost [--install FOLDER] window [--ini FILE] [--ui FILE [--ui-log FILE]]\n"
    "  jobhost COMMAND --help\n"
    "\n"
    "The installation is the platform settings file of NCSUITE_PLATFORM, or\n"
    "FOLDER/platform.ini with --install. 'jobhost init' makes one.\n";

// Printed to out for 'init --help' and to err when init gets anything but exactly one folder (plus
// --force).
const char* kInitHelp =
    "jobhost init FOLDER [--force]\n"
    "  Lays out a sample installation in FOLDER: platform settings (drive table D:,\n"
    "  common documents, registry file), the manager documents folder with\n"
    "  marbrin.cfg and AddIns.xml, the host settings file Marbrin.ini with\n"
    "  Machine.xml beside it, a job database with machines and jobs, job and NC\n"
    "  folders with files, job A100's office documents in D:\\Docs, export targets of\n"
    "  both record schemas in D:\\Export, two ERP exchange orders in D:\\Exchange, the\n"
    "  settings and data every program and add-in starts on (Hobrisk's rights database\n"
    "  D:\\Rights.mdb, Wistral's report settings, the layout folders Zenthal saves and\n"
    "  restores, a SAP job S100 ready for Oskrev, ...). The add-ins found beside\n"
    "  jobhost and the office stand-ins of Servers/ are registered, with their logs\n"
    "  and states in FOLDER/Servers.\n"
    "  FOLDER must be new or empty; --force lays the sample into a folder that holds\n"
    "  files, replacing only the files init writes. A failure leaves FOLDER as it was.\n"
    "  Then: export NCSUITE_PLATFORM=FOLDER/platform.ini\n";

// The exit codes listed here must stay in step with the constants exitUsage, exitNoInstall,
// exitNoClass and exitRunFailed that runAddIn, runScripted and JobHostMain return.
const char* kRunHelp =
    "jobhost run CLASS|ADDIN-KEY [options]\n"
    "  Creates the add-in by its class name (\"<name>.IFace\"; a key of AddIns.xml or a\n"
    "  bare add-in name works too), sets the properties its Parameters list names\n"
    "  (names it has no property for are skipped), calls Run, prints the status\n"
    "  and exits with it.\n"
    "  --ini FILE         host settings file (default: the installation's)\n"
    "  --job FILENAME     the job the grid stands on (default: the first)\n"
    "  --select F1,F2     the selected jobs (default: the current job)\n"
    "  --col NAME         the grid's current column (default: none)\n"
    "  --parameter TEXT   the Parameter value\n"
    "  --fullfile PATH    the FullFile value (default: the job's file)\n"
    "  --files F1,F2      the CSelFiles list (default: the selected jobs' files)\n"
    "  --ui FILE          plays the window script FILE on the add-in's windows and\n"
    "                     dialogs (sets NCSUITE_UI_SCRIPT); unattended, offscreen\n"
    "                     without a display\n"
    "  --ui-log FILE      the script's log: steps, dialogs, printed texts, failures\n"
    "                     (sets NCSUITE_UI_LOG; default: standard error)\n"
    "  Exit codes: the status (0..63); 64 usage, 65 missing installation, settings,\n"
    "  database or job, 66 class cannot be created, 67 Run failed, 68 the window\n"
    "  script failed (a step that cannot be carried out, an unexpected dialog),\n"
    "  70 no display and no window script, and the add-in's window waited for a\n"
    "  person.\n";

// Printed to out for 'call --help' and to err when call is not given exactly two positional
// arguments.
const char* kCallHelp =
    "jobhost call JOB MACHINE-COLUMN|ADDIN-KEY [--ini FILE] [--nowait]\n"
    "  Expands the call line of the job's machine (a column of MACHINE such as\n"
    "  TorvoCall or DncCall) or of an add-in entry of AddIns.xml as the job manager\n"
    "  does (job macros, path macros, record fields) and starts it without a\n"
    "  shell, each value inside its own argument. Waits for it and exits with its\n"
    "  exit code unless --nowait (the suite's programs share one table: 0 done,\n"
    "  64 refused command line, 65 job, file or key not there, 67 failed, 68\n"
    "  window script failed, 69 another instance runs, 70 its window waited for\n"
    "  a person without a display). An add-in entry that is\n"
    "  a library is run as by 'jobhost run'.\n";

// Printed only for 'window --help'; wrong window arguments go through fail with exitUsage instead.
const char* kWindowHelp =
    "jobhost window [--ini FILE] [--ui FILE [--ui-log FILE]]\n"
    "  Shows the job manager's main window (class ThunderRT6MDIForm, caption\n"
    "  \"MARBRIN 3.1 - <database>\") with the jobs of the database until it is\n"
    "  closed. Programs started beside it find it as they find the job manager;\n"
    "  Yorvane's window becomes an owned window of it. Needs a display or a\n"
    "  window script: without either it ends with 70 once it is shown.\n"
    "  --ini FILE         host settings file (default: the installation's)\n"
    "  --ui FILE          plays the window script FILE on the window\n"
    "  --ui-log FILE      the script's log (default: standard error)\n";

// Printed to out for 'register --help' and to err when no library is given.
const char* kRegisterHelp =
    "jobhost register LIBRARY [CLASS...]\n"
    "  Writes the class entries of a plugin library (its absolute path) into the\n"
    "  registry of the installation: the classes it names, or those given.\n";

// The error that fail() throws; JobHostMain catches it, writes text after "jobhost: " on err and
// returns code as the exit code. runScripted catches it too, to let one kind of Run failure
// through.
struct Failure {
    int code;
    QString text;
};

// Being [[noreturn]], it can end any branch without a return value; the throw unwinds every local
// such as open database or recordset objects on the way out.
[[noreturn]] void fail(int code, const QString& text) { throw Failure{code, text}; }

// Every existence test and file write here first maps the suite path (such as D:\Marbrin\Jobs.mdb)
// to a host path through the platform settings that NCSUITE_PLATFORM names, so a different
// settings file changes where every file lands.
QString hostFile(const QString& p) { return fs::HostPath(p); }

// The mkpath result is not checked: a folder that cannot be made shows up as the open failure. The
// result is true only if every byte was written.
bool writeFile(const QString& hostPath, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(hostPath).absolutePath());
    QFile f(hostPath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == bytes.size();
}

// CRLF is first folded to LF so existing CRLF pairs are not doubled; then every LF becomes CRLF.
// Example: "a\r\nb\n" becomes "a\nb\n" and then "a\r\nb\r\n", which is then encoded by rt::ToAnsi.
QByteArray ansi(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return rt::ToAnsi(text);
}

// '&' is replaced first so the '&' of the entities added next is not escaped again. Quotes are
// left as they are, so the result is fit only for element text, as in AddIns.xml and Progams.xml,
// not for attribute values.
QString xmlEscape(QString s) {
    return s.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
}

// ---- installation ---------------------------------------------------------------

QString installedHostIni() { return fs::PlatformValue(QStringLiteral("JobHost"), QStringLiteral("HostIniFile")); }

// The checks run in order: the platform settings can be read, a host settings file is given or
// named by [JobHost] HostIniFile, it exists, and it has a [MARBRIN] section. Each one fails with
// exitNoInstall; only the first two add the hint on how to make an installation.
QString requireHostIni(const QString& given) {
    const QString hint =
        QStringLiteral(" Run 'jobhost init FOLDER' and set NCSUITE_PLATFORM=FOLDER/platform.ini, or pass --install FOLDER.");
    if (const QString problem = fs::PlatformSettingsProblem(); !problem.isEmpty())
        fail(exitNoInstall, QStringLiteral("No installation: ") + problem + QLatin1Char('.') + hint);
    // An explicit --ini wins over the installation's entry; an empty string means none was given.
    QString ini = given.isEmpty() ? installedHostIni() : given;
    if (ini.isEmpty())
        fail(exitNoInstall, QStringLiteral("No installation: the platform settings (%1) name no host settings file.")
                                    .arg(fs::PlatformSettingsFile()) +
                                hint);
    // The test is on the mapped host path, but the suite path is returned, because mdlIniFile and
    // the later steps take suite paths.
    if (!QFileInfo(hostFile(ini)).isFile())
        fail(exitNoInstall, QStringLiteral("The host settings file %1 does not exist.").arg(ini));
    // A [MARBRIN] section with no keys counts as missing, since ReadIniKeys gives an empty list
    // for both.
    if (mdlIniFile::ReadIniKeys(ini, QStringLiteral("MARBRIN")).isEmpty())
        fail(exitNoInstall, QStringLiteral("The host settings file %1 has no [MARBRIN] section.").arg(ini));
    return ini;
}

// DbNameCurrent wins over DbName; the name comes back in suite form (such as D:\Marbrin\Jobs.mdb)
// for dao and clsRsData, after its mapped host file was found to exist.
QString dbNameOf(const QString& ini) {
    QString db = mdlIniFile::ReadIni(ini, QStringLiteral("MARBRIN"), QStringLiteral("DbNameCurrent"));
    if (db.isEmpty()) db = mdlIniFile::ReadIni(ini, QStringLiteral("MARBRIN"), QStringLiteral("DbName"));
    if (db.isEmpty())
        fail(exitNoInstall, QStringLiteral("The host settings file %1 names no database ([MARBRIN] DbName).").arg(ini));
    if (!QFileInfo(hostFile(db)).isFile()) fail(exitNoInstall, QStringLiteral("The job database %1 does not exist.").arg(db));
    return db;
}

// An entry of the manager's add-in list (AddIns.xml, table "AddIns").
struct AddInEntry {
    // The text of the row's Key and ProgramCall elements, as it stands: it is not trimmed.
    QString key, programCall;
    // True for the text "True" (compared by rt::TextEqual), "-1" or "1"; any other text leaves it
    // false.
    bool isDll = false;
    // Set only on the row that findAddIn returns for a matching key; a default entry means no
    // match or no readable list.
    bool found = false;
};

// Reads AddIns.xml in the form layOutSample writes:
// <Tables>Tables<Table>AddIns<Row><Key>..</Key>..</Row></Table></Tables>. Depth 1 is the root,
// depth 2 a Table whose own text names it, depth 3 a Row and depth 4 a field. A list that cannot
// be opened gives a not-found entry; a wrong root or a parse error fails with exitNoInstall.
AddInEntry findAddIn(const QString& key) {
    AddInEntry e;
    const QString file = hostFile(mdlProperties::GetComDocsAppPath() + QStringLiteral("/AddIns.xml"));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return e;
    QXmlStreamReader x(&f);
    // Counts the open elements. It goes up on a start tag before the checks and down on an end tag
    // after them, so both checks see the depth of the element being opened or closed.
    int depth = 0;
    // True only while the parser is inside a Table whose text is "AddIns"; rows of other tables
    // are read but never matched.
    bool inAddIns = false;
    AddInEntry row;
    QString field;
    while (!x.atEnd()) {
        auto t = x.readNext();
        if (t == QXmlStreamReader::StartElement) {
            ++depth;
            // The root element is checked once, on the first start tag, before any row is read.
            if (depth == 1 && x.name() != QLatin1String("Tables"))
                fail(exitNoInstall, QStringLiteral("The add-in list %1 is not an XML table file: its root element is <%2>, "
                                                   "not <Tables>.")
                                        .arg(file, x.name().toString()));
            // Each Row start clears the fields of the row before it, so a row lacking a field
            // never keeps a value from the one before.
            if (depth == 3) row = AddInEntry();
            // Remembers which field is open, so the characters that follow are stored under it.
            if (depth == 4) field = x.name().toString();
        } else if (t == QXmlStreamReader::EndElement) {
            // The match is tested at the end of each Row; the first matching row returns at once,
            // so with duplicate keys the earliest row wins.
            if (depth == 3 && inAddIns && rt::TextEqual(row.key, key)) {
                row.found = true;
                return row;
            }
            // Leaving a Table ends its rows' eligibility, before the depth drops back to 1.
            if (depth == 2) inAddIns = false;
            --depth;
        } else if (t == QXmlStreamReader::Characters && !x.isWhitespace()) {
            QString text = x.text().toString();
            // The table name is trimmed before the comparison, so "AddIns" followed by a line
            // break still counts.
            if (depth == 2) inAddIns = rt::TextEqual(text.trimmed(), QStringLiteral("AddIns"));
            // A field counts only inside the AddIns table; fields with other names, such as
            // ShowInForm or WinStyle, are ignored.
            if (depth == 4 && inAddIns) {
                if (rt::TextEqual(field, QStringLiteral("Key")))
                    row.key = text;
                else if (rt::TextEqual(field, QStringLiteral("ProgramCall")))
                    row.programCall = text;
                else if (rt::TextEqual(field, QStringLiteral("IsDll")))
                    row.isDll =
                        rt::TextEqual(text, QStringLiteral("True")) || text == QLatin1String("-1") || text == QLatin1String("1");
            }
        }
    }
    // A parse error is reported only once the loop has ended without a match; a match found before
    // a damaged part of the file still returns.
    if (x.hasError())
        fail(exitNoInstall, QStringLiteral("The add-in list %1 is damaged (line %2, column %3: %4).")
                                .arg(file)
                                .arg(x.lineNumber())
                                .arg(x.columnNumber())
                                .arg(x.errorString()));
    // The list was read to its end and no row of the AddIns table had the key.
    return e;
}

// Backslashes become slashes so that QFileInfo on this platform sees the folder separators of a
// suite path. completeBaseName drops only the last suffix: "D:\AddIns\Tavrel\Tavrel.so" gives
// "Tavrel", "a\Foo.Bar.so" gives "Foo.Bar".
QString baseName(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QFileInfo(p).completeBaseName();
}

// A name with a dot is already a class name. Otherwise, an AddIns.xml entry marked as a library
// gives its library's base name plus ".IFace"; any other name (no entry, or an entry that is a
// program) becomes name plus ".IFace".
QString classFor(const QString& what) {
    if (what.contains(QLatin1Char('.'))) return what;
    AddInEntry e = findAddIn(what);
    // The call is trimmed and its quotes removed before the base name is taken: a key Tavrel whose
    // ProgramCall is "\"/opt/bin/AddIns/Tavrel/Tavrel.so\"" gives "Tavrel.IFace".
    if (e.found && e.isDll) return baseName(rt::Trim(e.programCall).remove(QLatin1Char('"'))) + QStringLiteral(".IFace");
    return what + QStringLiteral(".IFace");
}

// ---- the job's files and call lines -----------------------------------------------

QString fieldText(dao::Recordset& rs, const QString& name) {
    // A field the recordset lacks gives an empty string rather than an error; Nz turns a Null
    // value into a value CStr can convert.
    if (!rs.GetFields().Exists(name)) return {};
    return rt::CStr(rt::Nz(rs.Fields(name).Value()));
}

// Job and NC file of a job (what the job manager shows as its files).
struct JobFiles {
    // The job's job file and NC file as clsRsData builds them, in suite form; either may be empty,
    // and the file need not exist.
    QString fullFileJob, fullFileNc;
};

// Each call makes and initialises its own clsRsData for the one job, so a loop over jobs reads the
// database once per job.
JobFiles jobFiles(const QString& db, const QString& job) {
    clsRsData r;
    r.Initialize(db, job, QString());
    return {r.FullFileJob(), r.FullFileNc()};
}

// clsRsData expands the job, path and record macros of the line for this job; torvo is passed
// through only for the TorvoCall column.
QString expandCallLine(const QString& db, const QString& job, const QString& line, bool torvo) {
    clsRsData r;
    r.Initialize(db, job, QString());
    return r.GetProgramCall(line, QString(), torvo);
}

// ---- commands ---------------------------------------------------------------------

struct RunArgs {
    // The values of the run options as given; what is the class name or add-in key, the first
    // positional argument.
    QString what, ini, job, parameter, fullFile, uiScript, uiLog, col;
    QStringList select, files;
    // These flags tell an option given with an empty value from one not given: '--select ""'
    // splits to an empty list but still sets selectGiven, so no job is selected, and '--files ""'
    // gives an empty CSelFiles list instead of the selected jobs' files.
    bool selectGiven = false, fullFileGiven = false, filesGiven = false;
};

// Checks the host settings and database, opens the grid on NCDATA, sets its current job, column
// and selection, works out the file list and FullFile, creates the add-in object and sets the
// properties it names, calls Run, prints a report and returns the status as the exit code. Each
// error leaves through fail with its exit code.
int runAddIn(const RunArgs& a, QTextStream& out, QTextStream& err) {
    QString ini = requireHostIni(a.ini);
    QString db = dbNameOf(ini);
    // Set process-wide before the grid is opened and before classFor's lookup of AddIns.xml reads
    // through mdlProperties.
    mdlProperties::SetHostIniFile(ini);
    // The [MARBRIN] OpenRecordsetOptions value is read as a number through rt::Val and passed to
    // the grid's recordset.
    int options =
        static_cast<int>(rt::Val(mdlIniFile::ReadIni(ini, QStringLiteral("MARBRIN"), QStringLiteral("OpenRecordsetOptions"))));
    auto database = dao::DBEngine().OpenDatabase(db);
    // The grid's columns come from the [HostGrid] section of the same settings file, as
    // layOutSample writes it.
    auto grid = HostGrid::Open(database, ReadGridLayout(ini), QStringLiteral("NCDATA"), options);
    // The job is looked up before the grid is moved, so an unknown name fails with exitNoInstall
    // and never moves the grid.
    if (!a.job.isEmpty()) {
        if (grid->RowOfBookmark(a.job) < 0) fail(exitNoInstall, QStringLiteral("No job %1 in %2.").arg(a.job, db));
        grid->SetBookmark(a.job);
    }
    // The column name is looked up through the grid; an unknown name fails instead of leaving the
    // column unset.
    if (!a.col.isEmpty()) {
        int c = grid->ColumnIndex(a.col);
        if (c < 0) fail(exitNoInstall, QStringLiteral("No column %1 in the grid.").arg(a.col));
        grid->SetCol(c);
    }
    // Each selected job is checked, and the bookmark appended is the grid's own for that row
    // rather than the typed name, so the selection holds bookmarks of the grid's form.
    if (a.selectGiven) {
        for (const QString& s : a.select) {
            if (grid->RowOfBookmark(s) < 0) fail(exitNoInstall, QStringLiteral("No job %1 in %2.").arg(s, db));
            grid->SelBookmarks().append(grid->RowBookmark(grid->RowOfBookmark(s)));
        }
    } else if (grid->Row() >= 0) {
        grid->SelectRow(grid->Row());
    }
    // The current job's name from the grid's bookmark, after --job has moved it; empty when the
    // grid has no rows.
    QString job = grid->Row() >= 0 ? CellTextOf(grid->Bookmark()) : QString();
    QStringList files = a.files;
    QString fullFile = a.fullFile;
    // With --files the list stays as given; otherwise each selected job adds its job file and then
    // its NC file, each only if it exists. Example: jobs A100 and B200 selected, each with both
    // files present, give four entries in that order.
    for (const rt::Variant& bm : a.filesGiven ? QList<rt::Variant>() : grid->SelBookmarks()) {
        JobFiles jf = jobFiles(db, bm.ToString());
        for (const QString& f : {jf.fullFileJob, jf.fullFileNc})
            if (!f.isEmpty() && QFileInfo(hostFile(f)).isFile()) files << f;
    }
    // FullFile defaults to the current job's job file, whether or not that file exists; with no
    // current job it stays empty.
    if (!a.fullFileGiven && !job.isEmpty()) fullFile = jobFiles(db, job).fullFileJob;
    // HostData gets the same grid the SSDBGrid property receives, so the add-in sees the one
    // current row and selection through both.
    auto data = std::make_shared<HostData>(grid, db);

    QString cls = classFor(a.what);
    // Started before the object is made, so the reported time covers creation, the property sets
    // and Run.
    QElapsedTimer timer;
    timer.start();
    rt::Variant obj;
    try {
        // Any rt::Error from creation ends the run with exitNoClass and the error's number and
        // description.
        obj = com::CreateObject(cls);
    } catch (const rt::Error& e) {
        fail(exitNoClass, QStringLiteral("Cannot create %1: error %2: %3").arg(cls).arg(e.Number()).arg(e.Description()));
    }
    QStringList set, skipped;
    int status = 0;
    try {
        // Parameters is one semicolon-separated text, and each name is trimmed: "IniFile;
        // FileName;Colour" sets IniFile and FileName and lists Colour as skipped.
        QStringList names = com::Get(obj, QStringLiteral("Parameters")).ToString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString n : names) {
            n = rt::Trim(n);
            // A name is skipped when the object has no such member, and also, below, when the
            // object has it but jobhost has no value for it; both go to the Skipped line.
            if (!com::HasMember(obj, n)) {
                skipped << n;
                continue;
            }
            rt::Variant v;
            // Names are compared with rt::TextEqual; the grid, HostData and the selected-files
            // list go in as object references wrapped by rt::ObjectPtr.
            if (rt::TextEqual(n, QStringLiteral("IniFile")))
                v = ini;
            else if (rt::TextEqual(n, QStringLiteral("FileName")))
                v = job;
            else if (rt::TextEqual(n, QStringLiteral("SSDBGrid")))
                v = rt::Variant(rt::ObjectPtr(grid));
            else if (rt::TextEqual(n, QStringLiteral("Data")))
                v = rt::Variant(rt::ObjectPtr(data));
            else if (rt::TextEqual(n, QStringLiteral("Parameter")))
                v = a.parameter;
            else if (rt::TextEqual(n, QStringLiteral("FullFile")))
                v = fullFile;
            else if (rt::TextEqual(n, QStringLiteral("CSelFiles")))
                v = rt::Variant(rt::ObjectPtr(MakeSelFiles(files)));
            else {
                skipped << n;
                continue;
            }
            // A name is listed as set only after Put has returned; if Put raises, the catch below
            // reports the failure of the whole call.
            com::Put(obj, n, v);
            set << n;
        }
        // Run's result, read as a long, becomes the status that is printed and returned.
        status = com::Call(obj, QStringLiteral("Run")).ToLong();
        // The object is released inside the try, before the report is written; the catches release
        // it too before fail throws.
        obj = rt::Variant();
    } catch (const rt::Error& e) {
        obj = rt::Variant();
        // Errors raised while the properties are set or while Run runs both end here with
        // exitRunFailed; runScripted may turn this one into the script's exit code.
        fail(exitRunFailed, QStringLiteral("The call of %1 failed: error %2: %3").arg(cls).arg(e.Number()).arg(e.Description()));
    } catch (const std::exception& e) {
        obj = rt::Variant();
        fail(exitRunFailed, QStringLiteral("The call of %1 failed: %2").arg(cls, QString::fromLocal8Bit(e.what())));
    }
    // The report is written only after a successful Run: class, the names set, the names skipped
    // (if any), the status and the time.
    out << "Class: " << cls << "\n";
    out << "Set: " << set.join(QStringLiteral(", ")) << "\n";
    if (!skipped.isEmpty()) out << "Skipped: " << skipped.join(QStringLiteral(", ")) << "\n";
    out << "Status: " << status << "\n";
    out << "Time: " << timer.elapsed() << " ms\n";
    (void)err;
    // Statuses outside 0 up to exitUsage (exclusive) would collide with jobhost's own codes or
    // cannot be exit codes at all, so -1 or 64 both become exitRunFailed, with a note on out.
    if (status < 0 || status >= exitUsage) {
        out << "(the status does not fit an exit code; exit code " << exitRunFailed << ")\n";
        return exitRunFailed;
    }
    return status;
}

// Runs the add-in with the window script of the environment (or --ui), if any.
int runScripted(const RunArgs& a, QTextStream& out, QTextStream& err) {
    // Installed before the add-in is made, so every dialog the add-in opens during creation, the
    // property sets or Run goes through the ui layer.
    ui::InstallPrompter();
    int status = 0;
    try {
        // Other failures, such as a missing job or an uncreatable class, are rethrown to
        // JobHostMain unchanged.
        status = runAddIn(a, out, err);
    } catch (const Failure& f) {
        // A failed script ended the windows; what Run then raised follows from it.
        if (f.code != exitRunFailed || !ui::ScriptFailed()) throw;
        // The swallowed failure is still written to err before the script decides the exit code.
        err << "jobhost: " << f.text << "\n";
        status = f.code;
    }
    // The ui layer maps the status through the script's outcome; when the script failed, the code
    // is exitScriptFailed, and the note on out appears only if that differs from the status Run
    // gave.
    int code = ui::ScriptExitCode(status);
    if (code == ui::exitScriptFailed && status != code)
        out << "The window script failed (see its log); exit code " << code << "\n";
    return code;
}

// Looks up the job and its machine, takes the call line from a MACHINE column or from an
// AddIns.xml entry, expands it for the job, splits it into a program and its arguments and starts
// it. Library entries are run through runScripted instead, as by 'jobhost run'.
int callLine(const QString& job, const QString& what, const QString& iniArg, bool wait, QTextStream& out, QTextStream& err) {
    QString ini = requireHostIni(iniArg);
    QString db = dbNameOf(ini);
    mdlProperties::SetHostIniFile(ini);
    auto database = dao::DBEngine().OpenDatabase(db);
    // The job name is bound as a parameter, not pasted into the SQL, so a name with quotes still
    // matches as text.
    auto jr = database->OpenRecordset(QStringLiteral("SELECT Filename, Machine FROM NCDATA WHERE Filename = ?"), {job},
                                      dao::dbOpenSnapshot);
    // No record means no such job; this fails before any machine is looked up.
    if (jr->EOF_()) fail(exitNoInstall, QStringLiteral("No job %1 in %2.").arg(job, db));
    // Later steps use the name as the database holds it, not as typed.
    QString jobName = fieldText(*jr, QStringLiteral("Filename"));
    QString machine = fieldText(*jr, QStringLiteral("Machine"));
    jr->Close();

    QString line;
    bool torvo = false;
    // SELECT * returns the table's columns even for a machine that is not there, so the column
    // test below works before EOF is checked.
    auto mr = database->OpenRecordset(QStringLiteral("SELECT * FROM MACHINE WHERE Machine = ?"), {machine}, dao::dbOpenSnapshot);
    // A MACHINE column is tried first: a name that is both a column and an add-in key is always
    // taken as the column.
    if (mr->GetFields().Exists(what)) {
        // The column exists but the job's machine has no record in MACHINE, which fails with
        // exitNoInstall.
        if (mr->EOF_()) fail(exitNoInstall, QStringLiteral("The machine %1 of job %2 is not in MACHINE.").arg(machine, jobName));
        line = fieldText(*mr, what);
        // Only the TorvoCall column asks clsRsData for the torvo form of the expansion; DncCall
        // and every other column do not.
        torvo = rt::TextEqual(what, QStringLiteral("TorvoCall"));
    } else {
        AddInEntry e = findAddIn(what);
        if (!e.found)
            fail(exitNoInstall, QStringLiteral("'%1' is neither a column of MACHINE nor an add-in key of AddIns.xml.").arg(what));
        // A library entry is run with this settings file and the job as its current job, with no
        // --ui option; a window script already named in the environment still applies.
        if (e.isDll) {
            mr->Close();
            RunArgs a;
            a.what = what;
            a.ini = ini;
            a.job = jobName;
            return runScripted(a, out, err);
        }
        // A program entry's ProgramCall is expanded for the job just like a machine's call line.
        line = e.programCall;
    }
    mr->Close();
    // A line of only spaces fails too; the message names the machine even when the line came from
    // an add-in key.
    if (rt::Trim(line).isEmpty()) fail(exitNoInstall, QStringLiteral("The call line %1 of %2 is empty.").arg(what, machine));
    QString expanded = expandCallLine(db, jobName, line, torvo);
    // proc::SplitCommandLine splits the expanded line with no shell involved; the first element is
    // the program and the rest are its arguments.
    QStringList argv = proc::SplitCommandLine(expanded);
    out << "Call line: " << line << "\n";
    // QStringList::value gives an empty string when the line split into nothing, and Start then
    // fails with its error text.
    out << "Program: " << argv.value(0) << "\n";
    for (int i = 1; i < argv.size(); ++i) out << "Argument " << i << ": " << argv[i] << "\n";
    // Flushed before the program starts, so these lines come out ahead of anything the program
    // writes to the same terminal.
    out.flush();
    proc::Process p;
    if (!p.Start(argv.value(0), argv.mid(1), proc::vbNormalFocus))
        fail(exitRunFailed, QStringLiteral("The call line cannot be started: %1").arg(p.ErrorText()));
    // With --nowait only the start is reported; jobhost returns 0 and never sees the program's
    // exit code.
    if (!wait) {
        out << "Started: process " << p.Pid() << "\n";
        return 0;
    }
    // -1 waits with no time limit.
    p.Wait(-1);
    out << "Exit code: " << p.ExitCode() << "\n";
    // A crash is checked after its exit code is printed, and it returns exitRunFailed instead of
    // that code.
    if (p.Crashed()) fail(exitRunFailed, QStringLiteral("The program %1 crashed.").arg(argv.value(0)));
    // The suite's programs share jobhost's table of exit codes.
    return p.ExitCode();
}

} // namespace

namespace {

// Files init writes, relative to the installation folder; --force replaces
// exactly these and keeps everything else.
QStringList stagedFiles(const QString& root) {
    // Lists files only, hidden and system ones included, in all subfolders, relative to root and
    // sorted; empty folders of the work folder are not listed, so a forced init does not move them
    // into the target.
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Hidden and system entries count, "." and ".." do not; a folder that does not exist also gives
// true, so the caller tests existence first.
bool folderIsEmpty(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

// Raised as an rt::Error with source "jobhost"; JobHostMain turns any rt::Error into
// exitNoInstall.
[[noreturn]] void initFails(const QString& text) { rt::Raise(rt::errPathFileAccess, text, QStringLiteral("jobhost")); }

// A failed write ends init at once, with the host path in the message.
void writeOrFail(const QString& hostPath, const QByteArray& bytes) {
    if (!writeFile(hostPath, bytes)) initFails(QStringLiteral("Cannot write %1").arg(hostPath));
}

// A SQLite file made afresh from a schema and its sample rows.
void makeSqliteFile(const QString& hostPath, const QByteArray& sql) {
    // Any file already at the path is removed first, so the schema always runs on an empty
    // database. The schema and the rows run as one multi-statement text, so the schema must end
    // with a statement terminator for the first appended INSERT to parse.
    QDir().mkpath(QFileInfo(hostPath).absolutePath());
    QFile::remove(hostPath);
    sqlite3* db = nullptr;
    char* err = nullptr;
    const bool ok = sqlite3_open(QFile::encodeName(hostPath).constData(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err) == SQLITE_OK;
    // The message of sqlite3_exec is taken when there is one, and otherwise that of the handle,
    // which also covers a failed open.
    const QString why = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errmsg(db));
    // The message is copied into a QString before it is freed and the handle is closed, so the
    // text outlives both.
    sqlite3_free(err);
    sqlite3_close(db);
    if (!ok) initFails(QStringLiteral("Cannot make %1: %2").arg(hostPath, why));
}

// The DNC programs' part of the sample: M1's call line starts Yorvane (its
// target CNC1 is the controller share \\CNC1\Prog of the drive table), M2's
// starts Lisbrand, and M1 is marked for the batch renaming of its optimised
// NC folder.
void layOutDncSample(const QString& folder, const QString& dbName, const QString& managerDocs) {
    // This folder matches the drive table's entry "\\CNC1\Prog=CNC1" in platform.ini, so the
    // controller share maps to it.
    QDir().mkpath(folder + QStringLiteral("/CNC1"));
    QDir().mkpath(hostFile(QStringLiteral("D:\\Shop\\Offload")));
    {
        // Opens the database by its suite path, so NCSUITE_PLATFORM must already name the work
        // folder's settings, as layOutSample sets it before this runs.
        auto db = dao::DBEngine().OpenDatabase(dbName);
        db->Execute(
            QStringLiteral("UPDATE MACHINE SET DncCall = ?, OptNcDirectory = ? WHERE Machine = 'M1'"),
            {QStringLiteral("\"$(AppPath)\\AddIns\\Yorvane\\Yorvane.exe\" /fn $(FileName)"), QStringLiteral("D:\\Shop\\Opt")});
        db->Execute(QStringLiteral("UPDATE MACHINE SET DncCall = ? WHERE Machine = 'M2'"),
                    {QStringLiteral("\"$(AppPath)\\AddIns\\Lisbrand\\Lisbrand.exe\" "
                                    "$(FileName);$(FullFileNc);D:\\Shop\\Offload;nc;4;1")});
        db->Close();
    }
    // Three optimised NC files in M1's OptNcDirectory D:\Shop\Opt, each a short program.
    for (const char* name : {"12.opt", "0042.opt", "A12.opt"})
        writeOrFail(hostFile(QStringLiteral("D:\\Shop\\Opt\\") + QLatin1String(name)), ansi(QStringLiteral("%\nM30\n")));
    // Runs after layOutSample's loop over all jobs and overwrites the generic NC file it wrote for
    // A100.
    const JobFiles a100 = jobFiles(dbName, QStringLiteral("A100"));
    writeOrFail(hostFile(a100.fullFileNc), ansi(QStringLiteral("O1234 (FLANGE)\nG0 X0 Y0\nM30\n")));
    // The add-in's settings folder under the manager documents folder, with its own two files.
    const QString settings = managerDocs + QStringLiteral("/AddIns/Yorvane/");
    writeOrFail(hostFile(settings + QStringLiteral("Yorvane.txt")),
                ansi(QStringLiteral("[CNC1]\nDestination=\\\\CNC1\\Prog\nRename=1\nProgramWindowStyle=0\n\n"
                                    "[Sender]\nProgramCall=\"$(AppPath)\\argvrecorder.exe\" \"$(File)\" $(FileName)\n")));
    writeOrFail(hostFile(settings + QStringLiteral("Yorvane.ini")), ansi(QStringLiteral("[Configuration]\nDncDateUpdate=1\n")));
}

// Declared here because layOutSample calls them and they are defined after it.
void layOutErpFileSample(const QString& managerDocs);
void layOutExchangeSample(const QString& binDir, const QString& managerDocs);
void layOutExportSample(const QString& binDir, const QString& managerDocs);

// The transfer import add-in's settings and two ready transfer groups in
// D:\Pdm: a contour group with two contours and a step-file group.
void layOutTransferSample(const QString& dbName, const QString& managerDocs) {
    // The import folder D:\Pdm matches the folder the sample files are written to below.
    writeOrFail(hostFile(managerDocs + QStringLiteral("/AddIns/Selvath/Selvath.ini")),
                ansi(QStringLiteral("[General]\nFolder=D:\\Pdm\nNumberFormat=\nCopy=1\nFilter=\n\n"
                                    "[FSO]\nActive=1\nFoldersActive=1\n")));
    // Each file's content is just "sample " and its name.
    for (const char* f : {"4711_top.dxf", "4711_bottom.dxf", "4711.par", "4712_top.dxf", "5200.stp"})
        writeOrFail(hostFile(QStringLiteral("D:\\Pdm\\") + QLatin1String(f)),
                    ansi(QStringLiteral("sample %1\n").arg(QLatin1String(f))));
    auto db = dao::DBEngine().OpenDatabase(dbName);
    // GruppeUebertragen is fixed at 1 in the SQL, so 11 values are bound for each row.
    const QString sql = QStringLiteral(
        "INSERT INTO transfer (GruppeID, PDMID, Objekt, Version, Modus, Name, GruppeUebertragen, TorvoKonturNummer, "
        "TorvoKonturOben, TorvoKonturUnten, TorvoParameter, Stepdatei) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)");
    // A Null variant for the file columns a row does not use.
    const rt::Variant none = rt::Variant::Null();
    // Group 101 gets two rows, one with top, bottom and parameter files and one with a top contour
    // only; group 102 gets one row with a step file only.
    db->Execute(sql, {101, QStringLiteral("PDM-101"), QStringLiteral("4711"), QStringLiteral("B"), 1, QStringLiteral("Ann"), 1,
                      QStringLiteral("4711_top.dxf"), QStringLiteral("4711_bottom.dxf"), QStringLiteral("4711.par"), none});
    db->Execute(sql, {101, QStringLiteral("PDM-101"), QStringLiteral("4711"), QStringLiteral("B"), 1, QStringLiteral("Ann"), 2,
                      QStringLiteral("4712_top.dxf"), none, none, none});
    db->Execute(sql, {102, QStringLiteral("PDM-102"), QStringLiteral("5200"), QStringLiteral("A"), 2, QStringLiteral("Ben"), 1,
                      none, none, none, QStringLiteral("5200.stp")});
    db->Close();
}

// Job A100's part for the CAD stand-ins, and a Mastercam installation in
// D:\Mcam (the program stand-in of binDir/Servers as Mcam1.exe with its
// configuration file, found by the registry) with Tavrel's record of it.
void layOutCad(const QString& binDir, QStringList* notes) {
    // Two sample parts of job A100 under D:\Docs, written before the program copy, so they exist
    // even when the copy fails.
    writeOrFail(
        hostFile(QStringLiteral("D:\\Docs\\A100.top")),
        ansi(QStringLiteral("; sample part of job A100 for the TopSolid stand-in\n[Document]\nSource=\nExtension=top\n")));
    writeOrFail(hostFile(QStringLiteral("D:\\Docs\\A100.mcx")), ansi(QStringLiteral("; sample part of job A100\n")));
    const QString exe = hostFile(QStringLiteral("D:\\Mcam\\Mcam1.exe"));
    QDir().mkpath(QFileInfo(exe).absolutePath());
    // QFile::copy does not overwrite an existing file; on failure a note is left and the rest is
    // skipped, so no registry value or Progams.xml row names a program that is not there.
    if (!QFile::copy(binDir + QStringLiteral("/Servers/mastercam"), exe)) {
        notes->append(QStringLiteral("Not laid out: the Mastercam stand-in (%1/Servers/mastercam)").arg(binDir));
        return;
    }
    writeOrFail(hostFile(QStringLiteral("D:\\Mcam\\Mcam1.cfg")),
                ansi(QStringLiteral("; Mastercam configuration: item 414 is the NC folder\n100. Units ? mm\n"
                                    "414. NC folder ? C:\\NC\\\n900. Last item ? 0\n")));
    // The program folder is stored in the 64-bit registry view of the installation's registry
    // file.
    reg::UpdateRegistry([](reg::Hive& h) {
        h.SetValue(reg::Root::LocalMachine, QStringLiteral("SOFTWARE\\CNC Software, Inc.\\Mastercam"),
                   QStringLiteral("Directory"), reg::StringValue(QStringLiteral("D:\\Mcam")), reg::View::Bits64);
    });
    // Read through mdlProperties because this function is not given managerDocs; both name the
    // same folder.
    const QString programs = mdlProperties::GetComDocsAppPath() + QStringLiteral("/AddIns/Tavrel/Progams.xml");
    // Written as UTF-8, not through ansi; the escaped Path text holds the program, its
    // configuration file and the quoted FullFile macro.
    writeOrFail(hostFile(programs),
                QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tables>Tables<Table>Programs<Row><Key>Mcam1</Key>"
                               "<ProgramType>MasterCam</ProgramType><Path>%1</Path><WinStyle>1</WinStyle><Title></Title>"
                               "<ClassName></ClassName></Row></Table></Tables>\n")
                    .arg(xmlEscape(QStringLiteral("D:\\Mcam\\Mcam1.exe D:\\Mcam\\Mcam1.cfg \"$(FullFile)\"")))
                    .toUtf8());
}

// The SAP order link's part: Gastrell's settings (orders from D:\Sap\In,
// Torvo's exchange folders D:\Torvo, removal of jobs in state 12) and machine
// SAP1, the machine of its jobs, whose DNC call line releases a job's NC
// files to D:\Sap\Export through Oskrev.
void layOutSapSample(const QString& dbName, const QString& managerDocs) {
    // The order, done, export and exchange folders the settings below name, made even though they
    // start out empty.
    for (const char* d : {"D:\\Sap\\In", "D:\\Sap\\Done", "D:\\Sap\\Export", "D:\\Torvo\\Jobs", "D:\\Torvo\\Nc"})
        QDir().mkpath(hostFile(QLatin1String(d)));
    auto db = dao::DBEngine().OpenDatabase(dbName);
    // SAP1 gets its job and NC folders and a DncCall line whose macros clsRsData expands per job,
    // such as $(OrderNumber) and $(Machine).
    db->Execute(QStringLiteral("INSERT INTO MACHINE (Machine, DirectoryType, Machineextra01, TorvoDirectory, TorvoFileExtension, "
                               "NcDirectory, NcFileExtension, DncCall) VALUES ('SAP1', 0, 0, ?, 'vdm', ?, 'nc', ?)"),
                {QStringLiteral("D:\\Sap\\Jobs"), QStringLiteral("D:\\Sap\\Nc\\SAP1"),
                 QStringLiteral("\"$(AppPath)\\AddIns\\Oskrev\\Oskrev.exe\" /Cmd 0 /Filename $(FileName) /RNR $(OrderNumber) "
                                "/FTYP MANUELL /Machine $(Machine) /Dir D:\\Sap\\Nc /Exp D:\\Sap\\Export /Filter .nc")});
    // A job of order 4710 whose NC file is ready for its release (state 5):
    // Oskrev's start line works on it before any order was imported.
    db->Execute(
        QStringLiteral("INSERT INTO NCDATA (Filename, ProgramNumber, Machine, Name, OrderNumber, DataType, CreateDate, "
                       "DataArchive, Released, Version, NestStatus, Integer01) VALUES (?, ?, ?, ?, ?, 0, Now(), 0, 0, 1, 0, 5)"),
        {QStringLiteral("S100"), QStringLiteral("S100"), QStringLiteral("SAP1"), QStringLiteral("Flange (order 4710)"),
         QStringLiteral("4710")});
    // Closed before the files are written, so no connection to the database stays open longer than
    // needed.
    db->Close();
    // The NC file lies in SAP1's NcDirectory, named after the job and the machine's NC extension.
    writeOrFail(hostFile(QStringLiteral("D:\\Sap\\Nc\\SAP1\\S100.nc")), ansi(QStringLiteral("%\nO100 (FLANGE)\nM30\n")));
    // The settings name the same job database by its suite path; the [Values] entries are written
    // as they stand.
    writeOrFail(
        hostFile(managerDocs + QStringLiteral("/AddIns/Gastrell/Gastrell.ini")),
        ansi(QStringLiteral("[MARBRIN]\nDbName=%1\nCountry=044\nOpenRecordsetOptions=0\nOrvClearTimeVal=1\n\n"
                            "[FSO]\nActive=1\nFoldersActive=1\n\n[SAP]\nFolderPaths=D:\\Sap\\In\nDirMove=D:\\Sap\\Done\n"
                            "XmlCopy=1\n\n[TORVO]\nDirJob=D:\\Torvo\\Jobs\nDirNc=D:\\Torvo\\Nc\nTimeOut=30000\n"
                            "SleepAfterTorvoStart=200\nSleepAfterTorvoCmd=100\n\n[Values]\nMachine=SAP1\n"
                            "OrderNumber=$(LT_VORGANG\\CONF_NO)\nName=$(LT_HEADER\\MATNR)\nMaterial=$(LT_KONFI\\MATERIAL)\n"
                            "CreateDate=$(Now)\nNestComment=$(Comment)\n")
                 .arg(dbName)));
}

// Ulvenor's part: two Torvo installations under D:\Torvo (5.12 and 6.0)
// and a program of another maker, registry machines in the key a 32-bit
// program sees (PUNCH of 5.12, LASER of 6.0, VIEW1 of the other program),
// and the database's module LASER in both versions with a job on each.
void layOutMachinesSample(const QString& dbName, const QString& managerDocs) {
    // Just the country entry of the add-in's settings.
    writeOrFail(hostFile(managerDocs + QStringLiteral("/AddIns/Ulvenor/Ulvenor.ini")),
                ansi(QStringLiteral("[Ulvenor]\nCountry=044\n")));
    // One entry per installation: folder name and the release, sub-release and build written to
    // its release.ver.
    const struct { const char *folder, *rel, *sub, *build; } torvo[] = {{"T5", "5", "12", "3"}, {"T6", "6", "0", "1"}};
    for (const auto& t : torvo) {
        const QString base = QStringLiteral("D:\\Torvo\\") + QLatin1String(t.folder);
        writeOrFail(hostFile(base + QStringLiteral("\\bin\\KelvarnA.exe")), QByteArray("MZ"));
        // release.ver goes into each installation's Support folder, beside its bin folder.
        writeOrFail(hostFile(base + QStringLiteral("\\Support\\release.ver")),
                    ansi(QStringLiteral("TorvoModuleRelVer = %1\nTorvoModuleSubRelVer = %2\nTorvoModuleBuildNumber = %3\n")
                             .arg(QLatin1String(t.rel), QLatin1String(t.sub), QLatin1String(t.build))));
    }
    writeOrFail(hostFile(QStringLiteral("D:\\Viewer\\bin\\Viewer.exe")), QByteArray("MZ"));
    // One registry machine per row: its program, data path, environment, job folder and NC folder;
    // an empty text is still written as a value.
    const struct {
        const char *name, *exe, *path, *env, *jobs, *nc;
    } regMachines[] = {
        {"PUNCH", "D:\\Torvo\\T5\\bin\\KelvarnA.exe", "D:\\Torvo\\Data", "punch", "D:\\Shop\\Punch\\Jobs", "D:\\Shop\\Punch\\Nc"},
        {"LASER", "D:\\Torvo\\T6\\bin\\KelvarnA.exe", "D:\\Torvo\\Data", "", "D:\\Shop\\Laser\\Jobs", "D:\\Shop\\Laser\\Nc"},
        {"VIEW1", "D:\\Viewer\\bin\\Viewer.exe", "", "", "D:\\Shop\\View", "D:\\Shop\\View"},
    };
    // All three machines get all seven values, in the 32-bit registry view, under one key per
    // machine name.
    reg::UpdateRegistry([&](reg::Hive& h) {
        for (const auto& m : regMachines) {
            const QString key = QStringLiteral("Software\\Vendrel\\Marbrin\\") + QLatin1String(m.name);
            const std::pair<const char*, const char*> values[] = {
                {"Torvoexe", m.exe},           {"TorvoPath", m.path}, {"TorvoEnv", m.env},       {"TorvoDirectory", m.jobs},
                {"TorvoFileExtension", "job"}, {"NcDirectory", m.nc}, {"NCFileExtension", "nc"},
            };
            for (const auto& [name, value] : values)
                h.SetValue(reg::Root::LocalMachine, key, QLatin1String(name), reg::StringValue(QLatin1String(value)),
                           reg::View::Bits32);
        }
    });
    auto db = dao::DBEngine().OpenDatabase(dbName);
    // This UPDATE changes only a LASER machine that CreateSampleJobDatabase already made; it
    // points LASER at the T5 installation.
    db->Execute(QStringLiteral("UPDATE MACHINE SET TorvoCall = ? WHERE Machine = 'LASER'"),
                {QStringLiteral("D:\\Torvo\\T5\\bin\\KelvarnA.exe -DD:\\Torvo\\Data -C$(Country)")});
    // "LASER (2)" is added as a second machine on the T6 installation, with folders of its own.
    db->Execute(QStringLiteral("INSERT INTO MACHINE (Machine, DirectoryType, TorvoCall, TorvoDirectory, TorvoFileExtension, "
                               "NcDirectory, NcFileExtension) VALUES (?, 0, ?, ?, 'job', ?, 'nc')"),
                {QStringLiteral("LASER (2)"), QStringLiteral("D:\\Torvo\\T6\\bin\\KelvarnA.exe -DD:\\Torvo\\Data -C$(Country)"),
                 QStringLiteral("D:\\Shop\\Laser2\\Jobs"), QStringLiteral("D:\\Shop\\Laser2\\Nc")});
    // Job T200 on LASER (2); it exists before layOutSample lists the jobs, so the loop there
    // writes its files too.
    db->Execute(
        QStringLiteral("INSERT INTO NCDATA (Filename, ProgramNumber, Machine, Name, DataType, CreateDate, DataArchive, "
                       "Released, Version, NestStatus) VALUES (?, ?, ?, ?, 0, Now(), 0, 0, 1, 0)"),
        {QStringLiteral("T200"), QStringLiteral("T200"), QStringLiteral("LASER (2)"), QStringLiteral("Bracket, lasered")});
    db->Close();
}

// The office programs' stand-ins of binDir/Servers, each with its log and
// state file under <final folder>/Servers, job A100's sample document,
// workbook and mail template under D:\Docs, and the sample part D:\Parts\P1.sldprt.
void layOutOffice(const QString& folder, const QString& finalFolder, const QString& binDir, QStringList* registered,
                  QStringList* notes) {
    // Made in the work folder now; the log and state paths below use finalFolder, so they stay
    // right after the folder is moved.
    QDir().mkpath(folder + QStringLiteral("/Servers"));
    const struct {
        const char* cls;
        const char* lib;
    } servers[] = {{"Word.Application", "WordServer"},         {"Excel.Application", "ExcelServer"},
                   {"Outlook.Application", "OutlookServer"},   {"AutoCAD.Application", "AutoCADServer"},
                   {"Inventor.Application", "PartServer"},     {"SolidEdge.Application", "PartServer"},
                   {"SldWorks.Application", "SldWorksServer"}, {"TopSolid.Application", "TopSolidServer"},
                   {"SmtpMail.Application", "SmtpMailServer"}};
    // Each class is registered with its library under binDir/Servers; two classes share
    // PartServer.so.
    for (const auto& s : servers) {
        const QString cls = QString::fromLatin1(s.cls);
        const QString lib = binDir + QStringLiteral("/Servers/") + QString::fromLatin1(s.lib) + QStringLiteral(".so");
        com::ServerFiles files;
        files.logFile = finalFolder + QStringLiteral("/Servers/") + cls + QStringLiteral(".log");
        files.stateFile = finalFolder + QStringLiteral("/Servers/") + cls + QStringLiteral(".state");
        // A library that cannot be registered leaves a note and the loop goes on; init does not
        // fail for it.
        try {
            com::RegisterServerClass(lib, cls, files);
            registered->append(cls);
        } catch (const rt::Error& e) { notes->append(QStringLiteral("Not registered: %1 (%2)").arg(cls, e.Description())); }
    }
    // The CAD part runs after the class registrations, and its failure also ends in a note only.
    layOutCad(binDir, notes);
    // Job A100's sample document, workbook and mail template under D:\Docs, each a short text
    // file.
    writeOrFail(hostFile(QStringLiteral("D:\\Docs\\A100.doc")),
                ansi(QStringLiteral("; sample document of job A100: its form fields in order\n[FormFields]\nMATERIAL=\n"
                                    "OrderNumber=\nMaterial1=keeps its text\nName=\nMachine=\nTorvoDirectory=\n")));
    writeOrFail(hostFile(QStringLiteral("D:\\Docs\\A100.xls")),
                ansi(QStringLiteral("; sample workbook of job A100: its defined names and the cells they refer to\n[Names]\n"
                                    "Sheet1!Material=Sheet1!$B$2\nOrderNumber=Sheet1!$B$3\nCreateDate=Sheet1!$B$4\n"
                                    "Machine=Sheet1!$B$5\n")));
    writeOrFail(hostFile(QStringLiteral("D:\\Docs\\A100.oft")),
                ansi(QStringLiteral("To: shop-$(Machine)@example.com\nCC:\nBCC:\nSubject: Order $(OrderNumber) for $(Material)\n"
                                    "Read-Receipt: yes\n\nJob $(Filename), order $(ORDERNUMBER): $(Name) in $(Material), "
                                    "$(Materialthickness) mm.\nCustomer: $(Customer)\n")));
    // The part that the converter add-in's demo turns into other formats.
    writeOrFail(hostFile(QStringLiteral("D:\\Parts\\P1.sldprt")), ansi(QStringLiteral("; sample part P1\n")));
}

// Support and customer databases of the support case add-in as SQLite files
// made from the schemas shipped beside it, and its Kivrano.cfg naming them
// by their final host paths (the ODBC driver opens host paths).
void layOutSupportSample(const QString& folder, const QString& finalFolder, const QString& binDir, const QString& managerDocs,
                         QStringList* notes) {
    // The schemas are read from the add-in's Sql folder beside the binaries.
    const QString sqlDir = binDir + QStringLiteral("/AddIns/Kivrano/Sql/");
    // Makes the database in the work folder and returns its path as it will be after the move: the
    // work folder prefix is swapped for finalFolder. Example:
    // "/x/.inst.init-AB12/D/Support/Support.db" becomes "/x/inst/D/Support/Support.db". This
    // relies on the mapped path starting with folder, which holds while NCSUITE_PLATFORM names the
    // work folder's settings.
    auto make = [&](const QString& dosPath, const QString& schema, const char* rows) {
        QFile f(sqlDir + schema);
        if (!f.open(QIODevice::ReadOnly)) {
            notes->append(QStringLiteral("No support sample: %1 is missing").arg(f.fileName()));
            // An empty string tells the caller this database was not made.
            return QString();
        }
        const QString file = hostFile(dosPath);
        makeSqliteFile(file, f.readAll() + QByteArray(rows));
        return finalFolder + file.mid(folder.size());
    };
    const QString support = make(QStringLiteral("D:\\Support\\Support.db"), QStringLiteral("support_sqlite.sql"),
                                 "INSERT INTO Users VALUES ('demo', 'demo@example.com', 'Dana', 'Demo');"
                                 "INSERT INTO Users VALUES ('mb', 'mb@example.com', 'Mara', 'Berg');"
                                 "INSERT INTO Modul VALUES ('Mill', 12, 'MillPost', 'three axes', 'Shop');"
                                 "INSERT INTO Modul VALUES ('Lathe', 20, 'LathePost', 'two axes', 'Shop');"
                                 "INSERT INTO Torvo VALUES ('Torvo 7');"
                                 "INSERT INTO OperatingSystem VALUES ('Linux');"
                                 "INSERT INTO Marbrin VALUES ('Marbrin 5');"
                                 "INSERT INTO Dnc VALUES ('Yorvane 2');");
    const QString customer = make(QStringLiteral("D:\\Support\\Customer.db"), QStringLiteral("customer_sqlite.sql"),
                                  "INSERT INTO Kunden VALUES (1, 'Hallmark Steel', 'Hallmark Steel Ltd', NULL, '10115', "
                                  "'Berlin', '030 111');"
                                  "INSERT INTO Kunden VALUES (2, 'Norden Tools', 'Norden Tools AG', 'Plant 2', '20095', "
                                  "'Hamburg', '040 222');"
                                  "INSERT INTO KAnsprechp VALUES (1, 1, 'Hall', 'Eva', '030 112', 'eva@example.com');"
                                  "INSERT INTO KAnsprechp VALUES (2, 2, 'Nord', 'Jan', '040 223', 'jan@example.com');");
    // Kivrano.cfg is written only when both databases were made, so it never names a file that is
    // not there.
    if (support.isEmpty() || customer.isEmpty()) return;
    // The connection strings carry the final host paths, since the ODBC driver opens host paths;
    // /n stays as written in the mail text.
    writeOrFail(
        hostFile(managerDocs + QStringLiteral("/AddIns/Kivrano/Kivrano.cfg")),
        ansi(QStringLiteral("[cfg]\nCnnStrKivrano=Driver=SQLite3;Database=%1\nCnnStrRoreVurIda=Driver=SQLite3;Database=%2\n"
                            "Machine=SUPPORT\nOutlookClassName=SmtpMail.Application\nMailDomain=example.com\n"
                            "Mail=Hello $(Firstname),/n/nplease take over support case $(Filename) of "
                            "$(Adresstext)./n/n$(CurrentUsername)\n"
                            "\n[FSO]\nActive=1\nFoldersActive=1\n")
                 .arg(support, customer)));
}

// Mobrelle's sample: an ODBC source D:\Odbc\Parts.db, its data source
// PartsSrc in D:\Odbc\odbc.ini (the file ODBCINI must name) and the
// configuration Parts linking its table Parts into the job database.
void layOutOdbcSample(const QString& folder, const QString& finalFolder, const QString& managerDocs) {
    // Made from inline SQL, so unlike the support and rights samples it does not depend on a
    // shipped schema.
    const QString file = hostFile(QStringLiteral("D:\\Odbc\\Parts.db"));
    makeSqliteFile(file,
                   "CREATE TABLE Parts (ID INTEGER PRIMARY KEY, Name VARCHAR(50), Material VARCHAR(30));"
                   "INSERT INTO Parts VALUES (1, 'Flange', 'Steel');"
                   "INSERT INTO Parts VALUES (2, 'Shaft', 'Steel');"
                   "INSERT INTO Parts VALUES (3, 'Cover', 'Aluminium');");
    // The data source entry names the database by its final host path, written as UTF-8.
    writeOrFail(hostFile(QStringLiteral("D:\\Odbc\\odbc.ini")),
                QStringLiteral("[PartsSrc]\nDriver=SQLite3\nDatabase=%1\n").arg(finalFolder + file.mid(folder.size())).toUtf8());
    // There is no .arg call here, so %1, %DSN, %UID and %PWD reach the file as written.
    writeOrFail(hostFile(managerDocs + QStringLiteral("/AddIns/Mobrelle/Mobrelle.ini")),
                ansi(QStringLiteral("[CONFIG]\nCOUNTRY=044\nODBC=ODBC;DSN=%DSN;UID=%UID;PWD=%PWD\nListIndex=0\n"
                                    "[List]\n0=Parts\n"
                                    "[Parts]\nDSN=PartsSrc\nUID=\nDATABASE=\nMDB=D:\\Marbrin\\Jobs.mdb\n0=Parts;OdbcParts;ID\n"
                                    "[044]\n1=Link ODBC tables\n2=Source table\n3=Link name\n4=Source\n5=Destination\n"
                                    "6=DSN\n7=User\n8=Password\n9=Database\n10=Target file\n11=...\n12=OK\n13=Cancel\n"
                                    "14=Key fields\n15=Help\n20=Removing the old definitions of %1\n21=Linking %1\n"
                                    "30=Databases (*.mdb;*.db)|*.mdb;*.db|All files (*.*)|*.*\n")));
}

// Hobrisk's rights database D:\Rights.mdb, made from the schema laid beside
// the program, with categories, actions, three groups, a user and rights,
// and its Hobrisk.ini naming it.
void layOutRightsSample(const QString& binDir, const QString& managerDocs, QStringList* notes) {
    // Without the shipped schema, only a note is left and neither the database nor Hobrisk.ini is
    // written.
    QFile schema(binDir + QStringLiteral("/AddIns/Hobrisk/rights.sql"));
    if (!schema.open(QIODevice::ReadOnly)) {
        notes->append(QStringLiteral("No rights sample: %1 is missing").arg(schema.fileName()));
        return;
    }
    // The sample rows are appended to the schema and run with it in one pass by makeSqliteFile.
    makeSqliteFile(
        hostFile(QStringLiteral("D:\\Rights.mdb")),
        schema.readAll() +
            "INSERT INTO Category VALUES ('Jobs', 1), ('AddIns', 2);"
            "INSERT INTO Action VALUES ('JobOpen', 1, 'Jobs', 1), ('JobDelete', 9, 'Jobs', 2), ('Export', 6, 'AddIns', 1);"
            "INSERT INTO [Group] VALUES ('Admin'), ('Gast'), ('Shop');"
            "INSERT INTO GroupUsers VALUES ('Shop', 'anna', 'changeme');"
            "INSERT INTO GroupRights VALUES ('Admin', 'JobDelete', 8), ('Shop', 'JobOpen', 1);");
    // The settings name the rights database by its suite path.
    writeOrFail(
        hostFile(managerDocs + QStringLiteral("/AddIns/Hobrisk/Hobrisk.ini")),
        ansi(QStringLiteral("[Configuration]\nDbName=D:\\Rights.mdb\nEditMode=1\nCountry=044\nOpenRecordsetOptions=0\n")));
}

// Wistral's settings: the jobs of the current job's machine, reported from
// the job database and from the job database of the manager's previous
// version (old record schema, D:\Marbrin35\Jobs.mdb, one record of A100).
void layOutReportSample(const QString& managerDocs) {
    // The database of the old record schema, made in a folder of its own.
    const QString old = QStringLiteral("D:\\Marbrin35\\Jobs.mdb");
    QDir().mkpath(QFileInfo(hostFile(old)).absolutePath());
    // The folder is made first, then the old schema is created at the suite path.
    CreateOldJobDatabase(old);
    {
        auto db = dao::DBEngine().OpenDatabase(old);
        // A single old-schema record of A100 on M1.
        db->Execute(QStringLiteral("INSERT INTO NC_DATA (filename, machine, name, archive) VALUES (?, ?, ?, 0)"),
                    {QStringLiteral("A100"), QStringLiteral("M1"), QStringLiteral("Bracket (old records)")});
        db->Close();
    }
    // [Databases] names both the current job database and this old one, so a report can come from
    // either.
    writeOrFail(hostFile(managerDocs + QStringLiteral("/AddIns/Wistral/Wistral.ini")),
                ansi(QStringLiteral("[Config]\nOpenRecordsetOptions=0\nWhereField=Filename\nOrderByField=Filename\n"
                                    "CaptionFormat=0\n\n[Filter]\n$(Machine)='@(Machine)'\n\n[Databases]\n"
                                    "Jobs=D:\\Marbrin\\Jobs.mdb\nOld=%1\n\n[Report]\nFilename=10;|\nMachine=8;|\nName=24;\n")
                         .arg(old)));
}

// The layout folders of the manager documents folder that Zenthal saves and
// restores: user demo's layout in Layout, a saved copy of it and a shared set
// in LayoutBackup, and the reference layout in ResLayout.
void layOutLayoutFolders(const QString& managerDocs) {
    // All four layout files get this same content.
    const QString layout = QStringLiteral("[frmMain]\nWindowState=0\nLeft=1200\nTop=900\nWidth=14400\nHeight=9600\n");
    // The relative paths keep their backslashes and are joined to managerDocs with one more, then
    // mapped through hostFile.
    for (const char* file : {"Layout\\demo_Marbrin.ini", "LayoutBackup\\demo_Marbrin.ini", "LayoutBackup\\AllUsers_Marbrin.ini",
                             "ResLayout\\Marbrin.ini"})
        writeOrFail(hostFile(managerDocs + u'\\' + QLatin1String(file)), ansi(layout));
}

// Quarnel's settings: no program is named until the user names one, so the
// sample's start opens nothing.
void layOutQuarnelSettings(const QString& managerDocs) {
    // ShellPathName is left empty, so nothing is opened until a program is named.
    writeOrFail(hostFile(managerDocs + QStringLiteral("/AddIns/Quarnel/Quarnel.ini")),
                ansi(QStringLiteral("; ShellPathName: the program that opens the file (path macros allowed);\n"
                                    "; ShellWindowStyle: 0 hidden, 1 normal, 2 minimised, 3 maximised, 4 and 6 without "
                                    "activation;\n; SendKeyFileOpen: the keys of its open dialog (^o: Ctrl+O).\n"
                                    "[Quarnel]\nShellPathName=\nShellWindowStyle=1\nSendKeyFileOpen=^o\n")));
}

// Brekkon's entries of user demo: the sample's NC files end in ".nc", not in
// the add-in's default "lst", and its orders go to D:\Orders. With the file
// there the options panel starts hidden, as for any returning user.
void layOutOrderSettings(const QString& managerDocs) {
    // The folder the order entries below name.
    QDir().mkpath(hostFile(QStringLiteral("D:\\Orders")));
    // The entries set the NC extension, the order folder and two more controls of the add-in's
    // main form.
    writeOrFail(hostFile(managerDocs + QStringLiteral("\\AddIns\\Brekkon\\Layout\\demo_Brekkon.ini")),
                ansi(QStringLiteral("[frmMain]\nText1(0).Text=nc\nText1(1).Text=D:\\Orders\nText1(2).Text=A\n"
                                    "Combo1.ListIndex=1\n")));
}

// Lays the sample out in folder, which is empty and only this process's.
// Every folder value of the platform settings is relative to the settings
// file, so the finished folder can move to its place as a whole.
void layOutSample(const QString& folder, const QString& finalFolder, const QString& binDir, QStringList* jobsOut,
                  QStringList* registeredOut, QStringList* notes) {
    // The settings file sits at the work folder's root, beside the D and Documents folders it
    // names.
    const QString platform = folder + QStringLiteral("/platform.ini");
    // Suite paths, resolved through the drive table once platform.ini is in place.
    const QString hostIni = QStringLiteral("D:\\Marbrin\\Marbrin.ini");
    const QString dbName = QStringLiteral("D:\\Marbrin\\Jobs.mdb");
    // The drive table entry D=D maps drive D: to this folder, relative to the settings file.
    QDir().mkpath(folder + QStringLiteral("/D"));
    QDir().mkpath(folder + QStringLiteral("/Documents"));
    // Temp on drive D: what programs write there (the exported machines' folders) has suite paths.
    QDir().mkpath(folder + QStringLiteral("/D/Temp"));
    // Written with explicit CRLF line ends and as UTF-8, not through ansi.
    writeOrFail(platform,
                QStringLiteral("[Drives]\r\nD=D\r\n\\\\CNC1\\Prog=CNC1\r\n\r\n[Folders]\r\nCommonDocuments=Documents\r\n\r\n"
                               "[Environment]\r\nUsername=demo\r\nTemp=D:\\Temp\r\n\r\n[Registry]\r\nFile=registry.reg\r\n\r\n"
                               "[JobHost]\r\nHostIniFile=%1\r\n")
                    .arg(hostIni)
                    .toUtf8());
    // From here on, every hostFile call, dao open and registry update works in the work folder;
    // InitInstallation restores the old value if this function throws and sets the final one after
    // the move.
    qputenv("NCSUITE_PLATFORM", QFile::encodeName(platform));

    // host settings file, grid layout, Machine.xml beside it
    const QString marbrin = QStringLiteral(
                                "[MARBRIN]\nDbName=%1\nDbNameCurrent=%1\nOpenRecordsetOptions=0\nUserId=demo\nCountry=044\n"
                                "SubFolderCount=0\nSubFolderJob=0\nSubFolderNc=0\nSynchron=0\nKeyValueUpperAndLowerCase=0\n")
                                .arg(dbName);
    // The [HostGrid] section follows [MARBRIN] in the same file; runAddIn reads it through
    // ReadGridLayout for the grid's columns.
    const QString layout = QStringLiteral(
        "\n[HostGrid]\nFilename=File name;1;0\nProgramNumber=Program number;1;1\nDataType=Data type;1;2\nMachine=Machine;1;3\n"
        "Machineset=Machine set;1;4\nName=Name;1;5\nMaterial=Material;1;6\nMaterialthickness=Thickness;1;7\nOrderNumber=Order "
        "number;1;8\n"
        "Adresstext=Address;1;9\nAuthor=Author;1;10\nCreateDate=Created;1;11\nDataComment=Comment;0;12\n");
    writeOrFail(hostFile(hostIni), ansi(marbrin + layout));
    // An XML table file with the root and no tables.
    writeOrFail(hostFile(QStringLiteral("D:\\Marbrin\\Machine.xml")),
                QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tables>Tables</Tables>\n"));

    // job database with machines and jobs, folders with files
    CreateSampleJobDatabase(dbName, QStringLiteral("D:\\Shop"));
    // Set before GetComDocsAppPath is read here and by the sample functions below.
    mdlProperties::SetHostIniFile(hostIni);
    // Runs before the jobs are listed, so T200, which it adds, gets files in the loop below.
    layOutMachinesSample(dbName, mdlProperties::GetComDocsAppPath());
    // Used twice: for the file loop here, and at the end for the job list reported, which then
    // also holds S100 from the order-link sample.
    const auto listJobs = [&] {
        QStringList out;
        auto db = dao::DBEngine().OpenDatabase(dbName);
        auto rs = db->OpenRecordset(QStringLiteral("SELECT Filename FROM NCDATA ORDER BY Filename"), dao::dbOpenSnapshot);
        while (!rs->EOF_()) {
            out << rt::CStr(rs->Fields(0).Value());
            rs->MoveNext();
        }
        rs->Close();
        db->Close();
        return out;
    };
    // Each job with a job path or an NC path gets a short file there; empty paths are skipped.
    for (const QString& j : listJobs()) {
        JobFiles f = jobFiles(dbName, j);
        if (!f.fullFileJob.isEmpty()) writeOrFail(hostFile(f.fullFileJob), ansi(QStringLiteral("job %1\n").arg(j)));
        if (!f.fullFileNc.isEmpty()) writeOrFail(hostFile(f.fullFileNc), ansi(QStringLiteral("%\nO%1\nM30\n").arg(j)));
    }

    // manager documents folder: marbrin.cfg and the add-in list; add-ins registered
    const QString managerDocs = mdlProperties::GetComDocsAppPath();
    // The manager's settings repeat the host settings and add an [FSO] section.
    writeOrFail(hostFile(managerDocs + QStringLiteral("/marbrin.cfg")),
                ansi(marbrin + QStringLiteral("\n[FSO]\nActive=1\nFoldersActive=1\n")));
    QString rows;
    QStringList registered;
    // Every .so in any subfolder of binDir/AddIns is tried.
    QDirIterator it(binDir + QStringLiteral("/AddIns"), {QStringLiteral("*.so")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QString lib = it.next();
        // A maker's library laid beside its add-in (the order generator) is no plugin.
        if (!IsPluginLibrary(lib)) continue;
        try {
            // Only libraries that register get a row in AddIns.xml; a failure is noted and the
            // library is left out.
            registered += com::RegisterServer(lib);
        } catch (const rt::Error& e) {
            notes->append(QStringLiteral("Not registered: %1 (%2)").arg(lib, e.Description()));
            continue;
        }
        // The key is the library's base name and ProgramCall its absolute path, with IsDll 1, so
        // findAddIn and classFor resolve the key to name plus ".IFace":
        // ".../AddIns/Tavrel/Tavrel.so" gives key Tavrel and class Tavrel.IFace.
        QString name = QFileInfo(lib).completeBaseName();
        rows += QStringLiteral(
                    "<Row><Key>%1</Key><IsDll>1</IsDll><ProgramCall>%2</ProgramCall><ShowInForm>1</ShowInForm>"
                    "<Picture></Picture><Extensions></Extensions><FullFile></FullFile><Template></Template>"
                    "<WinStyle>1</WinStyle><CallMode>0</CallMode></Row>")
                    .arg(xmlEscape(name), xmlEscape(lib));
    }
    // Written in exactly the layout findAddIn parses: root Tables with its text, one Table with
    // text AddIns, and the rows.
    writeOrFail(hostFile(managerDocs + QStringLiteral("/AddIns.xml")),
                (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tables>Tables<Table>AddIns") + rows +
                 QStringLiteral("</Table></Tables>\n"))
                    .toUtf8());
    // Tavrel's settings file in its settings folder (its install folder
    // bin/AddIns/Tavrel mirrored under the common documents folder).
    writeOrFail(hostFile(managerDocs + QStringLiteral("/AddIns/Tavrel/Tavrel.ini")),
                ansi(QStringLiteral("[Tavrel]\nCountry=044\nAutoConfig=1\n\n[FSO]\nActive=1\nFoldersActive=1\n")));
    // The add-in samples run in this order after the job files exist; the DNC sample must come
    // after the job loop, since it overwrites A100's NC file.
    layOutErpFileSample(managerDocs);
    layOutDncSample(folder, dbName, managerDocs);
    layOutTransferSample(dbName, managerDocs);
    layOutSapSample(dbName, managerDocs);
    // Pramwell's settings as shipped beside it, pointed at the sample's
    // address tree D:\Customers\<address>\<order number>.
    QFile shipped(binDir + QStringLiteral("/AddIns/Pramwell/Pramwell.ini"));
    // Only a shipped file that can be read is copied; the exact CRLF line with an empty value is
    // replaced, and without it the copy goes out unchanged.
    if (shipped.open(QIODevice::ReadOnly)) {
        QByteArray ini = shipped.readAll();
        ini.replace("Text2(0).Text=\r\n", "Text2(0).Text=D:\\Customers\r\n");
        writeOrFail(hostFile(managerDocs + QStringLiteral("/AddIns/Pramwell/Pramwell.ini")), ini);
    }
    // The export, exchange, support, ODBC, rights, report and layout samples each write their own
    // files.
    layOutExportSample(binDir, managerDocs);
    layOutExchangeSample(binDir, managerDocs);
    layOutSupportSample(folder, finalFolder, binDir, managerDocs, notes);
    layOutOdbcSample(folder, finalFolder, managerDocs);
    layOutRightsSample(binDir, managerDocs, notes);
    layOutReportSample(managerDocs);
    layOutLayoutFolders(managerDocs);
    layOutQuarnelSettings(managerDocs);
    layOutOrderSettings(managerDocs);
    // The address tree D:\Customers\<address>\<order number> that Pramwell's settings now point
    // at, made under the drive D folder.
    for (const char* order : {"Customers/Hallmark Steel/O-4711", "Customers/Hallmark Steel/O-4712",
                              "Customers/Norden Tools/O-4713", "Customers/Norden Tools/O-4714"})
        QDir().mkpath(folder + QStringLiteral("/D/") + QString::fromLatin1(order));
    // Runs last and adds the classes it registers to those of the add-ins.
    layOutOffice(folder, finalFolder, binDir, &registered, notes);
    *jobsOut = listJobs();
    *registeredOut = registered;
}

// Export targets of both record schemas under D:\Export with a machine each,
// and Norvik's settings as shipped naming them in [Databases].
void layOutExportSample(const QString& binDir, const QString& managerDocs) {
    // One target database of each record schema, named by suite path.
    const QString current = QStringLiteral("D:\\Export\\Current.mdb");
    const QString old = QStringLiteral("D:\\Export\\Old.mdb");
    QDir().mkpath(hostFile(QStringLiteral("D:\\Export")));
    // Created with the current schema, then given one machine.
    CreateJobDatabase(current);
    {
        auto db = dao::DBEngine().OpenDatabase(current);
        // DirectoryType is bound as an explicit integer variant.
        db->Execute(
            QStringLiteral("INSERT INTO MACHINE (Machine, DirectoryType, TorvoDirectory, TorvoFileExtension, NcDirectory, "
                           "NcFileExtension, DatFileExtension) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("EX1"), rt::Variant::Integer(0), QStringLiteral("D:\\Export\\Current\\Jobs"), QStringLiteral("job"),
             QStringLiteral("D:\\Export\\Current\\NC"), QStringLiteral("nc"), QStringLiteral("dat")});
        db->Close();
    }
    // Created with the old schema, whose machine table is NC_MACHINE with lowercase columns.
    CreateOldJobDatabase(old);
    {
        auto db = dao::DBEngine().OpenDatabase(old);
        db->Execute(QStringLiteral("INSERT INTO NC_MACHINE (machine, torvodirectory, ncdirectory) VALUES (?, ?, ?)"),
                    {QStringLiteral("OLD1"), QStringLiteral("D:\\Export\\Old\\Jobs"), QStringLiteral("D:\\Export\\Old\\NC")});
        db->Close();
    }
    // Starts from the shipped settings when they can be read, and from an empty file otherwise.
    QByteArray ini;
    QFile shipped(binDir + QStringLiteral("/AddIns/Norvik/Norvik.ini"));
    if (shipped.open(QIODevice::ReadOnly)) ini = shipped.readAll();
    // A [Databases] header is appended only when none exists; the two entries are then appended at
    // the end of the file.
    if (!ini.contains("[Databases]")) ini += "\r\n[Databases]\r\n";
    ini += ansi(QStringLiteral("Current=%1\r\nOld=%2\r\n").arg(current, old));
    writeOrFail(hostFile(managerDocs + QStringLiteral("/AddIns/Norvik/Norvik.ini")), ini);
}

// The ERP exchange import add-in's settings as shipped, pointed at the
// exchange folder D:\Exchange with two orders, each an A-file and a data file.
void layOutExchangeSample(const QString& binDir, const QString& managerDocs) {
    // Shipped settings are used when they can be read.
    QByteArray ini;
    QFile shipped(binDir + QStringLiteral("/AddIns/Bellek/Bellek.ini"));
    if (shipped.open(QIODevice::ReadOnly)) ini = shipped.readAll();
    // The exact empty "Path=" line with CRLF is pointed at D:\Exchange; without it a full
    // [ErpExchange] section is put in front of whatever was read.
    if (ini.contains("Path=\r\n"))
        ini.replace("Path=\r\n", "Path=D:\\Exchange\r\n");
    else
        ini = "[ErpExchange]\r\nPath=D:\\Exchange\r\nLogFile=1\r\nAppendExtension=.imp\r\n\r\n" + ini;
    writeOrFail(hostFile(managerDocs + QStringLiteral("/AddIns/Bellek/Bellek.ini")), ini);
    // One exchange order: its number, the head fields and its part file with drawing number.
    struct Order {
        const char *order, *name, *material, *thickness, *machine, *part, *drawing;
    };
    static const Order orders[] = {{"4711", "Flange", "S235", "2.5", "M1", "Part1.txt", "AB-4711-1"},
                                   {"4712", "Cover", "AlMg3", "1.5", "M2", "Part2.txt", "AB-4712-3"}};
    // Each order gets its own folder, D:\Exchange\<order>\, holding <order>.000 with the head
    // fields and the part file.
    for (const Order& o : orders) {
        const QString folder = QStringLiteral("D:\\Exchange\\") + QLatin1String(o.order) + QLatin1Char('\\');
        writeOrFail(hostFile(folder + QLatin1String(o.order) + QStringLiteral(".000")),
                    ansi(QStringLiteral("[Head]\r\nOrder=%1\r\nName=%2\r\nMaterial=%3\r\nThickness=%4\r\nMachine=%5\r\n")
                             .arg(QLatin1String(o.order), QLatin1String(o.name), QLatin1String(o.material),
                                  QLatin1String(o.thickness), QLatin1String(o.machine))));
        writeOrFail(hostFile(folder + QLatin1String(o.part)),
                    ansi(QStringLiteral("[Part]\r\nDrawing=%1\r\nQuantity=5\r\n").arg(QLatin1String(o.drawing))));
    }
}

// The ERP file import add-in's settings file in its settings folder and the
// orders it finds: two complete pairs, an INI file alone, a graphic alone.
void layOutErpFileSample(const QString& managerDocs) {
    // The settings name the import folders for INI and graphic files and map the [Order] fields to
    // record fields.
    writeOrFail(hostFile(managerDocs + QStringLiteral("/AddIns/Dornik/Dornik.ini")),
                ansi(QStringLiteral(
                    "[General]\nProtocol=D:\\Erp\\Import.txt\nProtocolMaxSize= 100000\nRecordOverwrite=0\n"
                    "GraphicOverwrite=0\nFilterAppendix=-1\n\n[Graphic]\nFolder=D:\\Erp\\Graphic\nExt=tif\nRemove=0\n\n"
                    "[Ini]\nFolder=D:\\Erp\\Ini\nExt=ini\nRemove=0\n\n[Field]\nprogramnumber=[Order]ProgramNumber\n"
                    "machine=[Order]Machine\nMaterial=[Order]Material\nName=[Order]Name\n\n[FSO]\nActive=1\nFoldersActive=1\n")));
    struct Order {
        const char *key, *machine, *material, *name;
        bool graphic, ini;
    };
    // E1001 and E1002 are complete pairs, E1003 has only an INI file and E1004 only a graphic.
    static const Order orders[] = {{"E1001", "M1", "ST37", "Bracket", true, true},
                                   {"E1002", "M2", "AlMg3", "Cover", true, true},
                                   {"E1003", "", "1.4301", "Plate", false, true},
                                   {"E1004", "", "", "", true, false}};
    for (const Order& o : orders) {
        const QString key = QLatin1String(o.key);
        // The program number is P plus the key without its first letter: "E1001" gives "P1001".
        if (o.ini)
            writeOrFail(hostFile(QStringLiteral("D:\\Erp\\Ini\\%1.ini").arg(key)),
                        ansi(QStringLiteral("[Order]\nProgramNumber=P%1\nMachine=%2\nMaterial=%3\nName=%4\nQuantity=5\n")
                                 .arg(key.mid(1), QLatin1String(o.machine), QLatin1String(o.material), QLatin1String(o.name))));
        // The byte array is built with an explicit length of 4, so the zero byte it holds is kept.
        if (o.graphic)
            writeOrFail(hostFile(QStringLiteral("D:\\Erp\\Graphic\\%1.tif").arg(key)),
                        QByteArray("II*\0", 4) + QByteArray("drawing ") + o.key);
    }
}
} // namespace

// Checks the target, builds the whole sample in a work folder beside it and then moves it in: by
// renaming the folder when the target is new or empty, or file by file over an existing folder
// with force. It then points NCSUITE_PLATFORM at the final settings, prints the notes and a
// summary, and returns the settings path.
QString InitInstallation(const QString& folderArg, const QString& binDir, QTextStream& out, bool force) {
    // Relative folders are taken from the current directory.
    const QString folder = QDir(folderArg).absolutePath();
    const QFileInfo target(folder);
    // A file at the target path fails before anything is made.
    if (target.exists() && !target.isDir()) initFails(QStringLiteral("%1 is a file, not a folder.").arg(folder));
    // A missing or empty folder can be replaced as a whole; anything else needs --force.
    const bool fresh = !target.exists() || folderIsEmpty(folder);
    // A non-empty folder without --force raises errFileExists, which JobHostMain reports like
    // other rt::Errors.
    if (!fresh && !force)
        rt::Raise(rt::errFileExists,
                  QStringLiteral("%1 is not empty. 'jobhost init' lays out an installation in a new or empty folder only; "
                                 "--force replaces just the files init writes there and keeps the rest.")
                      .arg(folder),
                  QStringLiteral("jobhost"));
    // The parent must exist because the work folder is made inside it.
    const QString parent = target.absolutePath();
    if (!QDir().mkpath(parent)) initFails(QStringLiteral("Cannot create %1").arg(parent));

    // Built beside the target and moved in when complete: a failure leaves
    // nothing behind, and a forced init replaces files only at the end.
    QTemporaryDir stage(parent + QStringLiteral("/.") + target.fileName() + QStringLiteral(".init-XXXXXX"));
    // The work folder's name is hidden and in the same parent, so the final rename stays within
    // one folder tree.
    if (!stage.isValid()) initFails(QStringLiteral("Cannot create a work folder in %1").arg(parent));
    // Saved so that a failure in layOutSample can put the caller's setting back.
    const QByteArray previousPlatform = qgetenv("NCSUITE_PLATFORM");
    QStringList jobs, registered, notes;
    try {
        // On any exception the environment is restored and the exception is passed on;
        // QTemporaryDir removes the work folder on the way out, leaving the target as it was.
        layOutSample(stage.path(), folder, binDir, &jobs, &registered, &notes);
    } catch (...) {
        qputenv("NCSUITE_PLATFORM", previousPlatform);
        throw;
    }
    // The database moves with the folder: no pooled connection may keep the old path.
    dao::CloseIdleConnections();
    if (fresh) {
        // An empty target folder is removed first, since the rename needs the name free.
        if (target.exists() && !QDir().rmdir(folder)) initFails(QStringLiteral("Cannot replace the empty folder %1").arg(folder));
        if (!QDir().rename(stage.path(), folder)) initFails(QStringLiteral("Cannot move the installation into %1").arg(folder));
        // Without this, QTemporaryDir would delete the moved installation when it goes out of
        // scope.
        stage.setAutoRemove(false);
    } else {
        // Forced mode renames each staged file onto its place; other files in the target stay, and
        // the rest of the work folder is removed with it at the end.
        for (const QString& rel : stagedFiles(stage.path())) {
            const QString to = folder + u'/' + rel;
            QDir().mkpath(QFileInfo(to).absolutePath());
            // A real folder where a file would go fails; a symbolic link is not treated as a
            // folder, so the rename replaces the link itself.
            if (QFileInfo(to).isDir() && !QFileInfo(to).isSymLink())
                initFails(QStringLiteral("%1 is a folder; init would write a file there.").arg(to));
            // POSIX rename replaces an existing file in one step, so each target file is either
            // the old or the new one.
            if (::rename(QFile::encodeName(stage.path() + u'/' + rel).constData(), QFile::encodeName(to).constData()) != 0)
                initFails(QStringLiteral("Cannot replace %1").arg(to));
        }
    }

    // The stand-ins write their logs and states there.
    QDir().mkpath(folder + QStringLiteral("/Servers"));
    // From here on, hostFile and mdlProperties resolve into the final folder, so the summary shows
    // the real places.
    const QString platform = folder + QStringLiteral("/platform.ini");
    qputenv("NCSUITE_PLATFORM", QFile::encodeName(platform));
    const QString hostIni = QStringLiteral("D:\\Marbrin\\Marbrin.ini");
    const QString dbName = QStringLiteral("D:\\Marbrin\\Jobs.mdb");
    // Notes of what was skipped come before the summary.
    for (const QString& n : notes) out << n << "\n";
    out << "Sample installation in " << folder << "\n";
    out << "  platform settings:   " << platform << "  (export NCSUITE_PLATFORM=" << platform << ")\n";
    out << "  drive D:             " << hostFile(QStringLiteral("D:\\")) << "\n";
    out << "  common documents:    " << hostFile(fs::SpecialFolder(0x2E)) << "\n";
    out << "  registry:            " << folder + QStringLiteral("/registry.reg") << "\n";
    out << "  manager documents:   " << hostFile(mdlProperties::GetComDocsAppPath()) << "  (marbrin.cfg, AddIns.xml)\n";
    out << "  host settings file:  " << hostIni << " = " << hostFile(hostIni) << "\n";
    out << "  local call table:    " << hostFile(QStringLiteral("D:\\Marbrin\\Machine.xml")) << "\n";
    // The machine list is fixed text; the jobs are those listJobs read at the end of layOutSample.
    out << "  job database:        " << dbName << " = " << hostFile(dbName) << "  (machines M1, M2, LASER, LASER (2), SAP1; jobs "
        << jobs.join(QStringLiteral(", ")) << ")\n";
    out << "  job and NC folders:  " << hostFile(QStringLiteral("D:\\Shop")) << "\n";
    out << "  Tavrel settings:     " << hostFile(mdlProperties::GetComDocsAppPath() + QStringLiteral("/AddIns/Tavrel/Tavrel.ini"))
        << "\n";
    out << "  ERP import orders:   " << hostFile(QStringLiteral("D:\\Erp")) << "  (Dornik.ini in "
        << hostFile(mdlProperties::GetComDocsAppPath() + QStringLiteral("/AddIns/Dornik")) << ")\n";
    out << "  SAP order link:      " << hostFile(QStringLiteral("D:\\Sap")) << "  (Gastrell.ini in "
        << hostFile(mdlProperties::GetComDocsAppPath() + QStringLiteral("/AddIns/Gastrell")) << ")\n";
    out << "  Torvo machines:      " << hostFile(QStringLiteral("D:\\Torvo")) << "  (Ulvenor.ini in "
        << hostFile(mdlProperties::GetComDocsAppPath() + QStringLiteral("/AddIns/Ulvenor")) << ")\n";
    out << "  office documents:    " << hostFile(QStringLiteral("D:\\Docs")) << "  (A100.doc, A100.xls, A100.oft of job A100)\n";
    out << "  sample part:         " << hostFile(QStringLiteral("D:\\Parts\\P1.sldprt")) << "  (D:\\Parts\\P1.sldprt)\n";
    out << "  CAD sample:          " << hostFile(QStringLiteral("D:\\Docs\\A100.top")) << ", Mastercam stand-in "
        << hostFile(QStringLiteral("D:\\Mcam\\Mcam1.exe")) << "  (Tavrel program Mcam1)\n";
    out << "  ODBC source:         " << hostFile(QStringLiteral("D:\\Odbc\\Parts.db"))
        << "  (data source PartsSrc; export ODBCINI=" << hostFile(QStringLiteral("D:\\Odbc\\odbc.ini")) << ", Mobrelle.ini in "
        << hostFile(mdlProperties::GetComDocsAppPath() + QStringLiteral("/AddIns/Mobrelle")) << ")\n";
    out << "  rights database:     " << hostFile(QStringLiteral("D:\\Rights.mdb")) << "  (Hobrisk.ini in "
        << hostFile(mdlProperties::GetComDocsAppPath() + QStringLiteral("/AddIns/Hobrisk")) << ")\n";
    out << "  report settings:     "
        << hostFile(mdlProperties::GetComDocsAppPath() + QStringLiteral("/AddIns/Wistral/Wistral.ini"))
        << "  (old-schema database " << hostFile(QStringLiteral("D:\\Marbrin35\\Jobs.mdb")) << ")\n";
    out << "  machine orders:      " << hostFile(QStringLiteral("D:\\Orders")) << "  (Brekkon's entries of user demo in "
        << hostFile(mdlProperties::GetComDocsAppPath() + QStringLiteral("/AddIns/Brekkon/Layout/demo_Brekkon.ini")) << ")\n";
    out << "  layout folders:      " << hostFile(mdlProperties::GetComDocsAppPath())
        << "/{Layout,LayoutBackup,ResLayout}  (Zenthal /s, /r, /sAllUsers, /rAllUsers)\n";
    out << "  office stand-ins:    " << folder + QStringLiteral("/Servers") << "  (<class>.log, <class>.state)\n";
    // "none" when no add-in and no office class could be registered.
    out << "  add-ins registered:  " << (registered.isEmpty() ? QStringLiteral("none") : registered.join(QStringLiteral(", ")))
        << "\n";
    // JobHostMain ignores the returned path.
    return platform;
}

// Reads an optional --install FOLDER, then the command and its options, and runs the command.
// Every Failure, rt::Error and std::exception thrown on the way is caught at the end: a Failure
// returns its own code, an rt::Error exitNoInstall and any other exception exitRunFailed, each
// with a message on err.
int JobHostMain(const QStringList& argsIn, QTextStream& out, QTextStream& err) {
    QStringList args = argsIn;
    try {
        // --install is accepted only as the first two arguments, and names the platform.ini in
        // FOLDER for everything that follows.
        if (args.size() >= 2 && args[0] == QLatin1String("--install")) {
            qputenv("NCSUITE_PLATFORM", QFile::encodeName(QDir(args[1]).absolutePath() + QStringLiteral("/platform.ini")));
            args = args.mid(2);
        }
        if (args.isEmpty()) {
            err << kUsage;
            return exitUsage;
        }
        const QString cmd = args.takeFirst();
        // --help or -h anywhere after the command asks for that command's help.
        const bool help = args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"));
        // The top-level help goes to out with exit code 0, unlike the usage printed for missing
        // arguments.
        if (cmd == QLatin1String("--help") || cmd == QLatin1String("-h") || cmd == QLatin1String("help")) {
            out << kUsage;
            return 0;
        }
        if (cmd == QLatin1String("init")) {
            if (help) {
                out << kInitHelp;
                return 0;
            }
            // --force may stand before or after the folder; exactly one other argument must
            // remain, and it must not look like an option.
            const bool force = args.removeAll(QStringLiteral("--force")) > 0;
            if (args.size() != 1 || args[0].startsWith(QLatin1String("--"))) {
                err << kInitHelp;
                return exitUsage;
            }
            // The add-ins and their shipped files are looked up beside the running executable.
            QString bin = QCoreApplication::applicationDirPath();
            InitInstallation(args[0], bin, out, force);
            return 0;
        }
        if (cmd == QLatin1String("register")) {
            if (help) {
                out << kRegisterHelp;
                return 0;
            }
            if (args.isEmpty()) {
                err << kRegisterHelp;
                return exitUsage;
            }
            // The library is made absolute; any further arguments are the classes to register, and
            // none means those the library names.
            QStringList done = com::RegisterServer(QFileInfo(args[0]).absoluteFilePath(), args.mid(1));
            out << "Registered: " << done.join(QStringLiteral(", ")) << "\n";
            return 0;
        }
        if (cmd == QLatin1String("run")) {
            if (help) {
                out << kRunHelp;
                return 0;
            }
            RunArgs a;
            // The value lambda reads the next argument and moves i past it, so an option and its
            // value use up two places.
            for (int i = 0; i < args.size(); ++i) {
                const QString& o = args[i];
                auto value = [&]() -> QString {
                    // An option at the very end without its value fails with exitUsage.
                    if (i + 1 >= args.size()) fail(exitUsage, QStringLiteral("%1 needs a value.").arg(o));
                    return args[++i];
                };
                if (o == QLatin1String("--ini"))
                    a.ini = value();
                else if (o == QLatin1String("--job"))
                    a.job = value();
                else if (o == QLatin1String("--col"))
                    a.col = value();
                else if (o == QLatin1String("--select")) {
                    a.select = value().split(QLatin1Char(','), Qt::SkipEmptyParts);
                    a.selectGiven = true;
                } else if (o == QLatin1String("--parameter"))
                    a.parameter = value();
                else if (o == QLatin1String("--fullfile")) {
                    a.fullFile = value();
                    a.fullFileGiven = true;
                } else if (o == QLatin1String("--files")) {
                    a.files = value().split(QLatin1Char(','), Qt::SkipEmptyParts);
                    a.filesGiven = true;
                } else if (o == QLatin1String("--ui"))
                    a.uiScript = value();
                else if (o == QLatin1String("--ui-log"))
                    a.uiLog = value();
                else if (o.startsWith(QLatin1String("--")))
                    fail(exitUsage, QStringLiteral("Unknown option %1.").arg(o));
                else if (a.what.isEmpty())
                    a.what = o;
                else
                    fail(exitUsage, QStringLiteral("Unexpected argument %1.").arg(o));
            }
            if (a.what.isEmpty()) {
                err << kRunHelp;
                return exitUsage;
            }
            // A log without a script fails, since only the script writes to it.
            if (!a.uiLog.isEmpty() && a.uiScript.isEmpty()) fail(exitUsage, QStringLiteral("--ui-log needs --ui."));
            if (!a.uiScript.isEmpty()) {
                if (!QFileInfo(a.uiScript).isFile())
                    fail(exitUsage, QStringLiteral("The window script %1 does not exist.").arg(a.uiScript));
                // Stored as absolute paths, so add-ins started with another working folder still
                // find them.
                qputenv("NCSUITE_UI_SCRIPT", QFile::encodeName(QFileInfo(a.uiScript).absoluteFilePath()));
                if (!a.uiLog.isEmpty()) qputenv("NCSUITE_UI_LOG", QFile::encodeName(QFileInfo(a.uiLog).absoluteFilePath()));
            }
            return runScripted(a, out, err);
        }
        if (cmd == QLatin1String("call")) {
            if (help) {
                out << kCallHelp;
                return 0;
            }
            QString ini;
            bool wait = true;
            QStringList pos;
            for (int i = 0; i < args.size(); ++i) {
                if (args[i] == QLatin1String("--ini")) {
                    // The same rule as for run: --ini at the end without a value fails.
                    if (i + 1 >= args.size()) fail(exitUsage, QStringLiteral("--ini needs a value."));
                    ini = args[++i];
                } else if (args[i] == QLatin1String("--nowait")) {
                    wait = false;
                } else if (args[i].startsWith(QLatin1String("--"))) {
                    fail(exitUsage, QStringLiteral("Unknown option %1.").arg(args[i]));
                } else {
                    pos << args[i];
                }
            }
            // Exactly the job and the column or key; anything else prints the call help to err.
            if (pos.size() != 2) {
                err << kCallHelp;
                return exitUsage;
            }
            return callLine(pos[0], pos[1], ini, wait, out, err);
        }
        if (cmd == QLatin1String("window")) {
            if (help) {
                out << kWindowHelp;
                return 0;
            }
            QString ini, script, log;
            for (int i = 0; i < args.size(); ++i) {
                const QString& o = args[i];
                // window takes no positional arguments: anything else is an unexpected argument.
                auto value = [&]() -> QString {
                    if (i + 1 >= args.size()) fail(exitUsage, QStringLiteral("%1 needs a value.").arg(o));
                    return args[++i];
                };
                if (o == QLatin1String("--ini"))
                    ini = value();
                else if (o == QLatin1String("--ui"))
                    script = value();
                else if (o == QLatin1String("--ui-log"))
                    log = value();
                else
                    fail(exitUsage, QStringLiteral("Unexpected argument %1.").arg(o));
            }
            if (!log.isEmpty() && script.isEmpty()) fail(exitUsage, QStringLiteral("--ui-log needs --ui."));
            if (!script.isEmpty()) {
                if (!QFileInfo(script).isFile())
                    fail(exitUsage, QStringLiteral("The window script %1 does not exist.").arg(script));
                qputenv("NCSUITE_UI_SCRIPT", QFile::encodeName(QFileInfo(script).absoluteFilePath()));
                if (!log.isEmpty()) qputenv("NCSUITE_UI_LOG", QFile::encodeName(QFileInfo(log).absoluteFilePath()));
            }
            // The settings and the database are checked before the window opens, with the same
            // failures as run.
            ini = requireHostIni(ini);
            return RunManagerWindow(ini, dbNameOf(ini), out, err);
        }
        err << "Unknown command " << cmd << "\n\n" << kUsage;
        return exitUsage;
    } catch (const Failure& f) {
        err << "jobhost: " << f.text << "\n";
        return f.code;
    } catch (const rt::Error& e) {
        err << "jobhost: error " << e.Number() << ": " << e.Description() << "\n";
        return exitNoInstall;
    } catch (const std::exception& e) {
        err << "jobhost: " << e.what() << "\n";
        return exitRunFailed;
    }
}

} // namespace host
