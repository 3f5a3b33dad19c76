/*
 * Creates a new job record in the host's data grid from an ERP order. The Erp button opens the
 * coupling window modally. The A-file and P-file paths it returns resolve the references listed in
 * the [ErpData] section of the settings file, and the resolved values fill the mapping grid and
 * the window's own fields. OK checks that both files exist and that the program number and file
 * name are new. It then adds the row through COM calls on the host grid, copies the remaining
 * mapped values into it, and finally logs, renames or deletes the P-file according to the
 * [ErpExchange] options; a failure after the row was stored deletes that row again.
 */
#include "addins/erpexchange/frmMain.h"

#include <QLineEdit>

#include "addins/erpexchange/frmKestrova.h"
#include "lib/DataControl.h"
#include "lib/IFace.h"
#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/mdlForm.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlNewValue.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPropertiesAddIn.h"
#include "lib/mdlPublic.h"
#include "lib/mdlSSDataWidgets.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Dao.h"
#include "platform/fs/Platform.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DropDown.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Twips.h"

namespace Bellek {

namespace {

// Section names in the settings file: ErpData maps host grid columns to literal values or file
// references, and ErpExchange holds the options MoveFiles reads.
const QString kErpData = QStringLiteral("ErpData");
const QString kErpExchange = QStringLiteral("ErpExchange");

// Sets position and size in one call, in the same scale units the form uses for all its controls.
template <class W>
void place(W* w, double left, double top, double width, double height) {
    w->SetLeft(left);
    w->SetTop(top);
    w->SetWidth(width);
    w->SetHeight(height);
}

// Case-insensitive prefix test, so an [ErpData] value written as "a-file/..." still counts as a
// reference.
bool startsWithText(const QString& text, const QString& prefix) { return text.startsWith(prefix, Qt::CaseInsensitive); }

// The record's own fields, which the window has checked or the user chose:
// an ERP row of the same name never overwrites them.
bool isWindowField(const QString& name) {
    for (const char* n : {"Filename", "Programnumber", "DataType", "Machine", "Machineset"})
        if (rt::TextEqual(name, QLatin1String(n))) return true;
    return false;
}

} // namespace

// Window position, checkbox state, grid layout and the ERP sections are all read from and written
// to this one file.
QString SettingsFile() { return mdlProperties::GetIniFile(); }

// Reads a value out of the A-file or P-file as an ini file. The reference has the form
// prefix/section/key, optionally followed by /separator; parts[0] only chose the file and is not
// read. With a separator, only the text after its first case-insensitive occurrence is returned:
// "P-File/Head/Order/:" with Order=K:4711 gives "4711", and K:47:11 gives "47:11". An empty path,
// a wrong part count, an empty separator or one not found give an empty string.
QString ResolveReference(const QString& file, const QString& reference) {
    if (file.isEmpty()) return {};
    const QStringList parts = reference.split(QLatin1Char('/'));
    if (parts.size() != 3 && parts.size() != 4) return {};
    const QString value = mdlIniFile::ReadIni(file, parts[1], parts[2]);
    if (parts.size() == 3) return value;
    const QString& sep = parts[3];
    if (sep.isEmpty()) return {};
    const qsizetype at = value.indexOf(sep, 0, Qt::CaseInsensitive);
    return at < 0 ? QString() : value.mid(at + sep.size());
}

// Replaces the A-file's extension with .log: "C:\X\4711.000" gives "C:\X\4711.log".
QString ExchangeLogPath(const QString& aFile) {
    const qsizetype sep = std::max(aFile.lastIndexOf(QLatin1Char('\\')), aFile.lastIndexOf(QLatin1Char('/')));
    const qsizetype dot = aFile.lastIndexOf(QLatin1Char('.'));
    // A dot at or before the last separator belongs to a folder (or neither exists), so .log is
    // appended: "C:\a.b\file" gives "C:\a.b\file.log".
    if (dot <= sep) return aFile + QStringLiteral(".log");
    return aFile.left(dot) + QStringLiteral(".log");
}

frmMain::frmMain() : ui::Form(QStringLiteral("frmMain")) { buildControls(); }

frmMain::~frmMain() = default;

// Builds all controls in code. Frame1[1] holds the two text rows and three combo rows, Frame1[2]
// the ERP grid, and Frame1[3] the button bar.
void frmMain::buildControls() {
    SetCaption(QStringLiteral("SAP - Kopplung"));
    for (int i = 1; i <= 3; ++i) Frame1[i] = new ui::Frame(this, QStringLiteral("Frame1"), i);
    Frame1[1]->SetHeight(1875);
    Frame1[2]->SetHeight(2415);
    Frame1[3]->SetHeight(435);
    // Rows are 360 apart from 60: Text1[0] at top 60, Text1[1] at 420.
    for (int i = 0; i < 2; ++i) {
        Command1[i] = new ui::CommandButton(Frame1[1], QStringLiteral("Command1"), i);
        Text1[i] = new ui::TextBox(Frame1[1], QStringLiteral("Text1"), i);
        place(Command1[i], 60, 60 + i * 360, 1515, 315);
        place(Text1[i], 1620, 60 + i * 360, 4395, 315);
        // textEdited fires only on user input, not on programmatic QLineEdit::setText, so
        // Text1_Change reacts to typing.
        if (auto* e = qobject_cast<QLineEdit*>(Text1[i]->Editor()))
            QObject::connect(e, &QLineEdit::textEdited, this, [this, i] { mdlNewRecord::Text1_Change(fields_, i); });
        QObject::connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }
    // Combo rows continue the same spacing by their own index: SSDBCombo1[2] at 780, [3] at 1140,
    // [4] at 1500. Labels sit 45 lower to line up with the combo text.
    for (int i = 2; i <= 4; ++i) {
        Label1[i] = new ui::Label(Frame1[1], QStringLiteral("Label1"), i);
        SSDBCombo1[i] = new ui::SSDBCombo(Frame1[1], QStringLiteral("SSDBCombo1"), i);
        place(Label1[i], 60, 60 + i * 360 + 45, 1515, 255);
        place(SSDBCombo1[i], 1620, 60 + i * 360, 4395, 315);
    }
    // Data1[3] and Data1[4] feed the Machine and Machineset lists in Form_Load; DataCheck also
    // queries the database of Data1[3].
    for (int i = 3; i <= 4; ++i) Data1[i] = new DataControl(this, QStringLiteral("Data1"), i);

    SSDBGrid2 = new ui::SSDBGrid(Frame1[2], QStringLiteral("SSDBGrid2"));

    const struct {
        int index;
        const char* caption;
        double left;
    } buttons[] = {{2, "Erp", 60}, {1, "Abbrechen", 2940}, {0, "OK", 4500}};
    for (const auto& b : buttons) {
        Command3[b.index] = new ui::CommandButton(Frame1[3], QStringLiteral("Command3"), b.index);
        Command3[b.index]->SetCaption(QString::fromUtf8(b.caption));
        place(Command3[b.index], b.left, 60, 1515, 315);
        QObject::connect(Command3[b.index], &QPushButton::clicked, this, [this, i = b.index] { Command3_Click(i); });
    }
    // Enter triggers OK and Escape triggers Abbrechen.
    Command3[0]->SetDefault(true);
    Command3[1]->SetCancel(true);
    Check3 = new ui::CheckBox(Frame1[3], QStringLiteral("Check3"));
    place(Check3, 1800, 90, 855, 255);
    Check3->setToolTip(QStringLiteral("Kopplung beim Start öffnen"));
    StatusBar1 = new ui::StatusBar(this, QStringLiteral("StatusBar1"));
    StatusBar1->AddPanel();
    StatusBar1->SetHeight(315);

    // fields_ hands these controls to the shared mdlNewRecord routines, which read and write them
    // and put messages in the status bar.
    fields_.programNumber = Text1[0];
    fields_.fileName = Text1[1];
    fields_.dataType = SSDBCombo1[2];
    fields_.machine = SSDBCombo1[3];
    fields_.machineSet = SSDBCombo1[4];
    fields_.statusBar = StatusBar1;

    // Tab order follows the layout top to bottom, then the button bar from left to right.
    QWidget* order[] = {Command1[0],   Text1[0]->Editor(), Command1[1], Text1[1]->Editor(), SSDBCombo1[2],
                        SSDBCombo1[3], SSDBCombo1[4],      SSDBGrid2,   Command3[2],        Check3,
                        Command3[1],   Command3[0]};
    for (size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    resize(ui::TwipsToPixels(7455), ui::TwipsToPixels(5235));
}

// Must be called from inside a catch block: the bare throw rethrows the active exception so that
// it is reported under the given procedure name.
void frmMain::showError(const QString& procedure) {
    try {
        throw;
    } catch (const std::exception& e) { lib::ShowTrappedError(e, procedure); }
}

// ---- load and unload ------------------------------------------------------------

void frmMain::Form_Load() {
    // Order matters: data controls are initialised before their record sources are bound, resStrs_
    // is loaded before the data type combo needs its texts, and the grid columns exist before
    // their saved layout is applied and rows are added.
    try {
        // grid_ is the host's data grid as a COM object; captions, the new row and refreshes all
        // go through it, and Form_Unload releases it.
        grid_ = addin::AddInState().SSDBGrid;
        const QString hostIni = mdlProperties::GetHostIniFile();
        fields_.hostIniFile = hostIni;
        fields_.values = mdlNewRecord::ReadMarbrin(hostIni);
        clsFso& fso = mdlProperties::GetFso();
        // Only the host's own country: a missing file leaves the texts empty.
        resStrs_.Load(mdlProperties::GetAppPath() + QStringLiteral("\\ResStr\\") + fso.GetBaseName(hostIni) + QLatin1Char('.') +
                      fields_.values.countryCode);
        // Both data controls open read-only snapshots, which is enough for the lists and the count
        // queries.
        for (int i = 3; i <= 4; ++i) mdlNewRecord::DataControlInit(*Data1[i], dao::dbOpenSnapshot, fields_);
        mdlNewRecord::DataTypeComboFill(*SSDBCombo1[2], resStrs_, fields_.values.electrode);
        Data1[3]->SetRecordSource(QStringLiteral("select Distinct [Machine] from machine order by [Machine] ASC"));
        Data1[3]->BindList(*SSDBCombo1[3], QStringLiteral("Machine"));
        Data1[3]->Refresh();
        Data1[4]->SetRecordSource(QStringLiteral("select Distinct [Machineset] from data order by [Machineset] ASC"));
        Data1[4]->BindList(*SSDBCombo1[4], QStringLiteral("Machineset"));
        Data1[4]->Refresh();
        mdlNewRecord::DataPreset(fields_, grid_);
        mdlForm::LoadFormPosition(*this, SettingsFile());
        ErpGridInit();
        GridLayoutLoad();
        ErpGridFill();
        // Without a host grid, the buttons and labels keep empty captions.
        if (grid_.IsObject()) {
            auto caption = [&](const char* column) {
                const rt::Variant col = com::Get(grid_, QStringLiteral("Columns"), {QString::fromLatin1(column)});
                return com::Get(col, QStringLiteral("Caption")).ToString();
            };
            Command1[0]->SetCaption(caption("Programnumber"));
            Command1[1]->SetCaption(caption("Filename"));
            Label1[2]->SetCaption(caption("DataType"));
            Label1[3]->SetCaption(caption("Machine"));
            Label1[4]->SetCaption(caption("MachineSet"));
        }
        // Any nonzero stored value counts as checked; with the box checked, the coupling window
        // opens at once while the form loads.
        Check3->SetValue(rt::Val(mdlIniFile::ReadIni(SettingsFile(), Name(), QStringLiteral("Check3.Value"))) != 0 ? 1 : 0);
        if (Check3->Value() != 0) Command3_Click(2);
    } catch (...) { showError(QStringLiteral("Form_Load")); }
}

void frmMain::Form_Activate() { mdlNewRecord::Form_Activate(fields_); }

// Drops the host grid reference and the resource texts, then stores the checkbox, the grid layout
// and the window position in the settings file.
void frmMain::Form_Unload(int&) {
    try {
        grid_ = rt::Variant();
        resStrs_ = clsResStrs();
        const QString ini = SettingsFile();
        mdlIniFile::WriteIni(ini, Name(), QStringLiteral("Check3.Value"), QString::number(Check3->Value()));
        GridLayoutSave();
        mdlForm::SaveFormPosition(*this, ini, mdlForm::PlacementStore::AddInSettings);
    } catch (...) { showError(QStringLiteral("Form_Unload")); }
}

// Stacks Frame1[1] at the top, Frame1[3] just above the status bar, and Frame1[2] filling the gap
// between. Any error is swallowed, leaving the previous layout.
void frmMain::Form_Resize() {
    try {
        const double innerW = ScaleWidth();
        const double innerH = ScaleHeight();
        double top = 0;
        for (int i = 1; i <= 2; ++i) {
            if (!Frame1[i]->isVisibleTo(this)) continue;
            Frame1[i]->SetTop(top);
            Frame1[i]->SetLeft(0);
            Frame1[i]->SetWidth(innerW);
            // Only Frame1[1]'s height advances top; Frame1[2] takes its height from the gap to
            // bottom further down.
            if (i < 2) top += Frame1[i]->Height();
        }
        double bottom = innerH - StatusBar1->Height();
        if (Frame1[3]->isVisibleTo(this)) {
            bottom -= Frame1[3]->Height();
            Frame1[3]->SetTop(bottom);
            Frame1[3]->SetLeft(0);
            Frame1[3]->SetWidth(innerW);
        }
        StatusBar1->SetTop(innerH - StatusBar1->Height());
        StatusBar1->SetLeft(0);
        StatusBar1->SetWidth(innerW);
        if (Frame1[2]->isVisibleTo(this)) {
            // abs keeps the height positive when the window is shorter than the fixed frames; the
            // minimum height set at the end stops further shrinking.
            Frame1[2]->SetHeight(std::abs(bottom - top));
            place(SSDBGrid2, 0, 0, Frame1[2]->Width(), Frame1[2]->Height());
        }
        const double left = Text1[0]->Left();
        // Editors stretch so their right margin equals Command1's left margin. With innerW 7335,
        // left 1620 and Command1 at 60, w is 5655 and the right edge lands at 7275, 60 from the
        // border. A width that is not positive is not applied.
        const double w = innerW - (Command1[0]->Left() + left);
        for (ui::Control* c :
             std::initializer_list<ui::Control*>{Text1[0], Text1[1], SSDBCombo1[2], SSDBCombo1[3], SSDBCombo1[4]}) {
            c->SetLeft(left);
            if (w > 0) c->SetWidth(w);
        }
        // OK and Abbrechen keep their distance from the right edge.
        Command3[0]->SetLeft(std::max(4500.0, innerW - 60 - Command3[0]->Width()));
        // Abbrechen sits 45 left of OK. The max keeps OK from moving left of 4500, so a narrow
        // window leaves both buttons at their built positions 4500 and 2940, clear of Check3.
        Command3[1]->SetLeft(Command3[0]->Left() - 45 - Command3[1]->Width());
        // When the frames overlap, the minimum height becomes the non-client height plus the top
        // frame plus the button bar and status bar, converted to pixels.
        if (bottom - top < 0) setMinimumHeight(ui::TwipsToPixels(Height() - innerH + top + (innerH - bottom)));
    } catch (...) {}
}

// ---- buttons ---------------------------------------------------------------------

void frmMain::Command1_Click(int Index) {
    try {
        mdlNewRecord::Command1_Click(fields_, Index);
    } catch (...) { showError(QStringLiteral("Command1_Click")); }
}

// With 0 (OK), the window closes with RetVal set only if DataAdd stored the job. With 2, if the
// coupling window is cancelled, the previously chosen files and grid values stay as they were.
void frmMain::Command3_Click(int Index) {
    switch (Index) {
    case 0:
        if (DataAdd()) {
            RetVal = true;
            Unload();
        }
        break;
    case 1: Unload(); break;
    case 2: {
        frmKestrova coupling;
        coupling.ShowModal(this);
        if (coupling.RetVal) {
            AFile = coupling.AFile;
            PFile = coupling.PFile;
            // The new paths resolve every reference row of the ERP grid again and refill the
            // window's fields.
            ErpGridValuesLoad();
        }
        break;
    }
    default: break;
    }
}

// Delegates to mdlNewValue with the host database name, its options and the host ini file.
QString frmMain::GetNewStrMaxValue(int iSynchron, int iAutoValueType, int iLength) {
    return mdlNewValue::GetNewStrMaxValue({fields_.values.dbName, fields_.values.options, fields_.hostIniFile}, iSynchron,
                                          iAutoValueType, iLength);
}

// ---- ERP data grid -----------------------------------------------------------------

void frmMain::ErpGridInit() {
    // RedrawOff suspends painting until it goes out of scope at the end of the method.
    ui::RedrawOff off(*SSDBGrid2);
    SSDBGrid2->Columns().RemoveAll();
    const char* names[][2] = {{"Name", "Name"}, {"Ini", "Ini"}, {"Caption", "Feld"}, {"Value", "Wert"}};
    for (int i = 0; i < 4; ++i) {
        ui::Column& c = SSDBGrid2->Columns().Add();
        c.SetName(QString::fromLatin1(names[i][0]));
        c.SetCaption(QString::fromLatin1(names[i][1]));
        // Name and Ini are hidden helper columns; only Caption and Value are shown.
        c.SetVisible(i >= 2);
    }
    // Caption is locked, which leaves Value as the one column the user can edit.
    SSDBGrid2->Columns().Item(2).SetLocked(true);
    SSDBGrid2->Columns().Item(2).SetWidth(2400);
    SSDBGrid2->Columns().Item(3).SetWidth(4560);
}

void frmMain::GridLayoutLoad() {
    mdlSSDataWidgets::SSDBGridLayoutLoad(*SSDBGrid2, mdlSSDataWidgets::AddInLayout(*SSDBGrid2, SettingsFile()));
}

void frmMain::GridLayoutSave() {
    mdlSSDataWidgets::SSDBGridLayoutSave(*SSDBGrid2, mdlSSDataWidgets::AddInLayout(*SSDBGrid2, SettingsFile()));
}

// Turns each key=value line of [ErpData] into one tab-separated row. The key is a host grid column
// name. A value starting with A-File or P-File is a reference kept in the hidden Ini column, with
// Value empty until a coupling resolves it; any other value is a literal shown in Value.
// "Machine=A-File/Head/Machine" gives the row Machine, A-File/Head/Machine, caption, empty.
void frmMain::ErpGridFill() {
    QStringList lines;
    try {
        lines = mdlIniFile::ReadIniSection(SettingsFile(), kErpData);
    } catch (...) {}
    try {
        SSDBGrid2->RemoveAll();
        SSDBGrid2->SetFieldSeparator(QStringLiteral("\t"));
    } catch (...) {}
    for (const QString& line : lines) {
        try {
            if (line.isEmpty()) continue;
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0) continue;
            // Only the key is trimmed, so spaces after = stay in the value: "Machine= A-File/..."
            // does not start with A-File and is taken as a literal.
            const QString key = line.left(eq).trimmed();
            const QString value = line.mid(eq + 1);
            // A key that names no column of the host grid has no caption and
            // no column to go to: it is dropped here.
            const rt::Variant col = com::Get(grid_, QStringLiteral("Columns"), {key});
            const QString caption = com::Get(col, QStringLiteral("Caption")).ToString();
            const bool ref = startsWithText(value, QStringLiteral("A-File")) || startsWithText(value, QStringLiteral("P-File"));
            SSDBGrid2->AddItem(
                QStringList{key, ref ? value : QString(), caption, ref ? QString() : value}.join(QLatin1Char('\t')));
        } catch (...) {}
    }
}

// Resolves each reference row against the current AFile or PFile, commits it, and copies the Value
// of rows named after the window's fields into those controls, literal rows included. An
// unresolved reference leaves Value empty, and that empty text then overwrites the matching
// control.
void frmMain::ErpGridValuesLoad() {
    ui::RedrawOff off(*SSDBGrid2);
    // SetRow walks through every row, so the current row is remembered here and restored at the
    // end if still in range.
    const int current = SSDBGrid2->Row();
    ui::GridColumns& cols = SSDBGrid2->Columns();
    for (int r = 0; r < SSDBGrid2->Rows(); ++r) {
        try {
            SSDBGrid2->SetRow(r);
            const QString ini = cols.Item(QStringLiteral("Ini")).Text();
            if (startsWithText(ini, QStringLiteral("A-File")))
                cols.Item(QStringLiteral("Value")).SetValue(ResolveReference(AFile, ini));
            else if (startsWithText(ini, QStringLiteral("P-File")))
                cols.Item(QStringLiteral("Value")).SetValue(ResolveReference(PFile, ini));
            // Update commits the edited Value before the next SetRow moves on.
            SSDBGrid2->Update();
            const QString name = cols.Item(QStringLiteral("Name")).Text();
            const QString value = cols.Item(QStringLiteral("Value")).Text();
            if (rt::TextEqual(name, QStringLiteral("Programnumber")))
                Text1[0]->SetText(value);
            else if (rt::TextEqual(name, QStringLiteral("Filename")))
                Text1[1]->SetText(value);
            else if (rt::TextEqual(name, QStringLiteral("DataType")))
                SSDBCombo1[2]->SetValue(value);
            else if (rt::TextEqual(name, QStringLiteral("Machine")))
                SSDBCombo1[3]->SetText(value);
            else if (rt::TextEqual(name, QStringLiteral("Machineset")))
                SSDBCombo1[4]->SetText(value);
        } catch (...) {}
    }
    try {
        if (current >= 0 && current < SSDBGrid2->Rows()) SSDBGrid2->SetRow(current);
    } catch (...) {}
}

// ---- the record ----------------------------------------------------------------------

bool frmMain::fail(const QString& key, const QString& caption, const QString& arg, QWidget* focus, ui::TextBox* select) {
    // Reports one validation failure: it beeps, shows a status text built from the message key,
    // field caption and offending value, and focuses the field. For a text box it also selects all
    // the text so typing replaces it. Returns false so checks can return its result directly.
    rt::CurrentPrompter().Beep();
    mdlNewRecord::StatusBarText(fields_, resStrs_.Msg(key, caption, arg));
    focus->setFocus();
    if (select) {
        select->SetSelStart(0);
        select->SetSelLength(static_cast<int>(select->Text().size()));
    }
    return false;
}

// Checks in a fixed order and reports only the first problem: program number missing or already in
// the data table, file name missing or taken, no machine chosen. DataType and Machineset are not
// checked.
bool frmMain::DataCheck() {
    dao::Database& db = Data1[3]->Database();
    // The column name is put into the SQL text, and the value is bound as a parameter.
    auto exists = [&](const char* column, const QString& value) {
        return mdlNewRecord::RecordCount(db,
                                         QStringLiteral("SELECT Count(*) FROM data WHERE [%1] = ?").arg(QLatin1String(column)),
                                         {value}, fields_.values.options) > 0;
    };
    const QString missing = QStringLiteral("MSG(VarValMissing)"), taken = QStringLiteral("MSG(VarValExists)");
    const QString number = Text1[0]->Text();
    if (number.isEmpty()) return fail(missing, Command1[0]->Caption(), {}, Text1[0]->Editor(), nullptr);
    if (exists("ProgramNumber", number)) return fail(taken, Command1[0]->Caption(), number, Text1[0]->Editor(), Text1[0]);
    const QString file = Text1[1]->Text();
    if (file.isEmpty()) return fail(missing, Command1[1]->Caption(), {}, Text1[1]->Editor(), nullptr);
    if (exists("Filename", file)) return fail(taken, Command1[1]->Caption(), file, Text1[1]->Editor(), Text1[1]);
    if (SSDBCombo1[3]->Value().isEmpty()) return fail(missing, Label1[3]->Caption(), {}, SSDBCombo1[3], nullptr);
    return true;
}

// Undoes a stored job: cancels any pending grid edit, deletes by file name through a separate
// database connection, then refreshes the host's data control, or else the grid, so the row leaves
// the view. Errors from the delete reach the caller.
void frmMain::removeNewJob(const QString& fileName) {
    try {
        com::Call(grid_, QStringLiteral("CancelUpdate"));
    } catch (...) {}
    auto db = dao::DBEngine().OpenDatabase(fields_.values.dbName);
    db->Execute(QStringLiteral("DELETE FROM DATA WHERE Filename = ?"), {fileName});
    db->Close();
    const rt::Variant data = addin::AddInState().Data;
    if (data.IsObject())
        com::Call(data, QStringLiteral("Refresh"));
    else if (grid_.IsObject())
        com::Call(grid_, QStringLiteral("Refresh"));
}

bool frmMain::DataAdd() {
    // saved turns true right after the first Update, once the row is stored; from then on a
    // failure must delete the row rather than cancel the edit.
    bool saved = false;
    QString newFile;
    try {
        // Case conversion comes first, so the uniqueness checks and the stored values use the same
        // converted text.
        Text1[0]->SetText(mdlPublic::ConvertKeyValueCase(Text1[0]->Text(), fields_.hostIniFile));
        Text1[1]->SetText(mdlPublic::ConvertKeyValueCase(Text1[1]->Text(), fields_.hostIniFile));
        clsFso& fso = mdlProperties::GetFso();
        // Both exchange files must still exist; a missing one only puts its path in the status bar
        // and keeps the window open.
        if (AFile.isEmpty() || !fso.FileExists(AFile)) {
            rt::CurrentPrompter().Beep();
            mdlNewRecord::StatusBarText(fields_, QStringLiteral("A-File: ") + AFile + QLatin1Char('?'));
            return false;
        }
        if (PFile.isEmpty() || !fso.FileExists(PFile)) {
            rt::CurrentPrompter().Beep();
            mdlNewRecord::StatusBarText(fields_, QStringLiteral("P-File: ") + PFile + QLatin1Char('?'));
            return false;
        }
        if (!DataCheck()) return false;
        // Raising here sends a missing host grid through the same cleanup and error report as any
        // other failure.
        if (!grid_.IsObject())
            rt::Raise(rt::errObjectNotSet, QStringLiteral("Object variable not set"), QStringLiteral("DataAdd"));
        newFile = Text1[1]->Text();
        auto put = [&](const QString& col, const rt::Variant& v) {
            com::Put(com::Get(grid_, QStringLiteral("Columns"), {col}), QStringLiteral("Value"), v);
        };
        // Text01, ElecRefFilename and NestComment are first stored with the new file name, then
        // cleared and stored again on the row MoveLast selects.
        const QStringList refs = {QStringLiteral("Text01"), QStringLiteral("ElecRefFilename"), QStringLiteral("NestComment")};
        com::Call(grid_, QStringLiteral("AddNew"));
        put(QStringLiteral("Filename"), newFile);
        put(QStringLiteral("ProgramNumber"), Text1[0]->Text());
        put(QStringLiteral("DataType"), SSDBCombo1[2]->Value());
        put(QStringLiteral("Machine"), SSDBCombo1[3]->Value());
        put(QStringLiteral("Machineset"), SSDBCombo1[4]->Text());
        for (const QString& c : refs) put(c, newFile);
        com::Call(grid_, QStringLiteral("Update"));
        saved = true;
        com::Call(grid_, QStringLiteral("MoveLast"));
        for (const QString& c : refs) put(c, QString());
        com::Call(grid_, QStringLiteral("Update"));
        // Start values: version 1, not archived, not released, with the host user as author and
        // the current time as creation date.
        put(QStringLiteral("Version"), rt::Variant::Integer(1));
        put(QStringLiteral("Author"), fields_.values.userId);
        put(QStringLiteral("Createdate"), rt::Variant::Date(rt::Now()));
        put(QStringLiteral("DataArchive"), rt::Variant::Integer(0));
        put(QStringLiteral("Released"), rt::Variant::Integer(0));
        com::Call(grid_, QStringLiteral("Update"));
        ui::GridColumns& cols = SSDBGrid2->Columns();
        // ERP values are read by bookmark with CellText, so the ERP grid's current row does not
        // move. Empty values and the window's own fields are skipped, since the checked controls
        // already wrote those.
        for (int r = 0; r < SSDBGrid2->Rows(); ++r) {
            const rt::Variant bm = SSDBGrid2->RowBookmark(r);
            const QString name = cols.Item(QStringLiteral("Name")).CellText(bm);
            const QString value = cols.Item(QStringLiteral("Value")).CellText(bm);
            if (value.isEmpty() || isWindowField(name)) continue;
            put(name, value);
        }
        com::Call(grid_, QStringLiteral("Update"));
        // MoveFiles catches and reports its own errors, so a failed log, rename or delete leaves
        // the job stored and DataAdd still returns true.
        MoveFiles();
        return true;
    } catch (...) {
        // No half-built job: the new row goes again (its side rows by the
        // schema's cascade) and the host's grid drops it; the exchange files
        // stay, so the order can be imported once more.
        if (saved) {
            try {
                removeNewJob(newFile);
            } catch (...) { showError(QStringLiteral("DataAdd")); }
        } else if (grid_.IsObject()) {
            // A row begun but never stored would be stored by the next AddNew.
            try {
                com::Call(grid_, QStringLiteral("CancelUpdate"));
            } catch (...) {}
        }
        // The error is reported after the cleanup, whichever branch ran.
        showError(QStringLiteral("DataAdd"));
        return false;
    }
}

// Applies the [ErpExchange] options to the P-file once the job is stored: a nonzero LogFile writes
// an entry, AppendExtension renames the file, and a nonzero DeleteFile deletes it.
void frmMain::MoveFiles() {
    try {
        const QString ini = SettingsFile();
        const bool log = rt::Val(mdlIniFile::ReadIni(ini, kErpExchange, QStringLiteral("LogFile"))) != 0;
        const QString ext = mdlIniFile::ReadIni(ini, kErpExchange, QStringLiteral("AppendExtension"));
        const bool remove = rt::Val(mdlIniFile::ReadIni(ini, kErpExchange, QStringLiteral("DeleteFile"))) != 0;
        clsFso& fso = mdlProperties::GetFso();
        // The entry goes to the A-file's .log file, section ERP, keyed by the P-file's name, with
        // the time and the USERNAME environment value joined by "; ".
        if (log)
            mdlIniFile::WriteIni(ExchangeLogPath(AFile), QStringLiteral("ERP"), fso.GetFileName(PFile),
                                 rt::CStr(rt::Variant::Date(rt::Now())) + QStringLiteral("; ") +
                                     fs::Environ(QStringLiteral("USERNAME")));
        // The new name is the old one with the text appended: "4711.001" with ".ok" becomes
        // "4711.001.ok".
        if (!ext.isEmpty()) fso.MoveFile(PFile, PFile + ext, false, 148);
        // A renamed P-file no longer exists under its old name, so the deletion only acts when no
        // extension is set.
        if (remove && fso.FileExists(PFile)) fso.DeleteFile(PFile, false, 148);
    } catch (...) { showError(QStringLiteral("MoveFiles")); }
}

} // namespace Bellek
