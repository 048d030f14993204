#pragma once

#include "MailSession.h"
#include "SmtpReply.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace zeptora::mail {

// One login on a connected session: AUTH PLAIN when the server offers it, else AUTH LOGIN with
// the user and the password in turn. It ends with exactly one of its two handlers.
class SmtpLogin {
public:
    struct Handlers {
        std::function<void()> succeeded;
        std::function<void(int number, const QString& description, const QStringList& details)> failed;
    };

    SmtpLogin(MailSession& session, QString userId, QString password, QSet<QByteArray> mechanisms, Handlers handlers);

    // Sends the first AUTH line, or fails at once when there is nothing to log in with.
    void start();
    // A whole reply to what this login sent.
    void onReply(const SmtpReply& reply);
    // Ends it from outside (a quit, a drop): nothing more is awaited, nothing reported.
    void abandon() { m_step = Step::Done; }

    // Sent and awaiting a reply.
    [[nodiscard]] bool active() const { return m_step != Step::Done; }

private:
    enum class Step { Plain, LoginUser, LoginPassword, LoginDone, Done };
    void fail(const QString& description, const QStringList& details);

    MailSession& m_session;
    QString m_userId;
    QString m_password;
    QSet<QByteArray> m_mechanisms;
    Handlers m_handlers;
    Step m_step = Step::Done;
};

} // namespace zeptora::mail
