#pragma once

// The structures of the StatusNotifierItem and dbusmenu protocols on the wire, with their D-Bus
// marshalling. registerStatusNotifierTypes() makes them known to QtDBus before an object using
// them is exported.

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace zeptora {

// An icon picture, (iiay): ARGB32 pixels in network byte order.
struct TrayPixmap {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};

// The item's tooltip, (sa(iiay)ss).
struct TrayToolTip {
    QString iconName;
    QList<TrayPixmap> icon;
    QString title;
    QString text;
};

// A menu entry with its properties, (ia{sv}).
struct MenuItemProperties {
    int id = 0;
    QVariantMap properties;
};

// The names of the properties an entry no longer has, (ias).
struct MenuItemRemovedProperties {
    int id = 0;
    QStringList names;
};

// A menu entry with its children, (ia{sv}av), each child a variant holding the same structure.
struct MenuLayout {
    int id = 0;
    QVariantMap properties;
    QList<MenuLayout> children;
};

// One of a group of events the host sends at once, (isvu).
struct MenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

QDBusArgument& operator<<(QDBusArgument& argument, const TrayPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, TrayPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const TrayToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, TrayToolTip& toolTip);
QDBusArgument& operator<<(QDBusArgument& argument, const MenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, MenuItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const MenuItemRemovedProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, MenuItemRemovedProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const MenuLayout& layout);
const QDBusArgument& operator>>(const QDBusArgument& argument, MenuLayout& layout);
QDBusArgument& operator<<(QDBusArgument& argument, const MenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, MenuEvent& event);

// Registers the structures above with QtDBus; safe to call more than once.
void registerStatusNotifierTypes();

} // namespace zeptora

Q_DECLARE_METATYPE(zeptora::TrayPixmap)
Q_DECLARE_METATYPE(zeptora::TrayToolTip)
Q_DECLARE_METATYPE(zeptora::MenuItemProperties)
Q_DECLARE_METATYPE(zeptora::MenuItemRemovedProperties)
Q_DECLARE_METATYPE(zeptora::MenuLayout)
Q_DECLARE_METATYPE(zeptora::MenuEvent)
