/*
 * Puts a tray icon and its menu on the session bus and keeps the desktop's watcher told of them.
 * Registration needs both a shown item and a present watcher, so it happens in show() or when a
 * watcher appears, whichever comes second, and again for each new owner of the watcher's name.
 * Setters store their value and emit a change signal only while shown; the host's calls come in as
 * slots and, where handled, leave as plain signals.
 */
#include "StatusNotifierItem.h"

#include "DBusMenu.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QtEndian>

namespace zeptora {

namespace {

const QString ItemPath = QStringLiteral("/StatusNotifierItem");
const QString MenuPath = QStringLiteral("/MenuBar");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");

// Of the slots and signals, only the Q_SCRIPTABLE ones go on the bus; activated, contextMenuAsked
// and watcherChanged stay inside the program.
constexpr QDBusConnection::RegisterOptions Exported = QDBusConnection::ExportScriptableSlots |
                                                      QDBusConnection::ExportScriptableSignals |
                                                      QDBusConnection::ExportScriptableProperties;

QList<TrayPixmap> pixmapsOf(const QIcon& icon) {
    QList<TrayPixmap> pixmaps;
    for (const QSize& size : icon.availableSizes()) {
        const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        // Four bytes a pixel: a 22 by 22 image takes 1936. Widening before the multiplication
        // keeps it out of int, and the loops below fill every byte, so the buffer can start
        // uninitialized.
        QByteArray pixels(static_cast<qsizetype>(image.width()) * image.height() * 4, Qt::Uninitialized);
        auto* out = reinterpret_cast<quint32*>(pixels.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            // The pixel 0x80FF0000 goes out as the bytes 80 FF 00 00 whatever the machine's byte
            // order.
            for (int x = 0; x < image.width(); ++x)
                *out++ = qToBigEndian(line[x]);
        }
        pixmaps.append({image.width(), image.height(), pixels});
    }
    return pixmaps;
}

} // namespace

const QString StatusNotifierItem::WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

StatusNotifierItem::StatusNotifierItem(const QDBusConnection& bus, std::function<QMenu*()> menu, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_menu(new DBusMenu(std::move(menu), this))
    , m_watcher(new QDBusServiceWatcher(WatcherService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this))
    , m_serviceName(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid())) {
    registerStatusNotifierTypes();
    // A panel that restarts hands the name on: the item registers with each new owner.
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (newOwner.isEmpty())
                    watcherVanished();
                else
                    watcherAppeared();
            });
    // The service watcher tells of changes only, so a panel that was there first must be asked
    // for; connecting beforehand leaves no gap between the two.
    m_watcherPresent = m_bus.interface() && m_bus.interface()->isServiceRegistered(WatcherService);
}

StatusNotifierItem::~StatusNotifierItem() {
    hide();
}

QString StatusNotifierItem::title() const {
    return QCoreApplication::applicationName();
}

TrayToolTip StatusNotifierItem::toolTip() const {
    return {QString(), {}, m_tip, QString()};
}

QDBusObjectPath StatusNotifierItem::menuPath() const {
    return QDBusObjectPath(MenuPath);
}

void StatusNotifierItem::setIcon(const QIcon& icon) {
    m_pixmaps = pixmapsOf(icon);
    if (m_shown)
        emit NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& tip) {
    if (tip == m_tip)
        return;
    m_tip = tip;
    if (m_shown)
        emit NewToolTip();
}

void StatusNotifierItem::setLabel(const QString& label) {
    if (label == m_label)
        return;
    m_label = label;
    if (m_shown)
        emit XAyatanaNewLabel(m_label, m_label);
}

void StatusNotifierItem::show() {
    if (m_shown)
        return;
    // Both objects go up before the name, so whoever sees the name finds them there. A failing
    // step skips the rest, and hide() then takes back what had succeeded.
    m_shown = m_bus.registerObject(ItemPath, QStringLiteral("org.kde.StatusNotifierItem"), this, Exported) &&
              m_bus.registerObject(MenuPath, QStringLiteral("com.canonical.dbusmenu"), m_menu, Exported) &&
              m_bus.registerService(m_serviceName);
    if (!m_shown) {
        hide();
        return;
    }
    if (m_watcherPresent)
        registerWithWatcher();
}

// Undoes show() in reverse order, also after a partial one or none. m_watcherPresent stays as it
// is, so a later show() can register at once.
void StatusNotifierItem::hide() {
    m_shown = false;
    m_bus.unregisterService(m_serviceName);
    m_bus.unregisterObject(MenuPath);
    m_bus.unregisterObject(ItemPath);
}

void StatusNotifierItem::registerWithWatcher() {
    QDBusMessage call = QDBusMessage::createMethodCall(WatcherService, WatcherPath, WatcherService,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    // The answer says nothing the item needs; not waiting for it keeps a slow panel from holding the program.
    m_bus.call(call, QDBus::NoBlock);
}

// State and registration come before the signal, so a listener that asks watcherPresent() gets the
// new answer.
void StatusNotifierItem::watcherAppeared() {
    m_watcherPresent = true;
    if (m_shown)
        registerWithWatcher();
    emit watcherChanged(true);
}

void StatusNotifierItem::watcherVanished() {
    m_watcherPresent = false;
    emit watcherChanged(false);
}

void StatusNotifierItem::ContextMenu(int x, int y) {
    emit contextMenuAsked(QPoint(x, y));
}

void StatusNotifierItem::Activate(int x, int y) {
    emit activated(QPoint(x, y));
}

// Does nothing, but being exported it gives the host's call a normal reply rather than an
// unknown-method error.
void StatusNotifierItem::SecondaryActivate(int x, int y) {
    Q_UNUSED(x)
    Q_UNUSED(y)
}

void StatusNotifierItem::Scroll(int delta, const QString& orientation) {
    Q_UNUSED(delta)
    Q_UNUSED(orientation)
}

} // namespace zeptora
