#include "DesktopSession.h"

#include <csignal>

// The real zeptora on the desktops of today: a StatusNotifierItem host on a private session bus
// (KDE Plasma's and GNOME AppIndicator's protocol), a desktop with no notification area at all,
// and a second start in the folder as the way in.

namespace {

const QString MessageBoxName = QStringLiteral("^Zeptora$");
const QString SetupName = QStringLiteral("^Zeptora Setup");

} // namespace

class DesktopHostsE2E : public DesktopSession {
protected:
    void scheduleOneEvent() {
        writeSchedule(
            {eventLine(QStringLiteral(" 11:00 PM"), writeRecorder(QStringLiteral("rec.sh")), QStringLiteral("late"))});
    }

    bool waitForWindow(const QString& name) {
        return waitFor([&] { return !findWindows(name).isEmpty(); });
    }

    // Starts zeptora once more in its folder and returns how it ended and what it said.
    std::pair<int, QByteArray> startASecondOne() {
        QProcess second;
        second.setProcessEnvironment(zeptoraEnvironment());
        second.setWorkingDirectory(startDir());
        second.start(QStringLiteral(ZEPTORA_BINARY), {});
        EXPECT_TRUE(second.waitForStarted());
        EXPECT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; })) << "the second did not end";
        if (second.state() != QProcess::NotRunning) {
            second.kill();
            second.waitForFinished();
        }
        return {second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1, second.readAllStandardError()};
    }
};

TEST_F(DesktopHostsE2E, AStatusNotifierHostShowsTheExportedMenuAndActivationOpensSetup) {
    scheduleOneEvent();
    startStatusNotifierHost();
    startZeptora();
    ASSERT_TRUE(waitFor([this] { return !statusNotifierItems().isEmpty(); })) << "the icon did not register";

    // dbusmenu writes the accelerator's "&" as "_".
    const ToolResult menu = statusNotifierHost({QStringLiteral("menu")});
    ASSERT_TRUE(menu.ok()) << menu.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(menu.out), QStringLiteral("_New\n_Setup\n_Help\n  Co_ntents\n  _About\n_Close\n"));

    // A left click on the host's icon.
    ASSERT_TRUE(statusNotifierHost({QStringLiteral("activate")}).ok());
    ASSERT_TRUE(waitForWindow(SetupName)) << "activating the icon did not open setup";
    const QStringList setup = findWindows(SetupName);
    EXPECT_EQ(setup.size(), 1);

    // The host's rendering of the menu, clicked.
    ASSERT_TRUE(statusNotifierHost({QStringLiteral("click"), QStringLiteral("_About")}).ok());
    EXPECT_TRUE(waitForWindow(QStringLiteral("^About Zeptora$"))) << "About did not open";
    ASSERT_TRUE(statusNotifierHost({QStringLiteral("click"), QStringLiteral("_Close")}).ok());
    ASSERT_TRUE(waitFor([this] { return !zeptoraRunning(); })) << "Close did not end the program";
    EXPECT_TRUE(stopZeptora().cleanAfterTerm());
}

// Plasma's watcher runs before its panel has registered as the host: the item registers with it
// all the same, for the panel to show when it comes, and no box says there is no notification area.
TEST_F(DesktopHostsE2E, AWatcherWithoutAHostYetHoldsTheItemForTheHostToCome) {
    scheduleOneEvent();
    startStatusNotifierHost({QStringLiteral("--without-host")});
    startZeptora();
    ASSERT_TRUE(waitFor([this] { return !statusNotifierItems().isEmpty(); })) << "the icon did not register";
    EXPECT_TRUE(holdsFor([this] { return findWindows(MessageBoxName).isEmpty(); }, std::chrono::seconds{7}))
        << "a box says there is no notification area";
    EXPECT_FALSE(zeptoraOutput().contains("no notification area"));
}

// GNOME's AppIndicator extension shows no tips: the countdown is the label it shows beside the
// icon, and follows the clock.
TEST_F(DesktopHostsE2E, TheLabelBesideTheIconSaysTheCountdownAndFollowsIt) {
    writeSchedule(
        {eventLine(QStringLiteral(" 09:30 AM"), writeRecorder(QStringLiteral("rec.sh")), QStringLiteral("x"))});
    startStatusNotifierHost();
    // The next minute begins some ten seconds after the start.
    startZeptora(QStringLiteral("@2026-06-19 08:00:50"));
    ASSERT_TRUE(waitFor([this] { return !statusNotifierItems().isEmpty(); })) << "the icon did not register";
    EXPECT_EQ(statusNotifierHost({QStringLiteral("property"), QStringLiteral("XAyatanaLabel")}).out, "1hr 30min...\n");
    EXPECT_EQ(statusNotifierHost({QStringLiteral("property"), QStringLiteral("ToolTip")}).out, "Zeptora: 1hr 30min\n");
    const ToolResult next =
        runTool(QStringLiteral(E2E_TOOLS_DIR "/sni-host.py"),
                {QStringLiteral("await-label"), QStringLiteral("1hr 29min...")}, std::chrono::seconds{70});
    EXPECT_TRUE(next.ok()) << next.err.toStdString();
    EXPECT_EQ(statusNotifierHost({QStringLiteral("property"), QStringLiteral("ToolTip")}).out, "Zeptora: 1hr 29min\n");
}

// A host that does not read the exported menu asks the item to show it at a point of the screen.
TEST_F(DesktopHostsE2E, AHostsContextMenuCallOpensTheMenuThere) {
    startStatusNotifierHost();
    startZeptora();
    ASSERT_TRUE(waitFor([this] { return !statusNotifierItems().isEmpty(); })) << "the icon did not register";
    ASSERT_TRUE(statusNotifierHost({QStringLiteral("contextmenu"), QStringLiteral("300"), QStringLiteral("200")}).ok());
    QStringList menus;
    ASSERT_TRUE(waitFor([&] {
        menus = findWindowsByClass(QStringLiteral("zeptora"));
        return !menus.isEmpty();
    })) << "no menu";
    ASSERT_EQ(menus.size(), 1);
    const Geometry menu = windowGeometry(menus.first());
    EXPECT_EQ(menu.x, 300);
    EXPECT_EQ(menu.y, 200);
    pressKeys({QStringLiteral("c")}); // "&Close"
    EXPECT_TRUE(waitFor([this] { return !zeptoraRunning(); })) << "the menu did not take the keyboard";
}

TEST_F(DesktopHostsE2E, WithoutAnyNotificationAreaItSaysSoOnceAndTheEventsStillFire) {
    // GNOME without the AppIndicator extension: a session bus, but no watcher on it and no XEmbed tray.
    withoutTrayHost();
    startSessionBus();
    const QString recorder = writeRecorder(QStringLiteral("rec.sh"));
    writeSchedule({eventLine(QStringLiteral(" 09:00 AM"), recorder, QStringLiteral("fired"), 1)});
    startZeptora(QStringLiteral("@2026-06-19 08:59:30 x10"));

    ASSERT_TRUE(waitForWindow(MessageBoxName)) << "no message";
    EXPECT_TRUE(zeptoraOutput().contains("This desktop has no notification area")) << zeptoraOutput().toStdString();
    EXPECT_TRUE(zeptoraOutput().contains("start Zeptora again in the same folder")) << zeptoraOutput().toStdString();
    ASSERT_TRUE(waitFor([&] { return recordedCalls(QStringLiteral("rec.sh")).size() >= 3; }))
        << "the events did not fire";
    EXPECT_EQ(findWindows(MessageBoxName).size(), 1) << "said once";
    EXPECT_TRUE(stopZeptora().cleanAfterTerm());
}

// The program's own windows carry its icon, not the desktop's generic one: the About box, which
// has no parent window, and a message box.
struct IconCase {
    const char* name;
    bool withHost; // the About box from the host's menu; without a host, the box that says so
};

void PrintTo(const IconCase& row, std::ostream* out) {
    *out << row.name;
}

class WindowIconE2E : public DesktopHostsE2E, public ::testing::WithParamInterface<IconCase> {};

TEST_P(WindowIconE2E, TheWindowCarriesTheProgramsIcon) {
    QString window = MessageBoxName;
    if (GetParam().withHost) {
        startStatusNotifierHost();
        startZeptora();
        ASSERT_TRUE(waitFor([this] { return !statusNotifierItems().isEmpty(); })) << "the icon did not register";
        ASSERT_TRUE(statusNotifierHost({QStringLiteral("click"), QStringLiteral("_About")}).ok());
        window = QStringLiteral("^About Zeptora$");
    } else {
        withoutTrayHost();
        startZeptora();
    }
    ASSERT_TRUE(waitForWindow(window));
    const ToolResult icon = runTool(
        QStringLiteral("xprop"), {QStringLiteral("-id"), findWindows(window).first(), QStringLiteral("_NET_WM_ICON")});
    EXPECT_TRUE(icon.out.contains("Icon (16 x 16)") && icon.out.contains("Icon (32 x 32)"))
        << icon.out.left(200).toStdString();
    EXPECT_TRUE(stopZeptora().cleanAfterTerm());
}

INSTANTIATE_TEST_SUITE_P(E2E, WindowIconE2E,
                         ::testing::Values(IconCase{"AboutBox", true}, IconCase{"MessageBox", false}),
                         [](const ::testing::TestParamInfo<IconCase>& row) { return row.param.name; });

TEST_F(DesktopHostsE2E, ASecondStartOpensTheSetupDialogOfTheFirst) {
    withoutTrayHost();
    startSessionBus(); // the desktop session's, which the two meet on
    scheduleOneEvent();
    startZeptora();
    ASSERT_TRUE(waitForZeptoraOnDisplay());

    const auto [code, said] = startASecondOne();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(said.contains("its setup dialog is open")) << said.toStdString();
    ASSERT_TRUE(waitForWindow(SetupName)) << "the first did not open its setup dialog";
    const QStringList setup = findWindows(SetupName);
    ASSERT_EQ(setup.size(), 1);
    EXPECT_EQ(xdotool({QStringLiteral("getwindowpid"), setup.first()}).out.trimmed(), QByteArray::number(zeptoraPid()));

    // Asked again while it is open, the same dialog stays the only one.
    EXPECT_EQ(startASecondOne().first, 0);
    EXPECT_EQ(findWindows(SetupName), setup);
    EXPECT_TRUE(findWindows(MessageBoxName).size() <= 1) << "only the note about the missing notification area";
    EXPECT_TRUE(stopZeptora().cleanAfterTerm());
}
