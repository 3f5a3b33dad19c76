// The bulk replace dialog over the host grid's selected records, and the
// add-in's settings values with line breaks.
#include "ReportFixture.h"

#include "addins/report/dlgDialogs.h"
#include "platform/ui/Controls.h"

class Replace : public ReportFixture {
public:
    void Select(const QStringList& jobs) {
        for (const QString& j : jobs) grid->SelectRow(grid->RowOfBookmark(rt::Variant(j)));
    }
    // Shows the dialog; act runs on it once it is up and closes it.
    int32_t Show(std::function<void(Wistral::dlgReplace&)> act) {
        // OnWindow registers the callback before Run so that it acts on the form named dlgReplace
        // once that form is up. Run then blocks until the form goes away. The tests compare its
        // value: 0 after Cancel or close, 2 after an accepted OK.
        OnWindow(QStringLiteral("dlgReplace"), [act](ui::Form& f) { act(static_cast<Wistral::dlgReplace&>(f)); });
        Wistral::IFace iface;
        // Only "-replace" with the dash opens the dialog. The test at the end of this file shows
        // that "replace" without it does nothing.
        iface.SetProperty(QStringLiteral("Parameter"), rt::Variant(QStringLiteral("-replace")));
        return iface.Run();
    }
    // The column name is put into the SQL text in brackets, because a column cannot be a bound
    // parameter. Only the job name is bound.
    QString Field(const QString& field, const QString& job) {
        return Value(dbName, QStringLiteral("SELECT [%1] FROM NCDATA WHERE Filename = ?").arg(field), {job});
    }
};

TEST_F(Replace, OffersVisibleColumnsWithoutKeysAndPrefillsTheFirstSelected) {
    OpenHost(QStringLiteral("A100"));
    // A101 is selected first, so the prefill below comes from A101 even though the host opened on
    // A100.
    Select({QStringLiteral("A101"), QStringLiteral("A100")});
    EXPECT_EQ(Show([](Wistral::dlgReplace& d) {
                  EXPECT_EQ(d.Caption(), QStringLiteral("Ersetzen (2)"));
                  // Filename is not in this list. The list holds only the grid's visible, non-key
                  // columns, in grid order, so index 1 is Name, which the failed-update test
                  // relies on.
                  EXPECT_EQ(d.ColumnNames(),
                            QStringList({QStringLiteral("Machine"), QStringLiteral("Name"), QStringLiteral("DataComment"),
                                         QStringLiteral("Materialthickness"), QStringLiteral("Quantity")}));
                  // The first column, Machine, is preselected. Its value for A101, "M2", is fully
                  // selected (SelLength 2), so typing replaces it.
                  EXPECT_EQ(d.Combo1->ListIndex(), 0);
                  EXPECT_EQ(d.Text2->Text(), QStringLiteral("M2"));
                  EXPECT_EQ(d.Text2->SelLength(), 2);
                  EXPECT_FALSE(d.Text1->isVisible());
                  testkit::SaveScreenshot(&d, QStringLiteral("Wistral_dlgReplace"));
                  d.CancelButton->click();
              }),
              0);
}

// The typed text as the column's own type takes it (Jet's conversion on
// assignment): whole numbers rounded half to even, a decimal comma read as
// the point, and a text that is no number refused with error 3421 before any
// record changes, the dialog staying open.
TEST_F(Replace, ValuesAreWrittenByColumnTypeToEverySelectedRecord) {
    // Listing DataType in the host settings makes it one of the dialog's columns, which the
    // DataType cases below look up by name.
    HostIni(dbName, QStringLiteral("DataType=Datentyp;1;8\n"));
    // stored is what both selected records hold afterwards. In a refused case it equals the
    // previous case's value: after "3.5" gave 4, "abc" leaves Quantity at 4.
    struct Case {
        const char* column;
        const char *typed, *stored;
        int error;
    } cases[] = {
        {"Quantity", "12,7", "13", 0},
        {"Quantity", "2.5", "2", 0},
        {"Quantity", "3.5", "4", 0},
        {"Quantity", "abc", "4", 3421},
        {"Materialthickness", "12,5", "12.5", 0},
        {"Materialthickness", "x12", "12.5", 3421},
        {"DataType", "3.5", "4", 0},
        {"DataType", "abc", "4", 3421},
        {"DataType", "40000", "4", 3421},
        {"Name", "say \"hi\"", "say \"hi\"", 0},
        {"DataComment", "   ", "", 0},
    };
    OpenHost(QStringLiteral("A100"));
    Select({QStringLiteral("A100"), QStringLiteral("A102")});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.typed);
        int column = -1;
        // Each error case queues exactly one OK answer for the message box that the refusal
        // raises.
        if (c.error) prompter->QueueMsgBox(rt::vbOK);
        EXPECT_EQ(Show([&](Wistral::dlgReplace& d) {
                      // The index is found by name, not hard-coded, because the list follows the
                      // grid's column order. It is kept for the settings check after the dialog
                      // closes.
                      column = int(d.ColumnNames().indexOf(QString::fromLatin1(c.column)));
                      ASSERT_GE(column, 0);
                      d.Combo1->SetListIndex(column);
                      d.Text2->SetText(QString::fromUtf8(c.typed));
                      d.OKButton->click();
                      if (c.error) {
                          EXPECT_TRUE(d.isVisible());
                          d.close();
                      }
                  }),
                  c.error ? 0 : 2);
        // Every selected record receives the same value. A101 is not selected, and its values are
        // checked unchanged at the end.
        for (const QString& job : {QStringLiteral("A100"), QStringLiteral("A102")})
            EXPECT_EQ(Field(QString::fromLatin1(c.column), job), QString::fromUtf8(c.stored));
        if (c.error) {
            ASSERT_EQ(prompter->shown.size(), 1);
            // The box text begins with the error number and then CR LF, e.g. "3421\r\n…".
            EXPECT_TRUE(prompter->shown[0].text.startsWith(QString::number(c.error) + "\r\n"))
                << prompter->shown[0].text.toStdString();
            prompter->shown.clear();
        }
        // The chosen column's index is written to [dlgReplace] Combo1.ListIndex on every run,
        // refused ones included.
        EXPECT_EQ(mdlIniFile::ReadIni(ini, QStringLiteral("dlgReplace"), QStringLiteral("Combo1.ListIndex")),
                  QString::number(column));
    }
    EXPECT_EQ(Field(QStringLiteral("Quantity"), QStringLiteral("A101")), QStringLiteral("2"));
    EXPECT_EQ(Field(QStringLiteral("DataType"), QStringLiteral("A101")), QStringLiteral("3"));
    // The whitespace-only comment was stored as Null rather than as an empty string, so A100 and
    // A102 count among the Null comments.
    EXPECT_EQ(Value(dbName, QStringLiteral("SELECT Count(*) FROM NCDATA WHERE DataComment Is Null")), QStringLiteral("3"));
}

TEST_F(Replace, AFailedUpdateChangesNoRecordAndKeepsTheDialogOpen) {
    OpenHost(QStringLiteral("A100"));
    Select({QStringLiteral("A100"), QStringLiteral("A101")});
    // the second record refuses the change
    Exec(dbName, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON DATA WHEN NEW.Filename = 'A101' AND NEW.Name = 'bulk' "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    prompter->QueueMsgBox(rt::vbOK);
    EXPECT_EQ(Show([](Wistral::dlgReplace& d) {
                  d.Combo1->SetListIndex(1);
                  d.Text2->SetText(QStringLiteral("bulk"));
                  d.OKButton->click();
                  EXPECT_TRUE(d.isVisible());
                  // DlgResult already reads 2 here even though nothing was saved. Run still
                  // answers 0 because the form is closed, not accepted.
                  EXPECT_EQ(d.DlgResult, 2);
                  d.close();
              }),
              0);
    ASSERT_EQ(prompter->shown.size(), 1);
    // The error box title ends with the handler that failed.
    EXPECT_TRUE(prompter->shown[0].title.endsWith(QStringLiteral(" / OKButton_Click")));
    EXPECT_EQ(Field(QStringLiteral("Name"), QStringLiteral("A100")), QStringLiteral("Plate <b>1</b>"));
}

TEST_F(Replace, NoSelectionDisablesTheValueAndOk) {
    OpenHost(QStringLiteral("A100"));
    EXPECT_EQ(Show([](Wistral::dlgReplace& d) {
                  EXPECT_EQ(d.Caption(), QStringLiteral("Ersetzen (0)"));
                  EXPECT_FALSE(d.OKButton->isEnabled());
                  EXPECT_FALSE(d.Text2->isEnabled());
                  // With no record selected, no column is preselected (index -1) and there is no
                  // value to prefill.
                  EXPECT_EQ(d.Combo1->ListIndex(), -1);
                  d.close();
              }),
              0);
}

TEST_F(ReportFixture, EntryWordsOtherThanTheFourDoNothing) {
    OpenHost(QStringLiteral("A100"));
    // These are near misses of accepted entry words: a missing dash or an extra trailing letter.
    // Each must return 0 without writing a report or showing a box.
    for (const char* word : {"lock", "-lockx", "replace"}) {
        Wistral::IFace iface;
        iface.SetProperty(QStringLiteral("Parameter"), rt::Variant(QString::fromLatin1(word)));
        EXPECT_EQ(iface.Run(), 0);
        // Parameters names the host properties the add-in reads, separated by semicolons, and is
        // unaffected by Run.
        EXPECT_EQ(iface.Parameters(), QStringLiteral("IniFile;Filename;SSDBGrid;Parameter"));
    }
    EXPECT_FALSE(QFile::exists(dir.File(QStringLiteral("d/Temp/Report.html"))));
    EXPECT_TRUE(prompter->shown.isEmpty());
}

TEST_F(ReportFixture, SettingsValuesKeepLineBreaksAndLongValues) {
    using mdlIniFile::ValueForm;
    const QString file = QStringLiteral("D:\\Marbrin\\Values.ini");
    // In Breaks form a CR LF is written to the file as the text $(Return), checked in the raw file
    // below, and turned back into CR LF on reading.
    mdlIniFile::WriteIni(file, QStringLiteral("S"), QStringLiteral("Two"), QStringLiteral("a\r\nb"), ValueForm::Breaks);
    EXPECT_EQ(mdlIniFile::ReadIni(file, QStringLiteral("S"), QStringLiteral("Two"), ValueForm::Breaks), QStringLiteral("a\r\nb"));
    EXPECT_TRUE(testkit::ReadAnsi(Host(file)).contains(QStringLiteral("Two=a$(Return)b")));
    // A hand-written file may spell the macro in any letter case; each spelling reads back as CR
    // LF.
    dir.WriteAnsi(QStringLiteral("d/Marbrin/Hand.ini"), QStringLiteral("[S]\nK=x$(RETURN)y$(return)z\n"));
    EXPECT_EQ(
        mdlIniFile::ReadIni(QStringLiteral("D:\\Marbrin\\Hand.ini"), QStringLiteral("S"), QStringLiteral("K"), ValueForm::Breaks),
        QStringLiteral("x\r\ny\r\nz"));
    const QString long700(700, u'v');
    mdlIniFile::WriteIni(file, QStringLiteral("S"), QStringLiteral("Long"), long700, ValueForm::Breaks);
    EXPECT_EQ(mdlIniFile::ReadIni(file, QStringLiteral("S"), QStringLiteral("Long"), ValueForm::Breaks), long700);
    // The same 700-character value read without Breaks comes back cut to 599 characters. Read in
    // Breaks form, the 7000-character value below comes back as 5999, so each form caps what it
    // returns.
    EXPECT_EQ(mdlIniFile::ReadIni(file, QStringLiteral("S"), QStringLiteral("Long")).size(), 599);
    mdlIniFile::WriteIni(file, QStringLiteral("S"), QStringLiteral("Huge"), QString(7000, u'h'), ValueForm::Breaks);
    EXPECT_EQ(mdlIniFile::ReadIni(file, QStringLiteral("S"), QStringLiteral("Huge"), ValueForm::Breaks).size(), 5999);
}
