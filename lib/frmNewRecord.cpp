/*
 * Builds and runs the dialog that adds a new job record to the host grid: program number, file
 * name, data type and machine in the first frame, an address and an order number taken from a
 * folder tree in the second, and OK and Cancel in the third. Form_Load reads the host settings,
 * loads resource texts, binds the machine lists to the job database and takes captions from the
 * host grid's columns; the proposal and mirroring logic works through mdlNewRecord on the shared
 * fields_ struct. On OK, DataAdd checks the input, writes the row through the host grid by
 * dispatch, can copy the current source row, and creates the job folders. If a step after the row
 * is stored fails, the row, the copied files and the new folders are taken back. NewRecord and
 * CopyRecordFiles here give a plain clsRsData and copy nothing.
 */
#include "lib/frmNewRecord.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include "lib/DataControl.h"
#include "lib/IFace.h"
#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/clsRsData.h"
#include "lib/mdlBrowseForFolder.h"
#include "lib/mdlForm.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlNewRecord.h"
#include "lib/mdlNewValue.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPublic.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Dao.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DropDown.h"
#include "platform/ui/Twips.h"

namespace {

// The host settings file is looked up again on each call.
QString hostIni() { return mdlProperties::GetHostIniFile(); }

template <class W>
void place(W* w, double left, double top, double width, double height) {
    w->SetLeft(left);
    w->SetTop(top);
    w->SetWidth(width);
    w->SetHeight(height);
}

// The lexically clean host path of a suite path, for containment tests.
QString cleanHost(const QString& suitePath) { return QDir::cleanPath(fs::HostPath(suitePath)); }

// The match is case-insensitive and either exact or followed by "/", so "C:/Jobs2" is not below
// "C:/Jobs"; cleanPath resolves ".." first, and an empty base never contains anything.
bool below(const QString& path, const QString& base) {
    const QString p = cleanHost(path), b = cleanHost(base);
    if (b.isEmpty()) return false;
    return p.compare(b, Qt::CaseInsensitive) == 0 || p.startsWith(b + QLatin1Char('/'), Qt::CaseInsensitive);
}

} // namespace

frmNewRecord::frmNewRecord(const QString& name, QWidget* parent) : ui::Form(name, parent) { buildControls(); }

frmNewRecord::~frmNewRecord() = default;

// Controls are placed in fixed design rows; Form_Resize later sets only their left edge and width.
void frmNewRecord::buildControls() {
    // Frames at their design heights; Form_Resize places them.
    for (int i = 1; i <= 3; ++i) Frame1[i] = new ui::Frame(this, QStringLiteral("Frame1"), i);
    Frame1[1]->SetHeight(1875);
    Frame1[2]->SetHeight(1455);
    Frame1[3]->SetHeight(435);
    for (int i = 0; i < 2; ++i) {
        Command1[i] = new ui::CommandButton(Frame1[1], QStringLiteral("Command1"), i);
        Text1[i] = new ui::TextBox(Frame1[1], QStringLiteral("Text1"), i);
        // Rows lie 360 apart from 60: index 0 at 60, index 1 at 420, and the label rows below
        // continue the pattern (index 2 at 780), with labels 45 lower to line up with the boxes.
        place(Command1[i], 60, 60 + i * 360, 1515, 315);
        place(Text1[i], 1620, 60 + i * 360, 4395, 315);
        // Only an editor that is a QLineEdit reports user edits to text1Edited.
        if (auto* e = qobject_cast<QLineEdit*>(Text1[i]->Editor()))
            QObject::connect(e, &QLineEdit::textEdited, this, [this, i] { text1Edited(i); });
        QObject::connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }
    for (int i = 2; i <= 4; ++i) {
        Label1[i] = new ui::Label(Frame1[1], QStringLiteral("Label1"), i);
        SSDBCombo1[i] = new ui::SSDBCombo(Frame1[1], QStringLiteral("SSDBCombo1"), i);
        place(Label1[i], 60, 60 + i * 360 + 45, 1515, 255);
        place(SSDBCombo1[i], 1620, 60 + i * 360, 4395, 315);
    }
    // Only Data1 3 and 4 exist, the sources of the machine and machine-set lists.
    for (int i = 3; i <= 4; ++i) Data1[i] = new DataControl(this, QStringLiteral("Data1"), i);

    Command2[0] = new ui::CommandButton(Frame1[2], QStringLiteral("Command2"), 0);
    Text2[0] = new ui::TextBox(Frame1[2], QStringLiteral("Text2"), 0);
    place(Command2[0], 60, 240, 1515, 315);
    place(Text2[0], 1620, 240, 4395, 315);
    QObject::connect(Command2[0], &QPushButton::clicked, this, [this] { Command2_Click(); });
    QObject::connect(Text2[0], &ui::TextBox::Change, this, [this] { text2Change(); });
    for (int i = 1; i <= 2; ++i) {
        Label2[i] = new ui::Label(Frame1[2], QStringLiteral("Label2"), i);
        SSDBCombo2[i] = new ui::SSDBCombo(Frame1[2], QStringLiteral("SSDBCombo2"), i);
        place(Label2[i], 60, 240 + i * 360 + 45, 1515, 255);
        place(SSDBCombo2[i], 1620, 240 + i * 360, 4395, 315);
    }
    // The order list follows the chosen address, by click or by typing.
    QObject::connect(SSDBCombo2[1], &ui::SSDBCombo::Click, this, [this] { FillOrderNumber(); });
    // Both a click and a text change refill the orders; the tag_ check in FillOrderNumber keeps
    // the same address from being listed twice.
    QObject::connect(SSDBCombo2[1], &QComboBox::currentTextChanged, this, [this] { FillOrderNumber(); });
    Check2[3] = new ui::CheckBox(Frame1[2], QStringLiteral("Check2"), 3);
    place(Check2[3], 60, 240 + 1080, 4635, 255);
    // Copying from the current host row starts switched on.
    Check2[3]->SetValue(1);

    for (int i = 0; i < 2; ++i) {
        Command3[i] = new ui::CommandButton(Frame1[3], QStringLiteral("Command3"), i);
        // OK starts right of Cancel; Form_Resize then places both from the right edge.
        place(Command3[i], i == 0 ? 4500 : 2940, 60, 1455, 315);
        QObject::connect(Command3[i], &QPushButton::clicked, this, [this, i] { Command3_Click(i); });
    }
    Command3[0]->SetCaption(QStringLiteral("OK"));
    Command3[1]->SetCaption(QStringLiteral("Abbrechen"));
    Command3[0]->SetDefault(true);
    Command3[1]->SetCancel(true);
    StatusBar1 = new ui::StatusBar(this, QStringLiteral("StatusBar1"));
    StatusBar1->AddPanel();
    StatusBar1->SetHeight(315);

    // fields_ hands these controls to the mdlNewRecord routines.
    fields_.programNumber = Text1[0];
    fields_.fileName = Text1[1];
    fields_.dataType = SSDBCombo1[2];
    fields_.machine = SSDBCombo1[3];
    fields_.machineSet = SSDBCombo1[4];
    fields_.statusBar = StatusBar1;

    QWidget* order[] = {Command1[0],   Text1[0]->Editor(), Command1[1], Text1[1]->Editor(), SSDBCombo1[2],
                        SSDBCombo1[3], SSDBCombo1[4],      Command2[0], Text2[0]->Editor(), SSDBCombo2[1],
                        SSDBCombo2[2], Check2[3],          Command3[1], Command3[0]};
    // Each widget is chained to the next, so Tab follows the array from the first button to OK.
    for (size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    // Design size of the inner area.
    resize(ui::TwipsToPixels(7440), ui::TwipsToPixels(4260 + 315));
}

QString frmNewRecord::SettingsFile() const {
    // The dialog's own settings file sits in the add-in folder and is named after the exe.
    return mdlProperties::GetComDocsAddInPath() + QLatin1Char('\\') + mdlProperties::GetExeName() + QStringLiteral(".ini");
}

std::unique_ptr<clsRsData> frmNewRecord::NewRecord() const { return std::make_unique<clsRsData>(); }

void frmNewRecord::CopyRecordFiles(const QString&, const QString&, const QString&, const QString&, QStringList*) {}

// Meant only for use inside a catch block: it rethrows the exception being handled and shows it
// when it derives from std::exception; any other kind leaves this function again.
void frmNewRecord::ShowError(const QString& procedure) {
    try {
        throw;
    } catch (const std::exception& e) { lib::ShowTrappedError(e, procedure); }
}

// The host grid's column is fetched by name through dispatch.
rt::Variant frmNewRecord::column(const QString& name) const { return com::Get(grid_, QStringLiteral("Columns"), {name}); }

QString frmNewRecord::columnCaption(const QString& name) const {
    return com::Get(column(name), QStringLiteral("Caption")).ToString();
}

// ---- load ---------------------------------------------------------------------

void frmNewRecord::Form_Load() {
    try {
        // The host grid may be missing; each later use checks IsObject first.
        grid_ = addin::AddInState().SSDBGrid;
        const mdlNewRecord::MarbrinValues v = mdlNewRecord::ReadMarbrin(hostIni());
        fields_.values = v;
        fields_.hostIniFile = hostIni();
        synchron_ = v.synchron;
        electrode_ = v.electrode;
        dbName_ = v.dbName;
        options_ = v.options;
        userId_ = v.userId;
        const QString country = v.country;
        countryCode_ = v.countryCode;
        subFolderCount_ = v.subFolderCount;
        // A missing country leaves the file name ending in a bare "."
        const QString fileCountry = country.isEmpty() ? QString() : countryCode_;
        clsFso& fso = mdlProperties::GetFso();
        // With host settings "Jobs.ini" and code "en", the texts load from "<app>\ResStr\Jobs.en".
        resStrs_.Load(mdlProperties::GetAppPath() + QStringLiteral("\\ResStr\\") + fso.GetBaseName(hostIni()) + QLatin1Char('.') +
                      fileCountry);

        // Both data controls are set up before their record sources are given.
        for (int i = 3; i <= 4; ++i) mdlNewRecord::DataControlInit(*Data1[i], dao::dbOpenSnapshot, fields_);
        mdlNewRecord::DataTypeComboFill(*SSDBCombo1[2], resStrs_, electrode_);

        Data1[3]->SetRecordSource(QStringLiteral("select Distinct [Machine] from machine order by [Machine] ASC"));
        Data1[3]->BindList(*SSDBCombo1[3], QStringLiteral("Machine"));
        Data1[4]->SetRecordSource(QStringLiteral("select Distinct [Machineset] from data order by [Machineset] ASC"));
        Data1[4]->BindList(*SSDBCombo1[4], QStringLiteral("Machineset"));
        // The machine-set row is hidden, yet its list stays bound and its text is still stored by
        // DataAdd.
        Label1[4]->hide();
        SSDBCombo1[4]->hide();
        Data1[3]->Refresh();
        Data1[4]->Refresh();

        // Whether the host grid has rows decides below whether the copy box is shown at all.
        const bool hasRows = grid_.IsObject() && com::Get(grid_, QStringLiteral("Rows")).ToLong() > 0;
        mdlNewRecord::DataPreset(fields_, grid_);

        mdlForm::LoadFormPosition(*this, SettingsFile());
        // Without a host grid the controls keep their design captions.
        if (grid_.IsObject()) {
            Command1[0]->SetCaption(columnCaption(QStringLiteral("Programnumber")));
            Command1[1]->SetCaption(columnCaption(QStringLiteral("Filename")));
            Label1[2]->SetCaption(columnCaption(QStringLiteral("DataType")));
            Label1[3]->SetCaption(columnCaption(QStringLiteral("Machine")));
            Label1[4]->SetCaption(columnCaption(QStringLiteral("MachineSet")));
            Label2[1]->SetCaption(columnCaption(QStringLiteral("Adresstext")));
            Label2[2]->SetCaption(columnCaption(QStringLiteral("OrderNumber")));
        }
        const QString ini = SettingsFile();
        const QString section = Name();
        // The remaining texts come from this dialog's section, named after the form, in its own
        // settings file.
        SetCaption(mdlIniFile::ReadIni(ini, section, QStringLiteral("Caption")));
        Command2[0]->SetCaption(mdlIniFile::ReadIni(ini, section, QStringLiteral("Label2(0).Caption")));
        Check2[3]->SetCaption(mdlIniFile::ReadIni(ini, section, QStringLiteral("Check2(3).Caption")));
        // The root box is read-only to the user; it changes only through the browse button.
        Text2[0]->setEnabled(false);
        Text2[0]->SetText(mdlIniFile::ReadIni(ini, section, QStringLiteral("Text2(0).Text")));
        // The address list is filled from the root as it stands once all texts are set.
        FillAdresstext();
        if (!hasRows) Check2[3]->hide();
    } catch (...) { ShowError(QStringLiteral("Form_Load")); }
}

void frmNewRecord::Form_Activate() { mdlNewRecord::Form_Activate(fields_); }

void frmNewRecord::Form_Unload(int&) {
    try {
        // The host grid reference is dropped first, so nothing later in unload reaches it.
        grid_ = rt::Variant();
        const QString ini = SettingsFile();
        // The chosen root folder is kept for the next time the dialog opens.
        mdlIniFile::WriteIni(ini, Name(), QStringLiteral("Text2(0).Text"), Text2[0]->Text());
        mdlForm::SaveFormPosition(*this, ini);
    } catch (...) { ShowError(QStringLiteral("Form_Unload")); }
}

// Frame 1 sits at the top, frame 3 just above the status bar, and frame 2 takes the space between:
// with an inner height of 4575, a 315 status bar and a 435 frame 3, bottom is 3825; frame 1's 1875
// gives top 1875, so frame 2 is 1950 high.
void frmNewRecord::Form_Resize() {
    try {
        const double innerW = ScaleWidth();
        const double innerH = ScaleHeight();
        double top = 0;
        for (int i = 1; i <= 2; ++i) {
            Frame1[i]->SetTop(top);
            Frame1[i]->SetLeft(0);
            Frame1[i]->SetWidth(innerW);
            if (i < 2) top += Frame1[i]->Height();
        }
        double bottom = innerH - StatusBar1->Height();
        for (int i = 3; i >= 3; --i) {
            bottom -= Frame1[i]->Height();
            Frame1[i]->SetTop(bottom);
            Frame1[i]->SetLeft(0);
            Frame1[i]->SetWidth(innerW);
        }
        // When the window is too short, bottom falls below top; abs keeps the height positive, and
        // the minimum height set at the end stops further shrinking.
        Frame1[2]->SetHeight(std::abs(bottom - top));
        StatusBar1->SetTop(innerH - StatusBar1->Height());
        StatusBar1->SetLeft(0);
        StatusBar1->SetWidth(innerW);
        // With the design lefts 60 and 1620, the fields span the inner width minus 1680, so a
        // 7440-wide area gives 5760; a negative width leaves the old widths.
        const double w = innerW - (Command1[0]->Left() + Text1[0]->Left());
        const double left = Text1[0]->Left();
        QWidget* fields[] = {Text1[0],      Text1[1],      Text2[0],      SSDBCombo1[2],
                             SSDBCombo1[3], SSDBCombo1[4], SSDBCombo2[1], SSDBCombo2[2]};
        for (QWidget* f : fields) {
            auto* c = ui::Control::FromObject(f);
            c->SetLeft(left);
            if (w >= 0) c->SetWidth(w);
        }
        // Buttons keep their distance from the right edge.
        Command3[0]->SetLeft(std::max(0.0, innerW - 60 - Command3[0]->Width()));
        Command3[1]->SetLeft(std::max(0.0, Command3[0]->Left() - 105 - Command3[1]->Width()));
        // The overlap is added to the current window height and set as the minimum in pixels.
        if (bottom < top) setMinimumHeight(ui::TwipsToPixels(Height() - innerH + top + (innerH - bottom)));
    } catch (...) {}
}

// ---- proposals and mirroring -----------------------------------------------------

QString frmNewRecord::GetNewStrValue(const QString& sValue, int iSynchron) {
    return mdlNewRecord::GetNextValue(fields_, sValue, iSynchron);
}

void frmNewRecord::Command1_Click(int Index) {
    // Only the two button indices 0 and 1 are passed on.
    if (Index < 0 || Index > 1) return;
    try {
        mdlNewRecord::Command1_Click(fields_, Index);
    } catch (...) { ShowError(QStringLiteral("Command1_Click")); }
}

// Only what the user types is mirrored: the program's own writes are no
// edits of the box.
void frmNewRecord::text1Edited(int index) { mdlNewRecord::Text1_Change(fields_, index); }

void frmNewRecord::Command2_Click() {
    // Path macros in the root are expanded so the browser starts at a real folder; a cancelled
    // browse returns empty and keeps the old root.
    const QString start = mdlProperties::ExpandPathMacros(Text2[0]->Text());
    const QString chosen = mdlBrowseForFolder::BrowseForFolder(Command2[0]->Caption(), start);
    if (!chosen.isEmpty()) Text2[0]->SetText(chosen);
}

void frmNewRecord::Command3_Click(int Index) {
    if (Index == 0) {
        // The dialog closes only after DataAdd succeeds; RetVal true then tells the caller a
        // record was added.
        if (DataAdd()) {
            RetVal = true;
            Unload();
        }
    } else if (Index == 1) {
        Unload();
    }
}

void frmNewRecord::ShowStatus(const QString& text) { mdlNewRecord::StatusBarText(fields_, text); }

// ---- folder lists -------------------------------------------------------------------

void frmNewRecord::text2Change() { FillAdresstext(); }

// Both lists are emptied before the root is checked, so a missing root leaves both empty; the
// addresses are the folder names from the root's collection, starting at item 2.
void frmNewRecord::FillAdresstext() {
    try {
        SSDBCombo2[2]->RemoveAll();
        SSDBCombo2[2]->SetText(QString());
        SSDBCombo2[1]->RemoveAll();
        SSDBCombo2[1]->SetText(QString());
        // A new root: the same address name must fill its order list again.
        tag_.clear();
        clsFso& fso = mdlProperties::GetFso();
        const QString root = mdlProperties::ExpandPathMacros(Text2[0]->Text());
        if (root.isEmpty() || !fso.FolderExists(root)) return;
        rt::Collection all = fso.GetAllFolders(root, 1);
        for (int i = 2; i <= all.Count(); ++i) SSDBCombo2[1]->AddItem(fso.GetFileName(all.Item(i).ToString()));
    } catch (...) {}
}

void frmNewRecord::FillOrderNumber() {
    try {
        const QString address = SSDBCombo2[1]->Value();
        // tag_ holds the address last listed, so repeated signals for the same address do nothing.
        if (tag_ == address) return;
        tag_ = address;
        SSDBCombo2[2]->RemoveAll();
        SSDBCombo2[2]->SetText(QString());
        clsFso& fso = mdlProperties::GetFso();
        const QString root = mdlProperties::ExpandPathMacros(Text2[0]->Text());
        if (root.isEmpty() || !fso.FolderExists(root)) return;
        // Only a name that is in the address list leads to orders; partly typed text lists none.
        if (!SSDBCombo2[1]->IsItemInList()) return;
        const QString folder = root + QLatin1Char('\\') + SSDBCombo2[1]->Text();
        if (!fso.FolderExists(folder)) return;
        rt::Collection all = fso.GetAllFolders(folder, 1);
        for (int i = 2; i <= all.Count(); ++i) SSDBCombo2[2]->AddItem(fso.GetFileName(all.Item(i).ToString()));
    } catch (...) {}
}

// ---- checks and creation -------------------------------------------------------------

bool frmNewRecord::IsValidFileName(const QString& name) {
    // "A:1" and "a/b" are rejected, "Job.01" passes; an empty name passes here because DataCheck
    // tests it first.
    if (name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
        if (QStringLiteral("\\/:*?\"<>|").contains(c)) return false;
    }
    return true;
}

// Beeps, shows the message with the label's caption and arg2 in the status bar, focuses the
// control and returns false, so callers can return its result directly.
bool frmNewRecord::fail(const QString& key, ui::Label* caption, const QString& arg2, QWidget* focus, bool) {
    rt::CurrentPrompter().Beep();
    ShowStatus(resStrs_.Msg(key, caption->Caption(), arg2));
    focus->setFocus();
    return false;
}

bool frmNewRecord::failButton(const QString& key, ui::CommandButton* caption, const QString& arg2, ui::TextBox* focus,
                              bool selectAll) {
    rt::CurrentPrompter().Beep();
    ShowStatus(resStrs_.Msg(key, caption->Caption(), arg2));
    focus->Editor()->setFocus();
    // For an existing or invalid value the whole text is selected, so typing replaces it.
    if (selectAll) {
        focus->SetSelStart(0);
        focus->SetSelLength(static_cast<int>(focus->Text().size()));
    }
    return false;
}

bool frmNewRecord::listCheck(ui::SSDBCombo* list, ui::Label* label) {
    // A list passes only when its text matches an entry and the value is not empty; otherwise the
    // status shows the label's caption with "?".
    if (list->IsItemInList() && !list->Value().isEmpty()) return true;
    rt::CurrentPrompter().Beep();
    list->setFocus();
    ShowStatus(label->Caption() + QLatin1Char('?'));
    return false;
}

// Checks run in a fixed order: program number, then file name, then machine. The first failure
// stops the run, and existence tests use a parameterised count on the DATA table of Data1[3]'s
// database.
bool frmNewRecord::DataCheck() {
    dao::Database& db = Data1[3]->Database();
    auto exists = [&](const QString& col, const QString& value) {
        return mdlNewRecord::RecordCount(db, QStringLiteral("SELECT Count(*) FROM DATA WHERE [%1] = ?").arg(col), {value},
                                         options_) > 0;
    };
    const QString number = Text1[0]->Text();
    if (number.isEmpty()) return failButton(QStringLiteral("MSG(VarValMissing)"), Command1[0], {}, Text1[0], false);
    if (number.size() > 255)
        return failButton(QStringLiteral("MSG(VarValLengthError)"), Command1[0], QStringLiteral("255"), Text1[0], false);
    if (exists(QStringLiteral("ProgramNumber"), number))
        return failButton(QStringLiteral("MSG(VarValExists)"), Command1[0], number, Text1[0], true);
    const QString file = Text1[1]->Text();
    if (file.isEmpty()) return failButton(QStringLiteral("MSG(VarValMissing)"), Command1[1], {}, Text1[1], false);
    if (file.size() > 255)
        return failButton(QStringLiteral("MSG(VarValLengthError)"), Command1[1], QStringLiteral("255"), Text1[1], false);
    // The file name names the job's folders and files.
    if (!IsValidFileName(file)) return failButton(QStringLiteral("MSG(VarValInvalid)"), Command1[1], file, Text1[1], true);
    if (exists(QStringLiteral("Filename"), file))
        return failButton(QStringLiteral("MSG(VarValExists)"), Command1[1], file, Text1[1], true);
    const QString machine = SSDBCombo1[3]->Value();
    if (machine.isEmpty()) return fail(QStringLiteral("MSG(VarValMissing)"), Label1[3], {}, SSDBCombo1[3], false);
    if (machine.size() > 100)
        return fail(QStringLiteral("MSG(VarValLengthError)"), Label1[3], QStringLiteral("100"), SSDBCombo1[3], false);
    return true;
}

// Copied files go first, then the new folders deepest first, because they were recorded parent
// before child; the row is deleted through its own database connection, found by file name.
void frmNewRecord::removeJob(const QString& fileName, const QStringList& created, const QStringList& folders) {
    for (const QString& f : created) QFile::remove(fs::HostPath(f));
    // Folders made for the job go only when nothing else is in them.
    for (auto it = folders.crbegin(); it != folders.crend(); ++it) QDir().rmdir(fs::HostPath(*it));
    auto db = dao::DBEngine().OpenDatabase(dbName_);
    db->Execute(QStringLiteral("DELETE FROM DATA WHERE Filename = ?"), {fileName});
    db->Close();
    if (grid_.IsObject()) {
        // Values staged after the failure would otherwise be stored by the refresh.
        try {
            com::Call(grid_, QStringLiteral("CancelUpdate"));
        } catch (...) {}
        // The refresh lets the host grid drop the deleted row.
        com::Call(grid_, QStringLiteral("Refresh"));
    }
}

bool frmNewRecord::DataAdd() {
    // saved marks that the row reached the database, so the catch below knows to take it back.
    bool saved = false;
    QString newFile;
    QStringList created, folders;
    try {
        const QString ini = hostIni();
        // Case is converted before the checks, so duplicates are tested in the form that will be
        // stored.
        Text1[0]->SetText(mdlPublic::ConvertKeyValueCase(Text1[0]->Text(), ini));
        Text1[1]->SetText(mdlPublic::ConvertKeyValueCase(Text1[1]->Text(), ini));
        if (!listCheck(SSDBCombo2[1], Label2[1])) return false;
        if (!listCheck(SSDBCombo2[2], Label2[2])) return false;
        if (!DataCheck()) return false;
        if (!grid_.IsObject()) rt::Raise(rt::errObjectNotSet, QStringLiteral("No host grid"), QStringLiteral("DataAdd"));
        // A hidden box (no rows) names no source.
        const bool copy = Check2[3]->Value() == 1 && com::Get(grid_, QStringLiteral("Rows")).ToLong() > 0;
        rt::Variant source;
        QString sourceFile;
        if (copy) {
            source = com::Get(grid_, QStringLiteral("Bookmark"));
            sourceFile =
                rt::CStr(mdlPublic::Nz(com::Call(column(QStringLiteral("filename")), QStringLiteral("CellValue"), {source})));
        }
        newFile = Text1[1]->Text();
        auto put = [&](const QString& col, const rt::Variant& v) { com::Put(column(col), QStringLiteral("Value"), v); };
        // If a step of this first store fails, the pending add is cancelled and the error rethrown
        // with saved still false, so nothing is removed.
        com::Call(grid_, QStringLiteral("AddNew"));
        try {
            put(QStringLiteral("Filename"), newFile);
            put(QStringLiteral("ProgramNumber"), Text1[0]->Text());
            put(QStringLiteral("DataType"), SSDBCombo1[2]->Value());
            put(QStringLiteral("Machine"), SSDBCombo1[3]->Value());
            put(QStringLiteral("Machineset"), SSDBCombo1[4]->Text());
            // These three columns hold the file name only for the first Update; they are emptied
            // again after it.
            for (const char* c : {"Text10", "ElecRefFilename", "NestComment"}) put(QString::fromLatin1(c), newFile);
            com::Call(grid_, QStringLiteral("Update"));
        } catch (...) {
            try {
                com::Call(grid_, QStringLiteral("CancelUpdate"));
            } catch (...) {}
            throw;
        }
        saved = true;
        // The new row is expected as the last row of the host grid, where the further values are
        // written.
        com::Call(grid_, QStringLiteral("MoveLast"));
        for (const char* c : {"Text10", "ElecRefFilename", "NestComment"}) put(QString::fromLatin1(c), QString());
        com::Call(grid_, QStringLiteral("Update"));
        // Every column except the five already set takes the source row's value; Version goes up
        // by one, so "4" becomes 5, while 32767 or more is copied as it stands.
        if (copy) {
            for (const rt::Variant& col : com::Items(com::Get(grid_, QStringLiteral("Columns")))) {
                const QString name = com::Get(col, QStringLiteral("Name")).ToString();
                static const QStringList kept = {QStringLiteral("Filename"), QStringLiteral("ProgramNumber"),
                                                 QStringLiteral("DataType"), QStringLiteral("Machine"),
                                                 QStringLiteral("Machineset")};
                bool skip = false;
                for (const QString& k : kept) skip = skip || rt::TextEqual(name, k);
                if (skip) continue;
                rt::Variant v = com::Call(col, QStringLiteral("CellValue"), {source});
                if (rt::TextEqual(name, QStringLiteral("Version"))) {
                    const double n = rt::Val(rt::CStr(mdlPublic::Nz(v)));
                    v = n < 32767 ? rt::Variant(n + 1) : v;
                }
                com::Put(col, QStringLiteral("Value"), v);
            }
        } else {
            put(QStringLiteral("Version"), 1);
        }
        // These values are written after the copy, so they replace whatever the source row held.
        put(QStringLiteral("Author"), userId_);
        put(QStringLiteral("Createdate"), rt::Variant::Date(rt::Now()));
        put(QStringLiteral("DataArchive"), 0);
        put(QStringLiteral("Released"), 0);
        put(QStringLiteral("Adresstext"), SSDBCombo2[1]->Value());
        put(QStringLiteral("OrderNumber"), SSDBCombo2[2]->Value());
        com::Call(grid_, QStringLiteral("Update"));
        // Copied files are listed in created so a later failure can delete them.
        if (copy) CopyRecordFiles(dbName_, sourceFile, dbName_, newFile, &created);

        std::unique_ptr<clsRsData> rec = NewRecord();
        rec->Initialize(dbName_, newFile, QString());
        clsFso& fso = mdlProperties::GetFso();
        // The job folder and the NC folder must each lie below their base; an empty folder name is
        // skipped.
        const std::pair<QString, QString> dirs[] = {{rec->DirJob(), rec->DirJobBase()}, {rec->DirNc(), rec->DirNcBase()}};
        for (const auto& [dir, base] : dirs) {
            if (dir.isEmpty()) continue;
            if (!below(dir, base))
                rt::Raise(rt::errPathFileAccess, QStringLiteral("The folder %1 does not lie below %2.").arg(dir, base),
                          QStringLiteral("DataAdd"));
            // Remember each level made here, so a failure can take it back.
            QStringList missing;
            // Missing levels are gathered up to the first existing parent, parents first, and
            // added to folders only once the creation has succeeded.
            for (QString f = dir; !f.isEmpty() && !fso.FolderExists(f); f = fso.GetParentFolderName(f)) missing.prepend(f);
            if (!fso.CreateFolder(dir, true) || !fso.FolderExists(dir))
                rt::Raise(rt::errPathNotFound, QStringLiteral("The folder %1 cannot be created.").arg(dir),
                          QStringLiteral("DataAdd"));
            folders << missing;
        }
        return true;
    } catch (...) {
        // No half-made job: the new row (its side rows follow by cascade),
        // its copied files and the folders made for it go again.
        if (saved) {
            try {
                removeJob(newFile, created, folders);
            } catch (...) { ShowError(QStringLiteral("DataAdd")); }
        }
        ShowError(QStringLiteral("DataAdd"));
        return false;
    }
}
