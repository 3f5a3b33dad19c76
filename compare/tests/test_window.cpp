// The comparison window and its dialogs, rendered offscreen.
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <memory>

#include "DostwinFixture.h"
#include "compare/Box1.h"
#include "compare/Dialogs.h"
#include "compare/Main.h"
#include "platform/ui/CaptionFit.h"
#include "platform/ui/Twips.h"

using namespace dostwin;

namespace {

// Builds the comparison window on two temporary files and scripted dialogs, and exposes each
// pane's rows with their colours.
class DostwinWindow : public DostwinTest {
protected:
    // Starts the window on two files, the settings file holding ini first.
    Box1* start(const QStringList& a, const QStringList& b, const QByteArray& ini = "COUNTRYCODE=44\r\n") {
        const QString f = SettingsFile();
        // dir.Write takes a name relative to the test folder, so the folder prefix and its slash
        // are cut off the settings path.
        dir.Write(f.mid(dir.Path().size() + 1), ini);
        fileA = File(QStringLiteral("a.nc"), a);
        fileB = File(QStringLiteral("b.nc"), b);
        // w owns the window, so it is destroyed when the next start or the fixture replaces it.
        w.reset(Main(TheSession(), {fileA, fileB}, false));
        // Pending events run before any check, so the window's state after start is settled.
        QApplication::processEvents();
        return w.get();
    }
    // "text:r,g,b" per row of a pane.
    static QStringList shown(ui::RichTextBox* t) {
        QStringList out;
        for (QTextBlock b = t->document()->begin(); b.isValid(); b = b.next()) {
            QTextCursor c(b);
            // A cursor's charFormat is that of the character before it, so it is moved past the
            // first character.
            c.movePosition(QTextCursor::NextCharacter);
            const QColor col = b.text().isEmpty() ? QColor() : c.charFormat().foreground().color();
            out << b.text() +
                       (col.isValid() ? QStringLiteral(":%1,%2,%3").arg(col.red()).arg(col.green()).arg(col.blue()) : QString());
        }
        return out;
    }
    static QString iniText() { return QString::fromLatin1(testkit::ReadAll(SettingsFile())); }
    // Answers dialogs from queued replies and records what was shown and how often the program
    // beeped.
    testkit::ScriptedPrompterScope prompter;
    std::unique_ptr<Box1> w;
    QString fileA, fileB;
};

} // namespace

TEST_F(DostwinWindow, ShowsBothFilesOnAlignedColouredRows) {
    Box1* b = start({"A", "B", "C"}, {"A", "X", "C"});
    EXPECT_EQ(b->Caption(), QStringLiteral("File Compare"));
    // Equal rows are black and changed rows blue, on the same row in both panes.
    EXPECT_EQ(shown(b->Text1), (QStringList{"A:0,0,0", "B:0,0,255", "C:0,0,0"}));
    EXPECT_EQ(shown(b->Text2), (QStringList{"A:0,0,0", "X:0,0,255", "C:0,0,0"}));
    EXPECT_EQ(b->StatusBar1->PanelText(1), QStringLiteral("Compared Lines :3"));
    EXPECT_EQ(b->StatusBar1->PanelText(2), QStringLiteral("Differences    :1"));
    EXPECT_EQ(b->Text3->Text(), fileA);
    EXPECT_TRUE(b->Text1->isReadOnly());
    EXPECT_FALSE(b->Command3->isEnabled());
    // The scroll range equals the row count, 3.
    EXPECT_EQ(b->VScroll1->Max(), 3);
    testkit::SaveScreenshot(b, QStringLiteral("Dostwin_Box1"));

    // Each press moves both carets to a difference. When none is left in that direction the
    // program beeps and the caret stays, as the second press of each button shows.
    b->Toolbar1->Click(QStringLiteral("Butt05"));
    EXPECT_EQ(b->Text1->CaretRow(), 1);
    EXPECT_EQ(b->Text2->CaretRow(), 1);
    EXPECT_EQ(prompter->beeps, 0);
    b->Toolbar1->Click(QStringLiteral("Butt05"));
    EXPECT_EQ(prompter->beeps, 1);
    b->Toolbar1->Click(QStringLiteral("Butt06"));
    EXPECT_EQ(b->Text1->CaretRow(), 1);
    b->Toolbar1->Click(QStringLiteral("Butt06"));
    EXPECT_EQ(prompter->beeps, 2);

    // A double-click tells the caret's row.
    prompter->QueueMsgBox(rt::vbOK);
    b->Text_DblClick(0);
    // The message is in German even though the settings file holds country 44.
    EXPECT_EQ(prompter->shown.last().text, QStringLiteral("Zeile 1"));
}

TEST_F(DostwinWindow, AddedLinesStandGreenAndNavigationStopsThere) {
    Box1* b = start({"A", "B", "C", "D"}, {"A", "X", "B", "C", "D"});
    // An added line is shown green in the right pane and faced by an empty row on the left, so
    // later rows stay aligned.
    EXPECT_EQ(shown(b->Text1), (QStringList{"A:0,0,0", "", "B:0,0,0", "C:0,0,0", "D:0,0,0"}));
    EXPECT_EQ(shown(b->Text2), (QStringList{"A:0,0,0", "X:0,255,0", "B:0,0,0", "C:0,0,0", "D:0,0,0"}));
    b->GotoDifference(1);
    EXPECT_EQ(b->Text2->CaretRow(), 1);
}

TEST_F(DostwinWindow, IdenticalFilesOnlyBeep) {
    Box1* b = start({"A", "B"}, {"A", "B"});
    // Without differences both directions only beep, once each.
    b->GotoDifference(1);
    b->GotoDifference(2);
    EXPECT_EQ(prompter->beeps, 2);
    EXPECT_EQ(b->StatusBar1->PanelText(2), QStringLiteral("Differences    :0"));
}

TEST_F(DostwinWindow, ResizeLayout) {
    // From 11000, 12400 and 1080 the panes are 5835 wide and the right column starts at 6360. One
    // more twip of width (12401) widens the panes by one and leaves the column where it is.
    const PaneLayout ref = LayoutFor(11000, 12400, 1080);
    EXPECT_EQ(ref.paneWidth, 5835);
    EXPECT_EQ(ref.rightColumn, 6360);
    EXPECT_EQ(ref.paneHeight, 9910 - 1080);
    const PaneLayout odd = LayoutFor(11000, 12401, 1080);
    EXPECT_EQ(odd.paneWidth, 5836);
    EXPECT_EQ(odd.rightColumn, 6360);

    Box1* b = start({"A"}, {"A"});
    // Whole pixels: within one pixel (15 twips) of the outer size asked for.
    EXPECT_NEAR(b->Width(), 12400, 15);
    EXPECT_NEAR(b->Height(), 11000, 15);
    EXPECT_EQ(ui::DesignGeometry(b->Text2).left(), ui::TwipsToPixels(b->CurrentLayout().rightColumn));
    b->SetWidth(5000);
    b->SetHeight(5000);
    QApplication::processEvents();
    // 5000 is below the smallest size the window allows, so both sides stop at 6000. The width
    // drops by 6400 from 12400 and the panes by 3200: 5835 - 3200.
    EXPECT_EQ(b->Width(), 6000);
    EXPECT_EQ(b->Height(), 6000);
    EXPECT_EQ(b->CurrentLayout().paneWidth, 5835 - 3200);
    // Every pane row keeps its place: the panes never wrap.
    EXPECT_EQ(b->Text1->lineWrapMode(), QPlainTextEdit::NoWrap);
}

TEST_F(DostwinWindow, BigIconsMoveTheContentDown) {
    Box1* small = start({"A"}, {"A"});
    const int top0 = small->Text1->geometry().top();
    w.reset();
    Box1* b = start({"A", "B"}, {"A", "C"}, "COUNTRYCODE=44\r\nBIGICONS=1\r\n");
    // Big icons put the content at 1380 instead of 1080, so the panes sit 300 twips lower.
    EXPECT_EQ(b->ContentTop(), 1380);
    EXPECT_EQ(b->Text1->geometry().top() - top0, ui::TwipsToPixels(300));
    EXPECT_EQ(b->Toolbar1->ButtonCaption(1), QStringLiteral("Open"));
    // Under big icons the buttons carry captions, though button 2 has none.
    EXPECT_EQ(b->Toolbar1->ButtonCaption(2), QString());
    EXPECT_EQ(b->Toolbar1->ButtonCaption(15), QStringLiteral("Info"));
    testkit::SaveScreenshot(b, QStringLiteral("Dostwin_Box1_BigIcons"));
}

TEST_F(DostwinWindow, EditAndSaveAs) {
    Box1* b = start({"A", "B"}, {"A", "C"});
    // Command1 switches pane 1 between read-only and editable, and Command3 (save) is only enabled
    // while it is editable.
    b->Command1_Click();
    EXPECT_FALSE(b->Text1->isReadOnly());
    EXPECT_TRUE(b->Command3->isEnabled());
    b->Command1_Click();
    EXPECT_TRUE(b->Text1->isReadOnly());
    EXPECT_FALSE(b->Command3->isEnabled());

    const QByteArray before = testkit::ReadAll(fileA);
    b->Command1_Click();
    // An empty answer to the save dialog cancels: the file is unchanged, but editing still ends.
    prompter->QueueText(QStringLiteral("SaveFile"), QString());
    b->Command3_Click();
    EXPECT_EQ(testkit::ReadAll(fileA), before);
    EXPECT_TRUE(b->Text1->isReadOnly());
    EXPECT_EQ(prompter->shown.last().title, QStringLiteral("File 1 save as"));
    EXPECT_EQ(prompter->shown.last().text, fileA);

    const QString target = dir.File(QStringLiteral("saved.txt"));
    b->Command2_Click();
    prompter->QueueText(QStringLiteral("SaveFile"), target);
    b->Command4_Click();
    // The saved text joins the rows with CRLF and has no CRLF after the last one.
    EXPECT_EQ(testkit::ReadAll(target), "A\r\nC");
    EXPECT_FALSE(b->Command4->isEnabled());
}

TEST_F(DostwinWindow, FontDialogStoresHalfPointsAndComparesAgain) {
    Box1* b = start({"A"}, {"B"});
    prompter->QueueText(QStringLiteral("Font"), QStringLiteral("DejaVu Sans;10"));
    b->Toolbar1->Click(QStringLiteral("Butt11"));
    // The dialog is given "name;size" with FONTSIZE halved: the default 16 shows as 8. A chosen
    // size of 10 is stored as 20.
    EXPECT_EQ(prompter->shown.last().text, QStringLiteral(" MS Sans Serif;8"));
    EXPECT_EQ(prompter->shown.last().title, QStringLiteral("Fontstyle"));
    EXPECT_EQ(TheSession().s.FONTSIZE, QStringLiteral("20"));
    EXPECT_EQ(b->Text1->font().pointSizeF(), 10.0);
    // The files are compared again after the change, so the differing row is still blue.
    EXPECT_EQ(shown(b->Text1), QStringList{"A:0,0,255"});
    // Cancelled: compared again with the font unchanged.
    prompter->QueueText(QStringLiteral("Font"), QString());
    b->SelectFont();
    // The name chosen before stays; only the comparison is repeated.
    EXPECT_EQ(TheSession().s.FONTNAME, QStringLiteral("DejaVu Sans"));
}

TEST_F(DostwinWindow, FindSearchesTheLeftPaneThenTheRight) {
    Box1* b = start({"G01 X1", "G02 X2"}, {"G01 X1", "M30 Y9"});
    Such_box f(TheSession(), b);
    // Each click searches the left pane first and then the right. A search with nothing found
    // beeps.
    f.Command1_Click(); // empty: beep
    EXPECT_EQ(prompter->beeps, 1);
    f.Text1->SetText(QStringLiteral("m30"));
    // "m30" is not in the left pane, so it beeps. The next click finds "M30" in the right pane,
    // ignoring case, at offset 7, just after "G01 X1" and its line break.
    f.Command1_Click();
    EXPECT_EQ(prompter->beeps, 2);
    f.Command1_Click();
    EXPECT_EQ(prompter->beeps, 2);
    EXPECT_EQ(b->Text2->SelStart(), 7);
    EXPECT_EQ(b->Text2->SelLength(), 3);
    EXPECT_EQ(f.Frame1->Caption(), QStringLiteral("Find in File 2"));
    // Whole words only.
    f.Text1->SetText(QStringLiteral("X"));
    // "X" only appears inside "X1" and "X2", which are not whole words, so both clicks beep.
    f.Command1_Click();
    f.Command1_Click();
    EXPECT_EQ(prompter->beeps, 4);
    f.show();
    testkit::SaveScreenshot(&f, QStringLiteral("Dostwin_Such_box"));
}

TEST_F(DostwinWindow, OptionsOkAppliesAndSaveWrites) {
    Box1* b = start({"N10 G01", "N20 g02"}, {"N30 G01", "N40 G02"}, "COUNTRYCODE=44\r\nNCFILE=1\r\nBLOCKNR=N####\r\n");
    EXPECT_EQ(b->Check1->Value(), 1);
    // In NC mode the block numbers are left out of the comparison and case is ignored, so N10 G01
    // against N30 G01 shows no difference.
    EXPECT_EQ(b->StatusBar1->PanelText(2), QStringLiteral("Differences    :0"));
    const QString ini0 = iniText();
    auto* p = new Prop_box(TheSession(), b);
    EXPECT_EQ(p->Text1->Text(), QStringLiteral("N"));
    EXPECT_EQ(p->Combo1->currentText(), QStringLiteral("German"));
    p->show();
    testkit::SaveScreenshot(p, QStringLiteral("Dostwin_Prop_box"));
    // Check4 turns on big icons, which moves the content to 1380.
    p->Check1->SetValue(1); // case counts now
    p->Check4->SetValue(1);
    p->Command1_Click();
    EXPECT_EQ(TheSession().s.UPCASE, 1);
    EXPECT_EQ(b->ContentTop(), 1380);
    // With case counted, "g02" and "G02" now differ: 1 difference.
    EXPECT_EQ(b->StatusBar1->PanelText(2), QStringLiteral("Differences    :1"));
    EXPECT_EQ(iniText(), ini0); // OK writes nothing

    auto* s = new Prop_box(TheSession(), b);
    s->ShowModeless(b);
    s->Combo1->SetListIndex(0);
    s->Combo1_Click();
    s->Check3->click();
    EXPECT_TRUE(s->Text1->isEnabled());
    s->Text1->SetText(QStringLiteral("P"));
    s->Command2_Click();
    // Save updates only these keys, replacing lines already in the file in place and appending the
    // others in this order. The block-number box "P" becomes BLOCKNR=P####.
    EXPECT_EQ(iniText(),
              QStringLiteral("COUNTRYCODE=49\r\nNCFILE=1\r\nBLOCKNR=P####\r\nWHITESPACE=0\r\nUPCASE=1\r\nBIGICONS=1\r\n"));
    EXPECT_TRUE(s->isVisible()); // Save keeps the dialog open
    s->Command3_Click();
    EXPECT_FALSE(s->isVisible());
}

// The texts of the other languages are wider than the designer's twips in
// the fonts here: the window and the options dialog widen (the test main
// fails a test for any caption cut off) and keep their columns and margins.
TEST_F(DostwinWindow, CaptionsOfEveryLanguageFit) {
    struct Case {
        const char* country;
        const char* check1; // the main window's check box
        const char* check3; // the options dialog's block number box
    };
    const Case cases[] = {{"49", "NC-Datei mit Satznummerierung", "Satznummerführung"},
                          {"33", nullptr, nullptr},
                          {"34", nullptr, nullptr},
                          {"39", nullptr, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.country);
        Box1* b = start({"N10 G01"}, {"N10 G02"}, QByteArray("COUNTRYCODE=") + c.country + "\r\nNCFILE=1\r\nBLOCKNR=N####\r\n");
        if (c.check1) { EXPECT_EQ(b->Check1->Caption(), QString::fromUtf8(c.check1)); }
        // Design twips stay what the code placed; the text box keeps its gap right of the box.
        EXPECT_EQ(b->Check1->Width(), 2775);
        // The text box stays the designed 3000 - 2895 = 105 twips right of the check box's drawn
        // right edge.
        EXPECT_EQ(b->Text5->x(), b->Check1->geometry().right() + 1 + ui::TwipsToPixels(3000 - 2895));
        EXPECT_EQ(b->Text2->x(), b->Command2->x());
        const QRect d2 = ui::DesignGeometry(b->Text2);
        // The designed right margin in pixels: the window's scale width minus the right edge of
        // Text2's design rectangle.
        const int margin = ui::TwipsToPixels(b->ScaleWidth()) - (d2.x() + d2.width());
        EXPECT_EQ(b->width() - (b->Text2->x() + b->Text2->width()), margin);
        testkit::SaveScreenshot(b, QStringLiteral("Dostwin_Box1_%1").arg(QLatin1String(c.country)));
        // Laid out again at a resize: nothing moves twice, the margin stays.
        const QRect check = b->Check1->geometry();
        // A resize lays the window out again; a widened check box must not move a second time.
        b->resize(b->width() + 40, b->height() + 30);
        QApplication::processEvents();
        EXPECT_EQ(b->Check1->geometry(), check);
        EXPECT_EQ(b->width() - (b->Text2->x() + b->Text2->width()), margin);

        Prop_box p(TheSession(), b);
        p.show();
        if (c.check3) { EXPECT_EQ(p.Check3->Caption(), QString::fromUtf8(c.check3)); }
        // The options dialog's buttons stay in one column in every language.
        EXPECT_EQ(p.Command1->x(), p.Command2->x());
        testkit::SaveScreenshot(&p, QStringLiteral("Dostwin_Prop_box_%1").arg(QLatin1String(c.country)));
    }
}

TEST_F(DostwinWindow, AboutBox) {
    Box1* b = start({"A"}, {"A"});
    Info_box box(b);
    box.show();
    // The version label joins the word and the number without a space.
    EXPECT_EQ(box.Label4->Caption(), QStringLiteral("Version1.0.0"));
    testkit::SaveScreenshot(&box, QStringLiteral("Dostwin_Info_box"));
}

TEST_F(DostwinWindow, EveryCloseWritesTheSettings) {
    Box1* b = start({"A"}, {"A"});
    b->Check1->SetValue(1); // NC mode on: compares again
    EXPECT_EQ(TheSession().s.NCFILE, 1);
    // Closing writes the settings even when nothing was saved. PATH becomes the folder of the
    // compared files.
    b->Unload();
    EXPECT_TRUE(iniText().contains(QStringLiteral("NCFILE=1\r\n")));
    EXPECT_TRUE(iniText().contains(QStringLiteral("PATH=") + dir.Path() + QStringLiteral("\r\n")));
}

TEST_F(DostwinWindow, CancelledOpenDialogComparesNothing) {
    Box1* b = start({"A"}, {"B"});
    prompter->QueueText(QStringLiteral("OpenFile"), File(QStringLiteral("c.nc"), {"C"}));
    prompter->QueueText(QStringLiteral("OpenFile"), QString());
    // The first file is chosen, but the second dialog is cancelled, so neither file is replaced
    // and nothing is compared again.
    b->Toolbar1->Click(QStringLiteral("Butt01"));
    EXPECT_EQ(prompter->shown[0].title, QStringLiteral("Select File1"));
    EXPECT_EQ(prompter->shown[1].title, QStringLiteral("Select File2"));
    EXPECT_EQ(shown(b->Text1), QStringList{"A:0,0,255"});
}

TEST_F(DostwinWindow, MissingFileIsReportedWithNothingShown) {
    Box1* b = start({"A"}, {"B"});
    TheSession().sFile2 = dir.File(QStringLiteral("gone.nc"));
    prompter->QueueMsgBox(rt::vbOK);
    // The missing file is reported in English and both panes are left with no rows.
    b->CompareFiles();
    EXPECT_EQ(prompter->shown.last().text, QStringLiteral("File 2 doesn´t exist"));
    EXPECT_EQ(b->Text1->RowCount(), 0);
}
