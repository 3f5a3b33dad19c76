/*
 * Lists ERP orders found as files in a graphic folder and an INI folder, and imports the chosen
 * ones as jobs. Form_Load reads the settings and builds the grid columns from fixed ones plus host
 * grid columns that have a [Field] mapping. ErpRecordsLoad then fills orders_ from both folders
 * and the mappings, and ErpRecordsShow copies the records that pass the filter into the grid.
 * Edits to the machine column flow back into orders_. An import writes each chosen row's job rows
 * in one transaction, then copies the graphic into the job folder, removes source files where set
 * and appends a protocol line.
 */
#include "addins/erpfile/frmErp.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdio>

#include "addins/erpfile/mdlErpConfig.h"
#include "lib/IFace.h"
#include "lib/TrappedError.h"
#include "lib/clsResStrs.h"
#include "lib/clsRsData.h"
#include "lib/frmErpConfig.h"
#include "lib/frmErpMachine.h"
#include "lib/mdlDockStudioXP.h"
#include "lib/mdlDockStudioXPAddIn.h"
#include "lib/mdlForm.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlMain.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPropertiesAddIn.h"
#include "lib/mdlPublic.h"
#include "lib/mdlPublicAddIn.h"
#include "lib/mdlSSDataWidgets.h"
#include "platform/com/Dispatch.h"
#include "platform/fs/HostPath.h"
#include "platform/process/Process.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/ui/DockStudio.h"
#include "platform/ui/DropDown.h"
#include "platform/ui/Grid.h"

namespace Dornik {

// One database pointer shared by every window of the library, kept in a function-local static so
// it exists before the first window is built. The constructor passes this same object to the base
// class.
dao::DatabasePtr& JobDatabase() {
    static dao::DatabasePtr db;
    return db;
}

namespace {

QString S(const char* s) { return QString::fromLatin1(s); }

// The mapped value of a cell by the NCDATA field's type.
rt::Variant convertCell(const QString& cell, int fieldType) {
    // The switch picks the conversion by the field's DAO type; text and any other type take the
    // cell text unchanged.
    switch (fieldType) {
    case dao::dbBoolean: return rt::Variant(rt::CBool(rt::Variant(cell)));
    case dao::dbDate: return rt::Variant::Date(rt::CDate(rt::Variant(cell)));
    case dao::dbDouble: return rt::Variant(rt::Val(cell));
    case dao::dbInteger: {
        const double r = std::nearbyint(rt::Val(cell)); // halves to even
        // Cells are rounded before the range check: "32767.4" becomes 32767 and is stored, while
        // "40000" raises overflow.
        if (r < -32768 || r > 32767) rt::Raise(rt::errOverflow, QStringLiteral("Overflow"));
        return rt::Variant::Integer(static_cast<int16_t>(r));
    }
    default: return rt::Variant(cell);
    }
}

} // namespace

frmErp::frmErp() : frmErpImport(JobDatabase(), S("filename"), ErpConfigSpec) {
    // Three grid hooks: a committed row stores the row's machine back into its order, a double
    // click on any column but the first opens the filter, and a left button release commits a
    // pending edit. Errors in the last two are swallowed.
    QObject::connect(SSDBGrid1, &ui::SSDBGrid::AfterUpdate, this, [this](int*) { afterUpdate(); });
    QObject::connect(SSDBGrid1, &ui::SSDBGrid::DblClick, this, [this] {
        try {
            if (SSDBGrid1->Col() > 0) FilterShow();
        } catch (...) {}
    });
    QObject::connect(SSDBGrid1, &ui::SSDBGrid::MouseUp, this, [this](int button, int, double, double) {
        try {
            if (button == 1 && SSDBGrid1->DataChanged()) SSDBGrid1->Update();
        } catch (...) {}
    });
    resize(980, 560);
}

frmErp::~frmErp() = default;

// ---- start and end ---------------------------------------------------------------

void frmErp::Form_Load() {
    try {
        // The order matters: ErpColumnsLoad sets protocol_, which ProtocolSizeCheck needs, and it
        // also loads the records. The client area fit runs even after an error.
        mdlMain::AddInStartUp(fso_);
        LoadStart();
        ErpColumnsLoad();
        ProtocolSizeCheck();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, S("Form_Load")); }
    mdlDockStudioXP::IDsXpClientAreaFit(*DockStudio1, *SSDBGrid1);
}

void frmErp::Form_Unload(int&) {
    try {
        UnloadEnd();
        // The records are dropped, so a closed window holds no order data.
        orders_ = ClsErps();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, S("Form_Unload")); }
}

void frmErp::IDsXpCommandBarLoad() {
    mdlDockStudioXP::DsXpBarSpec spec;
    // Each key here must match a branch in DockStudio1_CommandClick, or the command does nothing.
    spec.commands = {{S("ErpConfig"), 0, false},    {S("ErpLoad"), 1, true},       {S("ErpMachine"), 2, true},
                     {S("RecordSave"), 3, false},   {S("RecordSelect"), 6, false}, {S("FilterOpen"), 4, true},
                     {S("FilterRemove"), 5, false}, {S("ErpProtocol"), 10, true},  {S("ErpImport"), 7, true},
                     {S("Exit"), 8, true}};
    spec.statusPanes = {S("StatusRecord"), S("StatusRecordSelected"), S("StatusFilter")};
    mdlDockStudioXP::IDsXpCommandBarLoadAddIn(*DockStudio1, spec);
}

// ---- commands ----------------------------------------------------------------------

void frmErp::DockStudio1_CommandClick(const QString& key) {
    try {
        if (key == QLatin1String("ErpConfig")) {
            ErpConfigShow();
        } else if (key == QLatin1String("ErpLoad")) {
            ErpRecordsLoad();
        } else if (key == QLatin1String("ErpMachine")) {
            MachineEdit();
        } else if (key == QLatin1String("RecordSave")) {
            SSDBGrid1->Update();
        } else if (key == QLatin1String("RecordSelect")) {
            mdlSSDataWidgets::SSDBGridSelectAll(*SSDBGrid1, nullptr);
            StatusRecordShow();
        } else if (key == QLatin1String("FilterOpen")) {
            FilterShow();
        } else if (key == QLatin1String("FilterRemove")) {
            // Removing the filter reshows the records already loaded, without reading the folders
            // again.
            SetRecordFilter(QString());
            ErpRecordsShow();
        } else if (key == QLatin1String("ErpProtocol")) {
            ProtocolShow();
        } else if (key == QLatin1String("ErpImport")) {
            // Only a fully successful import sets the return flag, which DoRun turns into 2, and
            // closes the window. A failed import leaves the window open on the failing row.
            if (ErpImport()) {
                retVal_ = true;
                Unload();
            }
        } else if (key == QLatin1String("Exit")) {
            Unload();
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, S("DockStudio1_CommandClick")); }
}

// ---- columns and orders ---------------------------------------------------------------

int frmErp::column(const QString& name) const {
    ui::Column* c = SSDBGrid1->Columns().Find(name);
    return c ? c->Index() : -1;
}

void frmErp::addColumn(const QString& name, const QString& caption, int style, const QString& mapping) {
    ui::Column& c = SSDBGrid1->Columns().Add();
    c.SetName(name);
    c.SetCaption(caption);
    c.SetStyle(style);
    // Mappings are keyed by the lower-case name, matching the lower-case lookups in
    // ErpRecordsLoad.
    if (!mapping.isEmpty()) mapping_.insert(name.toLower(), mapping);
}

void frmErp::ErpColumnsLoad() {
    try {
        const QString ini = mdlProperties::GetIniFile();
        auto read = [&](const char* section, const char* key) { return mdlIniFile::ReadIni(ini, S(section), S(key)); };
        protocol_ = mdlProperties::ExpandPathMacros(read("General", "Protocol"));
        if (ui::DsCommand* c = DockStudio1->FindCommand(S("ErpProtocol")))
            if (c->Action()) c->Action()->setVisible(!protocol_.isEmpty());
        protocolMaxSize_ = rt::RoundToLong(rt::Val(read("General", "ProtocolMaxSize")));
        // These flags are numbers in the file; any nonzero value turns them on.
        recordOverwrite_ = rt::Val(read("General", "RecordOverwrite")) != 0;
        graphicOverwrite_ = rt::Val(read("General", "GraphicOverwrite")) != 0;
        graphicFolder_ = mdlProperties::ExpandPathMacros(read("Graphic", "Folder"));
        graphicExt_ = read("Graphic", "Ext");
        graphicRemove_ = rt::Val(read("Graphic", "Remove")) != 0;
        iniFolder_ = mdlProperties::ExpandPathMacros(read("Ini", "Folder"));
        iniExt_ = read("Ini", "Ext");
        iniRemove_ = rt::Val(read("Ini", "Remove")) != 0;

        {
            // Redraw stays off until this block ends. Rows, columns and mappings are all cleared,
            // so a second call builds everything from scratch.
            ui::RedrawOff off(*SSDBGrid1);
            SSDBGrid1->RemoveAll();
            SSDBGrid1->Columns().RemoveAll();
            mapping_.clear();
            clsResStrs& res = clsResStrs::Shared();
            addColumn(S("graphic"), res.Item(S("2950")), ui::ssStyleCheckBox, {});
            addColumn(S("ini"), res.Item(S("2960")), ui::ssStyleCheckBox, {});
            addColumn(S("filename"), S("filename"), ui::ssStyleEdit, {});
            // A typed key would reach the INI delete, the graphic paths and the job key.
            SSDBGrid1->Columns()[S("filename")].SetLocked(true);
            addColumn(S("programnumber"), S("programnumber"), ui::ssStyleEdit, {});
            addColumn(S("machine"), S("machine"), ui::ssStyleEdit, {});
            // The check box columns only show which files exist and cannot be edited.
            SSDBGrid1->Columns()[S("graphic")].SetLocked(true);
            SSDBGrid1->Columns()[S("ini")].SetLocked(true);
            SSDBDropDown1->RemoveAll();
            auto rs = JobDatabase()->OpenRecordset(S("SELECT machine from MACHINE Order by machine"), dao::dbOpenForwardOnly,
                                                   mdlProperties::GetOpenRecordsetOptions());
            while (!rs->EOF_()) {
                SSDBDropDown1->AddItem(rt::CStr(rt::Nz(rs->Fields(0).Value())));
                rs->MoveNext();
            }
            rs->Close();
            // Free text lets the user type a machine that is not in the MACHINE table.
            SSDBDropDown1->SetAllowFreeText(true);
            SSDBGrid1->Columns()[S("machine")].SetDropDown(SSDBDropDown1);
            // The default machine, used for orders without one, is the first in the sorted list.
            // Once set, it is kept across reloads.
            if (defaultMachine_.isEmpty() && SSDBDropDown1->Rows() > 0) defaultMachine_ = SSDBDropDown1->List().ValueOf(0);

            // The host grid's columns are read through dispatch calls. A column named number is
            // skipped. The filename, programnumber and machine columns take the host caption and
            // an optional [Field] mapping. Any other column is added only when it has a mapping
            // and no column of that name exists yet.
            rt::Variant cols = com::Get(addin::AddInState().SSDBGrid, S("Columns"));
            const int n = com::Get(cols, S("Count")).ToLong();
            for (int i = 0; i < n; ++i) {
                rt::Variant col = com::Get(cols, S("Item"), {rt::Variant(i)});
                const QString name = com::Get(col, S("Name")).ToString();
                const QString caption = com::Get(col, S("Caption")).ToString();
                const QString map = mdlIniFile::ReadIni(ini, S("Field"), name);
                const QString lower = name.toLower();
                if (lower == QLatin1String("number")) continue;
                if (lower == QLatin1String("filename") || lower == QLatin1String("programnumber") ||
                    lower == QLatin1String("machine")) {
                    SSDBGrid1->Columns()[lower].SetCaption(caption);
                    if (!map.isEmpty()) mapping_.insert(lower, map);
                } else if (!map.isEmpty() && column(name) < 0) {
                    addColumn(name, caption, ui::ssStyleEdit, map);
                }
            }
        }
        // The stored layout is applied after all columns exist; then the records are loaded into
        // them.
        mdlSSDataWidgets::SSDBGridLayoutLoad(*SSDBGrid1, mdlSSDataWidgets::AddInLayout(*SSDBGrid1, mdlProperties::GetIniFile()));
        ErpRecordsLoad();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, S("ErpColumnsLoad")); }
}

void frmErp::ErpRecordsLoad() {
    ui::BusyPointer busy(*this);
    try {
        orders_ = ClsErps();
        auto gather = [&](const QString& folder, const QString& ext, bool graphic) {
            // A folder that is unset or missing adds no records.
            if (folder.isEmpty() || !fso_.FolderExists(folder)) return;
            const QString tail = QLatin1Char('.') + ext;
            for (const rt::Variant& f : fso_.GetFiles(folder, S("*.") + ext, 0)) {
                QString name = fso_.GetFileName(rt::CStr(f));
                // The extension is cut off without regard to case: with Ext "txt", "K1.TXT"
                // becomes "K1".
                if (name.endsWith(tail, Qt::CaseInsensitive)) name.chop(tail.size());
                if (graphic)
                    orders_.AddGraphic(name);
                else
                    orders_.AddIni(name);
            }
        };
        // Graphic files come first; an INI file of the same base name then only sets the Ini flag
        // on that record.
        gather(graphicFolder_, graphicExt_, true);
        gather(iniFolder_, iniExt_, false);

        const QString hostIni = mdlProperties::GetHostIniFile();
        for (const ClsErpPtr& order : orders_.Records()) {
            const QString iniFile = iniFolder_ + QLatin1Char('\\') + order->Key() + QLatin1Char('.') + iniExt_;
            for (int c = 0; c < SSDBGrid1->Columns().Count(); ++c) {
                const QString name = SSDBGrid1->Columns()[c].Name();
                const QString lower = name.toLower();
                if (lower == QLatin1String("graphic") || lower == QLatin1String("ini")) continue;
                QString value;
                if (lower == QLatin1String("filename")) {
                    value = mdlPublic::ConvertKeyValueCase(order->Key(), hostIni);
                } else {
                    const QString map = mapping_.value(lower);
                    QString raw;
                    // A mapping "[Head]Material" splits at "]" into "[Head" and "Material", then
                    // reads key Material of section Head from the order's INI file. Any other
                    // mapping is a fixed value for every order. A "[" with no "]" raises the
                    // subscript error.
                    if (map.startsWith(QLatin1Char('['))) {
                        const QStringList parts = map.split(QLatin1Char(']'));
                        if (parts.size() < 2)
                            rt::Raise(rt::errSubscript,
                                      QStringLiteral("Subscript out of range (mapping %1 of %2)").arg(map, name));
                        raw = mdlIniFile::ReadIni(iniFile, parts[0].mid(1), parts[1]);
                    } else {
                        raw = map;
                    }
                    // An empty program number falls back to the order key and an empty machine to
                    // the default machine; other columns keep an empty value.
                    if (lower == QLatin1String("programnumber"))
                        value = mdlPublic::ConvertKeyValueCase(raw.isEmpty() ? order->Key() : raw, hostIni);
                    else if (lower == QLatin1String("machine"))
                        value = raw.isEmpty() ? defaultMachine_ : raw;
                    else
                        value = raw;
                }
                order->Add(value, name);
            }
        }
        ErpRecordsShow();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, S("ErpRecordsLoad")); }
}

void frmErp::ErpRecordsShow() {
    ui::BusyPointer busy(*this);
    try {
        // A filter has the form "column;pattern", for example "programnumber;k1*". Without a
        // filter, every record's file name is matched against "*". Both sides are lowered, so the
        // Like match ignores case.
        QString field = S("filename"), pattern = S("*");
        const QString f = RecordFilter();
        if (!f.isEmpty()) {
            const int at = f.indexOf(QLatin1Char(';'));
            field = at < 0 ? f : f.left(at);
            pattern = at < 0 ? QString() : f.mid(at + 1);
        }
        {
            ui::RedrawOff off(*SSDBGrid1);
            SSDBGrid1->RemoveAll();
            const int cols = SSDBGrid1->Columns().Count();
            for (const ClsErpPtr& order : orders_.Records()) {
                if (!rt::Like(order->Item(field).toLower(), pattern.toLower())) continue;
                // Each record becomes a new last row and is made current. It is filled column by
                // column from the record's field of the same name, then committed by Update.
                SSDBGrid1->AddItem(QString());
                SSDBGrid1->SetRow(SSDBGrid1->Rows() - 1);
                for (int c = 0; c < cols; ++c) {
                    ui::Column& col = SSDBGrid1->Columns()[c];
                    col.SetValue(order->Item(col.Name()));
                }
                SSDBGrid1->Update();
            }
            if (SSDBGrid1->Rows() > 0) SSDBGrid1->SetRow(0);
        }
        StatusRecordShow();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, S("ErpRecordsShow")); }
}

void frmErp::afterUpdate() {
    try {
        const int f = column(S("filename")), m = column(S("machine"));
        if (f < 0 || m < 0) return;
        const rt::Variant bm = SSDBGrid1->Bookmark();
        const QString key = SSDBGrid1->Columns()[f].CellText(bm);
        // The edited machine is stored back under the row's file name, so a later ErpRecordsShow,
        // for instance after a filter change, shows it again.
        if (orders_.IsItem(key)) orders_.Item(key).Add(SSDBGrid1->Columns()[m].CellText(bm), S("machine"));
    } catch (const std::exception& e) { lib::ShowTrappedError(e, S("SSDBGrid1_AfterUpdate")); }
}

// ---- machine, filter, settings ------------------------------------------------------------

void frmErp::MachineSet(const QString& key, const QString& machine) { orders_.Item(key).Add(machine, S("machine")); }

void frmErp::FilterShow() {
    try {
        const int c = SSDBGrid1->Col();
        if (c < 0 || c >= SSDBGrid1->Columns().Count()) return;
        ui::Column& col = SSDBGrid1->Columns()[c];
        const QString answer = rt::InputBox(col.Caption(), clsResStrs::Shared().Item(S("2705")), col.Text());
        // An empty answer keeps the current filter; any other answer becomes a Like pattern on
        // this column's name.
        if (answer.isEmpty()) return;
        SetRecordFilter(col.Name() + QLatin1Char(';') + answer);
        ErpRecordsShow();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, S("FilterShow")); }
}

// ---- import and protocol ---------------------------------------------------------------

bool frmErp::ErpImport() {
    bool ok = true;
    try {
        // An empty grid counts as success.
        if (SSDBGrid1->Rows() == 0) return true;
        const QList<rt::Variant> rows = rowsChosen(S("4121"));
        SetMousePointer(ui::vbHourglass);
        // Rows run in the chosen order, each in its own transaction. The first failure stops the
        // loop and makes that row current, while rows already imported stay imported.
        for (const rt::Variant& bm : rows) {
            if (!ErpImportRecord(bm)) {
                SSDBGrid1->SetBookmark(bm);
                ok = false;
                break;
            }
        }
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, S("ErpImport"));
        ok = false;
    }
    try {
        // Redraw and the mouse pointer are restored on every path, including after an error.
        SSDBGrid1->SetRedraw(true);
    } catch (...) {}
    SetMousePointer(ui::vbDefault);
    return ok;
}

bool frmErp::ErpImportRecord(const rt::Variant& bm) {
    QString file;
    dao::Workspace& ws = dao::DBEngine().DefaultWorkspace();
    bool inTrans = false;
    try {
        file = SSDBGrid1->Columns()[S("filename")].CellText(bm);
        const QString machine = SSDBGrid1->Columns()[S("machine")].CellText(bm);
        const double now = rt::Now();
        const int options = mdlProperties::GetOpenRecordsetOptions();
        const QString userId = mdlProperties::GetUserId();
        dao::Database& db = *JobDatabase();

        // One transaction: a failing NCDATA edit leaves no half-made job.
        ws.BeginTrans();
        inTrans = true;
        int count = 0;
        {
            auto rs =
                db.OpenRecordset(S("SELECT Count(*) FROM Data WHERE Filename = ?"), {file}, dao::dbOpenForwardOnly, options);
            count = static_cast<int>(rs->Fields(0).Value().ToLong());
            rs->Close();
        }
        // recordMode is 2 when the file has no Data row yet, 1 when it has one and RecordOverwrite
        // is set, and 0 otherwise. Mode 0 leaves the database untouched, but the files are still
        // handled.
        const int recordMode = count == 0 ? 2 : (recordOverwrite_ ? 1 : 0);
        if (recordMode == 2) {
            // A new job gets a row with the same file name in each of Data, Electrode, Extra and
            // Nest.
            db.Execute(S("INSERT INTO Data (Filename, Machine) VALUES (?, ?)"), {file, machine}, options);
            db.Execute(S("INSERT INTO Electrode (Filename) VALUES (?)"), {file}, options);
            db.Execute(S("INSERT INTO Extra (Filename) VALUES (?)"), {file}, options);
            db.Execute(S("INSERT INTO Nest (Filename) VALUES (?)"), {file}, options);
        }
        if (recordMode >= 1) {
            auto rs = db.OpenRecordset(S("SELECT * FROM NCDATA WHERE Filename = ?"), {file}, dao::dbOpenDynaset, options);
            // The NCDATA row for the file must exist by now; otherwise the no-current-record error
            // rolls back the transaction.
            if (rs->EOF_()) rt::Raise(dao::errNoCurrentRecord, QStringLiteral("No current record. (NCDATA %1)").arg(file));
            rs->Edit();
            rs->Fields(S("filename")).SetValue(file);
            rs->Fields(S("author")).SetValue(userId);
            rs->Fields(S("createdate")).SetValue(rt::Variant::Date(now));
            rs->Fields(S("dataarchive")).SetValue(rt::Variant::Integer(0));
            rs->Fields(S("released")).SetValue(rt::Variant::Integer(0));
            rs->Fields(S("DataType")).SetValue(rt::Variant::Integer(0));
            for (int c = 0; c < SSDBGrid1->Columns().Count(); ++c) {
                ui::Column& col = SSDBGrid1->Columns()[c];
                const QString lower = col.Name().toLower();
                if (lower == QLatin1String("graphic") || lower == QLatin1String("ini") || lower == QLatin1String("filename"))
                    continue;
                if (lower == QLatin1String("machine")) {
                    dao::Field& f = rs->Fields(S("Machine"));
                    // On overwrite, a machine already stored is kept; a new job always takes the
                    // row's machine.
                    if (recordMode == 1 && !f.Value().IsNull()) continue;
                    f.SetValue(machine);
                    continue;
                }
                const QString cell = col.CellText(bm);
                // Empty cells leave the field as it is. Every other column must name an NCDATA
                // field, and its text is converted by that field's type.
                if (cell.isEmpty()) continue;
                dao::Field& f = rs->Fields(col.Name());
                f.SetValue(convertCell(cell, f.Type()));
            }
            rs->Update();
            rs->Close();
        }
        // The commit comes before any file work, so a failed copy later does not undo the job
        // rows.
        ws.CommitTrans();
        inTrans = false;

        QString dirJob;
        {
            clsRsData r;
            // The job folder is read through clsRsData for this file, and the object is released
            // at once.
            r.Initialize(mdlProperties::GetDbName(), file, QString());
            dirJob = r.DirJob();
        }
        const QString iniFile = iniFolder_ + QLatin1Char('\\') + file + QLatin1Char('.') + iniExt_;
        const QString source = graphicFolder_ + QLatin1Char('\\') + file + QLatin1Char('.') + graphicExt_;
        const QString target = dirJob + QLatin1Char('\\') + file + QLatin1Char('.') + graphicExt_;
        int graphicMode = 0;
        if (rt::CBool(rt::Variant(SSDBGrid1->Columns()[S("graphic")].CellText(bm)))) {
            // Without a job folder the graphic would land in the drive's root.
            if (dirJob.isEmpty())
                rt::Raise(rt::errPathNotFound, QStringLiteral("Path not found: the job %1 has no job folder").arg(file));
            mdlPublic::CreatePath(target);
            const bool exists = fso_.FileExists(target);
            // graphicMode 2 copies into a new target, 1 overwrites an existing one when
            // GraphicOverwrite is set, and 0 keeps the existing one. A copy counts only if it
            // returns 0 and the target exists afterwards.
            graphicMode = !exists ? 2 : (graphicOverwrite_ ? 1 : 0);
            if (graphicMode > 0) {
                const int32_t rc = fso_.CopyFile(source, target, true, 148);
                if (rc != 0 || !fso_.FileExists(target))
                    rt::Raise(rt::errPathFileAccess,
                              QStringLiteral("Path/File access error: %1 was not copied to %2 (%3)").arg(source, target).arg(rc));
            }
        }
        // Sources are deleted whenever their Remove setting is on and the file exists, independent
        // of graphicMode.
        if (iniRemove_ && fso_.FileExists(iniFile)) fso_.DeleteFile(iniFile, false, 148);
        if (graphicRemove_ && fso_.FileExists(source)) fso_.DeleteFile(source, false, 148);
        // The success line has the form file;user;time;recordMode;graphicMode, for example
        // "K1;demo;<time>;2;0".
        ProtocolWrite(
            QStringList{file, userId, rt::CStr(rt::Variant::Date(now)), QString::number(recordMode), QString::number(graphicMode)}
                .join(QLatin1Char(';')));
        return true;
    } catch (const std::exception& e) {
        // The rollback runs only when the error came before the commit; a failing rollback is
        // ignored.
        if (inTrans) {
            try {
                ws.Rollback();
            } catch (...) {}
        }
        // rt errors log their own number and description; any other exception logs 51 with its
        // what() text. The line has the form "Error;file;number;text".
        int number = 51;
        QString text = QString::fromLocal8Bit(e.what());
        if (const auto* re = dynamic_cast<const rt::Error*>(&e)) {
            number = re->Number();
            text = re->Description();
        }
        ProtocolWrite(QStringList{S("Error"), file, QString::number(number), text}.join(QLatin1Char(';')));
        lib::ShowTrappedError(e, S("ErpImportRecord"));
        return false;
    }
}

void frmErp::ProtocolWrite(const QString& line) {
    // With no protocol set, or a file that cannot be opened, nothing is written. Otherwise the
    // line is appended in ANSI with CRLF, and the file is created if missing.
    if (protocol_.isEmpty()) return;
    try {
        QFile f(fs::HostPath(protocol_));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
        f.write(rt::ToAnsi(line + S("\r\n")));
    } catch (...) {}
}

void frmErp::ProtocolShow() {
    try {
        if (protocol_.isEmpty() || !fso_.FileExists(protocol_)) return;
        proc::OpenFailure failure;
        // The protocol opens through the shell's "open" action; a failure is shown in a box.
        proc::ShellExecute(S("open"), protocol_, QString(), QString(), 1, &failure);
        failure.ShowBox();
    } catch (...) {}
}

void frmErp::ProtocolSizeCheck() {
    try {
        if (protocol_.isEmpty() || !fso_.FileExists(protocol_)) return;
        const QString host = fs::HostPath(protocol_);
        // A file larger than ProtocolMaxSize is renamed with a .tmp suffix, and the next
        // ProtocolWrite starts a new file. With a limit of 1000 bytes, a 1001-byte file is renamed
        // and a 1000-byte one is kept.
        if (QFileInfo(host).size() <= protocolMaxSize_) return;
        // One rename: the old generation is replaced whole or not at all.
        std::rename(QFile::encodeName(host).constData(), QFile::encodeName(host + S(".tmp")).constData());
    } catch (...) {}
}

} // namespace Dornik
