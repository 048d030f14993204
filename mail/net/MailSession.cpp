/*
 * Runs a session of a line-based protocol over one QSslSocket: plain, in TLS from the start, or
 * switched to TLS midway by startTls(). open() sets off the connection and established() tells the
 * protocol code to begin. Received bytes gather in m_buffer, and deliverLines() hands them on as
 * lines, pieces of long lines or runs of whole lines. One timer watches connecting, handshake and
 * replies. A session ends in finish() or drop(), which emit closed or dropped before the state
 * turns Disconnected. Handlers may call back at each signal, so m_ending, m_resets and
 * m_delivering guard code still running.
 */
#include "MailSession.h"

#include "AddressList.h"
#include "MailError.h"
#include "Utf8Text.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <algorithm>
#include <cstring>
#include <utility>

namespace zeptora::mail {

namespace {

// Why a connection could not be made, in the words a user knows.
QString connectFailure(QAbstractSocket::SocketError error, const QString& socketText) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("Connection refused");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("No such host");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("Timed out");
    default:
        return socketText;
    }
}

// The most room kept for reads between them.
constexpr qsizetype KeptBuffer = 4 * 1024 * 1024;
// The most the socket takes from the system at a time. A larger burst (a long message from a fast
// server) would come in a fresh block of memory each time, which costs the kernel more to hand out
// than the bytes cost to read; blocks of this size are used again.
constexpr qint64 SocketReadBuffer = 64 * 1024;

} // namespace

MailSession::MailSession(quint16 defaultPort, quint16 implicitTlsPort, QObject* parent)
    : QObject(parent)
    , m_defaultPort(defaultPort)
    , m_implicitTlsPort(implicitTlsPort) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MailSession::onTimeout);
}

MailSession::~MailSession() {
    if (m_socket == nullptr)
        return;
    // abort() can emit socket signals at once; left connected, they would run the slots and emit
    // signals from a session that is being destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
}

void MailSession::trustForHandshake() {
    // The certificates the environment names are read at the first handshake (reading a whole
    // folder of them takes a while); a plain session never needs them.
    trustCertificatesFromEnvironment();
    // The socket copied the default configuration when it was made, so certificates added to the
    // default since then have to be carried over. The CA list alone is replaced; the socket's
    // other TLS settings stay.
    QSslConfiguration configuration = m_socket->sslConfiguration();
    configuration.setCaCertificates(QSslConfiguration::defaultConfiguration().caCertificates());
    m_socket->setSslConfiguration(configuration);
}

void MailSession::makeSocket() {
    // Made at the first connection: setting up TLS is the costliest part of the program's start,
    // and a window that only edits settings never needs it.
    m_socket = new QSslSocket(this);
    m_socket->setReadBufferSize(SocketReadBuffer);
    connect(m_socket, &QAbstractSocket::stateChanged, this, &MailSession::onSocketStateChanged);
    // On a plain connection the protocol can begin now. On the implicit TLS port the handshake
    // comes first and onEncrypted() emits established(); until then the phase makes a failure
    // count as one of TLS.
    connect(m_socket, &QAbstractSocket::connected, this, [this] {
        if (m_port != m_implicitTlsPort)
            emit established();
        else
            m_tlsPhase = TlsPhase::Handshake;
    });
    connect(m_socket, &QSslSocket::encrypted, this, &MailSession::onEncrypted);
    // The errors are collected for dropTls() and not ignored, so under VerifyPeer the handshake
    // still fails after them.
    connect(m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        for (const QSslError& error : errors)
            m_tlsReasons << error.errorString();
    });
    connect(m_socket, &QIODevice::readyRead, this, &MailSession::onReadyRead);
    connect(m_socket, &QAbstractSocket::disconnected, this, &MailSession::onDisconnected);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &MailSession::onSocketError);
    // Progress in sending puts the timeout off, so a long upload over a slow line does not run
    // into it. A stopped timer stays stopped.
    connect(m_socket, &QIODevice::bytesWritten, this, [this](qint64 bytes) {
        if (m_timer.isActive())
            restartTimeout();
        emit bytesWritten(bytes);
    });
}

void MailSession::trustCertificatesFromEnvironment() {
    // Once per process, not per session: the default configuration it extends is shared, and a
    // second run would only add the same certificates again.
    static bool done = false;
    if (std::exchange(done, true))
        return;
    QList<QSslCertificate> extra;
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    if (!file.isEmpty())
        extra += QSslCertificate::fromPath(file, QSsl::Pem);
    const QStringList dirs = qEnvironmentVariable("SSL_CERT_DIR").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& dir : dirs) {
        const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Readable);
        for (const QFileInfo& entry : entries)
            extra += QSslCertificate::fromPath(entry.filePath(), QSsl::Pem);
    }
    if (extra.isEmpty())
        return;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(extra); // the system's store stays
    QSslConfiguration::setDefaultConfiguration(configuration);
}

// Accepts "host", "host:25", "[::1]:993" and a bare "::1", whose several colons mean that no port
// is split off. Returns false for an unclosed bracket, for text other than a port after the
// bracket, for a port outside 1 to 65535 and for an empty host. The outputs may be written even
// then, so use them only after true.
bool MailSession::splitHostPort(const QString& remoteHost, quint16 defaultPort, QString* host, quint16* port) {
    const QString text = remoteHost.trimmed();
    QString portText;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        *host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            portText = rest.mid(1);
        }
    } else if (text.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        *host = text.left(colon);
        portText = text.mid(colon + 1);
    } else {
        *host = text; // a bare IPv6 address, or a name without port
    }
    *port = defaultPort;
    // Null means that no colon was given, and the default port holds. "host:" yields an empty text
    // that is not null, which toUInt() refuses.
    if (!portText.isNull()) {
        bool ok = false;
        const uint number = portText.toUInt(&ok);
        if (!ok || number < 1 || number > 65535)
            return false;
        *port = static_cast<quint16>(number);
    }
    return !host->isEmpty();
}

// A timer already running keeps its old interval; the new one holds from the next start in
// restartTimeout().
void MailSession::setTimeout(std::chrono::milliseconds timeout) {
    m_timeout = timeout;
}

bool MailSession::isEncrypted() const {
    return m_socket != nullptr && m_socket->isEncrypted();
}

bool MailSession::isThisMachine(const QHostAddress& address) {
    return address.isLoopback();
}

bool MailSession::passwordMayGo(const QHostAddress& server, bool encrypted,
                                const std::function<bool(const QHostAddress&)>& thisMachine) {
    return encrypted || thisMachine(server);
}

// Without a socket the address is null, which is no loopback address, so the standard test
// refuses. m_loopbackTest takes the place of that test when it is set.
bool MailSession::passwordMayGo() const {
    const QHostAddress peer = m_socket != nullptr ? m_socket->peerAddress() : QHostAddress();
    return passwordMayGo(peer, isEncrypted(), m_loopbackTest ? m_loopbackTest : isThisMachine);
}

QString MailSession::localAddressLiteral() const {
    QHostAddress address = m_socket != nullptr ? m_socket->localAddress() : QHostAddress(QHostAddress::LocalHost);
    // An IPv4 address mapped into IPv6, as a dual-stack socket may report it, converts too and is
    // written in the plain IPv4 form.
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return QStringLiteral("[%1]").arg(QHostAddress(v4).toString());
    // The scope names a network interface of this machine and means nothing to the server.
    address.setScopeId(QString());
    return QStringLiteral("[IPv6:%1]").arg(address.toString());
}

// Returns true when an attempt has begun; how it ends is told by signals. A call during a session
// returns false and changes nothing, while an unusable host name returns false with the reason in
// m_errors.
bool MailSession::open(const QString& remoteHost) {
    if (m_state != ConnectionState::Disconnected)
        return false;
    if (hasLineBreakOrNul(utf8Of(remoteHost))) {
        m_errors = {QStringLiteral("The host name holds a line break or a NUL")};
        return false;
    }
    QString host;
    quint16 port = 0;
    if (!splitHostPort(remoteHost, m_defaultPort, &host, &port)) {
        m_errors = {QStringLiteral("\"%1\" is not a host name, or host:port").arg(remoteHost)};
        return false;
    }
    m_host = host;
    m_port = port;
    m_errors.clear();
    m_tlsReasons.clear();
    m_buffer.clear();
    // Tells a deliverLineRun() still on the stack, whose reader led here, that its view and offset
    // belong to a buffer that is gone.
    ++m_resets;
    m_readOffset = 0;
    m_awaitingHandshake = false;
    m_tlsPhase = TlsPhase::None;
    m_goodbyeAnswer = GoodbyeAnswer::None;
    if (m_socket == nullptr)
        makeSocket();
    // Clears what is left of an earlier connection. The state is still Disconnected, so the slots
    // ignore signals this sets off.
    m_socket->abort();
    m_socket->setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Set before the socket starts, because onSocketStateChanged() takes up a host lookup only
    // from Connecting.
    setState(ConnectionState::Connecting);
    restartTimeout();
    if (m_port == m_implicitTlsPort) {
        trustForHandshake();
        m_socket->connectToHostEncrypted(m_host, m_port);
    } else {
        m_socket->connectToHost(m_host, m_port);
    }
    return true;
}

// established() leaves the state as it is; the code that runs the protocol calls this when the
// session counts as connected. From then on quit() can say goodbye, and an end by the server while
// the timer is stopped is an ordinary one.
void MailSession::setConnected() {
    setState(ConnectionState::Connected);
}

// Ends the session in order. It also works after awaitGoodbyeAnswer(), whether or not the answer
// has come; resetting m_goodbyeAnswer then turns a second call into nothing.
void MailSession::close() {
    if (m_state == ConnectionState::Disconnected ||
        (m_state == ConnectionState::Disconnecting && m_goodbyeAnswer == GoodbyeAnswer::None))
        return;
    m_goodbyeAnswer = GoodbyeAnswer::None;
    setState(ConnectionState::Disconnecting);
    restartTimeout();
    m_socket->disconnectFromHost(); // sends what is queued (the goodbye) first
    // A socket that was not connected, or had nothing left to send, may be down already, with no
    // signal still to come. If onDisconnected() has run finish() meanwhile, this call does
    // nothing.
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        finish();
}

// Ends at once and discards unsent bytes, yet emits closed, not dropped. From a handler of either
// signal it does nothing, as m_ending is set.
void MailSession::abort() {
    if (m_state == ConnectionState::Disconnected || m_ending)
        return;
    setState(ConnectionState::Disconnecting);
    finish();
}

// While the answer to a goodbye is awaited, quitting again is allowed: quit() then finds a state
// other than Connected and aborts, which cuts the wait short.
bool MailSession::canQuit() const {
    return m_state != ConnectionState::Disconnected &&
           (m_state != ConnectionState::Disconnecting || m_goodbyeAnswer == GoodbyeAnswer::Awaited);
}

void MailSession::quit(bool awaitingNothing, const std::function<void()>& sayGoodbye) {
    if (!canQuit())
        return;
    // A goodbye fits only between exchanges of a connected session; sent amid one, it could be
    // taken for part of it. With sayGoodbye given, ending the session is left to that function.
    if (m_state != ConnectionState::Connected || !awaitingNothing) {
        abort();
    } else if (sayGoodbye) {
        sayGoodbye();
    } else {
        sendLine("QUIT");
        close();
    }
}

// Keeps the session reading for one more line: Disconnecting together with Awaited lets
// deliverLines() go on until that line is read. Afterwards close(), the server's own close or the
// timeout ends the session.
void MailSession::awaitGoodbyeAnswer() {
    if (m_state != ConnectionState::Connected)
        return;
    // Received before the goodbye went, it cannot answer it. (A run of lines being read learns of
    // it from m_resets.)
    m_buffer.clear();
    ++m_resets;
    m_readOffset = 0;
    m_socket->skip(m_socket->bytesAvailable());
    // Without the reader and the splitting into pieces, the answer arrives through lineReceived
    // like a plain reply.
    m_linesReader = {};
    m_longLinesInPieces = false;
    m_goodbyeAnswer = GoodbyeAnswer::Awaited;
    setState(ConnectionState::Disconnecting);
    restartTimeout();
}

// Ends the session as failed. Handlers of dropped run while the old state still holds, so open()
// refuses there; a new attempt can start from the stateChanged that follows.
void MailSession::drop(int number, const QString& description, const QStringList& details) {
    if (m_state == ConnectionState::Disconnected || m_ending)
        return;
    // Set before the abort, whose disconnected signal would otherwise lead through
    // onDisconnected() to a second end.
    m_ending = true;
    m_goodbyeAnswer = GoodbyeAnswer::None;
    m_timer.stop();
    m_errors = details;
    m_awaitingHandshake = false;
    m_socket->abort();
    m_buffer.clear();
    ++m_resets;
    m_readOffset = 0;
    emit dropped(number, description);
    // Cleared before the state changes: a handler of stateChanged may open the next session, whose
    // abort(), drop() and finish() must work.
    m_ending = false;
    setState(ConnectionState::Disconnected);
}

// Adds the line end itself, so line must not hold one. The restarted timeout then covers the wait
// for the reply.
void MailSession::sendLine(const QByteArray& line) {
    if (m_socket == nullptr)
        return;
    m_socket->write(line + "\r\n");
    restartTimeout();
}

void MailSession::write(QByteArrayView bytes) {
    if (m_socket == nullptr)
        return;
    m_socket->write(bytes.data(), bytes.size());
    restartTimeout();
}

qint64 MailSession::bytesToWrite() const {
    return m_socket != nullptr ? m_socket->bytesToWrite() : 0;
}

// With a timeout of 60000 ms, a restart within 3000 ms of the last one is skipped, so the timer
// may fire 57000 ms after the latest activity.
void MailSession::restartTimeout() {
    // Each line of a long message restarts it: a restart so soon after the last one is skipped, for
    // restarting a timer costs more than taking in a line. The timeout then ends at most a
    // twentieth of its time early.
    if (m_timer.isActive() && m_sinceRestart.isValid() && m_sinceRestart.elapsed() < m_timer.interval() / 20)
        return;
    m_sinceRestart.start();
    m_timer.start(m_timeout);
}

// A stopped timer also says that no reply is due: onDisconnected() takes a close by the server in
// the Connected state as an ordinary end then, and as a loss while the timer runs.
void MailSession::stopTimeout() {
    m_timer.stop();
}

// Text received in the clear must not pass for text received over TLS, so bytes beyond the
// go-ahead end the session. Call it from a handler of lineReceived, where m_readOffset is already
// past the go-ahead. During a lines reader's run the offset has not moved yet, and the run itself
// would count as such bytes.
void MailSession::startTls() {
    if (m_buffer.size() > m_readOffset || m_socket->bytesAvailable() > 0) {
        drop(TlsFailed, QStringLiteral("The server sent data between its go-ahead and the TLS handshake"),
             {QStringLiteral("Data that could have come from anyone on the way; the session was dropped")});
        return;
    }
    // Holds deliverLines() back until onEncrypted() clears it.
    m_awaitingHandshake = true;
    m_tlsPhase = TlsPhase::Handshake;
    m_tlsReasons.clear();
    trustForHandshake();
    m_socket->setPeerVerifyName(m_host);
    m_socket->startClientEncryption();
    restartTimeout();
}

void MailSession::setState(ConnectionState state) {
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

// Moves the state forward only, from Connecting through Resolving to Resolved; other socket states
// are left to the other slots.
void MailSession::onSocketStateChanged(QAbstractSocket::SocketState socketState) {
    // Connecting again to a further address of the host must not take the state back.
    if (socketState == QAbstractSocket::HostLookupState && m_state == ConnectionState::Connecting)
        setState(ConnectionState::Resolving);
    else if (socketState == QAbstractSocket::ConnectingState &&
             (m_state == ConnectionState::Connecting || m_state == ConnectionState::Resolving))
        setState(ConnectionState::Resolved);
}

void MailSession::onEncrypted() {
    // Fresh lasts until the first line or run is taken. In TLS 1.3 the client can finish the
    // handshake before the server has judged it, so a refusal may arrive only now, and it should
    // be reported as a TLS failure.
    m_tlsPhase = TlsPhase::Fresh;
    if (m_awaitingHandshake) {
        m_awaitingHandshake = false;
        emit tlsEstablished();
        deliverLines();
    } else {
        emit established();
    }
}

void MailSession::onReadyRead() {
    if (m_state == ConnectionState::Disconnected)
        return;
    // Into the room kept from the reads before: a fresh buffer for each read would cost a page
    // fault for each of its pages.
    const qint64 available = m_socket->bytesAvailable();
    if (available > 0) {
        const qsizetype kept = m_buffer.size();
        // Grows by what is announced, then shrinks to what was read: with 10 bytes kept, 100
        // available and 60 read, the size goes to 110 and then 70. A failed read returns -1 and
        // counts as 0.
        m_buffer.resize(kept + available);
        const qint64 read = m_socket->read(m_buffer.data() + kept, available);
        m_buffer.resize(kept + std::max<qint64>(read, 0));
    }
    deliverLines();
}

void MailSession::deliverLines() {
    // A call made while a handler runs returns here; the outer loop looks at the buffer afresh on
    // each turn and finds what was added.
    if (m_delivering)
        return;
    m_delivering = true;
    // Tested before each line, since the handler of the last one may have closed or dropped the
    // session or started TLS.
    while (!m_awaitingHandshake && m_state != ConnectionState::Disconnected &&
           (m_state != ConnectionState::Disconnecting || m_goodbyeAnswer == GoodbyeAnswer::Awaited)) {
        if (m_linesReader && deliverLineRun())
            continue;
        const qsizetype end = m_buffer.indexOf('\n', m_readOffset);
        // Accepts CRLF and a bare LF: in "OK\r\n" end is 3 and lineEnd 2, so the line is "OK" and
        // reading goes on at 4. Without an LF all that is left is measured, so an endless line is
        // noticed before its end arrives.
        const qsizetype lineEnd =
            end < 0 ? m_buffer.size() : (end > m_readOffset && m_buffer[end - 1] == '\r' ? end - 1 : end);
        // With a longest length of 4, "abcdefghij" goes out as the pieces "abcd" and "efgh", and
        // the rest "ij" as an ordinary line, which tells the receiver that the long line is over.
        if (lineEnd - m_readOffset > m_maxLineLength && m_longLinesInPieces) {
            // A line end that may still be split (a CR last in the buffer) lies beyond the piece.
            const QByteArray piece = m_buffer.mid(m_readOffset, m_maxLineLength);
            m_readOffset += m_maxLineLength;
            emit linePieceReceived(piece);
            continue;
        }
        if (lineEnd - m_readOffset > m_maxLineLength && m_state == ConnectionState::Disconnecting) {
            finish(); // no answer to the goodbye, which ends the session all the same
            break;
        }
        if (lineEnd - m_readOffset > m_maxLineLength) {
            drop(BadReply, QStringLiteral("The server sent a line longer than %1 bytes").arg(m_maxLineLength),
                 {QStringLiteral("A line of %1 bytes or more").arg(lineEnd - m_readOffset)});
            break;
        }
        if (end < 0)
            break;
        const QByteArray line = m_buffer.mid(m_readOffset, lineEnd - m_readOffset);
        // Moved on before the signal, because a handler may reset the buffer or call startTls(),
        // which takes everything from the offset on as unread.
        m_readOffset = end + 1;
        if (m_tlsPhase == TlsPhase::Fresh)
            m_tlsPhase = TlsPhase::None;
        if (m_goodbyeAnswer == GoodbyeAnswer::Awaited)
            m_goodbyeAnswer = GoodbyeAnswer::Read;
        emit lineReceived(line);
    }
    if (m_readOffset == m_buffer.size()) {
        // The room stays for the next read, unless a burst made it large.
        if (m_buffer.capacity() > KeptBuffer)
            m_buffer.clear();
        else
            m_buffer.resize(0);
        m_readOffset = 0;
    } else if (m_readOffset > 65536) {
        // Removing the front moves all that follows it, so read bytes stay in place until enough
        // of them have gathered.
        m_buffer.remove(0, m_readOffset);
        m_readOffset = 0;
    }
    m_delivering = false;
}

// Hands the complete lines in the buffer to m_linesReader as one view, which saves a signal and a
// copy for each. True means that the loop should look again; false means that the next line has to
// go the single way.
bool MailSession::deliverLineRun() {
    const char* start = m_buffer.constData() + m_readOffset;
    const qsizetype available = m_buffer.size() - m_readOffset;
    // Bytes after the last LF are an unfinished line and wait in the buffer.
    const void* last = memrchr(start, '\n', static_cast<std::size_t>(available));
    if (last == nullptr)
        return false;
    qsizetype length = static_cast<const char*>(last) - start + 1;
    if (length > m_maxLineLength) {
        // Only then can a line in the run be over the longest length: the run ends before it.
        qsizetype pos = 0;
        // Each search finds an LF, as the run ends in one. With a longest length of 5,
        // "ab\r\nabcdefg\n" has lines of 2 and 7 bytes, so the run is cut to its first 4 bytes. On
        // the next turn the long line stands first, the length becomes 0, and deliverLines()
        // splits it or drops the session.
        while (pos < length) {
            const auto* end =
                static_cast<const char*>(memchr(start + pos, '\n', static_cast<std::size_t>(length - pos)));
            const qsizetype next = end - start + 1;
            const qsizetype lineLength = next - pos - 1 - (next - pos >= 2 && end[-1] == '\r' ? 1 : 0);
            if (lineLength > m_maxLineLength)
                break;
            pos = next;
        }
        length = pos;
    }
    if (length == 0)
        return false;
    const quint64 resets = m_resets;
    // A copy: the reader may set another, or none, while it runs.
    const LinesReader reader = m_linesReader;
    // The view points into m_buffer and holds only during this call. The result is the number of
    // bytes taken; lines left over are offered again on the next turn.
    const qsizetype taken = reader(QByteArrayView(start, length));
    // Dropped or ended by the reader: the buffer went with the session.
    if (resets != m_resets)
        return true;
    // The reader wants none of it, so the next line goes out through lineReceived.
    if (taken <= 0)
        return false;
    m_readOffset += std::min(taken, length);
    if (m_tlsPhase == TlsPhase::Fresh)
        m_tlsPhase = TlsPhase::None;
    return true;
}

void MailSession::onDisconnected() {
    if (m_ending || m_state == ConnectionState::Disconnected)
        return;
    // An end that was asked for, or that comes while no reply is due, is no failure. The other
    // cases are told apart by how far TLS had come.
    if (m_state == ConnectionState::Disconnecting || (m_state == ConnectionState::Connected && !m_timer.isActive()))
        finish();
    else if (m_tlsPhase == TlsPhase::Handshake)
        dropTls(QStringLiteral("The TLS connection to %1 could not be set up").arg(m_host));
    else if (m_tlsPhase == TlsPhase::Fresh)
        dropTls(QStringLiteral("The server ended the TLS connection to %1 as it began").arg(m_host));
    else
        drop(ConnectionLost, QStringLiteral("The server closed the connection"),
             {QStringLiteral("Closed by %1 before the exchange had ended").arg(m_host)});
}

void MailSession::onSocketError(QAbstractSocket::SocketError error) {
    if (m_ending || m_state == ConnectionState::Disconnected)
        return;
    if (error == QAbstractSocket::RemoteHostClosedError) {
        // The disconnected signal that follows this error finds the session ended and is ignored.
        onDisconnected();
        return;
    }
    if (m_tlsPhase == TlsPhase::Handshake || error == QAbstractSocket::SslHandshakeFailedError) {
        dropTls(QStringLiteral("The TLS connection to %1 could not be set up").arg(m_host));
        return;
    }
    if (m_tlsPhase == TlsPhase::Fresh && error == QAbstractSocket::SslInternalError) {
        dropTls(QStringLiteral("The server ended the TLS connection to %1 as it began").arg(m_host));
        return;
    }
    // Once the session is ending, a failing connection only completes it.
    if (m_state == ConnectionState::Disconnecting) {
        finish();
        return;
    }
    // The state alone is not enough: it stays Resolved after the socket has connected, until
    // setConnected() is called, and a failure then is a lost connection.
    if (m_state != ConnectionState::Connected && m_socket->state() != QAbstractSocket::ConnectedState)
        drop(ConnectFailed, QStringLiteral("Could not connect to %1 port %2").arg(m_host).arg(m_port),
             {connectFailure(error, m_socket->errorString())});
    else
        drop(ConnectionLost, QStringLiteral("The connection to %1 failed").arg(m_host), {m_socket->errorString()});
}

void MailSession::onTimeout() {
    // Limits the wait for queued bytes to go out or for the answer to a goodbye; neither running
    // late is a failure.
    if (m_state == ConnectionState::Disconnecting) {
        finish();
        return;
    }
    const bool connected = m_socket->state() == QAbstractSocket::ConnectedState;
    if (!connected)
        drop(ConnectFailed, QStringLiteral("Could not connect to %1 port %2").arg(m_host).arg(m_port),
             {QStringLiteral("Timed out: no connection after %1 ms").arg(m_timeout.count())});
    else if (m_tlsPhase == TlsPhase::Handshake)
        drop(TlsFailed, QStringLiteral("The TLS handshake with %1 did not end in time").arg(m_host),
             {QStringLiteral("Timed out after %1 ms").arg(m_timeout.count())});
    else
        drop(Timeout, QStringLiteral("The server %1 did not answer in time").arg(m_host),
             {QStringLiteral("No reply after %1 ms").arg(m_timeout.count())});
}

void MailSession::dropTls(const QString& description) {
    QStringList details = m_tlsReasons;
    const QString own = m_socket->errorString();
    // The socket's own text joins the certificate errors unless it is empty or already among them.
    // With no such errors it is added in any case, so the details have at least one entry.
    if (details.isEmpty() || (!own.isEmpty() && !details.contains(own)))
        details << own;
    drop(TlsFailed, description, details);
}

// The quiet counterpart of drop(), with the same order of steps: it emits closed and leaves
// m_errors as they are. Repeated calls do nothing, so several slots may lead here for the same
// end.
void MailSession::finish() {
    if (m_ending || m_state == ConnectionState::Disconnected)
        return;
    m_ending = true;
    m_goodbyeAnswer = GoodbyeAnswer::None;
    m_timer.stop();
    m_socket->abort();
    m_buffer.clear();
    ++m_resets;
    m_readOffset = 0;
    emit closed();
    m_ending = false;
    setState(ConnectionState::Disconnected);
}

} // namespace zeptora::mail
