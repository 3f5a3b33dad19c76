/*
 * Copies the host's current job into a target database as one row, then copies the selected files
 * into that target's folders. DbExport reads the job row from the host's source database. It then
 * either edits the target row that already carries the export name, or adds a new row filled field
 * by field through the fixed map and blank. Whether a Data table exists picks the schema, which
 * decides the row table, where the job and NC folders come from and whether renaming is forced.
 * Any raise inside DbExport ends in one catch that shows the error and returns false.
 */
#include "addins/export/DbExport.h"

#include <optional>

#include "addins/export/clsRsDataNorvik.h"
#include "addins/export/mdlMain.h"
#include "lib/IFace.h"
#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/mdlExport.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPublic.h"
#include "lib/mdlString.h"
#include "lib/mdlTxtFile.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Dao.h"
#include "platform/fs/ChangeNotice.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"

namespace Norvik::mdlExport {

namespace {

// The fixed map of target fields to source fields; empty = set by the engine.
struct MapRow {
    const char* target;
    const char* source;
};
// Lookups reach this map only after the name, machine and set fields have been handled, so those
// fields never use it.
constexpr MapRow kFieldMap[] = {
    {"adresstext", "adresstext"},
    {"archive", "dataarchive"},
    {"author", "author"},
    {"comment", "datacomment"},
    {"createdate", "createdate"},
    {"dncdate", "dncdate"},
    {"dnctime", "drawingdate"},
    {"drawingnumber", "drawingnumber"},
    {"lasteditdate", "lasteditdate"},
    {"material", "material"},
    {"materialformat", "materialformat"},
    {"materialthickness", "materialthickness"},
    {"name", "name"},
    {"ordernumber", "ordernumber"},
    {"partnumber", "partnumber"},
    {"programmer", "programmer"},
    {"projectname", "projectname"},
    {"projectnumber", "projectnumber"},
    {"quantity", "quantity"},
    {"released", "released"},
    {"validuntil", "validuntil"},
    {"version", "version"},
    {"type", "datatype"},
    {"extra21", "elecreffilename"},
    {"extra1", "elecposition"},
    {"extra2", "elecdepth"},
    {"extra3", "elecid"},
    {"extra4", "elecnegoffset"},
    {"extra5", "elecmeasuredata"},
    {"extra6", "elecdimension"},
    {"extra7", "elecholdername"},
    {"extra8", "elecprogram"},
    {"extra9", "elecfamily"},
    {"extra10", "elecmaterial"},
    {"extra11", "elecshape"},
    {"extra12", "electype"},
    {"extra13", "elecquality"},
    {"extra14", "elecprioritypart"},
    {"extra15", "elecpriority"},
    {"extra16", "elecvirtualname"},
    {"extra17", "elecstartplane"},
    {"extra18", "elecendplane"},
    {"extra19", "elecstartendheight"},
    {"extra20", "electranslmode"},
    {"extra30", "elecfurtherpos"},
    {"extra22", "text01"},
    {"extra23", "text02"},
    {"extra24", "text03"},
    {"extra25", "text04"},
    {"extra26", "text05"},
    {"extra27", "text06"},
    {"extra28", "text07"},
    {"extra29", "text08"},
    {"nestmode", "nestmode"},
    {"rotation", "nestrotation"},
    {"offset", "nestoffset"},
    {"partdistance", "nestpartdistance"},
};

// Linear search by exact lowercase target name, e.g. "extra3" gives "elecid"; nullptr means no
// mapped source, and the caller then falls back by schema.
const char* mappedSource(const QString& lower) {
    for (const MapRow& r : kFieldMap)
        if (lower == QLatin1String(r.target)) return r.source;
    return nullptr;
}

// Null, Empty and whitespace-only strings all become Null, so "  " is stored as Null while "0" or
// a number passes unchanged.
rt::Variant blank(const rt::Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return rt::Variant::Null();
    if (v.IsString() && v.ToString().trimmed().isEmpty()) return rt::Variant::Null();
    return v;
}

// Used for the machine set columns on edit, so an empty set is written as Null rather than as
// empty text.
rt::Variant textOrNull(const QString& s) { return s.isEmpty() ? rt::Variant::Null() : rt::Variant(s); }

// A copy whose status is not 0 failed even when the file services did not raise.
void copyFile(const clsFso& fso, const QString& src, const QString& dst, bool replace) {
    // A nonzero status becomes a raise, so the caller's catch reports it like any other error.
    const int32_t status = fso.CopyFile(src, dst, replace, 148);
    if (status != 0)
        rt::Raise(rt::errPathFileAccess, QStringLiteral("Cannot copy '%1' to '%2' (status %3)").arg(src, dst).arg(status));
}

} // namespace

bool DbExport(const QString& sDbName, const QString& sFileName, QString sMachine, QString sMachineSet,
              const QString& sGraphicExtensions, bool bOverwrite, bool bRename, const QString& sSubFoldersJob,
              const QString& sSubFoldersNc) {
    // The host state supplies the host settings file, the job name that finds the source row, and
    // the selected file collection.
    const addin::State& st = addin::AddInState();
    const QString dbCurrentKey = QStringLiteral("DbNameCurrent");
    try {
        const int32_t options = Values().recordsetOptions;
        clsFso& fso = mdlProperties::GetFso();
        const QString dbName = mdlProperties::ExpandPathMacros(sDbName);
        // The source database path comes from the host's settings, not from the export window.
        const QString source = mdlIniFile::ReadIni(st.IniFile, QStringLiteral("MARBRIN"), dbCurrentKey);
        if (source.isEmpty()) {
            rt::MsgBox(QStringLiteral("[MARBRIN] %1 is empty in %2.").arg(dbCurrentKey, st.IniFile), rt::vbInformation);
            return false;
        }
        // The name becomes folder and file names below the target's folders.
        if (!mdlMain::IsSafeExportName(sFileName)) {
            rt::MsgBox(QStringLiteral("The export name \"%1\" cannot be a file name.").arg(sFileName), rt::vbInformation);
            return false;
        }
        // This raise and the ones below land in the catch at the end, which shows the error and
        // returns false.
        if (!fso.FileExists(dbName))
            rt::Raise(dao::errFileNotFound, QStringLiteral("The export database '%1' does not exist.").arg(dbName));

        auto target = dao::DBEngine().OpenDatabase(dbName);
        auto src = dao::DBEngine().OpenDatabase(source);
        // A Data table marks the current schema, whose rows go to NCDATA; the old schema writes
        // NC_DATA.
        const bool current = ::mdlExport::TableExists(*target, QStringLiteral("Data"));
        const QString table = current ? QStringLiteral("NCDATA") : QStringLiteral("NC_DATA");

        // The source row is looked up by the host's job name; the export name only keys the target
        // row.
        auto rsSrc = src->OpenRecordset(QStringLiteral("SELECT * FROM NCDATA WHERE filename = ?"), {st.FileName},
                                        dao::dbOpenForwardOnly, options);
        if (rsSrc->EOF_())
            rt::Raise(dao::errNoCurrentRecord, QStringLiteral("The job '%1' has no record in '%2'.").arg(st.FileName, source));
        auto rsCount = target->OpenRecordset(QStringLiteral("SELECT Count(*) FROM %1 WHERE filename = ?").arg(table), {sFileName},
                                             dao::dbOpenForwardOnly, options);
        // Any count above zero means the row exists and is edited; zero means a new row is added.
        const int count = rsCount->Fields(0).Value().ToLong();
        rsCount->Close();
        // The old schema gets "0" for an empty machine or set, so those columns are not left
        // empty.
        if (!current) {
            if (sMachine.isEmpty()) sMachine = QStringLiteral("0");
            if (sMachineSet.isEmpty()) sMachineSet = QStringLiteral("0");
        }
        auto rs = target->OpenRecordset(QStringLiteral("SELECT * FROM %1 WHERE filename = ?").arg(table), {sFileName},
                                        dao::dbOpenDynaset, options);
        // Editing changes only the two machine set columns, the last edit date and the programmer,
        // and every other column keeps its value. Edit acts on the first row the dynaset opened
        // on.
        if (count > 0) {
            rs->Edit();
            rs->Fields(QStringLiteral("machineset")).SetValue(textOrNull(sMachineSet));
            rs->Fields(QStringLiteral("machinesetmax")).SetValue(textOrNull(sMachineSet));
            rs->Fields(QStringLiteral("lasteditdate")).SetValue(rsSrc->Fields(QStringLiteral("lasteditdate")).Value());
            rs->Fields(QStringLiteral("programmer")).SetValue(rsSrc->Fields(QStringLiteral("programmer")).Value());
        } else {
            rs->AddNew();
            // Each target field is decided in order: the name keys get the export name, machine
            // and set get the window's values, and mapped fields read their source field. Any
            // other field is copied by its own name in the current schema but left untouched in
            // the old one.
            for (dao::Field& f : rs->GetFields()) {
                const QString name = f.Name().toLower();
                rt::Variant v;
                if (name == QLatin1String("filename") || name == QLatin1String("programnumber")) {
                    v = sFileName;
                } else if (name == QLatin1String("machine")) {
                    v = sMachine;
                } else if (name == QLatin1String("machineset") || name == QLatin1String("machinesetmax")) {
                    v = sMachineSet;
                } else if (const char* from = mappedSource(name)) {
                    v = rsSrc->Fields(QString::fromLatin1(from)).Value();
                } else if (current) {
                    v = rsSrc->Fields(name).Value(); // a field the source lacks raises
                } else {
                    continue;
                }
                // Every value passes through blank, so empty source text lands as Null.
                f.SetValue(blank(v));
            }
        }
        // Update commits both the edit and the new row; a later error leaves that row in place.
        rs->Update();
        rs->Close();
        rsSrc->Close();

        QString dirJob, dirNc, extDat;
        int dirType = 0;
        if (current) {
            // The record is opened on the target with the export name after the row is saved. It
            // supplies both folders, the data file extension and the directory type.
            clsRsDataNorvik rec;
            rec.Initialize(dbName, sFileName, QString());
            dirJob = rec.DirJob();
            dirNc = rec.DirNc();
            extDat = rec.ExtDat();
            dirType = rec.DirType();
        } else {
            // The old schema always uses "dat" and reads the folders from the machine's NC_MACHINE
            // rows. With several rows the last one wins; with none both folders stay empty.
            extDat = QStringLiteral("dat");
            auto rsM =
                target->OpenRecordset(QStringLiteral("SELECT torvodirectory, ncdirectory FROM NC_MACHINE WHERE machine = ?"),
                                      {sMachine}, dao::dbOpenForwardOnly, options);
            for (; !rsM->EOF_(); rsM->MoveNext()) {
                dirJob = mdlPublic::Nz(rsM->Fields(0).Value()).ToString();
                dirNc = mdlPublic::Nz(rsM->Fields(1).Value()).ToString();
            }
            rsM->Close();
            dirJob = mdlPublic::StripBackslashes(dirJob);
            dirNc = mdlPublic::StripBackslashes(dirNc);
            // A set other than empty or "0" becomes a subfolder, e.g. job folder X with set "2"
            // gives X\2. An empty folder stays empty, so files of that kind are skipped below.
            if (!sMachineSet.isEmpty() && sMachineSet != QLatin1String("0")) {
                if (!dirJob.isEmpty()) dirJob += u'\\' + sMachineSet;
                if (!dirNc.isEmpty()) dirNc += u'\\' + sMachineSet;
            }
        }
        // Directory type 0 forces renaming; the old schema never changes dirType, so it always
        // renames.
        if (dirType == 0) bRename = true;
        // Folders are created before the databases close, even when no file is copied later.
        mdlMain::CreateFolderWithSubFolders(dirJob, sSubFoldersJob);
        mdlMain::CreateFolderWithSubFolders(dirNc, sSubFoldersNc);
        target->Close();
        src->Close();

        rt::Variant files = st.CSelFiles;
        // Without a collection object n is 0, nothing is copied and the export still returns true.
        const int n = files.IsObject() ? com::Get(files, QStringLiteral("Count")).ToLong() : 0;
        for (int i = 1; i <= n; ++i) {
            const QString path = com::Call(files, QStringLiteral("Item"), {rt::Variant(i)}).ToString();
            // With renaming every file takes the export name as its part name, otherwise its own
            // base name; a part name that IsSafeExportName rejects skips that file without a
            // message.
            const QString part = bRename ? sFileName : fso.GetBaseName(path);
            if (!mdlMain::IsSafeExportName(part)) continue;
            QString datFile;
            // The data file sits in the NC folder, e.g. NC folder X, part P1 and extension dat
            // give X\P1.dat; with no NC folder nothing is appended.
            if (!dirNc.isEmpty()) datFile = dirNc + u'\\' + part + u'.' + extDat;
            // The tests of one file need one look at the change notices.
            std::optional<fs::ChangeNotice::Look> look(std::in_place);
            if (!fso.FileExists(path)) continue;
            const QString ext = fso.GetExtensionName(path);
            // The extension is matched against the graphic extension list as patterns.
            const bool picture = mdlString::InList(ext, sGraphicExtensions, mdlString::ListMatch::Pattern);
            QString dst;
            if (picture) {
                if (dirJob.isEmpty()) continue;
                // Pictures land flat in the job folder as part plus extension. Other files go into
                // a part-named subfolder of the NC folder under their own file name, e.g.
                // C:\a\b.nc with part P1 gives X\P1\b.nc.
                dst = dirJob + u'\\' + part + u'.' + ext;
            } else {
                if (dirNc.isEmpty()) continue;
                dst = dirNc + u'\\' + part + u'\\' + fso.GetFileName(path);
            }
            // An existing target is replaced only when overwriting is on and is otherwise left
            // alone. Only a newly copied NC file is appended to the data file, so a replaced file
            // adds no second line.
            const bool there = fso.FileExists(dst);
            if (bOverwrite && there) {
                mdlMain::CreateFolderPath(dst, false);
                // The look ends just before each copy; on the skip paths it ends with the loop
                // body.
                look.reset();
                copyFile(fso, path, dst, true);
            } else if (!there) {
                mdlMain::CreateFolderPath(dst, false);
                look.reset();
                copyFile(fso, path, dst, false);
                if (!picture && !datFile.isEmpty()) mdlTxtFile::TxtFileAppend(datFile, dst);
            }
        }
        // True is returned even when some or all files were skipped.
        return true;
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, QStringLiteral("DbExport"));
        return false;
    }
}

} // namespace Norvik::mdlExport
