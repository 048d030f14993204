#pragma once

#include "ConnectionState.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QObject>
#include <QSslSocket>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>

namespace zeptora::mail {

// How long the server may take over any phase of a session (connecting, a reply, the TLS
// handshake, taking data) unless a client sets another.
inline constexpr std::chrono::milliseconds DefaultReplyTimeout = std::chrono::seconds(60);

// One connection to a mail server, shared by TSMTP and TPOP: the socket, the ConnectionState, the
// upgrade to TLS, a timeout on every phase and the reading of whole lines of bounded length.
// The protocol client drives it: it sends commands, handles lineReceived and says when the
// session is ready (setConnected) or ends it.
class MailSession : public QObject {
    Q_OBJECT
public:
    // defaultPort is used when the host names none; on implicitTlsPort TLS starts with the first byte.
    MailSession(quint16 defaultPort, quint16 implicitTlsPort, QObject* parent = nullptr);
    ~MailSession() override;

    // Adds the certificates named by SSL_CERT_FILE and SSL_CERT_DIR (as OpenSSL's tools read them)
    // to the system's store in QSslConfiguration::defaultConfiguration(), once; the first TLS
    // handshake of any session does it.
    static void trustCertificatesFromEnvironment();

    // Splits "host" or "host:port" ("[v6]:port" for IPv6); false when the port is not a number
    // from 1 to 65535 or the host is empty.
    [[nodiscard]] static bool splitHostPort(const QString& remoteHost, quint16 defaultPort, QString* host,
                                            quint16* port);

    // How long any phase (connecting, a reply, the TLS handshake, draining a write) may take;
    // DefaultReplyTimeout unless set.
    void setTimeout(std::chrono::milliseconds timeout);
    [[nodiscard]] std::chrono::milliseconds timeout() const { return m_timeout; }
    // The longest line accepted from the server, without its CR LF; a longer one drops the session.
    void setMaxLineLength(qsizetype length) { m_maxLineLength = length; }
    // A longer line is handed out in pieces of the longest length instead (linePieceReceived, its
    // end then with lineReceived), for content whose lines may be of any length.
    void setLongLinesInPieces(bool on) { m_longLinesInPieces = on; }
    // Takes the whole lines of a read, line ends and all, in one call instead of one lineReceived
    // each: for the lines of a long reply. The reader returns how many bytes of whole lines it
    // took; the line after those comes as lineReceived, and a line over the longest length as
    // pieces, as without it. An empty reader ends this.
    using LinesReader = std::function<qsizetype(QByteArrayView lines)>;
    void setLinesReader(LinesReader reader) { m_linesReader = std::move(reader); }

    [[nodiscard]] ConnectionState state() const { return m_state; }
    [[nodiscard]] QString host() const { return m_host; }
    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] bool isEncrypted() const;
    // Whether a password may go in the clear to a server at this address: only one on this
    // machine's loopback (127/8, ::1, and 127/8 mapped into IPv6), where nothing crosses a network.
    // The machine's other addresses do not count: what the address leads to (a port forwarded on)
    // cannot be seen from here.
    [[nodiscard]] static bool isThisMachine(const QHostAddress& address);
    // Stands in for isThisMachine() in passwordMayGo(): a scripted server on 127.0.0.1 taken for
    // one elsewhere.
    void setLoopbackTest(std::function<bool(const QHostAddress&)> test) { m_loopbackTest = std::move(test); }
    // The one rule for a password, for every client: the password itself goes to a server only
    // inside TLS or when the server is on this machine (thisMachine, isThisMachine() unless a test
    // stands in for it). A challenge-response that never sends it is the client's own matter.
    [[nodiscard]] static bool passwordMayGo(const QHostAddress& server, bool encrypted,
                                            const std::function<bool(const QHostAddress&)>& thisMachine);
    // passwordMayGo() for the connected server, with the test's stand-in if one was set.
    [[nodiscard]] bool passwordMayGo() const;
    // The socket's local address as an SMTP address literal, "[127.0.0.1]" or "[IPv6:::1]".
    [[nodiscard]] QString localAddressLiteral() const;

    // The details of the error reported last; the clients' Errors().
    [[nodiscard]] const QStringList& errors() const { return m_errors; }
    void setErrors(const QStringList& errors) { m_errors = errors; }

    // Starts connecting to remoteHost when disconnected; false (and nothing changes) when the host
    // text does not parse, with the reason in errors(). established() follows, or dropped().
    [[nodiscard]] bool open(const QString& remoteHost);
    // Once the client's opening exchange is done: Connected.
    void setConnected();
    // The polite end after the client has sent its goodbye: Disconnecting, then Disconnected when the
    // server closes or the timeout passes (closed()).
    void close();
    // Ends the session at once, asked for and so no fault: Disconnecting, closed(), Disconnected.
    void abort();
    // Whether quit() would end anything: the session is neither Disconnected nor Disconnecting
    // (then the goodbye is already on its way, or nothing is left to end), except that a goodbye
    // whose answer is still awaited can be cut short: a server that never answers must not hold
    // the session until the timeout when the user asks again.
    [[nodiscard]] bool canQuit() const;
    // The clients' goodbye: a connected session that awaits nothing sends QUIT and closes politely;
    // one being set up or in the middle of an exchange (where a QUIT would be read as part of it)
    // is aborted. Nothing when !canQuit(). A client that reads the server's answer to QUIT says
    // the polite goodbye itself in sayGoodbye (it sends QUIT, then awaitGoodbyeAnswer()).
    void quit(bool awaitingNothing, const std::function<void()>& sayGoodbye = {});
    // After the client sent its goodbye on a connected session: Disconnecting, the timeout running
    // for the answer. Its first line still comes as lineReceived, and no line after it; what came
    // before the goodbye is none. close() then ends the session; the server closing, the timeout,
    // or a line longer than the longest end it as after close().
    void awaitGoodbyeAnswer();
    // Drops the connection at once and reports the fault: errors() gets details, dropped() is
    // emitted, then the state becomes Disconnected.
    void drop(int number, const QString& description, const QStringList& details = {});

    // Sends one command line; CR LF is appended. The timeout waits for the reply.
    void sendLine(const QByteArray& line);
    // Sends raw bytes (a message body already in wire form), copied into the socket's buffer.
    void write(QByteArrayView bytes);
    [[nodiscard]] qint64 bytesToWrite() const;
    // The phase timeout runs from open(), sendLine() and write(), restarted by every byte written
    // and by the client when a reply, or a line of a long one, is complete: bytes read never
    // restart it, so a server that trickles a line without its end cannot hold the session. It
    // runs until the client stops it because it awaits nothing (an idle session).
    void restartTimeout();
    void stopTimeout();

    // Starts the TLS handshake after the server's go-ahead to STARTTLS / STLS. Any byte received
    // after the go-ahead drops the session: it would have come from outside the encrypted channel.
    void startTls();

signals:
    void stateChanged(zeptora::mail::ConnectionState state);
    // The connection is up (encrypted on the implicit-TLS port); the server's greeting comes next.
    void established();
    // One line from the server, without its line end.
    void lineReceived(const QByteArray& line);
    // The next piece of a line over the longest length; the line goes on.
    void linePieceReceived(const QByteArray& piece);
    void tlsEstablished();
    void bytesWritten(qint64 bytes);
    // The session ended by a fault; errors() holds the details. stateChanged(Disconnected) follows.
    void dropped(int number, const QString& description);
    // The session ended in order after close(), or the server closed it when nothing was awaited.
    void closed();

private:
    void makeSocket();
    void trustForHandshake();
    void setState(ConnectionState state);
    void onSocketStateChanged(QAbstractSocket::SocketState socketState);
    void onEncrypted();
    void onReadyRead();
    void onDisconnected();
    void onSocketError(QAbstractSocket::SocketError error);
    void onTimeout();
    void finish();
    // Drops the session as a TLS failure, with the reasons gathered and the socket's own.
    void dropTls(const QString& description);
    void deliverLines();
    // Hands the whole lines at the read position, up to a line that must come in pieces, to
    // m_linesReader; false when it took none.
    bool deliverLineRun();

    quint16 m_defaultPort;
    quint16 m_implicitTlsPort;
    QSslSocket* m_socket = nullptr; // made by the first open()
    QTimer m_timer;
    QElapsedTimer m_sinceRestart; // since m_timer was last started
    std::chrono::milliseconds m_timeout = DefaultReplyTimeout;
    qsizetype m_maxLineLength = 8192;
    ConnectionState m_state = ConnectionState::Disconnected;
    QString m_host;
    quint16 m_port = 0;
    QStringList m_errors;
    QStringList m_tlsReasons;
    std::function<bool(const QHostAddress&)> m_loopbackTest;
    LinesReader m_linesReader;
    QByteArray m_buffer;
    qsizetype m_readOffset = 0;
    quint64 m_resets = 0; // counts the times m_buffer was dropped with a session
    bool m_awaitingHandshake = false;
    // TLS under way: from its start to the first line the server sends inside it. A server that
    // ends the connection then (it wants a client certificate, or a version this side refuses)
    // is a TLS failure, not a server that closed for no reason.
    enum class TlsPhase { None, Handshake, Fresh };
    TlsPhase m_tlsPhase = TlsPhase::None;
    // The answer to a goodbye, after awaitGoodbyeAnswer(): awaited (one line may still come), then
    // read (no line comes); None otherwise.
    enum class GoodbyeAnswer { None, Awaited, Read };
    GoodbyeAnswer m_goodbyeAnswer = GoodbyeAnswer::None;
    bool m_delivering = false;
    bool m_longLinesInPieces = false;
    bool m_ending = false;
};

} // namespace zeptora::mail
