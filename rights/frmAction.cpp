/*
 * Provides a grid editor for the records of one database table, shared by the action and category
 * forms, and a small dialog for an action's right-type bits. frmRecordEditor puts a data-bound
 * grid under a dock bar of navigation and record commands. It reads its database and options from
 * the settings on load and saves the grid and command-bar layouts and the window placement on
 * unload. Subclasses supply the table, the name field and a seed name, and override recordSource,
 * loadExtra, setupColumns, canAddRecord and newValue. frmAction adds a category drop-down fed by a
 * second data control and opens frmActionRightType from the right-type column's button.
 */
#include "rights/frmAction.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QVBoxLayout>

#include "lib/DataControl.h"
#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/clsResStrs.h"
#include "lib/mdlDockStudioXP.h"
#include "lib/mdlDockStudioXPAddIn.h"
#include "lib/mdlForm.h"
#include "lib/mdlNewValue.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPublicAddIn.h"
#include "lib/mdlSSDataWidgets.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DockStudio.h"
#include "platform/ui/DropDown.h"
#include "platform/ui/Grid.h"
#include "rights/Hobrisk.h"

namespace rights {

namespace {
namespace P = mdlProperties;
clsResStrs& strings() { return clsResStrs::Shared(); }
const mdlForm::PlacementOptions kPlacement{true, true};

const mdlDockStudioXP::DsXpBarSpec& barSpec() {
    // The spec is built once on first use. IDsXpCommandBarLoad copies it and adds the picture
    // file, so the shared spec itself never changes.
    static const mdlDockStudioXP::DsXpBarSpec spec = [] {
        mdlDockStudioXP::DsXpBarSpec s;
        s.commands = {{"MoveFirst", 0, true},           {"MovePreviousPage", 1, false}, {"MovePrevious", 2, false},
                      {"MoveNext", 3, false},           {"MoveNextPage", 4, false},     {"MoveLast", 5, false},
                      {"RecordsetNew", 6, true},        {"RecordsetSave", 8, false},    {"RecordsetDelete", 7, false},
                      {"RecordsetSelectAll", 19, true}, {"Refresh", 18, true},          {"Exit", 12, true}};
        s.toolbar = QStringLiteral("Toolbar");
        s.category = QStringLiteral("Standard");
        s.statusBar = QStringLiteral("StatusBarMain");
        s.statusPanes = {QStringLiteral("StatusRecord"), QStringLiteral("StatusRecordSelected")};
        return s;
    }();
    return spec;
}
} // namespace

// ---- both editors -----------------------------------------------------------------------

frmRecordEditor::frmRecordEditor(const QString& name, QWidget* owner, QString table, QString nameField, QString seed)
    : ui::Form(name, owner), table_(std::move(table)), nameField_(std::move(nameField)), seed_(std::move(seed)) {
    resize(720, 460);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    DockStudio1 = new ui::DockStudio(this, QStringLiteral("DockStudio1"));
    lay->addWidget(DockStudio1);
    // The grid is created here but placed by fitGrid once the dock bar has a client area.
    SSDBGrid1 = new ui::SSDBGrid(this, QStringLiteral("SSDBGrid1"));
    Data1 = new DataControl(this, QStringLiteral("Data1"));
    fitGrid();
    connect(DockStudio1, &ui::DockStudio::CommandClick, this, [this](ui::DsCommand* c) { DockStudio1_CommandClick(c->Name()); });
    connect(DockStudio1, &ui::DockStudio::ClientAreaChange, this, [this] { fitGrid(); });
    connect(SSDBGrid1, &ui::SSDBGrid::RowColChange, this, [this](const rt::Variant&, int) { StatusBarUpdate(); });
    connect(SSDBGrid1, &ui::SSDBGrid::SelChange, this, [this](int, int*) { StatusBarUpdate(); });
    // The grid's own delete prompt is switched off and replaced by one message that gives the
    // count of selected rows. With no selection or a No answer the delete is cancelled. The
    // current row is kept so AfterDelete can select a row near it.
    connect(SSDBGrid1, &ui::SSDBGrid::BeforeDelete, this, [this](int* cancel, int* prompt) {
        try {
            *prompt = 0;
            const int n = SSDBGrid1->SelBookmarks().Count();
            if (n == 0) {
                *cancel = 1;
                return;
            }
            if (rt::MsgBox(strings().Msg(QStringLiteral("MSG(RecordsDelete)"), n), rt::vbYesNo | rt::vbQuestion,
                           strings().Item(QStringLiteral("Msg(Question)"))) != rt::vbYes) {
                *cancel = 1;
                return;
            }
            deletePosition_ = SSDBGrid1->Row();
        } catch (...) {}
    });
    // Selects the row before the deleted one, clamped to the rows left: deleting at row 0 selects
    // row 0, and deleting at row 2 of 3 leaves 2 rows and selects row 1.
    connect(SSDBGrid1, &ui::SSDBGrid::AfterDelete, this, [this](int*) {
        try {
            const int rows = SSDBGrid1->Rows();
            int pos = deletePosition_ - 1;
            if (pos < 0) pos = 0;
            if (pos > rows - 1) pos = rows - 1;
            if (rows > 0) SSDBGrid1->SetRow(pos);
        } catch (...) {}
        StatusBarUpdate();
    });
    // A click on the row selectors writes the pending edit.
    connect(SSDBGrid1, &ui::SSDBGrid::MouseUp, this, [this](int button, int, double x, double y) {
        try {
            if (button == 1 && SSDBGrid1->WhereIs(x, y) == 5 && SSDBGrid1->DataChanged()) SSDBGrid1->Update();
        } catch (...) {}
    });
}

void frmRecordEditor::fitGrid() {
    // The grid moves into the dock frame's central widget only when that exists and is not yet its
    // parent, so repeated client-area changes do nothing.
    QWidget* client = DockStudio1->Frame() ? DockStudio1->Frame()->centralWidget() : nullptr;
    if (client && SSDBGrid1->parentWidget() != client) {
        SSDBGrid1->setParent(client);
        auto* l = client->layout() ? client->layout() : new QVBoxLayout(client);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(SSDBGrid1);
        SSDBGrid1->show();
    }
}

// The default source for a subclass's table, with the rows ordered by the sort column.
QString frmRecordEditor::recordSource() const {
    return QStringLiteral("select * from ") + table_ + QStringLiteral(" order by sort");
}

void frmRecordEditor::Form_Load() {
    try {
        // Only frmAction reads EditMode: 1 shows all actions and categories, and any other value
        // limits both to the AddIns category.
        if (Name() == QLatin1String("frmAction")) editMode_ = rt::CInt(rt::Variant(ReadSetting(QStringLiteral("EditMode"))));
        dbName_ = P::ExpandPathMacros(ReadSetting(QStringLiteral("DbName")));
        // A database path that does not exist is cleared. The empty dbName_ then skips loading
        // records, adding rows, setting up columns and loading or saving the grid layout.
        if (!P::GetFso().FileExists(dbName_)) dbName_.clear();
        options_ = rt::RoundToLong(rt::Val(ReadSetting(QStringLiteral("OpenRecordsetOptions"))));
        mdlDockStudioXP::IDsXpInitializeAddIn(*DockStudio1);
        Data1->SetDatabaseName(dbName_);
        Data1->SetOptions(options_);
        mdlForm::LoadFormPosition(*this, {}, kPlacement);
        IDsXpCommandBarLoad();
        loadExtra();
        RecordsLoad();
        if (!dbName_.isEmpty()) {
            // Names are the long column; the saved layout may change it.
            if (ui::Column* c = SSDBGrid1->Columns().Find(nameField_)) c->SetWidth(2700);
            if (ui::Column* c = SSDBGrid1->Columns().Find(QStringLiteral("CategoryName"))) c->SetWidth(2200);
            setupColumns();
        }
        if (!dbName_.isEmpty())
            mdlSSDataWidgets::SSDBGridLayoutLoad(*SSDBGrid1, mdlSSDataWidgets::AddInLayout(*SSDBGrid1, P::GetUserIniFile()));
        mdlForm::TranslateFormNamed(*this);
        StatusBarUpdate();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Load")); }
}

void frmRecordEditor::Form_Unload(int&) {
    try {
        // A pending grid edit is written in its own try, so a failing update still lets the
        // layouts and position be saved.
        if (SSDBGrid1->DataChanged()) SSDBGrid1->Update();
    } catch (...) {}
    try {
        if (!dbName_.isEmpty())
            mdlSSDataWidgets::SSDBGridLayoutSave(*SSDBGrid1, mdlSSDataWidgets::AddInLayout(*SSDBGrid1, P::GetUserIniFile()));
        if (DockStudio1->BarCount() > 0) mdlDockStudioXP::IDsXpCommandBarSave(*DockStudio1);
        mdlForm::SaveFormPosition(*this, {}, mdlForm::PlacementStore::Layout, kPlacement);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Unload")); }
}

void frmRecordEditor::IDsXpCommandBarLoad() {
    mdlDockStudioXP::DsXpBarSpec spec = barSpec();
    spec.pictureFile = GetPicturePath() + QStringLiteral("\\tb_24x24.bmp");
    mdlDockStudioXP::IDsXpCommandBarLoadAddIn(*DockStudio1, spec);
}

void frmRecordEditor::RecordsLoad() {
    if (dbName_.isEmpty()) return;
    Data1->SetRecordSource(recordSource());
    Data1->Refresh();
    SSDBGrid1->SetRecordSource(Data1->Source()); // binds the rows
}

void frmRecordEditor::StatusBarUpdate() {
    try {
        ui::DsCommand* rec = DockStudio1->FindCommand(QStringLiteral("StatusRecord"));
        ui::DsCommand* sel = DockStudio1->FindCommand(QStringLiteral("StatusRecordSelected"));
        // With no bound source the count is 0. The position is 1-based and 0 when there are no
        // rows, so row index 2 of 10 reads as 3 of 10.
        const int count = Data1->Source() ? SSDBGrid1->Rows() : 0;
        const int pos = SSDBGrid1->Row() >= 0 && count > 0 ? SSDBGrid1->Row() + 1 : 0;
        if (rec) rec->SetText(strings().Msg(QStringLiteral("MSG(StatusRecord)"), pos, count));
        if (sel) sel->SetText(strings().Msg(QStringLiteral("MSG(StatusRecordSelected)"), SSDBGrid1->SelBookmarks().Count()));
    } catch (...) {}
}

// Increments the name until no row of the table holds it, using a parameterised COUNT query for
// each try. The given name itself is never returned, only the first free successor.
QString frmRecordEditor::GetUniqueName(const QString& sName) {
    QString name = sName;
    dao::Database& db = Data1->Database();
    for (;;) {
        name = mdlNewValue::IncrementString(name);
        dao::RecordsetPtr rs = db.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM ") + table_ + QStringLiteral(" WHERE ") +
                                                    nameField_ + QStringLiteral(" = ?"),
                                                {name}, dao::dbOpenForwardOnly, options_);
        const int n = rs->Fields(0).Value().ToLong();
        rs->Close();
        if (n == 0) return name;
    }
}

rt::Variant frmRecordEditor::newValue(const QString&, bool hadRows, const rt::Variant& previous) {
    return hadRows ? previous : rt::Variant::Null();
}

// Adds a row that copies the current row's values, with a fresh unique name and the next sort
// number. Without a current row the name starts from seed_, and the other fields take newValue's
// value.
void frmRecordEditor::RecordNew() {
    if (dbName_.isEmpty() || !canAddRecord()) return;
    ui::SSDBGrid& g = *SSDBGrid1;
    const bool hadRows = g.Rows() > 0 && g.Row() >= 0;
    // The values are read before AddNew, so they come from the row that was current.
    QList<rt::Variant> previous;
    for (int i = 0; i < g.Columns().Count(); ++i) {
        try {
            previous << (hadRows ? g.Columns().Item(i).Value() : rt::Variant::Null());
        } catch (...) { previous << rt::Variant::Null(); }
    }
    int32_t sort = 1;
    try {
        dao::RecordsetPtr rs =
            Data1->Database().OpenRecordset(QStringLiteral("select max(sort) from ") + table_, dao::dbOpenForwardOnly, options_);
        const rt::Variant v = rs->Fields(0).Value();
        rs->Close();
        // max(sort) is null on an empty table, which leaves sort at 1; otherwise the new row gets
        // one above the highest, for example 7 after 6.
        if (!v.IsNull()) sort = v.ToLong() + 1;
    } catch (...) {}
    try {
        g.AddNew();
        g.SelBookmarks().RemoveAll();
    } catch (...) {}
    int nameCol = -1;
    for (int i = 0; i < g.Columns().Count(); ++i) {
        try {
            ui::Column& col = g.Columns().Item(i);
            const QString field = col.Name();
            if (rt::TextEqual(field, nameField_)) {
                nameCol = i;
                col.SetValue(GetUniqueName(hadRows ? previous[i].ToString() : seed_));
            } else if (rt::TextEqual(field, QStringLiteral("Sort"))) {
                col.SetValue(sort);
            } else {
                col.SetValue(newValue(field, hadRows, previous[i]));
            }
        } catch (...) {}
    }
    // Update writes the row and MoveLast goes to the last row; the name cell's text is then
    // selected so typing replaces it.
    try {
        g.Update();
        g.MoveLast();
        if (nameCol >= 0) g.SetCol(nameCol);
        g.SetSelStart(0);
        g.SetSelLength(static_cast<int>(g.Text().size()));
    } catch (...) {}
    StatusBarUpdate();
}

void frmRecordEditor::DockStudio1_CommandClick(const QString& key) {
    ui::BusyPointer busy(*this);
    try {
        using namespace mdlSSDataWidgets;
        // Navigation keys map to SSDBGridMove codes and return at once; the other commands go
        // through the chain below, and an unknown key does nothing.
        const std::pair<const char*, int> moves[] = {{"MoveFirst", MoveFirst},       {"MovePreviousPage", MovePreviousPage},
                                                     {"MovePrevious", MovePrevious}, {"MoveNext", MoveNext},
                                                     {"MoveNextPage", MoveNextPage}, {"MoveLast", MoveLast}};
        for (const auto& [k, code] : moves)
            if (key == QLatin1String(k)) {
                SSDBGridMove(*SSDBGrid1, code);
                StatusBarUpdate();
                return;
            }
        if (key == QLatin1String("RecordsetNew")) {
            RecordNew();
        } else if (key == QLatin1String("RecordsetSave")) {
            if (SSDBGrid1->DataChanged()) SSDBGrid1->Update();
        } else if (key == QLatin1String("RecordsetDelete")) {
            SSDBGrid1->DeleteSelected();
            StatusBarUpdate();
        } else if (key == QLatin1String("RecordsetSelectAll")) {
            SSDBGridSelectAll(*SSDBGrid1, SSDBGrid1->Recordset());
            StatusBarUpdate();
        } else if (key == QLatin1String("Refresh")) {
            RecordsLoad();
            StatusBarUpdate();
        } else if (key == QLatin1String("Exit")) {
            Unload();
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("DockStudio1_CommandClick")); }
}

// ---- actions ----------------------------------------------------------------------------

frmAction::frmAction(QWidget* owner) : frmRecordEditor(QStringLiteral("frmAction"), owner, "Action", "ActionName", "Action_000") {
    Data2 = new DataControl(this, QStringLiteral("Data2"));
    Data2->SetRecordsetType(dao::dbOpenSnapshot);
    SSDBDropDown1 = new ui::SSDBDropDown(this, QStringLiteral("SSDBDropDown1"));
    SSDBDropDown1->hide();
    connect(SSDBGrid1, &ui::SSDBGrid::BtnClick, this, [this] { SSDBGrid1_BtnClick(); });
}

// editMode_ 1 lists all actions; any other value lists only those in the AddIns category.
QString frmAction::recordSource() const {
    return editMode_ == 1 ? QStringLiteral("select * from Action order by sort")
                          : QStringLiteral("select * from Action where CategoryName='AddIns' order by sort");
}

void frmAction::CategoryDropDownLoad() {
    if (dbName_.isEmpty()) return;
    Data2->SetDatabaseName(dbName_);
    Data2->SetOptions(options_);
    Data2->SetRecordSource(editMode_ == 1
                               ? QStringLiteral("select CategoryName from Category order by sort")
                               : QStringLiteral("select CategoryName from Category where CategoryName='AddIns' order by sort"));
    Data2->Refresh();
    SSDBDropDown1->SetRecordSource(Data2->Source());
}

void frmAction::loadExtra() { CategoryDropDownLoad(); }

void frmAction::setupColumns() {
    if (ui::Column* c = SSDBGrid1->Columns().Find(QStringLiteral("ActionRightType"))) c->SetStyle(ui::ssStyleEditButton);
    if (ui::Column* c = SSDBGrid1->Columns().Find(QStringLiteral("CategoryName"))) c->SetDropDown(SSDBDropDown1);
    SSDBDropDown1->SetDataFieldList(QStringLiteral("CategoryName"));
    SSDBDropDown1->SetDisplayColumn(QStringLiteral("CategoryName"));
}

// A new action needs a category: with no recordset, or none with rows (EOF and BOF both set),
// adding is refused.
bool frmAction::canAddRecord() {
    dao::Recordset* rs = Data2->Recordset();
    if (!rs) return false;
    return !(rs->EOF_() && rs->BOF());
}

// On a table with no current row, the category of a new row is the first row of the category
// source; every other field and case falls back to the base rule.
rt::Variant frmAction::newValue(const QString& field, bool hadRows, const rt::Variant& previous) {
    if (rt::TextEqual(field, QStringLiteral("CategoryName")) && !hadRows) {
        dao::Recordset* rs = Data2->Recordset();
        rs->MoveFirst();
        return rs->Fields(0).Value();
    }
    return frmRecordEditor::newValue(field, hadRows, previous);
}

// Acts only on the ActionRightType cell. The cell must hold a whole number, so an empty cell or
// text raises a type mismatch before the dialog opens.
void frmAction::SSDBGrid1_BtnClick() {
    try {
        ui::SSDBGrid& g = *SSDBGrid1;
        ui::Column& col = g.Columns().Item(g.Col());
        if (!rt::TextEqual(col.Name(), QStringLiteral("ActionRightType"))) return;
        const rt::Variant v = col.Value();
        const QString t = v.IsNull() ? QString() : v.ToString().trimmed();
        bool whole = false;
        const int flag = t.toInt(&whole);
        if (!whole) rt::Raise(rt::errTypeMismatch, QStringLiteral("Type mismatch"));
        frmActionRightType dlg(this);
        dlg.SetFlag(flag);
        dlg.ShowModal(this);
        // The cell changes only when the dialog was closed with the first button, which sets
        // RetVal.
        if (dlg.RetVal()) col.SetValue(static_cast<int>(dlg.Flag()));
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("SSDBGrid1_BtnClick")); }
}

frmCategory::frmCategory(QWidget* owner)
    : frmRecordEditor(QStringLiteral("frmCategory"), owner, "Category", "CategoryName", "AddIns_000") {}

// ---- right type dialog --------------------------------------------------------------------

frmActionRightType::frmActionRightType(QWidget* owner) : ui::Form(QStringLiteral("frmActionRightType"), owner) {
    SetSizable(false);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 8, 8, 8);
    lay->setSpacing(6);
    // Each check box carries its bit value as its index; Form_Load shows box 0 checked and
    // disabled and sets the others from flag_.
    const int bits[] = {0, 1, 2, 4, 8};
    for (int i = 0; i < 5; ++i) {
        checks_[i] = new ui::CheckBox(this, QStringLiteral("Check1"), bits[i]);
        checks_[i]->setMinimumWidth(233);
        lay->addWidget(checks_[i]);
    }
    auto* row = new QHBoxLayout;
    for (int i = 0; i < 2; ++i) {
        Command1[i] = new ui::CommandButton(this, QStringLiteral("Command1"), i);
        Command1[i]->setMinimumWidth(113);
        row->addWidget(Command1[i]);
        connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }
    Command1[0]->SetDefault(true);
    Command1[1]->SetCancel(true);
    lay->addLayout(row);
    setFixedSize(sizeHint());
}

// Looks a box up by its bit value, not by slot: Check1(4) returns the fourth box, and any value
// other than 0, 1, 2, 4 or 8 raises errSubscript.
ui::CheckBox* frmActionRightType::Check1(int index) const {
    const int bits[] = {0, 1, 2, 4, 8};
    for (int i = 0; i < 5; ++i)
        if (bits[i] == index) return checks_[i];
    rt::Raise(rt::errSubscript);
}

void frmActionRightType::Form_Load() {
    try {
        // retVal_ starts false on each load, so closing the dialog any way other than the first
        // button leaves the caller's cell unchanged.
        retVal_ = false;
        mdlForm::LoadFormPosition(*this, {}, kPlacement);
        mdlForm::TranslateFormNamed(*this);
        for (ui::CheckBox* c : checks_) {
            c->SetCaption(strings().Item(QStringLiteral("ActionRightType(%1)").arg(c->Index())));
            if (c->Index() == 0) {
                c->SetValue(1);
                c->setEnabled(false);
            } else {
                // Each other box is checked when its bit is set in flag_.
                c->SetValue(mdlPublic::IsBitSet(flag_, c->Index(), mdlPublic::BitArgs::False) ? 1 : 0);
            }
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Load")); }
}

// The first button rebuilds flag_ as the sum of the checked boxes' bit values, so boxes 1 and 4
// give 5, and sets retVal_. The second button only unloads.
void frmActionRightType::Command1_Click(int index) {
    try {
        if (index == 0) {
            flag_ = 0;
            for (ui::CheckBox* c : checks_)
                if (c->Index() != 0 && c->Value() == 1) flag_ += c->Index();
            retVal_ = true;
        }
        Unload();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Command1_Click")); }
}

void frmActionRightType::Form_Unload(int&) {
    try {
        mdlForm::SaveFormPosition(*this, {}, mdlForm::PlacementStore::Layout, kPlacement);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Unload")); }
}

} // namespace rights
