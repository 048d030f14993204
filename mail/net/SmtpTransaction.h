#pragma once

#include "MailSession.h"
#include "OutgoingMessage.h"
#include "SmtpDataEncoder.h"
#include "SmtpReply.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <string>

namespace zeptora::mail {

// One message's exchange on a connected session: MAIL FROM, a RCPT TO for each recipient, DATA,
// the head and body written as the socket drains, the final reply; RSET when a refusal leaves the
// transaction open, so that nothing is delivered.
class SmtpTransaction {
public:
    struct Handlers {
        std::function<void()> headersGoing;        // DATA was taken: the head goes next
        std::function<void(qint64 taken)> written; // more of the body went out
        std::function<void()> accepted;
        // Refused: what and why. The reset, when one is needed, is already on its way.
        std::function<void(int number, const QString& description, const QString& reply)> refused;
        // A 530 to MAIL FROM: the session may log in and start() again.
        std::function<void(const QString& reply)> loginWanted;
        std::function<void()> resetDone; // RSET answered: the session can take the next message
    };

    SmtpTransaction(MailSession& session, QByteArray reversePath, QList<QByteArray> recipients, OutgoingMessage message,
                    Handlers handlers);

    // Sends MAIL FROM, again after a login.
    void start();
    // A whole reply to what this transaction sent.
    void onReply(const SmtpReply& reply);
    // The socket drained: more of the body goes.
    void pump();
    // Ends it from outside (a quit, a failed login, a drop): RSET when open and asked for, else
    // nothing more is sent or awaited.
    void abandon(bool reset);

    // Still sending or awaiting a reply, RSET included.
    [[nodiscard]] bool active() const { return m_step != Step::Done; }
    [[nodiscard]] bool resetting() const { return m_step == Step::Reset; }
    // The message, looked over by the session before start().
    [[nodiscard]] OutgoingMessage& messageToScan() { return m_message; }

private:
    enum class Step { Mail, Rcpt, Data, Body, FinalDot, Reset, Done };
    void sendHeadAndBody();
    void refuse(int number, const QString& description, const QString& reply);
    // MAIL FROM was taken and the message has not begun: ending here needs RSET. Once the body
    // goes, the final reply ends the transaction either way.
    [[nodiscard]] bool open() const { return m_step == Step::Rcpt || m_step == Step::Data; }

    MailSession& m_session;
    QByteArray m_reversePath;
    QList<QByteArray> m_recipients;
    OutgoingMessage m_message;
    Handlers m_handlers;
    SmtpDataEncoder m_encoder;
    std::string m_wire; // the piece going out, in wire form
    Step m_step = Step::Done;
    qsizetype m_rcptIndex = 0;
};

} // namespace zeptora::mail
