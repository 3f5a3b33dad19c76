/*
 * Builds the comparison window, fills its two panes from the session's comparison result and keeps
 * them scrolled together. The constructor creates and wires the controls. LayoutWindow must run
 * after it: it sets the captions and the content top that every later Form_Resize uses to place
 * controls in twips through LayoutFor. CompareFiles runs RunComparison on the shared Session,
 * hands each pane its rows through callbacks and sizes the bar to the longer pane. The syncing_
 * flag stops the bar, the panes and their signals from driving each other in a loop.
 */
#include "compare/Box1.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <cmath>

#include "compare/Dialogs.h"
#include "lib/clsFso.h"
#include "lib/clsPicClip.h"
#include "lib/mdlProperties.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/App.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/ui/Twips.h"

namespace dostwin {

namespace {

// Black and any other value map to black; only the three marked colours get their own RGB.
QColor colourOf(RowColour c) {
    switch (c) {
    case Red: return QColor(255, 0, 0);
    case Green: return QColor(0, 255, 0);
    case Blue: return QColor(0, 0, 255);
    default: return QColor(0, 0, 0);
    }
}

// Round half to even, as the runtime's conversions do.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// An empty application title falls back to the fixed name.
QString programTitle() { return rt::App().title.isEmpty() ? QStringLiteral("Dostwin") : rt::App().title; }

// A pane's text as a plain-text file: CR LF; Windows-1252 unless it holds
// characters that code page lacks, then UTF-8 with its mark.
QByteArray plainTextBytes(QString text) {
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    const QByteArray ansi = rt::ToAnsi(text);
    // The bytes are kept only when decoding them gives back the same text, which means every
    // character exists in Windows-1252.
    if (rt::FromAnsi(ansi) == text) return ansi;
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace

// Worked at the base size H = 11000, W = 12400, T = 1080: pane height 8830, pane width 5835, right
// column 6360. At W = 13401 the width is 500.5 + 5835 = 6335.5, and roundEven makes it 6336.
PaneLayout LayoutFor(double H, double W, int T) {
    PaneLayout l;
    l.paneHeight = roundEven(H - 11000 + (9910 - T));
    l.paneWidth = roundEven((W - 12400) / 2 + 5835);
    l.rightColumn = roundEven((W - 12400) / 2 + 6360);
    return l;
}

// Controls are created before any signal is connected, so no handler runs on a half-built form.
Box1::Box1(Session& ss) : ui::Form(QStringLiteral("Box1")), ss_(ss) {
    Toolbar1 = new ui::Toolbar(this, QStringLiteral("Toolbar1"));
    Check1 = new ui::CheckBox(this, QStringLiteral("Check1"));
    Text5 = new ui::TextBox(this, QStringLiteral("Text5"));
    Text5->SetLocked(true);
    Command1 = new ui::CommandButton(this, QStringLiteral("Command1"));
    Command3 = new ui::CommandButton(this, QStringLiteral("Command3"));
    Command2 = new ui::CommandButton(this, QStringLiteral("Command2"));
    Command4 = new ui::CommandButton(this, QStringLiteral("Command4"));
    Text3 = new ui::TextBox(this, QStringLiteral("Text3"));
    Text4 = new ui::TextBox(this, QStringLiteral("Text4"));
    // The two file-name headers are read-only, bold and grey.
    for (ui::TextBox* t : {Text3, Text4}) {
        t->SetLocked(true);
        QFont f = t->font();
        f.setBold(true);
        t->Editor()->setFont(f);
        t->Editor()->setStyleSheet(QStringLiteral("background-color: rgb(192, 192, 192);"));
    }
    Text1 = new ui::RichTextBox(this, QStringLiteral("Text1"));
    Text2 = new ui::RichTextBox(this, QStringLiteral("Text2"));
    VScroll1 = new ui::VScrollBar(this, QStringLiteral("VScroll1"));
    StatusBar1 = new ui::StatusBar(this, QStringLiteral("StatusBar1"));
    StatusBar1->AddPanel();
    StatusBar1->AddPanel();
    Timer1 = new ui::Timer(this, QStringLiteral("Timer1"));
    // The timer stays off until ShowSplash arms it.
    Timer1->SetEnabled(false);

    // The shared bar holds both panes at one row: the panes scroll sideways alone.
    for (ui::RichTextBox* p : {Text1, Text2}) {
        p->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        p->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        p->SetLocked(true);
    }
    // Both Save as buttons stay disabled until toggleEdit unlocks their pane.
    Command3->setEnabled(false);
    Command4->setEnabled(false);

    // Toolbar: 15 buttons, separators at 2, 4, 7, 9, 12 and 14.
    clsPicClip pics;
    const QString strip = mdlProperties::GetFso().BuildPath(
        mdlProperties::GetFso().BuildPath(mdlProperties::GetAddInPath(), QStringLiteral("ResPic")),
        QStringLiteral("tb_16x16.bmp"));
    // Load is tried only when the strip exists; without it every button gets an empty icon.
    const bool havePics = mdlProperties::GetFso().FileExists(strip) && pics.Load(strip, 16);
    struct B {
        const char* key;
        const char* tip;
        int image;
    };
    // A null key marks a separator; image is the 16-pixel cell of the strip.
    static const B kButtons[] = {{"Butt01", "Auswahl der zu vergleichenden Dateien", 0},
                                 {nullptr, nullptr, -1},
                                 {"Butt03", "Dateien neu laden", 1},
                                 {nullptr, nullptr, -1},
                                 {"Butt05", "Suche nächsten Unterschied", 2},
                                 {"Butt06", "Suche vorherigen Unterschied", 3},
                                 {nullptr, nullptr, -1},
                                 {"Butt08", "Textstelle suchen", 4},
                                 {nullptr, nullptr, -1},
                                 {"Butt10", "Eingabe versch. Einstellungen", 5},
                                 {"Butt11", "Schriftarten einstellen", 6},
                                 {nullptr, nullptr, -1},
                                 {"Butt13", "Beendet den Ruzeveveraderorovi", 7},
                                 {nullptr, nullptr, -1},
                                 {"Butt15", "Programminformation", 8}};
    for (const B& b : kButtons) {
        if (!b.key) {
            Toolbar1->AddSeparator();
            continue;
        }
        Toolbar1->AddButton(QLatin1String(b.key), {}, QString::fromUtf8(b.tip),
                            havePics ? pics.GraphicCellToIcon(int16_t(b.image)) : QIcon());
    }

    connect(Toolbar1, &ui::Toolbar::ButtonClick, this, &Box1::Toolbar1_ButtonClick);
    // toggled also fires on programmatic changes, so LayoutWindow blocks it while it sets the
    // stored value.
    connect(Check1, &QCheckBox::toggled, this, [this] { Check1_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Text1, &ui::RichTextBox::DblClick, this, [this] { Text_DblClick(0); });
    connect(Text2, &ui::RichTextBox::DblClick, this, [this] { Text_DblClick(1); });
    connect(Text1, &ui::RichTextBox::TopRowScrolled, this, [this](int r) { paneScrolled(0, r); });
    connect(Text2, &ui::RichTextBox::TopRowScrolled, this, [this](int r) { paneScrolled(1, r); });
    // Scroll always moves the panes. Change does so only outside a sync, so the value set by
    // CompareFiles or paneScrolled does not loop back.
    connect(VScroll1, &ui::ScrollBar::Scroll, this, [this] { Scroll_Bar(VScroll1->Value()); });
    connect(VScroll1, &ui::ScrollBar::Change, this, [this] {
        if (!syncing_) Scroll_Bar(VScroll1->Value());
    });
    // Fires once: it unloads the splash if it still exists, since the QPointer is null after the
    // box is deleted, then switches itself off.
    connect(Timer1, &ui::Timer::Tick, this, [this] {
        if (splash_) splash_->Unload();
        Timer1->SetEnabled(false);
    });
}

Box1::~Box1() = default;

void Box1::LayoutWindow() {
    // SetupToolbar must come first: it sets contentTop_, which Form_Resize at the end reads.
    SetupToolbar();
    SetCaption(ss_.t(29));
    Command1->SetCaption(ss_.t(24));
    Command2->SetCaption(ss_.t(24));
    Command3->SetCaption(ss_.t(25));
    Command4->SetCaption(ss_.t(25));
    Check1->SetCaption(ss_.t(10));
    // The base size equals LayoutFor's reference values, so the panes start 5835 twips wide.
    SetHeight(11000);
    SetWidth(12400);
    if (QScreen* sc = QApplication::primaryScreen()) {
        const QRect a = sc->availableGeometry();
        move(a.center() - QPoint(width() / 2, height() / 2));
    }
    for (QLabel* l : StatusBar1->findChildren<QLabel*>()) l->setFixedWidth(ui::TwipsToPixels(2800));
    // A provisional range; CompareFiles replaces it with the row count.
    VScroll1->SetMax(32767);
    VScroll1->SetValue(0);
    {
        const QSignalBlocker b(Check1);
        Check1->SetValue(ss_.s.NCFILE == 1 ? 1 : 0);
    }
    // Called by hand because the blocker suppressed the signal. It shows Text5 and normalises
    // NCFILE to 0 or 1, and compares only once startDone is set.
    Check1_Click();
    Text5->setVisible(ss_.s.NCFILE != 0);
    applyPaneFont();
    Form_Resize();
}

void Box1::SetupToolbar() {
    const bool big = ss_.s.BIGICONS == 1;
    // Large icons push all content 300 twips lower.
    contentTop_ = big ? 1380 : 1080;
    // The 1-based positions of the nine non-separator entries among the 15 toolbar entries. Text
    // ids 1 to 9 give their captions.
    static const int kCaptioned[] = {1, 3, 5, 6, 8, 10, 11, 13, 15};
    for (int i = 0; i < 9; ++i) Toolbar1->SetButtonCaption(kCaptioned[i], big ? ss_.t(i + 1) : QString());
}

void Box1::Form_Resize() {
    if (WindowState() == ui::vbMinimized) return;
    const double H = std::round(Height());
    const double W = std::round(Width());
    // Below 6000 twips the size is only enlarged and nothing is placed, because LayoutFor assumes
    // at least 6000 x 6000.
    if (H < 6000 || W < 6000) {
        if (H < 6000) SetHeight(6000);
        if (W < 6000) SetWidth(6000);
        return;
    }
    const int T = contentTop_;
    layout_ = LayoutFor(H, W, T);
    const PaneLayout& l = layout_;
    const int toolbarHeight = Toolbar1->sizeHint().height();
    Toolbar1->setGeometry(0, 0, width(), toolbarHeight);
    // The panes start 220 twips below T, under the 285-twip headers at T. Buttons sit at T - 240
    // and the check box at T - 600.
    ui::PlaceTwips(Text1, 120, T + 220, l.paneWidth, l.paneHeight);
    ui::PlaceTwips(Text2, l.rightColumn, T + 220, l.paneWidth, l.paneHeight);
    ui::PlaceTwips(Text3, 120, T, l.paneWidth, 285);
    ui::PlaceTwips(Text4, l.rightColumn, T, l.paneWidth, 285);
    ui::PlaceTwips(Check1, 120, T - 600, 2775, 255);
    ui::PlaceTwips(Text5, 3000, T - 600, 855, 285);
    ui::PlaceTwips(Command1, 120, T - 240, 1215, 255);
    ui::PlaceTwips(Command3, 1560, T - 240, 1215, 255);
    ui::PlaceTwips(Command2, l.rightColumn, T - 240, 1215, 255);
    ui::PlaceTwips(Command4, l.rightColumn + 1440, T - 240, 1215, 255);
    // The left pane ends at PW + 120, the bar spans PW + 195 to PW + 450, and the right column
    // starts at PW + 525. Its height PH + 240 reaches from the headers to the panes' bottom.
    ui::PlaceTwips(VScroll1, l.paneWidth + 195, T, 255, l.paneHeight + 240);
    const int sh = StatusBar1->sizeHint().height();
    StatusBar1->setGeometry(0, height() - sh, width(), sh);
}

void Box1::Scroll_Bar(int iVal) {
    // The previous flag is restored rather than cleared, so a caller already syncing stays
    // protected.
    const bool was = syncing_;
    syncing_ = true;
    for (ui::RichTextBox* p : {Text1, Text2}) {
        // SetTopRow's TopRowScrolled signals reach paneScrolled while syncing_ is set and are
        // ignored.
        p->SetCaretRow(iVal);
        p->SetTopRow(iVal);
    }
    syncing_ = was;
}

void Box1::paneScrolled(int pane, int row) {
    if (syncing_) return;
    syncing_ = true;
    (pane == 0 ? Text2 : Text1)->SetTopRow(row);
    // Clamped, since a pane can scroll to a row beyond the bar's range.
    VScroll1->setValue(qBound(VScroll1->Min(), row, VScroll1->Max()));
    syncing_ = false;
}

void Box1::applyPaneFont() {
    QFont f(ss_.s.FONTNAME.trimmed());
    bool ok = false;
    // FONTSIZE holds half points: "24" gives 12 pt. A value that is not a number or is below 2
    // keeps the default size.
    const double half = ss_.s.FONTSIZE.toDouble(&ok);
    if (ok && half >= 2) f.setPointSizeF(half / 2);
    f.setBold(ss_.s.FONTBOLD != 0);
    f.setItalic(ss_.s.FONTITAL != 0);
    Text1->setFont(f);
    Text2->setFont(f);
}

void Box1::CompareFiles() {
    Text3->SetText(ss_.sFile1);
    Text4->SetText(ss_.sFile2);
    Text1->Clear();
    Text2->Clear();
    // A non-empty result is an error message; the panes then stay empty.
    const QString why = RunComparison(ss_);
    if (!why.isEmpty()) {
        rt::MsgBox(why, rt::vbOKOnly, programTitle());
        return;
    }
    const CompareResult& r = ss_.result;
    for (int p = 0; p < 2; ++p) {
        const Pane& pane = r.pane[p];
        (p == 0 ? Text1 : Text2)
            ->SetRows(
                static_cast<int>(pane.rows.size()), [&pane](int i) { return pane.RowText(size_t(i)); },
                [&pane](int i) { return colourOf(pane.rows[size_t(i)].colour); });
    }
    Text1->SetLocked(true);
    Text2->SetLocked(true);
    Command3->setEnabled(false);
    Command4->setEnabled(false);
    StatusBar1->SetPanelText(1, StatusText1(ss_));
    StatusBar1->SetPanelText(2, StatusText2(ss_));
    // Range: one value per row, one row per step, however many rows there are.
    const int L = static_cast<int>(qMax(r.pane[0].rows.size(), r.pane[1].rows.size()));
    syncing_ = true;
    VScroll1->SetMax(L);
    VScroll1->setValue(0);
    // With no rows the previous step is kept.
    if (L > 0) ss_.scrollStep = 1;
    VScroll1->SetSmallChange(ss_.scrollStep);
    VScroll1->SetLargeChange(ss_.scrollStep);
    syncing_ = false;
    Scroll_Bar(0);
}

void Box1::GotoDifference(int direction) {
    Text1->setFocus();
    const auto& marks = ss_.result.marks;
    int32_t n = 0;
    // diffPos indexes marks: forward reads, then advances; backward steps back, then reads. With
    // marks {10, 25}: next gives 10, next gives 25, previous gives 25 again. Any direction other
    // than 1 goes backward.
    if (direction == 1) {
        if (ss_.diffPos >= static_cast<int32_t>(marks.size())) return rt::CurrentPrompter().Beep();
        n = marks[size_t(ss_.diffPos++)];
    } else {
        if (ss_.diffPos <= 0) return rt::CurrentPrompter().Beep();
        n = marks[size_t(--ss_.diffPos)];
    }
    // A few rows above the difference stay in view.
    const int top = qBound(VScroll1->Min(), n - 1 - 3, VScroll1->Max());
    VScroll1->setValue(top);
    Scroll_Bar(top);
    syncing_ = true;
    Text1->SetCaretRow(n - 1);
    Text2->SetCaretRow(n - 1);
    Text1->SetTopRow(top);
    Text2->SetTopRow(top);
    syncing_ = false;
}

void Box1::SelectFont() {
    rt::FontDialogRequest r;
    r.title = ss_.t(26);
    r.name = ss_.s.FONTNAME;
    // The dialog works in points; the stored size is in half points and is doubled back on return.
    r.size = ss_.s.FONTSIZE.toDouble() / 2;
    r.bold = ss_.s.FONTBOLD != 0;
    r.italic = ss_.s.FONTITAL != 0;
    rt::ChooseFont(r);
    // A name shorter than two characters is taken as a cancelled dialog.
    if (r.name.size() < 2) return;
    ss_.s.FONTNAME = r.name;
    ss_.s.FONTSIZE = QString::number(r.size * 2);
    ss_.s.FONTBOLD = r.bold ? -1 : 0;
    ss_.s.FONTITAL = r.italic ? -1 : 0;
    applyPaneFont();
    // The comparison is run again so the panes are refilled under the new font.
    CompareFiles();
}

void Box1::ShowSplash() {
    // The timer is armed before the box is shown, so its Tick unloads the box after the interval.
    Timer1->SetInterval(1000);
    Timer1->SetEnabled(true);
    auto* box = new Info_box(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    splash_ = box;
    box->ShowModal(this);
}

void Box1::OpenFiles() {
    // Settings are reread from the ini file before the dialogs open.
    ReadSettings(ss_.iniFile, ss_.s);
    // A cancelled dialog ends the command: nothing is compared.
    if (!OpenFileDialog(ss_, 1) || !OpenFileDialog(ss_, 2)) return;
    if (!ss_.sFile1.isEmpty() && !ss_.sFile2.isEmpty()) CompareFiles();
}

void Box1::Toolbar1_ButtonClick(const QString& key) {
    if (key == QLatin1String("Butt01")) return OpenFiles();
    if (key == QLatin1String("Butt03")) return CompareFiles();
    if (key == QLatin1String("Butt05")) return GotoDifference(1);
    // Key 2 selects the backward branch of GotoDifference.
    if (key == QLatin1String("Butt06")) return GotoDifference(2);
    if (key == QLatin1String("Butt08")) {
        Such_box box(ss_, this);
        box.ShowModal(this);
        return;
    }
    if (key == QLatin1String("Butt10")) {
        // One properties box is reused while it exists. After it closes and deletes itself the
        // QPointer is null and a new one is made.
        if (!props_) {
            props_ = new Prop_box(ss_, this);
            props_->setAttribute(Qt::WA_DeleteOnClose);
        }
        props_->ShowModeless(this);
        props_->raise();
        props_->activateWindow();
        return;
    }
    if (key == QLatin1String("Butt11")) return SelectFont();
    if (key == QLatin1String("Butt13")) return ExitProgram();
    if (key == QLatin1String("Butt15")) {
        Info_box box(this);
        box.ShowModal(this);
    }
}

void Box1::Check1_Click() {
    const bool on = Check1->Value() == 1;
    Text5->setVisible(on);
    if (on) Text5->SetText(ss_.s.BLOCKNR);
    ss_.s.NCFILE = on ? 1 : 0;
    // startDone keeps the call from LayoutWindow from comparing before startup is done.
    if (ss_.startDone) CompareFiles();
}

void Box1::Text_DblClick(int pane) {
    const int row = (pane == 0 ? Text1 : Text2)->CaretRow();
    rt::MsgBox(QStringLiteral("Zeile ") + QString::number(row), rt::vbOKOnly, programTitle());
}

void Box1::toggleEdit(int pane) {
    ui::RichTextBox* t = pane == 0 ? Text1 : Text2;
    ui::CommandButton* save = pane == 0 ? Command3 : Command4;
    t->SetLocked(!t->Locked());
    // The Save as button is enabled exactly while its pane is unlocked.
    save->setEnabled(!t->Locked());
}

void Box1::saveAs(int pane) {
    ui::RichTextBox* t = pane == 0 ? Text1 : Text2;
    rt::FileDialogRequest r;
    r.title = ss_.t(pane == 0 ? 32 : 33);
    r.fileName = pane == 0 ? ss_.sFile1 : ss_.sFile2;
    const QString chosen = rt::CurrentPrompter().SaveFile(r);
    // An empty name means the dialog was cancelled. The pane is relocked either way.
    if (!chosen.isEmpty()) {
        const QString why = WriteFileReplacing(fs::HostPath(chosen), plainTextBytes(t->Text()));
        if (!why.isEmpty()) rt::MsgBox(why, rt::vbOKOnly | rt::vbExclamation, programTitle());
    }
    t->SetLocked(true);
    (pane == 0 ? Command3 : Command4)->setEnabled(false);
}

void Box1::Form_Unload(int& cancel) {
    if (props_) props_->Unload();
    // Every way of closing keeps the settings changed during the run.
    if (!settingsWritten_) {
        settingsWritten_ = true;
        WriteSettings(ss_.iniFile, ss_.s);
    }
}

void Box1::ExitProgram() {
    // Unloads the form, then ends the event loop with exit code 0.
    Unload();
    QCoreApplication::exit(0);
}

} // namespace dostwin
