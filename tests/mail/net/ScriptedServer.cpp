/*
 * Plays a scripted mail conversation with a connecting client and records what the client said.
 * run() is the engine: a new connection, arriving lines, a finished TLS handshake and the byte
 * timer all call it, and it goes on from m_step until it must wait. Client lines queue in
 * m_clientLines, and output queues in m_pending, which flushPending() writes at once or leaves to
 * the timer. Once a SERVE step is reached, serve() takes over and answers by protocol instead of
 * by script. Certificate, key and TLS settings are copied to the socket on connection, so they
 * must be set before the client connects.
 */
#include "ScriptedServer.h"

#include <QHostAddress>

namespace zeptora::mail::test {

ScriptedServer::ScriptedServer(QStringList script, QObject* parent)
    : QTcpServer(parent)
    , m_script(std::move(script)) {
    m_byteTimer.setInterval(1);
    connect(&m_byteTimer, &QTimer::timeout, this, &ScriptedServer::writeNextPiece);
}

bool ScriptedServer::start(quint16 port) {
    return listen(QHostAddress::LocalHost, port);
}

QString ScriptedServer::address() const {
    return QStringLiteral("127.0.0.1:%1").arg(serverPort());
}

bool ScriptedServer::waitUntilDone(int timeoutMs) {
    QSignalSpy ended(this, &ScriptedServer::scriptEnded);
    // A script that ended before the spy existed sends no further signal, so the state is checked
    // before waiting.
    return scriptDone() || ended.wait(timeoutMs);
}

void ScriptedServer::setCertificate(const QSslCertificate& certificate, const QSslKey& key) {
    m_certificate = certificate;
    m_key = key;
}

void ScriptedServer::incomingConnection(qintptr socketDescriptor) {
    auto* socket = new QSslSocket(this);
    socket->setSocketDescriptor(socketDescriptor);
    ++m_connectionCount;
    const bool serves = m_script.contains(QLatin1String("SERVE POP")) || m_script.contains(QLatin1String("SERVE SMTP"));
    if (m_client && serves) {
        // A server that serves takes the client back when it comes again, its script from the start.
        m_client->disconnect(this);
        m_client->abort();
        m_client->deleteLater();
        m_client = nullptr;
        // The script state goes back to its start, but m_received and m_mismatches are kept and so
        // cover all connections.
        m_serving = Serving::No;
        m_step = 0;
        m_pending.clear();
        m_clientLines.clear();
        m_inData = false;
        m_closeWhenOut = false;
        m_ended = false;
    }
    // A refused client has already been counted in m_connectionCount.
    if (m_client) { // one script, one client
        socket->abort();
        socket->deleteLater();
        return;
    }
    m_client = socket;
    // Without this the system could join small writes into one segment, which would undo the
    // one-byte pace.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    socket->setProtocol(m_protocol);
    socket->setPeerVerifyMode(m_wantsClientCertificate ? QSslSocket::VerifyPeer : QSslSocket::VerifyNone);
    connect(socket, &QIODevice::readyRead, this, &ScriptedServer::onReadyRead);
    // The TLS step is passed only here, so no later step runs before the handshake is complete.
    connect(socket, &QSslSocket::encrypted, this, [this] {
        m_awaitingHandshake = false;
        ++m_step;
        run();
    });
    // Runs without waiting for input, because a script may open with the server's greeting.
    run();
}

void ScriptedServer::onReadyRead() {
    // An incomplete line stays in the socket's buffer until its end arrives.
    while (m_client->canReadLine()) {
        QByteArray line = m_client->readLine();
        line.chop(line.endsWith("\r\n") ? 2 : 1);
        m_received << line;
        m_clientLines << line;
    }
    run();
}

// Returns true once m_pending is empty. On false the caller must return, since writeNextPiece()
// calls run() again when the queue has drained.
bool ScriptedServer::flushPending() {
    if (m_pending.isEmpty())
        return true;
    if (m_pace == Pace::Whole) {
        m_client->write(m_pending);
        m_pending.clear();
        return true;
    }
    // Starting a running timer would restart its interval, so each client line arriving meanwhile
    // would delay the next piece.
    if (!m_byteTimer.isActive())
        m_byteTimer.start();
    return false;
}

void ScriptedServer::writeNextPiece() {
    // The tick after the last piece finds the queue empty, stops the timer and lets the script go
    // on.
    if (!m_client || m_pending.isEmpty()) {
        m_byteTimer.stop();
        run();
        return;
    }
    // With "+OK\r\nUSER\r\n" queued, Lines finds the newline at 4 and sends 5 bytes. With no
    // newline the length is 0, and everything left is sent.
    const qsizetype length = m_pace == Pace::Lines ? m_pending.indexOf('\n') + 1 : 1;
    m_client->write(m_pending.left(length > 0 ? length : m_pending.size()));
    m_client->flush();
    m_pending.remove(0, length > 0 ? length : m_pending.size());
}

void ScriptedServer::mismatch(const QString& expected, const QByteArray& got) {
    m_mismatches
        << QStringLiteral("step %1: expected \"%2\", got \"%3\"").arg(m_step + 1).arg(expected, QString::fromUtf8(got));
    // Past the last step nothing more is played and scriptDone() holds, so a test has to look at
    // mismatches() as well.
    m_step = m_script.size();
    m_client->abort();
}

void ScriptedServer::serve() {
    while (!m_clientLines.isEmpty()) {
        const QByteArray line = m_clientLines.takeFirst();
        m_pending += m_serving == Serving::Pop ? popReply(line) : smtpReply(line);
    }
    if (!flushPending())
        return; // the byte timer runs this again when the replies are out
    // Closing waits until the goodbye has been written, which at a slow pace takes several timer
    // ticks.
    if (m_closeWhenOut) {
        m_closeWhenOut = false;
        m_client->disconnectFromHost();
    }
}

QByteArray ScriptedServer::popReply(const QByteArray& line) {
    const QList<QByteArray> words = line.split(' ');
    const QByteArray command = words.constFirst().toUpper();
    if (command == "CAPA")
        return "+OK\r\nUSER\r\n.\r\n";
    if (command == "USER" || command == "PASS" || command == "NOOP")
        return "+OK\r\n";
    if (command == "STAT")
        return "+OK " + QByteArray::number(m_mailbox.size()) + " 0\r\n";
    if (command == "QUIT") {
        m_closeWhenOut = true;
        return "+OK bye\r\n";
    }
    bool isNumber = false;
    const int number = words.size() == 2 ? words.at(1).toInt(&isNumber) : 0;
    // Unknown commands end here too, as does a RETR without exactly one number within the
    // mailbox's range.
    if (command != "RETR" || !isNumber || number < 1 || number > m_mailbox.size())
        return "-ERR no such message\r\n";
    QByteArray reply = "+OK message follows\r\n";
    const QByteArray& message = m_mailbox.at(number - 1);
    for (qsizetype start = 0; start < message.size();) {
        const qsizetype end = message.indexOf('\n', start);
        const qsizetype next = end < 0 ? message.size() : end + 1;
        // A leading dot is doubled so that no message line reads as the end marker: ".b" goes out
        // as "..b".
        if (message.at(start) == '.')
            reply += '.';
        reply += message.mid(start, next - start);
        start = next;
    }
    // The final dot stands on its own line only if the message is empty or ends with CR LF.
    return reply + ".\r\n";
}

QByteArray ScriptedServer::smtpReply(const QByteArray& line) {
    if (m_inData) {
        if (line == ".") {
            m_inData = false;
            return "250 taken\r\n";
        }
        // Lines inside a message get no reply; the empty result adds nothing to m_pending.
        m_body += line + "\r\n";
        return {};
    }
    // Four letters are enough: "MAIL FROM:<a>" gives "MAIL", which falls through to the general
    // 250.
    const QByteArray command = line.left(4).toUpper();
    if (command == "EHLO")
        return "250-scripted\r\n250 8BITMIME\r\n";
    if (command == "DATA") {
        m_inData = true;
        m_body.clear();
        return "354 go on\r\n";
    }
    if (command == "QUIT") {
        m_closeWhenOut = true;
        return "221 bye\r\n";
    }
    return "250 OK\r\n";
}

void ScriptedServer::run() {
    if (!m_client || m_awaitingHandshake)
        return;
    if (m_serving != Serving::No) {
        serve();
        return;
    }
    while (m_step < m_script.size()) {
        const QString& step = m_script.at(m_step);
        if (step.startsWith(QLatin1String("S: "))) {
            m_pending += step.mid(3).toUtf8() + "\r\n";
            ++m_step;
            continue;
        }
        // Any step other than "S: " first needs the queue written out, so a change of pace affects
        // only later lines.
        if (!flushPending())
            return; // the byte timer runs the script on when the reply is out
        if (step.startsWith(QLatin1String("C: "))) {
            if (m_clientLines.isEmpty())
                return;
            const QByteArray line = m_clientLines.takeFirst();
            const QString expected = step.mid(3);
            // "C: AUTH *" accepts "AUTH PLAIN", as only "AUTH " is compared.
            const bool matches = expected.endsWith(QLatin1Char('*')) ? line.startsWith(expected.chopped(1).toUtf8())
                                                                     : line == expected.toUtf8();
            if (!matches) {
                mismatch(expected, line);
                return;
            }
            ++m_step;
        } else if (step == QLatin1String("BODY")) {
            // A body may arrive over several calls, so it is cleared only on the first one.
            if (!m_inBody) {
                m_inBody = true;
                m_body.clear();
            }
            while (!m_clientLines.isEmpty()) {
                const QByteArray line = m_clientLines.takeFirst();
                if (line == ".") {
                    m_inBody = false;
                    break;
                }
                m_body += line + "\r\n";
            }
            if (m_inBody)
                return;
            ++m_step;
        } else if (step == QLatin1String("TLS")) {
            m_awaitingHandshake = true;
            m_client->startServerEncryption();
            return;
        } else if (step == QLatin1String("CLOSE")) {
            // The step moves on before the signal, so scriptDone() is already true for its
            // receivers.
            ++m_step;
            m_client->disconnectFromHost();
            m_ended = true;
            emit scriptEnded();
            return;
        } else if (step.startsWith(QLatin1String("EVERY ")) || step.startsWith(QLatin1String("TRICKLE "))) {
            m_pace = step.startsWith(QLatin1String("EVERY ")) ? Pace::Lines : Pace::Bytes;
            m_byteTimer.setInterval(step.section(QLatin1Char(' '), 1).toInt());
            ++m_step;
        } else if (step == QLatin1String("SERVE POP") || step == QLatin1String("SERVE SMTP")) {
            m_serving = step.endsWith(QLatin1String("POP")) ? Serving::Pop : Serving::Smtp;
            ++m_step;
            serve();
            return;
        } else if (step == QLatin1String("SILENT")) {
            // The step stays here and is reached again with each client line; m_ended keeps the
            // signal to one.
            if (!m_ended) {
                m_ended = true;
                emit scriptEnded();
            }
            return;
        } else {
            m_mismatches << QStringLiteral("step %1: unknown step \"%2\"").arg(m_step + 1).arg(step);
            m_step = m_script.size();
            return;
        }
    }
    // Sends the "S: " lines that close a script, which no later step would flush.
    if (flushPending() && !m_ended) {
        m_ended = true;
        emit scriptEnded();
    }
}

} // namespace zeptora::mail::test
