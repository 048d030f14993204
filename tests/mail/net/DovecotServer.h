#pragma once

// DovecotServer: a private Dovecot POP3 server on 127.0.0.1 and a free port, for one test. It has
// one user, tester with the password s3cret (a passwd file), and a Maildir the test fills before
// or between connections. With TLS it offers STLS with the certificate and key given. It runs as
// root, as the tests do; the mail process runs as nobody.
//
//   start()                 writes the configuration and starts Dovecot; false with a reason when
//                           it does not come up
//   host()                  "127.0.0.1:PORT", as a user types it
//   addMessage(bytes)       one more message in the mailbox, numbered after those already there
//   log()                   Dovecot's log so far (logins, with the method used)
//
// The server stops when the object goes.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class DovecotServer {
public:
    struct Options {
        QString certificateFile; // with a key file: TLS (STLS) on
        QString keyFile;
        bool apop = false; // offer APOP (a timestamp in the greeting)
    };

    static constexpr const char* User = "tester";
    static constexpr const char* Password = "s3cret";

    DovecotServer();
    explicit DovecotServer(Options options);
    ~DovecotServer();
    DovecotServer(const DovecotServer&) = delete;
    DovecotServer& operator=(const DovecotServer&) = delete;

    [[nodiscard]] bool start(QString* error);
    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] QString host() const;
    void addMessage(const QByteArray& bytes);
    [[nodiscard]] QByteArray log() const;
    [[nodiscard]] QString folder() const { return m_dir.path(); }

private:
    [[nodiscard]] bool startOnce(QString* error);
    void stop();
    [[nodiscard]] QString path(const QString& name) const { return m_dir.filePath(name); }

    Options m_options;
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    int m_messages = 0;
    bool m_running = false;
};
