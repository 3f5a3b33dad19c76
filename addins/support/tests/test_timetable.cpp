// The time booking window on real parts: the host grid over a job database
// file, the support database through the SQLite ODBC driver, the window
// offscreen.
#include "KivranoFixture.h"

#include "addins/support/frmOther.h"

namespace {

using namespace kivtest;

// Adds the same two jobs as the referral tests, with helpers that read the job and support
// databases directly.
class TimeTable : public KivranoTest {
protected:
    void SetUp() override {
        KivranoTest::SetUp();
        db_->Execute(
            QStringLiteral("INSERT INTO NCDATA (Filename, ProgramNumber, DataType, Programmer, Memo01, DataArchive) "
                           "VALUES ('4711', '4711', 0, 'mb', '> 01.03.24 09:00 mb', 0)"));
        db_->Execute(
            QStringLiteral("INSERT INTO NCDATA (Filename, ProgramNumber, DataType, DataArchive) VALUES ('4712', '4712', 0, 1)"));
        grid_->Refresh();
        // Rows go in before Refresh, then the open case 4711 is made current.
        grid_->SetRow(grid_->RowOfBookmark(QStringLiteral("4711")));
    }
    // Reads one field of case 4711 from the job database; Null becomes "".
    QString column(const char* name) {
        auto rs = db_->OpenRecordset(QStringLiteral("SELECT %1 FROM NCDATA WHERE Filename = '4711'").arg(QLatin1String(name)),
                                     dao::dbOpenSnapshot);
        return rt::CStr(rt::Nz(rs->Fields(0).Value()));
    }
    // Opens the support database with SQLite directly, counts the rows and sums Minutes for case
    // 4711 and the user. -99999 means no row, which a real zero sum cannot be mistaken for.
    int minutes(const QString& user) {
        sqlite3* db = nullptr;
        sqlite3_open(support_.toUtf8().constData(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT Count(*), Sum(Minutes) FROM TimeTable WHERE Filename = '4711' AND Username = ?", -1, &st,
                           nullptr);
        const QByteArray u = user.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text at bind time.
        sqlite3_bind_text(st, 1, u.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        const int rows = sqlite3_column_int(st, 0), sum = sqlite3_column_int(st, 1);
        sqlite3_finalize(st);
        sqlite3_close(db);
        // Bookings must add up in one row per case and user rather than add rows.
        EXPECT_LE(rows, 1) << "one row per case and user";
        return rows == 0 ? -99999 : sum;
    }
    // Splits the memo on CRLF and keeps the lines that begin with the marker, e.g. '+' for booking
    // lines.
    static QStringList lines(const QString& memo, QChar marker) {
        QStringList out;
        for (const QString& l : memo.split(QStringLiteral("\r\n")))
            if (l.startsWith(marker)) out << l;
        return out;
    }
    // Types the minutes into Text1[2] and clicks Command1 with index 2.
    static void book(Kivrano::frmTimeTable& f, const QString& text) {
        f.Text1[2]->SetText(text);
        f.Command1_Click(2);
    }
};

// The sign is written once in front, and hours grow past two digits: 6000 gives 100:00. -32768
// gives -546:08 (546 × 60 + 8 = 32768), so the lowest 16-bit value is shown without overflow.
TEST(TimeText, HoursAndMinutesSignedOnce) {
    struct C {
        int16_t minutes;
        const char* text;
    };
    for (const C& c : {C{0, "00:00"}, C{5, "00:05"}, C{60, "01:00"}, C{-30, "-00:30"}, C{-75, "-01:15"}, C{6000, "100:00"},
                       C{-32768, "-546:08"}})
        EXPECT_EQ(Kivrano::FormatMinutes(c.minutes), QString::fromLatin1(c.text)) << c.minutes;
}

TEST_F(TimeTable, BookingsKeepOneRowPerUserListTheTotalsAndLogOncePerMinute) {
    testkit::ScriptedPrompterScope prompter;
    prompter->AllowUnexpected(true);
    Kivrano::frmTimeTable f;
    f.Load();
    // Load answers 1 before any OK, and the grid columns are titled Username and Minutes.
    EXPECT_EQ(f.RetVal, 1);
    EXPECT_EQ(f.Text1[0]->Text(), QStringLiteral("4711"));
    EXPECT_EQ(f.Text1[1]->Text(), QStringLiteral("mb"));
    EXPECT_EQ(f.SSDBGrid1->Columns().Item(0).Caption(), QStringLiteral("Username"));
    EXPECT_EQ(f.SSDBGrid1->Columns().Item(1).Caption(), QStringLiteral("Minutes"));

    // Two bookings of 30 add up to one row of 60 shown as 01:00, and the entry is cleared after
    // each booking.
    book(f, QStringLiteral("30"));
    book(f, QStringLiteral("30"));
    EXPECT_EQ(minutes(QStringLiteral("mb")), 60);
    ASSERT_EQ(f.SSDBGrid1->Rows(), 1);
    EXPECT_EQ(f.SSDBGrid1->CellTextAt(0, 0), QStringLiteral("mb"));
    EXPECT_EQ(f.SSDBGrid1->CellTextAt(0, 1), QStringLiteral("01:00"));
    EXPECT_TRUE(f.Text1[2]->Text().isEmpty());
    const QStringList plus = lines(column("Memo01"), u'+');
    // Two bookings in one minute log one line (two only across a minute's turn).
    EXPECT_TRUE(plus.size() == 1 || (plus.size() == 2 && plus[0] != plus[1])) << column("Memo01").toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\+ \\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d mb$")).match(plus.value(0)).hasMatch());
    // A booking does not change the case's programmer.
    EXPECT_EQ(column("Programmer"), QStringLiteral("mb"));

    // -60 brings the total to 0, and the row is deleted rather than kept at zero.
    book(f, QStringLiteral("-60"));
    EXPECT_EQ(minutes(QStringLiteral("mb")), -99999); // the emptied row went
    EXPECT_EQ(f.SSDBGrid1->Rows(), 0);
    struct B {
        const char* text;
        const char* shown;
    };
    // From 0: 6000 gives 100:00; -6075 gives -75, shown as -01:15. "12.5" adds 12 (-63, -01:03)
    // and "13.5" adds 14 (-49, -00:49), so halves go to the even neighbour.
    for (const B& b : {B{"6000", "100:00"}, B{"-6075", "-01:15"}, B{"12.5", "-01:03"}, B{"13.5", "-00:49"}}) {
        book(f, QString::fromLatin1(b.text));
        ASSERT_EQ(f.SSDBGrid1->Rows(), 1) << b.text;
        EXPECT_EQ(f.SSDBGrid1->CellTextAt(0, 1), QString::fromLatin1(b.shown)) << b.text;
    }
    EXPECT_TRUE(prompter->shown.isEmpty()) << prompter->shown.value(0).text.toStdString();

    // Minutes past a 16-bit number: the error box before anything is booked;
    // no number: the caption turns red and nothing is booked.
    book(f, QStringLiteral("40000"));
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_TRUE(prompter->shown[0].title.endsWith(QStringLiteral(" / TimeTableUpdate")));
    book(f, QStringLiteral("abc"));
    EXPECT_EQ(f.Label1[2]->ForeColor(), ui::RGB(255, 0, 0));
    EXPECT_EQ(minutes(QStringLiteral("mb")), -49);

    // A failing removal of the emptied row rolls the whole booking back.
    Sql(support_, QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON TimeTable BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    book(f, QStringLiteral("49"));
    ASSERT_EQ(prompter->shown.size(), 2);
    EXPECT_EQ(minutes(QStringLiteral("mb")), -49);
    EXPECT_EQ(f.Label1[2]->ForeColor(), f.Frame1[0]->ForeColor());

    // Captions from the resource texts.
    clsResStrs::Shared().SetItem(QStringLiteral("frmTimeTable.SSDBGrid1.Columns(Minutes).Caption"), QStringLiteral("Time"));
    f.FillTimeTable();
    EXPECT_EQ(f.SSDBGrid1->Columns().Item(1).Caption(), QStringLiteral("Time"));
    f.show();
    testkit::SaveScreenshot(&f, QStringLiteral("Kivrano_frmTimeTable"));
}

TEST_F(TimeTable, OkClosesTheCaseOnlyAfterASoundBooking) {
    testkit::ScriptedPrompterScope prompter;
    prompter->AllowUnexpected(true);
    const QString memo = column("Memo01");
    {
        Kivrano::frmTimeTable f;
        f.Load();
        // With the close box ticked, a non-number makes OK do nothing, twice: RetVal stays 1 and
        // the memo and archive flag are unchanged.
        f.Check1[3]->SetValue(1);
        f.Text1[2]->SetText(QStringLiteral("abc"));
        for (int i = 0; i < 2; ++i) f.OKButton_Click();
        EXPECT_EQ(f.RetVal, 1);
        EXPECT_EQ(column("Memo01"), memo);
        EXPECT_EQ(column("DataArchive"), QStringLiteral("0"));
        f.Text1[2]->SetText(QStringLiteral("15"));
        f.OKButton_Click();
        // A valid 15 books, closes the case and answers 2.
        EXPECT_EQ(f.RetVal, 2);
    }
    const QString after = column("Memo01");
    // The memo gains one '+' booking line and then one '<' closing line, each carrying a
    // 14-character date and time and mb.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^> 01.03.24 09:00 mb\r\n\\+ [0-9. :]{14} mb\r\n< [0-9. :]{14} mb$"))
                    .match(after)
                    .hasMatch())
        << after.toStdString();
    EXPECT_EQ(column("DataArchive"), QStringLiteral("1"));
    EXPECT_EQ(minutes(QStringLiteral("mb")), 15);
    {
        // Cancel: 1, bookings made before stay.
        Kivrano::frmTimeTable f;
        f.Load();
        book(f, QStringLiteral("5"));
        // Cancel answers 1 and keeps the booking made before it: 15 + 5 = 20.
        f.CancelButton_Click();
        EXPECT_EQ(f.RetVal, 1);
    }
    EXPECT_EQ(minutes(QStringLiteral("mb")), 20);
    EXPECT_TRUE(prompter->shown.isEmpty()) << prompter->shown.value(0).text.toStdString();
}

TEST_F(TimeTable, ArchivedCaseMissingGridAndConnectionBookNothing) {
    testkit::ScriptedPrompterScope prompter;
    prompter->AllowUnexpected(true);
    {
        // On the archived 4712 the close box shows ticked, input and OK are disabled, and Cancel
        // answers 1 without a box.
        grid_->SetRow(grid_->RowOfBookmark(QStringLiteral("4712")));
        Kivrano::frmTimeTable f;
        f.Load();
        EXPECT_FALSE(f.Frame1[0]->isEnabled());
        EXPECT_FALSE(f.OKButton->isEnabled());
        EXPECT_EQ(f.Check1[3]->Value(), 1);
        EXPECT_EQ(f.Frame1[1]->BackColor(), ui::RGB(255, 0, 0));
        f.CancelButton_Click();
        EXPECT_EQ(f.RetVal, 1);
        EXPECT_TRUE(prompter->shown.isEmpty());
    }
    {
        grid_->SetRow(grid_->RowOfBookmark(QStringLiteral("4711")));
        Kivrano::frmTimeTable f;
        f.Load();
        book(f, QStringLiteral("30"));
        writeFile(GetIniFile(), QStringLiteral("[cfg]\r\nCnnStrKivrano=\r\n"));
        // An empty connection string makes the refill fail with a box, and the grid keeps the row
        // from the booking made before.
        f.FillTimeTable();
        ASSERT_EQ(prompter->shown.size(), 1);
        EXPECT_TRUE(prompter->shown[0].title.endsWith(QStringLiteral(" / FillTimeTable")));
        EXPECT_EQ(f.SSDBGrid1->Rows(), 1); // the list as it was
    }
    writeFile(GetIniFile(), QStringLiteral("[cfg]\r\nCnnStrKivrano=Driver=SQLite3;Database=%1\r\n").arg(support_));
    // With the connection restored but no grid in the add-in state, Load shows a Form_Load box, OK
    // stays disabled and TimeTableUpdate refuses.
    addin::AddInState().SSDBGrid = rt::Variant();
    Kivrano::frmTimeTable f;
    f.Load();
    ASSERT_EQ(prompter->shown.size(), 2);
    EXPECT_TRUE(prompter->shown[1].title.endsWith(QStringLiteral(" / Form_Load")));
    EXPECT_FALSE(f.OKButton->isEnabled());
    EXPECT_FALSE(f.TimeTableUpdate());
}

} // namespace
