/*
 * The referral window and the time booking window both take the host's grid from the add-in state
 * at load and work on its current case row. Each turns read-only, with its fields disabled, the
 * button row red and OK off, when the grid has no rows or the row is archived. The referral window
 * searches users by mail address into its combo, fills the configured mail template from the
 * chosen user and the grid row, and shows the mail before it writes the new programmer, date and a
 * log line to the row. The time booking window lists minutes per user for the case, adds minutes
 * in one database transaction, and on OK can close the case. Each block of grid writes ends in
 * Update or, on error, in CancelGrid and a rethrow, and each handler ends failures in its own
 * error box.
 */
#include "addins/support/frmOther.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include "addins/support/Kivrano.h"
#include "lib/TrappedError.h"
#include "lib/clsResStrs.h"
#include "lib/mdlForm.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Factory.h"
#include "platform/mail/Mail.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace Kivrano {

namespace {

// Colour of a label whose check failed and of the button row of a read-only window.
constexpr int32_t kRed = ui::RGB(255, 0, 0);

// Translates the captions, then restores the stored placement; a placement that fails to load
// falls back to the normal window state instead of aborting Form_Load.
void Place(ui::Form& f) {
    mdlForm::TranslateForm(f, mdlForm::TranslateOptions{false, true});
    try {
        mdlForm::LoadFormPosition(f);
    } catch (const std::exception&) {
        // A stored state the window refuses must not cost it its load.
        f.SetWindowState(ui::vbNormal);
    }
}

// The button row of both windows in Frame1(1).
ui::Frame* ButtonFrame(ui::Form* f, ui::CommandButton*& ok, ui::CommandButton*& cancel) {
    // Index 1 is the Frame1[1] that each Form_Load colours red for a read-only case.
    auto* frame = new ui::Frame(f, QStringLiteral("Frame1"), 1);
    auto* row = new QHBoxLayout(frame);
    row->addStretch(1);
    ok = new ui::CommandButton(frame, QStringLiteral("OKButton"));
    ok->SetCaption(QStringLiteral("OK"));
    ok->setMinimumWidth(90);
    cancel = new ui::CommandButton(frame, QStringLiteral("CancelButton"));
    cancel->SetCaption(QStringLiteral("Abbrechen"));
    cancel->setMinimumWidth(90);
    row->addWidget(ok);
    row->addWidget(cancel);
    f->SetCancelButton(cancel);
    return frame;
}

// Null or Empty counts as not archived, so CBool only sees a real value; a row whose DataArchive
// was never set stays editable.
bool Archived(const rt::Variant& grid) {
    const rt::Variant v = GridValue(grid, QStringLiteral("DataArchive"));
    return !v.IsNull() && !v.IsEmpty() && rt::CBool(v);
}

// A Null memo becomes empty text, so an appended log line then starts with a bare line break.
QString Memo(const rt::Variant& grid) { return rt::CStr(rt::Nz(GridValue(grid, QStringLiteral("Memo01")), QString())); }

// Throws away the row's pending column writes after a failed write. Its own errors are swallowed
// because each caller rethrows the original error next, and a grid without CancelUpdate is left
// alone.
void CancelGrid(const rt::Variant& grid) {
    try {
        if (HasGrid(grid) && com::HasMember(grid, QStringLiteral("CancelUpdate")))
            com::Call(grid, QStringLiteral("CancelUpdate"));
    } catch (const std::exception&) {}
}

} // namespace

// ------------------------------------------------------------------ mail

bool OutlookAppDocumentOpen(const QString& supportId, const QString& to, const QString& body) {
    // The class name is read from the configuration, with a default when the key is missing.
    const QString cls = Cfg().ValStr(QStringLiteral("OutlookClassName"), QStringLiteral("Outlook.Application"));
    rt::Variant app;
    try {
        // A running instance is reused; a new one is created only when GetObject throws.
        try {
            app = com::GetObject(QString(), cls);
        } catch (const std::exception&) { app = com::CreateObject(cls); }
    } catch (const std::exception& e) {
        // Either failure ends in the error box and false, so the caller leaves the case unchanged.
        lib::ShowTrappedError(e, QStringLiteral("OutlookAppDocumentOpen"));
        return false;
    }
    try {
        // The address comes from the database: one address or nothing is sent.
        if (!mail::IsSingleAddress(to))
            rt::Raise(mail::errMail,
                      QStringLiteral("The colleague's mail address is not exactly one address: %1").arg(to.left(80)),
                      QStringLiteral("Kivrano"));
        // The subject is the prefix, a space and the support id: prefix "P:" with id "S-17" gives
        // "P: S-17".
        const QString prefix = Cfg().ValStr(QStringLiteral("Subject"), QStringLiteral("Pelmora SupportId:"));
        // Item type 0 asks Outlook for a mail item.
        rt::Variant item = com::Call(app, QStringLiteral("CreateItem"), {rt::Variant::Integer(0)});
        com::Put(item, QStringLiteral("To"), to);
        com::Put(item, QStringLiteral("Subject"), prefix + QLatin1Char(' ') + supportId);
        com::Put(item, QStringLiteral("Body"), body);
        com::Put(item, QStringLiteral("ReadReceiptRequested"), false);
        // Display only shows the item; true means the mail was shown, not that it was sent.
        com::Call(item, QStringLiteral("Display"));
        return true;
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, QStringLiteral("OutlookAppDocumentOpen"));
        return false;
    }
}

// ------------------------------------------------------------------ referral

frmReferTo::frmReferTo() : ui::Form(QStringLiteral("frmReferTo")) {
    SetCaption(QStringLiteral("*ReferTo"));
    SetSizable(true);
    auto* outer = new QVBoxLayout(this);
    Frame1[0] = new ui::Frame(this, QStringLiteral("Frame1"), 0);
    auto* grid = new QGridLayout(Frame1[0]);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    // Label index equals the grid row and is the index mark() colours: 0 support id, 2 colleague,
    // 3 mail text.
    const char* captions[] = {"Support-Id", "Search", "Colleague", "Mail text"};
    for (int i = 0; i < 4; ++i) {
        Label1[i] = new ui::Label(Frame1[0], QStringLiteral("Label1"), i);
        Label1[i]->SetCaption(QString::fromLatin1(captions[i]));
        grid->addWidget(Label1[i], i, 0, i == 3 ? Qt::AlignTop : Qt::Alignment());
    }
    // The Text1 and SSDBCombo1 keys equal their layout rows: Text1[0] id, Text1[1] search,
    // SSDBCombo1[2] colleague, Text1[3] mail text.
    Text1[0] = new ui::TextBox(Frame1[0], QStringLiteral("Text1"), 0);
    grid->addWidget(Text1[0], 0, 1, 1, 2);
    Text1[1] = new ui::TextBox(Frame1[0], QStringLiteral("Text1"), 1);
    grid->addWidget(Text1[1], 1, 1);
    Command1[1] = new ui::CommandButton(Frame1[0], QStringLiteral("Command1"), 1);
    Command1[1]->SetCaption(QStringLiteral("..."));
    Command1[1]->setFixedWidth(32);
    grid->addWidget(Command1[1], 1, 2);
    SSDBCombo1[2] = new ui::SSDBCombo(Frame1[0], QStringLiteral("SSDBCombo1"), 2);
    grid->addWidget(SSDBCombo1[2], 2, 1, 1, 2);
    Text1[3] = new ui::TextBox(Frame1[0], QStringLiteral("Text1"), 3, true);
    grid->addWidget(Text1[3], 3, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    // Only the mail text row grows when the window is resized.
    grid->setRowStretch(3, 1);
    outer->addWidget(Frame1[0], 1);
    Frame1[1] = ButtonFrame(this, OKButton, CancelButton);
    outer->addWidget(Frame1[1]);
    connect(Command1[1], &QPushButton::clicked, this, [this] { Command1_Click(1); });
    connect(SSDBCombo1[2], &ui::SSDBCombo::Click, this, [this] { SSDBCombo1_Click(2); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButton_Click(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Click(); });
    // Return in the search box goes the same way as the "..." button, with key code 13; this is
    // wired only when the editor is a QLineEdit.
    if (auto* edit = qobject_cast<QLineEdit*>(Text1[1]->Editor()))
        connect(edit, &QLineEdit::returnPressed, this, [this] { Text1_KeyDown(1, 13, 0); });
    resize(560, 460);
}

void frmReferTo::Form_Load() {
    try {
        Place(*this);
        grid_ = addin::AddInState().SSDBGrid;
        Text1[0]->SetLocked(true);
        // Error 91 without a grid lets the catch below disable the window.
        if (!HasGrid(grid_)) rt::Raise(91, QStringLiteral("Object variable or With block variable not set"));
        const int rows = com::Get(grid_, QStringLiteral("Rows")).ToLong();
        // With no rows the id and search boxes stay empty.
        if (rows > 0) {
            Text1[0]->SetText(rt::CStr(rt::Nz(GridValue(grid_, QStringLiteral("Filename")), QString())));
            Text1[1]->SetText(rt::CStr(rt::Nz(GridValue(grid_, QStringLiteral("Programmer")), QString())));
        }
        // The archive flag is read only when a current row exists.
        const bool archived = rows > 0 && Archived(grid_);
        // Unlike the catch path, a read-only case also colours the button row red.
        if (rows == 0 || archived) {
            Frame1[0]->setEnabled(false);
            Frame1[1]->SetBackColor(kRed);
            OKButton->setEnabled(false);
        }
    } catch (const std::exception& e) {
        // Without the grid nothing can be referred.
        Frame1[0]->setEnabled(false);
        OKButton->setEnabled(false);
        lib::ShowTrappedError(e, QStringLiteral("Form_Load"));
    }
}

void frmReferTo::Form_Activate() {
    // Focus goes to the search box with its text selected, so typing replaces the prefilled
    // programmer.
    if (auto* edit = qobject_cast<QLineEdit*>(Text1[1]->Editor())) {
        edit->setFocus();
        edit->selectAll();
    }
}

void frmReferTo::Form_Unload(int&) {
    try {
        // A failed save shows its box; the unload itself is not cancelled.
        mdlForm::SaveFormPosition(*this, {}, mdlForm::PlacementStore::Layout, {.sizeOnlySizable = true});
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Unload")); }
}

void frmReferTo::Command1_Click(int index) {
    if (index == 1) FillEmail(Text1[1]->Text());
}

void frmReferTo::Text1_KeyDown(int index, int keyCode, int) {
    if (index == 1 && keyCode == 13) FillEmail(Text1[1]->Text());
}

// Builds the LIKE pattern from the search and the configured domain: search "mey" with domain
// "ex.org" gives "%mey%@ex.org", and with no domain "%mey%@%". An empty search matches every
// address of the domain.
void frmReferTo::FillEmail(const QString& search) {
    try {
        const QString domain = Cfg().ValStr(QStringLiteral("MailDomain"));
        const QString pattern =
            QStringLiteral("%") + search + QStringLiteral("%@") + (domain.isEmpty() ? QStringLiteral("%") : domain);
        // Each search opens its own connection and closes it after reading.
        auto cnn = std::make_shared<odbc::Connection>();
        cnn->Open(Cfg().ValStr(QStringLiteral("CnnStrKivrano")), QString(), QString());
        odbc::Command cmd;
        cmd.ActiveConnection = cnn;
        cmd.CommandText = QStringLiteral(
            "SELECT DISTINCT [Username], [Email], [Firstname], [Surname] From dbo.Users WHERE ([Email] LIKE ?) ORDER BY "
            "[Username]");
        cmd.Append(TextParam(QStringLiteral("@Email"), pattern));
        odbc::RecordsetPtr rs = cmd.Execute();
        // Read whole before the box changes: a failure keeps its list.
        QStringList names;
        for (int i = 0; i < rs->FieldCount(); ++i) names << rs->FieldAt(i).Name;
        QList<QStringList> rows;
        for (; !rs->EOF_(); rs->MoveNext()) {
            QStringList cells;
            for (int i = 0; i < rs->FieldCount(); ++i) cells << rt::CStr(rt::Nz(rs->Value(i), QString()));
            rows << cells;
        }
        rs->Close();
        cnn->Close();

        // The box is cleared only after the read succeeded, which keeps the old list on a failed
        // query.
        ui::SSDBCombo& box = *SSDBCombo1[2];
        box.SetValue(rt::Variant());
        box.RemoveAll();
        box.RemoveColumns();
        for (int i = 0; i < names.size(); ++i) {
            box.AddColumn(names[i]);
            box.SetColumnCaption(i, names[i]);
        }
        // Value and display both use column 0, the Username of the SELECT list.
        box.List().valueColumn = 0;
        box.List().displayColumn = 0;
        if (!names.isEmpty()) box.SetColumnWidth(0, box.width() * 15.0);
        box.AddRows(rows);
        // One match is selected at once and fills the mail text; several open the list; none
        // leaves the box empty.
        if (rows.size() == 1) {
            box.SetValue(rows[0].value(0));
            SSDBCombo1_Click(2);
        } else if (rows.size() > 1) {
            box.setFocus();
            box.showPopup();
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("FillEmail")); }
}

// Finds the column by name with rt::TextEqual in the selected row; no selection or an unknown name
// gives empty text, so a template placeholder becomes empty.
QString frmReferTo::cell(const QString& column) const {
    ui::SSDBCombo& box = *SSDBCombo1[2];
    const int row = box.Row();
    if (row < 0) return {};
    for (int c = 0; c < box.Cols(); ++c)
        if (rt::TextEqual(box.List().columnNames.value(c), column)) return box.CellText(row, c);
    return {};
}

void frmReferTo::SSDBCombo1_Click(int index) {
    // The busy pointer is set before the index check, so it also covers the early return.
    ui::BusyPointer busy(*this);
    if (index != 2) return;
    try {
        const rt::Compare text = rt::Compare::Text;
        QString t = Cfg().ValStr(QStringLiteral("Mail"));
        // Replacement order is the current user, then the four combo columns, then every grid
        // column by name. A grid column named Email therefore cannot replace the colleague's
        // address, which is already filled in.
        t = rt::Replace(t, QStringLiteral("$(CurrentUsername)"), CurrentUser(), 1, -1, text);
        for (const char* c : {"Username", "Email", "Firstname", "Surname"})
            t = rt::Replace(t, QStringLiteral("$(%1)").arg(QLatin1String(c)), cell(QString::fromLatin1(c)), 1, -1, text);
        if (HasGrid(grid_)) {
            const rt::Variant cols = com::Get(grid_, QStringLiteral("Columns"));
            const int n = com::Get(cols, QStringLiteral("Count")).ToLong();
            for (int i = 0; i < n; ++i) {
                const rt::Variant col =
                    com::Get(grid_, QStringLiteral("Columns"), {rt::Variant::Integer(static_cast<int16_t>(i))});
                const QString name = rt::CStr(com::Get(col, QStringLiteral("Name")));
                t = rt::Replace(t, QStringLiteral("$(") + name + QLatin1Char(')'),
                                rt::CStr(rt::Nz(com::Get(col, QStringLiteral("Value")), QString())), 1, -1, text);
            }
        }
        // A literal "/n" in the template is a line break: "Hi $(Firstname)/n$(Filename)" with
        // Firstname "Ana" and Filename "S-17" becomes "Hi Ana", CRLF, "S-17".
        t = rt::Replace(t, QStringLiteral("/n"), QStringLiteral("\r\n"), 1, -1, text);
        Text1[3]->SetText(t);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("SSDBCombo1_Click")); }
}

// Success restores the frame's own colour, so a corrected field loses its red on the next OK.
void frmReferTo::mark(int label, bool ok) { Label1[label]->SetForeColor(ok ? Frame1[0]->ForeColor() : kRed); }

void frmReferTo::OKButton_Click() {
    try {
        ui::SSDBCombo& box = *SSDBCombo1[2];
        bool all = true;
        // Every check runs, so all failing labels turn red at once rather than one per click.
        auto check = [&](int label, bool ok) {
            mark(label, ok);
            all = all && ok;
        };
        check(0, !rt::Trim(Text1[0]->Text()).isEmpty());
        // IsItemInList refuses typed text that is not a row of the list, so the recipient always
        // comes from the search.
        check(2, box.Rows() > 0 && box.IsItemInList());
        check(3, !rt::Trim(Text1[3]->Text()).isEmpty());
        // Without a grid OK returns without a box, as Form_Load already disabled the window.
        if (!all || !HasGrid(grid_)) return;
        const QString user = cell(QStringLiteral("Username"));
        const QString address = cell(QStringLiteral("Email"));
        // The record changes only once the mail is out: a failed send
        // leaves the case as it was, and a second OK does not log twice.
        if (!OutlookAppDocumentOpen(rt::Trim(Text1[0]->Text()), address, rt::Trim(Text1[3]->Text()))) return;
        try {
            PutColumn(grid_, QStringLiteral("Programmer"), user);
            PutColumn(grid_, QStringLiteral("LastEditDate"), QDateTime::currentDateTime());
            // The memo gets a log line with the '-' marker after a line break.
            PutColumn(grid_, QStringLiteral("Memo01"), Memo(grid_) + QStringLiteral("\r\n") + LogLine(u'-', user));
            com::Call(grid_, QStringLiteral("Update"));
        } catch (...) {
            CancelGrid(grid_);
            // After the pending writes are discarded the error goes on to the outer box and the
            // window stays open.
            throw;
        }
        // RetVal 2 marks a completed referral; it stays 0 when the window is cancelled.
        RetVal = 2;
        Unload();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("OKButton_Click")); }
}

// Unload errors are swallowed here; RetVal keeps its value.
void frmReferTo::CancelButton_Click() {
    try {
        Unload();
    } catch (const std::exception&) {}
}

// ------------------------------------------------------------------ time booking

frmTimeTable::frmTimeTable() : ui::Form(QStringLiteral("frmTimeTable")) {
    SetCaption(QStringLiteral("*TimeTable"));
    SetSizable(true);
    auto* outer = new QVBoxLayout(this);
    Frame1[0] = new ui::Frame(this, QStringLiteral("Frame1"), 0);
    auto* grid = new QGridLayout(Frame1[0]);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    const char* captions[] = {"Support-Id", "User", "Minutes"};
    for (int i = 0; i < 3; ++i) {
        Label1[i] = new ui::Label(Frame1[0], QStringLiteral("Label1"), i);
        Label1[i]->SetCaption(QString::fromLatin1(captions[i]));
        grid->addWidget(Label1[i], i, 0);
        Text1[i] = new ui::TextBox(Frame1[0], QStringLiteral("Text1"), i);
        // The minutes box spans one column so the "..." button fits beside it; the other boxes
        // span two.
        grid->addWidget(Text1[i], i, 1, 1, i == 2 ? 1 : 2);
    }
    Command1[2] = new ui::CommandButton(Frame1[0], QStringLiteral("Command1"), 2);
    Command1[2]->SetCaption(QStringLiteral("..."));
    Command1[2]->setFixedWidth(32);
    grid->addWidget(Command1[2], 2, 2);
    Check1[3] = new ui::CheckBox(Frame1[0], QStringLiteral("Check1"), 3);
    Check1[3]->SetCaption(QStringLiteral("Close case"));
    grid->addWidget(Check1[3], 3, 1, 1, 2);
    SSDBGrid1 = new ui::SSDBGrid(Frame1[0], QStringLiteral("SSDBGrid1"));
    SSDBGrid1->setMinimumHeight(160);
    // The booking list takes row 4 across all three columns and gets the stretch.
    grid->addWidget(SSDBGrid1, 4, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    outer->addWidget(Frame1[0], 1);
    Frame1[1] = ButtonFrame(this, OKButton, CancelButton);
    outer->addWidget(Frame1[1]);
    connect(Command1[2], &QPushButton::clicked, this, [this] { Command1_Click(2); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButton_Click(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Click(); });
    if (auto* edit = qobject_cast<QLineEdit*>(Text1[2]->Editor()))
        connect(edit, &QLineEdit::returnPressed, this, [this] { Text1_KeyDown(2, 13, 0); });
    resize(480, 460);
}

void frmTimeTable::Form_Load() {
    // Reset to 1, "no booking", each time the window loads.
    RetVal = 1;
    try {
        Place(*this);
        grid_ = addin::AddInState().SSDBGrid;
        Text1[0]->SetLocked(true);
        Text1[1]->SetLocked(true);
        const bool hasGrid = HasGrid(grid_);
        const int rows = hasGrid ? com::Get(grid_, QStringLiteral("Rows")).ToLong() : 0;
        if (rows > 0) {
            Text1[0]->SetText(rt::CStr(rt::Nz(GridValue(grid_, QStringLiteral("Filename")), QString())));
            // The user box holds the current user, not the case's programmer: minutes go to
            // whoever books them.
            Text1[1]->SetText(CurrentUser());
        }
        // Runs before the grid check, so without a grid or rows the list is loaded for an empty
        // filename.
        FillTimeTable();
        if (!hasGrid) {
            Frame1[0]->setEnabled(false);
            OKButton->setEnabled(false);
            // The window is already disabled; the raise only brings up the error box.
            rt::Raise(91, QStringLiteral("Object variable or With block variable not set"));
        }
        const bool archived = rows > 0 && Archived(grid_);
        if (rows == 0 || archived) {
            Frame1[0]->setEnabled(false);
            // The check box shows whether the read-only case is archived.
            Check1[3]->SetValue(archived ? 1 : 0);
            Frame1[1]->SetBackColor(kRed);
            OKButton->setEnabled(false);
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Load")); }
}

void frmTimeTable::Form_Activate() {
    // Focus goes to the minutes box, the only field meant for input.
    if (Text1[2]->Editor()) Text1[2]->Editor()->setFocus();
}

void frmTimeTable::Form_Unload(int&) {
    try {
        mdlForm::SaveFormPosition(*this, {}, mdlForm::PlacementStore::Layout, {.sizeOnlySizable = true});
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Unload")); }
}

void frmTimeTable::Command1_Click(int index) {
    if (index == 2) TimeTableUpdate();
}

void frmTimeTable::Text1_KeyDown(int index, int keyCode, int) {
    if (index == 2 && keyCode == 13) TimeTableUpdate();
}

void frmTimeTable::FillTimeTable() {
    try {
        const QString file = Text1[0]->Text();
        auto cnn = std::make_shared<odbc::Connection>();
        cnn->Open(Cfg().ValStr(QStringLiteral("CnnStrKivrano")), QString(), QString());
        odbc::Command cmd;
        cmd.ActiveConnection = cnn;
        cmd.CommandText =
            QStringLiteral("SELECT Username, Minutes From dbo.TimeTable WHERE ([Filename] = ?) ORDER BY [EditDate]");
        // The parameter's size is the filename length plus one.
        cmd.Append(odbc::Command::CreateParameter(QStringLiteral("@Filename"), odbc::adVarChar, odbc::adParamInput,
                                                  static_cast<int>(file.size()) + 1, file));
        odbc::RecordsetPtr rs = cmd.Execute();
        QStringList fields;
        for (int i = 0; i < rs->FieldCount(); ++i) fields << rs->FieldAt(i).Name;
        QStringList lines;
        for (; !rs->EOF_(); rs->MoveNext()) {
            // A TAB in a name would move the time into a column of its own.
            QString name = rt::CStr(rt::Nz(rs->Value(0), QString()));
            name.replace(u'\t', u' ');
            // Null minutes count as 0; the value is rounded to a whole number before
            // FormatMinutes.
            const rt::Variant m = rt::Nz(rs->Value(1), rt::Variant::Integer(0));
            lines << name + QLatin1Char('\t') + FormatMinutes(rt::RoundToInt(rt::CDbl(m)));
        }
        rs->Close();
        cnn->Close();

        // The grid is rebuilt only after the read succeeded; redraw is switched back on in the
        // catch too, so a failure never leaves it undrawn.
        SSDBGrid1->SetRedraw(false);
        SSDBGrid1->SetDataMode(ui::ssDataModeAddItem);
        SSDBGrid1->RemoveAll();
        SSDBGrid1->Columns().RemoveAll();
        for (const QString& f : fields) {
            ui::Column& c = SSDBGrid1->Columns().Add();
            c.SetName(f);
            // The caption is looked up under Name() + ".SSDBGrid1.Columns(Minutes).Caption" and
            // friends; an empty entry falls back to the field name.
            const QString caption =
                clsResStrs::Shared().Item(Name() + QStringLiteral(".SSDBGrid1.Columns(") + f + QStringLiteral(").Caption"));
            c.SetCaption(caption.isEmpty() ? f : caption);
            c.SetLocked(true);
        }
        for (const QString& l : lines) SSDBGrid1->AddItem(l);
        // No edit triggers: the list can only be changed through a booking.
        SSDBGrid1->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
        SSDBGrid1->SetRedraw(true);
    } catch (const std::exception& e) {
        SSDBGrid1->SetRedraw(true);
        lib::ShowTrappedError(e, QStringLiteral("FillTimeTable"));
    }
}

void frmTimeTable::TimeTableAddMinutes(const QString& file, const QString& user, int16_t minutes) {
    auto cnn = std::make_shared<odbc::Connection>();
    cnn->Open(Cfg().ValStr(QStringLiteral("CnnStrKivrano")), QString(), QString());
    auto run = [&](const QString& sql, const QList<odbc::Parameter>& params) {
        odbc::Command cmd;
        cmd.ActiveConnection = cnn;
        cmd.CommandText = sql;
        for (const auto& p : params) cmd.Append(p);
        return cmd.Execute();
    };
    // Minutes travel as a 16-bit parameter, the range of int16_t.
    auto mins = [](int16_t m) {
        return odbc::Command::CreateParameter(QStringLiteral("@Minutes"), odbc::adSmallInt, odbc::adParamInput, 0,
                                              rt::Variant::Integer(m));
    };
    const auto fileP = TextParam(QStringLiteral("@Filename"), file);
    const auto userP = TextParam(QStringLiteral("@Username"), user);
    // One transaction: two first bookings cannot make two rows, and a
    // failure leaves the totals as they were.
    cnn->BeginTrans();
    try {
        odbc::RecordsetPtr rs =
            run(QStringLiteral("SELECT Count(*) From dbo.TimeTable WHERE ([Filename] = ? And [Username] = ?)"), {fileP, userP});
        // An empty or missing recordset counts as no row.
        const int32_t n = rs && !rs->EOF_() ? rt::CLng(rt::Nz(rs->Value(0), rt::Variant(0))) : 0;
        if (rs) rs->Close();
        // An existing row adds the minutes, possibly negative ones, to its total; otherwise a new
        // row is inserted.
        if (n != 0)
            run(QStringLiteral("Update dbo.TimeTable Set Minutes = Minutes + ? , EditDate = Getdate() From dbo.TimeTable "
                               "WHERE ([Filename] = ? And [Username] = ?)"),
                {mins(minutes), fileP, userP});
        else
            run(QStringLiteral("Insert Into dbo.TimeTable (Filename, Username, Minutes, EditDate) Values(?, ?, ?, Getdate())"),
                {fileP, userP, mins(minutes)});
        // A row whose total is exactly 0 is removed: booking 30 and then -30 deletes the row, and
        // a first booking of 0 is inserted and deleted in the same transaction.
        run(QStringLiteral("Delete dbo.TimeTable WHERE ([Filename] = ? And [Username] = ? And [Minutes] = ?)"),
            {fileP, userP, mins(0)});
        cnn->CommitTrans();
    } catch (...) {
        try {
            // Rolls back only if the transaction is still open; a failing rollback is swallowed so
            // the original error reaches the caller.
            if (cnn->InTransaction()) cnn->RollbackTrans();
        } catch (const std::exception&) {}
        throw;
    }
    cnn->Close();
}

void frmTimeTable::mark(int label, bool ok) { Label1[label]->SetForeColor(ok ? Frame1[0]->ForeColor() : kRed); }

bool frmTimeTable::TimeTableUpdate() {
    try {
        bool all = true;
        auto check = [&](int label, bool ok) {
            mark(label, ok);
            all = all && ok;
        };
        const QString minutesText = rt::Trim(Text1[2]->Text());
        check(0, !rt::Trim(Text1[0]->Text()).isEmpty());
        check(1, !rt::Trim(Text1[1]->Text()).isEmpty());
        // An empty minutes box is valid and books 0.
        check(2, minutesText.isEmpty() || rt::Variant(minutesText).IsNumeric());
        // Without a grid the booking returns false with no box.
        if (!all || !HasGrid(grid_)) return false;
        const QString file = Text1[0]->Text();
        const QString user = Text1[1]->Text();
        // Error 6 for minutes past a 16-bit number, before anything is booked.
        const int16_t minutes = minutesText.isEmpty() ? 0 : rt::RoundToInt(rt::Val(minutesText));
        TimeTableAddMinutes(file, user, minutes);
        // The list is reloaded after every successful booking, also for 0 minutes.
        FillTimeTable();
        // A booking of 0 changes no grid row, so it writes neither programmer nor log line.
        if (minutes != 0) {
            try {
                PutColumn(grid_, QStringLiteral("Programmer"), user);
                PutColumn(grid_, QStringLiteral("LastEditDate"), QDateTime::currentDateTime());
                const QString line = LogLine(u'+', user);
                const QString memo = Memo(grid_);
                // A '+' line identical to the memo's last line, ignoring case, is not appended
                // again.
                if (!memo.endsWith(line, Qt::CaseInsensitive))
                    PutColumn(grid_, QStringLiteral("Memo01"), memo + QStringLiteral("\r\n") + line);
                com::Call(grid_, QStringLiteral("Update"));
            } catch (...) {
                CancelGrid(grid_);
                throw;
            }
        }
        // The minutes box is cleared only after success, so a failed booking keeps the typed
        // value.
        Text1[2]->SetText(QString());
        return true;
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, QStringLiteral("TimeTableUpdate"));
        return false;
    }
}

void frmTimeTable::OKButton_Click() {
    try {
        // Nothing is written when the booking step failed: the window stays
        // open and a later OK does not repeat the closing line.
        if (!TimeTableUpdate()) return;
        const QString user = Text1[1]->Text();
        try {
            PutColumn(grid_, QStringLiteral("Programmer"), user);
            PutColumn(grid_, QStringLiteral("LastEditDate"), QDateTime::currentDateTime());
            // Closing the case appends a '<' log line and sets DataArchive, which makes later
            // loads read-only.
            if (Check1[3]->Value() == 1) {
                PutColumn(grid_, QStringLiteral("Memo01"), Memo(grid_) + QStringLiteral("\r\n") + LogLine(u'<', user));
                PutColumn(grid_, QStringLiteral("DataArchive"), rt::Variant::Integer(1));
            }
            // Update runs even without closing, to store the programmer and date.
            com::Call(grid_, QStringLiteral("Update"));
        } catch (...) {
            CancelGrid(grid_);
            throw;
        }
        // RetVal 2 marks a finished window; Cancel leaves 1 even after bookings made with the
        // "..." button, which are already committed.
        RetVal = 2;
        Unload();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("OKButton_Click")); }
}

void frmTimeTable::CancelButton_Click() {
    try {
        // Unload errors are swallowed; RetVal stays as Form_Load set it.
        Unload();
    } catch (const std::exception&) {}
}

} // namespace Kivrano
