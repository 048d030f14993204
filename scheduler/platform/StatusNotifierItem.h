#pragma once

#include "StatusNotifierTypes.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class QDBusServiceWatcher;
class QMenu;

namespace zeptora {

class DBusMenu;

// The program's icon as a StatusNotifierItem (org.kde.StatusNotifierItem) on the session bus,
// with its menu exported beside it. While shown it registers with the desktop's watcher each time
// one appears, so a panel that comes after the program, or comes back, shows it too.
class StatusNotifierItem : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ noName)
    Q_PROPERTY(QList<zeptora::TrayPixmap> IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ noName)
    Q_PROPERTY(QList<zeptora::TrayPixmap> OverlayIconPixmap READ noPixmap)
    Q_PROPERTY(QString AttentionIconName READ noName)
    Q_PROPERTY(QList<zeptora::TrayPixmap> AttentionIconPixmap READ noPixmap)
    Q_PROPERTY(QString AttentionMovieName READ noName)
    Q_PROPERTY(zeptora::TrayToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menuPath)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)
public:
    // menu gives the menu the first time a host asks for it.
    StatusNotifierItem(const QDBusConnection& bus, std::function<QMenu*()> menu, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // The name of the watcher that panels provide.
    static const QString WatcherService;

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& tip);
    // The text a host may show beside the icon (GNOME's AppIndicator extension, which shows no tooltips).
    void setLabel(const QString& label);
    // Puts the item on the bus and registers it with the watcher, now if there is one, else once one comes.
    void show();
    // Takes the item off the bus; the watcher drops it.
    void hide();
    // Whether the bus has a watcher now.
    [[nodiscard]] bool watcherPresent() const { return m_watcherPresent; }
    [[nodiscard]] QString serviceName() const { return m_serviceName; }

    [[nodiscard]] QString category() const { return QStringLiteral("ApplicationStatus"); }
    [[nodiscard]] QString id() const { return QStringLiteral("zeptora"); }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString status() const { return QStringLiteral("Active"); }
    [[nodiscard]] int windowId() const { return 0; }
    [[nodiscard]] QString noName() const { return {}; }
    [[nodiscard]] QList<TrayPixmap> iconPixmap() const { return m_pixmaps; }
    [[nodiscard]] QList<TrayPixmap> noPixmap() const { return {}; }
    [[nodiscard]] TrayToolTip toolTip() const;
    [[nodiscard]] bool itemIsMenu() const { return false; }
    [[nodiscard]] QDBusObjectPath menuPath() const;
    [[nodiscard]] QString label() const { return m_label; }
    [[nodiscard]] QString labelGuide() const { return m_label; }

public slots:
    Q_SCRIPTABLE void ContextMenu(int x, int y);
    Q_SCRIPTABLE void Activate(int x, int y);
    Q_SCRIPTABLE void SecondaryActivate(int x, int y);
    Q_SCRIPTABLE void Scroll(int delta, const QString& orientation);

signals:
    Q_SCRIPTABLE void NewTitle();
    Q_SCRIPTABLE void NewIcon();
    Q_SCRIPTABLE void NewAttentionIcon();
    Q_SCRIPTABLE void NewOverlayIcon();
    Q_SCRIPTABLE void NewToolTip();
    Q_SCRIPTABLE void NewStatus(const QString& status);
    Q_SCRIPTABLE void XAyatanaNewLabel(const QString& label, const QString& guide);

    // The host's activation (a left click, mostly).
    void activated(const QPoint& at);
    // The host asks the item to show its menu at a point of the screen.
    void contextMenuAsked(const QPoint& at);
    // A watcher came or went.
    void watcherChanged(bool present);

private:
    void registerWithWatcher();
    void watcherAppeared();
    void watcherVanished();

    QDBusConnection m_bus;
    DBusMenu* m_menu;
    QDBusServiceWatcher* m_watcher;
    QString m_serviceName;
    QList<TrayPixmap> m_pixmaps;
    QString m_tip;
    QString m_label;
    bool m_shown = false;
    bool m_watcherPresent = false;
};

} // namespace zeptora
