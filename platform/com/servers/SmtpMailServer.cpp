// The mail server "SmtpMail.Application": the mail members of the office
// stand-in (MailModel.h), where Display submits the item to the SMTP server
// of the platform settings ([Mail], platform/mail) before it marks the item
// shown. A refused or failed submission raises the mail error with the
// server's reply and leaves the item not shown.
#include "platform/com/servers/MailModel.h"
#include "platform/mail/Mail.h"

namespace {

void submit(const QJsonObject& item, const QString& className) {
    mail::Message m;
    m.to = item.value(QStringLiteral("To")).toString().trimmed();
    m.cc = item.value(QStringLiteral("CC")).toString();
    m.bcc = item.value(QStringLiteral("BCC")).toString();
    m.subject = item.value(QStringLiteral("Subject")).toString();
    m.body = item.value(QStringLiteral("Body")).toString();
    m.readReceipt = item.value(QStringLiteral("ReadReceiptRequested")).toBool();
    try {
        mail::Send(mail::ReadSettings(), m);
    } catch (const rt::Error& e) { rt::Raise(e.Number(), e.Description(), className); }
}

const std::vector<com::server::ServerClass>& classes() {
    static const std::vector<com::server::ServerClass> c = {
        {"SmtpMail.Application", [] { return mailmodel::InitialState(); },
         [](const com::server::SessionPtr& s) -> rt::ObjectPtr {
             com::server::ObjectName n;
             n.path = n.plain = QStringLiteral("SmtpMail.Application");
             return std::make_shared<mailmodel::Application>(s, n, submit);
         }},
    };
    return c;
}

} // namespace

NCSUITE_SERVER(classes)
