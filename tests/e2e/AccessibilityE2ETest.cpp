/*
 * Opens four windows of two programs, reads their accessible objects through an external script
 * and checks names and keyboard accelerators. The fixture starts the accessibility bus before
 * either program, and walk turns the script's JSON lines into Accessible records. The test repeats
 * the walk until the expected windows are present, then works on that last snapshot alone.
 */
#include "DesktopSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

// Every window of both programs as a screen reader finds it on the AT-SPI bus: the real zeptora and
// zptmail on Xvfb, with the accessibility bus of a private session bus, walked with pyatspi.

namespace {

// One accessible object as tools/atspi-walk.py prints it.
struct Accessible {
    QString window;
    QString role;
    QString name;
    bool focusable = false;
    // Empty for a control that lies on no tab page.
    QString page;
    // Stored in lower case, so the same accelerator compares equal however a toolkit spells it.
    QStringList keys;
};

} // namespace

class AccessibilityE2E : public DesktopSession {
protected:
    void SetUp() override {
        // The session's own setup comes first, because the steps below take their environment from
        // it.
        DesktopSession::SetUp();
        startStatusNotifierHost();
        // The accessibility bus the toolkits and pyatspi look up on the session bus.
        m_a11yBus.setProcessEnvironment(zeptoraEnvironment());
        m_a11yBus.setStandardOutputFile(QProcess::nullDevice());
        m_a11yBus.setStandardErrorFile(QProcess::nullDevice());
        m_a11yBus.start(QStringLiteral(AT_SPI_BUS_LAUNCHER), {QStringLiteral("--launch-immediately")});
        ASSERT_TRUE(m_a11yBus.waitForStarted()) << m_a11yBus.errorString().toStdString();
        // Has to be set before zeptora or the mail program starts, since a process gets its
        // environment at launch. It makes Qt expose its widgets even when no assistive tool has
        // been detected.
        zeptoraEnvironment().insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    }

    void TearDown() override {
        // The mail program is this fixture's own process, so it is ended here, and waited for,
        // before the session goes down.
        if (m_mail.state() != QProcess::NotRunning) {
            m_mail.kill();
            m_mail.waitForFinished();
        }
        DesktopSession::TearDown();
        // The bus goes last, after the programs that talk to it. It is asked to quit first and
        // killed only if it doesn't finish in the default waiting time.
        m_a11yBus.terminate();
        if (!m_a11yBus.waitForFinished())
            m_a11yBus.kill();
    }

    void startMail() {
        m_mail.setProcessEnvironment(zeptoraEnvironment());
        m_mail.setWorkingDirectory(startDir());
        m_mail.setStandardOutputFile(QProcess::nullDevice());
        m_mail.setStandardErrorFile(QProcess::nullDevice());
        m_mail.start(QStringLiteral(ZPTMAIL_BINARY), {});
        ASSERT_TRUE(m_mail.waitForStarted()) << m_mail.errorString().toStdString();
    }

    // The objects of the named programs' windows shown now.
    QList<Accessible> walk(const QStringList& applications) {
        QList<Accessible> found;
        const ToolResult walked =
            runTool(QStringLiteral(E2E_TOOLS_DIR "/atspi-walk.py"), applications, std::chrono::milliseconds{60000});
        EXPECT_TRUE(walked.ok()) << walked.err.toStdString();
        for (const QByteArray& line : walked.out.split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            // Blank lines, such as the one after the final newline, and lines that aren't JSON
            // objects parse to an empty object.
            if (object.isEmpty())
                continue;
            Accessible accessible{
                object[QLatin1String("window")].toString(), object[QLatin1String("role")].toString(),
                object[QLatin1String("name")].toString(),   object[QLatin1String("focusable")].toBool(),
                object[QLatin1String("page")].toString(),   {}};
            for (const QJsonValue key : object[QLatin1String("keys")].toArray())
                accessible.keys << key.toString().toLower();
            found << accessible;
        }
        return found;
    }

    QProcess m_a11yBus;
    QProcess m_mail;
};

TEST_F(AccessibilityE2E, EveryFocusableControlOfEveryWindowIsNamedAndEachAcceleratorHasOneOwner) {
    // The note and the schedule naming it must exist before zeptora starts, so that the event is
    // there for the first tick.
    writeFile(QStringLiteral("Note0001.txt"), "Take the pills");
    writeSchedule({eventLine(QStringLiteral(" 09:00 AM"), {}, QStringLiteral("[Note0001.txt]"))});
    // The first tick, two seconds after the start, falls in 09:00.
    startZeptora(QStringLiteral("@2026-06-19 08:59:59"));
    // The host can only activate the icon or click its menu once the icon has registered.
    ASSERT_TRUE(waitFor([this] { return !statusNotifierItems().isEmpty(); })) << "the icon did not register";
    ASSERT_TRUE(waitFor([this] { return !findWindows(QStringLiteral("^Timer Note$")).isEmpty(); })) << "no note";
    ASSERT_TRUE(statusNotifierHost({QStringLiteral("activate")}).ok());
    ASSERT_TRUE(statusNotifierHost({QStringLiteral("click"), QStringLiteral("_About")}).ok());
    startMail();

    // The setup title contains the date, so it has to change together with the start time given
    // above.
    const QSet<QString> windows = {QStringLiteral("Timer Note"),
                                   QStringLiteral("Zeptora Setup for Friday, 19 June 2026"),
                                   QStringLiteral("About Zeptora"), QStringLiteral("Zeptora Mail")};
    QList<Accessible> objects;
    ASSERT_TRUE(waitFor(
        [&] {
            // Replaced on each attempt, because windows can reach the bus at different moments and
            // an early walk may be partial.
            objects = walk({QStringLiteral("Zeptora"), QStringLiteral("Zeptora Mail")});
            QSet<QString> walked;
            for (const Accessible& object : objects)
                walked << object.window;
            // Asks whether all expected titles are among those walked; additional windows don't
            // matter and are skipped below.
            return walked.contains(windows);
        },
        std::chrono::milliseconds{60000}))
        << "not every window reached the accessibility bus";

    int focusable = 0;
    for (const Accessible& object : objects) {
        if (!windows.contains(object.window) || !object.focusable)
            continue;
        ++focusable;
        EXPECT_FALSE(object.name.trimmed().isEmpty())
            << "a " << object.role.toStdString() << " of \"" << object.window.toStdString() << "\" has no name";
    }
    // Without a minimum, a walk that returned almost nothing would pass the name check.
    EXPECT_GT(focusable, 40) << "the walk found too few controls";

    // An accelerator is pressed in one window while one page of each tab widget shows: the controls
    // off every page and those of one page share the keys.
    for (const QString& window : windows) {
        SCOPED_TRACE(window.toStdString());
        QSet<QString> pages;
        for (const Accessible& object : objects)
            if (object.window == window && !object.page.isEmpty())
                pages << object.page;
        // A window without tabs still needs one pass, made with an empty page name.
        if (pages.isEmpty())
            pages << QString();
        for (const QString& page : pages) {
            // A multimap keeps each owner of a key, where a plain map would overwrite the first
            // and hide the clash. If Alt+A is on a button outside the tabs and on page one, that
            // page's pass counts 2 and fails; Alt+S on pages one and two counts 1 in each pass.
            QMultiMap<QString, QString> owners;
            for (const Accessible& object : objects) {
                if (object.window != window || (!object.page.isEmpty() && object.page != page))
                    continue;
                for (const QString& key : object.keys)
                    if (key.startsWith(QLatin1String("alt+")))
                        owners.insert(key, object.role + QLatin1Char(' ') + object.name);
            }
            for (const QString& key : owners.uniqueKeys())
                EXPECT_EQ(owners.count(key), 1) << key.toStdString() << " belongs to "
                                                << owners.values(key).join(QStringLiteral(", ")).toStdString();
        }
    }
}
