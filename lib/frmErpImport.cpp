/*
 * Provides the frame shared by the ERP import windows: a toolbar, a grid in add-item mode and a
 * hidden drop-down, while the concrete window supplies the columns, rows, bar and the per-order
 * machine move. A derived Form_Load calls LoadStart, which opens the job database into a pointer
 * the caller owns, and its Form_Unload ends with UnloadEnd, which closes that database and stores
 * the layouts. The destructor closes the database again only if it is still open. Grid moves and
 * selection changes refresh the two record status panes. MachineEdit applies a machine picked in
 * frmErpMachine to the chosen rows, and ErpConfigShow reloads the columns after the settings
 * dialog reports a change.
 */
#include "lib/frmErpImport.h"

#include "lib/IFace.h"
#include "lib/TrappedError.h"
#include "lib/clsResStrs.h"
#include "lib/frmErpMachine.h"
#include "lib/mdlDockStudioXP.h"
#include "lib/mdlDockStudioXPAddIn.h"
#include "lib/mdlForm.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPropertiesAddIn.h"
#include "lib/mdlSSDataWidgets.h"
#include "platform/com/Dispatch.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/ui/DockStudio.h"
#include "platform/ui/DropDown.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/Grid.h"

namespace {

// The form name doubles as the host-settings section under which RecordFilter and SetRecordFilter
// keep the filter.
const QString kForm = QStringLiteral("frmErp");

QString S(const char* s) { return QString::fromLatin1(s); }

} // namespace

// database_ binds to the caller's pointer, so opening in LoadStart and resetting in UnloadEnd or
// the destructor change that pointer too.
frmErpImport::frmErpImport(dao::DatabasePtr& database, QString keyColumn, std::function<frmErpConfig::Spec()> configSpec)
    : ui::Form(kForm), database_(database), keyColumn_(std::move(keyColumn)), configSpec_(std::move(configSpec)) {
    DockStudio1 = new ui::DockStudio(this, S("DockStudio1"));
    SSDBGrid1 = new ui::SSDBGrid(this, S("SSDBGrid1"));
    // In add-item mode the grid holds only the rows the derived window adds.
    SSDBGrid1->SetDataMode(ui::ssDataModeAddItem);
    SSDBDropDown1 = new ui::SSDBDropDown(this, S("SSDBDropDown1"));
    // The drop-down stays hidden as a widget of its own; it is only the list behind the machine
    // column.
    SSDBDropDown1->hide();
    QObject::connect(DockStudio1, &ui::DockStudio::CommandClick, this,
                     [this](ui::DsCommand* c) { DockStudio1_CommandClick(c->Name()); });
    QObject::connect(DockStudio1, &ui::DockStudio::ClientAreaChange, this,
                     [this] { mdlDockStudioXP::IDsXpClientAreaFit(*DockStudio1, *SSDBGrid1); });
    // Both a row or column move and a selection change refresh the status panes.
    QObject::connect(SSDBGrid1, &ui::SSDBGrid::RowColChange, this, [this](const rt::Variant&, int) { StatusRecordShow(); });
    QObject::connect(SSDBGrid1, &ui::SSDBGrid::SelChange, this, [this](int, int*) { StatusRecordShow(); });
}

// A window ended without its unload (a failed window script) still gives
// the job database back; the add-in's static would close it only at exit.
frmErpImport::~frmErpImport() {
    // Errors from Close are swallowed in the destructor; the pointer is reset either way.
    try {
        if (database_) database_->Close();
    } catch (...) {}
    database_.reset();
}

void frmErpImport::LoadStart() {
    // Resource texts are loaded first because the caption below and the status panes use them.
    clsResStrs::Shared().Load(mdlProperties::GetResourceFile());
    const QString dbName = mdlProperties::GetDbName();
    // An empty database name raises before any open, so the derived Form_Load receives the
    // exception.
    if (dbName.isEmpty()) rt::Raise(dao::errFileNotFound, QStringLiteral("Could not find file ''. ([MARBRIN] DbName is empty)"));
    database_ = dao::DBEngine().OpenDatabase(dbName);
    SetCaption(clsResStrs::Shared().Item(S("2920")));
    mdlForm::LoadFormPosition(*this);
    mdlDockStudioXP::IDsXpInitializeAddIn(*DockStudio1);
    IDsXpCommandBarLoad();
    // The host's current job recordset is read through dispatch; when it has records, the machine
    // field of its current record (null becomes empty) is the picker's starting machine.
    rt::Variant rs = com::Get(addin::AddInState().Data, S("Recordset"));
    if (com::Get(rs, S("RecordCount")).ToLong() > 0)
        defaultMachine_ = rt::CStr(rt::Nz(com::Get(com::Get(rs, S("Fields"), {S("machine")}), S("Value"))));
}

void frmErpImport::UnloadEnd() {
    // The database is closed and released before the layouts and position are written.
    if (database_) database_->Close();
    database_.reset();
    // The grid layout is stored in the add-in settings file.
    mdlSSDataWidgets::SSDBGridLayoutSave(*SSDBGrid1, mdlSSDataWidgets::AddInLayout(*SSDBGrid1, mdlProperties::GetIniFile()));
    mdlDockStudioXP::IDsXpCommandBarSave(*DockStudio1);
    mdlForm::SaveFormPosition(*this);
}

void frmErpImport::setStatus(const QString& pane, const QString& text) {
    // A pane name the bar does not have is ignored.
    if (ui::DsCommand* c = DockStudio1->FindCommand(pane)) c->SetText(text);
}

void frmErpImport::StatusRecordShow() {
    try {
        clsResStrs& res = clsResStrs::Shared();
        const int rows = SSDBGrid1->Rows();
        // The pane shows a 1-based position: row index 4 of 10 rows shows 5 of 10, and an empty
        // grid shows 0 of 0.
        const int pos = rows > 0 ? SSDBGrid1->Row() + 1 : 0;
        setStatus(S("StatusRecord"), res.Msg(S("MSG(StatusRecord)"), pos, rows));
        setStatus(S("StatusRecordSelected"), res.Msg(S("MSG(StatusRecordSelected)"), SSDBGrid1->SelBookmarks().Count()));
    } catch (...) {}
}

QList<rt::Variant> frmErpImport::rowsChosen(const QString& questionKey) {
    bool selectedOnly = false;
    // The question is asked only when rows are selected; with no selection every row is taken.
    if (SSDBGrid1->SelBookmarks().Count() > 0) {
        clsResStrs& res = clsResStrs::Shared();
        selectedOnly = rt::MsgBox(res.Msg(questionKey), rt::vbYesNo | rt::vbQuestion, res.Item(S("4000"))) == rt::vbYes;
        // Neither answer declines (No takes every row): a window script that
        // did not expect the question gets no rows.
        if (ui::ScriptFailed()) return {};
    }
    QList<rt::Variant> rows;
    // Rows are gathered as bookmarks, which MachineEdit then uses to move the grid to each row.
    if (selectedOnly)
        for (int i = 0; i < SSDBGrid1->SelBookmarks().Count(); ++i) rows << SSDBGrid1->SelBookmarks().Item(i);
    else
        for (int i = 0; i < SSDBGrid1->Rows(); ++i) rows << SSDBGrid1->RowBookmark(i);
    return rows;
}

void frmErpImport::MachineEdit() {
    try {
        // An empty grid returns before the picker is shown.
        if (SSDBGrid1->Rows() == 0) return;
        {
            // The picker lives in its own block, so it is destroyed before the grid is edited; it
            // receives a copy of the database pointer.
            frmErpMachine picker(database_, this);
            picker.SetMachine(defaultMachine_);
            picker.ShowModal(this);
            // Cancelling, or confirming with an empty machine, leaves the default and every row
            // unchanged.
            if (!picker.RetVal()) return;
            // The confirmed machine becomes the starting machine of the next call.
            defaultMachine_ = picker.Machine();
        }
        ui::RedrawOff off(*SSDBGrid1);
        // The current bookmark is kept so the grid returns to that row after the walk; an empty
        // one means no return.
        const rt::Variant current = SSDBGrid1->Bookmark();
        const QList<rt::Variant> rows = rowsChosen(S("4120"));
        // keyColumn_ is the column named in the constructor, whose text names the order for
        // MachineSet.
        ui::Column& key = SSDBGrid1->Columns()[keyColumn_];
        ui::Column& machine = SSDBGrid1->Columns()[S("machine")];
        for (const rt::Variant& bm : rows) {
            SSDBGrid1->SetBookmark(bm);
            // The order is moved through the derived window first; then the cell shows the machine
            // and Update stores the row.
            MachineSet(key.Text(), defaultMachine_);
            machine.SetValue(defaultMachine_);
            SSDBGrid1->Update();
        }
        if (!current.IsEmpty()) SSDBGrid1->SetBookmark(current);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, S("MachineEdit")); }
}

QString frmErpImport::RecordFilter() {
    // The filter is read from the host settings only while the cached value is empty; the status
    // pane then shows one of two texts depending on whether a filter exists.
    if (filter_.isEmpty()) filter_ = mdlIniFile::ReadIni(mdlProperties::GetHostIniFile(), kForm, S("Filter"));
    setStatus(S("StatusFilter"), clsResStrs::Shared().Item(filter_.isEmpty() ? S("3011") : S("3010")));
    return filter_;
}

void frmErpImport::SetRecordFilter(const QString& value) {
    filter_ = value;
    // When FilterAppendix reads non-zero, a non-empty filter gains a trailing "*", so "A12"
    // becomes "A12*"; an empty filter is written as empty, which clears it.
    if (!filter_.isEmpty() && rt::Val(mdlIniFile::ReadIni(mdlProperties::GetIniFile(), S("General"), S("FilterAppendix"))) != 0)
        filter_ += QLatin1Char('*');
    mdlIniFile::WriteIni(mdlProperties::GetHostIniFile(), kForm, S("Filter"), filter_);
}

void frmErpImport::ErpConfigShow() {
    try {
        bool changed = false;
        {
            // configSpec_ is called for each showing, so every dialog gets a fresh Spec; the
            // dialog is scoped so it is gone before the grid is rebuilt.
            frmErpConfig dialog(configSpec_(), this);
            dialog.ShowModal(this);
            // The dialog reports -1 after a save or after another settings file was opened.
            changed = dialog.RetVal() != 0;
        }
        if (!changed) return;
        // The filter is cleared and the current layout stored before ErpColumnsLoad rebuilds the
        // columns.
        SetRecordFilter(QString());
        mdlSSDataWidgets::SSDBGridLayoutSave(*SSDBGrid1, mdlSSDataWidgets::AddInLayout(*SSDBGrid1, mdlProperties::GetIniFile()));
        ErpColumnsLoad();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, S("ErpConfigShow")); }
}
