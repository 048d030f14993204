#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace zeptora::mail::test {

// A real SMTP server (aiosmtpd, tests/mail/servers/smtp-server.py) on 127.0.0.1 and a free port,
// for the life of the object. It records each message byte-exact as it arrived, with its envelope.
class SmtpServerProcess {
public:
    struct Options {
        bool startTls = false; // offer and require STARTTLS, with the test CA's localhost certificate
        QString user;          // when set, a login with user and password is required
        QString password;
    };

    explicit SmtpServerProcess(const Options& options);
    ~SmtpServerProcess();

    // True once the server takes connections.
    [[nodiscard]] bool start();
    [[nodiscard]] QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    [[nodiscard]] int messageCount() const;
    // Message number n (from 1) as received, and its envelope lines ("MAIL a", "RCPT b", "TLS yes").
    [[nodiscard]] QByteArray message(int n) const;
    [[nodiscard]] QStringList envelope(int n) const;

private:
    Options m_options;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace zeptora::mail::test
