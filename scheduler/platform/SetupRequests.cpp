#include "SetupRequests.h"

#include "FolderKey.h"
#include "TrayHost.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace zeptora {

namespace {

const QString ObjectPath = QStringLiteral("/Setup");
// Must equal the "D-Bus Interface" in the class's Q_CLASSINFO, or the call finds no such method.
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
    // The object goes up before the name, so a caller that finds the name finds the object too.
    if (!bus.isConnected() || !bus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots))
        return false;
    return bus.registerService(serviceName(folder));
}

void SetupRequests::OpenSetup() {
    emit setupAsked();
}

bool SetupRequests::askToOpenSetup(const QString& folder, qint64 holder, std::chrono::milliseconds timeout) {
    if (!sessionBusNamed() || holder <= 0)
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Any program may take the name first: only the process that holds the folder's lock speaks
    // for it. The call goes to the owner that was checked, not to the name, which may change hands.
    const QDBusReply<QString> owner = bus.interface()->serviceOwner(serviceName(folder));
    if (!owner.isValid())
        return false;
    const QDBusReply<uint> ownerProcess = bus.interface()->servicePid(owner.value());
    if (!ownerProcess.isValid() || ownerProcess.value() != holder)
        return false;
    const QDBusMessage request =
        QDBusMessage::createMethodCall(owner.value(), ObjectPath, Interface, QStringLiteral("OpenSetup"));
    return bus.call(request, QDBus::Block, static_cast<int>(timeout.count())).type() == QDBusMessage::ReplyMessage;
}

} // namespace zeptora
