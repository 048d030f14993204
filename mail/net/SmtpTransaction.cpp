#include "SmtpTransaction.h"

#include "MailError.h"
#include "Utf8Text.h"

#include <string>
#include <string_view>

namespace zeptora::mail {

namespace {

// The body goes out in pieces as the socket drains, so that a large message neither stalls the
// event loop nor sits in memory twice. A piece takes well under a millisecond to encode; each one
// costs a turn of the event loop and a progress report (which a window paints), so not smaller.
constexpr qsizetype chunkSize = 512 * 1024;
constexpr qint64 lowWater = 512 * 1024;

std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QByteArrayView view(const std::string& bytes) {
    return {bytes.data(), static_cast<qsizetype>(bytes.size())};
}

} // namespace

SmtpTransaction::SmtpTransaction(MailSession& session, QByteArray reversePath, QList<QByteArray> recipients,
                                 OutgoingMessage message, Handlers handlers)
    : m_session(session)
    , m_reversePath(std::move(reversePath))
    , m_recipients(std::move(recipients))
    , m_message(std::move(message))
    , m_handlers(std::move(handlers)) {}

void SmtpTransaction::start() {
    m_step = Step::Mail;
    // An 8bit body is announced as such (RFC 6152).
    const bool eightBit = m_message.encoding() == BodyEncoding::EightBit;
    m_session.sendLine("MAIL FROM:<" + m_reversePath + ">" + (eightBit ? " BODY=8BITMIME" : ""));
}

void SmtpTransaction::onReply(const SmtpReply& reply) {
    const QString text = textOf(reply.text());
    switch (m_step) {
    case Step::Mail:
        if (reply.code == 250) {
            m_rcptIndex = 0;
            m_step = Step::Rcpt;
            m_session.sendLine("RCPT TO:<" + m_recipients.at(0) + ">");
        } else if (reply.code == 530) {
            m_step = Step::Done;
            m_handlers.loginWanted(text);
        } else {
            refuse(ServerRefused, QStringLiteral("The server refused the sender"), text);
        }
        return;
    case Step::Rcpt:
        if (reply.code != 250 && reply.code != 251) {
            refuse(ServerRefused,
                   QStringLiteral("The server refused the recipient %1")
                       .arg(QString::fromUtf8(m_recipients.at(m_rcptIndex))),
                   text);
        } else if (++m_rcptIndex < m_recipients.size()) {
            m_session.sendLine("RCPT TO:<" + m_recipients.at(m_rcptIndex) + ">");
        } else {
            m_step = Step::Data;
            m_session.sendLine("DATA");
        }
        return;
    case Step::Data:
        if (reply.code != 354)
            refuse(ServerRefused, QStringLiteral("The server refused to take the message"), text);
        else
            sendHeadAndBody();
        return;
    case Step::Body:
        // A reply before the final "." leaves the transaction in no known state.
        m_step = Step::Done;
        m_session.drop(ServerRefused, QStringLiteral("The server refused the message while it was sent"), {text});
        return;
    case Step::FinalDot:
        if (reply.code != 250) {
            refuse(ServerRefused, QStringLiteral("The server did not accept the message"), text);
            return;
        }
        m_step = Step::Done;
        m_message = {};
        m_handlers.accepted();
        return;
    case Step::Reset:
        m_step = Step::Done;
        m_session.stopTimeout();
        m_handlers.resetDone();
        return;
    case Step::Done:
        return;
    }
}

void SmtpTransaction::sendHeadAndBody() {
    m_step = Step::Body;
    m_handlers.headersGoing();
    if (m_step != Step::Body) // ended by the handler
        return;
    m_encoder = SmtpDataEncoder();
    m_wire.clear();
    m_encoder.encode(view(m_message.head), m_wire);
    m_session.write(view(m_wire));
    pump();
}

void SmtpTransaction::pump() {
    if (m_step != Step::Body)
        return;
    bool progressed = false;
    while (m_session.bytesToWrite() < lowWater && !m_message.atEnd()) {
        m_wire.clear(); // its room stays for the next piece
        m_encoder.encode(m_message.nextPiece(chunkSize), m_wire);
        m_session.write(view(m_wire));
        progressed = true;
    }
    if (m_message.atEnd()) {
        m_wire.clear();
        m_encoder.finish(m_wire);
        m_step = Step::FinalDot;
        m_session.write(view(m_wire));
        m_wire = std::string();
    }
    if (progressed)
        m_handlers.written(m_message.bodyTaken());
}

void SmtpTransaction::abandon(bool reset) {
    m_message = {};
    if (m_step == Step::Reset && !reset)
        m_step = Step::Done; // the answer to RSET is no longer awaited
    if (m_step == Step::Done || m_step == Step::Reset)
        return;
    if (reset && open() && m_session.state() == ConnectionState::Connected) {
        m_step = Step::Reset;
        m_session.sendLine("RSET");
    } else {
        m_step = Step::Done;
        m_session.stopTimeout();
    }
}

void SmtpTransaction::refuse(int number, const QString& description, const QString& reply) {
    abandon(true);
    m_handlers.refused(number, description, reply);
}

} // namespace zeptora::mail
