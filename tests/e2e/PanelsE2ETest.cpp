#include "DesktopSession.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <unistd.h>

// The real zeptora on the panels users have: xfce4-panel on Xvfb (its tray shows StatusNotifierItems
// and XEmbed icons; a zeptora without a session bus gets an XEmbed icon there) and waybar on a headless
// sway (StatusNotifierItem only, no X at all). Each with the panel there first, with zeptora first and
// the panel coming after zeptora has said it found none, and across a restart of the panel. The icon
// is checked by what the panel reports and by its pixels on the screen.

namespace {

enum class Panel { Xfce, XfceXEmbed, Waybar };
enum class Order { PanelFirst, ZeptoraFirst, PanelRestart };

struct PanelCase {
    const char* name;
    Panel panel;
    Order order;
};

void PrintTo(const PanelCase& row, std::ostream* out) {
    *out << row.name;
}

const QString MissingTray = QStringLiteral("This desktop has no notification area");
const QString MessageBoxName = QStringLiteral("^Zeptora$");
// Due at 09:30 from a clock started at 08:00:05: the tip the icon starts with.
const QString FakeStart = QStringLiteral("@2026-06-19 08:00:05");
const QString Tip = QStringLiteral("Zeptora: 1hr 30min");
const QString Menu = QStringLiteral("_New\n_Setup\n_Help\n  Co_ntents\n  _About\n_Close\n");

// A session bus that lets every user in: sway and waybar refuse to run as root, the tests may.
const QByteArray BusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <standard_session_servicedirs/>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

const QByteArray SwayConfig = "xwayland disable\noutput HEADLESS-1 resolution 1280x800\n";
const QByteArray WaybarConfig =
    R"({"layer": "top", "position": "top", "height": 30, "modules-right": ["tray"], "tray": {"icon-size": 24}})";
const QByteArray WaybarStyle = "window#waybar { background: #202020; }\n";

constexpr unsigned Nobody = 65534;

// The icon's golden bells and rim, however the panel scales the icon; nothing else on these panels
// has that colour.
bool isIconPixel(const QColor& c) {
    return std::abs(c.red() - 224) + std::abs(c.green() - 176) + std::abs(c.blue() - 48) < 60;
}

// The icon's pixels in the panel's strip at the top of a screenshot.
int iconPixels(const QString& shot) {
    const QImage image(shot);
    int count = 0;
    for (int y = 0; y < std::min(48, image.height()); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (isIconPixel(image.pixelColor(x, y)))
                ++count;
        }
    }
    return count;
}

} // namespace

class PanelsE2E : public DesktopSession, public ::testing::WithParamInterface<PanelCase> {
protected:
    void SetUp() override {
        DesktopSession::SetUp();
        withoutTrayHost();
        writeSchedule(
            {eventLine(QStringLiteral(" 09:30 AM"), writeRecorder(QStringLiteral("rec.sh")), QStringLiteral("later"))});
    }

    void TearDown() override {
        DesktopSession::TearDown();
        for (QProcess* process : {&m_panel, &m_windowManager, &m_compositor, &m_bus}) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    [[nodiscard]] bool onSway() const { return GetParam().panel == Panel::Waybar; }
    [[nodiscard]] bool xembed() const { return GetParam().panel == Panel::XfceXEmbed; }

    // The session: its bus, and the window manager or compositor the panel needs.
    void startSession() {
        ASSERT_TRUE(m_files.isValid());
        giveToSessionUser(m_files.path());
        const QString busConfig = writeSessionFile(QStringLiteral("bus.conf"), BusConfig);
        m_bus.setProcessEnvironment(panelEnvironment());
        m_bus.setStandardErrorFile(QProcess::nullDevice());
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + busConfig,
                                                    QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_bus.waitForStarted()) << m_bus.errorString().toStdString();
        ASSERT_TRUE(waitFor([this] { return m_bus.canReadLine() || m_bus.state() == QProcess::NotRunning; }));
        const QString address = QString::fromUtf8(m_bus.readLine().trimmed());
        ASSERT_FALSE(address.isEmpty()) << "dbus-daemon ended";
        m_busAddress = address;
        // An XEmbed row's zeptora has no session bus at all; the panel has one.
        if (!xembed())
            zeptoraEnvironment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        if (onSway())
            startSway();
        else
            startXfwm();
    }

    void startXfwm() {
        const QString config = zeptoraEnvironment().value(QStringLiteral("XDG_CONFIG_HOME")) +
                               QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml");
        ASSERT_TRUE(QDir().mkpath(config));
        ASSERT_TRUE(QFile::copy(QStringLiteral("/etc/xdg/xfce4/panel/default.xml"),
                                config + QStringLiteral("/xfce4-panel.xml")));
        m_windowManager.setProcessEnvironment(panelEnvironment());
        m_windowManager.setStandardOutputFile(QProcess::nullDevice());
        m_windowManager.setStandardErrorFile(QProcess::nullDevice());
        m_windowManager.start(QStringLiteral("xfwm4"), {QStringLiteral("--compositor=off")});
        ASSERT_TRUE(m_windowManager.waitForStarted()) << m_windowManager.errorString().toStdString();
        // xfwm4 names the root window's supporting window once it manages the screen.
        ASSERT_TRUE(waitFor([this] {
            return runTool(QStringLiteral("xprop"),
                           {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .out.contains("window id");
        })) << "xfwm4 did not start";
    }

    void startSway() {
        writeSessionFile(QStringLiteral("sway.conf"), SwayConfig);
        writeSessionFile(QStringLiteral("waybar.json"), WaybarConfig);
        writeSessionFile(QStringLiteral("waybar.css"), WaybarStyle);
        QProcessEnvironment environment = panelEnvironment();
        environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        m_compositor.setProcessEnvironment(environment);
        m_compositor.setStandardOutputFile(QProcess::nullDevice());
        m_compositor.setStandardErrorFile(QProcess::nullDevice());
        startAsSessionUser(m_compositor, {QStringLiteral("sway"), QStringLiteral("-c"),
                                          m_files.filePath(QStringLiteral("sway.conf"))});
        ASSERT_TRUE(m_compositor.waitForStarted()) << m_compositor.errorString().toStdString();
        ASSERT_TRUE(waitFor([this] {
                        const QStringList sockets =
                            QDir(m_files.path()).entryList({QStringLiteral("wayland-*")}, QDir::System);
                        for (const QString& socket : sockets) {
                            if (!socket.endsWith(QLatin1String(".lock")))
                                m_waylandSocket = m_files.filePath(socket);
                        }
                        return !m_waylandSocket.isEmpty() || m_compositor.state() == QProcess::NotRunning;
                    }) &&
                    !m_waylandSocket.isEmpty())
            << "sway did not start";
        // zeptora speaks Wayland there, with no X to fall back to.
        QProcessEnvironment& session = zeptoraEnvironment();
        session.remove(QStringLiteral("DISPLAY"));
        session.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        session.insert(QStringLiteral("WAYLAND_DISPLAY"), m_waylandSocket);
    }

    void startPanel() {
        m_panel.setProcessEnvironment(panelEnvironment());
        m_panel.setStandardOutputFile(QProcess::nullDevice());
        m_panel.setStandardErrorFile(QProcess::nullDevice());
        if (onSway())
            startAsSessionUser(m_panel, {QStringLiteral("waybar"), QStringLiteral("-c"),
                                         m_files.filePath(QStringLiteral("waybar.json")), QStringLiteral("-s"),
                                         m_files.filePath(QStringLiteral("waybar.css"))});
        else
            m_panel.start(QStringLiteral("xfce4-panel"), {QStringLiteral("--disable-wm-check")});
        ASSERT_TRUE(m_panel.waitForStarted()) << m_panel.errorString().toStdString();
        // Both panels own the watcher once their tray runs.
        ASSERT_TRUE(waitFor([this] { return host({QStringLiteral("items")}).ok(); }))
            << "the panel's tray did not start";
    }

    void stopPanel() {
        m_panel.terminate();
        ASSERT_TRUE(m_panel.waitForFinished(30000));
        ASSERT_TRUE(waitFor([this] { return !host({QStringLiteral("items")}).ok(); })) << "the watcher stayed";
    }

    // The project's host tool as a client of the panel's watcher, on the panel's bus.
    ToolResult host(const QStringList& args) {
        return runTool(QStringLiteral("env"), QStringList{QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + m_busAddress,
                                                          QStringLiteral(E2E_TOOLS_DIR "/sni-host.py")} +
                                                  args);
    }

    // How many items of zeptora's the panel's watcher holds.
    qsizetype registered() {
        const QString owner = QLatin1Char(' ') + QString::number(zeptoraPid());
        const QStringList items =
            QString::fromUtf8(host({QStringLiteral("items")}).out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return std::count_if(items.cbegin(), items.cend(), [&](const QString& item) { return item.endsWith(owner); });
    }

    // zeptora's XEmbed icon, docked in the panel's tray (not left on the root window): its window, or empty.
    QString dockedXEmbedIcon() {
        const QStringList windows =
            QString::fromUtf8(
                xdotool({QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("zeptora")}).out)
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& window : windows) {
            if (!runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_XEMBED_INFO")})
                     .out.contains("= 0x"))
                continue;
            const QByteArray info = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}).out;
            const QString tree = QString::fromUtf8(
                runTool(QStringLiteral("xwininfo"), {QStringLiteral("-children"), QStringLiteral("-id"), window}).out);
            const QString parent =
                QRegularExpression(QStringLiteral("Parent window id: ([^\n]*)")).match(tree).captured(1);
            if (info.contains("Map State: IsViewable") && !parent.isEmpty() &&
                !parent.contains(QLatin1String("(the root window)")))
                return window;
        }
        return {};
    }

    // The icon as the panel has it: registered with its tip and menu, or docked with its title.
    void expectTheIconInThePanel() {
        if (xembed()) {
            QString icon;
            ASSERT_TRUE(waitFor([&] {
                icon = dockedXEmbedIcon();
                return !icon.isEmpty();
            })) << "the XEmbed icon did not dock";
            // Proxies to StatusNotifierItem hosts show the window's title as the tip.
            EXPECT_TRUE(waitFor([&] { return windowName(icon) == Tip; })) << windowName(icon).toStdString();
        } else {
            ASSERT_TRUE(waitFor([this] { return registered() == 1; })) << "the panel does not hold the icon once";
            // The XEmbed icon that stood in while there was no watcher is gone from the panel's tray.
            if (!onSway()) {
                EXPECT_TRUE(waitFor([this] { return dockedXEmbedIcon().isEmpty(); })) << "the icon shows twice";
            }
            EXPECT_EQ(QString::fromUtf8(host({QStringLiteral("property"), QStringLiteral("ToolTip")}).out).trimmed(),
                      Tip);
            EXPECT_EQ(QString::fromUtf8(host({QStringLiteral("menu")}).out), Menu);
        }
        QString shot;
        EXPECT_TRUE(waitFor([&] {
            shot = takeScreenshot();
            return iconPixels(shot) >= 8;
        })) << "the icon is not on the screen: "
            << shot.toStdString() << " " << iconPixels(shot);
    }

    // The mail companion has no menu entry of its own: its window belongs to Zeptora's.
    void expectTheMailWindowBelongsToTheMenuEntry() {
        QProcess mail;
        mail.setProcessEnvironment(zeptoraEnvironment());
        mail.setWorkingDirectory(startDir());
        mail.start(QStringLiteral(ZPTMAIL_BINARY), {});
        ASSERT_TRUE(mail.waitForStarted()) << mail.errorString().toStdString();
        EXPECT_TRUE(waitFor([this] {
            return swayWindows(QStringLiteral("Zeptora Mail")) == QStringList{QStringLiteral("org.example.zeptora")};
        })) << swayWindows(QStringLiteral("Zeptora Mail")).join(QLatin1Char(' ')).toStdString();
        endProgram(mail, "zptmail");
    }

    // Where the icon sits on the screen: the XEmbed icon's window, or the middle of its pixels.
    Spot iconSpot() {
        if (xembed()) {
            const Geometry icon = windowGeometry(dockedXEmbedIcon());
            return {icon.x + icon.width / 2, icon.y + icon.height / 2};
        }
        const QImage image(takeScreenshot());
        int count = 0;
        Spot sum{0, 0};
        for (int y = 0; y < std::min(48, image.height()); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (isIconPixel(image.pixelColor(x, y))) {
                    sum = {sum.x + x, sum.y + y};
                    ++count;
                }
            }
        }
        return count == 0 ? Spot{0, 0} : Spot{sum.x / count, sum.y / count};
    }

    QString takeScreenshot() {
        QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
        const QString shot = QStringLiteral(E2E_ARTIFACT_DIR "/panel-%1.png").arg(QLatin1String(GetParam().name));
        if (onSway())
            runTool(QStringLiteral("env"),
                    {QStringLiteral("WAYLAND_DISPLAY=") + m_waylandSocket, QStringLiteral("grim"), shot});
        else
            screenshot(shot);
        return shot;
    }

    // The box that says there is no notification area, as the desktop shows it.
    bool missingTrayBoxShown() {
        if (!onSway())
            return !findWindows(MessageBoxName).isEmpty();
        return !swayWindows(QStringLiteral("Zeptora")).isEmpty();
    }

    // The app_id of each of sway's windows named name.
    QStringList swayWindows(const QString& name) {
        const QStringList sockets = QDir(m_files.path()).entryList({QStringLiteral("sway-ipc.*")}, QDir::System);
        if (sockets.isEmpty())
            return {};
        const ToolResult tree =
            runTool(QStringLiteral("swaymsg"), {QStringLiteral("-s"), m_files.filePath(sockets.first()),
                                                QStringLiteral("-t"), QStringLiteral("get_tree")});
        QStringList appIds;
        std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
            if (node.value(QStringLiteral("name")).toString() == name)
                appIds << node.value(QStringLiteral("app_id")).toString();
            for (const auto& key : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")})
                for (const QJsonValue& child : node.value(key).toArray())
                    walk(child.toObject());
        };
        walk(QJsonDocument::fromJson(tree.out).object());
        return appIds;
    }

private:
    QString writeSessionFile(const QString& name, const QByteArray& bytes) {
        const QString file = m_files.filePath(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size()) << file.toStdString();
        out.close();
        giveToSessionUser(file);
        return file;
    }

    // sway and waybar refuse to run as root: when the tests run as root the Wayland session runs as
    // nobody, else as the tests' own user.
    static void startAsSessionUser(QProcess& process, const QStringList& command) {
        if (::geteuid() != 0) {
            process.start(command.first(), command.mid(1));
            return;
        }
        process.start(QStringLiteral("setpriv"),
                      QStringList{QStringLiteral("--reuid"), QString::number(Nobody), QStringLiteral("--regid"),
                                  QString::number(Nobody), QStringLiteral("--clear-groups")} +
                          command);
    }

    static void giveToSessionUser(const QString& path) {
        if (::geteuid() == 0) {
            EXPECT_EQ(::chown(QFile::encodeName(path).constData(), Nobody, Nobody), 0) << path.toStdString();
        }
    }

    // The panel's: the test's HOME and display, sway's folder as its runtime folder.
    QProcessEnvironment panelEnvironment() {
        QProcessEnvironment environment = zeptoraEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("DISPLAY"), display());
        if (!m_busAddress.isEmpty())
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        if (onSway()) {
            environment.remove(QStringLiteral("DISPLAY"));
            environment.insert(QStringLiteral("HOME"), m_files.path());
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_files.path());
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_files.path());
            if (!m_waylandSocket.isEmpty())
                environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QFileInfo(m_waylandSocket).fileName());
        }
        return environment;
    }

    // sway's runtime folder and the session's files, owned by the user sway and waybar run as.
    QTemporaryDir m_files{QDir::temp().filePath(QStringLiteral("zeptora-panel-XXXXXX"))};
    QProcess m_bus;
    QProcess m_windowManager;
    QProcess m_compositor;
    QProcess m_panel;
    QString m_busAddress;
    QString m_waylandSocket;
};

TEST_P(PanelsE2E, TheIconShowsInThePanelWithItsTipAndMenu) {
    startSession();
    switch (GetParam().order) {
    case Order::PanelFirst:
        startPanel();
        startZeptora(FakeStart);
        expectTheIconInThePanel();
        break;
    case Order::ZeptoraFirst:
        startZeptora(FakeStart);
        // The panel comes after zeptora has given up waiting for one.
        ASSERT_TRUE(waitFor([this] { return missingTrayBoxShown(); })) << "no box about the missing notification area";
        EXPECT_TRUE(zeptoraOutput().contains(MissingTray.toUtf8()));
        // A Wayland shell matches the window to the menu entry by its app_id.
        if (onSway()) {
            EXPECT_EQ(swayWindows(QStringLiteral("Zeptora")), QStringList{QStringLiteral("org.example.zeptora")});
            expectTheMailWindowBelongsToTheMenuEntry();
        }
        startPanel();
        expectTheIconInThePanel();
        EXPECT_TRUE(waitFor([this] { return !missingTrayBoxShown(); })) << "the box stays though the icon shows";
        break;
    case Order::PanelRestart:
        startPanel();
        startZeptora(FakeStart);
        expectTheIconInThePanel();
        stopPanel();
        startPanel();
        expectTheIconInThePanel();
        EXPECT_FALSE(missingTrayBoxShown());
        EXPECT_FALSE(zeptoraOutput().contains(MissingTray.toUtf8()));
        break;
    }
    EXPECT_TRUE(zeptoraRunning());
}

INSTANTIATE_TEST_SUITE_P(E2E, PanelsE2E,
                         ::testing::Values(PanelCase{"XfcePanelFirst", Panel::Xfce, Order::PanelFirst},
                                           PanelCase{"XfceZeptoraFirst", Panel::Xfce, Order::ZeptoraFirst},
                                           PanelCase{"XfcePanelRestart", Panel::Xfce, Order::PanelRestart},
                                           PanelCase{"XfceXEmbedPanelFirst", Panel::XfceXEmbed, Order::PanelFirst},
                                           PanelCase{"XfceXEmbedZeptoraFirst", Panel::XfceXEmbed, Order::ZeptoraFirst},
                                           PanelCase{"XfceXEmbedPanelRestart", Panel::XfceXEmbed, Order::PanelRestart},
                                           PanelCase{"WaybarPanelFirst", Panel::Waybar, Order::PanelFirst},
                                           PanelCase{"WaybarZeptoraFirst", Panel::Waybar, Order::ZeptoraFirst},
                                           PanelCase{"WaybarPanelRestart", Panel::Waybar, Order::PanelRestart}),
                         [](const ::testing::TestParamInfo<PanelCase>& row) { return row.param.name; });

// The mouse on xfce4-panel's tray, as a user clicks: the panel shows the exported menu of the
// StatusNotifierItem itself (its own menu, read over D-Bus) and calls Activate on a left click; the
// XEmbed icon opens zeptora's menu and takes a double click.
class PanelClicksE2E : public PanelsE2E {
protected:
    // Clicks at the icon and waits for one more window on the screen (a menu or its submenu).
    bool clickForAWindow(const std::function<void()>& click) {
        // By class: Qt's menus have no name.
        const qsizetype before = findWindowsByClass(QStringLiteral(".")).size();
        click();
        return waitFor([&] { return findWindowsByClass(QStringLiteral(".")).size() > before; });
    }
};

TEST_P(PanelClicksE2E, TheIconOpensSetupAndItsMenuWorks) {
    startSession();
    startPanel();
    startZeptora(FakeStart);
    expectTheIconInThePanel();
    const Spot icon = iconSpot();
    ASSERT_GT(icon.x, 0) << "the icon is not on the screen";
    const QString x = QString::number(icon.x);
    const QString y = QString::number(icon.y);

    const QStringList setupClick =
        xembed() ? QStringList{QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                               QStringLiteral("80"), QStringLiteral("1")}
                 : QStringList{QStringLiteral("1")};
    xdotool(QStringList{QStringLiteral("mousemove"), x, y, QStringLiteral("click")} + setupClick);
    QStringList setup;
    ASSERT_TRUE(waitFor([&] {
        setup = findWindows(QStringLiteral("^Zeptora Setup"));
        return !setup.isEmpty();
    })) << "the click did not open setup";
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), setup.first(), QStringLiteral("key"),
             QStringLiteral("Escape")});
    ASSERT_TRUE(waitFor([&] { return findWindows(QStringLiteral("^Zeptora Setup")).isEmpty(); }));

    ASSERT_TRUE(clickForAWindow([&] { clickAt(icon.x, icon.y, QStringLiteral("3")); })) << "no menu";
    ASSERT_TRUE(clickForAWindow([&] { pressKeys({QStringLiteral("h")}); })) << "no Help submenu"; // "&Help"
    pressKeys({QStringLiteral("a")});                                                             // "&About"
    EXPECT_TRUE(waitFor([&] { return !findWindows(QStringLiteral("^About Zeptora$")).isEmpty(); }))
        << "About did not open";
}

INSTANTIATE_TEST_SUITE_P(E2E, PanelClicksE2E,
                         ::testing::Values(PanelCase{"Xfce", Panel::Xfce, Order::PanelFirst},
                                           PanelCase{"XfceXEmbed", Panel::XfceXEmbed, Order::PanelFirst}),
                         [](const ::testing::TestParamInfo<PanelCase>& row) { return row.param.name; });
