/*
 * Serves a QMenu to a D-Bus host as a tree of numbered entries and turns the host's clicks into
 * QAction triggers. Laying out a level gives its actions their ids, held in two hashes, action to
 * id and id to action, that are filled and emptied together. Calls by id reach only actions a
 * layout has already numbered, so GetLayout has to come first. A change to a numbered action
 * raises the revision and announces the whole tree from the root.
 */
#include "DBusMenu.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>

namespace zeptora {

DBusMenu::DBusMenu(std::function<QMenu*()> menu, QObject* parent)
    : QObject(parent)
    , m_menuSource(std::move(menu)) {
    registerStatusNotifierTypes();
}

QString DBusMenu::textDirection() const {
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
}

// Works on pairs: "&Save && exit_now" becomes "_Save & exit__now". A lone "&" at the very end has
// no partner and stays as it is.
QString DBusMenu::label(const QString& text) {
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('&') && i + 1 < text.size()) {
            // "&&" is a plain ampersand, "&x" marks x.
            ++i;
            if (text.at(i) != QLatin1Char('&'))
                result += QLatin1Char('_');
            result += text.at(i) == QLatin1Char('_') ? QStringLiteral("__") : QString(text.at(i));
        } else if (c == QLatin1Char('_')) {
            result += QStringLiteral("__");
        } else {
            result += c;
        }
    }
    return result;
}

// The QPointer clears itself if the menu is deleted, and the source is then asked again.
QMenu* DBusMenu::menu() {
    if (!m_menu)
        m_menu = m_menuSource();
    return m_menu;
}

bool DBusMenu::known(int id) const {
    return id == 0 || (m_actions.contains(id) && m_actions.value(id));
}

// Ids count up from 1, since 0 is the root, and are not reused, so a stale id from the host cannot
// hit a newer action.
int DBusMenu::idOf(QAction* action) {
    if (const auto found = m_ids.constFind(action); found != m_ids.constEnd())
        return *found;
    const int id = m_nextId++;
    m_ids.insert(action, id);
    m_actions.insert(id, action);
    // A changed caption or state is read afresh by the host.
    connect(action, &QAction::changed, this, [this] { emit LayoutUpdated(++m_revision, 0); });
    // The pointer serves only as a hash key here, as the action is already being destroyed.
    // Without the removal, a new action at the same address would inherit the old id.
    connect(action, &QObject::destroyed, this, [this, action, id] {
        m_ids.remove(action);
        m_actions.remove(id);
    });
    return id;
}

QList<QAction*> DBusMenu::entriesOf(int id) {
    if (id == 0)
        return menu() ? menu()->actions() : QList<QAction*>{};
    const QAction* action = m_actions.value(id);
    return action && action->menu() ? action->menu()->actions() : QList<QAction*>{};
}

QVariantMap DBusMenu::propertiesOf(int id, const QStringList& names) {
    QVariantMap properties;
    if (id == 0) {
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (const QAction* action = m_actions.value(id)) {
        if (action->isSeparator()) {
            properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        } else {
            properties.insert(QStringLiteral("label"), label(action->text()));
            if (action->menu())
                properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        }
        properties.insert(QStringLiteral("enabled"), action->isEnabled());
        properties.insert(QStringLiteral("visible"), action->isVisible());
    }
    // An empty list asks for everything; a name the entry does not have is left out of the answer.
    if (names.isEmpty())
        return properties;
    QVariantMap asked;
    for (const QString& name : names) {
        if (properties.contains(name))
            asked.insert(name, properties.value(name));
    }
    return asked;
}

// Depth 0 gives the entry alone, 1 adds its direct children, and a negative depth is passed down
// unchanged and so reaches the whole tree.
MenuLayout DBusMenu::layoutOf(int id, int depth, const QStringList& names) {
    MenuLayout layout{id, propertiesOf(id, names), {}};
    if (depth == 0)
        return layout;
    for (QAction* action : entriesOf(id))
        layout.children.append(layoutOf(idOf(action), depth < 0 ? depth : depth - 1, names));
    return layout;
}

// An unknown parentId gets the layout of the root.
uint DBusMenu::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames, MenuLayout& layout) {
    layout = layoutOf(known(parentId) ? parentId : 0, recursionDepth, propertyNames);
    return m_revision;
}

QList<MenuItemProperties> DBusMenu::GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames) {
    QList<MenuItemProperties> items;
    for (const int id : ids) {
        if (known(id))
            items.append({id, propertiesOf(id, propertyNames)});
    }
    return items;
}

QDBusVariant DBusMenu::GetProperty(int id, const QString& name) {
    return QDBusVariant(propertiesOf(id, {name}).value(name));
}

void DBusMenu::Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp) {
    Q_UNUSED(data)
    Q_UNUSED(timestamp)
    QAction* action = m_actions.value(id);
    // The enabled state is checked again because the host may act on an older layout.
    if (eventId != QLatin1String("clicked") || !action || action->menu() || !action->isEnabled())
        return;
    // After the reply: an item may open a window or end the program.
    QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
}

// Returns the ids it did not know; the root counts as known, but Event ignores it for want of an
// action.
QList<int> DBusMenu::EventGroup(const QList<MenuEvent>& events) {
    QList<int> unknown;
    for (const MenuEvent& event : events) {
        if (known(event.id))
            Event(event.id, event.eventId, event.data, event.timestamp);
        else
            unknown.append(event.id);
    }
    return unknown;
}

bool DBusMenu::AboutToShow(int id) {
    Q_UNUSED(id)
    // The entries do not change on opening: nothing to read again.
    return false;
}

QList<int> DBusMenu::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    for (const int id : ids) {
        if (!known(id))
            idErrors.append(id);
    }
    return {};
}

} // namespace zeptora
