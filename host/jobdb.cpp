/*
 * Creates job database files from compiled-in SQL schema texts and fills one with sample machines
 * and jobs. createFrom opens a temporary file beside the target with SQLite, runs the schema in a
 * single transaction and renames the file into place. CreateJobDatabase and CreateOldJobDatabase
 * differ only in the schema they pass. AddSampleData writes through dao::Database with
 * parameterised inserts. CreateSampleJobDatabase first creates the file, then runs the inserts in
 * a DBEngine transaction and deletes the file if any insert fails.
 */
#include "host/jobdb.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/fs/HostPath.h"
#include "platform/rt/Error.h"

namespace host {

namespace {

const char kSchema[] =
#include "host/jobdb_sql.inc"
    ;

const char kOldSchema[] =
#include "host/jobdb_old_sql.inc"
    ;

// Source name carried by every rt::Error raised here.
const QString kSource = QStringLiteral("host.jobdb");

QString join(const QString& root, const QString& rel) {
    // A root with any backslash, or with no slash at all, is joined with a backslash; e.g.
    // join("C:\\X", "Jobs") gives "C:\\X\\Jobs", while join("/srv/x/", "Laser\\Jobs") drops the
    // trailing slash and gives "/srv/x/Laser/Jobs".
    QChar sep = root.contains(u'\\') || !root.contains(u'/') ? u'\\' : u'/';
    QString r = root;
    while (r.endsWith(u'\\') || r.endsWith(u'/')) r.chop(1);
    QString p = rel;
    if (sep == u'/') p.replace(u'\\', u'/');
    return r + sep + p;
}

} // namespace

const char* JobDatabaseSchema() { return kSchema; }
const char* OldJobDatabaseSchema() { return kOldSchema; }

namespace {
void createFrom(const QString& path, const char* schema) {
    // The existence check and the temporary file use the host form of the path; the messages keep
    // path as given.
    const QString target = fs::HostPath(path);
    if (QFileInfo::exists(target)) throw rt::Error(dao::errDatabaseExists, QStringLiteral("Database already exists."), kSource);
    // Built beside the target and renamed when complete, so that a failure
    // leaves no half-made database behind.
    const QString tmp = target + QStringLiteral(".new");
    // A leftover .new file from an earlier failed run is removed, so the schema runs on an empty
    // file.
    QFile::remove(tmp);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(tmp).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString error;
    if (rc == SQLITE_OK) {
        char* err = nullptr;
        // One transaction around the schema means a statement that fails rolls the whole schema
        // back; sqlite3_exec stops at the first failure.
        QByteArray script = QByteArray("BEGIN;\n") + schema + "\nCOMMIT;\n";
        rc = sqlite3_exec(db, script.constData(), nullptr, nullptr, &err);
        // SQLite's own message is preferred; sqlite3_errstr gives the generic text for the code
        // when there is none.
        if (rc != SQLITE_OK) error = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
        sqlite3_free(err);
    } else {
        error = QString::fromUtf8(sqlite3_errstr(rc));
    }
    // Closed on both branches, because sqlite3_open_v2 can hand back a handle even when opening
    // fails.
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) {
        QFile::remove(tmp);
        throw rt::Error(dao::errCannotOpen, QStringLiteral("Cannot create the job database '%1': %2").arg(path, error), kSource);
    }
    // QFile::rename does not overwrite, so it fails if the target appeared after the existence
    // check.
    if (!QFile::rename(tmp, target)) {
        QFile::remove(tmp);
        throw rt::Error(dao::errCannotOpen, QStringLiteral("Cannot create the job database '%1'.").arg(path), kSource);
    }
}
} // namespace

void CreateJobDatabase(const QString& path) { createFrom(path, kSchema); }
void CreateOldJobDatabase(const QString& path) { createFrom(path, kOldSchema); }

void AddSampleData(dao::Database& db, const QString& root) {
    using rt::Variant;
    const Variant null = Variant::Null();
    const QString machines = QStringLiteral(
        "INSERT INTO MACHINE (Machine, DirectoryType, Machineextra01, TorvoCall, TorvoDirectory, TorvoFileExtension, "
        "TorvoBakFileExtension, NcDirectory, NcFileExtension, SetFileExtension, DatFileExtension, OptNcDirectory, "
        "OptNcFileExtension, DncCall, NCExportDirectory, NCExportFileExtensions, ExportDirectory) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Seventeen values fill the seventeen placeholders in column order; the $(…) call-line
    // placeholders are stored as plain text.
    db.Execute(machines,
               {QStringLiteral("M1"), Variant::Integer(0), Variant::Integer(1),
                QStringLiteral("\"$(AppPath)\\torvo.exe\" -D \"$(DirJob)\" -S $(FileName) -C $(Country)"),
                join(root, QStringLiteral("Jobs")), QStringLiteral("job"), QStringLiteral("bak"),
                join(root, QStringLiteral("Nc")), QStringLiteral("nc"), QStringLiteral("pdf"), QStringLiteral("dat"), null,
                QStringLiteral("opt"), QStringLiteral("\"$(AppPath)\\argvrecorder.exe\" \"$(FullFileNc)\" $(ProgramNumber)"),
                join(root, QStringLiteral("Export\\$(Filename)")), QStringLiteral("nc;pdf;dat"),
                join(root, QStringLiteral("Export"))});
    // M2 uses directory type 1 with its job and NC folders both under Shared.
    db.Execute(machines, {QStringLiteral("M2"), Variant::Integer(1), Variant::Integer(0),
                          QStringLiteral("\"$(AppPath)\\torvo.exe\" -D \"$(DirJob)\" -S $(FileName)"),
                          join(root, QStringLiteral("Shared")), QStringLiteral("m2j"), null, join(root, QStringLiteral("Shared")),
                          QStringLiteral("nc"), null, null, null, null, null, null, QStringLiteral("nc"), null});
    // LASER's optimised NC folder is the bare name "Opt", not joined with root.
    db.Execute(machines, {QStringLiteral("LASER"), Variant::Integer(0), Variant::Integer(2),
                          QStringLiteral("\"$(AppPath)\\torvo.exe\" -D \"$(DirJob)\" -S $(FileName)"),
                          join(root, QStringLiteral("Laser\\Jobs")), QStringLiteral("job"), null,
                          join(root, QStringLiteral("Laser\\Nc")), QStringLiteral("lst"), null, null, QStringLiteral("Opt"),
                          QStringLiteral("lsx"), null, null, QStringLiteral("lst;lsx"), null});
    // CreateDate, DataArchive, Released and Version are fixed in the SQL, leaving thirteen
    // placeholders; ProgramNumber takes the file name.
    const QString jobs = QStringLiteral(
        "INSERT INTO NCDATA (Filename, ProgramNumber, Machine, Machineset, DataType, Name, Author, Programmer, "
        "CreateDate, DataArchive, Released, Version, OrderNumber, Material, Materialthickness, ElecRefFilename, NestStatus) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, Now(), 0, 0, 1, ?, ?, ?, ?, ?)");
    struct Job {
        const char* file;
        const char* machine;
        const char* set;
        int type;
        const char* name;
        const char* author;
        const char* programmer;
        const char* order;
        const char* material;
        double thickness;
        const char* ref;
    };
    const Job list[] = {
        {"A100", "M1", nullptr, 0, "Bracket", "anna", "anna", "O-4711", "S235", 2.0, nullptr},
        {"A101", "M1", "1", 0, "Cover plate", "bert", nullptr, "O-4712", "AlMg3", 1.5, nullptr},
        {"A102", "M2", nullptr, 1, "Frame", "anna", "carl", "O-4713", "1.4301", 3.0, nullptr},
        {"A103", "LASER", nullptr, 0, "Gusset", "carl", "carl", "O-4714", "S355", 8.0, nullptr},
        {"A104", "M1", nullptr, 5, "Electrode of A101", "anna", "anna", nullptr, nullptr, 0.0, "A101"},
    };
    // A null pointer in a Job entry becomes SQL NULL, e.g. A100's machine set and A104's order and
    // material.
    auto text = [&](const char* s) { return s ? Variant(QString::fromUtf8(s)) : null; };
    for (const Job& j : list)
        db.Execute(jobs, {text(j.file), text(j.file), text(j.machine), text(j.set),
                          Variant::Integer(static_cast<int16_t>(j.type)), text(j.name), text(j.author), text(j.programmer),
                          text(j.order), text(j.material), Variant(j.thickness), text(j.ref), Variant::Integer(0)});
}

void CreateSampleJobDatabase(const QString& path, const QString& root) {
    // An existing file makes this throw before any transaction starts, so that file is left
    // untouched.
    CreateJobDatabase(path);
    auto db = dao::DBEngine().OpenDatabase(path);
    try {
        dao::DBEngine().BeginTrans();
        AddSampleData(*db, root);
        dao::DBEngine().CommitTrans();
    } catch (...) {
        // Rolls back, closes and deletes the new file before rethrowing the same exception, so a
        // failed fill leaves no database behind.
        dao::DBEngine().Rollback();
        db->Close();
        QFile::remove(fs::HostPath(path));
        throw;
    }
    db->Close();
}

} // namespace host
