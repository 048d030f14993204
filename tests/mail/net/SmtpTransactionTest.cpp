/*
 * Runs an SmtpTransaction over a greeted session with a ScriptedServer and checks the events it
 * reports and the commands it sends. TransactionRun prepares a small message for two recipients,
 * passes the server's replies to the transaction and calls its pump() as the session writes bytes
 * out. Handlers turn the outcomes into strings in one list. The script checks the commands, above
 * all whether RSET is sent, and a NOOP after the end shows that nothing else went out before it.
 */
#include "SmtpTransaction.h"
#include "GreetedSmtpSession.h"
#include "MailError.h"

#include <QSignalSpy>
#include <QtTest>

#include <gtest/gtest.h>

using namespace zeptora::mail;
using zeptora::mail::test::GreetedSmtpSession;

namespace {

// One transaction on a session connected to a scripted server, with what it reports written down.
struct TransactionRun : GreetedSmtpSession {
    using GreetedSmtpSession::GreetedSmtpSession;

    // Connects, then starts the transaction once the greeting is in.
    [[nodiscard]] bool start() {
        // transaction is still null here, so this handler must not be given the greeting: the
        // first reply it passes on has to come after the object is made below.
        if (!open([this](const SmtpReply& reply) { transaction->onReply(reply); }))
            return false;
        // The message goes out in portions as the socket drains. Without this connection nothing
        // would call pump() again after a write.
        QObject::connect(&session, &MailSession::bytesWritten, [this](qint64) { transaction->pump(); });
        MailHeaders headers;
        headers.Add(QStringLiteral("Subject"), QStringLiteral("Lunch"));
        // The second line of the text begins with a dot, which SMTP requires to be doubled on the
        // wire so that it cannot be read as the end of the message.
        OutgoingMessage message = OutgoingMessage::prepare(headers, QStringLiteral("Hello\n.dot\n"), false);
        // The scan works in steps and returns true while there is more to do. It is run to its end
        // before the message is moved into the transaction.
        while (!message.scanSome(1024)) {
        }
        transaction = std::make_unique<SmtpTransaction>(
            session, "me@x.test", QList<QByteArray>{"a@x.test", "b@x.test"}, std::move(message),
            SmtpTransaction::Handlers{
                .headersGoing = [this] { events << QStringLiteral("headers"); },
                .written = [this](qint64) {},
                .accepted = [this] { events << QStringLiteral("accepted"); },
                .refused =
                    [this](int number, const QString& description, const QString&) {
                        // The server's own words, the third argument, are left out, so the
                        // expected strings end with the description.
                        events << QStringLiteral("refused %1 %2").arg(number).arg(description);
                    },
                .loginWanted = [this](const QString&) { events << QStringLiteral("login"); },
                .resetDone = [this] { events << QStringLiteral("reset"); },
            });
        transaction->start();
        return true;
    }

    // Made in start() and not with the struct, because it needs the session connected and the
    // message scanned.
    std::unique_ptr<SmtpTransaction> transaction;
    QStringList events;
};

// The dialogue up to where DATA is due, with both recipients accepted; the cases that use it
// differ from there on.
const QStringList Envelope{"C: MAIL FROM:<me@x.test>", "S: 250 ok", "C: RCPT TO:<a@x.test>", "S: 250 ok",
                           "C: RCPT TO:<b@x.test>",    "S: 250 ok"};

} // namespace

// Each outcome, and the RSET exactly where a refusal leaves the transaction open: after it the
// client says NOOP, which the script expects next, so a missing or extra RSET is a mismatch.
TEST(SmtpTransaction, EachOutcomeAndTheResetWhereTheTransactionIsOpen) {
    const struct {
        const char* name;
        QStringList exchange;
        QStringList events;
    } cases[] = {
        {"accepted", Envelope + QStringList{"C: DATA", "S: 354 go", "BODY", "S: 250 queued"}, {"headers", "accepted"}},
        // 251: not local, the server forwards it (RFC 5321, 3.4); the message still goes.
        {"a recipient to be forwarded",
         {"C: MAIL FROM:<me@x.test>", "S: 250 ok", "C: RCPT TO:<a@x.test>", "S: 251 User not local; will forward",
          "C: RCPT TO:<b@x.test>", "S: 250 ok", "C: DATA", "S: 354 go", "BODY", "S: 250 queued"},
         {"headers", "accepted"}},
        {"a recipient refused",
         {"C: MAIL FROM:<me@x.test>", "S: 250 ok", "C: RCPT TO:<a@x.test>", "S: 550 no such user", "C: RSET",
          "S: 250 reset"},
         {"refused 1005 The server refused the recipient a@x.test", "reset"}},
        {"DATA refused",
         Envelope + QStringList{"C: DATA", "S: 554 no", "C: RSET", "S: 250 reset"},
         {"refused 1005 The server refused to take the message", "reset"}},
        {"the message refused at its end",
         Envelope + QStringList{"C: DATA", "S: 354 go", "BODY", "S: 554 spam"},
         {"headers", "refused 1005 The server did not accept the message"}},
        {"the sender refused",
         {"C: MAIL FROM:<me@x.test>", "S: 553 not you"},
         {"refused 1005 The server refused the sender"}},
        {"a login wanted", {"C: MAIL FROM:<me@x.test>", "S: 530 log in first"}, {"login"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransactionRun run(c.exchange + QStringList{"C: NOOP", "S: 250 ok", "SILENT"});
        ASSERT_TRUE(run.start());
        // "refused" is reported before the reset is answered, so the number of events alone would
        // not show that the transaction is over; it must be inactive too.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return run.events.size() == c.events.size() && !run.transaction->active(); }, 5000))
            << run.events.join("|").toStdString();
        run.session.sendLine("NOOP");
        ASSERT_TRUE(run.server.waitUntilDone()) << run.server.mismatches().join("|").toStdString();
        EXPECT_EQ(run.events, c.events);
        EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.server.mismatches().join("|").toStdString();
    }
}

TEST(SmtpTransaction, AbandonedOpenItResetsAndAbandonedUnopenedItSendsNothing) {
    // Open means that the server has accepted MAIL. In that script RCPT gets no answer: RSET goes
    // out while the reply is still due, and the single 250 that follows completes the reset. In
    // the other script MAIL itself is unanswered.
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "not open");
        const QStringList exchange =
            open ? QStringList{"C: MAIL FROM:<me@x.test>", "S: 250 ok", "C: RCPT TO:<a@x.test>", "C: RSET", "S: 250 ok"}
                 : QStringList{"C: MAIL FROM:<me@x.test>"};
        TransactionRun run(exchange + QStringList{"C: NOOP", "S: 250 ok", "SILENT"});
        ASSERT_TRUE(run.start());
        if (open) {
            // RCPT is sent only after the 250 to MAIL has been read, so a second line at the
            // server shows that the transaction is open on the client's side.
            ASSERT_TRUE(QTest::qWaitFor([&] { return run.server.received().size() >= 2; }, 5000));
        }
        // In the case that is not open, no event loop has run since start(), so no reply can have
        // changed the state in between.
        run.transaction->abandon(true);
        EXPECT_EQ(run.transaction->resetting(), open);
        if (open) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !run.transaction->active(); }, 5000));
        }
        run.session.sendLine("NOOP");
        ASSERT_TRUE(run.server.waitUntilDone()) << run.server.mismatches().join("|").toStdString();
        EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.server.mismatches().join("|").toStdString();
        // Abandoning is reported neither as accepted nor as refused; the finished reset is the one
        // event, and without a reset there is none.
        EXPECT_EQ(run.events, open ? QStringList{"reset"} : QStringList{});
    }
}
