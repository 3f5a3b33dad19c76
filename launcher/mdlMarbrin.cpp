/*
 * Writes the programs of the selected grid rows out to the job manager in two forms. Both exports
 * locate marbrin.cfg, stop with a note when it is missing, and walk the selection through
 * forSelected. The type-dependent values come from kTypes through FindExportType.
 * ExportToMarbrinAddIns merges records into AddIns.xml and saves the file once at the end.
 * ExportToMarbrinMachine opens the database that the cfg names and writes one MACHINE row per
 * program, each through its own recordset. Errors in either export end in the link error box.
 */
#include "launcher/mdlMarbrin.h"

#include "launcher/Links.h"
#include "launcher/clsAddIn.h"
#include "launcher/clsProgram.h"
#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/clsResStrs.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPublic.h"
#include "lib/mdlSSDataWidgets.h"
#include "platform/dao/Dao.h"
#include "platform/fs/PathText.h"
#include "platform/fs/Platform.h"
#include "platform/process/Process.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/ui/Grid.h"

namespace mdlMarbrin {

namespace {

// A program type without a row here still gets its fixed fields written, but no call line,
// picture, extensions or template.
const ExportType kTypes[] = {
    {"Word", "$(FullFileJob);$(ProgramNumber)", "doc", "doc", "$(DirJob)\\$(FileName).doc", "Template.dot"},
    {"Excel", "$(FullFileJob);$(ProgramNumber)", "xls", "xls", "$(DirJob)\\$(FileName).xls", "Template.xlt"},
    {"AcLt", "$(FullFileJob)", "dwg", "dwg", "$(DirJob)\\$(FileName).dwg", "Template.dwt"},
    {"Acad", "$(FullFileJob)", "dwg", "dwg", "$(DirJob)\\$(FileName).dwg", "Template.dwt"},
    // Three extensions, each behind a ";".
    {"Inventor", "$(FullFileJob)", "ipt;iam;idw", "ipt", "$(DirJob)\\$(FileName).ipt", "Template.ipt"},
    {"SolidEdge", "$(FullFileJob)", "par;asm", "par", "$(DirJob)\\$(FileName).par", "Template.par"},
    {"SolidWorks", "$(FullFileJob)", "sldprt;sldasm;slddrw", "sldprt", "$(DirJob)\\$(FileName).sldprt", "Template.sldprt"},
    {"MasterCam", "$(FullFileJob);$(DirNc)", "mc9", "mc9", "$(DirJob)\\$(FileName).mc9", "Template.mc9"},
};

QString managerConfigFile() { return fs::JoinPath(mdlProperties::GetComDocsAppPath(), QStringLiteral("marbrin.cfg")); }
QString templateFolder() { return fs::JoinPath(mdlProperties::GetComDocsAddInPath(), QStringLiteral("Template")); }

// The note of a missing file; true when the file exists.
bool fileThere(const QString& file) {
    // The note appears only for a missing file; the caller stops on false.
    if (mdlProperties::GetFso().FileExists(file)) return true;
    clsResStrs& res = clsResStrs::Shared();
    rt::MsgBox(res.Msg(QStringLiteral("MSG(FileErr)"), file), rt::vbInformation | rt::vbOKOnly,
               res.Item(QStringLiteral("Msg(Information)")));
    return false;
}

QString callLine(const QString& exe, const clsProgram& p, const ExportType& t) {
    // For an exe X and the key "Word", this gives "X Word;$(FullFileJob);$(ProgramNumber)", so the
    // document and program number become launch fields 1 and 2.
    return exe + u' ' + p.Key() + u';' + t.callTail;
}

// The selected programs in selection order; keys the list lacks are skipped.
template <class F>
void forSelected(ui::SSDBGrid& grid, clsPrograms& programs, F&& f) {
    // Makes the current row the selection when nothing is selected, so one row is exported even
    // without a selection.
    mdlSSDataWidgets::SSDBGridSelectCurrent(grid);
    const ui::Column& keyColumn = grid.Columns()[QStringLiteral("Key")];
    const ui::GridSelBookmarks& sel = grid.SelBookmarks();
    for (int i = 0; i < sel.Count(); ++i) {
        // The key is read from the stored text of the Key column at each selected bookmark.
        const QString key = keyColumn.StoredText(sel.Item(i));
        if (!programs.IsItem(key)) continue;
        f(*programs.Item(key));
    }
}

} // namespace

const ExportType* FindExportType(const QString& programType) {
    // Both sides are compared in lower case, so "EXCEL" finds the "Excel" row.
    const QString want = programType.toLower();
    for (const ExportType& t : kTypes)
        if (t.programType.toLower() == want) return &t;
    return nullptr;
}

QString LauncherProgramFile() {
    const QString exe = fs::JoinPath(mdlProperties::GetAddInPath(), mdlProperties::GetExeName() + QStringLiteral(".exe"));
    return proc::QuoteProgram(exe);
}

void ExportToMarbrinAddIns(ui::SSDBGrid& grid, clsPrograms& programs) {
    try {
        const QString pictures = fs::JoinPath(mdlProperties::GetAddInPath(), QStringLiteral("ResPic"));
        const QString templates = templateFolder();
        const QString exe = LauncherProgramFile();
        const QString cfg = managerConfigFile();
        if (!fileThere(cfg)) return;
        // An empty grid returns before AddIns.xml is loaded or saved.
        if (grid.Rows() == 0) return;
        const QString file = fs::JoinPath(mdlProperties::GetComDocsAppPath(), QStringLiteral("AddIns.xml"));
        clsAddIns addIns;
        addIns.Load(file);
        clsFso& fso = mdlProperties::GetFso();
        forSelected(grid, programs, [&](const clsProgram& p) {
            std::shared_ptr<clsAddIn> a = addIns.Item(p.Key());
            // An existing record is changed in place; a new object is added to the list only after
            // it has been filled.
            const bool known = a != nullptr;
            if (!a) a = addIns.NewObject();
            a->SetKey(p.Key());
            a->SetIsDll(0);
            a->SetShowInForm(false);
            a->SetWinStyle(p.WinStyle());
            a->SetCallMode(0);
            if (const ExportType* t = FindExportType(p.ProgramType())) {
                a->SetProgramCall(callLine(exe, p, *t));
                a->SetPicture(fs::JoinPath(pictures, p.ProgramType() + QStringLiteral(".bmp")));
                a->SetExtensions(t->extensions);
                a->SetFullFile(t->fullFile);
                const QString tmpl = fs::JoinPath(templates, t->templateName);
                // A template already set is kept. An empty one is set only when the template file
                // exists.
                if (a->Template().isEmpty() && fso.FileExists(tmpl)) a->SetTemplate(tmpl);
            }
            if (!known) addIns.Add(a);
        });
        // Saved once after all rows; an exception before this point leaves the file as it was.
        addIns.Save(file);
    } catch (const std::exception& e) { launcher::ShowLinkError(e, QStringLiteral("ExportToMarbrinAddIns")); }
}

void ExportToMarbrinMachine(ui::SSDBGrid& grid, clsPrograms& programs) {
    dao::DatabasePtr db;
    dao::RecordsetPtr rs;
    try {
        const QString templates = templateFolder();
        const QString exe = LauncherProgramFile();
        const QString cfg = managerConfigFile();
        if (!fileThere(cfg)) return;
        const QString dbName = mdlIniFile::ReadIni(cfg, QStringLiteral("MARBRIN"), QStringLiteral("DbName"));
        if (!fileThere(dbName)) return;
        const int16_t options =
            rt::RoundToInt(rt::Val(mdlIniFile::ReadIni(cfg, QStringLiteral("MARBRIN"), QStringLiteral("OpenRecordsetOptions"))));
        if (grid.Rows() == 0) return;
        // The database is opened only after the cfg, the database file and a non-empty grid have
        // been checked.
        db = dao::DBEngine().OpenDatabase(dbName);
        const QString temp = fs::Environ(QStringLiteral("Temp"));
        clsFso& fso = mdlProperties::GetFso();
        forSelected(grid, programs, [&](const clsProgram& p) {
            // The machine name is the key after ConvertKeyValueCase with the cfg, and this name is
            // used both in the query and in the stored row.
            const QString machine = mdlPublic::ConvertKeyValueCase(p.Key(), cfg);
            // The name is a bound parameter: a quote in a key cannot change the query.
            rs = db->OpenRecordset(QStringLiteral("SELECT * FROM MACHINE WHERE machine = ?"), {machine}, dao::dbOpenDynaset,
                                   options);
            // A row found for the machine is edited; otherwise a new row is added.
            if (rs->RecordCount() != 0)
                rs->Edit();
            else
                rs->AddNew();
            rs->Fields(QStringLiteral("machine")).SetValue(machine);
            rs->Fields(QStringLiteral("DirectoryType")).SetValue(rt::Variant::Integer(0));
            // The program's directory is the Temp environment folder joined with the key.
            rs->Fields(QStringLiteral("TorvoDirectory")).SetValue(fs::JoinPath(temp, p.Key()));
            if (const ExportType* t = FindExportType(p.ProgramType())) {
                rs->Fields(QStringLiteral("TorvoCall")).SetValue(callLine(exe, p, *t));
                rs->Fields(QStringLiteral("TorvoFileExtension")).SetValue(t->torvoFileExtension);
                // Nz turns a Null template into a value that CStr can read; only an empty stored
                // template is replaced, and only when the file exists.
                const QString stored = rt::CStr(mdlPublic::Nz(rs->Fields(QStringLiteral("TemplateFile")).Value()));
                const QString tmpl = fs::JoinPath(templates, t->templateName);
                if (stored.isEmpty() && fso.FileExists(tmpl)) rs->Fields(QStringLiteral("TemplateFile")).SetValue(tmpl);
            }
            rs->Update();
            rs->Close();
            // Reset after closing, so the error path does not close this recordset a second time.
            rs.reset();
        });
        db->Close();
    } catch (const std::exception& e) {
        // Rows stored before the failure stay; the open objects go.
        try {
            // Each close has its own try, so a failing close neither stops the other close nor
            // hides the error box.
            if (rs) rs->Close();
        } catch (...) {}
        try {
            if (db) db->Close();
        } catch (...) {}
        launcher::ShowLinkError(e, QStringLiteral("ExportToMarbrinMachine"));
    }
}

} // namespace mdlMarbrin
