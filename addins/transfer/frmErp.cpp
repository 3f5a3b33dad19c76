/*
 * Shows transfer groups from the job database in a grid and turns the chosen ones into jobs.
 * Groups are loaded into the in-memory list groups_, and the grid is only a view of it: rows are
 * rebuilt from groups_ through the "field;pattern" filter, and machine edits flow back into
 * groups_ by the Filename key. Columns must be loaded first, because ErpColumnsLoad fills kinds_
 * and defaultMachine_, which ErpRecordsLoad uses to propose a machine per group. Import works row
 * by row: job rows first, then the command file. Failures in the second stage become error marks
 * that are listed at the end instead of stopping the run.
 */
#include "addins/transfer/frmErp.h"

#include <cmath>

#include "addins/transfer/mdlErpConfig.h"
#include "lib/IFace.h"
#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/clsResStrs.h"
#include "lib/clsRsData.h"
#include "lib/frmErpConfig.h"
#include "lib/frmErpMachine.h"
#include "lib/mdlDockStudioXP.h"
#include "lib/mdlDockStudioXPAddIn.h"
#include "lib/mdlForm.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPropertiesAddIn.h"
#include "lib/mdlPublic.h"
#include "lib/mdlSSDataWidgets.h"
#include "platform/com/Dispatch.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/ui/DockStudio.h"
#include "platform/ui/DropDown.h"
#include "platform/ui/Grid.h"

namespace Selvath {

// A single function-local database pointer, shared by the base class (which gets it by reference
// in the constructor) and by every method here; Form_Load checks it before loading columns.
dao::DatabasePtr& JobDatabase() {
    static dao::DatabasePtr db;
    return db;
}

namespace {

QString latin(const char* s) { return QString::fromLatin1(s); }

// Grid columns in display order; the same names are used to ask each Group for its cell values,
// and the first two are hidden.
const char* const kColumns[] = {"GruppeID", "PDMID", "Objekt", "Version", "Modus", "Name", "Filename", "machine"};

// Reads one key of the [General] section of the add-in's ini file.
QString settingsValue(const char* key) {
    return mdlIniFile::ReadIni(mdlProperties::GetIniFile(), latin("General"), QLatin1String(key));
}

} // namespace

// The base class gets the shared database, "Filename" as the key column that names each group, and
// the configuration spec.
frmErp::frmErp() : frmErpImport(JobDatabase(), latin("Filename"), ErpConfigSpec) {
    // After an edit the row's machine cell is copied into its group, found by the row's Filename
    // cell; the other visible columns are locked, so the machine is the only edit passed back.
    QObject::connect(SSDBGrid1, &ui::SSDBGrid::AfterUpdate, this, [this](int*) {
        try {
            const rt::Variant bm = SSDBGrid1->Bookmark();
            GroupFieldSet(SSDBGrid1->Columns()[latin("Filename")].CellText(bm), latin("Machine"),
                          SSDBGrid1->Columns()[latin("machine")].CellText(bm));
        } catch (const std::exception& e) { lib::ShowTrappedError(e, latin("SSDBGrid1_AfterUpdate")); }
    });
    // A double click opens the filter prompt; any error here is dropped without a box.
    QObject::connect(SSDBGrid1, &ui::SSDBGrid::DblClick, this, [this] {
        try {
            FilterShow();
        } catch (...) {}
    });
    // headerColumn_ is reset on every press, so FilterShow only falls back to a header column
    // picked by the latest left click. A left click on data commits a pending edit first.
    QObject::connect(SSDBGrid1, &ui::SSDBGrid::MouseDown, this, [this](int button, int, double x, double y) {
        try {
            headerColumn_ = -1;
            if (button != 1) return;
            const int where = SSDBGrid1->WhereIs(x, y);
            if (where == ui::ssWhereIsData && SSDBGrid1->DataChanged())
                SSDBGrid1->Update();
            else if (where == ui::ssWhereIsColumnHeader)
                headerColumn_ = SSDBGrid1->ColContaining(x);
        } catch (...) {}
    });
    resize(900, 520);
}

frmErp::~frmErp() = default;

// ---- start and end ---------------------------------------------------------------

void frmErp::Form_Load() {
    try {
        LoadStart();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, latin("Form_Load")); }
    // Columns and records load only when JobDatabase holds a database; otherwise the grid stays
    // empty, after LoadStart has shown its own error box.
    if (JobDatabase()) ErpColumnsLoad();
    mdlDockStudioXP::IDsXpClientAreaFit(*DockStudio1, *SSDBGrid1);
}

void frmErp::Form_Unload(int&) {
    try {
        UnloadEnd();
        // The lists are cleared after UnloadEnd, which may still use them.
        groups_.clear();
        kinds_.clear();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, latin("Form_Unload")); }
}

void frmErp::IDsXpCommandBarLoad() {
    mdlDockStudioXP::DsXpBarSpec spec;
    spec.commands = {{latin("ErpConfig"), 0, false},  {latin("ErpLoad"), 1, true},       {latin("ErpMachine"), 2, true},
                     {latin("RecordSave"), 3, false}, {latin("RecordSelect"), 6, false}, {latin("RecordRemove"), 11, false},
                     {latin("FilterOpen"), 4, true},  {latin("FilterRemove"), 5, false}, {latin("ErpImport"), 7, true},
                     {latin("Exit"), 8, true}};
    spec.statusPanes = {latin("StatusRecord"), latin("StatusRecordSelected"), latin("StatusProgress"), latin("StatusFilter")};
    spec.progressPanes = {latin("StatusProgress")};
    // The progress pane is primed with a maximum of 100 only when the bar was built.
    if (mdlDockStudioXP::IDsXpCommandBarLoadAddIn(*DockStudio1, spec)) ProgressInit(100);
}

// Resets the progress pane to zero with the given maximum; a missing pane or any error is ignored.
void frmErp::ProgressInit(int count) {
    try {
        if (ui::DsCommand* c = DockStudio1->FindCommand(latin("StatusProgress"))) {
            c->SetValue(0);
            c->SetMax(count);
            c->SetText(QString());
        }
    } catch (...) {}
}

void frmErp::ProgressStep(const QString& text) {
    try {
        if (ui::DsCommand* c = DockStudio1->FindCommand(latin("StatusProgress"))) {
            // Past the maximum the value wraps to zero: with Max 3, successive steps give 1, 2, 3,
            // 0, 1.
            c->SetValue(c->Value() + 1 > c->Max() ? 0 : c->Value() + 1);
            c->SetText(text);
        }
    } catch (...) {}
}

// ---- commands ----------------------------------------------------------------------

void frmErp::DockStudio1_CommandClick(const QString& key) {
    try {
        // Keys match regardless of letter case; an unknown key does nothing.
        auto is = [&](const char* k) { return key.compare(QLatin1String(k), Qt::CaseInsensitive) == 0; };
        if (is("ErpConfig")) {
            ErpConfigShow();
        } else if (is("ErpLoad")) {
            ErpRecordsLoad();
        } else if (is("ErpMachine")) {
            MachineEdit();
        } else if (is("RecordSave")) {
            SSDBGrid1->Update();
        } else if (is("RecordSelect")) {
            mdlSSDataWidgets::SSDBGridSelectAll(*SSDBGrid1, nullptr);
            StatusRecordShow();
        } else if (is("RecordRemove")) {
            RecordRemove();
        } else if (is("FilterOpen")) {
            FilterShow();
        } else if (is("FilterRemove")) {
            SetRecordFilter(QString());
            ErpRecordsShow();
        } else if (is("ErpImport")) {
            // Only a run that ends with ok closes the window with retVal_ set; after a stop the
            // window stays on the reloaded list so the user can retry.
            if (ErpImport()) {
                retVal_ = true;
                Unload();
            }
        } else if (is("Exit")) {
            Unload();
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, latin("DockStudio1_CommandClick")); }
}

// ---- columns and groups ---------------------------------------------------------------

void frmErp::ErpColumnsLoad() {
    try {
        // kinds_ pairs each machine name with a kind number, and is rebuilt together with the
        // drop-down from the MACHINE table.
        kinds_.clear();
        {
            // Redraw stays off only inside this block, so the layout load and the record load
            // below repaint normally.
            ui::RedrawOff off(*SSDBGrid1);
            SSDBGrid1->RemoveAll();
            SSDBGrid1->Columns().RemoveAll();
            for (const char* name : kColumns) {
                ui::Column& c = SSDBGrid1->Columns().Add();
                c.SetName(QLatin1String(name));
                c.SetCaption(QLatin1String(name));
            }
            SSDBGrid1->Columns()[latin("GruppeID")].SetVisible(false);
            SSDBGrid1->Columns()[latin("PDMID")].SetVisible(false);
            // The key cell names the group record: it must keep the group key.
            for (const char* name : {"Objekt", "Version", "Modus", "Name", "Filename"})
                SSDBGrid1->Columns()[QLatin1String(name)].SetLocked(true);
            SSDBDropDown1->RemoveAll();
            auto rs = JobDatabase()->OpenRecordset(latin("SELECT machine, machineextra01 from MACHINE Order by machine"),
                                                   dao::dbOpenForwardOnly, mdlProperties::GetOpenRecordsetOptions());
            while (!rs->EOF_()) {
                const QString name = rt::CStr(rt::Nz(rs->Fields(0).Value()));
                const rt::Variant kind = rs->Fields(1).Value();
                SSDBDropDown1->AddItem(name);
                // A Null machineextra01 counts as kind 1; otherwise the text goes through Val and
                // nearbyint, so "3" gives 3, and under the default rounding mode "2.5" gives 2.
                kinds_.append({name, kind.IsNull() ? 1 : static_cast<int>(std::nearbyint(rt::Val(rt::CStr(kind))))});
                rs->MoveNext();
            }
            rs->Close();
            SSDBGrid1->Columns()[latin("machine")].SetDropDown(SSDBDropDown1);
            // The default machine is set only once, to the first machine by name, and it survives
            // later column loads.
            if (defaultMachine_.isEmpty() && !kinds_.isEmpty()) defaultMachine_ = kinds_.first().first;
            clsResStrs& res = clsResStrs::Shared();
            // Resource captions replace the column names only where the resource text is
            // non-empty.
            for (const char* name : kColumns) {
                const QString caption =
                    res.Item(latin("frmErp.SSDBGrid1.Columns(") + QLatin1String(name) + QLatin1String(").Caption"));
                if (!caption.isEmpty()) SSDBGrid1->Columns()[QLatin1String(name)].SetCaption(caption);
            }
        }
        // The saved layout is applied after the captions, then the groups are loaded into the
        // finished columns.
        mdlSSDataWidgets::SSDBGridLayoutLoad(*SSDBGrid1, mdlSSDataWidgets::AddInLayout(*SSDBGrid1, mdlProperties::GetIniFile()));
        ErpRecordsLoad();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, latin("ErpColumnsLoad")); }
}

void frmErp::ErpRecordsLoad() {
    ui::BusyPointer busy(*this);
    try {
        // The [General] Filter setting limits which Modus values are loaded.
        const QList<int> modus = ModusList(settingsValue("Filter"));
        groups_.clear();
        QList<Group> loaded = GroupsLoad(*JobDatabase(), modus, mdlProperties::GetOpenRecordsetOptions());
        // Each group starts with the default machine, and a non-empty proposal for its Modus
        // replaces it. A second group with an equal key raises, which ends the load with groups_
        // holding only the groups before it, and the grid is not refilled.
        for (Group& g : loaded) {
            g.Machine = defaultMachine_;
            GroupMachineAssign(g);
            if (group(g.Key))
                rt::Raise(
                    rt::errKeyExists,
                    QStringLiteral("This key is already associated with an element of this collection (%1)").arg(g.Filename));
            groups_.append(g);
        }
        ErpRecordsShow();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, latin("ErpRecordsLoad")); }
}

// Any error in the proposal keeps the machine the group already had.
void frmErp::GroupMachineAssign(Group& g) {
    try {
        const QString m = MachineProposal(kinds_, g.Modus);
        if (!m.isEmpty()) g.Machine = m;
    } catch (...) {}
}

// Linear search that returns the first group whose key equals the given one by TextEqual; null
// when none does.
Group* frmErp::group(const QString& key) {
    for (Group& g : groups_)
        if (rt::TextEqual(g.Key, key)) return &g;
    return nullptr;
}

void frmErp::GroupFieldSet(const QString& key, const QString& field, const QString& value) {
    try {
        // An unknown key and any error leave the groups as they were.
        if (Group* g = group(key)) g->Set(field, value);
    } catch (...) {}
}

void frmErp::ErpRecordsShow() {
    ui::BusyPointer busy(*this);
    try {
        // "Name;ab*" gives field Name and pattern ab*. A filter with no ';' is taken whole as the
        // field with an empty pattern. Both sides are lowercased before Like, so the match ignores
        // letter case, and a group that lacks the field is left out.
        QString field, pattern;
        const QString f = RecordFilter();
        if (!f.isEmpty()) {
            const int at = f.indexOf(QLatin1Char(';'));
            field = at < 0 ? f : f.left(at);
            pattern = at < 0 ? QString() : f.mid(at + 1);
        }
        ui::RedrawOff off(*SSDBGrid1);
        SSDBGrid1->RemoveAll();
        const int cols = SSDBGrid1->Columns().Count();
        for (const Group& g : groups_) {
            if (!f.isEmpty()) {
                QString v;
                if (!g.Item(field, v) || !rt::Like(v.toLower(), pattern.toLower())) continue;
            }
            QStringList cells;
            // Cells follow the grid's column order and are joined by tabs for AddItem; a name the
            // group does not know gives an empty cell.
            for (int c = 0; c < cols; ++c) {
                QString v;
                g.Item(SSDBGrid1->Columns()[c].Name(), v);
                cells << v;
            }
            SSDBGrid1->AddItem(cells.join(QLatin1Char('\t')));
        }
        if (SSDBGrid1->Rows() > 0) SSDBGrid1->SetRow(0);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, latin("ErpRecordsShow")); }
    // The status is refreshed outside the try, so it also runs after an error.
    StatusRecordShow();
}

// ---- machine and filter ------------------------------------------------------------------

void frmErp::MachineSet(const QString& key, const QString& machine) { GroupFieldSet(key, latin("Machine"), machine); }

void frmErp::FilterShow() {
    try {
        // The current column is used first, then the header column from the last left click; with
        // neither, nothing happens.
        int c = SSDBGrid1->Col();
        if (c < 0 || c >= SSDBGrid1->Columns().Count()) c = headerColumn_;
        if (c < 0 || c >= SSDBGrid1->Columns().Count()) return;
        ui::Column& col = SSDBGrid1->Columns()[c];
        clsResStrs& res = clsResStrs::Shared();
        QString prompt = col.Caption();
        // For the Modus column, message text is appended to the prompt below the caption.
        if (rt::TextEqual(col.Name(), latin("Modus"))) prompt += latin("\r\n\r\n") + res.Msg(latin("2710"));
        const QString value = SSDBGrid1->Rows() > 0 ? col.Text() : QString();
        const QString answer = rt::InputBox(prompt, res.Item(latin("2705")), value);
        // An empty answer leaves the current filter and the list as they were.
        if (answer.isEmpty()) return;
        SetRecordFilter(col.Name() + QLatin1Char(';') + answer);
        ErpRecordsShow();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, latin("FilterShow")); }
}

// ---- removal -----------------------------------------------------------------------------

void frmErp::RecordRemove() {
    try {
        // Removal needs rows, a selection and a Yes answer; otherwise only the cleanup below runs.
        if (SSDBGrid1->Rows() > 0 && SSDBGrid1->SelBookmarks().Count() > 0) {
            clsResStrs& res = clsResStrs::Shared();
            if (rt::MsgBox(res.Msg(latin("4131")), rt::vbYesNo | rt::vbQuestion, res.Item(latin("4000"))) == rt::vbYes) {
                SetMousePointer(ui::vbHourglass);
                {
                    ui::RedrawOff off(*SSDBGrid1);
                    QList<rt::Variant> rows;
                    // The selected bookmarks are copied before the loop. Each row is deleted
                    // through its group's GruppeID and Modus number, and a row whose key has no
                    // group is skipped.
                    for (int i = 0; i < SSDBGrid1->SelBookmarks().Count(); ++i) rows << SSDBGrid1->SelBookmarks().Item(i);
                    ProgressInit(rows.size());
                    const int options = mdlProperties::GetOpenRecordsetOptions();
                    for (const rt::Variant& bm : rows) {
                        const QString key = SSDBGrid1->Columns()[latin("Filename")].CellText(bm);
                        if (const Group* g = group(key))
                            JobDatabase()->Execute(
                                latin("DELETE FROM transfer WHERE GruppeID = ? AND Modus = ?"),
                                {g->GruppeID, rt::Variant::Integer(static_cast<int16_t>(ModusNumber(g->Modus)))}, options);
                        SSDBGrid1->SetBookmark(bm);
                    }
                }
                // The list is rebuilt from the database, so removed groups disappear from the
                // grid.
                ErpRecordsLoad();
            }
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, latin("RecordRemove")); }
    // Cleanup runs after success, refusal and error alike: redraw back on, default pointer,
    // progress reset.
    try {
        SSDBGrid1->SetRedraw(true);
    } catch (...) {}
    SetMousePointer(ui::vbDefault);
    ProgressInit(1);
}

// ---- import ------------------------------------------------------------------------------

bool frmErp::ErpImport() {
    bool ok = true;
    QString stopKey;
    marked_.clear();
    clsResStrs& res = clsResStrs::Shared();
    try {
        const QString folder = mdlProperties::ExpandPathMacros(settingsValue("Folder"));
        // A missing import folder shows a box and sets ok to false; stopKey stays empty, so the
        // list is not reloaded.
        if (!mdlProperties::GetFso().FolderExists(folder)) {
            rt::MsgBox(res.Msg(latin("4110"), folder), rt::vbInformation, res.Item(latin("4001")));
            ok = false;
        } else if (SSDBGrid1->Rows() > 0) {
            const QList<rt::Variant> rows = rowsChosen(latin("4121"));
            SetMousePointer(ui::vbHourglass);
            ProgressInit(rows.size());
            for (const rt::Variant& bm : rows) {
                // The first row that returns false stops the run: later rows are left untouched,
                // and the grid moves to the failing row, whose key is kept for the reload.
                if (!ErpImportRecord(bm)) {
                    SSDBGrid1->SetBookmark(bm);
                    stopKey = SSDBGrid1->Columns()[latin("Filename")].CellText(bm);
                    ok = false;
                    break;
                }
            }
        }
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, latin("ErpImport"));
        ok = false;
    }
    try {
        SSDBGrid1->SetRedraw(true);
    } catch (...) {}
    SetMousePointer(ui::vbDefault);
    ProgressInit(1);
    // The error mark is the import's only report of failed files: name them.
    if (!marked_.isEmpty())
        rt::MsgBox(res.Msg(latin("4140"), marked_.join(latin(", "))), rt::vbInformation, res.Item(latin("4001")));
    // The groups imported before a stop leave the list, so that a second run
    // cannot make them jobs again; the grid stands on the stopping row.
    if (!ok && !stopKey.isEmpty()) {
        try {
            ErpRecordsLoad();
            // After the reload the stop row is looked up by key; if it is no longer listed, the
            // grid stays on row 0, where ErpRecordsShow put it.
            for (int i = 0; i < SSDBGrid1->Rows(); ++i)
                if (rt::TextEqual(SSDBGrid1->Columns()[latin("Filename")].CellText(SSDBGrid1->RowBookmark(i)), stopKey)) {
                    SSDBGrid1->SetRow(i);
                    break;
                }
        } catch (...) {}
    }
    return ok;
}

// Returns false to stop the import: no group for the row, a key that looks like a path, a name
// already in Data, or any error before or while writing the job rows. Once the job rows exist, an
// error while writing the command file becomes an error mark and the method returns true, so the
// run goes on.
bool frmErp::ErpImportRecord(const rt::Variant& bm) {
    Group* g = nullptr;
    clsResStrs& res = clsResStrs::Shared();
    const int options = mdlProperties::GetOpenRecordsetOptions();
    dao::Database& db = *JobDatabase();
    CommandJob job;
    try {
        job.sourceDir = mdlProperties::ExpandPathMacros(settingsValue("Folder"));
        const QString numberFormat = settingsValue("NumberFormat");
        // Any non-zero number in [General] Copy sets the copy flag.
        job.copy = rt::Val(settingsValue("Copy")) != 0;
        g = group(SSDBGrid1->Columns()[latin("Filename")].CellText(bm));
        if (!g) return false;
        const QString hostIni = mdlProperties::GetHostIniFile();
        // The key and the machine are first brought to the letter case the host ini asks for.
        g->Filename = mdlPublic::ConvertKeyValueCase(g->Filename, hostIni);
        g->Machine = mdlPublic::ConvertKeyValueCase(g->Machine, hostIni);
        // With a NumberFormat the key is replaced by the next number, and the path-character check
        // is skipped.
        if (!numberFormat.isEmpty()) {
            g->Filename = mdlPublic::ConvertKeyValueCase(NextNumber(db, numberFormat, options), hostIni);
        } else if (g->Filename.contains(QLatin1Char('\\')) || g->Filename.contains(QLatin1Char('/')) ||
                   g->Filename.contains(QLatin1Char(':'))) {
            // The key becomes a file and folder name: no level of its own.
            rt::MsgBox(res.Msg(latin("4132"), g->Filename), rt::vbInformation, res.Item(latin("4001")));
            return false;
        }
        job.modus = ModusNumber(g->Modus);
        {
            // A key already present in Data stops the import before anything is written for this
            // group.
            auto rs = db.OpenRecordset(latin("SELECT Count(*) FROM Data WHERE Filename = ?"), {g->Filename},
                                       dao::dbOpenForwardOnly, options);
            const bool taken = rs->Fields(0).Value().ToLong() > 0;
            rs->Close();
            if (taken) {
                rt::MsgBox(res.Msg(latin("4130"), g->Filename), rt::vbInformation, res.Item(latin("4001")));
                return false;
            }
        }
        ProgressStep(g->Filename);
        JobRowsInsert(db, *g, mdlProperties::GetUserId(), options);
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, latin("ErpImportRecord"));
        return false;
    }
    QString lastSource;
    try {
        job.file = g->Filename;
        job.gruppeId = g->GruppeID;
        job.modusText = g->Modus;
        {
            clsRsData r;
            r.Initialize(mdlProperties::GetDbName(), job.file, QString());
            job.jobDir = r.DirJob();
            // An empty NC folder falls back to the job folder.
            job.ncDir = r.DirNc().isEmpty() ? job.jobDir : r.DirNc();
        }
        if (job.jobDir.isEmpty())
            rt::Raise(rt::errPathNotFound, QStringLiteral("Path not found: the job %1 has no job folder").arg(job.file));
        CommandFileWrite(db, mdlProperties::GetFso(), job, options, lastSource);
    } catch (const std::exception& e) {
        // Exceptions that are not rt::Error are recorded as number 51 with their what() text. The
        // mark also keeps lastSource, which CommandFileWrite sets as it goes, and the file joins
        // marked_ for the closing box.
        int number = 51;
        QString text = QString::fromLocal8Bit(e.what());
        if (const auto* re = dynamic_cast<const rt::Error*>(&e)) {
            number = re->Number();
            text = re->Description();
        }
        ErrorMarkWrite(db, job.file, number, text, lastSource, options);
        marked_ << job.file;
    }
    return true;
}

} // namespace Selvath
