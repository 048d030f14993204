/*
 * Runs the accessibility bus launcher and Orca as child processes and turns Orca's growing debug
 * file into a list of utterances. start() brings the two up in order and stop() ends them in
 * reverse. The methods that ask what was said all go through spoken(), which reads the file's new
 * lines and appends to a list the const methods share. That list only grows, so its size at one
 * moment serves as a mark for what is said later.
 */
#include "ScreenReader.h"

#include "DesktopSession.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <unistd.h>

ScreenReader::~ScreenReader() {
    stop();
}

// error must point to a string, as it is written without a null check. After a false return,
// whatever already started keeps running until stop() or the destructor.
bool ScreenReader::start(const QProcessEnvironment& environment, const QString& folder, QString* error) {
    m_environment = environment;
    m_debugFile = QDir(folder).filePath(QStringLiteral("orca-debug.out"));
    m_bus.setProcessEnvironment(environment);
    m_bus.setStandardOutputFile(QProcess::nullDevice());
    m_bus.setStandardErrorFile(QProcess::nullDevice());
    m_bus.start(QStringLiteral(AT_SPI_BUS_LAUNCHER), {QStringLiteral("--launch-immediately")});
    if (!m_bus.waitForStarted()) {
        *error = QStringLiteral("at-spi-bus-launcher: ") + m_bus.errorString();
        return false;
    }
    // The launcher takes its name on the bus a moment after it starts.
    if (!DesktopSession::waitFor([&] { return setStatus(QStringLiteral("IsEnabled"), error); }) ||
        !setStatus(QStringLiteral("ScreenReaderEnabled"), error))
        return false;
    // Orca runs the customizations in its settings folder at start. Its debug file is buffered, and
    // what it says is read as it says it.
    const QString settings = QDir(folder).filePath(QStringLiteral("orca-settings"));
    QFile customizations(QDir(settings).filePath(QStringLiteral("orca-customizations.py")));
    if (!QDir().mkpath(settings) || !customizations.open(QIODevice::WriteOnly) ||
        customizations.write("import orca.debug\n"
                             "if orca.debug.debugFile:\n"
                             "    orca.debug.debugFile.reconfigure(line_buffering=True)\n") < 0) {
        *error = QStringLiteral("cannot write ") + customizations.fileName();
        return false;
    }
    // Closing flushes the script to disk before Orca starts and reads it; a successful write() may
    // only have filled the buffer.
    customizations.close();
    m_orca.setProcessEnvironment(environment);
    m_orca.setProcessChannelMode(QProcess::MergedChannels);
    m_orca.setStandardOutputFile(QDir(folder).filePath(QStringLiteral("orca.log")));
    // Orca refuses to start beside another Orca of the same user, a parallel test's or the user's
    // own: in a process namespace of its own it sees none, and all of it ends with it.
    QStringList unshare = {QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--mount-proc"),
                           QStringLiteral("--kill-child")};
    // Without root, a new process namespace is only allowed inside a user namespace, which this
    // option creates.
    if (::geteuid() != 0)
        unshare.prepend(QStringLiteral("--map-root-user"));
    m_orca.start(QStringLiteral("unshare"),
                 unshare + QStringList{QStringLiteral(ORCA_PROGRAM), QStringLiteral("--debug-file=") + m_debugFile,
                                       QStringLiteral("-u"), settings});
    if (!m_orca.waitForStarted()) {
        *error = QStringLiteral("orca: ") + m_orca.errorString();
        return false;
    }
    if (!waitToHear(QStringLiteral("Screen reader on"), 0, std::chrono::milliseconds{60000})) {
        QFile log(QDir(folder).filePath(QStringLiteral("orca.log")));
        *error = QStringLiteral("Orca did not say it is on; it wrote:\n") +
                 (log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : log.errorString());
        return false;
    }
    return true;
}

void ScreenReader::stop() {
    // Orca goes first, while the bus it talks over is still up. Processes not running are skipped,
    // so a second call, such as the destructor's, does nothing.
    for (QProcess* process : {&m_orca, &m_bus}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished();
        }
    }
}

// Each failed try overwrites error, and start() polls with this, so error can hold text from an
// early try even when start() succeeds.
bool ScreenReader::setStatus(const QString& property, QString* error) const {
    QProcess gdbus;
    gdbus.setProcessEnvironment(m_environment);
    gdbus.setProcessChannelMode(QProcess::MergedChannels);
    gdbus.start(QStringLiteral("gdbus"),
                {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                 QStringLiteral("org.a11y.Bus"), QStringLiteral("--object-path"), QStringLiteral("/org/a11y/bus"),
                 QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                 QStringLiteral("org.a11y.Status"), property, QStringLiteral("<true>")});
    if (gdbus.waitForFinished(10000) && gdbus.exitStatus() == QProcess::NormalExit && gdbus.exitCode() == 0)
        return true;
    *error = QStringLiteral("setting ") + property + QStringLiteral(": ") + QString::fromUtf8(gdbus.readAll());
    return false;
}

QStringList ScreenReader::spoken() const {
    QFile file(m_debugFile);
    // Until Orca has created the file, the answer is what was heard so far, at first nothing.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_readBytes))
        return m_said;
    // Read on from where the last look ended, whole lines only: the file grows by megabytes.
    const QByteArray fresh = file.readAll();
    // For "ab\ncd" end is 3, so "cd" is left for the next call; with no line break at all
    // lastIndexOf gives -1 and end is 0.
    const qsizetype end = fresh.lastIndexOf('\n') + 1;
    m_readBytes += end;
    if (end == 0)
        return m_said;
    // An utterance starts after "SPEECH OUTPUT: '" and ends at the quote before its voice's settings
    // ("{'established': False}"), lines later where it holds line breaks.
    static const QString start = QStringLiteral("SPEECH OUTPUT: '");
    static const QRegularExpression voiced(QStringLiteral("^(.*)' ?\\{'[\\w-]+': .*\\}$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    // The last line break is cut off first, or split would yield an empty final piece that adds a
    // stray line break to a pending utterance.
    for (const QByteArray& line : fresh.left(end - 1).split('\n')) {
        QString text = QString::fromUtf8(line);
        if (m_partial) {
            text = *m_partial + QLatin1Char('\n') + text;
        } else {
            const qsizetype at = text.indexOf(start);
            if (at < 0)
                continue;
            text = text.mid(at + start.size());
        }
        // The line "SPEECH OUTPUT: 'tab ' {'established': False}" yields "tab ". Without the
        // settings at its end the text is kept in m_partial, across calls too, and the following
        // lines are joined to it until they appear.
        const QRegularExpressionMatch match = voiced.match(text);
        if (match.hasMatch()) {
            m_said << match.captured(1);
            m_partial.reset();
        } else {
            m_partial = text;
        }
    }
    return m_said;
}

qsizetype ScreenReader::heard() const {
    return spoken().size();
}

// A mark equal to the current count gives an empty list.
QStringList ScreenReader::spokenSince(qsizetype mark) const {
    return spoken().mid(mark);
}

bool ScreenReader::waitToHear(const QString& text, qsizetype mark, std::chrono::milliseconds timeout) const {
    return DesktopSession::waitFor(
        [&] {
            const QStringList said = spokenSince(mark);
            // The match is case-sensitive and within a single utterance; words spread over two are
            // not found.
            return std::any_of(said.begin(), said.end(), [&](const QString& one) { return one.contains(text); });
        },
        timeout);
}

QString ScreenReader::transcript() const {
    return spoken().join(QLatin1Char('\n'));
}
