/*
 * Shows an exchange folder in a split window. Combo1 lists the subfolders of the folder named by
 * the settings' Path; choosing one lists its files in Combo2 and loads its ".000" file into
 * RichTextBox1, and choosing a file loads it into RichTextBox2. Form_Load must run first, because
 * it sets settingsFile_, the View and Key switches and the starting folder; Form_Unload writes
 * placement and pane sizes back. rootFolder_ (set by Combo1Fill) and currentFolder_ (set by
 * Combo2Fill) carry the selection between the steps, and OK succeeds only when GetData finds both
 * files below them and sets AFile and PFile.
 */
#include "addins/erpexchange/frmKestrova.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>

#include "addins/erpexchange/frmMain.h"
#include "addins/erpexchange/mdlComboSI.h"
#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/mdlBrowseForFolder.h"
#include "lib/mdlForm.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/ui/Controls.h"
#include "platform/ui/RichTextBox.h"
#include "platform/ui/Splitter.h"
#include "platform/ui/Twips.h"

namespace Bellek {

namespace {

// The section for this window's own keys: View, Key and the pane sizes.
const QString kSection = QStringLiteral("frmKestrova");
// The section holding Path and AppendExtension.
const QString kExchangeSection = QStringLiteral("ErpExchange");
// The text before the dot names the pane; a key ending in "Width" stores its width, the others its
// height.
const char* const kPaneKeys[] = {"Pane A.Height", "Pane A.Width", "Pane C.Height"};

// A name of the list that stays one entry of its folder.
bool plainName(const QString& name) {
    // For example "4711" passes, while "", ".", "..", "a\b" and "a/b" fail.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    return !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('/'));
}

QString canonical(const QString& suitePath) {
    const QString host = fs::HostPath(suitePath);
    // Empty when the path cannot be mapped to the host or, through canonicalFilePath, when it does
    // not exist; symbolic links are resolved.
    return host.isEmpty() ? QString() : QFileInfo(host).canonicalFilePath();
}

// Whole components: D:\Erp2 does not lie below D:\Erp.
bool strictlyBelow(const QString& path, const QString& base) {
    const QString p = canonical(path), b = canonical(base);
    // Base "/x/Erp" is extended to "/x/Erp/", so neither "/x/Erp2/a" nor "/x/Erp" itself lies
    // below it, and a missing path is never below anything.
    return !p.isEmpty() && !b.isEmpty() && p.startsWith(b + QLatin1Char('/'));
}

int roundedSetting(const QString& text) {
    try {
        // Val and then CInt; empty text gives 0, and a value that CInt rejects also gives 0
        // through the catch.
        return rt::CInt(rt::Variant(rt::Val(text)));
    } catch (...) { return 0; }
}

// Items in one go: a list of thousands of order folders fills at once, and
// the combo box stands on no item afterwards, as after its AddItem calls.
void fillList(ui::ComboBox& c, const QStringList& items) {
    // Signals are blocked so that filling does not fire editTextChanged and start Combo2Fill; the
    // earlier blocking state is restored afterwards.
    const bool blocked = c.blockSignals(true);
    c.clear();
    c.addItems(items);
    c.setCurrentIndex(-1);
    c.setEditText(QString());
    c.blockSignals(blocked);
}

} // namespace

frmKestrova::frmKestrova() : ui::Form(QStringLiteral("frmKestrova")) { buildControls(); }

frmKestrova::~frmKestrova() = default;

void frmKestrova::buildControls() {
    // The brackets stay empty until ChangeDir puts a folder in.
    SetCaption(QStringLiteral("SAP - Kopplung - []"));
    // Three rows: the two lists, the two views, and the button row.
    SSSplitter1 = new ui::SSSplitter(this, QStringLiteral("SSSplitter1"),
                                     {{QStringLiteral("Pane A"), QStringLiteral("Pane B")},
                                      {QStringLiteral("Pane C"), QStringLiteral("Pane D")},
                                      {QStringLiteral("Pane E")}});
    Combo1 = new ui::ComboBox(this, QStringLiteral("Combo1"), -1, ui::vbComboSimple);
    Combo2 = new ui::ComboBox(this, QStringLiteral("Combo2"), -1, ui::vbComboSimple);
    RichTextBox1 = new ui::RichTextBox(this, QStringLiteral("RichTextBox1"));
    RichTextBox2 = new ui::RichTextBox(this, QStringLiteral("RichTextBox2"));
    RichTextBox1->SetLocked(true);
    RichTextBox2->SetLocked(true);
    Frame1 = new ui::Frame(this, QStringLiteral("Frame1"));
    Frame1->setFixedHeight(ui::TwipsToPixels(465));
    SSSplitter1->Panes(QStringLiteral("Pane A")).SetControl(Combo1->Box());
    SSSplitter1->Panes(QStringLiteral("Pane B")).SetControl(Combo2->Box());
    SSSplitter1->Panes(QStringLiteral("Pane C")).SetControl(RichTextBox1);
    SSSplitter1->Panes(QStringLiteral("Pane D")).SetControl(RichTextBox2);
    SSSplitter1->Panes(QStringLiteral("Pane E")).SetControl(Frame1);
    // Row 2 is the button row (Pane E), kept at Frame1's fixed height.
    SSSplitter1->SetRowFixed(2, true);
    // Design sizes: the lists above, the views below, the buttons at the bottom.
    SSSplitter1->Panes(QStringLiteral("Pane A")).SetHeight(1290);
    SSSplitter1->Panes(QStringLiteral("Pane C")).SetHeight(2355);
    SSSplitter1->Panes(QStringLiteral("Pane A")).SetWidth(3750);

    // OK and Abbrechen at the left, the folder choice at the right edge.
    auto* row = new QHBoxLayout(Frame1);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    const char* captions[] = {"OK", "Abbrechen", "Verzeichnis wählen ..."};
    for (int i = 0; i < 3; ++i) {
        Command1[i] = new ui::CommandButton(Frame1, QStringLiteral("Command1"), i);
        Command1[i]->SetCaption(QString::fromUtf8(captions[i]));
        // At least 1860 twips wide, or wider if the caption needs it.
        Command1[i]->setMinimumWidth(std::max(ui::TwipsToPixels(1860), Command1[i]->sizeHint().width()));
        Command1[i]->setFixedHeight(ui::TwipsToPixels(375));
        // The stretch pushes only the third button to the right edge.
        if (i == 2) row->addStretch(1);
        row->addWidget(Command1[i]);
        QObject::connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }
    Command1[0]->SetDefault(true);
    Command1[1]->SetCancel(true);

    // Typing in or clicking Combo1 refills Combo2 with Flag 0; changes in Combo2 reload
    // RichTextBox2.
    QObject::connect(Combo1, &QComboBox::editTextChanged, this, [this] { Combo2Fill(0); });
    QObject::connect(Combo1, &ui::ComboBox::Click, this, [this] { Combo2Fill(0); });
    QObject::connect(Combo2, &QComboBox::editTextChanged, this, [this] { FillRichTextBox2(); });
    QObject::connect(Combo2, &ui::ComboBox::Click, this, [this] { FillRichTextBox2(); });
    // Focus on the combo or on its line edit is caught in eventFilter, which calls Combo2Fill with
    // Flag 1.
    Combo2->installEventFilter(this);
    if (Combo2->lineEdit()) Combo2->lineEdit()->installEventFilter(this);
    for (ui::ComboBox* c : {Combo1, Combo2}) {
        QObject::connect(c, &ui::ComboBox::KeyDown, this, [this, c](int* code, int shift) {
            // The mdlComboSI key handling acts only when the Key setting is 1; otherwise these
            // handlers do nothing.
            if (keySetting_ == 1) ComboSIKeyDown(*c, *code, shift);
        });
        QObject::connect(c, &ui::ComboBox::KeyPress, this, [this, c](int* ascii) {
            if (keySetting_ == 1) ComboSIKeyPress(*c, *ascii, false);
        });
        QObject::connect(c, &ui::ComboBox::KeyUp, this, [this, c](int* code, int shift) {
            if (keySetting_ == 1) ComboSIKeyUp(*c, *code, shift, false);
        });
    }
    QWidget::setTabOrder(Combo1, Combo2);
    QWidget::setTabOrder(Combo2, RichTextBox1);
    QWidget::setTabOrder(RichTextBox1, RichTextBox2);
    QWidget::setTabOrder(RichTextBox2, Command1[0]);
    QWidget::setTabOrder(Command1[0], Command1[1]);
    QWidget::setTabOrder(Command1[1], Command1[2]);
    // The starting size in twips; Form_Load then loads the saved placement.
    resize(ui::TwipsToPixels(7305), ui::TwipsToPixels(4395));
}

bool frmKestrova::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::FocusIn && (o == Combo2 || o == Combo2->lineEdit())) Combo2Fill(1);
    // The event is never consumed here; the base filter still sees it.
    return ui::Form::eventFilter(o, e);
}

// Must run inside a catch block, because the bare throw rethrows the exception being handled. An
// rt::Error supplies its own number and description; any other std::exception keeps the preset
// number with its what() text.
void frmKestrova::showError(const QString& procedure) {
    int number = 51;
    QString description;
    try {
        throw;
    } catch (const rt::Error& e) {
        number = e.Number();
        description = e.Description();
    } catch (const std::exception& e) { description = QString::fromLocal8Bit(e.what()); }
    rt::ShowErrorBox(number, description, rt::ErrorTitleBracket(lib::ProgramName(), procedure));
}

void frmKestrova::Form_Load() {
    try {
        // Set first, because every later read, and the writes in Form_Unload, use this file.
        settingsFile_ = SettingsFile();
        mdlForm::LoadFormPosition(*this, settingsFile_);
        PaneSizesLoad();
        // A missing View or Key reads as 0.
        viewSetting_ = roundedSetting(mdlIniFile::ReadIni(settingsFile_, kSection, QStringLiteral("View")));
        keySetting_ = roundedSetting(mdlIniFile::ReadIni(settingsFile_, kSection, QStringLiteral("Key")));
        // Path macros are expanded here; an empty or missing folder leaves the lists empty.
        ChangeDir(mdlProperties::ExpandPathMacros(mdlIniFile::ReadIni(settingsFile_, kExchangeSection, QStringLiteral("Path"))));
    } catch (...) { showError(QStringLiteral("Form_Load")); }
}

void frmKestrova::PaneSizesLoad() {
    for (const char* key : kPaneKeys) {
        // One try per key, so a failing key does not stop the others.
        try {
            // Narrowed to float, as Form_Unload writes it; zero, negative and unreadable values
            // keep the design size.
            const double v = static_cast<float>(rt::Val(mdlIniFile::ReadIni(settingsFile_, kSection, QString::fromLatin1(key))));
            if (v <= 0) continue;
            // For "Pane A.Width", the pane is "Pane A" and its width is set.
            ui::SplitterPane& pane = SSSplitter1->Panes(QString::fromLatin1(key).section(QLatin1Char('.'), 0, 0));
            if (QByteArray(key).endsWith("Width"))
                pane.SetWidth(v);
            else
                pane.SetHeight(v);
        } catch (...) {}
    }
}

void frmKestrova::Form_Resize() {
    try {
        SSSplitter1->SetLeft(0);
        SSSplitter1->SetTop(0);
        // The splitter always fills the whole client area.
        SSSplitter1->SetWidth(ScaleWidth());
        SSSplitter1->SetHeight(ScaleHeight());
    } catch (...) {}
}

void frmKestrova::Form_Unload(int&) {
    try {
        // A failed placement save shows a box, but the pane sizes are still written, each in its
        // own silent try.
        mdlForm::SaveFormPosition(*this, settingsFile_, mdlForm::PlacementStore::AddInSettings);
    } catch (...) { showError(QStringLiteral("Form_Unload")); }
    for (const char* key : kPaneKeys) {
        try {
            const ui::SplitterPane& pane = SSSplitter1->Panes(QString::fromLatin1(key).section(QLatin1Char('.'), 0, 0));
            const float v = static_cast<float>(QByteArray(key).endsWith("Width") ? pane.Width() : pane.Height());
            mdlIniFile::WriteIni(settingsFile_, kSection, QString::fromLatin1(key), QString::number(v));
        } catch (...) {}
    }
}

void frmKestrova::ChangeDir(const QString& path) {
    try {
        clsFso& fso = mdlProperties::GetFso();
        // An empty or missing folder changes nothing: the caption, the lists and the root stay as
        // they were.
        if (path.isEmpty() || !fso.FolderExists(path)) return;
        SetCaption(QStringLiteral("SAP - Kopplung - [") + path + QLatin1Char(']'));
        fillList(*Combo2, {});
        // Cleared so that Combo2Fill's same-folder shortcut cannot keep the old folder's list.
        currentFolder_.clear();
        RichTextBox1->Clear();
        RichTextBox2->Clear();
        Combo1Fill(path);
    } catch (...) { showError(QStringLiteral("ChangeDir")); }
}

void frmKestrova::Combo1Fill(const QString& xPath) {
    try {
        ui::BusyPointer busy(*this);
        clsFso& fso = mdlProperties::GetFso();
        const rt::Collection folders = fso.GetFolders(xPath, 0);
        // Set only after GetFolders has returned, so a failing read keeps the previous root.
        rootFolder_ = xPath;
        QStringList names;
        names.reserve(folders.Count());
        // Items run from 1 to Count. Only the names are kept, and Combo2Fill rebuilds the path
        // from rootFolder_.
        for (int i = 1; i <= folders.Count(); ++i) names << fso.GetFileName(folders.Item(i).ToString());
        fillList(*Combo1, names);
    } catch (...) { showError(QStringLiteral("Combo1Fill")); }
}

void frmKestrova::Combo2Fill(int Flag) {
    try {
        const QString ending = mdlIniFile::ReadIni(settingsFile_, kExchangeSection, QStringLiteral("AppendExtension"));
        const QString name = Combo1->currentText();
        // Root "D:\Erp" and entry "4711" give "D:\Erp\4711".
        const QString folder = rootFolder_ + QLatin1Char('\\') + name;
        // When the folder is already listed, nothing is cleared or reloaded, so focusing Combo2
        // after a click keeps its selection.
        if (!currentFolder_.isEmpty() && rt::TextEqual(folder, currentFolder_)) return;
        currentFolder_.clear();
        fillList(*Combo2, {});
        RichTextBox1->Clear();
        RichTextBox2->Clear();
        // With View 0 the list fills only on focus (Flag 1), with View 1 only on a Combo1 change
        // (Flag 0), and with any other value on both; the views were cleared above in every case.
        if ((Flag == 0 && viewSetting_ == 0) || (Flag == 1 && viewSetting_ == 1)) return;
        // Only an entry of the exchange folder is listed, never a path.
        if (rootFolder_.isEmpty() || !plainName(name)) return;
        ui::BusyPointer busy(*this);
        clsFso& fso = mdlProperties::GetFso();
        if (!fso.FolderExists(folder)) return;
        const rt::Collection files = fso.GetFiles(folder, QStringLiteral("*.*"), 0);
        // Set before listing, so FillRichTextBox2 and GetData see the folder even when it holds no
        // listable file.
        currentFolder_ = folder;
        QStringList names;
        for (int i = 1; i <= files.Count(); ++i) {
            const QString file = files.Item(i).ToString();
            const QString n = fso.GetFileName(file);
            // Checked in this order: a name containing ".000" goes to RichTextBox1, one containing
            // ".log" is dropped, one ending in AppendExtension is dropped, and only the rest are
            // listed. Matching ignores case, and ".000" or ".log" may stand anywhere in the name.
            if (n.contains(QLatin1String(".000"), Qt::CaseInsensitive))
                RichTextBox1->LoadFile(file);
            else if (n.contains(QLatin1String(".log"), Qt::CaseInsensitive))
                continue;
            else if (!ending.isEmpty() && n.endsWith(ending, Qt::CaseInsensitive))
                continue;
            else
                names << n;
        }
        fillList(*Combo2, names);
    } catch (...) { showError(QStringLiteral("Combo2Fill")); }
}

void frmKestrova::FillRichTextBox2() {
    try {
        const QString name = Combo2->currentText();
        const QString file = currentFolder_ + QLatin1Char('\\') + name;
        // Typed text that is not a plain name, or a file that does not exist, clears the view
        // instead of loading it.
        if (!currentFolder_.isEmpty() && plainName(name) && mdlProperties::GetFso().FileExists(file))
            RichTextBox2->LoadFile(file);
        else
            RichTextBox2->Clear();
    } catch (...) { showError(QStringLiteral("FillRichTextBox2")); }
}

bool frmKestrova::GetData() {
    try {
        // If either list is empty, OK does nothing.
        if (Combo1->count() == 0 || Combo2->count() == 0) return false;
        const QString order = Combo1->currentText(), data = Combo2->currentText();
        if (!plainName(order) || !plainName(data) || currentFolder_.isEmpty()) return false;
        // The order's own ".000" file: entry "4711" gives currentFolder_ + "\4711.000".
        const QString a = currentFolder_ + QLatin1Char('\\') + order + QStringLiteral(".000");
        const QString p = currentFolder_ + QLatin1Char('\\') + data;
        // The files that OK hands on are renamed or deleted later: both must
        // lie inside the exchange folder, compared as real paths.
        if (!strictlyBelow(currentFolder_, rootFolder_) || !strictlyBelow(a, currentFolder_) || !strictlyBelow(p, currentFolder_))
            return false;
        clsFso& fso = mdlProperties::GetFso();
        if (!fso.FileExists(a) || !fso.FileExists(p)) return false;
        // AFile and PFile are replaced only on success, so a failed OK keeps their old values.
        AFile = a;
        PFile = p;
        return true;
    } catch (...) {
        showError(QStringLiteral("GetData"));
        return false;
    }
}

void frmKestrova::Command1_Click(int Index) {
    try {
        switch (Index) {
        case 0:
            // A false GetData leaves the window open without a message.
            RetVal = GetData();
            if (RetVal) Unload();
            break;
        case 1: Unload(); break;
        case 2: {
            // Starts the dialog at the raw Path, with its macros unexpanded, and stores the choice
            // as given.
            const QString start = mdlIniFile::ReadIni(settingsFile_, kExchangeSection, QStringLiteral("Path"));
            const QString chosen = mdlBrowseForFolder::BrowseForFolder(QString(), start);
            // A cancelled choice leaves the settings and the folder unchanged.
            if (!chosen.isEmpty()) {
                // Stored before ChangeDir, so the next Form_Load opens this folder.
                mdlIniFile::WriteIni(settingsFile_, kExchangeSection, QStringLiteral("Path"), chosen);
                ChangeDir(chosen);
            }
            break;
        }
        default: break;
        }
    } catch (...) { showError(QStringLiteral("Command1_Click")); }
}

// These four forward their arguments unchanged to the mdlComboSI functions of the same names.
void frmKestrova::ComboSIKeyDown(ui::ComboBox& Combo, int& KeyCode, int Shift, QString* Store) {
    Bellek::ComboSIKeyDown(Combo, KeyCode, Shift, Store);
}
void frmKestrova::ComboSIKeyPress(ui::ComboBox& Combo, int& KeyAscii, bool AllowAny, QString* Store) {
    Bellek::ComboSIKeyPress(Combo, KeyAscii, AllowAny, Store);
}
void frmKestrova::ComboSIKeyUp(ui::ComboBox& Combo, int& KeyCode, int Shift, bool AllowAny, QString* Store) {
    Bellek::ComboSIKeyUp(Combo, KeyCode, Shift, AllowAny, Store);
}
void frmKestrova::ComboSIClear(ui::ComboBox& Combo, bool ResetListIndex, QString* Store) {
    Bellek::ComboSIClear(Combo, ResetListIndex, Store);
}

} // namespace Bellek
