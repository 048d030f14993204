#include "TrayHost.h"

#include "StatusNotifierItem.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QWidget>

namespace zeptora {

bool sessionBusNamed() {
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

TrayHost::TrayHost(QObject* parent)
    : QObject(parent) {
    // Only a session that names its bus has a panel on it; asking without one would launch a bus
    // for the display, and the start would wait for it.
    if (!sessionBusNamed())
        return;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    m_item = new StatusNotifierItem(
        bus, [this] { return menu(); }, this);
    connect(m_item, &StatusNotifierItem::activated, this, [this] { emit activated(QSystemTrayIcon::Trigger); });
    connect(m_item, &StatusNotifierItem::contextMenuAsked, this, &TrayHost::popUpMenu);
    connect(m_item, &StatusNotifierItem::watcherChanged, this, [this] {
        chooseKind();
        emit hostChanged();
    });
}

TrayHost::~TrayHost() = default;

void TrayHost::setIcon(const QIcon& icon) {
    m_icon = icon;
    if (m_item)
        m_item->setIcon(icon);
    if (m_xembed)
        m_xembed->setIcon(icon);
}

void TrayHost::setToolTip(const QString& tip) {
    m_tip = tip;
    if (m_item)
        m_item->setToolTip(tip);
    if (m_xembed)
        m_xembed->setToolTip(tip);
    if (m_xembedWindow)
        m_xembedWindow->setWindowTitle(tip);
}

void TrayHost::setLabel(const QString& label) {
    if (m_item)
        m_item->setLabel(label);
}

void TrayHost::setMenu(std::function<QMenu*()> menu) {
    m_menuSource = std::move(menu);
}

QMenu* TrayHost::menu() {
    if (!m_menu && m_menuSource)
        m_menu = m_menuSource();
    return m_menu;
}

void TrayHost::show() {
    m_visible = true;
    if (m_item)
        m_item->show();
    chooseKind();
}

void TrayHost::hide() {
    m_visible = false;
    if (m_item)
        m_item->hide();
    if (m_xembed)
        m_xembed->hide();
}

bool TrayHost::isStatusNotifierItem() const {
    return m_item && m_item->watcherPresent();
}

bool TrayHost::hostPresent() const {
    // Asked only of an XEmbed icon: Qt's question would otherwise fix its own icons' kind.
    return isStatusNotifierItem() || (m_xembed && (m_xembedWindow || QSystemTrayIcon::isSystemTrayAvailable()));
}

QMenu* TrayHost::contextMenu() const {
    return m_xembed ? m_xembed->contextMenu() : nullptr;
}

void TrayHost::chooseKind() {
    if (!m_visible)
        return;
    // A panel that offers both (xfce4-panel) shows the StatusNotifierItem; the XEmbed icon waits,
    // hidden, for a panel that offers only XEmbed.
    if (isStatusNotifierItem()) {
        if (m_xembed)
            m_xembed->hide();
        return;
    }
    // XEmbed is X11's: a Wayland panel has StatusNotifierItem alone.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    makeXEmbedIcon();
    m_xembed->show();
}

void TrayHost::makeXEmbedIcon() {
    if (m_xembed)
        return;
    m_xembed = new QSystemTrayIcon(m_icon, this);
    m_xembed->setToolTip(m_tip);
    connect(m_xembed, &QSystemTrayIcon::activated, this, &TrayHost::xembedActivated);
    // Qt makes the icon's window only once a tray is there, and says nothing of it: its showing is
    // the sign that an XEmbed host came.
    qApp->installEventFilter(this);
}

bool TrayHost::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType() &&
        qstrcmp(watched->metaObject()->className(), "QSystemTrayIconSys") == 0) {
        m_xembedWindow = static_cast<QWidget*>(watched);
        // Proxies that show XEmbed icons to StatusNotifierItem hosts (Plasma's, LXQt's) take the
        // window's title for the tip.
        m_xembedWindow->setWindowTitle(m_tip);
        emit hostChanged();
    }
    return QObject::eventFilter(watched, event);
}

void TrayHost::xembedActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Context && m_xembed && !m_xembed->contextMenu() && menu()) {
        m_xembed->setContextMenu(menu());
        menu()->popup(QCursor::pos());
    }
    if (reason == QSystemTrayIcon::DoubleClick)
        emit activated(reason);
}

void TrayHost::popUpMenu(const QPoint& at) {
    if (QMenu* shown = menu())
        shown->popup(at);
}

} // namespace zeptora
