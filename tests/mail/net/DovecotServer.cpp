/*
 * Runs a private Dovecot POP3 server on the loopback address, with its settings, password file,
 * log and mail in one temporary folder. The constructor builds the folders, start writes the
 * settings and waits until the port answers, and stop shuts that same instance down through its
 * settings file. Messages are put straight into the Maildir as files, so adding one needs no
 * connection. The port is chosen anew on each attempt to start, so the address is to be asked for
 * after start has succeeded.
 */
#include "DovecotServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// Used twice in an attempt, for the launch and then for the port to answer, so one attempt can
// take about double this.
constexpr int StartTimeoutMs = 20000;

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Hands a file or folder to nobody:nogroup, whom Dovecot's mail process runs as.
void giveToNobody(const QString& path) {
    // Giving a file away takes privileges. The result is dropped on purpose: without them, or
    // without these accounts, the file keeps its owner.
    const passwd* user = ::getpwnam("nobody");
    const group* users = ::getgrnam("nogroup");
    if (user != nullptr && users != nullptr) [[maybe_unused]]
        const int ignored = ::chown(QFile::encodeName(path).constData(), user->pw_uid, users->gr_gid);
}

// Port 0 lets the system pick a free one. The probe closes on return, which frees the port for
// Dovecot; 0 comes back if listening failed.
quint16 freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool accepts(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

} // namespace

DovecotServer::DovecotServer()
    : DovecotServer(Options{}) {}

DovecotServer::DovecotServer(Options options)
    : m_options(std::move(options))
    , m_dir(QDir::temp().filePath(QStringLiteral("zeptora-dovecot-XXXXXX"))) {
    // The mail process (nobody) has to reach the Maildir below this folder.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup);
    for (const char* sub :
         {"run", "state", "mail/tester/Maildir/new", "mail/tester/Maildir/cur", "mail/tester/Maildir/tmp"})
        QDir().mkpath(path(QString::fromLatin1(sub)));
    // The owner is not passed down to what lies inside, so every level is named. The run and state
    // folders stay with the user running the tests.
    for (const char* sub : {"mail", "mail/tester", "mail/tester/Maildir", "mail/tester/Maildir/new",
                            "mail/tester/Maildir/cur", "mail/tester/Maildir/tmp"})
        giveToNobody(path(QString::fromLatin1(sub)));
}

// Members are destroyed after this body, so the settings file that doveadm reads is still there.
DovecotServer::~DovecotServer() {
    stop();
}

QString DovecotServer::host() const {
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

// error must point to a string, as failures write to it unchecked. After a retry that works it may
// still hold the earlier failure, so only the return value counts.
bool DovecotServer::start(QString* error) {
    // A free port can be taken by another test between probing and Dovecot's bind: try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (startOnce(error))
            return true;
    }
    return false;
}

bool DovecotServer::startOnce(QString* error) {
    m_port = freePort();
    const QByteArray dir = QFile::encodeName(m_dir.path());
    const bool tls = !m_options.certificateFile.isEmpty();
    // The password is stored as plain text because APOP has to compute its digest from it. Port 0
    // turns the pop3s listener off. %u must come out as "tester", the folder that the constructor
    // makes and addMessage fills.
    QByteArray config = "protocols = pop3\n"
                        "listen = 127.0.0.1\n"
                        "base_dir = " +
                        dir +
                        "/run\n"
                        "state_dir = " +
                        dir +
                        "/state\n"
                        "instance_name = zeptora-test\n"
                        "log_path = " +
                        dir +
                        "/dovecot.log\n"
                        "disable_plaintext_auth = no\n"
                        "auth_verbose = yes\n"
                        "auth_mechanisms = plain login" +
                        (m_options.apop ? " apop" : "") +
                        "\n"
                        "mail_location = maildir:" +
                        dir +
                        "/mail/%u/Maildir\n"
                        "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " +
                        dir +
                        "/passwd\n}\n"
                        "userdb {\n  driver = static\n  args = uid=nobody gid=nogroup home=" +
                        dir +
                        "/mail/%u\n}\n"
                        "service pop3-login {\n  inet_listener pop3 {\n    port = " +
                        QByteArray::number(m_port) + "\n  }\n  inet_listener pop3s {\n    port = 0\n  }\n}\n";
    // The "<" makes Dovecot take the value from the file named after it.
    if (tls)
        config += "ssl = yes\nssl_cert = <" + QFile::encodeName(m_options.certificateFile) + "\nssl_key = <" +
                  QFile::encodeName(m_options.keyFile) + "\nssl_min_protocol = TLSv1.2\n";
    else
        config += "ssl = no\n";
    if (!writeFile(path(QStringLiteral("dovecot.conf")), config) ||
        !writeFile(path(QStringLiteral("passwd")), QByteArray(User) + ":{PLAIN}" + Password + "\n")) {
        *error = QStringLiteral("cannot write Dovecot's files in ") + m_dir.path();
        return false;
    }
    QProcess dovecot;
    dovecot.setProcessChannelMode(QProcess::MergedChannels);
    dovecot.start(QStringLiteral("dovecot"), {QStringLiteral("-c"), path(QStringLiteral("dovecot.conf"))});
    // The command returns once the server runs in the background, so finishing with code 0 is the
    // good case here.
    if (!dovecot.waitForFinished(StartTimeoutMs) || dovecot.exitCode() != 0) {
        *error = QStringLiteral("dovecot did not start: ") + QString::fromLocal8Bit(dovecot.readAll());
        return false;
    }
    // Set before the port is tried, because stop does nothing without it and would leave a server
    // that never answered running.
    m_running = true;
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!accepts(m_port)) {
        // A missing pid file means that the master process is gone, so waiting out the deadline
        // would be pointless.
        if (deadline.hasExpired() || !QFile::exists(path(QStringLiteral("run/master.pid")))) {
            *error = QStringLiteral("dovecot does not listen on port %1; its log:\n").arg(m_port) +
                     QString::fromLocal8Bit(log());
            stop();
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

void DovecotServer::stop() {
    if (!m_running)
        return;
    m_running = false;
    QProcess::execute(QStringLiteral("doveadm"),
                      {QStringLiteral("-c"), path(QStringLiteral("dovecot.conf")), QStringLiteral("stop")});
}

void DovecotServer::addMessage(const QByteArray& bytes) {
    // Maildir names that sort in the order of adding: Dovecot numbers new mail by them.
    ++m_messages;
    // The first message becomes 1700000001.M1P1.zeptora-test, the tenth
    // 1700000010.M10P1.zeptora-test. The leading number keeps its ten digits, so sorting as text
    // matches the order of adding.
    const QString name =
        QStringLiteral("mail/tester/Maildir/new/%1.M%2P1.zeptora-test").arg(1700000000 + m_messages).arg(m_messages);
    writeFile(path(name), bytes);
    giveToNobody(path(name));
}

// Empty when there is no log yet, as when Dovecot gave up before opening it.
QByteArray DovecotServer::log() const {
    QFile file(path(QStringLiteral("dovecot.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
