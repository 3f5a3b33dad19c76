// The referral window on real parts: the host grid over a job database file,
// the support database through the SQLite ODBC driver, the mail server
// against the test's SMTP receiver, the window offscreen.
#include "KivranoFixture.h"

#include "addins/support/frmOther.h"
#include "platform/com/Server.h"
#include "platform/testkit/SmtpReceiver.h"

namespace {

using namespace kivtest;

// Adds two jobs on top of the KivranoTest fixture and registers the SMTP mail server class; it
// also keeps the platform settings text so each test can rewrite the [Mail] section.
class ReferTo : public KivranoTest {
protected:
    // The order matters: rows go in before Refresh so the grid sees them, and 4711 is then made
    // current. base_ is read before mailSettings appends [Mail], so each later rewrite starts from
    // the fixture's text instead of stacking sections.
    void SetUp() override {
        KivranoTest::SetUp();
        // 4711 is open (DataArchive 0) with programmer mb and a one-line memo, and the tests
        // compare its Programmer and Memo01 before and after a referral.
        db_->Execute(
            QStringLiteral("INSERT INTO NCDATA (Filename, ProgramNumber, DataType, Programmer, Memo01, DataArchive) "
                           "VALUES ('4711', '4711', 0, 'mb', '> 01.03.24 09:00 mb', 0)"));
        // 4712 is archived (DataArchive 1) and is used to show that such a case cannot be
        // referred.
        db_->Execute(
            QStringLiteral("INSERT INTO NCDATA (Filename, ProgramNumber, DataType, DataArchive) VALUES ('4712', '4712', 0, 1)"));
        grid_->Refresh();
        current(QStringLiteral("4711"));
        com::ServerFiles files;
        files.logFile = dir_.File(QStringLiteral("SmtpMail.log"));
        // The library is registered under SmtpMail.Application, the class name that kivrano()
        // writes as OutlookClassName.
        com::RegisterServerClass(com::ServerLibrary(QStringLiteral("SmtpMailServer")), QStringLiteral("SmtpMail.Application"),
                                 files);
        base_ = testkit::ReadAll(ps_->File());
        // Server points at the receiver's own port with no security, so every mail sent lands in
        // rx_.
        mailSettings(QStringLiteral("Server=127.0.0.1:%1\nSecurity=none\nFrom=support@example.com\n").arg(rx_.Port()));
        kivrano(QStringLiteral("MailDomain=example.com\r\n"));
    }
    // Moves the host grid to the row whose bookmark is the given Filename.
    void current(const QString& file) { grid_->SetRow(grid_->RowOfBookmark(file)); }
    // [Mail] anew; the rest of the platform settings as the fixture made them.
    void mailSettings(const QString& text) {
        // Truncates and rewrites the file as base_, then a fresh [Mail] section, then text; a
        // failed open stops only this helper under gtest's ASSERT rules.
        QFile f(ps_->File());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(base_ + "\n[Mail]\n" + text.toUtf8());
    }
    QByteArray base_;
    // The template holds a lowercase $(firstname), an unknown $(Nope), $(CurrentUsername) and
    // "/n", which the test expects to come out as CRLF; extra goes after the Mail line.
    void kivrano(const QString& extra) {
        writeFile(GetIniFile(),
                  QStringLiteral("[cfg]\r\nCnnStrKivrano=Driver=SQLite3;Database=%1\r\n"
                                 "OutlookClassName=SmtpMail.Application\r\n"
                                 "Mail=Hello $(firstname),/nplease take over $(Filename). $(Nope) $(CurrentUsername)\r\n")
                          .arg(support_) +
                      extra);
    }
    // Reads one field of case 4711 straight from the job database; Nz turns Null into an empty
    // string, so unset columns compare as "".
    QString column(const char* name) {
        auto rs = db_->OpenRecordset(QStringLiteral("SELECT %1 FROM NCDATA WHERE Filename = '4711'").arg(QLatin1String(name)),
                                     dao::dbOpenSnapshot);
        return rt::CStr(rt::Nz(rs->Fields(0).Value()));
    }
    // Its port goes into [Mail] Server, and the tests make it refuse recipients and read the
    // messages it took.
    testkit::SmtpReceiver rx_;
};

TEST_F(ReferTo, SearchFillsTheListAndTheMailTextFromTheTemplate) {
    // The prompter records every box in shown, and AllowUnexpected lets unscripted boxes through,
    // so the test can count them afterwards.
    testkit::ScriptedPrompterScope prompter;
    prompter->AllowUnexpected(true);
    Kivrano::frmReferTo f;
    f.Load();
    EXPECT_EQ(f.Text1[0]->Text(), QStringLiteral("4711"));
    // The case number comes from the current grid row and cannot be edited; Text1[1] shows its
    // programmer.
    EXPECT_TRUE(f.Text1[0]->Locked());
    EXPECT_EQ(f.Text1[1]->Text(), QStringLiteral("mb"));
    EXPECT_TRUE(f.OKButton->isEnabled());

    // One match: chosen, and the mail text at once (placeholders without regard to case).
    f.FillEmail(QStringLiteral("doe"));
    // "doe" finds only jdoe, who is picked at once. The template then gives Jane for $(firstname),
    // CRLF for "/n", 4711 for $(Filename), leaves $(Nope) as written, and gives mb for
    // $(CurrentUsername).
    EXPECT_EQ(f.SSDBCombo1[2]->Value(), QStringLiteral("jdoe"));
    EXPECT_EQ(f.Text1[3]->Text(), QStringLiteral("Hello Jane,\r\nplease take over 4711. $(Nope) mb"));
    // Every user of the mail domain in Username order.
    f.FillEmail(QString());
    // With an empty search, every user of example.com is listed, ordered by Username, with the
    // address in column 1.
    ASSERT_EQ(f.SSDBCombo1[2]->Rows(), 2);
    EXPECT_EQ(f.SSDBCombo1[2]->CellText(0, 0), QStringLiteral("jdoe"));
    EXPECT_EQ(f.SSDBCombo1[2]->CellText(1, 1), QStringLiteral("jsmith@example.com"));
    // The drop-down list is closed before the next search.
    f.SSDBCombo1[2]->hidePopup();
    // No match: an empty list, the mail text as the user left it.
    f.Text1[3]->SetText(QStringLiteral("edited"));
    f.FillEmail(QStringLiteral("nobody"));
    EXPECT_EQ(f.SSDBCombo1[2]->Rows(), 0);
    // A search without a match empties the list but leaves the mail text alone, so a user's edit
    // survives.
    EXPECT_EQ(f.Text1[3]->Text(), QStringLiteral("edited"));

    // Any domain without MailDomain; the login name without UserId.
    kivrano(QString());
    // Without MailDomain all three users qualify. The cfg file now holds only DbNameCurrent, so
    // $(CurrentUsername) falls back to the environment's Username.
    writeFile(GetCfgFile(), QStringLiteral("[MARBRIN]\r\nDbNameCurrent=%1\r\n").arg(jobs_));
    f.FillEmail(QString());
    EXPECT_EQ(f.SSDBCombo1[2]->Rows(), 3);
    f.SSDBCombo1[2]->hidePopup();
    f.FillEmail(QStringLiteral("otto"));
    EXPECT_TRUE(f.Text1[3]->Text().endsWith(QLatin1Char(' ') + fs::Environ(QStringLiteral("Username"))))
        << f.Text1[3]->Text().toStdString();
    // This guards the check above: with an empty Username, the text would still end in the space
    // before the placeholder, and the check would pass for nothing.
    EXPECT_FALSE(fs::Environ(QStringLiteral("Username")).isEmpty());

    f.show();
    testkit::SaveScreenshot(&f, QStringLiteral("Kivrano_frmReferTo"));
    // So far no search or template step has shown a box.
    EXPECT_TRUE(prompter->shown.isEmpty());

    // An empty connection string: the error box, the list kept.
    writeFile(GetIniFile(), QStringLiteral("[cfg]\r\nCnnStrKivrano=\r\n"));
    f.FillEmail(QString());
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_TRUE(prompter->shown[0].title.endsWith(QStringLiteral(" / FillEmail")));
    // The search fails with one box titled by its method, and the list keeps the single row from
    // the "otto" search.
    EXPECT_EQ(f.SSDBCombo1[2]->Rows(), 1);
}

TEST_F(ReferTo, OkSendsTheMailFirstAndWritesTheCaseOnlyAfterTheServerTookIt) {
    testkit::ScriptedPrompterScope prompter;
    prompter->AllowUnexpected(true);
    // The receiver answers jsmith's RCPT with a refusal, which the test expects to contain 550.
    rx_.RefuseRecipient(QStringLiteral("jsmith@example.com"));
    Kivrano::frmReferTo f;
    f.Load();
    const QString memo = column("Memo01");

    // No mail text: the caption turns red, nothing is sent or written.
    f.FillEmail(QStringLiteral("doe"));
    f.Text1[3]->SetText(QStringLiteral("  "));
    f.OKButton_Click();
    // Blank text counts as no text: only the mail caption turns red, since a recipient is chosen,
    // and no box appears.
    EXPECT_EQ(f.Label1[3]->ForeColor(), ui::RGB(255, 0, 0));
    EXPECT_NE(f.Label1[2]->ForeColor(), ui::RGB(255, 0, 0));
    EXPECT_TRUE(prompter->shown.isEmpty());

    // A refused recipient: the server's reply, the case unchanged, twice over.
    f.FillEmail(QStringLiteral("smith"));
    // Two clicks each give one box with the server's reply, which shows the window stays usable
    // after a refused send.
    for (int i = 0; i < 2; ++i) {
        f.OKButton_Click();
        ASSERT_EQ(prompter->shown.size(), i + 1);
        EXPECT_TRUE(prompter->shown[i].title.endsWith(QStringLiteral(" / OutlookAppDocumentOpen")));
        EXPECT_TRUE(prompter->shown[i].text.contains(QStringLiteral("550"))) << prompter->shown[i].text.toStdString();
    }
    EXPECT_EQ(column("Programmer"), QStringLiteral("mb"));
    EXPECT_EQ(column("Memo01"), memo);
    // After the refusals the case still has programmer mb and the same memo, and RetVal stays 0.
    EXPECT_EQ(f.RetVal, 0);

    // No server in [Mail]: the box names the setting.
    mailSettings(QStringLiteral("Security=none\nFrom=support@example.com\n"));
    f.FillEmail(QStringLiteral("doe"));
    f.OKButton_Click();
    ASSERT_EQ(prompter->shown.size(), 3);
    // With no Server line, the box names the missing setting and the memo is still unchanged.
    EXPECT_TRUE(prompter->shown[2].text.contains(QStringLiteral("[Mail] Server"))) << prompter->shown[2].text.toStdString();
    EXPECT_EQ(column("Memo01"), memo);

    mailSettings(QStringLiteral("Server=127.0.0.1:%1\nSecurity=none\nFrom=support@example.com\n").arg(rx_.Port()));
    f.Text1[3]->SetText(QStringLiteral("Please take over 4711.\r\nThanks"));
    f.OKButton_Click();
    // A sent mail answers 2 and yields exactly one message to jdoe with the case in the subject
    // and no read receipt header.
    EXPECT_EQ(f.RetVal, 2);
    ASSERT_EQ(rx_.Messages().size(), 1);
    const auto m = rx_.Messages()[0];
    EXPECT_EQ(m.recipients, QStringList{QStringLiteral("jdoe@example.com")});
    EXPECT_EQ(m.Header("Subject"), QByteArray("Pelmora SupportId: 4711"));
    EXPECT_FALSE(m.HasHeader("Disposition-Notification-To"));
    // The body arrives base64-encoded with the CRLF kept.
    EXPECT_EQ(QByteArray::fromBase64(m.Body()), QByteArray("Please take over 4711.\r\nThanks"));
    EXPECT_EQ(column("Programmer"), QStringLiteral("jdoe"));
    const QString after = column("Memo01");
    // Only after the send is the case handed to jdoe: the memo gains a line "- " plus a two-digit
    // date and time and the new programmer, e.g. "- 01.03.24 09:00 jdoe".
    EXPECT_TRUE(after.startsWith(memo + QStringLiteral("\r\n- ")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\r\n- \\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d jdoe$")).match(after).hasMatch())
        << after.toStdString();
    EXPECT_EQ(prompter->shown.size(), 3);
}

TEST_F(ReferTo, OnlyRegisteredMailClassesAndSingleAddressesAreUsed) {
    testkit::ScriptedPrompterScope prompter;
    prompter->AllowUnexpected(true);
    // The user 'two' has a comma-separated pair of addresses in one field.
    Sql(support_, QStringLiteral("INSERT INTO Users VALUES ('two', 'a@example.com,b@example.com', 'T', 'Wo');"));
    const QString memo = column("Memo01");
    struct C {
        const char* settings;
        const char* search;
    };
    // The three cases: an unregistered class name, a library path given as class name, and a
    // registered class with a two-address recipient. Each must give one send box, RetVal 0, no
    // message and no memo change.
    for (const C& c : {C{"OutlookClassName=NoSuch.Application\r\n", "doe"}, C{"OutlookClassName=/tmp/evil.so\r\n", "doe"},
                       C{"", "a@example.com,b"}}) {
        // When the case gives no settings, the registered class is appended, so only the recipient
        // differs.
        writeFile(
            GetIniFile(),
            QStringLiteral("[cfg]\r\nCnnStrKivrano=Driver=SQLite3;Database=%1\r\nMail=x\r\n"
                           "MailDomain=example.com\r\n")
                    .arg(support_) +
                QString::fromLatin1(c.settings) +
                (QByteArray(c.settings).isEmpty() ? QStringLiteral("OutlookClassName=SmtpMail.Application\r\n") : QString()));
        // Clearing shown makes the box count per case.
        prompter->shown.clear();
        Kivrano::frmReferTo f;
        f.Load();
        f.FillEmail(QString::fromLatin1(c.search));
        ASSERT_EQ(f.SSDBCombo1[2]->Rows(), 1) << c.search;
        f.OKButton_Click();
        ASSERT_EQ(prompter->shown.size(), 1) << c.settings;
        EXPECT_TRUE(prompter->shown[0].title.endsWith(QStringLiteral(" / OutlookAppDocumentOpen"))) << c.settings;
        EXPECT_EQ(f.RetVal, 0);
    }
    EXPECT_TRUE(rx_.Messages().isEmpty());
    EXPECT_EQ(column("Memo01"), memo);
}

TEST_F(ReferTo, ArchivedCaseEmptyOrMissingGridCannotBeReferred) {
    testkit::ScriptedPrompterScope prompter;
    prompter->AllowUnexpected(true);
    {
        // On the archived 4712 the input frame and OK are disabled and the second frame is red;
        // Cancel answers 0.
        current(QStringLiteral("4712"));
        Kivrano::frmReferTo f;
        f.Load();
        EXPECT_FALSE(f.Frame1[0]->isEnabled());
        EXPECT_FALSE(f.OKButton->isEnabled());
        EXPECT_EQ(f.Frame1[1]->BackColor(), ui::RGB(255, 0, 0));
        f.CancelButton_Click();
        EXPECT_EQ(f.RetVal, 0);
    }
    {
        // An empty job database gives a grid with no rows. Load disables OK and marks the frame
        // red, with no box.
        const QString empty = dir_.File(QStringLiteral("empty.mdb"));
        host::CreateJobDatabase(empty);
        auto db = dao::DBEngine().OpenDatabase(empty);
        auto grid = host::HostGrid::Open(db);
        addin::AddInState().SSDBGrid = rt::Variant(rt::ObjectPtr(grid));
        Kivrano::frmReferTo f;
        f.Load();
        EXPECT_FALSE(f.OKButton->isEnabled());
        EXPECT_EQ(f.Frame1[1]->BackColor(), ui::RGB(255, 0, 0));
        EXPECT_TRUE(prompter->shown.isEmpty());
        // The add-in state's reference is dropped before the grid is released and the database is
        // closed.
        addin::AddInState().SSDBGrid = rt::Variant();
        grid.reset();
        db->Close();
    }
    // The state now holds no grid object, so Load shows a box titled Form_Load and OK stays
    // disabled.
    Kivrano::frmReferTo f;
    f.Load();
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_TRUE(prompter->shown[0].title.endsWith(QStringLiteral(" / Form_Load")));
    EXPECT_FALSE(f.OKButton->isEnabled());
}

} // namespace
