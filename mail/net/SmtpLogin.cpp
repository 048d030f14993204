#include "SmtpLogin.h"

#include "MailError.h"
#include "Utf8Text.h"

namespace zeptora::mail {

SmtpLogin::SmtpLogin(MailSession& session, QString userId, QString password, QSet<QByteArray> mechanisms,
                     Handlers handlers)
    : m_session(session)
    , m_userId(std::move(userId))
    , m_password(std::move(password))
    , m_mechanisms(std::move(mechanisms))
    , m_handlers(std::move(handlers)) {}

void SmtpLogin::start() {
    // Here and when no mechanism matches, the failed handler runs before start() returns, with
    // nothing sent.
    if (m_password.isEmpty()) {
        fail(QStringLiteral("The server wants the password typed on the Connect To page"), {});
        return;
    }
    if (m_mechanisms.contains("PLAIN")) {
        m_step = Step::Plain;
        // The leading NUL leaves the authorization identity empty: user "ann" with password "pw"
        // gives NUL ann NUL pw before base64.
        const QByteArray credentials = '\0' + m_userId.toUtf8() + '\0' + m_password.toUtf8();
        m_session.sendLine("AUTH PLAIN " + credentials.toBase64());
    } else if (m_mechanisms.contains("LOGIN")) {
        m_step = Step::LoginUser;
        m_session.sendLine("AUTH LOGIN");
    } else {
        fail(QStringLiteral("The server offers no login method this program knows"),
             {QStringLiteral("Offered: %1").arg(QString::fromLatin1(m_mechanisms.values().join(' ')))});
    }
}

void SmtpLogin::onReply(const SmtpReply& reply) {
    const QString text = textOf(reply.text());
    switch (m_step) {
    case Step::Plain:
    case Step::LoginDone:
        if (reply.code != 235) {
            fail(QStringLiteral("The server refused the login"), {text});
            return;
        }
        m_step = Step::Done;
        m_handlers.succeeded();
        return;
    case Step::LoginUser:
    case Step::LoginPassword:
        if (reply.code != 334) {
            fail(QStringLiteral("The server refused the login"), {text});
            return;
        }
        if (m_step == Step::LoginUser) {
            m_step = Step::LoginPassword;
            m_session.sendLine(m_userId.toUtf8().toBase64());
        } else {
            m_step = Step::LoginDone;
            m_session.sendLine(m_password.toUtf8().toBase64());
        }
        return;
    case Step::Done:
        return; // nothing was asked
    }
}

void SmtpLogin::fail(const QString& description, const QStringList& details) {
    // Set before the handler runs, so active() is already false inside it.
    m_step = Step::Done;
    m_handlers.failed(AuthFailed, description, details);
}

} // namespace zeptora::mail
