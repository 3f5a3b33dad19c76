// Mail submission against the test's own SMTP receiver on 127.0.0.1: the
// message as it arrives, refusals with the server's reply, the settings and
// the password command.
#include <gtest/gtest.h>

#include "platform/mail/Mail.h"
#include "platform/rt/Error.h"
#include "platform/testkit/SmtpReceiver.h"
#include "platform/testkit/TestKit.h"

namespace {

// Runs f and returns the description of the rt::Error it raises, expecting the number errMail. If
// f returns normally, the test is marked failed and an empty string comes back.
QString errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const rt::Error& e) {
        EXPECT_EQ(e.Number(), mail::errMail);
        return e.Description();
    }
    ADD_FAILURE() << "no error";
    return {};
}

TEST(MailText, AddressesAndHeaderValues) {
    struct A {
        const char* text;
        bool single;
    };
    // Each text is paired with whether it is one plain address. Comma lists, display names, a CR
    // LF header tail and a trailing LF must all be refused.
    for (const A& a : {A{"jdoe@example.com", true}, A{"", false}, A{"jdoe", false}, A{"a@b@c", false},
                       A{"a@b.com, c@d.com", false}, A{"Jo <jo@x.org>", false}, A{"jo@x.org\r\nBcc: x@y.org", false},
                       A{"jo@x.org\n", false}, A{"@x.org", false}, A{"jo@", false}})
        EXPECT_EQ(mail::IsSingleAddress(QString::fromLatin1(a.text)), a.single) << a.text;

    // Printable ASCII under 900 characters comes back unchanged.
    EXPECT_EQ(mail::EncodeHeader(QStringLiteral("Pelmora SupportId: 4711")), QByteArray("Pelmora SupportId: 4711"));
    // Non-ASCII text, a CR LF in the value, and 200 two-byte characters that need several words.
    for (const QString& v : {QStringLiteral("Größe ändern"), QStringLiteral("x\r\nBcc: evil@x.org"), QString(200, u'ü')}) {
        const QByteArray e = mail::EncodeHeader(v);
        EXPECT_TRUE(e.startsWith("=?UTF-8?B?")) << e.constData();
        QByteArray decoded;
        // Every folded line holds one encoded word of at most 75 bytes with no CR. Its base64,
        // between the 10-byte prefix and the 2-byte suffix, decodes to the next piece of the
        // value.
        for (QByteArray w : e.split('\n')) {
            w = w.trimmed();
            EXPECT_LE(w.size(), 75);
            EXPECT_FALSE(w.contains('\r'));
            decoded += QByteArray::fromBase64(w.mid(10, w.size() - 12));
        }
        EXPECT_EQ(QString::fromUtf8(decoded), v);
    }
}

class MailTest : public ::testing::Test {
protected:
    // Writes a new [Mail] section into the temporary directory's platform settings.
    void settings(const QString& mailSection) {
        ps_.reset(); // restores the variable before the next one is set
        ps_ = std::make_unique<testkit::PlatformSettings>(dir_, QStringLiteral("[Mail]\n") + mailSection);
    }
    testkit::TempDir dir_;
    std::unique_ptr<testkit::PlatformSettings> ps_;
};

// Two messages reach one receiver: the first has cc, bcc and a body with a lone dot line, the
// second a read receipt and a non-ASCII subject.
TEST_F(MailTest, MessageArrivesWithItsEnvelopeHeadersAndBody) {
    testkit::SmtpReceiver rx;
    settings(QStringLiteral("Server=127.0.0.1:%1\nSecurity=none\nFrom=support@example.com\n").arg(rx.Port()));
    mail::Message m;
    m.to = QStringLiteral("jdoe@example.com");
    m.cc = QStringLiteral("lead@example.com");
    m.bcc = QStringLiteral("archive@example.com");
    m.subject = QStringLiteral("Pelmora SupportId: 4711");
    // A line holding only a dot would end raw SMTP data; it must arrive intact.
    m.body = QStringLiteral("Hello Jane,\nplease take over 4711.\n.\nThanks – mb");
    mail::Send(mail::ReadSettings(), m);
    m.readReceipt = true;
    m.subject = QStringLiteral("Über 4712");
    m.cc.clear();
    m.bcc.clear();
    mail::Send(mail::ReadSettings(), m);

    const auto got = rx.Messages();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].from, QStringLiteral("support@example.com"));
    // The envelope holds To, Cc and Bcc in that order, while Bcc appears in no header.
    EXPECT_EQ(got[0].recipients, (QStringList{QStringLiteral("jdoe@example.com"), QStringLiteral("lead@example.com"),
                                              QStringLiteral("archive@example.com")}));
    EXPECT_EQ(got[0].Header("To"), QByteArray("<jdoe@example.com>"));
    EXPECT_EQ(got[0].Header("Cc"), QByteArray("<lead@example.com>"));
    EXPECT_FALSE(got[0].HasHeader("Bcc"));
    EXPECT_EQ(got[0].Header("Subject"), QByteArray("Pelmora SupportId: 4711"));
    EXPECT_FALSE(got[0].HasHeader("Disposition-Notification-To"));
    EXPECT_EQ(got[0].Header("Content-Type"), QByteArray("text/plain; charset=UTF-8"));
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(got[0].Body())),
              QStringLiteral("Hello Jane,\r\nplease take over 4711.\r\n.\r\nThanks – mb"));
    // Every line of the message ends in CR LF.
    EXPECT_FALSE(QByteArray(got[0].data).replace("\r\n", "").contains('\n'));
    EXPECT_EQ(got[1].Header("Disposition-Notification-To"), QByteArray("<support@example.com>"));
    EXPECT_TRUE(got[1].Header("Subject").startsWith("=?UTF-8?B?"));
}

// Each failure here must leave the receiver without a message.
TEST_F(MailTest, RefusalsAndBadSettingsSendNothing) {
    testkit::SmtpReceiver rx;
    rx.RefuseRecipient(QStringLiteral("gone@example.com"));
    mail::Message m;
    m.to = QStringLiteral("gone@example.com");
    m.subject = QStringLiteral("s");
    m.body = QStringLiteral("b");
    settings(QStringLiteral("Server=127.0.0.1:%1\nSecurity=none\nFrom=support@example.com\n").arg(rx.Port()));
    // The refused recipient's 550 reply must show in the error.
    EXPECT_TRUE(errorOf([&] { mail::Send(mail::ReadSettings(), m); }).contains(QStringLiteral("550")));
    // A recipient that is no single address never reaches the server.
    m.to = QStringLiteral("a@example.com\r\nRCPT TO:<b@example.com>");
    // Compose rejects this before Send connects.
    EXPECT_TRUE(errorOf([&] { mail::Send(mail::ReadSettings(), m); }).contains(QStringLiteral("exactly one")));
    // The default security wants STARTTLS, which this server does not offer.
    m.to = QStringLiteral("jdoe@example.com");
    settings(QStringLiteral("Server=127.0.0.1:%1\nFrom=support@example.com\n").arg(rx.Port()));
    // Only the failure is awaited here; the next check proves that nothing arrived.
    errorOf([&] { mail::Send(mail::ReadSettings(), m); });
    EXPECT_TRUE(rx.Messages().isEmpty());

    // A closed port.
    int closed = 0;
    {
        // Takes a port from a receiver and frees it again, leaving a port where nothing listens.
        testkit::SmtpReceiver gone;
        closed = gone.Port();
    }
    settings(QStringLiteral("Server=127.0.0.1:%1\nSecurity=none\nFrom=support@example.com\n").arg(closed));
    errorOf([&] { mail::Send(mail::ReadSettings(), m); });

    struct S {
        const char* section;
        const char* names;
    };
    // Each bad [Mail] section comes with the key its error must name: no Server, no From, an
    // unknown Security, a port out of range, and a From without @.
    for (const S& s : {S{"From=a@b.org\n", "Server"}, S{"Server=localhost\n", "From"},
                       S{"Server=localhost\nFrom=a@b.org\nSecurity=ssl\n", "Security"},
                       S{"Server=localhost:99999\nFrom=a@b.org\n", "Server"}, S{"Server=localhost\nFrom=a\n", "From"}}) {
        settings(QString::fromLatin1(s.section));
        const QString why = errorOf([] { mail::ReadSettings(); });
        EXPECT_TRUE(why.contains(QString::fromLatin1(s.names))) << s.section << why.toStdString();
    }
    // Credentials in clear only to a loopback address; the check comes before any connection.
    settings(QStringLiteral("Server=mail.invalid:25\nSecurity=none\nFrom=a@b.org\nUser=mb\nPasswordCommand=false\n"));
    // mail.invalid never has to resolve, because the TLS check raises first.
    EXPECT_TRUE(errorOf([&] { mail::Send(mail::ReadSettings(), m); }).contains(QStringLiteral("TLS")));
}

TEST_F(MailTest, PasswordCommandRunsWithoutAShellAndStaysOutOfErrors) {
    testkit::SmtpReceiver rx(true);
    mail::Message m;
    m.to = QStringLiteral("jdoe@example.com");
    m.subject = QStringLiteral("s");
    m.body = QStringLiteral("b");
    // Without a shell, printf gets "pw $(id)" literally and prints it as the first of two lines,
    // and only that line becomes the password.
    settings(QStringLiteral("Server=localhost:%1\nSecurity=none\nFrom=support@example.com\nUser=mb\n"
                            "PasswordCommand=printf \"%s\\n%s\\n\" \"pw $(id)\" second\n")
                 .arg(rx.Port()));
    mail::Send(mail::ReadSettings(), m);
    ASSERT_EQ(rx.Messages().size(), 1);
    EXPECT_EQ(rx.Messages()[0].user, QStringLiteral("mb"));
    EXPECT_EQ(rx.Messages()[0].password, QStringLiteral("pw $(id)"));

    // A command that prints a would-be password and exits with 3.
    settings(QStringLiteral("Server=localhost:%1\nSecurity=none\nFrom=support@example.com\nUser=mb\n"
                            "PasswordCommand=sh -c \"echo hunter2; exit 3\"\n")
                 .arg(rx.Port()));
    const QString why = errorOf([&] { mail::Send(mail::ReadSettings(), m); });
    // The error names the exit code but none of the command's output, and no second message
    // arrives.
    EXPECT_TRUE(why.contains(QStringLiteral("exit code 3"))) << why.toStdString();
    EXPECT_FALSE(why.contains(QStringLiteral("hunter2")));
    EXPECT_EQ(rx.Messages().size(), 1);
}

} // namespace
