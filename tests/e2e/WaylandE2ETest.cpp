#include "DesktopSession.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

// The real zeptora in a Wayland session that offers XWayland, on two headless compositors: weston
// 10 and mutter (GNOME's). Wayland grants no client a place on top or a position of its choosing,
// so zeptora shows itself through X11 there; mutter, as X11 window manager, keeps the note on top
// where it was designed. Weston's X11 window manager knows neither (it places X11 windows itself and
// does not offer _NET_WM_STATE_ABOVE), so there only the X11 part is checked.

namespace {

struct CompositorCase {
    const char* name;
    bool keepsNotesOnTopInPlace;
};

void PrintTo(const CompositorCase& row, std::ostream* out) {
    *out << row.name;
}

} // namespace

class WaylandE2E : public DesktopSession, public ::testing::WithParamInterface<CompositorCase> {
protected:
    void TearDown() override {
        DesktopSession::TearDown();
        m_compositor.terminate();
        if (!m_compositor.waitForFinished())
            m_compositor.kill();
    }

    // Starts the compositor of the row with XWayland, and sets zeptora's session to it.
    void startCompositor() {
        const QString runtime = zeptoraEnvironment().value(QStringLiteral("XDG_RUNTIME_DIR"));
        const QString socket = QStringLiteral("wayland-zeptora");
        const QString said = QDir(runtime).filePath(QStringLiteral("compositor.txt"));
        m_compositor.setProcessEnvironment(zeptoraEnvironment());
        m_compositor.setStandardOutputFile(QProcess::nullDevice());
        m_compositor.setStandardErrorFile(QProcess::nullDevice());
        if (QLatin1String(GetParam().name) == QLatin1String("weston")) {
            m_compositor.start(QStringLiteral("weston"),
                               {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
                                QStringLiteral("--xwayland"), QStringLiteral("--socket=") + socket,
                                QStringLiteral("--width=1024"), QStringLiteral("--height=768"),
                                QStringLiteral("--log=") + said});
        } else {
            // Its Xwayland asks for the authority file it gives the programs it starts: one of them
            // writes their session down and lives as long as mutter.
            m_compositor.start(QStringLiteral("mutter"),
                               {QStringLiteral("--headless"), QStringLiteral("--wayland"),
                                QStringLiteral("--virtual-monitor"), QStringLiteral("1024x768"),
                                QStringLiteral("--wayland-display"), socket, QStringLiteral("--"), QStringLiteral("sh"),
                                QStringLiteral("-c"),
                                QStringLiteral("echo \"xserver listening on display $DISPLAY $XAUTHORITY\" > '%1'; "
                                               "exec tail --pid=$PPID -f /dev/null")
                                    .arg(said)});
        }
        ASSERT_TRUE(m_compositor.waitForStarted()) << m_compositor.errorString().toStdString();
        const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+) ?(\\S*)"));
        QRegularExpressionMatch match;
        ASSERT_TRUE(waitFor([&] {
                        match = listening.match(QString::fromUtf8(readFile(said)));
                        return match.hasMatch() || m_compositor.state() == QProcess::NotRunning;
                    }) &&
                    match.hasMatch())
            << "the compositor did not start XWayland";
        m_xDisplay = match.captured(1);
        m_xAuthority = match.captured(2);

        QProcessEnvironment& session = zeptoraEnvironment();
        session.remove(QStringLiteral("QT_QPA_PLATFORM"));
        session.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        session.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
        session.insert(QStringLiteral("DISPLAY"), m_xDisplay);
        if (!m_xAuthority.isEmpty())
            session.insert(QStringLiteral("XAUTHORITY"), m_xAuthority);
    }

    // A tool run on XWayland's display rather than the session's Xvfb.
    ToolResult onXWayland(const QString& tool, const QStringList& args) {
        QStringList command{QStringLiteral("DISPLAY=") + m_xDisplay, QStringLiteral("XAUTHORITY=") + m_xAuthority,
                            tool};
        return runTool(QStringLiteral("env"), command + args);
    }

    QStringList xWaylandWindows(const QString& name) {
        return QString::fromUtf8(
                   onXWayland(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), name})
                       .out)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // X11's stacking from bottom to top, as the window manager keeps it.
    QStringList stacking() {
        const QString said = QString::fromUtf8(
            onXWayland(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")})
                .out);
        QStringList windows;
        for (const QString& id : said.section(QLatin1Char('#'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            windows << QString::number(id.trimmed().toULongLong(nullptr, 16));
        return windows;
    }

    QProcess m_compositor;
    QProcess m_other;
    QString m_xDisplay;
    QString m_xAuthority;
};

TEST_P(WaylandE2E, TheNoteIsAnX11WindowAndStaysOnTopWhereTheWindowManagerAllows) {
    startStatusNotifierHost(); // a Wayland panel's tray
    startCompositor();
    ASSERT_FALSE(m_xDisplay.isEmpty());
    writeFile(QStringLiteral("Note0001.txt"), "Take the pills");
    writeSchedule({eventLine(QStringLiteral(" 09:00 AM"), {}, QStringLiteral("[Note0001.txt]"))});
    // The first tick, two seconds after the start, falls in 09:00.
    startZeptora(QStringLiteral("@2026-06-19 08:59:59"));

    QStringList notes;
    ASSERT_TRUE(waitFor([&] {
        notes = xWaylandWindows(QStringLiteral("^Timer Note$"));
        return !notes.isEmpty();
    })) << "no note on XWayland's display: zeptora did not run through X11";
    if (!GetParam().keepsNotesOnTopInPlace)
        return;

    const QString note = notes.first();
    ASSERT_TRUE(waitFor([&] {
        const QString at = QString::fromUtf8(onXWayland(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                                                    QStringLiteral("--shell"), note})
                                                 .out);
        return at.contains(QLatin1String("X=486\n")) && at.contains(QLatin1String("Y=313\n"));
    })) << "the note is not where it was designed";

    // Another program's window over the whole note, made the active one.
    m_other.setProcessEnvironment(zeptoraEnvironment());
    m_other.start(QStringLiteral("xmessage"),
                  {QStringLiteral("-geometry"), QStringLiteral("800x600+100+100"), QStringLiteral("Another program")});
    ASSERT_TRUE(m_other.waitForStarted());
    QStringList other;
    ASSERT_TRUE(waitFor([&] {
        other = xWaylandWindows(QStringLiteral("^xmessage$"));
        return !other.isEmpty() && stacking().contains(other.first());
    })) << "the other window did not appear";
    onXWayland(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), other.first()});
    EXPECT_TRUE(waitFor([&] {
        const QStringList order = stacking();
        return order.indexOf(note) > order.indexOf(other.first());
    })) << "the other window covers the note";
    EXPECT_TRUE(holdsFor(
        [&] {
            const QStringList order = stacking();
            return order.indexOf(note) > order.indexOf(other.first());
        },
        std::chrono::seconds{2}));
    m_other.kill();
    m_other.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(E2E, WaylandE2E,
                         ::testing::Values(CompositorCase{"weston", false}, CompositorCase{"mutter", true}),
                         [](const ::testing::TestParamInfo<CompositorCase>& row) { return row.param.name; });
