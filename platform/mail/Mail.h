#pragma once
// Mail messages submitted to the SMTP server of the platform settings:
//   [Mail] Server=<host>[:<port>]   Security=starttls (default) | tls | none
//          From=<address>  User=<login>  PasswordCommand=<program and arguments>
// The password is never stored: PasswordCommand is started without a shell
// and its first output line is the password, kept in memory for the one
// submission. Credentials go only over TLS or to a loopback address.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace mail {

// The error number of a refused or failed submission (the description holds
// the server's reply or why nothing was sent).
inline constexpr int errMail = 31100;

enum class Security { StartTls, Tls, None };

struct Settings {
    QString host;
    int port = 0; // 0: the security's standard port (587, 465, 25)
    Security security = Security::StartTls;
    QString from;
    QString user;
    QString passwordCommand;
};

// [Mail] of the platform settings; error errMail naming the missing or
// unacceptable key.
Settings ReadSettings();

struct Message {
    QString to;      // exactly one address
    QString cc, bcc; // addresses separated by ";" or "," (may be empty)
    QString subject;
    QString body;
    bool readReceipt = false;
};

// One plain address local@domain: no blanks, controls, commas, semicolons or
// angle brackets.
bool IsSingleAddress(const QString& address);
// The addresses of a list separated by ";" or ","; error errMail for one
// that is no single address.
QStringList AddressList(const QString& list);
// A header value as is when it is printable ASCII, else as encoded words
// (UTF-8, base64), folded; never holds a bare CR or LF.
QByteArray EncodeHeader(const QString& value);
// The message as submitted: CR LF lines, UTF-8 body in base64, the read
// receipt header only when asked for. Bcc goes to the envelope only.
QByteArray Compose(const Message& m, const QString& from, const QDateTime& date);

// Submits the message; error errMail with the server's reply when the
// server refuses it or cannot be reached. Nothing is retried.
void Send(const Settings& settings, const Message& m);

} // namespace mail
