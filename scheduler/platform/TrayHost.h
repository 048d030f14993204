#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>

class QMenu;
class QWidget;

namespace zeptora {

class StatusNotifierItem;

// Returns true when the desktop session names its D-Bus session bus (DBUS_SESSION_BUS_ADDRESS).
[[nodiscard]] bool sessionBusNamed();

// The program's icon in the desktop's notification area, whichever kind of host shows it and
// whenever it comes: a StatusNotifierItem of the program's own while the session bus has a
// watcher (the panels' side of that protocol), and Qt's XEmbed icon while it has none. It moves
// from one to the other as panels come, go and come back.
class TrayHost : public QObject {
    Q_OBJECT
public:
    explicit TrayHost(QObject* parent = nullptr);
    ~TrayHost() override;

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& tip);
    [[nodiscard]] QString toolTip() const { return m_tip; }
    // The text shown beside the icon by hosts that show one.
    void setLabel(const QString& label);
    // menu gives the icon's menu the first time it is wanted: when a StatusNotifierItem host reads
    // it, or at an XEmbed icon's first right click.
    void setMenu(std::function<QMenu*()> menu);
    void show();
    void hide();
    [[nodiscard]] bool isVisible() const { return m_visible; }
    // Whether the icon is a StatusNotifierItem now rather than an XEmbed icon.
    [[nodiscard]] bool isStatusNotifierItem() const;
    // Whether a host of either kind is there to show the icon now.
    [[nodiscard]] bool hostPresent() const;
    // The menu the XEmbed icon holds; null until its first right click.
    [[nodiscard]] QMenu* contextMenu() const;

    // What a click on the XEmbed icon does: the first right click hands the icon its menu and opens
    // it at the mouse (the icon opens it itself after that); a double click is passed on. A single
    // left click does nothing there.
    void xembedActivated(QSystemTrayIcon::ActivationReason reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // DoubleClick for an XEmbed icon's double click; Trigger for a StatusNotifierItem host's
    // activation (its left click), since those hosts know no double click.
    void activated(QSystemTrayIcon::ActivationReason reason);
    // A host came or went.
    void hostChanged();

private:
    [[nodiscard]] QMenu* menu();
    void popUpMenu(const QPoint& at);
    void chooseKind();
    void makeXEmbedIcon();

    std::function<QMenu*()> m_menuSource;
    QPointer<QMenu> m_menu;
    StatusNotifierItem* m_item = nullptr;
    // Made only when needed: Qt decides at its first tray icon, once for the run, whether its icons
    // speak StatusNotifierItem, and this one must stay XEmbed.
    QSystemTrayIcon* m_xembed = nullptr;
    // Qt's window of the XEmbed icon, once a tray has taken it.
    QPointer<QWidget> m_xembedWindow;
    QIcon m_icon;
    QString m_tip;
    bool m_visible = false;
};

} // namespace zeptora
