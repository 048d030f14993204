/*
 * Runs the real zeptora on a private X display with a private home folder, and lets tests watch
 * and drive it from outside through xdotool, xclip and a StatusNotifierItem script. SetUp makes a
 * temporary folder, starts Xvfb and fills m_zeptoraEnvironment; the helpers that add a session
 * bus, another user or a PATH folder change that shared state, so they must be called before
 * startZeptora copies it. Tools run through runTool with the same environment minus the faked
 * clock. Waits run Qt's event loop, which is what keeps process states and output up to date.
 * TearDown reports a failure while the display still lives, and stops the display last.
 */
#include "DesktopSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <grp.h>
#include <iostream>
#include <pwd.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;

constexpr milliseconds PollInterval{50};

int toMs(milliseconds duration) {
    return static_cast<int>(duration.count());
}

// "a\n\nb\n" gives "a" and "b". Empty output gives an empty list, which the pollers read as
// "nothing there yet".
QStringList nonEmptyLines(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The permissions are set after the folder exists, so the umask has no say in them. The XDG
// specification wants the runtime folder open to its owner alone (0700).
bool makePrivateFolder(const QString& path) {
    return QDir().mkpath(path) &&
           QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Inside single quotes the shell takes all but the quote itself literally, so each quote closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
QString quoteForShell(QString text) {
    return QLatin1Char('\'') + text.replace(QLatin1String("'"), QLatin1String("'\\''")) + QLatin1Char('\'');
}

} // namespace

// SIGTERM may end the program outright or be handled and lead to exit code 0; both count. A
// program that had to be killed has finished == false and does not.
bool DesktopSession::ProgramExit::cleanAfterTerm() const {
    return finished && (signalled ? code == SIGTERM : code == 0);
}

QString DesktopSession::ProgramExit::describe() const {
    if (!finished)
        return QStringLiteral("still running, killed");
    return signalled ? QStringLiteral("ended by signal %1").arg(code) : QStringLiteral("exited with code %1").arg(code);
}

// The built binary is the default; runZeptoraAsOrdinaryUser replaces it with a copy.
DesktopSession::DesktopSession()
    : m_zeptoraProgram(QStringLiteral(ZEPTORA_BINARY)) {}

DesktopSession::~DesktopSession() = default;

void DesktopSession::SetUp() {
    // The folder and all in it are removed when this object is destroyed, after TearDown has
    // stopped the processes that use it.
    m_root = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("zeptora-e2e-XXXXXX")));
    ASSERT_TRUE(m_root->isValid()) << m_root->errorString().toStdString();
    const QString home = m_root->filePath(QStringLiteral("home"));
    const QString runtime = m_root->filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(startDir()));
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(makePrivateFolder(runtime));

    startDisplay();
    // A failed ASSERT inside startDisplay returns from that function only, so the outcome has to
    // be checked again here to stop SetUp.
    ASSERT_FALSE(m_display.isEmpty());

    // A clean environment: nothing of the machine's desktop session (no D-Bus session, no
    // settings in the real HOME) leaks into the program under test.
    m_zeptoraEnvironment = QProcessEnvironment();
    m_zeptoraEnvironment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin")));
    m_zeptoraEnvironment.insert(QStringLiteral("HOME"), home);
    m_zeptoraEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_zeptoraEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    m_zeptoraEnvironment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    m_zeptoraEnvironment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    m_zeptoraEnvironment.insert(QStringLiteral("DISPLAY"), m_display);
    // The helpers find and click X windows, so Qt must not choose another platform such as
    // Wayland.
    m_zeptoraEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_zeptoraEnvironment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    m_zeptoraEnvironment.insert(QStringLiteral("TZ"), qEnvironmentVariable("TZ", QStringLiteral("UTC")));
}

// googletest calls this even when SetUp failed half-way, so each step has to cope with processes
// that were never started and an empty display.
void DesktopSession::TearDown() {
    if (HasFailure())
        reportFailure();
    if (m_zeptora.state() != QProcess::NotRunning)
        stopZeptora();
    // stopZeptora has already done this if it ran; the call is for a program that ended by itself.
    // A process id of 0 is ignored.
    removeFakeClockOf(m_fakeClockZeptora);
    for (const qint64 pid : m_fakeClockProcesses)
        removeFakeClockOf(pid);
    // The order goes from clients to servers: the host before the bus it talks on, the tray panel
    // before the X server it draws on.
    stopProcess(m_sniHost, milliseconds{5000});
    stopProcess(m_sessionBus, milliseconds{5000});
    stopProcess(m_trayer, milliseconds{5000});
    stopProcess(m_xvfb, milliseconds{5000});
}

void DesktopSession::startDisplay() {
    // -displayfd 1: Xvfb picks a free display itself and writes its number to stdout once it
    // accepts connections. -noreset keeps the server as it is when the last client leaves.
    m_xvfb.setStandardErrorFile(QProcess::nullDevice());
    m_xvfb.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                  QStringLiteral("-noreset")});
    ASSERT_TRUE(m_xvfb.waitForStarted(toMs(DefaultTimeout))) << "Xvfb: " << m_xvfb.errorString().toStdString();
    // The wait also ends when Xvfb exits, so a server that cannot start fails at once instead of
    // using up the timeout; the empty line read next tells the two cases apart.
    ASSERT_TRUE(waitFor([this] { return m_xvfb.canReadLine() || m_xvfb.state() == QProcess::NotRunning; }))
        << "Xvfb did not report its display";
    const QByteArray number = m_xvfb.readLine().trimmed();
    ASSERT_FALSE(number.isEmpty()) << "Xvfb ended without a display";
    // The line "99\n" becomes the display name ":99".
    m_display = QStringLiteral(":") + QString::fromLatin1(number);
}

// A second call while the panel runs does nothing, so startZeptora can call this at each start.
void DesktopSession::startTrayHost() {
    if (m_trayer.state() != QProcess::NotRunning)
        return;
    m_trayer.setProcessEnvironment(toolEnvironment());
    m_trayer.setStandardOutputFile(QProcess::nullDevice());
    m_trayer.setStandardErrorFile(QProcess::nullDevice());
    // The panel lies along the bottom edge of the 768 pixel high screen; trayIconWindows relies on
    // that place and on the small height.
    m_trayer.start(QStringLiteral("trayer"),
                   {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                    QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                    QStringLiteral("--height"), QStringLiteral("24")});
    ASSERT_TRUE(m_trayer.waitForStarted(toMs(DefaultTimeout))) << "trayer: " << m_trayer.errorString().toStdString();
    // A started process is not yet a tray: zeptora should meet the panel, so its window has to be
    // there first.
    ASSERT_TRUE(waitFor([this] { return !findWindowsByClass(QStringLiteral("trayer")).isEmpty(); }))
        << "trayer's panel did not appear";
}

// Call this before startZeptora: the address reaches the program and the tools only through
// m_zeptoraEnvironment. Calling it again while the bus runs keeps the same bus and address.
void DesktopSession::startSessionBus() {
    if (m_sessionBus.state() != QProcess::NotRunning)
        return;
    m_sessionBus.setStandardErrorFile(QProcess::nullDevice());
    // With --nofork the daemon stays the very process that m_sessionBus holds, so TearDown can
    // stop it. It prints its address as one line on stdout.
    m_sessionBus.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(m_sessionBus.waitForStarted(toMs(DefaultTimeout))) << m_sessionBus.errorString().toStdString();
    ASSERT_TRUE(waitFor([this] { return m_sessionBus.canReadLine() || m_sessionBus.state() == QProcess::NotRunning; }))
        << "dbus-daemon did not say its address";
    const QString address = QString::fromUtf8(m_sessionBus.readLine().trimmed());
    ASSERT_FALSE(address.isEmpty()) << "dbus-daemon ended";
    m_zeptoraEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
}

// Start the host before zeptora, since startZeptora brings up trayer when no such host runs. The
// bus comes first because toolEnvironment copies its address.
void DesktopSession::startStatusNotifierHost(const QStringList& options) {
    startSessionBus();
    m_sniHostOutput.clear();
    m_sniHost.setProcessEnvironment(toolEnvironment());
    // The script's errors go straight to the test's own stderr and stay out of stdout, whose lines
    // are parsed.
    m_sniHost.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_sniHost.start(QStringLiteral(E2E_TOOLS_DIR "/sni-host.py"), QStringList{QStringLiteral("watch")} + options);
    ASSERT_TRUE(m_sniHost.waitForStarted(toMs(DefaultTimeout))) << m_sniHost.errorString().toStdString();
    ASSERT_TRUE(waitFor([this] {
                    // Reading empties QProcess's buffer, so the text is gathered in
                    // m_sniHostOutput. An item that arrives together with "ready" is thus kept for
                    // statusNotifierItems.
                    m_sniHostOutput += m_sniHost.readAllStandardOutput();
                    return m_sniHostOutput.startsWith("ready\n") || m_sniHost.state() == QProcess::NotRunning;
                }) &&
                m_sniHost.state() == QProcess::Running)
        << "the StatusNotifierItem host did not start";
}

// A separate short run of the script that also runs as "watch"; it finds the bus through
// toolEnvironment.
DesktopSession::ToolResult DesktopSession::statusNotifierHost(const QStringList& args) {
    return runTool(QStringLiteral(E2E_TOOLS_DIR "/sni-host.py"), args);
}

// Each line the watching script printed, apart from "ready", counts as an item. The text only
// grows, so an item once printed stays in the list for the life of that host.
QStringList DesktopSession::statusNotifierItems() {
    m_sniHostOutput += m_sniHost.readAllStandardOutput();
    QStringList items = nonEmptyLines(m_sniHostOutput);
    items.removeAll(QStringLiteral("ready"));
    return items;
}

void DesktopSession::startZeptora(const QString& fakeTime) {
    ASSERT_EQ(m_zeptora.state(), QProcess::NotRunning) << "zeptora is already running";
    // Without a notification area zeptora says so in a box, which no other test expects.
    if (m_trayHostWanted && m_sniHost.state() == QProcess::NotRunning)
        startTrayHost();
    // A copy, so that the faked clock of this start does not carry over to later starts.
    QProcessEnvironment environment = m_zeptoraEnvironment;
    if (!fakeTime.isEmpty()) {
        // The library itself rather than the faketime wrapper, so the process we hold (and signal)
        // is zeptora. "@" starts the clock there and lets it run; a frozen clock would stop the timers.
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAKETIME_LIBRARY));
        // "@2026-06-19 08:59:30 x10" starts the clock at that time and runs it ten times as fast,
        // so an event at 09:00 is due after about 3 real seconds.
        environment.insert(QStringLiteral("FAKETIME"), fakeTime);
    }
    m_zeptoraOutput.clear();
    m_zeptora.setProcessEnvironment(environment);
    m_zeptora.setWorkingDirectory(startDir());
    // stdout and stderr land in one buffer, so zeptoraOutput finds a message whichever of the two
    // it was written to.
    m_zeptora.setProcessChannelMode(QProcess::MergedChannels);
    runAsZeptorasUser(m_zeptora);
    // A zeptora of an earlier start that ended by itself leaves its clock behind too.
    removeFakeClockOf(m_fakeClockZeptora);
    m_zeptora.start(m_zeptoraProgram, {});
    ASSERT_TRUE(m_zeptora.waitForStarted(toMs(DefaultTimeout))) << "zeptora: " << m_zeptora.errorString().toStdString();
    // The environment is asked rather than fakeTime, so a library that was put into
    // m_zeptoraEnvironment itself counts too. The id is kept because QProcess reports 0 once the
    // program has ended.
    if (environment.value(QStringLiteral("LD_PRELOAD")).contains(QStringLiteral(FAKETIME_LIBRARY)))
        m_fakeClockZeptora = m_zeptora.processId();
}

// Without a chosen user the process keeps the user of the test. Call this before the process
// starts.
void DesktopSession::runAsZeptorasUser(QProcess& process) const {
    if (!m_zeptoraUser)
        return;
    const auto [uid, gid] = *m_zeptoraUser;
    // This runs in the child between fork and exec. Groups go first and the user last, because
    // after setuid the process may no longer change its groups. If a step fails, the child ends
    // there, so zeptora never runs with root's rights by mistake; _exit skips the exit handlers
    // and buffers inherited from the test.
    process.setChildProcessModifier([uid, gid] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(126);
    });
}

// The caller owns the process and has to end it, for instance with endProgram. An empty folder
// means the start folder, where it meets the zeptora of startZeptora.
void DesktopSession::startAnotherZeptora(QProcess& process, const QString& folder) {
    process.setProcessEnvironment(m_zeptoraEnvironment);
    process.setWorkingDirectory(folder.isEmpty() ? startDir() : folder);
    runAsZeptorasUser(process);
    process.start(m_zeptoraProgram, {});
    ASSERT_TRUE(process.waitForStarted(toMs(DefaultTimeout))) << "zeptora: " << process.errorString().toStdString();
}

// Returns true without changing anything when the test is not root, and false when there is no
// "nobody" account. Call it at most once, before the first start: the copy below cannot replace an
// existing file.
bool DesktopSession::runZeptoraAsOrdinaryUser() {
    if (::geteuid() != 0)
        return true;
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr)
        return false;
    m_zeptoraUser = std::make_pair(nobody->pw_uid, nobody->pw_gid);
    // The temporary root is open to its owner alone, so it must change hands too or the new user
    // could not enter the folders below it. Files already inside keep their owner;
    // giveToZeptorasUser is for those.
    for (const QString& folder : {m_root->path(), startDir(), m_root->filePath(QStringLiteral("home")),
                                  m_root->filePath(QStringLiteral("runtime"))})
        EXPECT_EQ(::chown(QFile::encodeName(folder).constData(), nobody->pw_uid, nobody->pw_gid), 0)
            << folder.toStdString();
    // The build folder may lie where that user cannot reach (a clone under /root), so the program
    // runs from a copy of its own.
    const QString copy = m_root->filePath(QStringLiteral("zeptora"));
    // QFile::copy takes the permissions along, so the copy can be executed.
    EXPECT_TRUE(QFile::copy(m_zeptoraProgram, copy)) << m_zeptoraProgram.toStdString();
    m_zeptoraProgram = copy;
    return true;
}

void DesktopSession::giveToZeptorasUser(const QString& name) {
    if (!m_zeptoraUser)
        return;
    EXPECT_EQ(::chown(QFile::encodeName(path(name)).constData(), m_zeptoraUser->first, m_zeptoraUser->second), 0)
        << name.toStdString();
}

// The state changes only when Qt handles the process's end, so poll this through waitFor rather
// than in a bare loop.
bool DesktopSession::zeptoraRunning() const {
    return m_zeptora.state() == QProcess::Running;
}

qint64 DesktopSession::zeptoraPid() const {
    return m_zeptora.processId();
}

// Reading takes the bytes out of QProcess, so they are gathered here; each call returns all output
// since the last start.
QByteArray DesktopSession::zeptoraOutput() {
    m_zeptoraOutput += m_zeptora.readAll();
    return m_zeptoraOutput;
}

// Qt's X11 clipboard support creates this window, which is never shown, hence findAnyWindows. The
// wait also ends when the program dies, and the last check turns that into false.
bool DesktopSession::waitForZeptoraOnDisplay(milliseconds timeout) {
    const QString owner = QStringLiteral("^Qt Selection Owner for ") +
                          QFileInfo(QStringLiteral(ZEPTORA_BINARY)).fileName() + QLatin1Char('$');
    return waitFor([&] { return !zeptoraRunning() || !findAnyWindows(owner).isEmpty(); }, timeout) && zeptoraRunning();
}

// If the program is already over, this reports how it ended, so a test may call it after a normal
// close. If it outlives SIGTERM for the whole timeout it is killed, and finished stays false.
DesktopSession::ProgramExit DesktopSession::stopZeptora(milliseconds timeout) {
    ProgramExit result;
    if (m_zeptora.state() == QProcess::NotRunning) {
        result.finished = true;
    } else {
        // The state check matters: processId is 0 for a process that is not running, and kill with
        // 0 would signal the test's own process group.
        if (m_zeptora.state() == QProcess::Running)
            ::kill(static_cast<pid_t>(m_zeptora.processId()), SIGTERM);
        result.finished = waitFor([this] { return m_zeptora.state() == QProcess::NotRunning; }, timeout);
        if (!result.finished) {
            m_zeptora.kill();
            m_zeptora.waitForFinished(toMs(timeout));
        }
    }
    if (result.finished) {
        // On Unix CrashExit means a signal ended the program, and exitCode then holds the signal's
        // number, which cleanAfterTerm compares with SIGTERM.
        result.signalled = m_zeptora.exitStatus() == QProcess::CrashExit;
        result.code = m_zeptora.exitCode();
    }
    m_zeptoraOutput += m_zeptora.readAll();
    // The clock's files go only once the process is gone, including one that had to be killed.
    if (result.finished || m_zeptora.state() == QProcess::NotRunning)
        removeFakeClockOf(m_fakeClockZeptora);
    return result;
}

// For programs that startZeptora did not start, whose process ids are not noted otherwise.
void DesktopSession::removeFakeClockAtTearDown(qint64 pid) {
    m_fakeClockProcesses.push_back(pid);
}

QStringList DesktopSession::fakeClockFiles(qint64 pid) {
    QStringList files;
    // Linux shows shared memory as files in /dev/shm and puts "sem." before a semaphore's name, so
    // "/faketime_sem_42" is the file sem.faketime_sem_42 there.
    for (const QString& name : {QStringLiteral("faketime_shm_%1"), QStringLiteral("sem.faketime_sem_%1")}) {
        const QString file = QStringLiteral("/dev/shm/") + name.arg(pid);
        if (QFileInfo::exists(file))
            files << file;
    }
    return files;
}

// The results of the two unlink calls are ignored, since names that are already gone are fine; the
// check at the end decides by what is left.
void DesktopSession::removeFakeClockOf(qint64 pid) {
    if (pid <= 0)
        return;
    // The names libfaketime gives its shared memory and semaphore.
    ::shm_unlink(QStringLiteral("/faketime_shm_%1").arg(pid).toLocal8Bit().constData());
    ::sem_unlink(QStringLiteral("/faketime_sem_%1").arg(pid).toLocal8Bit().constData());
    // Forgetting the id keeps a later call from touching the clock of a new process with the same
    // number. pid is a copy, so the check below still has it.
    if (pid == m_fakeClockZeptora)
        m_fakeClockZeptora = 0;
    EXPECT_EQ(fakeClockFiles(pid), QStringList()) << "the faked clock of process " << pid << " stays";
}

// Asks with SIGTERM first and kills only after the timeout, so in the worst case this takes twice
// the timeout.
void DesktopSession::stopProcess(QProcess& process, milliseconds timeout) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(toMs(timeout))) {
        process.kill();
        process.waitForFinished(toMs(timeout));
    }
}

// The output is read after the end, so it includes what the program wrote while closing.
void DesktopSession::endProgram(QProcess& program, const char* name) {
    stopProcess(program, milliseconds{10000});
    if (HasFailure())
        std::cerr << "---- " << name << "'s output:\n" << program.readAll().toStdString() << "\n";
}

QString DesktopSession::startDir() const {
    return m_root->filePath(QStringLiteral("start"));
}

// QDir leaves an absolute name as it is, so a full path may be passed too.
QString DesktopSession::path(const QString& name) const {
    return QDir(startDir()).filePath(name);
}

// A failed ASSERT returns from here only; the calling test runs on unless it checks for failures.
void DesktopSession::writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.errorString().toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// One event with the chime on gives "Zeptora schedule", "1" and the event, each line ended by CR
// LF. An empty list leaves just the first two lines.
void DesktopSession::writeSchedule(const QStringList& eventLines, bool chimeOn) {
    QByteArray bytes = QByteArrayLiteral("Zeptora schedule\r\n") + (chimeOn ? "1" : "0") + "\r\n";
    for (const QString& line : eventLines)
        bytes += line.toUtf8() + "\r\n";
    writeFile(QStringLiteral("Zeptora.cfg"), bytes);
}

// The script adds one line per call to its own name plus ".log", with each argument in angle
// brackets: the arguments a and "b c" give <a><b c>. A call without arguments writes an empty
// line, which recordedCalls does not count. The log's path is absolute, so the caller's working
// folder does not matter.
QString DesktopSession::writeRecorder(const QString& name) {
    const QString script = path(name);
    // One write per call, so calls that overlap do not mix their lines.
    const QByteArray text = QByteArrayLiteral("#!/bin/bash\nset -euo pipefail\nline=\nfor arg in \"$@\"; do "
                                              "line=\"$line<$arg>\"; done\nprintf '%s\\n' \"$line\" >> ") +
                            quoteForShell(script + QStringLiteral(".log")).toUtf8() + "\n";
    writeFile(name, text);
    EXPECT_TRUE(
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    return script;
}

// Call this before startZeptora, which copies PATH. The folder goes in front, so the recorder is
// found before a system program of the same name. The returned "bin/" name is the one
// recordedCalls takes.
QString DesktopSession::writeRecorderOnPath(const QString& name) {
    const QString folder = path(QStringLiteral("bin"));
    EXPECT_TRUE(QDir().mkpath(folder));
    const QString recorder = QStringLiteral("bin/") + name;
    writeRecorder(recorder);
    m_zeptoraEnvironment.insert(QStringLiteral("PATH"),
                                folder + QLatin1Char(':') + m_zeptoraEnvironment.value(QStringLiteral("PATH")));
    return recorder;
}

// Before the first call there is no log, which gives an empty list, so this can be polled.
QStringList DesktopSession::recordedCalls(const QString& name) const {
    return nonEmptyLines(readFile(path(name + QStringLiteral(".log"))));
}

// The repeat count stands before the parameters in the line: " 09:00 AM", /x/rec.sh, "fired" and 1
// give " 09:00 AM    ,/x/rec.sh,1,fired".
QString DesktopSession::eventLine(const QString& time, const QString& program, const QString& params, int repeat) {
    return time + QStringLiteral("    ,") + program + QLatin1Char(',') + QString::number(repeat) + QLatin1Char(',') +
           params;
}

QByteArray DesktopSession::readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden and special files are listed as well, sorted by name, so a test can compare the whole
// content of the folder and notice stray files.
QStringList DesktopSession::startDirEntries() const {
    return QDir(startDir())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QProcessEnvironment DesktopSession::toolEnvironment() const {
    QProcessEnvironment environment = m_zeptoraEnvironment;
    // Tools run on the real clock: a preloaded faketime would distort their own waits.
    environment.remove(QStringLiteral("LD_PRELOAD"));
    environment.remove(QStringLiteral("FAKETIME"));
    // This is the case when SetUp failed before it filled the environment; the tools still need
    // PATH.
    if (environment.isEmpty())
        environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    return environment;
}

DesktopSession::ToolResult DesktopSession::runTool(const QString& program, const QStringList& args,
                                                   milliseconds timeout) {
    ToolResult result;
    QProcess tool;
    tool.setProcessEnvironment(toolEnvironment());
    tool.start(program, args);
    if (!tool.waitForStarted(toMs(timeout))) {
        result.err = tool.errorString().toUtf8();
        return result;
    }
    // Closing stdin keeps a tool that reads it from waiting forever.
    tool.closeWriteChannel();
    // Waiting in the event loop, not in waitForFinished, lets the output and state of zeptora and
    // the hosts move on while the tool runs.
    if (!waitFor([&tool] { return tool.state() == QProcess::NotRunning; }, timeout)) {
        tool.kill();
        tool.waitForFinished();
        result.err = "timed out";
        return result;
    }
    // For a tool ended by a signal, exitCode would be the signal's number; -1 keeps that apart
    // from real exit codes.
    result.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    result.out = tool.readAllStandardOutput();
    result.err = tool.readAllStandardError();
    return result;
}

QString DesktopSession::clipboardText() {
    const ToolResult result = runTool(
        QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    return result.ok() ? QString::fromUtf8(result.out) : QString();
}

// The pattern is a regular expression: "^Zeptora$" leaves out "Zeptora Setup". No match and a
// failed xdotool both give an empty list.
QStringList DesktopSession::findWindows(const QString& namePattern) {
    return nonEmptyLines(
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), namePattern})
            .out);
}

// Also finds windows that are not shown, such as the one waitForZeptoraOnDisplay looks for.
QStringList DesktopSession::findAnyWindows(const QString& namePattern) {
    return nonEmptyLines(xdotool({QStringLiteral("search"), QStringLiteral("--name"), namePattern}).out);
}

QStringList DesktopSession::findWindowsByClass(const QString& windowClass) {
    return nonEmptyLines(
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"), windowClass})
            .out);
}

QString DesktopSession::windowName(const QString& window) {
    return QString::fromUtf8(xdotool({QStringLiteral("getwindowname"), window}).out).trimmed();
}

DesktopSession::Geometry DesktopSession::windowGeometry(const QString& window) {
    Geometry geometry;
    const ToolResult result = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    // With --shell xdotool prints lines such as "X=300", split here into "X" and 300. Other keys
    // are skipped, and a field without a line keeps its initial value.
    for (const QString& line : nonEmptyLines(result.out)) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const int value = line.section(QLatin1Char('='), 1).toInt();
        if (key == QLatin1String("X"))
            geometry.x = value;
        else if (key == QLatin1String("Y"))
            geometry.y = value;
        else if (key == QLatin1String("WIDTH"))
            geometry.width = value;
        else if (key == QLatin1String("HEIGHT"))
            geometry.height = value;
    }
    return geometry;
}

DesktopSession::ToolResult DesktopSession::xdotool(const QStringList& args) {
    return runTool(QStringLiteral("xdotool"), args);
}

bool DesktopSession::screenshot(const QString& file, const QString& window) {
    return runTool(QStringLiteral("import"), {QStringLiteral("-window"), window, file}).ok();
}

QStringList DesktopSession::trayIconWindows() {
    QStringList icons;
    for (const QString& window : findWindowsByClass(QStringLiteral("zeptora"))) {
        const Geometry g = windowGeometry(window);
        // Tray icons are told from other windows by size and place: the 24 pixel panel at the
        // bottom of the 768 pixel screen begins at y = 744, so an icon there passes y > 700, while
        // a menu at y = 200 does not. A window named "Timer Note" is left out even if it fits.
        if (g.width <= 32 && g.height <= 32 && g.y > 700 && windowName(window) != QLatin1String("Timer Note"))
            icons << window;
    }
    return icons;
}

// Move and click go in one xdotool run, so nothing comes between them. The button is X's number,
// "1" being the left one.
void DesktopSession::clickAt(int x, int y, const QString& button) {
    xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"), button});
}

// One xdotool run per key, each finished before the next begins, so the order holds.
void DesktopSession::pressKeys(const QStringList& names) {
    for (const QString& name : names)
        xdotool({QStringLiteral("key"), name});
}

// The delay of 20 ms per key adds up: 100 characters take about 2 seconds, which count against the
// tool's timeout.
void DesktopSession::typeText(const QString& text) {
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

// The condition is called again and again and may itself wait, as those that call findWindows do
// through runTool, so it must bear repeated calls.
bool DesktopSession::waitFor(const std::function<bool()>& condition, milliseconds timeout) {
    return QTest::qWaitFor(condition, toMs(timeout));
}

// Success takes the whole duration, so keep it short.
bool DesktopSession::holdsFor(const std::function<bool()>& condition, milliseconds duration) {
    // qWaitFor ends early only when its predicate holds, that is when condition breaks.
    return !QTest::qWaitFor([&condition] { return !condition(); }, toMs(duration)) && condition();
}

void DesktopSession::reportFailure() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name =
        QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(test->name());
    // Only the last 8000 bytes are shown, where the cause of a failure is most likely to be.
    std::cerr << "---- " << name.toStdString() << " failed; zeptora's output:\n"
              << zeptoraOutput().right(8000).toStdString() << "\n---- visible windows:\n";
    // Without a display, as after a failed startDisplay, there are no windows to list or picture.
    if (m_display.isEmpty())
        return;
    for (const QString& window : findWindows(QStringLiteral(".")))
        std::cerr << window.toStdString() << " " << windowName(window).toStdString() << "\n";
    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    const QString shot = QDir(QStringLiteral(E2E_ARTIFACT_DIR)).filePath(name + QStringLiteral(".png"));
    if (screenshot(shot))
        std::cerr << "---- screenshot: " << shot.toStdString() << "\n";
}
