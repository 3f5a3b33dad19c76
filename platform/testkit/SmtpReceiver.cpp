/*
 * Serves SMTP on loopback for tests, one connection at a time. The constructor binds a port the
 * kernel picks and starts a thread whose run loop accepts connections and hands each one to serve,
 * which answers commands line by line. serve appends to commands_ and mails_ and reads refused_,
 * and the test thread uses these lists too, so every access holds mutex_. The destructor sets
 * stop_, and both the accept loop and any pending read check it after every 50 ms poll.
 */
#include "platform/testkit/SmtpReceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testkit {

namespace {

// Takes the text between the first '<' and the last '>', so "FROM:<a@b> SIZE=10" gives "a@b".
// Without such a pair the whole trimmed argument is kept.
QString addressOf(const QByteArray& arg) {
    const qsizetype a = arg.indexOf('<'), b = arg.lastIndexOf('>');
    return a >= 0 && b > a ? QString::fromUtf8(arg.mid(a + 1, b - a - 1)) : QString::fromUtf8(arg.trimmed());
}

} // namespace

// Reads only the header block before the first empty line. The first line whose name matches
// case-insensitively gives the value. Following lines that start with space or tab are appended
// minus that one character, so "X: a" then " b" gives "ab". Later headers of the same name are not
// seen.
QByteArray SmtpReceiver::Mail::Header(const QByteArray& name) const {
    const qsizetype end = data.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = data.left(end < 0 ? data.size() : end).split('\n');
    QByteArray value;
    bool in = false;
    for (QByteArray l : lines) {
        if (l.endsWith('\r')) l.chop(1);
        if (in && (l.startsWith(' ') || l.startsWith('\t'))) {
            value += l.mid(1);
            continue;
        }
        if (in) break;
        const qsizetype colon = l.indexOf(':');
        if (colon > 0 && l.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            value = l.mid(colon + 1).trimmed();
            in = true;
        }
    }
    return value;
}

bool SmtpReceiver::Mail::HasHeader(const QByteArray& name) const {
    const qsizetype end = data.indexOf("\r\n\r\n");
    for (const QByteArray& l : data.left(end).split('\n'))
        if (l.toLower().startsWith(name.toLower() + ":")) return true;
    return false;
}

// Empty when data has no empty line.
QByteArray SmtpReceiver::Mail::Body() const {
    const qsizetype end = data.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : data.mid(end + 4);
}

SmtpReceiver::SmtpReceiver(bool offerAuth) : offerAuth_(offerAuth) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which is read back below. If socket, bind or listen
    // fails, no thread starts and Port() stays 0.
    a.sin_port = 0;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 4) != 0) return;
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
}

// stop_ is set before the join because the thread only leaves its loops after seeing it.
SmtpReceiver::~SmtpReceiver() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) ::close(listen_);
}

void SmtpReceiver::RefuseRecipient(const QString& address) {
    std::lock_guard<std::mutex> l(mutex_);
    refused_ << address.toLower();
}

QList<SmtpReceiver::Mail> SmtpReceiver::Messages() const {
    std::lock_guard<std::mutex> l(mutex_);
    return mails_;
}

QStringList SmtpReceiver::Commands() const {
    std::lock_guard<std::mutex> l(mutex_);
    return commands_;
}

// Polls rather than blocking in accept so that stop_ is noticed. A second client waits in the
// backlog until serve returns.
void SmtpReceiver::run() {
    while (!stop_) {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        serve(fd);
        ::close(fd);
    }
}

void SmtpReceiver::serve(int fd) {
    QByteArray in;
    // MSG_NOSIGNAL keeps a vanished client from raising SIGPIPE in the test process.
    auto say = [fd](const QByteArray& line) {
        const QByteArray out = line + "\r\n";
        return ::send(fd, out.constData(), static_cast<size_t>(out.size()), MSG_NOSIGNAL) == out.size();
    };
    // One line without its CR LF; false when the peer left or the test ends.
    auto readLine = [&](QByteArray& line) {
        // idle counts empty 50 ms polls and is never reset by data, so a connection ends after 200
        // polls without data, about 10 seconds.
        for (int idle = 0; idle < 200 && !stop_;) {
            const qsizetype nl = in.indexOf("\r\n");
            if (nl >= 0) {
                line = in.left(nl);
                in.remove(0, nl + 2);
                return true;
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                ++idle;
                continue;
            }
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            in.append(buf, n);
        }
        return false;
    };
    Mail cur;
    QString user, password;
    if (!say("220 localhost test receiver")) return;
    QByteArray line;
    while (readLine(line)) {
        const QByteArray verb = line.left(line.indexOf(' ') < 0 ? line.size() : line.indexOf(' ')).toUpper();
        const QByteArray arg = line.mid(verb.size()).trimmed();
        {
            std::lock_guard<std::mutex> l(mutex_);
            // For AUTH only the mechanism is recorded, so a line "AUTH PLAIN <credentials>" is
            // kept as "AUTH PLAIN".
            commands_ << QString::fromUtf8(verb == "AUTH" ? QByteArray("AUTH ") + arg.left(arg.indexOf(' ')) : line);
        }
        auto plainAuth = [&](const QByteArray& b64) {
            // Decoded PLAIN data is authzid, user and password split by NUL. User and password are
            // set only when there are exactly three parts, yet success is answered either way.
            const QList<QByteArray> parts = QByteArray::fromBase64(b64).split('\0');
            if (parts.size() == 3) {
                user = QString::fromUtf8(parts[1]);
                password = QString::fromUtf8(parts[2]);
            }
            return say("235 2.7.0 Authentication successful");
        };
        if (verb == "EHLO") {
            if (offerAuth_) say("250-localhost");
            say(offerAuth_ ? "250 AUTH PLAIN" : "250 localhost");
        } else if (verb == "HELO") {
            say("250 localhost");
        } else if (verb == "AUTH" && offerAuth_ && arg.toUpper().startsWith("PLAIN")) {
            // An empty remainder after "PLAIN" means the client waits for a 334 challenge and
            // sends the credentials on the next line.
            QByteArray resp = arg.mid(5).trimmed();
            if (resp.isEmpty()) {
                say("334 ");
                if (!readLine(resp)) return;
            }
            plainAuth(resp);
        } else if (verb == "MAIL") {
            cur = Mail();
            cur.from = addressOf(arg);
            say("250 2.1.0 Ok");
        } else if (verb == "RCPT") {
            const QString to = addressOf(arg);
            bool refuse;
            {
                std::lock_guard<std::mutex> l(mutex_);
                refuse = refused_.contains(to.toLower());
            }
            if (refuse) {
                say("550 5.1.1 <" + to.toUtf8() + ">: Recipient address rejected: User unknown");
            } else {
                cur.recipients << to;
                say("250 2.1.5 Ok");
            }
        } else if (verb == "DATA") {
            if (cur.recipients.isEmpty()) {
                say("554 5.5.1 No valid recipients");
                continue;
            }
            say("354 End data with <CR><LF>.<CR><LF>");
            QByteArray data, l;
            bool ended = false;
            while (readLine(l)) {
                // A lone dot ends the message. Any other leading dot is stuffing and is dropped,
                // so "..x" is stored as ".x".
                if (l == ".") {
                    ended = true;
                    break;
                }
                if (l.startsWith('.')) l.remove(0, 1);
                data += l + "\r\n";
            }
            // A connection lost mid-message stores nothing.
            if (!ended) return;
            cur.data = data;
            // Credentials from an earlier AUTH on this connection go with every message sent after
            // it.
            cur.user = user;
            cur.password = password;
            {
                std::lock_guard<std::mutex> g(mutex_);
                mails_ << cur;
            }
            cur = Mail();
            say("250 2.0.0 Ok: queued");
        } else if (verb == "RSET") {
            cur = Mail();
            say("250 2.0.0 Ok");
        } else if (verb == "NOOP") {
            say("250 2.0.0 Ok");
        } else if (verb == "QUIT") {
            say("221 2.0.0 Bye");
            return;
        } else {
            say("502 5.5.2 Command not recognized");
        }
    }
}

} // namespace testkit
