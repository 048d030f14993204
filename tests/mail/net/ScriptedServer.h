#pragma once

#include <QByteArray>
#include <QList>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>

namespace zeptora::mail::test {

// A mail server on 127.0.0.1, port 0, that plays one script with the first client that connects:
//   "S: text"  send the line (CR LF added); lines in a row go out in one write
//   "C: text"  expect this line from the client; a trailing "*" matches any rest
//   "BODY"     take the client's lines up to the lone "." (kept in body())
//   "TLS"      start TLS as the server, with the certificate given (after what is queued went out)
//   "CLOSE"    close the connection
//   "SILENT"   say and do nothing more, keeping the connection open
//   "EVERY ms" from here on, the lines to send go out whole, one every ms milliseconds
//   "TRICKLE ms"  from here on, the bytes to send go out one every ms milliseconds
//   "SERVE POP"   from here on, answer whatever the client asks as a POP3 server of mailbox()
//                 does (CAPA, USER, PASS, STAT, RETR, QUIT), at the pace set
//   "SERVE SMTP"  the same as an SMTP server that takes every message (EHLO, MAIL, RCPT, DATA, ...)
//                 A server that serves takes the client back when it connects again: the script
//                 plays again from its start.
// A client line that does not match is recorded in mismatches() and ends the connection.
class ScriptedServer : public QTcpServer {
    Q_OBJECT
public:
    explicit ScriptedServer(QStringList script, QObject* parent = nullptr);

    // Listens on 127.0.0.1 and a free port, or the port given; false when it cannot.
    [[nodiscard]] bool start(quint16 port = 0);
    // "127.0.0.1:port", as a client's RemoteHost.
    [[nodiscard]] QString address() const;
    // Sends every reply one byte a write, each in a TCP segment of its own.
    void setOneByteAtATime(bool on) { m_pace = on ? Pace::Bytes : Pace::Whole; }
    void setCertificate(const QSslCertificate& certificate, const QSslKey& key);
    // The TLS versions the server speaks (any of today's unless set), and whether it wants a
    // certificate from the client.
    void setTlsProtocol(QSsl::SslProtocol protocol) { m_protocol = protocol; }
    // The messages "SERVE POP" hands out, numbered from 1, each its lines with CR LF.
    void setMailbox(QList<QByteArray> messages) { m_mailbox = std::move(messages); }
    void setWantsClientCertificate(bool on) { m_wantsClientCertificate = on; }

    // True once every step before a final "SILENT" (or every step) has been played, the lines to
    // send written out whatever their pace.
    [[nodiscard]] bool scriptDone() const {
        return m_pending.isEmpty() && (m_step >= m_script.size() || m_script.at(m_step) == QLatin1String("SILENT"));
    }
    // Runs the event loop until scriptDone(), at most timeoutMs.
    bool waitUntilDone(int timeoutMs = 5000);
    [[nodiscard]] const QStringList& mismatches() const { return m_mismatches; }
    // Every line the client sent, in order, body lines included.
    [[nodiscard]] const QList<QByteArray>& received() const { return m_received; }
    // The lines of the last BODY step as they came, each with CR LF, without the final ".".
    [[nodiscard]] const QByteArray& body() const { return m_body; }
    [[nodiscard]] int connectionCount() const { return m_connectionCount; }

signals:
    void scriptEnded();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void onReadyRead();
    void run();
    [[nodiscard]] bool flushPending();
    void writeNextPiece();
    void mismatch(const QString& expected, const QByteArray& got);
    void serve();
    [[nodiscard]] QByteArray popReply(const QByteArray& line);
    [[nodiscard]] QByteArray smtpReply(const QByteArray& line);

    QStringList m_script;
    qsizetype m_step = 0;
    QSslSocket* m_client = nullptr;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QSsl::SslProtocol m_protocol = QSsl::SecureProtocols;
    bool m_wantsClientCertificate = false;
    enum class Pace { Whole, Lines, Bytes };
    Pace m_pace = Pace::Whole;
    bool m_inBody = false;
    bool m_awaitingHandshake = false;
    bool m_ended = false;
    QByteArray m_pending;
    QTimer m_byteTimer;
    QList<QByteArray> m_clientLines;
    QList<QByteArray> m_received;
    QByteArray m_body;
    QStringList m_mismatches;
    int m_connectionCount = 0;
    enum class Serving { No, Pop, Smtp };
    Serving m_serving = Serving::No;
    QList<QByteArray> m_mailbox;
    bool m_inData = false;       // an SMTP message coming in
    bool m_closeWhenOut = false; // after the goodbye
};

} // namespace zeptora::mail::test
