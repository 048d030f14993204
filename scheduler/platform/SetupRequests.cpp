#include "SetupRequests.h"

#include "FolderKey.h"
#include "TrayHost.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace zeptora {

namespace {

const QString ObjectPath = QStringLiteral("/Setup");
const QString Interface = QStringLiteral("org.zeptora.Zeptora.Setup");

} // namespace

SetupRequests::SetupRequests(QObject* parent)
    : QObject(parent) {}

QString SetupRequests::serviceName(const QString& folder) {
    // A name element may not start with a digit, nor hold a path: the folder goes in as its key.
    return QStringLiteral("org.zeptora.Zeptora.Folder_") + folderKey(folder);
}

bool SetupRequests::listen(const QString& folder) {
    if (!sessionBusNamed())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots))
        return false;
    return bus.registerService(serviceName(folder));
}

void SetupRequests::OpenSetup() {
    emit setupAsked();
}

bool SetupRequests::askToOpenSetup(const QString& folder, std::chrono::milliseconds timeout) {
    if (!sessionBusNamed())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QDBusMessage request =
        QDBusMessage::createMethodCall(serviceName(folder), ObjectPath, Interface, QStringLiteral("OpenSetup"));
    return bus.call(request, QDBus::Block, static_cast<int>(timeout.count())).type() == QDBusMessage::ReplyMessage;
}

} // namespace zeptora
