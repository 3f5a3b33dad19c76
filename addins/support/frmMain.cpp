/*
 * Lets the user create a support case. The constructor lays out three splitter panes: the case
 * fields, the comment, and the buttons. Form_Load proposes a case number and fills the look-up
 * boxes through fillBox from the database named by the add-in's CnnStr settings. Picking a
 * customer or a module loads its contacts or post processors. OK runs runChecks, which marks each
 * failed field's label red. Only when every check passes and the host grid exists does save write
 * the new row through the grid, with old TimeTable bookings of the number removed in the same ODBC
 * transaction.
 */
#include "addins/support/frmMain.h"

#include <QDateTime>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QUuid>
#include <QVBoxLayout>

#include "addins/support/Kivrano.h"
#include "lib/IFace.h"
#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/mdlForm.h"
#include "lib/mdlNewValue.h"
#include "lib/mdlProperties.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Dao.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/Platform.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"

namespace Kivrano {

namespace {

// Every index given a Label1 below; labels 0 to 14 sit in the field grid, label 15 above the
// comment.
constexpr int kLabelled[] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 14, 15};
constexpr int kBoxes[] = {3, 4, 5, 6, 7, 10, 11, 14};

} // namespace

// A new GUID in registry form: 38 characters, braces, upper-case hex.
QString GetGuidString() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

// The whole file as one text (ANSI), empty when it does not exist.
QString TxtFileRead(const QString& file) {
    if (!mdlProperties::GetFso().FileExists(file)) return {};
    QFile f(fs::HostPath(file));
    // A file that exists but cannot be opened raises a path/file access error rather than
    // returning empty.
    if (!f.open(QIODevice::ReadOnly)) rt::Raise(rt::errPathFileAccess, QStringLiteral("Path/File access error: %1").arg(file));
    return rt::FromAnsi(f.readAll());
}

frmMain::frmMain() : ui::Form(QStringLiteral("frmMain")) {
    SetCaption(QStringLiteral("*PELMORA"));
    SetSizable(true);
    auto* outer = new QVBoxLayout(this);
    // Pane A takes the case fields, Pane B the comment and Pane C the buttons.
    SSSplitter1 = new ui::SSSplitter(this, QStringLiteral("SSSplitter1"),
                                     {{QStringLiteral("Pane A")}, {QStringLiteral("Pane B")}, {QStringLiteral("Pane C")}});
    outer->addWidget(SSSplitter1);

    Frame1[0] = new ui::Frame(this, QStringLiteral("Frame1"), 0);
    auto* grid = new QGridLayout(Frame1[0]);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    const QMap<int, QString> captions = {
        {0, QStringLiteral("Support-Id")}, {1, QStringLiteral("User")},           {2, QStringLiteral("Search")},
        {3, QStringLiteral("Customer")},   {4, QStringLiteral("Contact")},        {5, QStringLiteral("Torvo")},
        {6, QStringLiteral("Module")},     {7, QStringLiteral("Post processor")}, {10, QStringLiteral("Operating system")},
        {11, QStringLiteral("Marbrin")},   {14, QStringLiteral("DNC")},           {15, QStringLiteral("Comment")}};
    for (int i : kLabelled) {
        Label1[i] = new ui::Label(Frame1[0], QStringLiteral("Label1"), i);
        Label1[i]->SetCaption(captions.value(i));
    }
    int row = 0;
    // The three lambdas share row, so each call places its widgets on the next grid row in call
    // order; labels were created beforehand and are only positioned here.
    auto addText = [&](int i, bool button) {
        Text1[i] = new ui::TextBox(Frame1[0], QStringLiteral("Text1"), i);
        Text1[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        grid->addWidget(Label1[i], row, 0);
        grid->addWidget(Text1[i], row, 1);
        if (button) {
            Command1[i] = new ui::CommandButton(Frame1[0], QStringLiteral("Command1"), i);
            Command1[i]->SetCaption(QStringLiteral("..."));
            Command1[i]->setFixedWidth(32);
            grid->addWidget(Command1[i], row, 2);
            // The index is captured so one handler serves both "..." buttons: 0 proposes a number,
            // 2 searches customers.
            connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
        }
        ++row;
    };
    auto addBox = [&](int i) {
        SSDBCombo1[i] = new ui::SSDBCombo(Frame1[0], QStringLiteral("SSDBCombo1"), i);
        SSDBCombo1[i]->setMinimumWidth(260);
        grid->addWidget(Label1[i], row, 0);
        // Boxes have no "..." button, so they span columns 1 and 2.
        grid->addWidget(SSDBCombo1[i], row, 1, 1, 2);
        connect(SSDBCombo1[i], &ui::SSDBCombo::Click, this, [this, i] { SSDBCombo1_Click(i); });
        ++row;
    };
    auto addLine = [&](int i) {
        Line1[i] = new ui::Line(Frame1[0], QStringLiteral("Line1"), i);
        grid->addWidget(Line1[i], row++, 0, 1, 3);
    };
    addText(0, true);
    addText(1, false);
    addLine(0);
    addText(2, true);
    addBox(3);
    addBox(4);
    addLine(1);
    addBox(5);
    addBox(6);
    addBox(7);
    addLine(2);
    addBox(10);
    addBox(11);
    addBox(14);
    addLine(3);
    grid->setColumnStretch(1, 1);
    SSSplitter1->Panes(QStringLiteral("Pane A")).SetControl(Frame1[0]);

    auto* commentPane = new QWidget(this);
    auto* cl = new QVBoxLayout(commentPane);
    cl->setContentsMargins(0, 0, 0, 0);
    Text1[15] = new ui::TextBox(commentPane, QStringLiteral("Text1"), 15, true);
    cl->addWidget(Label1[15]);
    cl->addWidget(Text1[15]);
    SSSplitter1->Panes(QStringLiteral("Pane B")).SetControl(commentPane);
    SSSplitter1->Panes(QStringLiteral("Pane B")).SetHeight(1800);

    Frame1[1] = new ui::Frame(this, QStringLiteral("Frame1"), 1);
    auto* bl = new QHBoxLayout(Frame1[1]);
    bl->addStretch(1);
    OKButton = new ui::CommandButton(Frame1[1], QStringLiteral("OKButton"));
    OKButton->SetCaption(QStringLiteral("OK"));
    CancelButton = new ui::CommandButton(Frame1[1], QStringLiteral("CancelButton"));
    CancelButton->SetCaption(QStringLiteral("Abbrechen"));
    bl->addWidget(OKButton);
    bl->addWidget(CancelButton);
    Frame1[1]->setFixedHeight(Frame1[1]->sizeHint().height());
    SSSplitter1->Panes(QStringLiteral("Pane C")).SetControl(Frame1[1]);
    SSSplitter1->SetRowFixed(2, true); // the buttons keep their height
    SetCancelButton(CancelButton);
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButton_Click(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Click(); });
    // Return in the search field behaves like its "..." button.
    if (auto* edit = qobject_cast<QLineEdit*>(Text1[2]->Editor()))
        connect(edit, &QLineEdit::returnPressed, this, [this] { Text1_KeyDown(2, 13, 0); });
    resize(560, 640);
}

// ------------------------------------------------------------------ loading

void frmMain::Form_Load() {
    try {
        mdlForm::TranslateForm(*this, mdlForm::TranslateOptions{false, true});
        try {
            mdlForm::LoadFormPosition(*this);
        } catch (const std::exception&) {
            // A stored state the window refuses must not cost it its grid.
            SetWindowState(ui::vbNormal);
        }
        grid_ = addin::AddInState().SSDBGrid;
        Text1[0]->SetLocked(false);
        if (HasGrid(grid_) && com::Get(grid_, QStringLiteral("Rows")).ToLong() > 0) {
            const rt::Variant fn =
                com::Get(com::Get(grid_, QStringLiteral("Columns"), {QStringLiteral("Filename")}), QStringLiteral("Text"));
            Text1[0]->SetText(GetNewStrValue(fn.ToString(), 0));
        }
        if (Text1[0]->Text().isEmpty()) Text1[0]->SetText(GetNewStrValue(QStringLiteral("0"), 0));
        // The user field is read-only and shows the configured UserId or the login name.
        Text1[1]->SetLocked(true);
        Text1[1]->SetText(CurrentUser());
        // Module and Customer are filled differently: modules through FillModul, customers only on
        // a search.
        FillCombo(5, QStringLiteral("Torvo"));
        FillModul();
        FillCombo(10, QStringLiteral("OperatingSystem"));
        FillCombo(11, QStringLiteral("Marbrin"));
        FillCombo(14, QStringLiteral("Dnc"));
        const QString comment = CfgManager().Value(QStringLiteral("DefaultDataComment"));
        // DefaultDataComment names a text file whose contents pre-fill the comment; a missing file
        // leaves the comment empty.
        if (!comment.isEmpty() && mdlProperties::GetFso().FileExists(comment)) Text1[15]->SetText(TxtFileRead(comment));
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Load")); }
}

void frmMain::Form_Activate() {
    // Focus goes to the search field so the user can type a customer name at once.
    if (Text1[2]->Editor()) Text1[2]->Editor()->setFocus();
}

void frmMain::Form_Unload(int&) {
    try {
        mdlForm::SaveFormPosition(*this, {}, mdlForm::PlacementStore::Layout, {.sizeOnlySizable = true});
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Unload")); }
}

// ---------------------------------------------------------------- proposals

// The job database's engine, on the current manager database; the lengths
// and types come from marbrin.cfg as this add-in reads it.
namespace {
mdlNewValue::Source JobKeys() {
    mdlNewValue::Source src;
    src.dbName = mdlProperties::GetDbNameCurrent();
    src.settingsFile = GetCfgFile();
    return src;
}
} // namespace

QString frmMain::GetNewStrValue(const QString& value, int16_t iSynchron) {
    // Missing keys read as 0, so a fresh marbrin.cfg uses the next-value scheme with length 0.
    const int16_t type = CfgManager().ValInt(QStringLiteral("AutoValueType"));
    const int16_t length = CfgManager().ValInt(QStringLiteral("AutoValueNumericLength"));
    const QString result = type == 0 ? mdlNewValue::GetNewStrNextValue(JobKeys(), value, iSynchron, length)
                                     : GetNewStrMaxValue(iSynchron, type, length);
    return ConvertKeyValueCase(result);
}

QString frmMain::GetNewStrMaxValue(int16_t iSynchron, int16_t iAutoValueType, int16_t iLength) {
    return mdlNewValue::GetNewStrMaxValue(JobKeys(), iSynchron, iAutoValueType, iLength);
}

// Mode 1 upper-cases and mode 2 lower-cases, so "sc-12" becomes "SC-12" under mode 1; any other
// mode keeps the case.
QString frmMain::ConvertKeyValueCase(const QString& value) {
    const int16_t mode = CfgManager().ValInt(QStringLiteral("KeyValueUpperAndLowerCase"));
    if (mode == 1) return rt::UCase(value);
    if (mode == 2) return rt::LCase(value);
    return value;
}

// ------------------------------------------------------------------ look-ups

int frmMain::fillBox(int index, const QString& cnnKey, const QString& sql, const QList<odbc::Parameter>& params, bool keyed) {
    // Each fill opens its own connection from the connection string stored under cnnKey in the
    // add-in's .cfg.
    auto cnn = std::make_shared<odbc::Connection>();
    cnn->Open(Cfg().ValStr(cnnKey), QString(), QString());
    odbc::Command cmd;
    cmd.ActiveConnection = cnn;
    cmd.CommandText = sql;
    cmd.CommandType = odbc::adCmdText;
    for (const auto& p : params) cmd.Append(p);
    odbc::RecordsetPtr rs = cmd.Execute();
    if (!rs) rt::Raise(odbc::errOdbc, QStringLiteral("The statement returned no rows"), QStringLiteral("ODBC"));

    // Value, rows and columns are all cleared, so a refill never keeps an earlier selection or
    // column layout.
    ui::SSDBCombo& box = *SSDBCombo1.value(index);
    box.SetValue(rt::Variant());
    box.RemoveAll();
    box.RemoveColumns();
    const double width = box.width() * 15.0;
    for (int i = 0; i < rs->FieldCount(); ++i) {
        box.AddColumn(rs->FieldAt(i).Name);
        // A keyed query has a hidden key in column 0 and the shown text in column 1; an unkeyed
        // one uses column 0 for both.
        if (keyed) {
            if (i == 0) {
                box.SetColumnVisible(0, false);
                box.List().valueColumn = 0;
            } else if (i == 1) {
                box.List().displayColumn = 1;
                box.SetColumnWidth(1, width);
            }
        } else if (i == 0) {
            box.List().valueColumn = 0;
            box.List().displayColumn = 0;
            box.SetColumnWidth(0, width);
        }
        box.SetColumnCaption(i, rs->FieldAt(i).Name);
    }
    QList<QStringList> rows;
    for (; !rs->EOF_(); rs->MoveNext()) {
        QStringList cells;
        cells.reserve(rs->FieldCount());
        // Null cells become empty strings, so every row has exactly FieldCount texts.
        for (int i = 0; i < rs->FieldCount(); ++i) cells << rt::CStr(rt::Nz(rs->Value(i), QString()));
        rows << cells;
    }
    const int n = static_cast<int>(rows.size());
    box.AddRows(rows);
    rs->Close();
    cnn->Close();
    // The row count lets the callers auto-select a single match or open the list for several.
    return n;
}

void frmMain::FillCompany(const QString& name) {
    try {
        // The name is wrapped in %, so "Acme" matches every customer whose name contains it.
        const int n =
            fillBox(3, QStringLiteral("CnnStrRoreVurIda"),
                    QStringLiteral("SELECT Code, Name, Firma1, Firma2, Plz, Ort, Telefon FROM dbo.Kunden "
                                   "WHERE (Name LIKE ?) ORDER BY Name"),
                    {TextParam(QStringLiteral("@UserCompany"), QStringLiteral("%") + name + QStringLiteral("%"))}, true);
        ui::SSDBCombo* box = SSDBCombo1[3];
        if (n == 1) {
            box->SetValue(box->CellText(0, 0));
            // A single match is selected and at once loads that customer's contacts, as a click
            // would.
            SSDBCombo1_Click(3);
        } else if (n > 1) {
            box->setFocus();
            box->showPopup();
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("FillCompany")); }
}

void frmMain::FillContact(const QString& code) {
    try {
        // The display column joins name and first name with ", " and shows an empty part where
        // either is Null.
        const int n = fillBox(
            4, QStringLiteral("CnnStrRoreVurIda"),
            QStringLiteral("SELECT KAnsprechpCode, ISNULL(Name, '') + ', ' + ISNULL(Vorname, '') AS "
                           "Ansprechpartner, Name, Vorname, Telefon, [E-Mail] "
                           "From dbo.KAnsprechp Where (KundenCode = ?) ORDER BY Name, Vorname"),
            {odbc::Command::CreateParameter(QStringLiteral("@KundenCode"), odbc::adInteger, odbc::adParamInput, 0, code)}, true);
        ui::SSDBCombo* box = SSDBCombo1[4];
        if (n == 1) {
            box->SetValue(box->CellText(0, 0));
        } else if (n > 1) {
            box->setFocus();
            box->showPopup();
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("FillContact")); }
}

void frmMain::FillCombo(int index, const QString& table) {
    try {
        // The table name comes from the window's own fixed list, never from input.
        fillBox(index, QStringLiteral("CnnStrKivrano"),
                QStringLiteral("SELECT * From dbo.") + table + QStringLiteral(" ORDER BY Name"), {}, false);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("FillCombo")); }
}

void frmMain::FillModul() {
    try {
        const int n = fillBox(6, QStringLiteral("CnnStrKivrano"),
                              QStringLiteral("SELECT Distinct Modul From dbo.Modul ORDER BY Modul"), {}, false);
        // A single module is selected but its post processors are not loaded; that happens only
        // when the module box is clicked.
        if (n == 1) SSDBCombo1[6]->SetValue(SSDBCombo1[6]->CellText(0, 0));
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("FillModul")); }
}

void frmMain::FillPostProcessor(const QString& modul) {
    try {
        // The shown text is the post processor name followed by its PPID, so two post processors
        // of the same name stay distinct.
        const int n = fillBox(7, QStringLiteral("CnnStrKivrano"),
                              QStringLiteral("SELECT PPID, (PostProcessor + ' ' + cast(PPID AS varchar(10))) as Name, "
                                             "PostProcessor, Description, Producer From dbo.Modul Where (Modul = ?) "
                                             "ORDER BY PostProcessor"),
                              {TextParam(QStringLiteral("@Modul"), modul)}, true);
        ui::SSDBCombo* box = SSDBCombo1[7];
        if (n == 1) {
            box->SetValue(box->CellText(0, 0));
        } else if (n > 1) {
            box->setFocus();
            box->showPopup();
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("FillPostProcessor")); }
}

void frmMain::SetComboBookmark(ui::SSDBCombo& box) {
    try {
        // Nothing is done for an empty box or a value not in its list; errors are ignored because
        // this only aligns the current row.
        if (box.Rows() == 0 || !box.IsItemInList()) return;
        const QString text = box.Value();
        if (text.isEmpty()) return;
        for (int r = 0; r < box.Rows(); ++r) {
            // The first row whose column 0 matches the value becomes current, so cell() and save
            // read that row.
            if (rt::TextEqual(box.CellText(r, 0), text)) {
                box.SetRow(r);
                return;
            }
        }
    } catch (const std::exception&) {}
}

// ------------------------------------------------------------------ handlers

void frmMain::Command1_Click(int index) {
    if (index == 0) {
        try {
            Text1[0]->SetText(GetNewStrValue(Text1[0]->Text(), 0));
        } catch (const std::exception& e) {
            // The number stays as it was.
            lib::ShowTrappedError(e, QStringLiteral("Command1_Click"));
        }
    } else if (index == 2) {
        FillCompany(Text1[2]->Text());
    }
}

void frmMain::Text1_KeyDown(int index, int keyCode, int) {
    if (index == 2 && keyCode == 13) Command1_Click(2);
}

QString frmMain::cell(ui::SSDBCombo* box, int col) {
    const int row = box->Row();
    // With no current row every column reads as empty.
    return row < 0 ? QString() : box->CellText(row, col);
}

void frmMain::SSDBCombo1_Click(int index) {
    // Only the customer and module boxes chain to another look-up; clicks on other boxes do
    // nothing.
    if (index != 3 && index != 6) return;
    try {
        SetMousePointer(11);
        if (index == 3)
            FillContact(QString::number(static_cast<long long>(rt::Val(cell(SSDBCombo1[3], 0)))));
        else
            FillPostProcessor(cell(SSDBCombo1[6], 0));
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("SSDBCombo1_Click")); }
    // Outside the try, so the pointer is reset even when the look-up failed.
    SetMousePointer(0);
}

void frmMain::CancelButton_Click() {
    try {
        Unload();
    } catch (const std::exception&) {}
}

void frmMain::mark(int label, bool ok) { Label1[label]->SetForeColor(ok ? Frame1[0]->ForeColor() : ui::RGB(255, 0, 0)); }

bool frmMain::checkCase(const QString& c) {
    if (rt::Trim(c).isEmpty()) return false;
    dao::DatabasePtr db = dao::DBEngine().OpenDatabase(mdlProperties::GetDbNameCurrent());
    dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("SELECT Count(*) FROM DATA WHERE Filename = ? OR ProgramNumber = ?"),
                                             dao::Params{c, c}, dao::dbOpenForwardOnly);
    // The number is free only when a count row comes back and is 0; a blank number is never free.
    const bool free = !rs->EOF_() && rs->Fields(0).Value().ToLong() == 0;
    rs->Close();
    db->Close();
    return free;
}

bool frmMain::newContactStep() {
    ui::SSDBCombo& box = *SSDBCombo1[4];
    const QString t = rt::Trim(box.currentText());
    if (t.isEmpty() || box.IsItemInList()) return true;
    // The typed text is read as "name, first name, phone, e-mail"; four extra commas ensure p has
    // enough parts. For "X, Y, 123" the box's columns 2 to 5 give the lines "Name = X", "Vorname =
    // Y", "Telefon = 123" and an empty E-Mail.
    QStringList p = (t + QStringLiteral(",,,,")).split(QLatin1Char(','));
    QStringList lines;
    for (int i = 2; i < box.Cols(); ++i) {
        p[i - 2] = rt::Trim(p[i - 2]);
        lines << box.ColumnCaption(i) + QStringLiteral(" = ") + p[i - 2];
    }
    const int answer = rt::MsgBox(lines.join(QStringLiteral("\r\n")), rt::vbYesNo | rt::vbQuestion, box.ColumnCaption(1));
    if (answer != rt::vbYes) return false;
    const QString key = GetGuidString();
    // A new GUID keys the added row so it can be selected like a loaded contact; nothing is
    // written to the contact table here.
    box.AddRow({key, p[0] + QLatin1Char(',') + p[1], p[0], p[1], p[2], p[3]});
    box.SetValue(key);
    SetComboBookmark(box);
    return true;
}

bool frmMain::runChecks() {
    // Every check runs even after one fails, so all wrong fields are marked at once.
    bool all = true;
    auto check = [&](int label, bool ok) {
        mark(label, ok);
        all = all && ok;
    };
    auto listed = [&](int i) { return SSDBCombo1[i]->Rows() > 0 && SSDBCombo1[i]->IsItemInList(); };
    auto emptyOrListed = [&](int i) { return SSDBCombo1[i]->currentText().isEmpty() || SSDBCombo1[i]->IsItemInList(); };
    check(0, checkCase(Text1[0]->Text()));
    check(1, !rt::Trim(Text1[1]->Text()).isEmpty());
    check(3, listed(3));
    // A confirmed new contact is added before the contact check, so it counts as listed; a
    // declined one fails the check.
    newContactStep();
    check(4, listed(4));
    // The bookmark is set before each check so the typed choice becomes the row cell() reads in
    // save.
    SetComboBookmark(*SSDBCombo1[5]);
    check(5, listed(5));
    check(6, listed(6));
    check(7, listed(7));
    SetComboBookmark(*SSDBCombo1[10]);
    check(10, listed(10));
    SetComboBookmark(*SSDBCombo1[11]);
    // Marbrin and DNC may stay empty; anything typed must still be in the list.
    check(11, emptyOrListed(11));
    SetComboBookmark(*SSDBCombo1[14]);
    check(14, emptyOrListed(14));
    check(15, !rt::Trim(Text1[15]->Text()).isEmpty());
    return all;
}

void frmMain::save() {
    const QString c = Text1[0]->Text();
    const QString user = Text1[1]->Text();
    // Old bookings of the number go in the same transaction as the new row:
    // committed only once the row is stored, rolled back when it is not.
    auto cnn = std::make_shared<odbc::Connection>();
    cnn->Open(Cfg().ValStr(QStringLiteral("CnnStrKivrano")), QString(), QString());
    cnn->BeginTrans();
    bool stored = false;
    try {
        odbc::Command del;
        del.ActiveConnection = cnn;
        del.CommandText = QStringLiteral("Delete dbo.TimeTable WHERE ([Filename] = ?)");
        del.Append(TextParam(QStringLiteral("@Filename"), c));
        del.Execute();

        // The first Update stores the row with the number in its key columns and marks it stored;
        // the three extra columns hold the number only until they are cleared after MoveLast.
        com::Call(grid_, QStringLiteral("AddNew"));
        PutColumn(grid_, QStringLiteral("Filename"), c);
        PutColumn(grid_, QStringLiteral("ProgramNumber"), c);
        PutColumn(grid_, QStringLiteral("DataType"), rt::Variant::Integer(0));
        PutColumn(grid_, QStringLiteral("Machine"), Cfg().ValStr(QStringLiteral("Machine")));
        for (const char* col : {"Text01", "ElecRefFilename", "NestComment"}) PutColumn(grid_, QString::fromLatin1(col), c);
        com::Call(grid_, QStringLiteral("Update"));
        stored = true;
        com::Call(grid_, QStringLiteral("MoveLast"));
        for (const char* col : {"Text01", "ElecRefFilename", "NestComment"})
            PutColumn(grid_, QString::fromLatin1(col), QString());
        com::Call(grid_, QStringLiteral("Update"));

        PutColumn(grid_, QStringLiteral("Author"), user);
        PutColumn(grid_, QStringLiteral("CreateDate"), QDateTime::currentDateTime());
        PutColumn(grid_, QStringLiteral("Programmer"), user);
        PutColumn(grid_, QStringLiteral("LastEditDate"), QDateTime::currentDateTime());
        PutColumn(grid_, QStringLiteral("DataArchive"), rt::Variant::Integer(0));
        PutColumn(grid_, QStringLiteral("Released"), rt::Variant::Integer(0));
        const char* customer[] = {"Adresstext", "ElecDepth", "ElecDimension", "ElecHoldername", "ElecFamily", "ElecId"};
        // Customer columns 1 to 6 (Name, Firma1, Firma2, Plz, Ort, Telefon) go to these six grid
        // columns in order.
        for (int i = 0; i < 6; ++i) PutColumn(grid_, QString::fromLatin1(customer[i]), cell(SSDBCombo1[3], i + 1));
        const char* contact[] = {"Name", "Text01", "Text02", "Text03", "Text06"};
        // Contact columns 1 to 5 (the joined name, Name, Vorname, Telefon, E-Mail) go to these
        // five grid columns in order.
        for (int i = 0; i < 5; ++i) PutColumn(grid_, QString::fromLatin1(contact[i]), cell(SSDBCombo1[4], i + 1));
        PutColumn(grid_, QStringLiteral("DrawingNumber"), cell(SSDBCombo1[5], 0));
        PutColumn(grid_, QStringLiteral("Material"), cell(SSDBCombo1[6], 0));
        // From the post processor box: column 0 is PPID, 2 the name, 3 the description, 4 the
        // producer.
        PutColumn(grid_, QStringLiteral("Integer01"), cell(SSDBCombo1[7], 0));
        PutColumn(grid_, QStringLiteral("MaterialFormat"), cell(SSDBCombo1[7], 2));
        PutColumn(grid_, QStringLiteral("Text07"), cell(SSDBCombo1[7], 3));
        PutColumn(grid_, QStringLiteral("Text08"), cell(SSDBCombo1[7], 4));
        PutColumn(grid_, QStringLiteral("OrderNumber"), cell(SSDBCombo1[10], 0));
        if (SSDBCombo1[11]->IsItemInList()) PutColumn(grid_, QStringLiteral("PartNumber"), cell(SSDBCombo1[11], 0));
        if (SSDBCombo1[14]->IsItemInList()) PutColumn(grid_, QStringLiteral("ElecMeasuredata"), cell(SSDBCombo1[14], 0));
        PutColumn(grid_, QStringLiteral("DataComment"), Text1[15]->Text());
        PutColumn(grid_, QStringLiteral("Memo01"), LogLine(u'>', user));
        com::Call(grid_, QStringLiteral("Update"));
        // The deletion of old bookings is committed only after the last grid Update succeeded.
        cnn->CommitTrans();
    } catch (...) {
        try {
            if (cnn->InTransaction()) cnn->RollbackTrans();
        } catch (const std::exception&) {}
        try {
            if (com::HasMember(grid_, QStringLiteral("CancelUpdate"))) com::Call(grid_, QStringLiteral("CancelUpdate"));
            // A row already stored is deleted from DATA by its Filename and the grid refreshed, so
            // the failure leaves no partly written case.
            if (stored) {
                // No half-written case: the row stored so far goes again.
                dao::DatabasePtr db = dao::DBEngine().OpenDatabase(mdlProperties::GetDbNameCurrent());
                db->Execute(QStringLiteral("DELETE FROM DATA WHERE Filename = ?"), dao::Params{c});
                db->Close();
                if (com::HasMember(grid_, QStringLiteral("Refresh"))) com::Call(grid_, QStringLiteral("Refresh"));
            }
        } catch (const std::exception&) {}
        // The error is passed on to OKButton_Click, which shows it; the window stays open.
        throw;
    }
    // RetVal 1 reaches CmdRun only after a complete save.
    RetVal = 1;
    Unload();
}

void frmMain::OKButton_Click() {
    try {
        if (!runChecks()) return;
        // Without a host grid nothing is stored and the window stays open, even when every check
        // passed.
        if (!HasGrid(grid_)) return;
        save();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("OKButton_Click")); }
}

} // namespace Kivrano
