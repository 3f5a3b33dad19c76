#pragma once
// An SMTP receiver for tests: listens on 127.0.0.1 at a free port in a thread
// of its own and records each message's envelope, headers and body. It can
// refuse recipients (550), offer AUTH PLAIN and record the credentials given.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <thread>

namespace testkit {

class SmtpReceiver {
public:
    struct Mail {
        QString from;
        QStringList recipients;
        QByteArray data;                                 // as sent, dots unstuffed
        QString user, password;                          // from AUTH PLAIN
        QByteArray Header(const QByteArray& name) const; // unfolded; empty when missing
        bool HasHeader(const QByteArray& name) const;
        QByteArray Body() const; // after the empty line
    };

    explicit SmtpReceiver(bool offerAuth = false);
    ~SmtpReceiver();
    SmtpReceiver(const SmtpReceiver&) = delete;
    SmtpReceiver& operator=(const SmtpReceiver&) = delete;

    int Port() const { return port_; }
    void RefuseRecipient(const QString& address);
    QList<Mail> Messages() const;
    // The commands received, in order (AUTH lines without their credentials).
    QStringList Commands() const;

private:
    void run();
    void serve(int fd);
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    QList<Mail> mails_;
    QStringList refused_, commands_;
    bool offerAuth_;
    std::thread thread_;
};

} // namespace testkit
