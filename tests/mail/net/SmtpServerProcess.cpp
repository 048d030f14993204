/*
 * Runs the Python SMTP server as a child process and reads back the files it leaves in a temporary
 * directory. The port comes from the first line of the child's output, so start() must succeed
 * before address() is of use; the message readers look into the directory anew at each call.
 */
#include "SmtpServerProcess.h"

#include "TestCertificates.h"

#include <QDir>
#include <QFile>

namespace zeptora::mail::test {

SmtpServerProcess::SmtpServerProcess(const Options& options)
    : m_options(options) {}

SmtpServerProcess::~SmtpServerProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        // The child must be gone before m_dir is destroyed and its directory removed.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool SmtpServerProcess::start() {
    QStringList arguments{QStringLiteral(MAIL_TEST_SERVERS_DIR "/smtp-server.py"), m_dir.path()};
    if (m_options.startTls) {
        const auto& certificates = TestCertificates::get();
        arguments << "--tls" << certificates.localCertFile << certificates.localKeyFile;
    }
    if (!m_options.user.isEmpty())
        arguments << "--auth" << m_options.user << m_options.password;
    // Only the error output goes to the test's own; standard output stays readable here for the
    // port line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    // Output can arrive in pieces, so this waits for a whole line; the 15 s apply to each piece.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(15000))
            return false;
    }
    const QByteArray line = m_process.readLine().trimmed();
    if (!line.startsWith("PORT "))
        return false;
    // "PORT 40123" gives 40123; text that is no number gives 0, which counts as a failed start.
    m_port = static_cast<quint16>(line.mid(5).toUInt());
    return m_port != 0;
}

int SmtpServerProcess::messageCount() const {
    return static_cast<int>(QDir(m_dir.path()).entryList({"*.eml"}, QDir::Files).size());
}

QByteArray SmtpServerProcess::message(int n) const {
    QFile file(m_dir.filePath(QStringLiteral("%1.eml").arg(n)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList SmtpServerProcess::envelope(int n) const {
    QFile file(m_dir.filePath(QStringLiteral("%1.envelope").arg(n)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace zeptora::mail::test
