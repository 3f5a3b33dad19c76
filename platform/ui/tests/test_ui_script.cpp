// Window scripts: a script of NCSUITE_UI_SCRIPT played on a shown window,
// nested modal windows and message boxes, the log, the steps that cannot be
// carried out (exit code 68) and the console prompter of headless runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QVBoxLayout>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "platform/rt/Prompter.h"
#include "platform/testkit/TestKit.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DockStudio.h"
#include "platform/ui/Form.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/Grid.h"
#include "platform/ui/PropertiesList.h"
#include "platform/rt/Error.h"

using namespace ui;

namespace {

// A solid 24x24 picture of one colour, used for the command bar pictures.
QIcon square(QColor c) {
    QPixmap p(24, 24);
    p.fill(c);
    return QIcon(p);
}

// A detail window opened modally from the main one.
class frmDetail : public Form {
public:
    explicit frmDetail(QWidget* owner) : Form(QStringLiteral("frmDetail"), owner) {
        SetCaption(QStringLiteral("Details"));
        auto* lay = new QGridLayout(this);
        Text1 = new TextBox(this, QStringLiteral("Text1"));
        cmdOK = new CommandButton(this, QStringLiteral("cmdOK"));
        cmdOK->SetCaption(QStringLiteral("OK"));
        auto* label = new Label(this, QStringLiteral("Label1"));
        label->SetCaption(QStringLiteral("Name"));
        lay->addWidget(label, 0, 0);
        lay->addWidget(Text1, 0, 1);
        lay->addWidget(cmdOK, 1, 1);
        // The box's answer is kept in answer for the opener. The screenshot is taken while the
        // window is still shown. Unload ends the modal run, so the opener's ShowModal returns.
        QObject::connect(cmdOK, &QPushButton::clicked, [this] {
            answer = rt::MsgBox(QStringLiteral("Save '%1'?").arg(Text1->Text()), rt::vbYesNo | rt::vbQuestion,
                                QStringLiteral("Details"));
            testkit::SaveScreenshot(this, QStringLiteral("ui_script_detail"));
            Unload();
        });
        resize(260, 90);
    }
    TextBox* Text1;
    CommandButton* cmdOK;
    // Stays 0 unless cmdOK's message box was answered.
    int answer = 0;
};

// The test window: text boxes of a control array, a check box, a combo, a
// list, a grid, command bars, status panes and buttons that ask.
class frmScript : public Form {
public:
    frmScript() : Form(QStringLiteral("frmScript")) {
        SetCaption(QStringLiteral("Script test"));
        DockStudio1 = new DockStudio(this, QStringLiteral("DockStudio1"));
        // Pictures, commands, toolbar and status bar are all added while updating is off. Updating
        // is switched on again once they are in place.
        DockStudio1->SetUpdating(false);
        DockStudio1->AddPicture(QStringLiteral("Save"), square(Qt::darkGreen));
        DockStudio1->AddPicture(QStringLiteral("Off"), square(Qt::gray));
        DockStudio1->AddCategory(QStringLiteral("catStandard"));
        DockStudio1->AddCommand(QStringLiteral("Save"), QStringLiteral("Save"), QStringLiteral("Save"),
                                QStringLiteral("catStandard"));
        // The script step "key Text1(0) Ctrl+S" reaches this shortcut, which is why "CommandClick
        // Save" appears twice in the first test's events.
        DockStudio1->Command(QStringLiteral("Save")).AddShortcut(2, 83); // Ctrl+S
        DockStudio1
            ->AddCommand(QStringLiteral("Off"), QStringLiteral("Off"), QStringLiteral("Off"), QStringLiteral("catStandard"))
            .SetEnabled(false);
        DockStudio1->AddTextBox(QStringLiteral("Search"), QStringLiteral("search"), QStringLiteral("catStandard"));
        DsCommandBar& tb = DockStudio1->AddToolbar(QStringLiteral("tbStandard"));
        tb.AddCommand(QStringLiteral("Save"));
        tb.AddCommand(QStringLiteral("Off"));
        tb.AddCommand(QStringLiteral("Search"), true);
        DockStudio1->AddStatusText(QStringLiteral("StatusRecord"), QStringLiteral("Ready"));
        DockStudio1->AddStatusBar(QStringLiteral("StatusBar")).AddCommand(QStringLiteral("StatusRecord"));
        DockStudio1->SetUpdating(true);
        // A text-box command's entry would carry "=" and its text. The first test types into
        // Search, yet no such entry is expected.
        QObject::connect(DockStudio1, &DockStudio::CommandClick, [this](DsCommand* c) {
            events << "CommandClick " + c->Name() + (c->Type() == dsCmdTextBox ? "=" + c->Text() : QString());
        });
        // The content follows DockStudio1's client area each time that area changes.
        QObject::connect(DockStudio1, &DockStudio::ClientAreaChange, [this] { placeContent(); });

        content = new QWidget(this);
        auto* lay = new QGridLayout(content);
        Label1 = new Label(content, QStringLiteral("Label1"));
        Label1->SetCaption(QStringLiteral("Material"));
        // Three text boxes share the name Text1 with indexes 0 to 2, and scripts address them as
        // Text1(0) to Text1(2). Text1(2) is hidden so that a step on it fails as not visible.
        for (int i = 0; i < 3; ++i) Text1[i] = new TextBox(content, QStringLiteral("Text1"), i);
        Text1[2]->hide();
        // Change fires on each change of the text, so typing "ab" and then "" logs "a", "ab" and
        // an empty text.
        QObject::connect(Text1[1], &TextBox::Change, [this] { events << "Text1(1)_Change " + Text1[1]->Text(); });
        Check1 = new CheckBox(content, QStringLiteral("Check1"));
        Check1->SetCaption(QStringLiteral("Urgent"));
        QObject::connect(Check1, &QCheckBox::clicked, [this] { events << "Check1_Click"; });
        Combo1 = new ComboBox(content, QStringLiteral("Combo1"), -1, vbComboDropdownList);
        for (const char* m : {"Steel", "Aluminium", "Brass"}) Combo1->AddItem(QString::fromLatin1(m));
        // A "choose" step raises activated, so it logs Combo1_Click with the chosen item's text.
        QObject::connect(Combo1, &QComboBox::activated, [this](int i) { events << "Combo1_Click " + Combo1->List(i); });
        List1 = new ListBox(content, QStringLiteral("List1"));
        for (const char* m : {"A12", "B7", "C3"}) List1->AddItem(QString::fromLatin1(m));
        QObject::connect(List1, &QListWidget::itemClicked,
                         [this](QListWidgetItem* it) { events << "List1_Click " + it->text(); });
        SSDBGrid1 = new SSDBGrid(content, QStringLiteral("SSDBGrid1"));
        for (const char* n : {"Filename", "Machine", "Path", "Done"}) {
            Column& c = SSDBGrid1->Columns().Add();
            c.SetName(QString::fromLatin1(n));
            c.SetCaption(QString::fromLatin1(n));
            c.SetWidth(1100);
        }
        // Column 2 gets an edit button, whose click raises BtnClick. Column 3 gets a check box,
        // which prints as -1 when checked.
        SSDBGrid1->Columns()[2].SetStyle(ssStyleEditButton);
        SSDBGrid1->Columns()[3].SetStyle(ssStyleCheckBox);
        // Each row is one tab-separated string with one field per column, in column order.
        for (const char* r : {"A100\tM1\t/a\t0", "A101\tM2\t/b\t0", "A102\tLASER\t/c\t0"})
            SSDBGrid1->AddItem(QString::fromLatin1(r));
        QObject::connect(SSDBGrid1, &SSDBGrid::BtnClick,
                         [this] { events << "SSDBGrid1_BtnClick " + SSDBGrid1->Columns()[0].Text(); });
        QObject::connect(SSDBGrid1, &SSDBGrid::AfterUpdate, [this](int*) { events << "SSDBGrid1_AfterUpdate"; });
        Command1 = new CommandButton(content, QStringLiteral("Command1"));
        Command1->SetCaption(QStringLiteral("Delete"));
        // Only the answer vbYes (6) deletes. Any other answer, including the declining No of an
        // unexpected box, shows "kept".
        QObject::connect(Command1, &QPushButton::clicked, [this] {
            int a = rt::MsgBox(QStringLiteral("Delete 'A12'?"), rt::vbYesNo | rt::vbQuestion | rt::vbDefaultButton2,
                               QStringLiteral("Delete"));
            Label2->SetCaption(a == rt::vbYes ? QStringLiteral("deleted") : QStringLiteral("kept"));
        });
        Command2 = new CommandButton(content, QStringLiteral("Command2"));
        Command2->SetCaption(QStringLiteral("Never"));
        // Disabled so that a click step on it fails with "is disabled".
        Command2->setEnabled(false);
        Command3 = new CommandButton(content, QStringLiteral("Command3"));
        Command3->SetCaption(QStringLiteral("Details..."));
        // ShowModal blocks until frmDetail unloads. Label2 then shows the typed text and the box's
        // answer, e.g. "Nested 7".
        QObject::connect(Command3, &QPushButton::clicked, [this] {
            frmDetail d(this);
            d.ShowModal(this);
            Label2->SetCaption(QStringLiteral("%1 %2").arg(d.Text1->Text()).arg(d.answer));
        });
        Label2 = new Label(content, QStringLiteral("Label2"));
        // Owned by the form but kept in no member. A script that names Timer1 is refused, because
        // a timer is not a control one can act on.
        new Timer(this, QStringLiteral("Timer1"));
        StatusBar1 = new StatusBar(content, QStringLiteral("StatusBar1"));
        StatusBar1->AddPanel(QStringLiteral("3 jobs"));
        StatusBar1->AddPanel(QStringLiteral("M1"));

        lay->addWidget(Label1, 0, 0);
        lay->addWidget(Text1[0], 0, 1);
        lay->addWidget(Text1[1], 0, 2);
        lay->addWidget(Text1[2], 0, 3);
        lay->addWidget(Check1, 1, 0);
        lay->addWidget(Combo1, 1, 1);
        lay->addWidget(Label2, 1, 2);
        lay->addWidget(List1, 2, 0);
        // The grid spans columns 1 to 3 of row 2. That row and column 3 take the extra space.
        lay->addWidget(SSDBGrid1, 2, 1, 1, 3);
        lay->addWidget(Command1, 3, 1);
        lay->addWidget(Command2, 3, 2);
        lay->addWidget(Command3, 3, 3);
        lay->addWidget(StatusBar1, 4, 0, 1, 4);
        lay->setRowStretch(2, 1);
        lay->setColumnStretch(3, 1);
        resize(720, 380);
    }

    // Each handler appends one entry, so tests compare the order in which events came.
    QStringList events;
    // Nonzero makes Form_QueryUnload set cancel to 1 on every unload request.
    int refuseClose = 0;
    // The screenshot is saved at the first Form_QueryUnload, then the name is cleared, so later
    // requests save nothing. Tests clear it to save no file at all.
    QString screenshot = QStringLiteral("ui_script_form");
    DockStudio* DockStudio1;
    QWidget* content;
    Label *Label1, *Label2;
    TextBox* Text1[3];
    CheckBox* Check1;
    ComboBox* Combo1;
    ListBox* List1;
    SSDBGrid* SSDBGrid1;
    CommandButton *Command1, *Command2, *Command3;
    StatusBar* StatusBar1;

protected:
    void Form_Resize() override { placeContent(); }
    // Places the content once the window is shown, besides the placings on resize and on client
    // area changes.
    void showEvent(QShowEvent* e) override {
        Form::showEvent(e);
        placeContent();
    }
    // When the end of the script closes the window as its close box would, this logs
    // "Form_QueryUnload 0".
    void Form_QueryUnload(int& cancel, int mode) override {
        events << QStringLiteral("Form_QueryUnload %1").arg(mode);
        if (!screenshot.isEmpty()) testkit::SaveScreenshot(this, screenshot);
        screenshot.clear();
        if (refuseClose) cancel = 1;
    }

private:
    // The client area comes in twips and is divided by 15 to get pixels: a client top of 450 twips
    // puts the content 30 px down. raise() keeps the content above its sibling widgets.
    void placeContent() {
        if (!content) return;
        content->setGeometry(qRound(DockStudio1->ClientLeft() / 15), qRound(DockStudio1->ClientTop() / 15),
                             qRound(DockStudio1->ClientWidth() / 15), qRound(DockStudio1->ClientHeight() / 15));
        content->raise();
    }
};

// The script and its log in a temporary folder, set as a program's start
// would find them; the prompter goes back to the console one afterwards.
class ScriptRun {
public:
    // The script file and both variables are in place before InstallPrompter is called. The
    // installed prompter then takes the script's answers, as the nested-window test checks.
    explicit ScriptRun(const QString& script) {
        qputenv("NCSUITE_UI_SCRIPT", QFile::encodeName(dir_.Write("script.txt", script.toUtf8())));
        qputenv("NCSUITE_UI_LOG", QFile::encodeName(dir_.File("ui.log")));
        InstallPrompter();
    }
    // The prompter is removed before the variables are unset. The wait limit goes back to 30000 ms
    // because one test lowers it to 200.
    ~ScriptRun() {
        rt::SetPrompter(nullptr);
        qunsetenv("NCSUITE_UI_SCRIPT");
        qunsetenv("NCSUITE_UI_LOG");
        SetScriptWaitLimit(30000);
    }
    // Each log line is one entry. Empty lines, including the one after the final newline, are
    // dropped.
    QStringList Log() const { return QString::fromUtf8(testkit::ReadAll(dir_.File("ui.log"))).split('\n', Qt::SkipEmptyParts); }
    // Shows the window modally as a program does; a run that would hang ends the window.
    static void ShowModal(Form& f) {
        QTimer guard;
        guard.setSingleShot(true);
        // The guard is a local of this call, so it only covers this modal run. On timeout it
        // records a failure and passes the action "end" to the window's UiScript.
        QObject::connect(&guard, &QTimer::timeout, &f, [&f] {
            ADD_FAILURE() << "the script left the window open";
            f.UiScript("end", {}, {});
        });
        guard.start(20000);
        f.ShowModal();
    }

private:
    testkit::TempDir dir_;
};

TEST(FormScript, EveryActionOnTheShownWindowWithEventsAndLog) {
    ScriptRun run(
        QStringLiteral("# a comment and a blank line are skipped\n"
                       "\n"
                       "type Text1(0) Fräse 5  \n"
                       "type Text1(1) ab\r\n"
                       "type Text1(1) \"\"\n"
                       "check Check1 1\n"
                       "choose Combo1 Brass\n"
                       "click List1:B7\n"
                       "select SSDBGrid1 2\n"
                       "type SSDBGrid1:Machine M9\n"
                       "click SSDBGrid1:Path\n"
                       "check SSDBGrid1:Done 1\n"
                       "print SSDBGrid1\n"
                       "print SSDBGrid1:machine\n"
                       "click DockStudio1:Save\n"
                       "type DockStudio1:Search A1\n"
                       "key Text1(0) Ctrl+S\n"
                       "print Text1(0)\n"
                       "print Check1\n"
                       "print Combo1\n"
                       "print List1\n"
                       "print StatusBar1\n"
                       "print StatusBar1:2\n"
                       "print DockStudio1:StatusRecord\n"
                       "print Label1\n"
                       "answer 6\n"
                       "click Command1\n"
                       "print Label2\n"));
    // Showing the window plays the script's steps and then closes the window.
    frmScript f;
    ScriptRun::ShowModal(f);
    EXPECT_EQ(ScriptExitCode(3), 3);            // the run's own status
    EXPECT_EQ(f.Text1[0]->Text(), "Fräse 5  "); // the rest of the line, blanks and all
    // The step `type Text1(1) ""` types the empty text. A step line ending in CRLF loses the CR,
    // as the log line "> type Text1(1) ab" shows.
    EXPECT_EQ(f.Text1[1]->Text(), "");
    EXPECT_EQ(f.Check1->Value(), 1);
    EXPECT_EQ(f.Combo1->Text(), "Brass");
    EXPECT_EQ(f.List1->Text(), "B7");
    // select picks one row, counting from 1. Bookmark 1 is that same second row, which now holds
    // M9.
    EXPECT_EQ(f.SSDBGrid1->SelBookmarks().Count(), 1);
    EXPECT_EQ(f.SSDBGrid1->Columns()[1].CellText(f.SSDBGrid1->RowBookmark(1)), "M9");
    EXPECT_EQ(f.Label2->Caption(), "deleted");
    EXPECT_FALSE(f.isVisible()); // closed as by its close box at the end
    // Only the handlers connected above add entries. Typing into Text1(0) and into the Search
    // command logs nothing, and the final close logs mode 0.
    EXPECT_EQ(f.events, (QStringList{"Text1(1)_Change a", "Text1(1)_Change ab", "Text1(1)_Change ", "Check1_Click",
                                     "Combo1_Click Brass", "List1_Click B7", "SSDBGrid1_BtnClick A101", "CommandClick Save",
                                     "CommandClick Save", "Form_QueryUnload 0"}));
    EXPECT_EQ(f.DockStudio1->Command(QStringLiteral("Search")).Text(), "A1");
    // Each played step is echoed after "> ", while the comment and blank lines are not. A print
    // adds "name=value", and a grid prints its current row's cells joined by "|", with a checked
    // box as -1. A column name matches regardless of case ("machine"). A message box adds its
    // caption, text and answer.
    EXPECT_EQ(run.Log(), (QStringList{"> type Text1(0) Fräse 5  ",
                                      "> type Text1(1) ab",
                                      "> type Text1(1) \"\"",
                                      "> check Check1 1",
                                      "> choose Combo1 Brass",
                                      "> click List1:B7",
                                      "> select SSDBGrid1 2",
                                      "> type SSDBGrid1:Machine M9",
                                      "> click SSDBGrid1:Path",
                                      "> check SSDBGrid1:Done 1",
                                      "> print SSDBGrid1",
                                      "SSDBGrid1=A101|M9|/b|-1",
                                      "> print SSDBGrid1:machine",
                                      "SSDBGrid1:machine=M9",
                                      "> click DockStudio1:Save",
                                      "> type DockStudio1:Search A1",
                                      "> key Text1(0) Ctrl+S",
                                      "> print Text1(0)",
                                      "Text1(0)=Fräse 5  ",
                                      "> print Check1",
                                      "Check1=1",
                                      "> print Combo1",
                                      "Combo1=Brass",
                                      "> print List1",
                                      "List1=B7",
                                      "> print StatusBar1",
                                      "StatusBar1=3 jobs|M1",
                                      "> print StatusBar1:2",
                                      "StatusBar1:2=M1",
                                      "> print DockStudio1:StatusRecord",
                                      "DockStudio1:StatusRecord=Ready",
                                      "> print Label1",
                                      "Label1=Material",
                                      "> answer 6",
                                      "> click Command1",
                                      "MsgBox [Delete] Delete 'A12'? -> 6",
                                      "> print Label2",
                                      "Label2=deleted",
                                      "> close frmScript (end of script)"}));
}

TEST(FormScript, NestedModalWindowAndItsMessageBoxTakeTheStepsAfterTheClick) {
    // After "click Command3" the steps act on the modal frmDetail. There "Text1" names its single
    // text box, and "answer 7" is taken by the box that cmdOK's click shows, even though it comes
    // after the click.
    ScriptRun run(
        QStringLiteral("click Command3\n"
                       "wait details\n"
                       "type Text1 Nested\n"
                       "click cmdOK\n"
                       "answer 7\n"
                       "print Label2\n"
                       "close\n"));
    frmScript f;
    // The screenshot taken at closing gets its own name in this test.
    f.screenshot = QStringLiteral("ui_script_nested");
    ScriptRun::ShowModal(f);
    EXPECT_EQ(ScriptExitCode(0), 0);
    EXPECT_EQ(f.Label2->Caption(), "Nested 7");
    EXPECT_EQ(run.Log(), (QStringList{"> click Command3", "> wait details", "> type Text1 Nested", "> click cmdOK", "> answer 7",
                                      "MsgBox [Details] Save 'Nested'? -> 7", "> print Label2", "Label2=Nested 7", "> close"}));
    // the window script is the tests' scripted prompter: one queue, one record
    auto* scripted = dynamic_cast<rt::ScriptedPrompter*>(rt::GetPrompter().get());
    ASSERT_NE(scripted, nullptr);
    ASSERT_EQ(scripted->shown.size(), 1);
    EXPECT_EQ(scripted->shown[0].style, rt::vbYesNo | rt::vbQuestion);
    EXPECT_EQ(scripted->shown[0].answer, "7");
}

// Each step that cannot be carried out ends the run with exit code 68: the
// log names it, later steps are not played and the window is ended.
TEST(FormScript, StepsThatCannotBeCarriedOutEndTheRunWith68) {
    // Each case pairs a script with the line its log must end with. Bare "Text1" fails on
    // frmScript because its Text1 is an indexed array. "answer 1" is no button of a Yes/No box. An
    // answer no dialog takes also fails the run.
    struct Case {
        const char* script;
        const char* last; // the log's last line
    } cases[] = {
        {"click Command9\nprint Label1\n", "! line 1: click Command9: no control Command9 in frmScript"},
        {"type Text1 x\n", "! line 1: type Text1 x: no control Text1 in frmScript"},
        {"click Command2\n", "! line 1: click Command2: Command2 is disabled"},
        {"type Text1(2) hidden\n", "! line 1: type Text1(2) hidden: Text1(2) is not visible"},
        {"click DockStudio1:Off\n", "! line 1: click DockStudio1:Off: DockStudio1 command 'Off' is disabled"},
        {"click DockStudio1:Nope\n", "! line 1: click DockStudio1:Nope: DockStudio1 has no command 'Nope'"},
        {"click List1:Z9\n", "! line 1: click List1:Z9: List1 has no entry 'Z9'"},
        {"select List1 4\n", "! line 1: select List1 4: List1 has no entry 4 (3 entries)"},
        {"choose Combo1 Gold\n", "! line 1: choose Combo1 Gold: Combo1 has no item 'Gold'"},
        {"type SSDBGrid1:Nope x\n", "! line 1: type SSDBGrid1:Nope x: SSDBGrid1 has no column 'Nope'"},
        {"select SSDBGrid1 9\n", "! line 1: select SSDBGrid1 9: SSDBGrid1 has no row 9 (3 rows)"},
        {"type Label1 x\n", "! line 1: type Label1 x: Label1 takes no typing"},
        {"key Text1(0) Hyper+Q\n", "! line 1: key Text1(0) Hyper+Q: Text1(0) cannot take the key 'Hyper+Q'"},
        {"check Combo1 1\n", "! line 1: check Combo1 1: Combo1 cannot be checked"},
        {"drag List1 1 3\n", "! line 1: drag List1 1 3: List1 takes no drop onto entry 3"},
        {"drag List1 1\n", "! line 1: drag List1 1: drag takes two entries, from and to"},
        {"click Timer1\n", "! line 1: click Timer1: Timer1 is not a control one can act on"},
        {"klick Command1\n", "! line 1: klick Command1: unknown action 'klick'"},
        {"check Check1 yes\n", "! line 1: check Check1 yes: check takes 0 or 1, not 'yes'"},
        {"click Command1\nprint Label2\n", "! unexpected MsgBox: Delete 'A12'?"},
        {"answer 1\nclick Command1\n", "! unexpected MsgBox: Delete 'A12'? (answer '1' is no button of the box)"},
        {"print Label1\nanswer 6\n", "! 1 answer(s) taken by no dialog"},
    };
    // Each case has its own ScriptRun and window, so no answer or log line carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptRun run(QString::fromUtf8(c.script));
        frmScript f;
        // Cleared so that the failing runs save no screenshot.
        f.screenshot.clear();
        ScriptRun::ShowModal(f);
        EXPECT_EQ(ScriptExitCode(0), exitScriptFailed);
        QStringList log = run.Log();
        ASSERT_FALSE(log.isEmpty());
        // Removed so that last is the failure line itself, whether or not the ending was logged
        // after it.
        log.removeAll("! frmScript ended");
        EXPECT_EQ(log.last(), QString::fromUtf8(c.last)) << log.join('\n').toStdString();
        // "Label2=kept" could only come from a step after the failure, so its absence shows the
        // run stopped there.
        EXPECT_FALSE(log.contains("Label2=kept")); // no step after the failure
        EXPECT_FALSE(f.isVisible());
    }
}

TEST(FormScript, UnexpectedQuestionDeclinesAndIsLogged) {
    struct Case {
        int style;
        int declining;
    } cases[] = {{rt::vbYesNoCancel, rt::vbCancel},
                 {rt::vbYesNo, rt::vbNo},
                 {rt::vbOKCancel, rt::vbCancel},
                 {rt::vbAbortRetryIgnore, rt::vbAbort},
                 {rt::vbRetryCancel, rt::vbCancel},
                 {rt::vbOKOnly | rt::vbCritical, rt::vbOK},
                 {rt::vbYesNo | rt::vbDefaultButton1, rt::vbNo}};
    // The cases expect Cancel where the box has it, then No, then Abort, else OK. A default-button
    // flag does not change the pick.
    for (const Case& c : cases) EXPECT_EQ(rt::MsgBoxDeclining(c.style), c.declining) << c.style;

    // No answer is queued, so the box takes its declining answer, No (7), and the run fails.
    ScriptRun run(QStringLiteral("click Command1\n"));
    frmScript f;
    ScriptRun::ShowModal(f);
    EXPECT_EQ(ScriptExitCode(0), exitScriptFailed);
    EXPECT_EQ(f.Label2->Caption(), "kept"); // No: nothing deleted
    EXPECT_EQ(run.Log(), (QStringList{"> click Command1", "MsgBox [Delete] Delete 'A12'? -> 7",
                                      "! unexpected MsgBox: Delete 'A12'?", "! frmScript ended"}));
    EXPECT_FALSE(f.events.contains("Form_QueryUnload 0")); // ended without asking it
}

TEST(FormScript, WaitRunsOutAndAWindowThatRefusesToCloseIsEnded) {
    {
        // With a 200 ms limit the wait gives up after 0.2 s, and print Label1 is never played.
        ScriptRun run(QStringLiteral("wait Nobody\nprint Label1\n"));
        SetScriptWaitLimit(200);
        frmScript f;
        f.screenshot.clear();
        ScriptRun::ShowModal(f);
        EXPECT_EQ(ScriptExitCode(0), exitScriptFailed);
        EXPECT_EQ(run.Log(),
                  (QStringList{"! line 1: wait Nobody: no window 'Nobody' was shown within 0.2 s", "! frmScript ended"}));
    }
    {
        ScriptRun run(QStringLiteral("print Label1\n"));
        frmScript f;
        f.screenshot.clear();
        // Every unload request is cancelled, so the window is ended after "did not close" is
        // logged.
        f.refuseClose = 1;
        ScriptRun::ShowModal(f);
        EXPECT_EQ(ScriptExitCode(0), exitScriptFailed);
        EXPECT_EQ(run.Log(), (QStringList{"> print Label1", "Label1=Material", "> close frmScript (end of script)",
                                          "! frmScript did not close", "! frmScript ended"}));
    }
    {
        // steps for a window that never came
        ScriptRun run(QStringLiteral("click Command1\n"));
        // No window was shown, so the step was never played. ScriptExitCode gives exitScriptFailed
        // in place of the 4 passed in.
        EXPECT_EQ(ScriptExitCode(4), exitScriptFailed);
        EXPECT_EQ(run.Log(), QStringList{"! line 1: click Command1: not played: no window was open for it"});
    }
}

TEST(FormScript, DialogsOfAProgramWithoutWindowsAreAnsweredAndLogged) {
    // Without a window, the dialogs the program shows take the answers in order: the two input
    // boxes, then the folder browser.
    ScriptRun run(QStringLiteral("answer A100\nanswer \"\"\nanswer /data/jobs\n"));
    EXPECT_EQ(rt::InputBox(QStringLiteral("Program number"), QStringLiteral("Find"), QStringLiteral("1")), "A100");
    // The prompt's CRLF is logged as a written \n, so the entry stays on one log line.
    EXPECT_EQ(rt::InputBox(QStringLiteral("Line 1\r\nLine 2"), QStringLiteral("Find"), QStringLiteral("1")), "");
    EXPECT_EQ(rt::CurrentPrompter().BrowseFolder(QStringLiteral("Job folder"), QStringLiteral("/data")), "/data/jobs");
    EXPECT_EQ(rt::MsgBox(QStringLiteral("Done"), rt::vbOKOnly, QStringLiteral("Import")), rt::vbOK); // unexpected: default
    // The run fails because of the unexpected box, even though every queued answer was used.
    EXPECT_EQ(ScriptExitCode(1), exitScriptFailed);
    EXPECT_EQ(run.Log(), (QStringList{"> answer A100", "InputBox [Find] Program number -> \"A100\"", "> answer \"\"",
                                      "InputBox [Find] Line 1\\nLine 2 -> \"\"", "> answer /data/jobs",
                                      "BrowseFolder [Job folder] /data -> \"/data/jobs\"", "MsgBox [Import] Done -> 1",
                                      "! unexpected MsgBox: Done"}));
}

// Captures standard error for a scope.
class StderrCapture {
public:
    // dir_ is declared before file_, so the folder exists when file_'s path is made. Standard
    // error is flushed before descriptor 2 is saved with dup and pointed at the file. The
    // descriptor from open is closed once 2 refers to the file.
    StderrCapture() : file_(dir_.File("stderr.txt")) {
        std::fflush(stderr);
        saved_ = dup(2);
        int fd = open(QFile::encodeName(file_).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrCapture() { restore(); }
    // Restoring first flushes and puts descriptor 2 back, so everything written is in the file
    // before it is read.
    QString Text() {
        restore();
        return QString::fromUtf8(testkit::ReadAll(file_));
    }

private:
    // saved_ is -1 after the first call, so the destructor does nothing once Text has run.
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    testkit::TempDir dir_;
    QString file_;
    int saved_ = -1;
};

// No one expected the questions of a run no one sees: they decline.
TEST(FormScript, HeadlessWithoutScriptBoxesGoToStandardErrorAndDecline) {
    // No prompter may be left from earlier tests, and there is no display, so InstallPrompter
    // installs the one that writes prompts to standard error.
    ASSERT_FALSE(rt::PrompterInstalled());
    ASSERT_FALSE(HasDisplay()); // the offscreen platform
    InstallPrompter();
    // Created after InstallPrompter and before the first box, so the captured text is exactly the
    // four prompts.
    StderrCapture err;
    const int yesNo = rt::MsgBox(QStringLiteral("Overwrite?"), rt::vbYesNo, QStringLiteral("Export"));
    const int okCancel = rt::MsgBox(QStringLiteral("Delete?"), rt::vbOKCancel, QStringLiteral("Jobs"));
    const int ok = rt::MsgBox(QStringLiteral("Done"), rt::vbOKOnly, QStringLiteral("Import"));
    QString input = rt::InputBox(QStringLiteral("Name"), QStringLiteral("New"), QStringLiteral("B200"));
    // Each box declines: No for Yes/No, Cancel for OK/Cancel and OK for OK only. The input box
    // returns empty text, not its default B200.
    EXPECT_EQ(yesNo, rt::vbNo);
    EXPECT_EQ(okCancel, rt::vbCancel);
    EXPECT_EQ(ok, rt::vbOK);
    EXPECT_EQ(input, "");
    // Each dialog writes one line, the caption in brackets and then the prompt.
    EXPECT_EQ(err.Text(), "[Export] Overwrite?\n[Jobs] Delete?\n[Import] Done\n[New] Name\n");
    EXPECT_EQ(ScriptExitCode(5), 5); // no script: the status
    // a prompter already installed stays (the host of an add-in installed it)
    auto mine = std::make_shared<rt::ScriptedPrompter>();
    rt::SetPrompter(mine);
    InstallPrompter();
    // mine is still the installed prompter after InstallPrompter.
    EXPECT_EQ(rt::GetPrompter(), mine);
    rt::SetPrompter(nullptr);
}

} // namespace

namespace {

TEST(FormScript, ShotSavesThePictureOfTheWindowOrFailsTheRun) {
    testkit::TempDir out;
    const QString png = out.File("shot.png");
    {
        // The step is "shot" followed by the picture's path.
        ScriptRun run(QStringLiteral("shot ") + png + QStringLiteral("\n"));
        frmScript f;
        f.screenshot.clear();
        ScriptRun::ShowModal(f);
        EXPECT_EQ(ScriptExitCode(0), 0);
        QImage shot(png);
        ASSERT_FALSE(shot.isNull());
        // The saved picture has the size that grab() gives for the window.
        EXPECT_EQ(shot.size(), f.grab().size());
    }
    {
        // a folder that does not exist
        ScriptRun run(QStringLiteral("shot ") + out.File("missing/shot.png") + QStringLiteral("\n"));
        frmScript f;
        f.screenshot.clear();
        ScriptRun::ShowModal(f);
        EXPECT_EQ(ScriptExitCode(0), exitScriptFailed);
        // The failure is the log's second line, after the echo of the step.
        EXPECT_TRUE(run.Log().value(1).startsWith("! line 1: shot ")) << run.Log().join('\n').toStdString();
    }
}

} // namespace

namespace {

// A window whose work runs on timers as the suite's windows do: the first
// load 100 ms after Form_Load, a status refresh that repeats for ever, and a
// command whose result shows on a timer; and buttons that fail.
class frmTimed : public Form {
public:
    frmTimed() : Form(QStringLiteral("frmTimed")) {
        SetCaption(QStringLiteral("Timed"));
        auto* lay = new QGridLayout(this);
        Label1 = new Label(this, QStringLiteral("Label1"));
        Label1->SetCaption(QStringLiteral("empty"));
        Label2 = new Label(this, QStringLiteral("Label2"));
        Command1 = new CommandButton(this, QStringLiteral("Command1"));
        Command1->SetCaption(QStringLiteral("Refresh"));
        Command2 = new CommandButton(this, QStringLiteral("Command2"));
        Command2->SetCaption(QStringLiteral("Fail"));
        Command3 = new CommandButton(this, QStringLiteral("Command3"));
        Command3->SetCaption(QStringLiteral("Details"));
        PropertiesList1 = new PropertiesList(this, QStringLiteral("PropertiesList1"));
        PropertiesList1->Add(QStringLiteral("Name"), QStringLiteral("Name"), plText, rt::Variant::Null(), {});
        PropertiesList1->Add(QStringLiteral("Kind"), QStringLiteral("Kind"), plChoice, rt::Variant::Null(), {})
            .SetChoices({QStringLiteral("Sheet"), QStringLiteral("Tube")});
        lay->addWidget(Label1, 0, 0);
        lay->addWidget(Label2, 0, 1);
        lay->addWidget(Command1, 1, 0);
        lay->addWidget(Command2, 1, 1);
        lay->addWidget(Command3, 1, 2);
        lay->addWidget(PropertiesList1, 2, 0, 1, 3);
        Timer1 = new QTimer(this);
        Timer1->setObjectName(QStringLiteral("Timer1"));
        // Single shot: Label1 reads "loaded" once, 100 ms after Form_Load starts the timer.
        Timer1->setSingleShot(true);
        QObject::connect(Timer1, &QTimer::timeout, this, [this] { Label1->SetCaption(QStringLiteral("loaded")); });
        Timer2 = new Timer(this, QStringLiteral("Timer2"));
        Timer2->SetEnabled(false);
        // Each tick counts up into Label2. Form_Load gives the timer a 100 ms interval and it
        // keeps running.
        QObject::connect(Timer2, &Timer::Tick, this, [this] { Label2->SetCaption(QString::number(++ticks)); });
        // Timer3 ticks only after Command1's click enables it, and then replaces "stale" with
        // "refreshed".
        Timer3 = new Timer(this, QStringLiteral("Timer3"), -1, true);
        Timer3->SetEnabled(false);
        QObject::connect(Timer3, &Timer::Tick, this, [this] { Label1->SetCaption(QStringLiteral("refreshed")); });
        QObject::connect(Command1, &QPushButton::clicked, this, [this] {
            Label1->SetCaption(QStringLiteral("stale"));
            Timer3->SetInterval(100);
            Timer3->SetEnabled(true);
        });
        // Error 94 raised here fails a script that clicked the button, and the log shows its
        // number and text.
        QObject::connect(Command2, &QPushButton::clicked, this, [] { rt::Raise(94, QStringLiteral("Invalid use of Null")); });
        QObject::connect(Command3, &QPushButton::clicked, this, [this] {
            frmDetail d(this);
            d.ShowModal(this);
            // Set only once the modal frmDetail has closed.
            afterModal = true;
        });
        resize(360, 240);
    }
    Label *Label1, *Label2;
    CommandButton *Command1, *Command2, *Command3;
    PropertiesList* PropertiesList1;
    QTimer* Timer1;
    Timer *Timer2, *Timer3;
    int ticks = 0;
    bool afterModal = false;

protected:
    void Form_Load() override {
        // Both timers start here rather than in the constructor, so they run only after the window
        // loads.
        Timer1->start(100);
        Timer2->SetInterval(100);
        Timer2->SetEnabled(true);
    }
};

// Runs ui::Exec as a program's main loop; a loop that would not end is ended.
int execWithGuard() {
    // If Exec has not returned after 60 s, the guard records a failure and exits the loop with -5,
    // which no expectation accepts.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        ADD_FAILURE() << "the main loop did not end";
        QCoreApplication::exit(-5);
    });
    guard.start(60000);
    return Exec();
}

TEST(FormScript, StepsSeeTheWindowAfterItsTimerWork) {
    ScriptRun run(
        QStringLiteral("print Label1\nprint Label2\nclick Command1\nprint Label1\nprint PropertiesList1\n"
                       "print PropertiesList1:Kind\n"));
    frmTimed f;
    ScriptRun::ShowModal(f);
    EXPECT_EQ(ScriptExitCode(0), 0) << run.Log().join('\n').toStdString();
    // The log alternates echo and value lines. Index 1 reads "loaded" only because the first step
    // waited for Timer1. Index 6 is Label1 after Command1's click, set by Timer3.
    const QStringList log = run.Log();
    EXPECT_EQ(log.value(1), "Label1=loaded");
    EXPECT_NE(log.value(3), "Label2="); // the refresh that repeats ran, and did not hold the steps up
    EXPECT_EQ(log.value(6), "Label1=refreshed");
    // rows without a value print empty
    EXPECT_EQ(log.value(8), "PropertiesList1=Name=|Kind=");
    EXPECT_EQ(log.value(10), "PropertiesList1:Kind=");
}

TEST(FormScript, TheEndClosesTheWindowAfterItsTimerWork) {
    // With no steps, the end of the script still closes the window only after Timer1 has run.
    ScriptRun none(QStringLiteral("# no steps\n"));
    frmTimed f;
    ScriptRun::ShowModal(f);
    EXPECT_EQ(ScriptExitCode(0), 0);
    EXPECT_EQ(f.Label1->Caption(), "loaded");
}

TEST(FormScript, AFailedScriptEndsTheMainLoop) {
    struct Case {
        const char* script;
        const char* failure;
    } cases[] = {
        {"click NoSuchControl\n", "! line 1: click NoSuchControl: no control NoSuchControl in frmTimed"},
        {"click Command2\n", "! line 1: click Command2: 94 Invalid use of Null"},
        {"click Command3\nclick NoSuchControl\n", "! line 2: click NoSuchControl: no control NoSuchControl in frmDetail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptRun run(QString::fromUtf8(c.script));
        frmTimed f;
        f.ShowModeless(); // the program's main window: the main loop runs it
        // The failed script ends the main loop with exitScriptFailed instead of leaving it
        // running.
        EXPECT_EQ(execWithGuard(), exitScriptFailed);
        EXPECT_EQ(ScriptExitCode(0), exitScriptFailed);
        EXPECT_FALSE(f.isVisible());
        EXPECT_TRUE(run.Log().contains(QString::fromUtf8(c.failure))) << run.Log().join('\n').toStdString();
    }
    {
        // a failure before the main loop began: it ends at once
        ScriptRun run(QStringLiteral("click NoSuchControl\n"));
        frmTimed f;
        ScriptRun::ShowModal(f);
        // The failure already ended the window during ShowModal, so Exec returns at once with the
        // failure code.
        EXPECT_EQ(execWithGuard(), exitScriptFailed);
    }
    {
        // a script that did its work closes the window: the program ends as
        // after its last window closed
        ScriptRun run(QStringLiteral("print Label1\n"));
        frmTimed f;
        f.ShowModeless();
        // The window closes after its one step, and Exec returns 0 as after a program's last
        // window closed.
        EXPECT_EQ(execWithGuard(), 0);
        EXPECT_EQ(ScriptExitCode(0), 0);
    }
}

// A window that does its work on its start-up timer, as an unattended
// import does: the close box is disabled while the work runs, the work pumps
// events, and the window closes itself at its end.
class frmWorker : public Form {
public:
    frmWorker() : Form(QStringLiteral("frmWorker")) {
        SetCaption(QStringLiteral("Worker"));
        auto* lay = new QVBoxLayout(this);
        Label1 = new Label(this, QStringLiteral("Label1"));
        Label1->SetCaption(QStringLiteral("waiting"));
        lay->addWidget(Label1);
        Timer1 = new QTimer(this);
        Timer1->setSingleShot(true);
        // The close box is disabled, then events are pumped for 300 ms in calls of at most 20 ms,
        // so script steps and timers run meanwhile. Then the close box is enabled again, the work
        // is marked done and the window unloads.
        QObject::connect(Timer1, &QTimer::timeout, this, [this] {
            SetCloseBoxEnabled(false);
            Label1->SetCaption(QStringLiteral("working"));
            QElapsedTimer work;
            work.start();
            while (work.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            SetCloseBoxEnabled(true);
            done = true;
            Unload();
            QCoreApplication::quit(); // as the program ends its main loop then
        });
        resize(240, 80);
    }
    Label* Label1;
    QTimer* Timer1;
    // Set only after the pumping loop has finished.
    bool done = false;

protected:
    // The work starts 50 ms after load.
    void Form_Load() override { Timer1->start(50); }
};

TEST(FormScript, TheEndWaitsForAWindowThatEndsByItself) {
    // a step during the work sees it working; the end waits for the window
    ScriptRun run(QStringLiteral("print Label1\n"));
    frmWorker f;
    f.ShowModeless();
    // The print step runs during the work and reads "working". The end of the script waits for the
    // window to unload itself, so Exec returns 0 through its quit.
    EXPECT_EQ(execWithGuard(), 0);
    EXPECT_EQ(ScriptExitCode(0), 0) << run.Log().join('\n').toStdString();
    EXPECT_TRUE(f.done);
    EXPECT_TRUE(run.Log().contains("Label1=working")) << run.Log().join('\n').toStdString();
}

// No display and no script: a window that ends by itself does its work; one
// that waits for a person is ended after its timers, with one line that
// names what it needs, and the run ends with 70.
TEST(FormScript, WithoutAPersonWindowsThatWaitAreEnded) {
    // Each case installs the prompter anew and removes it at the end. A frmWorker ends by itself
    // with 0. A frmTimed, shown modally or under the main loop, is ended after its start-up timer
    // with exitNoDisplay.
    ASSERT_FALSE(rt::PrompterInstalled());
    struct Case {
        const char* name;
        bool modal;
        int code;
    } cases[] = {{"waits, modal", true, exitNoDisplay}, {"waits, main loop", false, exitNoDisplay}, {"ends by itself", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallPrompter();
        StderrCapture err;
        if (c.code == 0) {
            frmWorker f;
            f.ShowModeless();
            EXPECT_EQ(execWithGuard(), 0);
            EXPECT_TRUE(f.done);
        } else {
            frmTimed f;
            if (c.modal) {
                // Only ScriptRun's guarded modal show is used here; no script is set.
                ScriptRun::ShowModal(f);
            } else {
                f.ShowModeless();
                EXPECT_EQ(execWithGuard(), exitNoDisplay);
            }
            EXPECT_FALSE(f.isVisible());
            EXPECT_EQ(f.Label1->Caption(), "loaded"); // its start-up timer ran first
        }
        EXPECT_EQ(ScriptExitCode(0), c.code);
        // For the waiting window one standard error line names frmTimed. The worker writes no such
        // line.
        const QString text = err.Text();
        if (c.code) {
            EXPECT_TRUE(text.contains("the window frmTimed waits for a person, but there is no display")) << text.toStdString();
        } else {
            EXPECT_FALSE(text.contains("waits for a person")) << text.toStdString();
        }
        // Removed so the next case's InstallPrompter starts from no prompter, as the first case
        // did.
        rt::SetPrompter(nullptr);
    }
}

} // namespace
