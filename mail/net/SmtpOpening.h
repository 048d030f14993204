#pragma once

#include "MailSession.h"
#include "SmtpReply.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <functional>

namespace zeptora::mail {

// What the server said it can do in its answer to EHLO, upper case; nothing after HELO.
struct SmtpCapabilities {
    QSet<QByteArray> keywords;
    QSet<QByteArray> authMechanisms; // AUTH's, in either form ("AUTH PLAIN" or the old "AUTH=PLAIN")
};

// The opening of a session once its connection is up: the server's greeting, EHLO (HELO to a
// server from before EHLO), and, when TLS is offered outside it, STARTTLS and EHLO again inside.
// It ends with exactly one of its two handlers; a session dropped on the way (a TLS fault, data
// sent between the go-ahead and the handshake) is the session's to report, and it says nothing.
class SmtpOpening {
public:
    struct Handlers {
        std::function<void(const SmtpCapabilities& capabilities)> ready;
        // The session must end: what and why. A QUIT, where one is owed, is already sent.
        std::function<void(int number, const QString& description, const QString& reply)> refused;
    };

    SmtpOpening(MailSession& session, Handlers handlers);

    // The connection is up: the greeting is awaited.
    void start();
    // A whole reply to what this opening awaits.
    void onReply(const SmtpReply& reply);
    // The handshake after STARTTLS is done: EHLO again.
    void onTlsEstablished();
    // Ends it from outside: nothing more is awaited.
    void abandon() { m_step = Step::Done; }

    // Started and not yet ended.
    [[nodiscard]] bool active() const { return m_step != Step::Done; }

private:
    enum class Step { Greeting, Ehlo, Helo, StartTls, Handshake, EhloInsideTls, Done };
    void sendHello(const char* command, Step next);
    void onEhloAnswered(const SmtpReply& reply);
    void finish(const SmtpCapabilities& capabilities);
    void refuse(int number, const QString& description, const QString& reply, bool sayGoodbye);

    MailSession& m_session;
    Handlers m_handlers;
    Step m_step = Step::Done;
};

// The capabilities of a positive answer to EHLO, read from its lines after the first.
[[nodiscard]] SmtpCapabilities readCapabilities(const SmtpReply& ehloReply);

} // namespace zeptora::mail
