#include "DesktopSession.h"
#include "DovecotServer.h"
#include "ScreenReader.h"

#include <QDir>

// What Orca, the real screen reader, says of both programs' windows: the real zeptora and zptmail on
// Xvfb under a real window manager, Orca on the accessibility bus of a private session bus, its
// speech read from its debug file.

namespace {

// A key pressed and what Orca is to say of it.
struct Step {
    const char* keys;
    const char* said;
};

} // namespace

class ScreenReaderE2E : public DesktopSession {
protected:
    // A window's first showing, with the other tests busy beside it.
    static constexpr std::chrono::milliseconds StartTimeout{60000};

    void SetUp() override {
        DesktopSession::SetUp();
        startStatusNotifierHost();
        zeptoraEnvironment().insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        const QString folder = QDir(startDir()).absoluteFilePath(QStringLiteral("../screen-reader"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QString error;
        ASSERT_TRUE(m_reader.start(zeptoraEnvironment(), folder, &error)) << error.toStdString();
        // After the accessibility bus: a window manager that finds none has the session bus start a
        // second one, which then fights the first for its name and socket.
        const QStringList manager = windowManager();
        startWindowManager(manager.front(), manager.mid(1));
    }

    void TearDown() override {
        if (HasFailure()) {
            std::cerr << "---- Orca said:\n" << m_reader.transcript().toStdString() << "\n";
            reportMailWindows();
        }
        endProgram(m_mail, "zptmail");
        DesktopSession::TearDown();
        m_reader.stop();
        endProgram(m_windowManager, "the window manager");
    }

    // zptmail's windows and the one the window manager holds active, while zptmail still runs: a
    // window that is managed but never made active is not announced.
    void reportMailWindows() {
        if (m_mail.state() != QProcess::Running)
            return;
        std::cerr << "---- zptmail's windows, mapped or not:\n";
        for (const QString& window : findAnyWindows(QStringLiteral("^Zeptora Mail$")))
            std::cerr << "0x" << QString::number(window.toULongLong(), 16).toStdString() << "\n";
        std::cerr << "---- the active window: "
                  << runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")})
                         .out.toStdString()
                  << "\n";
    }

    // The window manager's command line.
    [[nodiscard]] virtual QStringList windowManager() const {
        return {QStringLiteral("xfwm4"), QStringLiteral("--compositor=off")};
    }

    void startWindowManager(const QString& program, const QStringList& args) {
        m_windowManager.setProcessEnvironment(zeptoraEnvironment());
        m_windowManager.setProcessChannelMode(QProcess::MergedChannels);
        m_windowManager.start(program, args);
        ASSERT_TRUE(m_windowManager.waitForStarted()) << m_windowManager.errorString().toStdString();
        ASSERT_TRUE(waitFor([this] {
            return runTool(QStringLiteral("xprop"),
                           {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .out.contains("window id");
        })) << "the window manager did not come up";
        waitUntilNewWindowsGetFocus();
    }

    // Just after setting its marker, xfwm4 now and then still gives a window that maps no focus
    // (under load, about one start in fifty): Orca then never hears of that window. A throwaway
    // window that is made active shows that a window mapped from now on gets the focus; one that
    // is passed over is followed by another.
    void waitUntilNewWindowsGetFocus() {
        const QString probeName = QStringLiteral("zeptora-focus-probe");
        for (int attempt = 0; attempt < 5; ++attempt) {
            QProcess probe;
            probe.setProcessEnvironment(zeptoraEnvironment());
            probe.start(QStringLiteral("xmessage"), {QStringLiteral("-title"), probeName, probeName});
            ASSERT_TRUE(probe.waitForStarted()) << probe.errorString().toStdString();
            const bool madeActive = waitFor(
                [&] {
                    const QStringList probes = findWindows(QLatin1Char('^') + probeName + QLatin1Char('$'));
                    return !probes.isEmpty() && activeWindow() == probes.front().toULongLong();
                },
                std::chrono::milliseconds{10000});
            probe.kill();
            probe.waitForFinished();
            if (madeActive)
                return;
        }
        FAIL() << "the window manager gives no new window the focus";
    }

    // The window _NET_ACTIVE_WINDOW names, or 0.
    quint64 activeWindow() {
        const QString out = QString::fromLatin1(
            runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}).out);
        const qsizetype hex = out.indexOf(QStringLiteral("0x"));
        return hex < 0 ? 0 : out.mid(hex + 2).section(QLatin1Char(','), 0, 0).trimmed().toULongLong(nullptr, 16);
    }

    void startMail() {
        m_mail.setProcessEnvironment(zeptoraEnvironment());
        m_mail.setWorkingDirectory(startDir());
        m_mail.setProcessChannelMode(QProcess::MergedChannels);
        m_mail.start(QStringLiteral(ZPTMAIL_BINARY), {});
        ASSERT_TRUE(m_mail.waitForStarted()) << m_mail.errorString().toStdString();
    }

    // Presses each step's keys and expects Orca to say its words before the next.
    void expectSpoken(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.keys);
            const qsizetype mark = m_reader.heard();
            pressKeys({QString::fromLatin1(step.keys)});
            EXPECT_TRUE(m_reader.waitToHear(QString::fromUtf8(step.said), mark))
                << "expected \"" << step.said
                << "\", heard: " << m_reader.spokenSince(mark).join(QStringLiteral(" | ")).toStdString();
        }
    }

    // From To: to the POP server's Host Address on the Connect To page, past the SMTP server's fields.
    void tabToPopHost() {
        expectSpoken({{"ctrl+Tab", "Message: text"},
                      {"ctrl+Tab", "Host Address: text"},
                      {"Tab", "Return Address: text"},
                      {"Tab", "Connect push button"},
                      {"Tab", "Host Address: text"}});
    }

    ScreenReader m_reader;
    QProcess m_windowManager;
    QProcess m_mail;
};

TEST_F(ScreenReaderE2E, TabSpeaksEveryControlOnEachPageOfTheMailWindow) {
    startMail();
    ASSERT_TRUE(m_reader.waitToHear(QStringLiteral("Zeptora Mail"), 0, StartTimeout)) << "the window was not announced";
    // The focus starts in To:; Ctrl+Tab turns to the next page, the focus staying on the tabs when there.
    expectSpoken({{"Tab", "cc: text"},
                  {"Tab", "Subject: text"},
                  {"Tab", "Send push button"},
                  {"Tab", "Clear push button"},
                  {"Tab", "Attach Text File check box"},
                  {"Tab", "Quit push button"},
                  {"Tab", "Message text text"},
                  {"Tab", "Send Mail page tab list"},
                  {"Tab", "To: text"},
                  {"ctrl+Tab", "Message: text"},
                  {"Tab", "Message number"},
                  {"Tab", "Quit push button"},
                  {"Tab", "Received message read only text"},
                  {"Tab", "Get Mail page tab list"},
                  {"ctrl+Tab", "Connect To page tab"},
                  {"Tab", "Host Address: text"},
                  {"Tab", "Return Address: text"},
                  {"Tab", "Connect push button"},
                  {"Tab", "Host Address: text"},
                  {"Tab", "User Name: text"},
                  {"Tab", "Password: password text"},
                  {"Tab", "Connect push button"},
                  {"Tab", "Save Settings push button"},
                  {"Tab", "Quit push button"},
                  {"Tab", "Connect To page tab list"}});
}

TEST_F(ScreenReaderE2E, ThePasswordIsSpokenAsAPasswordAndNeverWhatIsTyped) {
    startMail();
    ASSERT_TRUE(m_reader.waitToHear(QStringLiteral("Zeptora Mail"), 0, StartTimeout)) << "the window was not announced";
    tabToPopHost();
    expectSpoken({{"Tab", "User Name: text"}, {"Tab", "Password: password text"}});
    const qsizetype mark = m_reader.heard();
    typeText(QStringLiteral("k7q"));
    // Bullets for the characters typed and the one deleted, as the field shows them.
    expectSpoken({{"BackSpace", "\u25CF"}, {"shift+Tab", "User Name: text"}, {"Tab", "Password: password text"}});
    // Orca may fold characters typed in quick succession into one utterance.
    const QStringList said = m_reader.spokenSince(mark);
    EXPECT_FALSE(said.filter(QStringLiteral("\u25CF")).isEmpty()) << said.join(QStringLiteral(" | ")).toStdString();
    for (const QString& one : said)
        for (const QChar typed : QStringLiteral("k7q"))
            EXPECT_FALSE(one.contains(typed)) << "Orca spoke the typed \"" << one.toStdString() << "\"";
}

TEST_F(ScreenReaderE2E, DownReadsTheReceivedMessageLineByLine) {
    DovecotServer server;
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    server.addMessage("Subject: Three lines\r\n\r\nPick up the parcel\r\nCall the bank\r\nWater the plants\r\n");
    startMail();
    ASSERT_TRUE(m_reader.waitToHear(QStringLiteral("Zeptora Mail"), 0, StartTimeout)) << "the window was not announced";
    // Connected from the keyboard on the Connect To page, the first message shows on the Get Mail page.
    tabToPopHost();
    typeText(server.host());
    expectSpoken({{"Tab", "User Name: text"}});
    typeText(QString::fromLatin1(DovecotServer::User));
    expectSpoken({{"Tab", "Password: password text"}});
    typeText(QString::fromLatin1(DovecotServer::Password));
    expectSpoken({{"Tab", "Connect push button"}});
    pressKeys({QStringLiteral("space")});
    ASSERT_TRUE(waitFor([&] { return server.log().contains("Login: user=<tester>"); })) << server.log().toStdString();
    expectSpoken({{"ctrl+shift+Tab", "Message: text"},
                  {"Tab", "Message number"},
                  {"Tab", "Quit push button"},
                  {"Tab", "Received message read only text"}});
    // The caret starts on the subject; past the blank line under it, each line is spoken as Down reaches it.
    expectSpoken({{"Down", "blank"},
                  {"Down", "Pick up the parcel"},
                  {"Down", "Call the bank"},
                  {"Down", "Water the plants"},
                  {"Up", "Call the bank"}});
}

TEST_F(ScreenReaderE2E, TabSpeaksEveryControlOfTheSetupDialogAndEachEventByWhatItDoes) {
    writeFile(QStringLiteral("N1.txt"), "Take the pills");
    writeSchedule({eventLine(QStringLiteral(" 09:00 AM"), {}, QStringLiteral("[N1.txt]"), 30),
                   eventLine(QStringLiteral("02:30 PM"), QStringLiteral("Zeptora.wav"), {})});
    startZeptora(QStringLiteral("@2026-06-19 08:00:00"));
    ASSERT_TRUE(waitFor([this] { return !statusNotifierItems().isEmpty(); })) << "the icon did not register";
    const qsizetype opened = m_reader.heard();
    ASSERT_TRUE(statusNotifierHost({QStringLiteral("activate")}).ok());
    ASSERT_TRUE(m_reader.waitToHear(QStringLiteral("Zeptora Setup for Friday, 19 June 2026"), opened, StartTimeout))
        << "the dialog was not announced";
    // The focus starts on Update, and Add and Update are off while nothing is edited; Tab goes from
    // part to part of the time; the second event shows on the Run page.
    expectSpoken({{"Tab", "Delete push button"},
                  {"Tab", "Note page tab list"},
                  {"Tab", "Note text"},
                  {"Tab", "E-mail check box not checked"},
                  {"Tab", "Repeat Every 30 spin button"},
                  {"Tab", "Minutes"},
                  {"Tab", "Start Time 09:00 AM spin button"},
                  {"Tab", "00"},
                  {"Tab", "AM"},
                  {"Tab", "Now push button"},
                  {"Tab", "Help push button"},
                  {"Tab", "09:00 AM, shows the note N1.txt, every 30 minutes"},
                  {"Down", "02:30 PM, plays Zeptora.wav"},
                  {"Tab", "Hourly chime check box not checked"},
                  {"Tab", "Close push button"},
                  {"Tab", "Delete push button"},
                  {"Tab", "Run page tab list"},
                  {"Tab", "Program text"},
                  {"Tab", "Parameters text"},
                  {"Tab", "Browse... push button"},
                  {"Tab", "Repeat Every 0 spin button"}});
}

// The note on the window managers of Xfce and GNOME (mutter, its X11 mode).
class NoteOnEveryWindowManager : public ScreenReaderE2E, public ::testing::WithParamInterface<const char*> {
protected:
    [[nodiscard]] QStringList windowManager() const override {
        if (QString::fromLatin1(GetParam()) == QLatin1String("mutter"))
            return {QStringLiteral("mutter"), QStringLiteral("--x11"), QStringLiteral("--sm-disable")};
        return ScreenReaderE2E::windowManager();
    }

    // The client windows from the bottom of the stack to its top, as the window manager keeps them.
    QList<qulonglong> stacking() {
        const ToolResult listed =
            runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
        QList<qulonglong> windows;
        const QString text = QString::fromUtf8(listed.out);
        for (const QString& id : text.mid(text.indexOf(QLatin1Char('#')) + 1).split(QLatin1Char(',')))
            windows << id.trimmed().toULongLong(nullptr, 16);
        return windows;
    }

    qulonglong activeWindow() { return xdotool({QStringLiteral("getactivewindow")}).out.trimmed().toULongLong(); }
};

TEST_P(NoteOnEveryWindowManager, ANoteOverTheSetupDialogIsAboveItIsAnnouncedAndLeavesTheKeyboardThere) {
    writeFile(QStringLiteral("N1.txt"), "Pick up the parcel\r\nCall the bank\r\nWater the plants");
    writeSchedule({eventLine(QStringLiteral(" 09:00 AM"), {}, QStringLiteral("[N1.txt]"))});
    startZeptora(QStringLiteral("@2026-06-19 08:59:45"));
    ASSERT_TRUE(waitFor([this] { return !statusNotifierItems().isEmpty(); })) << "the icon did not register";
    const qsizetype opened = m_reader.heard();
    ASSERT_TRUE(statusNotifierHost({QStringLiteral("activate")}).ok());
    ASSERT_TRUE(m_reader.waitToHear(QStringLiteral("Zeptora Setup for Friday, 19 June 2026"), opened, StartTimeout))
        << "the dialog was not announced";
    QStringList setup;
    ASSERT_TRUE(waitFor([&] {
        setup = findWindows(QStringLiteral("^Zeptora Setup for"));
        return !setup.isEmpty() && activeWindow() == setup.front().toULongLong();
    })) << "the setup dialog did not take the focus";

    // The note fires at 09:00, with the dialog open and in use.
    const qsizetype fired = m_reader.heard();
    ASSERT_TRUE(m_reader.waitToHear(QStringLiteral("Pick up the parcel"), fired, StartTimeout)) << "no note announced";
    EXPECT_TRUE(m_reader.waitToHear(QStringLiteral("Timer Note"), fired)) << "the note's title was not spoken";
    QStringList note;
    ASSERT_TRUE(waitFor([&] {
        note = findWindows(QStringLiteral("^Timer Note$"));
        return !note.isEmpty();
    }));
    const QList<qulonglong> stack = stacking();
    EXPECT_GT(stack.indexOf(note.front().toULongLong()), stack.indexOf(setup.front().toULongLong()))
        << "the note lies under the setup dialog";
    EXPECT_TRUE(
        holdsFor([&] { return activeWindow() == setup.front().toULongLong(); }, std::chrono::milliseconds{1500}))
        << "the note took the focus";

    // Alt+Tab reaches it; the arrows read it line by line.
    const qsizetype reached = m_reader.heard();
    pressKeys({QStringLiteral("alt+Tab")});
    ASSERT_TRUE(waitFor([&] { return activeWindow() == note.front().toULongLong(); }))
        << "Alt+Tab did not reach the note";
    // The text box is read by the time that labels it.
    EXPECT_TRUE(m_reader.waitToHear(QStringLiteral("09:00 AM read only text"), reached));
    expectSpoken({{"Down", "Call the bank"}, {"Down", "Water the plants"}, {"Up", "Call the bank"}});
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, NoteOnEveryWindowManager, ::testing::Values("xfwm4", "mutter"));
