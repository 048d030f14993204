#include "SetupRequests.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

namespace zeptora {

namespace {

const QByteArray Request = "setup\n";
const QByteArray Answer = "ok\n";

int toMs(std::chrono::milliseconds duration) {
    return static_cast<int>(duration.count());
}

} // namespace

SetupRequests::SetupRequests(QObject* parent)
    : QObject(parent) {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SetupRequests::answer);
}

QString SetupRequests::socketName(const QString& folder) {
    // A path in the runtime folder, private to the user and short enough for a socket address
    // however deep the folder lies; the hash tells folders apart.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QByteArray hash =
        QCryptographicHash::hash((canonical.isEmpty() ? folder : canonical).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(24);
    return QDir(runtime).filePath(QStringLiteral("zeptora-") + QString::fromLatin1(hash));
}

bool SetupRequests::listen(const QString& folder) {
    const QString name = socketName(folder);
    QLocalServer::removeServer(name);
    return m_server.listen(name);
}

void SetupRequests::answer() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == Request) {
                emit setupAsked();
                socket->write(Answer);
            }
            socket->disconnectFromServer();
        });
    }
}

bool SetupRequests::askToOpenSetup(const QString& folder, std::chrono::milliseconds timeout) {
    // Runs before the event loop does: the waits here are the whole of the second start.
    QLocalSocket socket;
    socket.connectToServer(socketName(folder));
    if (!socket.waitForConnected(toMs(timeout)))
        return false;
    socket.write(Request);
    if (!socket.waitForBytesWritten(toMs(timeout)))
        return false;
    QByteArray reply;
    while (!reply.endsWith('\n') && socket.waitForReadyRead(toMs(timeout)))
        reply += socket.readAll();
    return reply == Answer;
}

} // namespace zeptora
