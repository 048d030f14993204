#pragma once

// DesktopSession: the base fixture of the end-to-end tests. Each test gets a desktop of its own,
// so test binaries (and the tests of one binary, which ctest runs as separate processes) can run
// in parallel:
//
//   SetUp()            a private Xvfb on a free display (-displayfd), a fresh temporary root with
//                      the program's start folder, a HOME and a 0700 XDG_RUNTIME_DIR
//   TearDown()         stops zeptora, the tray host and Xvfb; when the test failed it prints
//                      zeptora's output and the visible windows and saves a screenshot in
//                      E2E_ARTIFACT_DIR
//
//   startTrayHost()    starts trayer and returns once its panel is mapped; startZeptora() does so
//                      itself unless a StatusNotifierItem host runs or withoutTrayHost() was called
//   withoutTrayHost()  zeptora gets no notification area of any kind
//   startSessionBus()  a private D-Bus session bus for zeptora and the tools (DBUS_SESSION_BUS_ADDRESS)
//   startStatusNotifierHost()
//                      a StatusNotifierWatcher with a host registered on that bus (tools/sni-host.py);
//                      statusNotifierHost(args) runs its client commands: menu, click LABEL, activate
//   startZeptora(fakeTime)
//                      starts the real build/bin/zeptora in startDir(); fakeTime is empty (the real
//                      clock) or libfaketime's start time "@YYYY-MM-DD hh:mm:ss", optionally with a
//                      speed factor: "@2026-06-19 08:59:30 x10"
//   setZeptoraProgram(program)
//                      what startZeptora() starts instead: an installed zeptora, or a script that
//                      execs one (the process stays the same, so stopping it stops zeptora)
//   zeptoraEnvironment()
//                      the environment zeptora will get; change it before startZeptora()
//   runZeptoraAsOrdinaryUser(), giveToZeptorasUser(name)
//                      when the tests run as root (who writes through any file mode), zeptora runs as
//                      "nobody", owning its folders; files the test writes are handed over one by one
//   startAnotherZeptora(process, folder)
//                      a second zeptora in folder (startDir() when empty), as the user zeptora runs
//                      as and with its environment, on the real clock; the test holds and ends it
//   zeptoraRunning(), zeptoraPid(), zeptoraOutput()
//   waitForZeptoraOnDisplay()
//                      returns once zeptora's Qt has connected to the display
//   stopZeptora()      SIGTERM, waits for the end and returns how it ended (see ProgramExit)
//   removeFakeClockAtTearDown(pid), fakeClockFiles(pid)
//                      libfaketime keeps a faked clock in /dev/shm under the pid of the process that
//                      loaded it, and removes it in an exit handler that a process ended by a signal
//                      never runs; the harness removes it once zeptora (started with the library) has
//                      stopped, and at TearDown for every pid handed to removeFakeClockAtTearDown()
//
//   eventLine(time, program, params, repeat)
//                      a schedule line as the setup dialog writes it
//   startDir(), path(name), writeFile(name, bytes), writeSchedule(lines, chimeOn),
//   writeRecorder(name), writeRecorderOnPath(name), recordedCalls(name), readFile(path), startDirEntries()
//                      files in the start folder; a recorder is a script that appends one line per
//                      call with its arguments, each in angle brackets: "<report><06-19-26>"
//
//   runTool(program, args)   any tool on this display (DISPLAY set, no faketime), with its output
//   clipboardText()          xclip -o -selection clipboard
//   findWindows(namePattern) xdotool search --onlyvisible --name (a regular expression)
//   findAnyWindows(namePattern)  the same, mapped or not
//   findWindowsByClass(cls)  xdotool search --onlyvisible --class
//   windowName(id), windowGeometry(id), xdotool(args) (mousemove, click, key, ...)
//   screenshot(file, window) import -window (root by default)
//   trayIconWindows()        zeptora's windows of an icon's size in trayer's panel
//   clickAt(x, y, button), pressKeys(names), typeText(text)
//                            the mouse and the keyboard, through xdotool
//
//   waitFor(condition, timeout)   polls condition while processing Qt events; true once it holds
//   holdsFor(condition, duration) true when condition holds every time it is polled for duration;
//                                 for checking that something does not happen
//
// Timeouts are generous on purpose: CI machines may have two cores and run tests in parallel.

#include "QtPrinting.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

class DesktopSession : public ::testing::Test {
public:
    // What a tool run gave back.
    struct ToolResult {
        int exitCode = -1; // -1 when the tool could not be started or did not finish in time
        QByteArray out;
        QByteArray err;

        [[nodiscard]] bool ok() const { return exitCode == 0; }
    };

    // How a program ended.
    struct ProgramExit {
        bool finished = false; // false: still running after the wait, then killed
        bool signalled = false;
        int code = 0; // the exit code, or the signal number when signalled

        // Ended by SIGTERM (Qt's default) or by exiting with code 0 after it.
        [[nodiscard]] bool cleanAfterTerm() const;
        [[nodiscard]] QString describe() const;
    };

    // A place within a window, from its layout.
    struct Spot {
        int x;
        int y;
    };

    struct Geometry {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    static constexpr std::chrono::milliseconds DefaultTimeout{30000};

    [[nodiscard]] static QByteArray readFile(const QString& path);
    // An event line: time text, four blanks, program, repeat, parameters.
    [[nodiscard]] static QString eventLine(const QString& time, const QString& program, const QString& params,
                                           int repeat = 0);
    static bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = DefaultTimeout);
    static bool holdsFor(const std::function<bool()>& condition, std::chrono::milliseconds duration);

protected:
    DesktopSession();
    ~DesktopSession() override;

    void SetUp() override;
    void TearDown() override;

    // Starts trayer on this display, unless it runs, and waits until its panel is mapped. Fails the test otherwise.
    void startTrayHost();
    // From now on startZeptora() starts no tray host.
    void withoutTrayHost() { m_trayHostWanted = false; }
    // Starts a private session bus and hands its address to zeptora and the tools. Fails the test otherwise.
    void startSessionBus();
    // Starts a StatusNotifierItem host on the session bus (started first when needed); options as
    // tools/sni-host.py's watch takes them.
    void startStatusNotifierHost(const QStringList& options = {});
    // Runs the host's client with args (see tools/sni-host.py).
    ToolResult statusNotifierHost(const QStringList& args);
    // The services of the items registered with the host so far.
    [[nodiscard]] QStringList statusNotifierItems();

    // The environment startZeptora() gives the program.
    [[nodiscard]] QProcessEnvironment& zeptoraEnvironment() { return m_zeptoraEnvironment; }
    // The program startZeptora() starts; build/bin/zeptora unless set.
    void setZeptoraProgram(const QString& program) { m_zeptoraProgram = program; }
    // Starts zeptora in startDir(); fakeTime as described at the top. Fails the test when it does not start.
    void startZeptora(const QString& fakeTime = {});
    // Starts another zeptora in folder (see the top) in process. Fails the test when it does not start.
    void startAnotherZeptora(QProcess& process, const QString& folder = {});
    // From now on zeptora runs as an ordinary user (see the top); false when there is none to run it as.
    [[nodiscard]] bool runZeptoraAsOrdinaryUser();
    // Makes name in the start folder the file of the user zeptora runs as.
    void giveToZeptorasUser(const QString& name);
    [[nodiscard]] bool zeptoraRunning() const;
    [[nodiscard]] qint64 zeptoraPid() const;
    // Everything zeptora wrote to stdout and stderr so far.
    [[nodiscard]] QByteArray zeptoraOutput();
    // Waits until zeptora's Qt has connected to the display (its selection owner window exists);
    // false when it ended or did not connect within the timeout.
    bool waitForZeptoraOnDisplay(std::chrono::milliseconds timeout = DefaultTimeout);
    // Sends SIGTERM and waits for the end (kills it when it does not end within the timeout).
    ProgramExit stopZeptora(std::chrono::milliseconds timeout = DefaultTimeout);
    // A process of the test's own started with libfaketime preloaded: its clock files are removed at
    // TearDown, after the test has stopped it.
    void removeFakeClockAtTearDown(qint64 pid);
    // The files in /dev/shm of the faked clock that process pid made.
    [[nodiscard]] static QStringList fakeClockFiles(qint64 pid);

    [[nodiscard]] QString display() const { return m_display; }
    [[nodiscard]] QString startDir() const;
    [[nodiscard]] QString path(const QString& name) const;
    void writeFile(const QString& name, const QByteArray& bytes);
    // Writes Zeptora.cfg: the reserved line, the chime flag, then the event lines, each ending in CR LF.
    void writeSchedule(const QStringList& eventLines, bool chimeOn = false);
    // Writes an executable script that appends a line per call to name + ".log"; returns its path.
    QString writeRecorder(const QString& name);
    // Writes a recorder bin/name and puts bin first on zeptora's PATH, in place of the program name;
    // returns the recorder's name for recordedCalls().
    QString writeRecorderOnPath(const QString& name);
    // The lines the recorder name has written so far.
    [[nodiscard]] QStringList recordedCalls(const QString& name) const;
    // Names in the start folder, sorted, without "." and "..", hidden ones included.
    [[nodiscard]] QStringList startDirEntries() const;

    ToolResult runTool(const QString& program, const QStringList& args,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds{15000});
    [[nodiscard]] QString clipboardText();
    [[nodiscard]] QStringList findWindows(const QString& namePattern);
    // Also the windows that are not mapped.
    [[nodiscard]] QStringList findAnyWindows(const QString& namePattern);
    [[nodiscard]] QStringList findWindowsByClass(const QString& windowClass);
    [[nodiscard]] QString windowName(const QString& window);
    [[nodiscard]] Geometry windowGeometry(const QString& window);
    ToolResult xdotool(const QStringList& args);
    bool screenshot(const QString& file, const QString& window = QStringLiteral("root"));
    // zeptora's windows of the icon's size that sit in the notification area at the bottom.
    [[nodiscard]] QStringList trayIconWindows();
    void clickAt(int x, int y, const QString& button);
    void pressKeys(const QStringList& names);
    // Types text into the focused window, a little slower than xdotool would, as a person types.
    void typeText(const QString& text);

    // Ends a program a test started, printing what it wrote when the test failed.
    void endProgram(QProcess& program, const char* name);

private:
    void startDisplay();
    // Runs the program process starts as the user zeptora runs as.
    void runAsZeptorasUser(QProcess& process) const;
    void stopProcess(QProcess& process, std::chrono::milliseconds timeout);
    void reportFailure();
    void removeFakeClockOf(qint64 pid);
    [[nodiscard]] QProcessEnvironment toolEnvironment() const;

    std::unique_ptr<QTemporaryDir> m_root;
    QProcess m_xvfb;
    QProcess m_trayer;
    QProcess m_sessionBus;
    QProcess m_sniHost;
    QByteArray m_sniHostOutput;
    bool m_trayHostWanted = true;
    QProcess m_zeptora;
    QString m_zeptoraProgram;
    QString m_display;
    QProcessEnvironment m_zeptoraEnvironment;
    QByteArray m_zeptoraOutput;
    // zeptora's pid while it runs under libfaketime, kept past its end; 0 otherwise.
    qint64 m_fakeClockZeptora = 0;
    std::vector<qint64> m_fakeClockProcesses;
    // The user and group zeptora runs as, when not the tests' own.
    std::optional<std::pair<unsigned, unsigned>> m_zeptoraUser;
};
