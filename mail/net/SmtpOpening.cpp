#include "SmtpOpening.h"

#include "MailError.h"
#include "Utf8Text.h"

#include <QList>

namespace zeptora::mail {

SmtpCapabilities readCapabilities(const SmtpReply& ehloReply) {
    SmtpCapabilities capabilities;
    for (std::size_t i = 1; i < ehloReply.lines.size(); ++i) {
        const QList<QByteArray> words = QByteArray::fromStdString(ehloReply.lines[i]).toUpper().simplified().split(' ');
        QByteArray keyword = words.value(0);
        QList<QByteArray> parameters = words.mid(1);
        if (keyword.startsWith("AUTH=")) { // the old form
            parameters.prepend(keyword.mid(5));
            keyword = "AUTH";
        }
        capabilities.keywords.insert(keyword);
        if (keyword == "AUTH")
            for (const QByteArray& mechanism : parameters)
                capabilities.authMechanisms.insert(mechanism);
    }
    return capabilities;
}

SmtpOpening::SmtpOpening(MailSession& session, Handlers handlers)
    : m_session(session)
    , m_handlers(std::move(handlers)) {}

void SmtpOpening::start() {
    m_step = Step::Greeting;
}

void SmtpOpening::onReply(const SmtpReply& reply) {
    const QString text = textOf(reply.text());
    switch (m_step) {
    case Step::Greeting:
        if (reply.code != 220)
            refuse(ServerRefused, QStringLiteral("The server refused the session"), text, true);
        else
            sendHello("EHLO ", Step::Ehlo);
        return;
    case Step::Ehlo:
    case Step::EhloInsideTls:
        onEhloAnswered(reply);
        return;
    case Step::Helo:
        if (reply.code != 250)
            refuse(ServerRefused, QStringLiteral("The server refused the greeting"), text, true);
        else
            finish({});
        return;
    case Step::StartTls:
        if (reply.code != 220) {
            refuse(TlsFailed, QStringLiteral("The server offered TLS but refused to start it"), text, false);
            return;
        }
        m_step = Step::Handshake;
        m_session.startTls(); // a byte after the go-ahead drops the session there
        return;
    case Step::Handshake: // the session takes nothing from outside TLS now
    case Step::Done:
        return;
    }
}

void SmtpOpening::onTlsEstablished() {
    if (m_step == Step::Handshake)
        sendHello("EHLO ", Step::EhloInsideTls);
}

void SmtpOpening::sendHello(const char* command, Step next) {
    m_step = next;
    m_session.sendLine(command + m_session.localAddressLiteral().toLatin1());
}

void SmtpOpening::onEhloAnswered(const SmtpReply& reply) {
    if (reply.code == 250) {
        SmtpCapabilities capabilities = readCapabilities(reply);
        if (capabilities.keywords.contains("STARTTLS") && !m_session.isEncrypted()) {
            m_step = Step::StartTls;
            m_session.sendLine("STARTTLS");
        } else {
            finish(capabilities);
        }
    } else if (m_step == Step::Ehlo && reply.code >= 500) {
        sendHello("HELO ", Step::Helo); // a server from before EHLO
    } else {
        refuse(ServerRefused, QStringLiteral("The server refused the greeting"), textOf(reply.text()), true);
    }
}

void SmtpOpening::finish(const SmtpCapabilities& capabilities) {
    m_step = Step::Done;
    m_handlers.ready(capabilities);
}

void SmtpOpening::refuse(int number, const QString& description, const QString& reply, bool sayGoodbye) {
    m_step = Step::Done;
    if (sayGoodbye)
        m_session.sendLine("QUIT");
    m_handlers.refused(number, description, reply);
}

} // namespace zeptora::mail
