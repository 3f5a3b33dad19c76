/*
 * Defines three dialogs that sit over the comparison window: a find box that searches the two
 * result panes for whole words, an options box that edits and saves the session's settings, and an
 * info box with a picture drawn in code and the version. Each dialog lays out its controls in
 * twips at a fixed size and centres itself over its owner. Such_box and Prop_box share state
 * through the Session, so the find text, pane and position last from click to click. Prop_box
 * writes its settings into ss_.s, and its apply button then has the window rebuild its toolbar,
 * redo its layout and compare again.
 */
#include "compare/Dialogs.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <cmath>

#include "compare/Box1.h"
#include "platform/rt/App.h"
#include "platform/rt/Prompter.h"
#include "platform/ui/Twips.h"

namespace dostwin {

namespace {
// Converts the twip size to pixels and turns off resizing, so the dialog keeps the layout its twip
// positions were made for.
void fixedClient(ui::Form* f, double width, double height) {
    f->setFixedSize(ui::TwipsToPixels(width), ui::TwipsToPixels(height));
    f->SetSizable(false);
}
// Puts the dialog's centre on the centre of the owner's geometry; with a null owner the position
// is left as it is.
void centreOver(QWidget* f, QWidget* owner) {
    if (owner) f->move(owner->geometry().center() - QPoint(f->width() / 2, f->height() / 2));
}
} // namespace

// The search starts from the caret in the left pane: findPos is its selection start and findPane
// is 1. A find text from an earlier use is put back into the box.
Such_box::Such_box(Session& ss, Box1* window) : ui::Form(QStringLiteral("Such_box"), window), ss_(ss), w_(window) {
    setWindowFlag(Qt::Dialog);
    fixedClient(this, 4515, 1740);
    Frame1 = new ui::Frame(this, QStringLiteral("Frame1"));
    ui::PlaceTwips(Frame1, 120, 120, 4215, 855);
    Text1 = new ui::TextBox(Frame1, QStringLiteral("Text1"));
    ui::PlaceTwips(Text1, 120, 360, 3975, 285);
    Command1 = new ui::CommandButton(this, QStringLiteral("Command1"));
    ui::PlaceTwips(Command1, 1560, 1200, 1335, 375);
    Command2 = new ui::CommandButton(this, QStringLiteral("Command2"));
    ui::PlaceTwips(Command2, 3000, 1200, 1335, 375);
    Command1->SetDefault(true);
    Command2->SetCancel(true);
    SetCaption(ss_.t(12));
    Frame1->SetCaption(ss_.t(11));
    Command1->SetCaption(ss_.t(13));
    Command2->SetCaption(ss_.t(14));
    ss_.findPos = window->Text1->SelStart();
    ss_.findPane = 1;
    if (!ss_.findText.isEmpty()) Text1->SetText(ss_.findText);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    centreOver(this, window);
}

// An empty box only beeps. Each search starts one past findPos, so a repeated click moves beyond
// the last hit instead of finding it again.
void Such_box::Command1_Click() {
    if (Text1->Text().isEmpty()) return rt::CurrentPrompter().Beep();
    ss_.findText = Text1->Text();
    ui::RichTextBox* pane = ss_.findPane == 1 ? w_->Text1 : w_->Text2;
    // The caption names the pane being searched now, before any switch on a miss.
    Frame1->SetCaption(ss_.t(15) + (ss_.findPane == 1 ? QStringLiteral(" 1") : QStringLiteral(" 2")));
    const int p = pane->FindWholeWord(ss_.findText, ss_.findPos + 1);
    // On a miss the search moves to the other pane (1 to 2, 2 to 1), and findPos -1 makes the next
    // click start at offset 0 there.
    if (p < 0) {
        rt::CurrentPrompter().Beep();
        ss_.findPane = ss_.findPane == 1 ? 2 : 1;
        ss_.findPos = -1;
        return;
    }
    // qMax keeps an empty pane from dividing by zero.
    const int len = qMax(1, pane->TextLength());
    // The scroll bar is set in proportion to the hit's place in the text; for example, Max 1000, p
    // 250 and length 1000 give 250. The value is then clamped and passed to Scroll_Bar so the
    // panes follow.
    const int v = static_cast<int>(std::nearbyint(double(w_->VScroll1->Max()) * p / len));
    w_->VScroll1->setValue(qBound(w_->VScroll1->Min(), v, w_->VScroll1->Max()));
    w_->Scroll_Bar(w_->VScroll1->Value());
    pane->SetSelection(p, static_cast<int>(ss_.findText.size()));
    ss_.findPos = p;
}

// Text1 shows the part of BLOCKNR before its first '#', so "N####" shows "N", and a value with no
// '#' shows empty. The box starts disabled, and the list starts on its first entry.
Prop_box::Prop_box(Session& ss, Box1* window) : ui::Form(QStringLiteral("Prop_box"), window), ss_(ss), w_(window) {
    setWindowFlag(Qt::Dialog);
    fixedClient(this, 5475, 2550);
    Check1 = new ui::CheckBox(this, QStringLiteral("Check1"));
    ui::PlaceTwips(Check1, 360, 120, 3255, 255);
    Check2 = new ui::CheckBox(this, QStringLiteral("Check2"));
    ui::PlaceTwips(Check2, 360, 600, 3255, 255);
    Check3 = new ui::CheckBox(this, QStringLiteral("Check3"));
    ui::PlaceTwips(Check3, 360, 1080, 2055, 255);
    Text1 = new ui::TextBox(this, QStringLiteral("Text1"));
    ui::PlaceTwips(Text1, 2520, 1080, 495, 285);
    Check4 = new ui::CheckBox(this, QStringLiteral("Check4"));
    ui::PlaceTwips(Check4, 360, 1560, 3375, 255);
    Combo1 = new ui::ComboBox(this, QStringLiteral("Combo1"), -1, ui::vbComboDropdownList);
    ui::PlaceTwips(Combo1, 360, 2040, 1935, 315);
    Label1 = new ui::Label(this, QStringLiteral("Label1"));
    ui::PlaceTwips(Label1, 2400, 2040, 2775, 255);
    Command1 = new ui::CommandButton(this, QStringLiteral("Command1"));
    ui::PlaceTwips(Command1, 3960, 120, 1215, 375);
    Command2 = new ui::CommandButton(this, QStringLiteral("Command2"));
    ui::PlaceTwips(Command2, 3960, 600, 1215, 375);
    Command3 = new ui::CommandButton(this, QStringLiteral("Command3"));
    ui::PlaceTwips(Command3, 3960, 1080, 1215, 375);
    SetCaption(ss_.t(17));
    Check1->SetCaption(ss_.t(18));
    Check2->SetCaption(ss_.t(19));
    Check3->SetCaption(ss_.t(20));
    Check4->SetCaption(ss_.t(21));
    Command1->SetCaption(ss_.t(22));
    Command2->SetCaption(ss_.t(23));
    Command3->SetCaption(ss_.t(14));
    Label1->SetCaption(ss_.t(34));
    // Adds five entries, one for each code in Combo1_Click's table.
    for (int n = 35; n <= 39; ++n) Combo1->AddItem(ss_.t(n));
    Combo1->SetListIndex(0);
    // Stored values other than 0 count as ticked.
    Check1->SetValue(ss_.s.UPCASE != 0 ? 1 : 0);
    Check2->SetValue(ss_.s.WHITESPACE != 0 ? 1 : 0);
    Check4->SetValue(ss_.s.BIGICONS != 0 ? 1 : 0);
    const qsizetype hash = ss_.s.BLOCKNR.indexOf(u'#');
    Text1->SetText(hash < 0 ? QString() : ss_.s.BLOCKNR.left(hash));
    Text1->setEnabled(false);
    connect(Check3, &QCheckBox::toggled, this, [this] { Check3_Click(); });
    connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    centreOver(this, window);
}

// Turns the list index into a stored code; an index outside 0..4, such as -1 with nothing
// selected, gives 49, the first entry's code.
void Prop_box::Combo1_Click() {
    static const int32_t kCodes[] = {49, 44, 33, 39, 34};
    const int i = Combo1->ListIndex();
    ss_.s.COUNTRYCODE = i >= 0 && i < 5 ? kCodes[i] : 49;
}

// Only a box value of exactly 1 counts as ticked. BLOCKNR is rebuilt as the box text plus "####",
// so "N" becomes "N####" and an empty box gives "####".
void Prop_box::take() {
    ss_.s.UPCASE = Check1->Value() == 1 ? 1 : 0;
    ss_.s.WHITESPACE = Check2->Value() == 1 ? 1 : 0;
    ss_.s.BIGICONS = Check4->Value() == 1 ? 1 : 0;
    ss_.s.sBlockHeader = Text1->Text();
    ss_.s.BLOCKNR = Text1->Text() + QStringLiteral("####");
}

// Applies the settings without saving them. The dialog closes, and then the window rebuilds its
// toolbar, resizes and compares again with the new settings.
void Prop_box::Command1_Click() {
    take();
    w_->Text5->SetText(ss_.s.BLOCKNR);
    Unload();
    w_->SetupToolbar();
    w_->Form_Resize();
    w_->CompareFiles();
}

// Applies the settings and writes five keys to the ini file. The dialog stays open, no new
// comparison is made, and sBlockHeader is not written.
void Prop_box::Command2_Click() {
    take();
    const QString& f = ss_.iniFile;
    WriteIniKey(f, QStringLiteral("BLOCKNR"), ss_.s.BLOCKNR);
    WriteIniKey(f, QStringLiteral("WHITESPACE"), QString::number(ss_.s.WHITESPACE));
    WriteIniKey(f, QStringLiteral("UPCASE"), QString::number(ss_.s.UPCASE));
    WriteIniKey(f, QStringLiteral("BIGICONS"), QString::number(ss_.s.BIGICONS));
    WriteIniKey(f, QStringLiteral("COUNTRYCODE"), QString::number(ss_.s.COUNTRYCODE));
}

Info_box::Info_box(QWidget* owner) : ui::Form(QStringLiteral("Info_box"), owner) {
    setWindowFlag(Qt::Dialog);
    fixedClient(this, 7650, 3930);
    SetCaption(QStringLiteral("Info"));
    Picture1 = new ui::Label(this, QStringLiteral("Picture1"));
    ui::PlaceTwips(Picture1, 120, 120, 7410, 2460);
    // The picture is 490 by 160 pixels and is drawn here rather than loaded.
    QPixmap pic(490, 160);
    {
        QPainter p(&pic);
        QLinearGradient g(0, 0, 490, 160);
        g.setColorAt(0, QColor(0, 40, 120));
        g.setColorAt(1, QColor(0, 120, 200));
        p.fillRect(pic.rect(), g);
        // Two offset columns of rows: the picture of a side-by-side comparison.
        for (int i = 0; i < 6; ++i) {
            // Rows 2 and 4 are tinted. The left widths repeat 170, 145, 120, and the right widths
            // alternate 160, 130, so the two columns look offset.
            const QColor c = i == 2 ? QColor(120, 160, 255) : i == 4 ? QColor(90, 255, 90) : QColor(230, 230, 230);
            p.fillRect(30, 24 + i * 20, 170 - (i % 3) * 25, 8, c);
            p.fillRect(270, 24 + i * 20, 160 - (i % 2) * 30, 8, c);
        }
        p.setPen(QColor(255, 255, 255));
        QFont f = p.font();
        f.setPixelSize(22);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 130, 480, 28), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Dostwin"));
    }
    Picture1->setPixmap(pic);
    Picture1->setAlignment(Qt::AlignCenter);
    Label5 = new ui::Label(this, QStringLiteral("Label5"));
    ui::PlaceTwips(Label5, 120, 3120, 1935, 255);
    QFont bold = Label5->font();
    bold.setBold(true);
    Label5->setFont(bold);
    Label5->SetCaption(QStringLiteral("Vavav-Uvodizadazo"));
    Label4 = new ui::Label(this, QStringLiteral("Label4"));
    ui::PlaceTwips(Label4, 2160, 3120, 1215, 255);
    // The version text is built from the application's major, minor and revision fields.
    Label4->SetCaption(QStringLiteral("Version%1.%2.%3").arg(rt::App().major).arg(rt::App().minor).arg(rt::App().revision));
    Command1 = new ui::CommandButton(this, QStringLiteral("Command1"));
    ui::PlaceTwips(Command1, 3720, 2880, 855, 855);
    Command1->SetCaption(QStringLiteral("OK"));
    connect(Command1, &QPushButton::clicked, this, [this] { Unload(); });
    // Centres over the owner's top-level window, not over the owner widget itself.
    if (owner) centreOver(this, owner->window());
}

} // namespace dostwin
