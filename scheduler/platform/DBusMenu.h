#pragma once

#include "StatusNotifierTypes.h"

#include <QDBusVariant>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;

namespace zeptora {

// A QMenu exported over D-Bus as com.canonical.dbusmenu, the menu protocol of StatusNotifierItem
// hosts: the host reads the entries and sends back the clicks, which trigger the actions.
class DBusMenu : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    // menu gives the menu the first time a host asks for it.
    explicit DBusMenu(std::function<QMenu*()> menu, QObject* parent = nullptr);

    [[nodiscard]] uint version() const { return 3; }
    [[nodiscard]] QString textDirection() const;
    [[nodiscard]] QString status() const { return QStringLiteral("normal"); }
    [[nodiscard]] QStringList iconThemePath() const { return {}; }

    // The caption as dbusmenu writes it: "_" marks the accelerator, "__" is a plain underscore.
    [[nodiscard]] static QString label(const QString& text);

public slots:
    Q_SCRIPTABLE uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                zeptora::MenuLayout& layout);
    Q_SCRIPTABLE QList<zeptora::MenuItemProperties> GetGroupProperties(const QList<int>& ids,
                                                                       const QStringList& propertyNames);
    Q_SCRIPTABLE QDBusVariant GetProperty(int id, const QString& name);
    Q_SCRIPTABLE void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    Q_SCRIPTABLE QList<int> EventGroup(const QList<zeptora::MenuEvent>& events);
    Q_SCRIPTABLE bool AboutToShow(int id);
    Q_SCRIPTABLE QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    Q_SCRIPTABLE void ItemsPropertiesUpdated(const QList<zeptora::MenuItemProperties>& updatedProps,
                                             const QList<zeptora::MenuItemRemovedProperties>& removedProps);
    Q_SCRIPTABLE void LayoutUpdated(uint revision, int parent);
    Q_SCRIPTABLE void ItemActivationRequested(int id, uint timestamp);

private:
    [[nodiscard]] QMenu* menu();
    // The entries of a menu: the root (id 0) is the menu itself, the others its actions.
    [[nodiscard]] QList<QAction*> entriesOf(int id);
    [[nodiscard]] int idOf(QAction* action);
    [[nodiscard]] QVariantMap propertiesOf(int id, const QStringList& names);
    [[nodiscard]] MenuLayout layoutOf(int id, int depth, const QStringList& names);
    // Whether id names the root or an action that still exists.
    [[nodiscard]] bool known(int id) const;

    std::function<QMenu*()> m_menuSource;
    QPointer<QMenu> m_menu;
    QHash<int, QPointer<QAction>> m_actions;
    QHash<const QAction*, int> m_ids;
    int m_nextId = 1;
    uint m_revision = 1;
};

} // namespace zeptora
