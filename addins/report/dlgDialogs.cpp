/*
 * Builds the add-in's three modal forms in code, placing controls in twips and wiring their
 * buttons with lambdas. Each form sets DlgResult to 2 on load, so any way of closing it other than
 * the confirm path reads as a cancel; only OK, or a double-click in the filter list, sets 1 before
 * Unload. Every form restores its position on load and saves it on unload. dlgReplace reads its
 * columns and selection from the host's grid and, on OK, writes one converted value into the
 * chosen column of every selected record inside one transaction.
 */
#include "addins/report/dlgDialogs.h"

#include <QFont>
#include <QListWidget>

#include "lib/IFace.h"
#include "lib/TrappedError.h"
#include "lib/mdlForm.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlPropertiesAddIn.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Dao.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"
#include "platform/ui/Twips.h"

namespace Wistral {

namespace {

using mdlIniFile::ValueForm;

// The error number raised, with the text "Invalid property value", by need and by the index checks
// in the Form_Load handlers.
constexpr int kInvalidProperty = 380;

template <class W>
void place(W* w, double left, double top, double width, double height) {
    w->SetLeft(left);
    w->SetTop(top);
    w->SetWidth(width);
    w->SetHeight(height);
}

// Works only while an exception is being handled: the bare throw rethrows the current one so it
// can be shown. Only std::exception types are shown; any other kind propagates out of this
// function.
void showTrapped(const QString& procedure) {
    try {
        throw;
    } catch (const std::exception& e) { lib::ShowTrappedError(e, procedure); }
}

ui::CommandButton* button(ui::Form* f, const QString& name, const QString& caption) {
    auto* b = new ui::CommandButton(f, name);
    b->SetCaption(caption);
    return b;
}

// A step of a resize that would give a negative size is skipped.
void tryStep(const std::function<void()>& step) {
    try {
        step();
    } catch (...) {}
}

// Raises before a negative width or height reaches a setter, and tryStep turns that into a skipped
// step.
void need(double v) {
    if (v < 0) rt::Raise(kInvalidProperty, QStringLiteral("Invalid property value"), QStringLiteral("Wistral"));
}

} // namespace

// --- dlgFilter -----------------------------------------------------------

dlgFilter::dlgFilter() : ui::Form(QStringLiteral("dlgFilter")) {
    SetCaption(QStringLiteral("Berichtsfilter auswählen ..."));
    List1 = new ui::ListBox(this, QStringLiteral("List1"));
    OKButton = button(this, QStringLiteral("OKButton"), QStringLiteral("OK"));
    CancelButton = button(this, QStringLiteral("CancelButton"), QStringLiteral("Abbrechen"));
    place(List1, 120, 120, 5775, 2400);
    place(OKButton, 240, 2640, 1215, 375);
    place(CancelButton, 1680, 2640, 1215, 375);
    OKButton->SetDefault(true);
    CancelButton->SetCancel(true);
    // OK and a double-click on an entry both confirm the entry that is highlighted.
    QObject::connect(OKButton, &QPushButton::clicked, this, [this] { choose(); });
    QObject::connect(List1, &QListWidget::itemDoubleClicked, this, [this] { choose(); });
    QObject::connect(CancelButton, &QPushButton::clicked, this, [this] {
        DlgResult = 2;
        Unload();
    });
    // The design size in twips, converted to pixels for Qt.
    resize(ui::TwipsToPixels(6030), ui::TwipsToPixels(3195));
}

void dlgFilter::Form_Load() {
    try {
        // Set before anything can fail, so an error during loading still leaves the cancel result.
        DlgResult = 2;
        mdlForm::LoadFormPosition(*this);
        QFont f = List1->font();
        f.setPointSize(12);
        List1->setFont(f);
        for (const QString& t : DlgFilters) List1->AddItem(t);
        // An index past the list, e.g. 5 with three filters, falls back to the first entry; -1
        // passes and selects nothing, and anything below -1 raises.
        if (List1->ListCount() <= DlgFilterIndex) DlgFilterIndex = 0;
        if (DlgFilterIndex < -1)
            rt::Raise(kInvalidProperty, QStringLiteral("Invalid property value"), QStringLiteral("dlgFilter"));
        List1->SetListIndex(DlgFilterIndex);
    } catch (...) { showTrapped(QStringLiteral("Form_Load")); }
}

void dlgFilter::choose() {
    // ListIndex is -1 when nothing is selected, and Report treats a negative index as no choice.
    DlgFilterIndex = static_cast<int16_t>(List1->ListIndex());
    DlgResult = 1;
    Unload();
}

void dlgFilter::Form_Activate() { List1->setFocus(); }

// The OK button's left offset is used as the margin on every side. Each step is tried on its own,
// so a window too small for one step still gets the others. With m = 240, a list top of 120, a
// button height of 375 and a scale height of 2000, the list becomes 1265 high and the buttons move
// to 1385.
void dlgFilter::Form_Resize() {
    const double m = OKButton->Left();
    tryStep([&] {
        need(ScaleWidth() - m);
        List1->SetWidth(ScaleWidth() - m);
    });
    tryStep([&] {
        const double h = ScaleHeight() - (m + List1->Top() + OKButton->Height());
        need(h);
        List1->SetHeight(h);
    });
    tryStep([&] {
        const double top = ScaleHeight() - (m + OKButton->Height());
        need(top);
        OKButton->SetTop(top);
        CancelButton->SetTop(top);
    });
}

// This handler leaves the cancel flag unchanged.
void dlgFilter::Form_Unload(int&) {
    try {
        mdlForm::SaveFormPosition(*this);
    } catch (...) { showTrapped(QStringLiteral("Form_Unload")); }
}

// --- dlgLock / dlgUnlock -------------------------------------------------

dlgComment::dlgComment(bool unlock) : ui::Form(unlock ? QStringLiteral("dlgUnlock") : QStringLiteral("dlgLock")) {
    // One class serves both forms: the flag picks the form name, the caption and a slightly
    // different design size.
    SetCaption(unlock ? QStringLiteral("Entsperren") : QStringLiteral("Sperren"));
    Label1 = new ui::Label(this, QStringLiteral("Label1"));
    Text1 = new ui::TextBox(this, QStringLiteral("Text1"), -1, true);
    OKButton = button(this, QStringLiteral("OKButton"), QStringLiteral("OK"));
    CancelButton = button(this, QStringLiteral("CancelButton"), QStringLiteral("Abbrechen"));
    place(Label1, 120, 120, 4095, 255);
    place(Text1, 120, 480, 4215, 645);
    place(OKButton, 120, 1320, 1215, 375);
    place(CancelButton, 1560, 1320, 1215, 375);
    CancelButton->SetCancel(true);
    // Only OK copies the text out, so DlgText keeps its earlier value after a cancel.
    QObject::connect(OKButton, &QPushButton::clicked, this, [this] {
        DlgText = Text1->Text();
        DlgResult = 1;
        Unload();
    });
    QObject::connect(CancelButton, &QPushButton::clicked, this, [this] {
        DlgResult = 2;
        Unload();
    });
    resize(ui::TwipsToPixels(unlock ? 4440 : 4455), ui::TwipsToPixels(unlock ? 1800 : 1785));
}

void dlgComment::Form_Load() {
    try {
        DlgResult = 2;
        // DlgTitle has to be set before ShowModal, because it is read only here.
        Label1->SetCaption(DlgTitle);
        mdlForm::LoadFormPosition(*this);
    } catch (...) { showTrapped(QStringLiteral("Form_Load")); }
}

void dlgComment::Form_Activate() { Text1->Editor()->setFocus(); }

// The label and the text box span the width minus one margin on each side. The text box takes the
// height left between its top and the buttons, with two margins: at m = 120 and a scale height of
// 1800, that is 1800 - (240 + 480 + 375) = 705.
void dlgComment::Form_Resize() {
    const double m = OKButton->Left();
    tryStep([&] {
        need(ScaleWidth() - 2 * m);
        Label1->SetWidth(ScaleWidth() - 2 * m);
        Text1->SetWidth(ScaleWidth() - 2 * m);
    });
    tryStep([&] {
        const double h = ScaleHeight() - (2 * m + Text1->Top() + OKButton->Height());
        need(h);
        Text1->SetHeight(h);
    });
    tryStep([&] {
        const double top = ScaleHeight() - (m + OKButton->Height());
        need(top);
        OKButton->SetTop(top);
        CancelButton->SetTop(top);
    });
}

void dlgComment::Form_Unload(int&) {
    try {
        mdlForm::SaveFormPosition(*this);
    } catch (...) { showTrapped(QStringLiteral("Form_Unload")); }
}

// --- dlgReplace ----------------------------------------------------------

rt::Variant ReplaceValue(const QString& value, const dao::Field& field) {
    // An empty text, or one that is empty before trimming by the caller, clears the field to Null
    // instead of being converted.
    if (value.isEmpty()) return rt::Variant::Null();
    switch (field.Type()) {
    case dao::dbByte:
    case dao::dbInteger:
    case dao::dbLong:
    case dao::dbSingle:
    case dao::dbDouble:
    case dao::dbCurrency:
        // The comma is read as the decimal point only when the text has no point: "12,5" becomes
        // "12.5", while "1.234,5" is left as typed for the field's conversion to judge.
        if (!value.contains(u'.')) return field.Convert(QString(value).replace(u',', u'.'));
        break;
    default: break;
    }
    return field.Convert(value);
}

dlgReplace::dlgReplace() : ui::Form(QStringLiteral("dlgReplace")) {
    SetCaption(QStringLiteral("Ersetzen"));
    Label1 = new ui::Label(this, QStringLiteral("Label1"));
    Combo1 = new ui::ComboBox(this, QStringLiteral("Combo1"), -1, ui::vbComboDropdownList);
    Label2 = new ui::Label(this, QStringLiteral("Label2"));
    Text1 = new ui::TextBox(this, QStringLiteral("Text1"));
    Label3 = new ui::Label(this, QStringLiteral("Label3"));
    Text2 = new ui::TextBox(this, QStringLiteral("Text2"));
    OKButton = button(this, QStringLiteral("OKButton"), QStringLiteral("OK"));
    CancelButton = button(this, QStringLiteral("CancelButton"), QStringLiteral("Abbrechen"));
    Label1->SetCaption(QStringLiteral("Spalte:"));
    Label2->SetCaption(QStringLiteral("Suche nach:"));
    Label3->SetCaption(QStringLiteral("Ersetzen mit:"));
    place(Label1, 120, 165, 1215, 315);
    place(Combo1, 1440, 120, 2775, 315);
    place(Label2, 120, 645, 1215, 315);
    place(Text1, 1440, 600, 2775, 315);
    place(Label3, 120, 1125, 1215, 315);
    place(Text2, 1440, 1080, 2775, 315);
    place(OKButton, 120, 1560, 1215, 375);
    place(CancelButton, 1560, 1560, 1215, 375);
    // QComboBox::activated fires only on a user's choice, so Form_Load calls Combo1_Click itself
    // after setting the index.
    QObject::connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
    QObject::connect(OKButton, &QPushButton::clicked, this, [this] { OKButton_Click(); });
    QObject::connect(CancelButton, &QPushButton::clicked, this, [this] {
        DlgResult = 2;
        Unload();
    });
    resize(ui::TwipsToPixels(4350), ui::TwipsToPixels(2040));
}

void dlgReplace::Form_Load() {
    try {
        DlgResult = 2;
        mdlForm::LoadFormPosition(*this);
        // The grid reference is held for the form's lifetime and released in Form_Unload.
        grid_ = addin::AddInState().SSDBGrid;
        // Combo entries and names_ are added together, so combo index i names the column
        // names_[i]. Hidden columns and the key columns are left out.
        for (const rt::Variant& col : com::Items(com::Get(grid_, QStringLiteral("Columns")))) {
            if (!rt::CBool(com::Get(col, QStringLiteral("Visible")))) continue;
            const QString name = com::Get(col, QStringLiteral("Name")).ToString();
            // the program number lives in programname: neither key is replaced in bulk
            const QString low = name.toLower();
            if (low == QLatin1String("filename") || low == QLatin1String("programname") || low == QLatin1String("programnumber"))
                continue;
            Combo1->AddItem(com::Get(col, QStringLiteral("Caption")).ToString());
            names_ << name;
        }
        // n is the number of selected grid rows; with none, the inputs and OK stay disabled and
        // only Cancel works.
        const int n = com::Get(com::Get(grid_, QStringLiteral("SelBookmarks")), QStringLiteral("Count")).ToLong();
        SetCaption(QStringLiteral("Ersetzen (%1)").arg(n));
        Text1->setEnabled(n != 0);
        Text2->setEnabled(n != 0);
        OKButton->setEnabled(n != 0);
        // Only the replacement text is used, so the search box stays hidden and just holds the
        // current value of the first selected row.
        Label2->setVisible(false);
        Text1->setVisible(false);
        // The column last used, which OKButton_Click saves under this form's name.
        int p = rt::RoundToLong(rt::Val(
            mdlIniFile::ReadIni(mdlProperties::GetIniFile(), Name(), QStringLiteral("Combo1.ListIndex"), ValueForm::Breaks)));
        Combo1->SetListIndex(-1);
        if (n > 0) {
            // A stored index past the list, or -1, falls back to the first column (e.g. 7 with
            // four columns gives 0). With no columns it becomes -1, and a value such as -3 raises.
            if (p >= names_.size() || p == -1) p = 0;
            if (names_.isEmpty()) p = -1;
            if (p < -1) rt::Raise(kInvalidProperty, QStringLiteral("Invalid property value"), QStringLiteral("Combo1"));
            Combo1->SetListIndex(p);
            Combo1_Click();
        }
    } catch (...) { showTrapped(QStringLiteral("Form_Load")); }
}

void dlgReplace::Combo1_Click() {
    try {
        auto sel = com::Get(grid_, QStringLiteral("SelBookmarks"));
        // There is nothing to show without a selection or a chosen column.
        if (com::Get(sel, QStringLiteral("Count")).ToLong() == 0) return;
        const int i = Combo1->ListIndex();
        if (i < 0) return;
        // Shows the chosen column's value in the first selected row as the starting replacement,
        // fully selected so that typing overwrites it; a Null cell shows as empty.
        rt::Variant col = com::Get(grid_, QStringLiteral("Columns"), {names_[i]});
        rt::Variant bm = com::Get(sel, QStringLiteral("Item"), {0});
        Text1->SetText(rt::CStr(rt::Nz(com::Call(col, QStringLiteral("CellValue"), {bm}))));
        Text2->SetText(Text1->Text());
        Text2->SetSelStart(0);
        Text2->SetSelLength(static_cast<int>(Text2->Text().size()));
    } catch (...) {}
}

void dlgReplace::Form_Activate() {
    try {
        Text2->Editor()->setFocus();
    } catch (...) {}
}

// The inputs fill the width right of the labels, with margins on the left, between the columns and
// on the right. At m = 120, a label width of 1215 and a scale width of 4200, they become 4200 -
// 360 - 1215 = 2625 wide.
void dlgReplace::Form_Resize() {
    const double m = OKButton->Left();
    tryStep([&] {
        const double w = ScaleWidth() - 3 * m - Label1->Width();
        need(w);
        Combo1->SetWidth(w);
        Text1->SetWidth(w);
        Text2->SetWidth(w);
    });
    tryStep([&] {
        const double top = ScaleHeight() - m - OKButton->Height();
        need(top);
        OKButton->SetTop(top);
        CancelButton->SetTop(top);
    });
}

void dlgReplace::OKButton_Click() {
    // db and inTrans live outside the try block so the handler knows what it has to undo.
    dao::DatabasePtr db;
    bool inTrans = false;
    try {
        const int i = Combo1->ListIndex();
        if (i < 0 || i >= names_.size()) return;
        // The column is remembered before any work, so it is kept even if the replace then fails.
        mdlIniFile::WriteIni(mdlProperties::GetIniFile(), Name(), QStringLiteral("Combo1.ListIndex"), QString::number(i),
                             ValueForm::Breaks);
        const QString column = names_[i];
        // The name is placed inside brackets in the SQL, where a ']' would end the bracket early,
        // so such a name is refused.
        if (column.contains(u']'))
            rt::Raise(rt::errInvalidCall, QStringLiteral("Invalid column name"), QStringLiteral("dlgReplace"));
        // The target database and the record-set options come from the host program's ini, not
        // from this add-in's.
        const QString host = addin::AddInState().IniFile;
        const int options = rt::RoundToInt(rt::Val(
            mdlIniFile::ReadIni(host, QStringLiteral("MARBRIN"), QStringLiteral("OpenRecordsetOptions"), ValueForm::Breaks)));
        const QString dbName =
            mdlIniFile::ReadIni(host, QStringLiteral("MARBRIN"), QStringLiteral("DbNameCurrent"), ValueForm::Breaks);
        db = dao::DBEngine().OpenDatabase(dbName);
        // Converted by the column's own type before any record changes: a
        // value the column cannot hold is refused (3421) and nothing is written.
        rt::Variant value;
        {
            // WHERE 0 = 1 returns no rows but still supplies the column's field with its type for
            // ReplaceValue.
            auto columnRs = db->OpenRecordset(QStringLiteral("SELECT [%1] FROM NCDATA WHERE 0 = 1").arg(column),
                                              dao::dbOpenSnapshot, options);
            // The text is trimmed first, so text made only of spaces also becomes Null.
            value = ReplaceValue(rt::Trim(Text2->Text()), columnRs->Fields(0));
            columnRs->Close();
        }
        // Rows are matched by the grid's FileName value, so every NCDATA row with that file name
        // is updated.
        rt::Variant fileCol = com::Get(grid_, QStringLiteral("Columns"), {QStringLiteral("FileName")});
        // all selected records change or none
        dao::DBEngine().BeginTrans();
        inTrans = true;
        for (const rt::Variant& bm : com::Items(com::Get(grid_, QStringLiteral("SelBookmarks")))) {
            const QString name = rt::CStr(rt::Nz(com::Call(fileCol, QStringLiteral("CellValue"), {bm})));
            // The value and the file name are bound as parameters; only the checked column name is
            // spliced into the SQL.
            db->Execute(QStringLiteral("UPDATE NCDATA SET [%1] = ? WHERE Filename = ?").arg(column), {value, name}, options);
        }
        dao::DBEngine().CommitTrans();
        inTrans = false;
        // The commit comes before the close, and DlgResult 1 tells the caller that records
        // changed.
        db->Close();
        DlgResult = 1;
        Unload();
    } catch (...) {
        // The rollback and the close each swallow their own errors, so the error that is shown is
        // still the one that ended the replace.
        if (inTrans) {
            try {
                dao::DBEngine().Rollback();
            } catch (...) {}
        }
        if (db) {
            try {
                db->Close();
            } catch (...) {}
        }
        showTrapped(QStringLiteral("OKButton_Click"));
    }
}

void dlgReplace::Form_Unload(int&) {
    try {
        // The grid reference is released before the position is saved, so it is dropped even when
        // saving fails.
        grid_ = rt::Variant();
        mdlForm::SaveFormPosition(*this);
    } catch (...) { showTrapped(QStringLiteral("Form_Unload")); }
}

} // namespace Wistral
