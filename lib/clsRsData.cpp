/*
 * Loads one job's settings from the job database and derives its file paths and program call lines
 * from them. Initialize reads the job row by file name, switching to a reference file's row for
 * data type 5. It then reads the machine row and the machine's local calls, and expands the folder
 * names through file-name and database-field macros. The path getters and GetProgramCall read the
 * fields that Initialize fills. A Batch object, nestable on one thread, keeps one open database
 * and the recordset options for all records read until the outermost Batch ends.
 */
#include "lib/clsRsData.h"

#include "lib/clsFso.h"
#include "lib/clsLocalCalls.h"
#include "lib/mdlDatabase.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPublic.h"
#include "lib/mdlString.h"
#include "platform/fs/ChangeNotice.h"
#include "platform/fs/PathText.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace {

// Every file-name macro matches this; a macro is recognised by kMacroHead, and a text without that
// head skips all expansion.
const QString kFilenameMacro = QStringLiteral("$(Filename)");
const QString kMacroHead = QStringLiteral("$(");

// Contains, without regard to case: rt::InStr gives a 1-based position, 0 when absent.
bool has(const QString& text, const QString& what) { return rt::InStr(text, what, rt::Compare::Text) > 0; }
QString replaceAll(const QString& text, const QString& find, const QString& with) {
    // From position 1, every occurrence (-1), without regard to case, so "$(filename)" is replaced
    // like "$(Filename)".
    return rt::Replace(text, find, with, 1, -1, rt::Compare::Text);
}

// Field names come as literals: no text is made for a look-up.
QString text(dao::Recordset& rs, const QString& field) {
    rt::Variant v = rs.Fields(field).Value();
    // A NULL field reads as the empty text here and as 0 in int16.
    return v.IsNull() ? QString() : rt::CStr(v);
}
int16_t int16(dao::Recordset& rs, const QString& field) {
    rt::Variant v = rs.Fields(field).Value();
    return v.IsNull() ? 0 : rt::CInt(v);
}

// Puts an argument value in place of every occurrence of macro. Backslashes
// ending the value are doubled where a quote follows in the line, so that a
// value such as C:\dir\ inside "..." keeps its closing quote.
QString replaceArgument(const QString& text, const QString& macro, const QString& value) {
    int trailing = 0;
    while (trailing < value.size() && value[value.size() - 1 - trailing] == u'\\') ++trailing;
    // Without trailing backslashes there is nothing to protect, so a plain replace does.
    if (trailing == 0) return replaceAll(text, macro, value);
    const QString beforeQuote = value + QString(trailing, u'\\');
    QString out;
    int from = 0;
    for (;;) {
        // InStr is 1-based: searching from from + 1 and subtracting 1 gives a 0-based position, or
        // -1 when no occurrence follows.
        int at = rt::InStr(from + 1, text, macro, rt::Compare::Text) - 1;
        if (at < 0) break;
        out += QStringView(text).mid(from, at - from);
        const int after = at + static_cast<int>(macro.size());
        out += after < text.size() && text[after] == u'"' ? beforeQuote : value;
        from = after;
    }
    out += QStringView(text).mid(from);
    return out;
}

// The quoting rule of the two file macros of a Torvo call line.
QString quoteMacro(const QString& line, const QString& macro, const QString& value) {
    // Only a value with a space needs quotes; the value is substituted later, and this only puts
    // quotes around each occurrence of the macro.
    if (!value.contains(u' ') || !has(line, macro)) return line;
    const QString q = QStringLiteral("\"");
    QString out = replaceAll(line, macro, q + macro + q);
    // A macro already quoted now has two quotes on each side and is folded back: "$(FileName)"
    // becomes ""$(FileName)"" and then "$(FileName)" again, while a bare $(FileName) ends as
    // "$(FileName)".
    return replaceAll(out, q + q + macro + q + q, q + macro + q);
}

// Per thread (batch is thread_local): depth counts live Batch objects, db and dbName are the
// database kept open for them, and options are the recordset options read once.
struct BatchState {
    int depth = 0;
    QString dbName;
    dao::DatabasePtr db;
    bool haveOptions = false;
    int32_t options = 0;
};
thread_local BatchState batch;

// A database the batch holds must outlive each record that uses it.
bool keptByBatch(const dao::DatabasePtr& db) { return batch.depth > 0 && db && db == batch.db; }

// Closes a database of the record unless the batch keeps it.
struct Closer {
    dao::DatabasePtr db;
    void close() {
        // Moving the pointer out makes a second close, such as the destructor's after an explicit
        // close(), do nothing.
        dao::DatabasePtr d = std::move(db);
        if (d && !keptByBatch(d)) d->Close();
    }
    ~Closer() {
        // A destructor may run while another error unwinds, so errors from closing are dropped
        // here.
        try {
            close();
        } catch (...) {}
    }
};

} // namespace

// Nested Batches only count up; the database stays until the outermost one ends.
clsRsData::Batch::Batch() { ++batch.depth; }

clsRsData::Batch::~Batch() {
    if (--batch.depth > 0) return;
    // The database is taken out and the state reset first, so the next batch on this thread starts
    // with no database and reads the options again.
    dao::DatabasePtr db = std::move(batch.db);
    batch = BatchState();
    if (db) {
        try {
            db->Close();
        } catch (...) {}
    }
}

// ---- folder setters --------------------------------------------------------------

void clsRsData::SetDirJobBase(const QString& v) { dirJobBase_ = mdlPublic::StripBackslashes(v); }
void clsRsData::SetDirNcBase(const QString& v) { dirNcBase_ = mdlPublic::StripBackslashes(v); }
void clsRsData::SetDirJob(const QString& v) { dirJob_ = mdlPublic::StripBackslashes(v); }
void clsRsData::SetDirNc(const QString& v) { dirNc_ = mdlPublic::StripBackslashes(v); }
void clsRsData::SetDirOpt(const QString& v) { dirOpt_ = mdlPublic::StripBackslashes(v); }

QChar clsRsData::sepOf(const QString& base) const { return fs::SeparatorOf(base); }

// ---- derived names ----------------------------------------------------------------

bool clsRsData::IsDatFile() const { return !extDat_.isEmpty() && mdlProperties::GetFso().FileExists(FullFileDat()); }
// Differs after Initialize switched fileName_ to a reference file, as it does for data type 5.
bool clsRsData::IsRefElectrode() const { return !rt::TextEqual(fileName_, orgFilename_); }
QString clsRsData::FullFileJob() const { return dirJob_ + sepOf(dirJob_) + fileName_ + u'.' + extJob_; }
QString clsRsData::FullFileJobBak() const { return dirJob_ + sepOf(dirJob_) + fileName_ + u'.' + extJobBak_; }
QString clsRsData::FullFilePic() const { return dirJob_ + sepOf(dirJob_) + fileName_ + QStringLiteral(".jpg"); }
QString clsRsData::FullFileDat() const { return dirNc_ + sepOf(dirNc_) + fileName_ + u'.' + extDat_; }
QString clsRsData::FullFileNc() const {
    // An existing DAT file stands in for the NC file.
    if (IsDatFile()) return FullFileDat();
    return dirNc_ + sepOf(dirNc_) + fileName_ + u'.' + extNc_;
}

QString clsRsData::FullFileSet() const {
    QString p = dirNc_ + sepOf(dirNc_) + fileName_ + u'.' + extSet_;
    // Only a "pdf" set extension falls back, and only when that set file is missing and the DAT
    // file exists.
    if (!rt::TextEqual(extSet_, QStringLiteral("pdf"))) return p;
    clsFso& fso = mdlProperties::GetFso();
    if (fso.FileExists(p) || extDat_.isEmpty()) return p;
    if (fso.FileExists(FullFileDat())) return FullFileDat();
    return p;
}

QString clsRsData::GetFullFileOpt(const QString& sFullFileNc) const {
    clsFso& fso = mdlProperties::GetFso();
    QString base = fso.GetBaseName(sFullFileNc);
    QString folder = fso.GetParentFolderName(sFullFileNc);
    QChar sep = sepOf(folder);
    // Without an option folder, the option file sits beside the NC file, with its base name and
    // extOpt_.
    if (dirOpt_.isEmpty()) return folder + sep + base + u'.' + extOpt_;
    QString drive = fso.GetDriveName(dirOpt_);
    // dirOpt_ on an existing drive is an absolute folder; otherwise it is a subfolder of the NC
    // file's folder, e.g. "opt" for D:\nc\A1.nc gives D:\nc\opt\A1 with the option extension.
    if (!drive.isEmpty() && fso.DriveExists(drive)) return dirOpt_ + sepOf(dirOpt_) + base + u'.' + extOpt_;
    return folder + sep + dirOpt_ + sep + base + u'.' + extOpt_;
}

// ---- reading ----------------------------------------------------------------------

void clsRsData::ClearFields() {
    // The names and database path are left alone; Initialize sets them before calling this.
    machine_.clear();
    machineset_.clear();
    machinesetMax_.clear();
    owner_.clear();
    ordernumber_.clear();
    material_.clear();
    name_.clear();
    dirJobBase_.clear();
    dirNcBase_.clear();
    dirOpt_.clear();
    extDat_.clear();
    extJob_.clear();
    extJobBak_.clear();
    extNc_.clear();
    extSet_.clear();
    dirJob_.clear();
    dirNc_.clear();
    torvoCall_.clear();
    dncCall_.clear();
    templateFile_.clear();
    dfltNestGap_.clear();
    dataArchive_ = 0;
    released_ = 0;
    materialthickness_ = 0;
    dirType_ = 0;
    // A reused record must not report the previous job's values.
    ncDataType_ = 0;
    nestStatus_ = 0;
    extOpt_.clear();
    dirNcExport_.clear();
    extsNcExport_.clear();
    dirExport_.clear();
}

dao::DatabasePtr clsRsData::OpenDatabase() {
    // Outside a batch each call opens its own database, and the caller closes it through Closer.
    if (batch.depth == 0) return dao::DBEngine().OpenDatabase(dbName_);
    // Inside a batch the held database is reused while it is open under the same name.
    if (batch.db && batch.dbName == dbName_ && batch.db->IsOpen()) return batch.db;
    // The new one is opened before the held one is closed, so a failed open leaves the batch's
    // database in place.
    dao::DatabasePtr db = dao::DBEngine().OpenDatabase(dbName_);
    if (batch.db) {
        try {
            batch.db->Close();
        } catch (...) {}
    }
    batch.db = db;
    batch.dbName = dbName_;
    return db;
}

QString clsRsData::ExpandPaths(const QString& t) const { return mdlProperties::ExpandPathMacros(t); }

int32_t clsRsData::RecordsetOptions() const {
    if (batch.depth == 0) return mdlProperties::GetOpenRecordsetOptions();
    // Read once per batch and reused by every query in it.
    if (!batch.haveOptions) {
        batch.options = mdlProperties::GetOpenRecordsetOptions();
        batch.haveOptions = true;
    }
    return batch.options;
}

dao::RecordsetPtr clsRsData::OpenJobRow(dao::Database& db, const QString& fileName, int32_t options) const {
    // A function-local static, built once per run, with the file name as parameter "?"; each call
    // binds its value and opens a forward-only recordset.
    static const QString sql =
        mdlDatabase::BuildNcDataSelect(QStringLiteral("*"), -1, QStringLiteral("filename = ?"), true, QString(), false);
    return db.OpenRecordset(sql, {fileName}, dao::dbOpenForwardOnly, options);
}

dao::RecordsetPtr clsRsData::OpenMachineRow(dao::Database& db, const QString& machine, int32_t options) const {
    static const QString sql =
        mdlDatabase::BuildMachineSelect(QStringLiteral("*"), QStringLiteral("Machine = ?"), true, QString(), false);
    return db.OpenRecordset(sql, {machine}, dao::dbOpenForwardOnly, options);
}

void clsRsData::ReadJobRow(dao::Recordset& rs) {
    machine_ = text(rs, QStringLiteral("Machine"));
    machineset_ = text(rs, QStringLiteral("Machineset"));
    machinesetMax_ = text(rs, QStringLiteral("MachinesetMax"));
    owner_ = text(rs, QStringLiteral("Programmer"));
    // An empty or NULL Programmer falls back to Author.
    if (owner_.isEmpty()) owner_ = text(rs, QStringLiteral("Author"));
    dataArchive_ = int16(rs, QStringLiteral("DataArchive"));
    nestStatus_ = int16(rs, QStringLiteral("NestStatus"));
    released_ = int16(rs, QStringLiteral("Released"));
    ordernumber_ = text(rs, QStringLiteral("Ordernumber"));
    material_ = text(rs, QStringLiteral("Material"));
    rt::Variant t = rs.Fields(QStringLiteral("Materialthickness")).Value();
    materialthickness_ = t.IsNull() ? 0 : rt::CDbl(t);
    name_ = text(rs, QStringLiteral("Name"));
}

void clsRsData::ReadMachineRow(dao::Recordset& rs) {
    dirType_ = int16(rs, QStringLiteral("DirectoryType"));
    SetDirJobBase(text(rs, QStringLiteral("TorvoDirectory")));
    SetDirNcBase(text(rs, QStringLiteral("NcDirectory")));
    SetDirOpt(text(rs, QStringLiteral("OptNcDirectory")));
    extDat_ = text(rs, QStringLiteral("DatFileExtension"));
    extJob_ = text(rs, QStringLiteral("TorvoFileExtension"));
    extJobBak_ = text(rs, QStringLiteral("TorvoBakFileExtension"));
    extNc_ = text(rs, QStringLiteral("NcFileExtension"));
    extSet_ = text(rs, QStringLiteral("SetFileExtension"));
    extOpt_ = text(rs, QStringLiteral("OptNcFileExtension"));
}

void clsRsData::ReadLocalCalls(const QString& machineRowName) {
    clsLocalCalls calls;
    // Machine names ignore letter case, table names of Machine.xml do not:
    // the machine's own spelling first, then the job's.
    calls.SetSection(machineRowName + QStringLiteral("_LocalCalls"));
    calls.Load(mdlProperties::GetMachineXmlFile());
    // A second table is tried only when the first had no record and the two spellings differ,
    // compared case-sensitively.
    if (calls.Count() == 0 && machineRowName != machine_) {
        calls.SetSection(machine_ + QStringLiteral("_LocalCalls"));
        calls.Load(mdlProperties::GetMachineXmlFile());
    }
    // The first record's property, "" when the table has no record.
    torvoCall_ = calls.Value(1, QStringLiteral("TorvoCall"));
    dirNcExport_ = calls.Value(1, QStringLiteral("NCExportDirectory"));
    dfltNestGap_ = calls.Value(1, QStringLiteral("DfltNestGap"));
}

void clsRsData::ReadMachineRowAfterLocalCalls(dao::Recordset& rs) {
    // Local calls take precedence; the machine row fills only what they left empty.
    if (torvoCall_.isEmpty()) torvoCall_ = text(rs, QStringLiteral("TorvoCall"));
    if (dirNcExport_.isEmpty()) dirNcExport_ = text(rs, QStringLiteral("NCExportDirectory"));
    extsNcExport_ = text(rs, QStringLiteral("NCExportFileExtensions"));
    dncCall_ = text(rs, QStringLiteral("DncCall"));
    templateFile_ = ExpandPaths(text(rs, QStringLiteral("TemplateFile")));
    dirExport_ = text(rs, QStringLiteral("ExportDirectory"));
}

void clsRsData::Initialize(const QString& sDbName, const QString& sFileName, const QString& sMachine) {
    SetDbName(sDbName);
    SetOrgFilename(sFileName);
    // orgFilename_ keeps the name asked for, while fileName_ may be switched to a reference file
    // below.
    SetFileName(sFileName);
    ClearFields();
    // Reset before any early return, so a record for which nothing is read reports no job and
    // empty fields.
    jobFound_ = false;
    // Reads only: the settings files it looks at are asked about once.
    fs::ChangeNotice::Look look;
    if (orgFilename_.isEmpty()) return;
    // A database the batch holds open was there when it was opened.
    const bool held = batch.depth > 0 && batch.db && batch.dbName == dbName_ && batch.db->IsOpen();
    // Without a database file there is nothing to read, and the record stays cleared.
    if (!held && !mdlProperties::GetFso().FileExists(dbName_)) return;

    // The options of the host settings file, read once for the queries.
    const int32_t options = RecordsetOptions();
    // Closer closes the database when the function ends, also when a query throws, unless the
    // batch holds it.
    Closer closer{OpenDatabase()};
    dao::Database& db = *closer.db;
    {
        auto rs = OpenJobRow(db, fileName_, options);
        jobFound_ = !rs->EOF_();
        if (jobFound_) {
            rt::Variant type = rs->Fields(QStringLiteral("DataType")).Value();
            ncDataType_ = type.IsNull() ? 0 : rt::CLng(type);
            // Data type 5: the job's data comes from the row of the file named in ElecRefFilename;
            // a NULL name keeps the job's own file.
            if (ncDataType_ == 5) {
                rt::Variant ref = rs->Fields(QStringLiteral("ElecRefFilename")).Value();
                SetFileName(ref.IsNull() ? orgFilename_ : rt::CStr(ref));
            }
        }
        // A reference electrode reads its reference's row; any other job the row at hand.
        if (fileName_ != orgFilename_) {
            rs->Close();
            rs = OpenJobRow(db, fileName_, options);
        }
        // A reference whose row is missing leaves the job fields cleared while jobFound_ stays
        // true.
        if (!rs->EOF_()) ReadJobRow(*rs);
        rs->Close();
    }
    // A machine given by the caller overrides the one from the job row.
    if (!sMachine.isEmpty()) SetMachine(sMachine);
    {
        auto rs = OpenMachineRow(db, machine_, options);
        if (!rs->EOF_()) {
            ReadMachineRow(*rs);
            // The local calls are looked up under the machine row's own spelling of the name.
            ReadLocalCalls(text(*rs, QStringLiteral("Machine")));
            ReadMachineRowAfterLocalCalls(*rs);
        }
        rs->Close();
    }
    // Closed here, before the path work, because ReplaceDbParams below opens the database again;
    // outside a batch, two connections would otherwise be open at once.
    closer.close();

    dirJobBase_ = ExpandPaths(dirJobBase_);
    dirNcBase_ = ExpandPaths(dirNcBase_);
    // Directory type 1 gives each job its own folder: base D:\Jobs with file A100 becomes
    // D:\Jobs\$(Filename), expanded just below to D:\Jobs\A100.
    if (dirType_ == 1) {
        if (!dirJobBase_.isEmpty() && !has(dirJobBase_, kFilenameMacro)) dirJobBase_ += sepOf(dirJobBase_) + kFilenameMacro;
        if (!dirNcBase_.isEmpty() && !has(dirNcBase_, kFilenameMacro)) dirNcBase_ += sepOf(dirNcBase_) + kFilenameMacro;
    }
    dirJobBase_ = expandFolder(dirJobBase_);
    // Database-field macros come after the file-name macros; an empty field gives its own name,
    // and values are encoded as folder name parts.
    dirJobBase_ = ReplaceDbParams(dirJobBase_, true, true);
    dirNcBase_ = expandFolder(dirNcBase_);
    dirNcBase_ = ReplaceDbParams(dirNcBase_, true, true);
    // The export folders get the file-name macros only.
    dirNcExport_ = expandFolder(dirNcExport_);
    dirExport_ = expandFolder(dirExport_);

    // A machine set adds one folder level under each base; an empty base stays empty.
    if (machineset_.isEmpty()) {
        SetDirJob(dirJobBase_);
        SetDirNc(dirNcBase_);
    } else {
        SetDirJob(dirJobBase_.isEmpty() ? QString() : dirJobBase_ + sepOf(dirJobBase_) + machineset_);
        SetDirNc(dirNcBase_.isEmpty() ? QString() : dirNcBase_ + sepOf(dirNcBase_) + machineset_);
    }
    FinishFolders();
}

QString clsRsData::expandFolder(const QString& dir) {
    // Four folders a record: most name no macro, or only the file name.
    if (!dir.contains(kMacroHead)) return dir;
    auto holds = [](const QString& d, const char* head) { return d.contains(QLatin1StringView(head), Qt::CaseInsensitive); };
    QString d = dir;
    // Expanded against fileName_, which for data type 5 is the reference file's name; $(Filename)
    // last, without regard to case.
    if (holds(d, "$(Left(")) d = mdlString::ExpandLeftMacros(d, fileName_);
    if (holds(d, "$(Right(")) d = mdlString::ExpandRightMacros(d, fileName_);
    if (holds(d, "$(Mid(")) d = mdlString::ExpandMidMacros(d, fileName_);
    return replaceAll(d, kFilenameMacro, fileName_);
}

QString clsRsData::InsertArgument(const QString& sLine, const QString& sMacro, const QString& sValue) const {
    return replaceArgument(sLine, sMacro, ArgumentValue(sValue));
}

// Reads again with the name first asked for and no machine override, so the machine comes from the
// job row again.
void clsRsData::Requery() { Initialize(dbName_, orgFilename_, QString()); }

// ---- macros -------------------------------------------------------------------------

QString clsRsData::FolderValue(const QString& value) const { return mdlPublic::EncodeFileNameComponent(value); }

QString clsRsData::DbParamValue(const QString& value, bool jobRow, bool bFolder) const {
    // Folder values are encoded with EncodeFileNameComponent; other values pass unchanged.
    return bFolder ? FolderValue(value) : value;
}

QString clsRsData::ArgumentValue(const QString& value) const {
    // Each double quote gets one backslash more than the run of backslashes before it: a\"b
    // becomes a\\\"b and say "hi" becomes say \"hi\", which command-line parsing reads back as the
    // original.
    if (!value.contains(u'"')) return value;
    QString out;
    int slashes = 0;
    for (QChar c : value) {
        if (c == u'\\') {
            ++slashes;
            out += c;
            continue;
        }
        if (c == u'"') out += QString(slashes + 1, u'\\');
        slashes = 0;
        out += c;
    }
    return out;
}

QString clsRsData::ReplaceDbParams(const QString& sPath, bool bDefault, bool bFolder) {
    return replaceDbParams(sPath, bDefault, bFolder, false);
}

QString clsRsData::replaceDbParams(const QString& sPath, bool bDefault, bool bFolder, bool bArgument) {
    if (!sPath.contains(kMacroHead)) return sPath;
    // Without a database there is nothing to look up; other macros stay.
    if (dbName_.isEmpty() || !mdlProperties::GetFso().FileExists(dbName_)) return sPath;
    QString out = sPath;
    const int32_t options = RecordsetOptions();
    Closer closer{OpenDatabase()};
    dao::DatabasePtr db = closer.db;
    // Replaces the macros named by one row's fields; the job row runs first, so a field in both
    // rows takes the job's value, and the machine row then finds no macro left for it.
    auto apply = [&](dao::Recordset& rs, bool jobRow) {
        if (rs.EOF_()) return;
        for (dao::Field& f : rs.GetFields()) {
            // ORDAT_SEQUENCE is never substituted.
            if (rt::TextEqual(f.Name(), QStringLiteral("ORDAT_SEQUENCE"))) continue;
            const QString macro = kMacroHead + f.Name() + u')';
            if (has(out, macro)) {
                rt::Variant v = f.Value();
                QString value = rt::Trim(v.IsNull() ? QString() : rt::CStr(v));
                // With bDefault, an empty value replaces the macro with the field's name, e.g.
                // $(Customer) becomes Customer.
                if (!value.isEmpty() || !bDefault) {
                    value = DbParamValue(value, jobRow, bFolder);
                    // In argument mode the value is quote-escaped, and its trailing backslashes
                    // are doubled before a quote, as for the call line's own macros.
                    out = bArgument ? replaceArgument(out, macro, ArgumentValue(value)) : replaceAll(out, macro, value);
                } else {
                    out = replaceAll(out, macro, f.Name());
                }
            }
            // Once no "$(" is left, the field scan ends and the checks below skip the other row.
            if (!out.contains(kMacroHead)) return;
        }
    };
    if (out.contains(kMacroHead)) {
        auto rs = OpenJobRow(*db, fileName_, options);
        apply(*rs, true);
        rs->Close();
    }
    if (out.contains(kMacroHead)) {
        auto rs = OpenMachineRow(*db, machine_, options);
        apply(*rs, false);
        rs->Close();
    }
    return out;
}

QString clsRsData::GetProgramCall(const QString& sProgramCall, const QString& sFullFile, bool bIsTorvoCall) {
    // $(Country) is replaced before path macros are expanded.
    QString s = replaceAll(sProgramCall, QStringLiteral("$(Country)"), mdlProperties::GetCountryCode());
    s = ExpandPaths(s);
    clsFso& fso = mdlProperties::GetFso();
    QString fileName, fullJob, fullNc, driveJob, driveNc, dirJob, dirNc, extJob, extNc;
    // A given file serves as both job and NC file; otherwise the record's own paths, with the
    // drives taken from the base folders.
    if (!sFullFile.isEmpty()) {
        fileName = fso.GetBaseName(sFullFile);
        fullJob = fullNc = sFullFile;
        driveJob = driveNc = fso.GetDriveName(sFullFile);
        dirJob = dirNc = fso.GetParentFolderName(sFullFile);
        extJob = extNc = fso.GetExtensionName(sFullFile);
    } else {
        fileName = fileName_;
        fullJob = FullFileJob();
        fullNc = FullFileNc();
        driveJob = fso.GetDriveName(dirJobBase_);
        driveNc = fso.GetDriveName(dirNcBase_);
        dirJob = dirJob_;
        dirNc = dirNc_;
        extJob = extJob_;
        extNc = extNc_;
    }
    // The quotes go around the macro before it is substituted, so they end up around its value.
    if (bIsTorvoCall) {
        s = quoteMacro(s, QStringLiteral("$(FileName)"), fileName);
        s = quoteMacro(s, QStringLiteral("$(FullFileJob)"), fullJob);
    }
    const std::pair<const char*, const QString*> macros[] = {
        {"$(FileName)", &fileName}, {"$(FullFileJob)", &fullJob}, {"$(FullFileNc)", &fullNc},
        {"$(DriveJob)", &driveJob}, {"$(DriveNc)", &driveNc},     {"$(DirJob)", &dirJob},
        {"$(DirNc)", &dirNc},       {"$(ExtJob)", &extJob},       {"$(ExtNc)", &extNc},
    };
    // Each value is quote-escaped, then inserted with the trailing-backslash treatment.
    for (const auto& [m, v] : macros) s = replaceArgument(s, QString::fromLatin1(m), ArgumentValue(*v));
    s = replaceArgument(s, QStringLiteral("$(DirJobBase)"), ArgumentValue(dirJobBase_));
    s = replaceArgument(s, QStringLiteral("$(DirNcBase)"), ArgumentValue(dirNcBase_));
    // Database fields last, without defaults (an empty field gives the empty text) and
    // argument-escaped.
    s = replaceDbParams(s, false, false, true);
    // Expanded once more for path macros carried in by the substituted values.
    return ExpandPaths(s);
}
