/*
 * Builds a plain-text mail message and submits it over SMTP or SMTPS through libcurl. ReadSettings
 * parses the [Mail] platform section into Settings. Send then composes the message with Compose,
 * which checks every address and encodes the subject with EncodeHeader, and collects the envelope
 * recipients. It refuses clear-text credentials to remote hosts, runs the password command and
 * configures one curl transfer. readBody streams the composed bytes to libcurl and onDebug keeps
 * the server's last reply for the error text. Every refusal raises errMail through fail.
 */
#include "platform/mail/Mail.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <QProcess>
#include <QUuid>
#include <cstring>
#include <memory>

#include "platform/fs/Platform.h"
#include "platform/process/Process.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace mail {

namespace {

const QString kSource = QStringLiteral("Mail");

// Raises errMail with the given description, so callers never get a return from it.
[[noreturn]] void fail(const QString& why) { rt::Raise(errMail, why, kSource); }

bool isLoopback(const QString& host) {
    if (rt::TextEqual(host, QStringLiteral("localhost"))) return true;
    const QByteArray h = host.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, h.constData(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, h.constData(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// The first output line of the password command; the command's own output
// is never shown.
QByteArray passwordOf(const QString& command) {
    // The command is split into a program and its arguments and started directly, so shell syntax
    // such as $(...) reaches the program as literal text.
    const QStringList argv = proc::SplitCommandLine(command);
    if (argv.isEmpty()) fail(QStringLiteral("[Mail] PasswordCommand is empty."));
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(argv.first(), argv.mid(1));
    // Allows 10 s to start and 30 s to finish. A command that hangs is killed and briefly waited
    // for before the error, so no child is left running.
    if (!p.waitForStarted(10000)) fail(QStringLiteral("[Mail] PasswordCommand could not be started: %1").arg(argv.first()));
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(1000);
        fail(QStringLiteral("[Mail] PasswordCommand did not finish in 30 seconds."));
    }
    // A crash or a nonzero exit fails, and the message carries only the exit code, never the
    // output.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(QStringLiteral("[Mail] PasswordCommand failed (exit code %1).").arg(p.exitCode()));
    QByteArray out = p.readAllStandardOutput();
    const qsizetype nl = out.indexOf('\n');
    // Only the text up to the first LF counts, with one trailing CR dropped, so "pw\r\nrest" gives
    // pw.
    QByteArray line = nl < 0 ? out : out.left(nl);
    if (line.endsWith('\r')) line.chop(1);
    // Wipes the command's whole output once the line is taken; Send wipes the returned line after
    // the transfer.
    out.fill('\0');
    if (line.isEmpty()) fail(QStringLiteral("[Mail] PasswordCommand gave no password."));
    return line;
}

// The composed message and the count of bytes libcurl has already taken from it.
struct Upload {
    QByteArray data;
    qsizetype at = 0;
};

// libcurl read callback: copies at most size*n bytes from the current offset and advances it. Once
// at reaches data.size() it returns 0, which ends the upload.
size_t readBody(char* buf, size_t size, size_t n, void* user) {
    auto* u = static_cast<Upload*>(user);
    const size_t room = size * n;
    const size_t left = static_cast<size_t>(u->data.size() - u->at);
    const size_t take = std::min(room, left);
    std::memcpy(buf, u->data.constData() + u->at, take);
    u->at += static_cast<qsizetype>(take);
    return take;
}

// The server's replies as they come, so an error names the last one.
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    // For SMTP, libcurl reports each server response line as incoming header data. The last
    // non-blank one overwrites the QString given as debug data. Returning 0 lets the transfer
    // continue.
    if (type == CURLINFO_HEADER_IN) {
        QString line = QString::fromUtf8(data, static_cast<qsizetype>(size)).trimmed();
        if (!line.isEmpty()) *static_cast<QString*>(user) = line;
    }
    return 0;
}

// Constructing it runs curl_global_init; Send keeps one as a function-local static, so this
// happens on the first Send only.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

QByteArray angle(const QString& address) { return "<" + address.toUtf8() + ">"; }

} // namespace

// Rejects an empty value, one over 254 characters, any code up to 0x20, 0x7f and the listed
// separators and quotes. It then wants exactly one @ with text on both sides: a@b passes, while
// a@b@c, @x.org and jo@ do not. A CR or LF can therefore never reach a header or SMTP command
// through an address.
bool IsSingleAddress(const QString& a) {
    if (a.isEmpty() || a.size() > 254) return false;
    for (QChar c : a)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || QStringLiteral(",;<>()[]\"\\").contains(c)) return false;
    const qsizetype at = a.indexOf(u'@');
    return at > 0 && at == a.lastIndexOf(u'@') && at < a.size() - 1;
}

QStringList AddressList(const QString& list) {
    QStringList out;
    for (QString part : QString(list).replace(u';', u',').split(u',')) {
        part = part.trimmed();
        if (part.isEmpty()) continue;
        if (!IsSingleAddress(part)) fail(QStringLiteral("Not a mail address: %1").arg(part.left(80)));
        out << part;
    }
    return out;
}

QByteArray EncodeHeader(const QString& value) {
    // Plain only when shorter than 900 characters and every code is printable ASCII 0x20..0x7e.
    // Otherwise even ASCII text is encoded, which is how a CR or LF in a subject ends up inside
    // base64.
    bool plain = value.size() < 900;
    for (QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) plain = false;
    if (plain) return value.toLatin1();
    // Encoded words of at most 45 bytes of UTF-8 each (60 in base64), cut
    // between whole characters.
    QByteArray out;
    QByteArray chunk;
    // Closes the current chunk as one encoded word; every word after the first starts on a
    // continuation line (CR LF space).
    auto flush = [&] {
        if (chunk.isEmpty()) return;
        if (!out.isEmpty()) out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A surrogate pair is converted as one character, so no word ends between its halves.
        qsizetype len = value[i].isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
        const QByteArray ch = value.mid(i, len).toUtf8();
        i += len - 1;
        // 45 bytes make 60 base64 characters, plus 12 for the =?UTF-8?B? and ?= wrapper, 72 in
        // all. Example: ü is 2 bytes, so 22 fit in one word and 200 of them take 10 words.
        if (chunk.size() + ch.size() > 45) flush();
        chunk += ch;
    }
    flush();
    return out;
}

QByteArray Compose(const Message& m, const QString& from, const QDateTime& date) {
    if (!IsSingleAddress(m.to)) fail(QStringLiteral("The recipient must be exactly one mail address: %1").arg(m.to.left(80)));
    if (!IsSingleAddress(from)) fail(QStringLiteral("[Mail] From is no mail address."));
    const QStringList cc = AddressList(m.cc);
    // Bcc is checked here but written to no header; Send puts it into the envelope only.
    AddressList(m.bcc);
    QByteArray h;
    h += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    h += "From: " + angle(from) + "\r\n";
    h += "To: " + angle(m.to) + "\r\n";
    if (!cc.isEmpty()) {
        QByteArrayList list;
        for (const QString& a : cc) list << angle(a);
        h += "Cc: " + list.join(",\r\n ") + "\r\n";
    }
    h += "Subject: " + EncodeHeader(m.subject) + "\r\n";
    // A random UUID at the sender's domain, the part of From after its @.
    h += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" +
         from.mid(from.indexOf(u'@') + 1).toUtf8() + ">\r\n";
    if (m.readReceipt) h += "Disposition-Notification-To: " + angle(from) + "\r\n";
    h += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    // Line ends are normalized in three steps: CR LF to LF, a lone CR to LF, then every LF to CR
    // LF. So "a\rb\r\nc" becomes "a\r\nb\r\nc".
    QString body = m.body;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(u'\r', u'\n')
        .replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    const QByteArray b64 = body.toUtf8().toBase64();
    // Base64 has no dot, so no body line can begin with one and a lone "." line of the text cannot
    // end the SMTP data. Lines are 76 characters, each ending in CR LF.
    for (qsizetype i = 0; i < b64.size(); i += 76) h += b64.mid(i, 76) + "\r\n";
    return h;
}

Settings ReadSettings() {
    // Each key of the [Mail] section, trimmed; an absent key reads as empty.
    auto value = [](const char* key) { return rt::Trim(fs::PlatformValue(QStringLiteral("Mail"), QString::fromLatin1(key))); };
    Settings s;
    QString server = value("Server");
    if (server.isEmpty()) fail(QStringLiteral("[Mail] Server is not set in the platform settings."));
    QString port;
    if (server.startsWith(u'[')) { // [IPv6 address]:port
        // A bracketed host keeps its colons: "[::1]:2525" gives host ::1 and port 2525, while
        // "[::1]" gives no port.
        const qsizetype close = server.indexOf(u']');
        if (close < 0) fail(QStringLiteral("[Mail] Server is no host: %1").arg(server));
        if (server.mid(close + 1).startsWith(u':')) port = server.mid(close + 2);
        server = server.mid(1, close - 1);
    } else if (server.count(u':') == 1) {
        // Exactly one colon splits host from port. A bare IPv6 address with several colons stays
        // whole as the host, with no port.
        port = server.mid(server.indexOf(u':') + 1);
        server = server.left(server.indexOf(u':'));
    }
    // Entered for any explicit port and for an empty host such as ":25" or "[]". The port must
    // parse within 1..65535 ("localhost:99999" fails) and a host must remain. Without a port,
    // s.port stays 0.
    if (!port.isEmpty() || server.isEmpty()) {
        bool ok = false;
        s.port = port.toInt(&ok);
        if (!ok || s.port <= 0 || s.port > 65535 || server.isEmpty())
            fail(QStringLiteral("[Mail] Server is no host and port: %1").arg(value("Server")));
    }
    s.host = server;
    const QString sec = value("Security");
    // An empty Security means starttls.
    if (sec.isEmpty() || rt::TextEqual(sec, QStringLiteral("starttls")))
        s.security = Security::StartTls;
    else if (rt::TextEqual(sec, QStringLiteral("tls")))
        s.security = Security::Tls;
    else if (rt::TextEqual(sec, QStringLiteral("none")))
        s.security = Security::None;
    else
        fail(QStringLiteral("[Mail] Security must be starttls, tls or none: %1").arg(sec));
    s.from = value("From");
    if (s.from.isEmpty()) fail(QStringLiteral("[Mail] From is not set in the platform settings."));
    if (!IsSingleAddress(s.from)) fail(QStringLiteral("[Mail] From is no mail address: %1").arg(s.from.left(80)));
    // User and PasswordCommand may both be empty; Send decides how they combine.
    s.user = value("User");
    s.passwordCommand = value("PasswordCommand");
    return s;
}

void Send(const Settings& s, const Message& m) {
    static CurlGlobal global;
    Upload up;
    // Composing first checks every address, so a bad recipient fails before any connection.
    up.data = Compose(m, s.from, QDateTime::currentDateTime());
    // Envelope recipients in order: To, then every Cc, then every Bcc.
    QStringList rcpt{m.to};
    rcpt += AddressList(m.cc);
    rcpt += AddressList(m.bcc);
    if (s.host.isEmpty()) fail(QStringLiteral("[Mail] Server is not set in the platform settings."));
    // Refused before the password command runs and before any connection, so no password is
    // produced for a clear link to a remote host.
    if (!s.user.isEmpty() && s.security == Security::None && !isLoopback(s.host))
        fail(
            QStringLiteral("[Mail] User is set, but Security is none: credentials go only over TLS or to a loopback "
                           "address."));
    QByteArray password;
    // The command runs only when both User and PasswordCommand are set; with a user but no command
    // the password stays empty.
    if (!s.user.isEmpty() && !s.passwordCommand.isEmpty()) password = passwordOf(s.passwordCommand);

    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) fail(QStringLiteral("The mail library could not be started."));
    CURL* c = curl.get();
    // Port 0 selects the security's standard port: 465 for tls, 587 for starttls, 25 for none.
    const int port = s.port ? s.port : (s.security == Security::Tls ? 465 : s.security == Security::StartTls ? 587 : 25);
    const QString host = s.host.contains(u':') ? QStringLiteral("[%1]").arg(s.host) : s.host;
    const QByteArray url = (s.security == Security::Tls ? QByteArray("smtps://") : QByteArray("smtp://")) + host.toUtf8() + ":" +
                           QByteArray::number(port);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 120L);
    // With starttls the upgrade is required, so a server that offers no STARTTLS fails the
    // transfer rather than getting the mail in clear.
    if (s.security == Security::StartTls) curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    const QByteArray from = angle(s.from);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_slist* list = nullptr;
    QByteArrayList keep;
    for (const QString& r : rcpt) {
        keep << angle(r);
        list = curl_slist_append(list, keep.last().constData());
    }
    // Frees the recipient list on every exit, including the fail below.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> rcptList(list, curl_slist_free_all);
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, list);
    const QByteArray user = s.user.toUtf8();
    if (!s.user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readBody);
    curl_easy_setopt(c, CURLOPT_READDATA, &up);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    QString lastReply;
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, onDebug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &lastReply);
    // Verbose mode is what makes libcurl call onDebug, which fills lastReply.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    char err[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, err);
    const CURLcode rc = curl_easy_perform(c);
    // Wiped as soon as the transfer returns, before any error is raised.
    password.fill('\0');
    if (rc != CURLE_OK) {
        QString why = QString::fromUtf8(err[0] ? err : curl_easy_strerror(rc));
        // The last reply is appended only when the server was reached and the transfer did not
        // time out, for example a 550 refusing a recipient.
        const bool replied = rc != CURLE_COULDNT_CONNECT && rc != CURLE_COULDNT_RESOLVE_HOST && rc != CURLE_OPERATION_TIMEDOUT &&
                             !lastReply.isEmpty();
        if (replied) why += QStringLiteral("\r\nServer reply: ") + lastReply;
        fail(QStringLiteral("The mail to %1 was not sent (%2:%3): %4").arg(m.to, s.host).arg(port).arg(why));
    }
}

} // namespace mail
