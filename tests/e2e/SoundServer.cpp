/*
 * Runs pulseaudio as a child process and learns what was played by reading its log files. Each
 * start() takes the next run number and gives that run its own log. streams(), played() and log()
 * read the logs from run 1 up to the latest again on each call, so a polling test sees new streams
 * and counts carry on across a stop() and restart. The socket path is the same for each run, so
 * address() stays valid too.
 */
#include "SoundServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Bounds each of the two waits in start() separately, so a failing start can block for nearly 60
// seconds.
constexpr int StartTimeoutMs = 30000;

} // namespace

SoundServer::SoundServer()
    : m_folder(QDir::temp().filePath(QStringLiteral("zeptora-sound-XXXXXX"))) {
    // QTemporaryDir makes its folder 0700: a runtime folder as PulseAudio wants it.
}

SoundServer::~SoundServer() {
    stop();
}

QString SoundServer::logFile(int run) const {
    return m_folder.filePath(QStringLiteral("pulse-%1.log").arg(run));
}

QString SoundServer::address() const {
    return QStringLiteral("unix:") + m_folder.filePath(QStringLiteral("native"));
}

bool SoundServer::start() {
    if (!m_folder.isValid() || m_server.state() != QProcess::NotRunning)
        return false;
    const QString socket = m_folder.filePath(QStringLiteral("native"));
    // A socket file left from an earlier run would end the wait below before the new server
    // listens.
    QFile::remove(socket);
    // Built from empty, so no PulseAudio settings of the calling session reach the server.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin")));
    environment.insert(QStringLiteral("HOME"), m_folder.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.path());
    m_server.setProcessEnvironment(environment);
    m_server.setStandardOutputFile(QProcess::nullDevice());
    m_server.setStandardErrorFile(QProcess::nullDevice());
    // Counted before the launch: a failed start uses up its number too, and the readers skip a log
    // that cannot be opened.
    ++m_runs;
    // Info level logs each stream as it is made: 'Created input N "NAME" on ...'.
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                    QStringLiteral("--system=false"), QStringLiteral("-n"), QStringLiteral("--log-level=info"),
                    QStringLiteral("--log-target=file:") + logFile(m_runs), QStringLiteral("-L"),
                    QStringLiteral("module-null-sink sink_name=test_sink"), QStringLiteral("-L"),
                    QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket});
    if (!m_server.waitForStarted(StartTimeoutMs))
        return false;
    // The socket is there once the server takes clients.
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!QFileInfo(socket).exists()) {
        if (deadline.hasExpired() || m_server.state() == QProcess::NotRunning)
            return false;
        // A pause of up to 50 ms that ends early if the server exits, and lets state() notice that
        // without an event loop.
        m_server.waitForFinished(50);
    }
    return true;
}

void SoundServer::stop() {
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(10000)) {
        m_server.kill();
        m_server.waitForFinished(10000);
    }
}

QStringList SoundServer::streams() const {
    // The greedy group runs to the last quote followed by " on ", so a name may itself contain
    // quotes; 'Created input 3 "message" on ...' yields message.
    static const QRegularExpression created(QStringLiteral("Created input \\d+ \"(.*)\" on "));
    QStringList names;
    for (int run = 1; run <= m_runs; ++run) {
        QFile file(logFile(run));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (!file.atEnd()) {
            const QRegularExpressionMatch match = created.match(QString::fromUtf8(file.readLine()));
            if (match.hasMatch())
                names.append(match.captured(1));
        }
    }
    return names;
}

int SoundServer::played(const QString& name) const {
    return static_cast<int>(streams().count(name));
}

QByteArray SoundServer::log() const {
    QByteArray all;
    for (int run = 1; run <= m_runs; ++run) {
        QFile file(logFile(run));
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}
