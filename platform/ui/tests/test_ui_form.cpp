// Form base and controls: events, unload with cancel, placement in twips,
// control names and indices, timers, the scripted and Qt prompters.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/QtPrompter.h"
#include "platform/ui/Twips.h"

using namespace ui;

namespace {

// Test form that appends the name of each event handler it runs to log, so tests can check the
// order and count of the Load, Activate, QueryUnload and Unload calls; the two option buttons
// share the name Option1 and differ only by index, which makes them a control array.
class frmTest : public Form {
public:
    frmTest() : Form(QStringLiteral("frmTest")) {
        Option1[0] = new OptionButton(this, QStringLiteral("Option1"), 0);
        Option1[1] = new OptionButton(this, QStringLiteral("Option1"), 1);
        Command1 = new CommandButton(this, QStringLiteral("Command1"));
        Command2 = new CommandButton(this, QStringLiteral("Command2"));
        // Default makes Command1 answer Enter and Cancel makes Command2 answer Escape;
        // EnterAndEscapeClickDefaultAndCancelButtons depends on both.
        Command1->SetDefault(true);
        Command2->SetCancel(true);
        QObject::connect(Command1, &QPushButton::clicked, [this] { log << "Command1_Click"; });
        QObject::connect(Command2, &QPushButton::clicked, [this] { log << "Command2_Click"; });
    }
    QStringList log;
    // Number of QueryUnload calls still to refuse; each refusal sets cancel and counts down, so a
    // value of 1 refuses only the next unload and lets the one after it through.
    int refuseQuery = 0;
    // Unload mode passed to the most recent QueryUnload, or -1 until one runs; tests compare it
    // with vbFormCode and vbFormControlMenu.
    int lastMode = -1;
    OptionButton* Option1[2];
    CommandButton* Command1;
    CommandButton* Command2;

protected:
    void Form_Load() override { log << "Form_Load"; }
    void Form_Activate() override { log << "Form_Activate"; }
    // cancel is passed by reference, and setting it to a non-zero value asks the form base to
    // abandon the unload.
    void Form_QueryUnload(int& cancel, int mode) override {
        log << "Form_QueryUnload";
        lastMode = mode;
        if (refuseQuery) {
            cancel = 1;
            --refuseQuery;
        }
    }
    void Form_Unload(int&) override { log << "Form_Unload"; }
};

// A refused code unload followed by a user close: log gets Form_QueryUnload twice and Form_Unload
// once, which is why exactly three entries contain "Unload" and the last one is Form_Unload.
TEST(FormBase, EventsInOrderAndUnloadThatCanBeCancelled) {
    frmTest f;
    f.ShowModeless();
    EXPECT_TRUE(f.Loaded());
    f.ShowModeless(); // a second show loads nothing again
    EXPECT_EQ(f.log.count("Form_Load"), 1);
    f.refuseQuery = 1;
    // refuseQuery is 1, so the QueryUnload handler cancels; Unload reports false and the window
    // stays shown.
    EXPECT_FALSE(f.Unload());
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.lastMode, vbFormCode);
    // QWidget::close goes through the close event, so the form reports the control-menu mode
    // rather than vbFormCode; refuseQuery is back to 0, so this unload goes through.
    f.close(); // the user's close
    EXPECT_FALSE(f.Loaded());
    EXPECT_EQ(f.lastMode, vbFormControlMenu);
    EXPECT_EQ(f.log.filter("Unload").size(), 3);
    EXPECT_TRUE(f.log.endsWith("Form_Unload"));
}

// With the close box off, a close from the window is ignored, but Unload from code still unloads
// and hides the form.
TEST(FormBase, DisabledCloseBoxRefusesTheUserButNotTheCode) {
    frmTest f;
    f.SetCloseBoxEnabled(false);
    f.ShowModeless();
    f.close();
    EXPECT_TRUE(f.Loaded());
    EXPECT_TRUE(f.Unload());
    EXPECT_FALSE(f.isVisible());
}

TEST(FormBase, ModalShowReturnsAfterUnload) {
    frmTest f;
    // ShowModal blocks in its own event loop, so the Unload is queued on a zero timer and runs
    // from inside that loop; without it ShowModal would not return.
    QTimer::singleShot(0, &f, [&f] { f.Unload(); });
    f.ShowModal();
    EXPECT_FALSE(f.Loaded());
    EXPECT_FALSE(f.isVisible());
}

TEST(FormBase, EnterAndEscapeClickDefaultAndCancelButtons) {
    frmTest f;
    f.ShowModeless();
    QTest::keyClick(&f, Qt::Key_Escape);
    QTest::keyClick(&f, Qt::Key_Return);
    EXPECT_TRUE(f.log.contains("Command2_Click"));
    EXPECT_TRUE(f.log.contains("Command1_Click"));
}

// Left, Top, Width and Height are set and read in twips; ScaleWidth must equal the widget's pixel
// width converted back to twips.
TEST(FormBase, PlacementInTwipsAndWindowStates) {
    frmTest f;
    f.SetLeft(1500);
    f.SetTop(900);
    f.SetWidth(6000);
    f.SetHeight(4500);
    EXPECT_EQ(f.Left(), 1500);
    EXPECT_EQ(f.Top(), 900);
    EXPECT_EQ(f.Width(), 6000);
    EXPECT_EQ(f.Height(), 4500);
    EXPECT_EQ(f.ScaleWidth(), PixelsToTwips(f.width()));
    f.SetWindowState(vbMaximized);
    EXPECT_EQ(f.WindowState(), vbMaximized);
    // While maximised, moving the form raises rt::Error, and SetWindowState also raises it for 7.
    EXPECT_THROW(f.SetTop(10), rt::Error); // no moves while maximised
    EXPECT_THROW(f.SetWindowState(7), rt::Error);
    f.SetWindowState(vbNormal);
    EXPECT_EQ(f.WindowState(), vbNormal);
    // 14 twips give 1 pixel rather than 0, so the conversion rounds instead of truncating; -15
    // gives -1, so negative values convert symmetrically.
    EXPECT_EQ(TwipsToPixels(14), 1);
    EXPECT_EQ(TwipsToPixels(-15), -1);
}

// A placement set before the window is shown (a saved one, in Form_Load) is
// the frame's: shown, and saved again, it reads back as it was set.
TEST(FormBase, APlacementSetBeforeTheShowIsTheFramesAndStays) {
    // Placements in twips. Each case runs three times, and each later run sets the width and
    // height read back by the run before, so any drift between set and read-back would grow and
    // fail.
    struct Case {
        double left, top, width, height;
    } cases[] = {{1500, 900, 6000, 4500}, {0, 0, 9855, 13710}, {300, 4500, 14520, 8520}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        double width = c.width, height = c.height;
        for (int start = 0; start < 3; ++start) {
            frmTest f;
            f.SetLeft(c.left);
            f.SetTop(c.top);
            f.SetWidth(width);
            f.SetHeight(height);
            f.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
            QElapsedTimer clock; // the frame comes with the window system's placement
            clock.start();
            while (f.frameGeometry().size() == f.size() && clock.elapsed() < 60000) QTest::qWait(10);
            ASSERT_NE(f.frameGeometry().size(), f.size());
            // These are read after the frame exists, so Width, Height, Left and Top must take the
            // frame decoration into account and not report the bare client area.
            EXPECT_EQ(f.Width(), c.width);
            EXPECT_EQ(f.Height(), c.height);
            EXPECT_EQ(f.Left(), c.left);
            EXPECT_EQ(f.Top(), c.top);
            width = f.Width(); // what the next start reads back
            height = f.Height();
            f.hide();
        }
    }
}

// Controls() must list controls in creation order, including nested ones: Label1, inside Frame1,
// comes right after it. An index is shown only for controls that have one.
TEST(FormBase, ControlsKeepDesignNamesIndicesAndOrder) {
    frmTest f;
    auto* frame = new Frame(&f, QStringLiteral("Frame1"));
    auto* inner = new Label(frame, QStringLiteral("Label1"));
    auto* timer = new Timer(&f, QStringLiteral("Timer1"), -1, true);
    auto* menu = new MenuItem(&f, QStringLiteral("mnuHelp"));
    auto* item = new MenuItem(&f, QStringLiteral("mnuHelpItem"), 0, menu);
    QStringList names;
    // Yields "Option1(0)" for an indexed control and the bare name for the others.
    for (Control* c : f.Controls()) names << (c->HasIndex() ? c->Name() + QStringLiteral("(%1)").arg(c->Index()) : c->Name());
    EXPECT_EQ(names, (QStringList{"Option1(0)", "Option1(1)", "Command1", "Command2", "Frame1", "Label1", "Timer1", "mnuHelp",
                                  "mnuHelpItem(0)"}));
    // Lookup ignores case: "option1" with index 1 finds the second option button.
    EXPECT_EQ(f.FindControl(QStringLiteral("option1"), 1), f.Option1[1]);
    // ParentForm reaches the form through the Frame that holds the label.
    EXPECT_EQ(inner->ParentForm(), &f);
    EXPECT_TRUE(item->HasCaption());
    EXPECT_FALSE(timer->HasCaption());
    // A Timer has no caption and no placement, so both setters raise rt::Error.
    EXPECT_THROW(timer->SetCaption(QStringLiteral("x")), rt::Error);
    EXPECT_THROW(timer->SetTop(0), rt::Error);
    // Deleting a control removes it from the form's lookup, so FindControl returns null
    // afterwards.
    delete inner;
    EXPECT_EQ(f.FindControl(QStringLiteral("Label1")), nullptr);
}

TEST(FormBase, OneShotTimerFiresOnceAndHourglass) {
    frmTest f;
    Timer t(&f, QStringLiteral("Timer1"), -1, true);
    int ticks = 0;
    QObject::connect(&t, &Timer::Tick, [&] { ++ticks; });
    // With a 5 ms interval and a 60 ms wait, a repeating timer would tick many times; exactly one
    // tick and Enabled false show that this timer stops after its first tick.
    t.SetInterval(5);
    QTest::qWait(60);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(t.Enabled());
    // vbHourglass maps to Qt::WaitCursor, and MousePointer reads back the value that was set.
    f.SetMousePointer(vbHourglass);
    EXPECT_EQ(f.cursor().shape(), Qt::WaitCursor);
    f.SetMousePointer(vbDefault);
    EXPECT_EQ(f.MousePointer(), vbDefault);
}

// A multi-line box is the Windows control: CR LF breaks in Text, two
// characters each in the selection, whatever break the text was set with.
TEST(FormBase, MultiLineTextBoxGivesCrLfBreaks) {
    // Each case gives the text set, the Text expected back, a selection start and length, and the
    // SelText expected for it.
    struct Case {
        const char* set;
        const char* text;
        int selStart, selLength;
        const char* selText;
    };
    // In the second case "\n" becomes CR LF, so selection 8 with length 3 covers the two break
    // characters plus "L"; in the third a lone CR also becomes CR LF.
    const Case cases[] = {
        {"Line one\r\nLine two", "Line one\r\nLine two", 10, 4, "Line"},
        {"Line one\nLine two", "Line one\r\nLine two", 8, 3, "\r\nL"},
        {"a\rb", "a\r\nb", 0, 4, "a\r\nb"},
        {"a\r\n\r\nb", "a\r\n\r\nb", 3, 3, "\r\nb"},
        {"no break", "no break", 3, 5, "break"},
        {"a\r\nb", "a\r\nb", 2, 9, "\r\nb"}, // between CR and LF: the line's end
        {"", "", 0, 0, ""},
    };
    frmTest f;
    // multi is the multi-line box; single, built with only a name, keeps its text exactly as
    // given.
    TextBox multi(&f, QStringLiteral("Text1"), 3, true);
    TextBox single(&f, QStringLiteral("Text2"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        multi.SetText(QString::fromLatin1(c.set));
        EXPECT_EQ(multi.Text(), QString::fromLatin1(c.text));
        multi.SetSelStart(c.selStart);
        multi.SetSelLength(c.selLength);
        EXPECT_EQ(multi.SelText(), QString::fromLatin1(c.selText));
        // A single-line box keeps what it was given.
        single.SetText(QString::fromLatin1(c.text));
        EXPECT_EQ(single.Text(), QString::fromLatin1(c.text));
    }
    // Typed breaks, and text put in at the selection.
    multi.SetText(QString());
    // The editor needs focus so that the simulated key clicks reach it.
    multi.Editor()->setFocus();
    QTest::keyClicks(multi.Editor(), QStringLiteral("Hello"));
    QTest::keyClick(multi.Editor(), Qt::Key_Return);
    QTest::keyClicks(multi.Editor(), QStringLiteral("Jane"));
    // Enter typed in the editor comes back as CR LF, so "Hello", a break and "Jane" make 11
    // characters, and the caret ends at 11.
    EXPECT_EQ(multi.Text(), "Hello\r\nJane");
    EXPECT_EQ(multi.SelStart(), 11);
    multi.SetSelStart(5);
    multi.SetSelLength(2);
    // The selection 5..7 covers the CR LF; replacing it with the 8 characters of ",\r\ndear "
    // leaves the caret after the inserted text, at 5 + 8 = 13.
    multi.SetSelText(QStringLiteral(",\r\ndear "));
    EXPECT_EQ(multi.Text(), "Hello,\r\ndear Jane");
    EXPECT_EQ(multi.SelStart(), 13);
}

TEST(FormBase, StandardControlsValues) {
    frmTest f;
    ComboBox list(&f, QStringLiteral("Combo1"), -1, vbComboDropdownList);
    list.AddItem(QStringLiteral("A"));
    list.AddItem(QStringLiteral("B"));
    // In a drop-down list combo, SetText matches items regardless of case ("b" selects "B" at
    // index 1) and raises rt::Error for text that is not in the list.
    list.SetText(QStringLiteral("b"));
    EXPECT_EQ(list.ListIndex(), 1);
    EXPECT_THROW(list.SetText(QStringLiteral("C")), rt::Error);
    CheckBox check(&f, QStringLiteral("Check1"));
    check.SetValue(2);
    EXPECT_EQ(check.Value(), 2);
    StatusBar sb(&f, QStringLiteral("StatusBar1"));
    // After one AddPanel, panel 1 takes text and panel 2 raises rt::Error.
    sb.AddPanel();
    sb.SetPanelText(1, QStringLiteral("3 rows"));
    EXPECT_EQ(sb.PanelText(1), "3 rows");
    EXPECT_THROW(sb.PanelText(2), rt::Error);
    ProgressBar pb(&f, QStringLiteral("ProgressBar1"));
    // A ProgressBar value of 101 raises rt::Error.
    EXPECT_THROW(pb.SetValue(101), rt::Error);
    f.resize(300, 200);
    f.show();
    testkit::SaveScreenshot(&f, QStringLiteral("ui_form_controls"));
}

// A handler that asks before it deletes, as the windows do.
bool askAndDelete(QStringList& items) {
    // Returns false with items untouched unless the answer is vbYes; after a Yes, every "A12" is
    // removed.
    if (rt::MsgBox(QStringLiteral("Delete 'A12'?"), rt::vbYesNo | rt::vbQuestion, QStringLiteral("Tavrel")) != rt::vbYes)
        return false;
    items.removeAll(QStringLiteral("A12"));
    return true;
}

TEST(Prompter, ScriptedAnswersAreTakenAndTextsRecorded) {
    // While the scope lives, MsgBox answers come from the queue filled by QueueMsgBox, every
    // prompt is recorded in shown, and a prompt with nothing queued is also noted in unexpected.
    testkit::ScriptedPrompterScope p;
    QStringList items{"A12", "B7"};
    p->QueueMsgBox(rt::vbNo);
    EXPECT_FALSE(askAndDelete(items));
    p->QueueMsgBox(rt::vbYes);
    EXPECT_TRUE(askAndDelete(items));
    EXPECT_EQ(items, QStringList{"B7"});
    // shown[1] is the second prompt, the one answered vbYes.
    ASSERT_EQ(p->shown.size(), 2);
    EXPECT_EQ(p->shown[1].text, "Delete 'A12'?");
    EXPECT_EQ(p->shown[1].title, "Tavrel");
    EXPECT_EQ(p->shown[1].style, rt::vbYesNo | rt::vbQuestion);
    EXPECT_TRUE(p->unexpected.isEmpty());
    askAndDelete(items); // nobody queued an answer: recorded, default button
    EXPECT_EQ(p->unexpected.size(), 1);
    p->unexpected.clear(); // seen; the scope would fail the test for it
}

TEST(Prompter, QtMessageBoxGivesTheRuntimeResultNumbers) {
    QtPrompter qt;
    struct Case {
        int style;
        QMessageBox::StandardButton press;
        int result;
    } cases[] = {
        {rt::vbYesNoCancel, QMessageBox::No, rt::vbNo},
        {rt::vbOKCancel | rt::vbCritical | rt::vbSystemModal, QMessageBox::Cancel, rt::vbCancel},
        {rt::vbYesNo | rt::vbDefaultButton2, QMessageBox::Yes, rt::vbYes},
        {rt::vbOKOnly, QMessageBox::Ok, rt::vbOK},
    };
    for (const Case& c : cases) {
        // The zero timer fires once MsgBox's dialog loop is running; it finds the visible
        // QMessageBox and clicks the case's button, and MsgBox must map that button to the runtime
        // result number.
        QTimer::singleShot(0, [&c] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    testkit::SaveScreenshot(box, QStringLiteral("ui_msgbox"));
                    box->button(c.press)->click();
                }
        });
        EXPECT_EQ(qt.MsgBox(QStringLiteral("Save changes?"), c.style, QStringLiteral("Test")), c.result);
    }
    // Filters alternate a description and a pattern separated by "|". A description that already
    // shows its patterns is kept as it is; otherwise the patterns are appended in brackets, with
    // ";" turned into spaces.
    EXPECT_EQ(QtNameFilters(QStringLiteral("Text (*.txt)|*.txt|NC files|*.nc;*.h")),
              (QStringList{"Text (*.txt)", "NC files (*.nc *.h)"}));
}

TEST(Prompter, QtInputBoxGivesEmptyTextOnCancel) {
    QtPrompter qt;
    // Rejects the visible dialog, which is how the input box is cancelled; the result must then be
    // empty text, not the default "abc".
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    });
    EXPECT_EQ(qt.InputBox(QStringLiteral("Find"), QStringLiteral("Find"), QStringLiteral("abc")), QString());
}

} // namespace
