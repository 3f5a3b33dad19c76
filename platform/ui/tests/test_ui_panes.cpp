// The splitter's named panes, the simple combo box (list below the edit
// field, key events that can be swallowed, find operations, edit selection)
// and the rich text box's file view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSplitter>

#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/RichTextBox.h"
#include "platform/ui/Splitter.h"
#include "platform/ui/Twips.h"

using namespace ui;

TEST(Panes, SizesInTwipsWaitForTheLayoutAndColumnsMoveTogether) {
    Form f(QStringLiteral("frmPanes"));
    auto* s = new SSSplitter(&f, QStringLiteral("SSSplitter1"),
                             {{QStringLiteral("Pane A"), QStringLiteral("Pane B")},
                              {QStringLiteral("Pane C"), QStringLiteral("Pane D")},
                              {QStringLiteral("Pane E")}});
    // Each pane gets a widget before any size is set. The rows are A|B, C|D and a row holding Pane
    // E alone.
    for (const char* p : {"Pane A", "Pane B", "Pane C", "Pane D", "Pane E"}) s->Panes(QLatin1String(p)).SetControl(new QWidget);
    // Row 2 is the third row, the one holding Pane E, since rows count from 0.
    s->SetRowFixed(2, true);
    s->Panes(QStringLiteral("Pane A")).SetHeight(1500);
    s->Panes(QStringLiteral("Pane E")).SetHeight(450);
    // The lower-case name reaches Pane A as well. The width set here belongs to the first column,
    // which Pane C is expected to share below.
    s->Panes(QStringLiteral("pane a")).SetWidth(3000);
    EXPECT_EQ(s->Panes(QStringLiteral("Pane A")).Height(), 1500); // not laid out yet
    // The twip sizes are applied only once the splitter has a geometry and the shown form has
    // processed its events. The checks below read them back from that layout.
    s->setGeometry(0, 0, 600, 400);
    f.resize(600, 400);
    f.ShowModeless();
    QCoreApplication::processEvents();
    EXPECT_EQ(s->Panes(QStringLiteral("Pane A")).Height(), 1500);
    // Pane B sits in Pane A's row, so it reports the same 1500 twips.
    EXPECT_EQ(s->Panes(QStringLiteral("Pane B")).Height(), 1500);
    EXPECT_EQ(s->Panes(QStringLiteral("Pane E")).Height(), 450);
    EXPECT_EQ(s->Panes(QStringLiteral("Pane C")).Width(), 3000);
    // A name that no pane has raises error 9 instead of giving an empty pane.
    EXPECT_EQ(testkit::ErrorOf([&] { s->Panes(QStringLiteral("Pane Z")); }), 9);
    // The fixed row keeps its height when the window grows.
    s->setGeometry(0, 0, 800, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(s->Panes(QStringLiteral("Pane E")).Height(), 450);
    // At 400 px the middle row had at most PixelsToTwips(400) - 1500 - 450 twips. The fixed row
    // stays at 450 while the window grows, so Pane C must end up taller than that.
    EXPECT_GT(s->Panes(QStringLiteral("Pane C")).Height(), PixelsToTwips(400) - 1500 - 450);
    // Dragging one column divider moves the other row's too.
    auto rows = s->findChildren<QSplitter*>();
    // The first horizontal two-pane splitter is either the A|B or the C|D row. Because the columns
    // are tied, either serves the check.
    QSplitter* top = nullptr;
    for (QSplitter* r : rows)
        if (r->orientation() == Qt::Horizontal && r->count() == 2) {
            top = r;
            break;
        }
    ASSERT_NE(top, nullptr);
    // QSplitter::setSizes does not emit splitterMoved, so the signal a drag would send is emitted
    // by hand to make the other row follow.
    top->setSizes({150, 640});
    emit top->splitterMoved(150, 1);
    EXPECT_EQ(s->Panes(QStringLiteral("Pane C")).Width(), s->Panes(QStringLiteral("Pane A")).Width());
    f.Unload();
}

TEST(Panes, SimpleComboShowsItsListAndSwallowsKeysOnRequest) {
    Form f(QStringLiteral("frmCombo"));
    // With vbComboSimple the list stays shown below the edit field and is reached through
    // SimpleList.
    auto* c = new ComboBox(&f, QStringLiteral("Combo1"), -1, vbComboSimple);
    for (const char* item : {"Alpha", "alpine", "Beta"}) c->AddItem(QString::fromLatin1(item));
    c->SetLeft(150);
    c->SetTop(150);
    c->SetWidth(3000);
    c->SetHeight(1500);
    // Twips turn into pixels at 15 per pixel: 150 gives 10, 3000 gives 200 and 1500 gives 100.
    // Height still reports the 1500 twips that were set.
    EXPECT_EQ(c->Box()->geometry(), QRect(10, 10, 200, 100));
    EXPECT_EQ(c->Height(), 1500);
    ASSERT_NE(c->SimpleList(), nullptr);
    // FindString matches the start of an item regardless of case. "alp" hits "Alpha" at 0, and
    // "ALPI" passes it to hit "alpine" at 1. An empty string matches the first item, and no match
    // gives -1.
    EXPECT_EQ(c->FindString(QStringLiteral("alp")), 0);
    EXPECT_EQ(c->FindString(QStringLiteral("ALPI")), 1);
    EXPECT_EQ(c->FindString(QString()), 0);
    EXPECT_EQ(c->FindString(QStringLiteral("x")), -1);
    // FindStringExact needs the whole text, regardless of case, so the prefix "Bet" finds nothing.
    EXPECT_EQ(c->FindStringExact(QStringLiteral("BETA")), 2);
    EXPECT_EQ(c->FindStringExact(QStringLiteral("Bet")), -1);
    f.ShowModeless();
    c->SetListIndex(2);
    EXPECT_EQ(c->SimpleList()->currentIndex().row(), 2);
    c->SetListIndex(-1);
    EXPECT_EQ(c->currentText(), "");

    QList<int> downs, ups, presses;
    // downs stores code * 10 + shift, so 370 is Left (37) with shift 0. Setting *code to 0
    // swallows the key.
    QObject::connect(c, &ComboBox::KeyDown, [&](int* code, int shift) {
        downs << *code * 10 + shift;
        if (*code == 37) *code = 0; // Left swallowed
    });
    // Zeroing the character drops it. Replacing it types the new character instead.
    QObject::connect(c, &ComboBox::KeyPress, [&](int* ascii) {
        presses << *ascii;
        if (*ascii == 'x') *ascii = 0;
        if (*ascii == 'a') *ascii = 'b';
    });
    QObject::connect(c, &ComboBox::KeyUp, [&](int* code, int shift) { ups << *code * 10 + shift; });
    QLineEdit* e = c->lineEdit();
    for (const char* k : {"q", "x", "a", "Left", "Shift+Home", "Ctrl+End", "Backspace"}) ScriptKey(e, QString::fromLatin1(k));
    // Only keys that give a character reach KeyPress: the three letters and Backspace's 8, but not
    // Left, Home or End.
    EXPECT_EQ(presses, QList<int>({'q', 'x', 'a', 8}));
    // Traced from code * 10 + shift: 810 is 81 for q, 880 is 88 for x, 650 is 65 for a, 361 is 36
    // with shift 1 from Shift+Home, 352 is 35 with shift 2 from Ctrl+End, and 80 is Backspace's 8.
    // The swallowed x and Left still raise KeyDown.
    EXPECT_EQ(downs, QList<int>({810, 880, 650, 370, 361, 352, 80}));
    // Each of the seven keys raises KeyUp, swallowed ones included.
    EXPECT_EQ(ups.size(), 7);
    // x dropped, a typed as b, Left kept the caret where it was.
    c->setEditText(QStringLiteral("qb"));
    c->SetSelStart(1);
    // A length running past the text is cut to what remains. From start 1 in "qb" only one
    // character is left.
    c->SetSelLength(5);
    EXPECT_EQ(c->SelStart(), 1);
    EXPECT_EQ(c->SelLength(), 1);
    f.Unload();
}

TEST(Panes, TypedTextOfASwallowingComboStays) {
    Form f(QStringLiteral("frmCombo"));
    auto* c = new ComboBox(&f, QStringLiteral("Combo1"), -1, vbComboSimple);
    c->AddItem(QStringLiteral("Alpha"));
    c->SetListIndex(-1);
    f.ShowModeless();
    QObject::connect(c, &ComboBox::KeyPress, [&](int* ascii) {
        if (*ascii == 'x') *ascii = 0;
        if (*ascii == 'a') *ascii = 'b';
    });
    ScriptType(c->lineEdit(), QStringLiteral("qxa"));
    // Typed text stays in the edit field after the handler's changes: x is dropped and a arrives
    // as b.
    EXPECT_EQ(c->currentText(), "qb");
    c->SetTag(QStringLiteral("typed"));
    EXPECT_EQ(c->Tag(), "typed");
    f.Unload();
}

TEST(Panes, RichTextBoxLoadsAFileAsPlainText) {
    testkit::TempDir dir;
    // The settings map drive D to the temporary folder's "d" subfolder, so "D:\a.000" resolves to
    // the file written next.
    testkit::PlatformSettings settings{dir, QStringLiteral("[Drives]\nD=") + dir.Mkdir(QStringLiteral("d")) + u'\n'};
    // The file has CRLF line ends and a byte that is not valid UTF-8 on its own.
    dir.Write(QStringLiteral("d/a.000"), QByteArray("[Head]\r\nName=Stra\xdf"
                                                    "e\r\n"));
    Form f(QStringLiteral("frmText"));
    auto* r = new RichTextBox(&f, QStringLiteral("RichTextBox1"));
    r->LoadFile(QStringLiteral("D:\\a.000"));
    // The text comes back with LF line ends, and the byte is read as the character shown in the
    // expected string.
    EXPECT_EQ(r->Text(), QString::fromUtf8("[Head]\nName=Straße\n"));
    // A missing file raises error 53 and leaves the text already loaded in place, as the next
    // check shows.
    EXPECT_EQ(testkit::ErrorOf([&] { r->LoadFile(QStringLiteral("D:\\missing.000")); }), 53);
    EXPECT_TRUE(r->Text().startsWith("[Head]"));
    // An empty path raises the same error 53.
    EXPECT_EQ(testkit::ErrorOf([&] { r->LoadFile(QString()); }), 53);
}
