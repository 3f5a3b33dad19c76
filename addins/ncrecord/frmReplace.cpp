/*
 * Runs the bulk replace window. The constructor lays out the controls in twips. Form_Load reads
 * the target database and the recordset options from the host's [MARBRIN] section and the captions
 * from the add-in's file, then fills the column list from the host grid. OK builds one WHERE
 * clause, used first for a count and then, after a Yes, for the UPDATE on NcData. Unload drops the
 * grid reference and stores the window position.
 */
#include "addins/ncrecord/frmReplace.h"

#include "addins/ncrecord/mdlMain.h"
#include "lib/IFace.h"
#include "lib/TrappedError.h"
#include "lib/mdlForm.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlNewValue.h"
#include "lib/mdlProperties.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Dao.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DropDown.h"
#include "platform/ui/Twips.h"

namespace Pramwell {

namespace {

template <class W>
void place(W* w, double left, double top, double width, double height) {
    w->SetLeft(left);
    w->SetTop(top);
    w->SetWidth(width);
    w->SetHeight(height);
}

bool isKeyColumn(const QString& name) {
    const QString n = name.toLower();
    return n == QLatin1String("filename") || n == QLatin1String("programnumber");
}

// Call this only inside a catch block: the bare throw rethrows the exception being handled, so a
// std::exception can be shown under the procedure's name.
void showTrapped(const QString& procedure) {
    try {
        throw;
    } catch (const std::exception& e) { lib::ShowTrappedError(e, procedure); }
}

} // namespace

frmReplace::frmReplace() : ui::Form(QStringLiteral("frmReplace")) {
    for (int i = 0; i < 3; ++i) {
        Label1[i] = new ui::Label(this, QStringLiteral("Label1"), i);
        // Each label sits 45 twips below the top of its field: 165, 645 and 1005.
        place(Label1[i], 120, (i == 0 ? 120 : i == 1 ? 600 : 960) + 45, 1515, 255);
    }
    SSDBCombo1[0] = new ui::SSDBCombo(this, QStringLiteral("SSDBCombo1"), 0, ui::ssStyleDropDownList);
    place(SSDBCombo1[0], 1680, 120, 4335, 315);
    for (int i = 0; i < 2; ++i) {
        Text1[i] = new ui::TextBox(this, QStringLiteral("Text1"), i);
        place(Text1[i], 1680, i == 0 ? 600 : 960, 4335, 315);
    }
    CancelButton = new ui::CommandButton(this, QStringLiteral("CancelButton"));
    OKButton = new ui::CommandButton(this, QStringLiteral("OKButton"));
    CancelButton->SetCaption(QStringLiteral("Abbrechen"));
    OKButton->SetCaption(QStringLiteral("OK"));
    place(CancelButton, 3360, 1440, 1215, 375);
    place(OKButton, 4800, 1440, 1215, 375);
    OKButton->SetDefault(true);
    CancelButton->SetCancel(true);
    QObject::connect(OKButton, &QPushButton::clicked, this, [this] { OKButton_Click(); });
    QObject::connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Click(); });
    setTabOrder(SSDBCombo1[0], Text1[0]->Editor());
    setTabOrder(Text1[0]->Editor(), Text1[1]->Editor());
    setTabOrder(Text1[1]->Editor(), CancelButton);
    setTabOrder(CancelButton, OKButton);
    resize(ui::TwipsToPixels(6135), ui::TwipsToPixels(1935));
}

void frmReplace::Form_Load() {
    try {
        grid_ = addin::AddInState().SSDBGrid;
        const QString host = mdlProperties::GetHostIniFile();
        dbName_ = mdlIniFile::ReadIni(host, QStringLiteral("MARBRIN"), QStringLiteral("DbName"));
        options_ = rt::CLng(
            rt::Variant(rt::Val(mdlIniFile::ReadIni(host, QStringLiteral("MARBRIN"), QStringLiteral("OpenRecordsetOptions")))));
        const QString ini = mdlMain::GetIniFile();
        mdlForm::LoadFormPosition(*this, ini);
        SetCaption(mdlIniFile::ReadIni(ini, Name(), QStringLiteral("Caption")));
        for (int i = 0; i < 3; ++i)
            Label1[i]->SetCaption(mdlIniFile::ReadIni(ini, Name(), QStringLiteral("Label1(%1).Caption").arg(i)));
        FillColumns();
    } catch (...) { showTrapped(QStringLiteral("Form_Load")); }
}

void frmReplace::FillColumns() {
    ui::SSDBCombo* list = SSDBCombo1[0];
    list->SetFieldSeparator(QStringLiteral(";"));
    // Column 0 holds the hidden field name and column 1 the caption shown; AddItem splits each
    // entry at the ';' separator.
    list->List().EnsureColumns(2);
    list->SetColumnVisible(0, false);
    // Without a grid object the list stays empty.
    if (!grid_.IsObject()) return;
    QStringList names;
    for (const rt::Variant& col : com::Items(com::Get(grid_, QStringLiteral("Columns")))) {
        const QString name = com::Get(col, QStringLiteral("Name")).ToString();
        if (isKeyColumn(name)) continue;
        names << name;
        list->AddItem(name + QLatin1Char(';') + com::Get(col, QStringLiteral("Caption")).ToString());
    }
    list->SetDataFieldList(QStringLiteral("0"));
    list->SetDisplayColumn(QStringLiteral("1"));
    if (names.isEmpty()) return;
    // Col is the grid's current column, or -1 when there is none. With no current column, or a key
    // column current, the first offered column is chosen.
    const int colIndex = com::Get(grid_, QStringLiteral("Col")).ToLong();
    QString chosen = colIndex == -1
                         ? names.first()
                         : com::Get(com::Get(grid_, QStringLiteral("Columns"), {colIndex}), QStringLiteral("Name")).ToString();
    if (isKeyColumn(chosen)) chosen = names.first();
    list->SetValue(chosen);
    // The criterion starts as the current row's text in the chosen column.
    Text1[0]->SetText(com::Get(com::Get(grid_, QStringLiteral("Columns"), {chosen}), QStringLiteral("Text")).ToString());
}

void frmReplace::Form_Activate() { Text1[1]->Editor()->setFocus(); }

void frmReplace::Form_Resize() {
    try {
        const double left = SSDBCombo1[0]->Left();
        // The fields stretch to 60 twips short of the right edge; a width of zero or less is not
        // applied.
        const double width = ScaleWidth() - (60 + left);
        QWidget* fields[] = {Text1[0], Text1[1], SSDBCombo1[0]};
        for (QWidget* f : fields) {
            auto* c = ui::Control::FromObject(f);
            c->SetLeft(left);
            if (width > 0) c->SetWidth(width);
        }
        // With a ScaleWidth of 6000, OK goes to 6000-60-1215-60 = 4665 and Cancel to 4665-225-1215
        // = 3225. Neither goes below 0.
        OKButton->SetLeft(std::max(0.0, ScaleWidth() - 60 - OKButton->Width() - 60));
        CancelButton->SetLeft(std::max(0.0, OKButton->Left() - 225 - CancelButton->Width()));
    } catch (...) {}
}

void frmReplace::OKButton_Click() {
    try {
        ui::SSDBCombo* list = SSDBCombo1[0];
        const QString col = list->Value();
        // The column must be one of the list's own items, hold no ']' that would end its bracket,
        // and not be a key column. Otherwise the click does nothing.
        if (col.isEmpty() || !list->IsItemInList() || col.contains(QLatin1Char(']')) || isKeyColumn(col)) return;
        const QString criterion = rt::Trim(Text1[0]->Text());
        const QString value = rt::Trim(Text1[1]->Text());
        // Only the bracketed column of the grid's own list goes into the text.
        QString where;
        dao::Params params;
        // An empty criterion matches empty and Null values. Any other criterion is passed as a
        // Like parameter, so its wildcards apply.
        if (criterion.isEmpty()) {
            where = QStringLiteral(" WHERE ([%1] = '' OR [%1] Is Null)").arg(col);
        } else {
            where = QStringLiteral(" WHERE [%1] Like ?").arg(col);
            params << criterion;
        }
        auto db = dao::DBEngine().OpenDatabase(dbName_);
        // The new value as the column's type holds it (Jet's conversion on
        // assignment): one the column cannot hold is refused (3421) before
        // the question, and nothing changes.
        const rt::Variant newValue =
            value.isEmpty() ? rt::Variant::Null() : db->ColumnValue(QStringLiteral("NcData"), col, rt::Variant(value));
        const int32_t count =
            mdlNewValue::GetSqlCount(*db, QStringLiteral("SELECT Count(*) FROM NcData") + where, params, options_);
        // With no match nothing is asked or changed, and the window still closes.
        if (count > 0) {
            const QString ini = mdlMain::GetIniFile();
            const QString title = mdlIniFile::ReadIni(ini, QStringLiteral("MSG"), QStringLiteral("Question"));
            QString text = mdlIniFile::ReadIni(ini, QStringLiteral("MSG"), QStringLiteral("Update"));
            // The message's /1 takes the count, so with 12 matches it shows 12.
            text.replace(QStringLiteral("/1"), QString::number(count));
            if (rt::MsgBox(text, rt::vbYesNo | rt::vbQuestion, title) == rt::vbYes) {
                dao::Params all;
                all << newValue;
                // The new value comes first because the SET placeholder stands before those of the
                // WHERE clause.
                all += params;
                db->Execute(QStringLiteral("UPDATE NcData SET [%1] = ?").arg(col) + where, all, options_);
            }
        }
        db->Close();
        RetVal = true;
        Unload();
    } catch (...) { showTrapped(QStringLiteral("OKButton_Click")); }
}

void frmReplace::CancelButton_Click() { Unload(); }

void frmReplace::Form_Unload(int&) {
    try {
        // The grid reference is dropped before the position is saved.
        grid_ = rt::Variant();
        mdlForm::SaveFormPosition(*this, mdlMain::GetIniFile());
    } catch (...) { showTrapped(QStringLiteral("Form_Unload")); }
}

} // namespace Pramwell
