/*
 * Drives an SmtpOpening over a MailSession against a ScriptedServer and checks which outcome it
 * reports for each scripted exchange. OpeningRun joins the parts: the session's signals start the
 * opening and tell it that TLS is up, and received lines go through a reply reader whose finished
 * replies reach the opening. The handlers and the session's drop signal append to one list of
 * strings, so that kind, number and order of the outcomes are checked in one comparison. The test
 * reads that list only after a NOOP has been answered or the session has disconnected.
 */
#include "SmtpOpening.h"
#include "MailError.h"
#include "ScriptedServer.h"
#include "SmtpReplyReader.h"
#include "TestCertificates.h"

#include <QSignalSpy>
#include <QtTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace zeptora::mail;
using zeptora::mail::test::ScriptedServer;
using zeptora::mail::test::TestCertificates;

namespace {

// A QSet has no fixed iteration order, so the words are sorted to give a text that can be
// compared. The order is by byte, which puts digits before capitals: SIZE, AUTH and 8BITMIME
// become "8BITMIME AUTH SIZE".
QString sorted(const QSet<QByteArray>& words) {
    QList<QByteArray> list = words.values();
    std::sort(list.begin(), list.end());
    return QString::fromLatin1(list.join(' '));
}

// An opening on a session to a scripted server that holds the test certificate for 127.0.0.1,
// with what it and the session report written down.
struct OpeningRun {
    explicit OpeningRun(const QStringList& script)
        : server(script) {
        const auto& certificates = TestCertificates::get();
        server.setCertificate(TestCertificates::certificate(certificates.localCertFile),
                              TestCertificates::key(certificates.localKeyFile));
    }

    // Connects; the opening starts once the connection is up, and every reply goes to it.
    [[nodiscard]] bool start() {
        if (!server.start())
            return false;
        // The signals are connected before open(), so nothing the new connection reports can come
        // before there is a slot to take it.
        QObject::connect(&session, &MailSession::established, [this] { opening.start(); });
        QObject::connect(&session, &MailSession::tlsEstablished, [this] { opening.onTlsEstablished(); });
        QObject::connect(&session, &MailSession::lineReceived, [this](const QByteArray& line) {
            // A reply may span several lines, and the reader hands one out only with its last
            // line: "250-scripted", "250-8BITMIME" and "250 STARTTLS" reach the opening as a
            // single reply.
            if (const auto reply = reader.feed({line.constData(), static_cast<std::size_t>(line.size())})) {
                // Noted before the opening sees the reply, and for replies after its end as well:
                // the test waits on this field to know that the NOOP was answered.
                lastReply = QString::fromStdString(reply->text());
                opening.onReply(*reply);
            }
        });
        QObject::connect(&session, &MailSession::dropped, [this](int number, const QString& description) {
            results << QStringLiteral("dropped %1 %2").arg(number).arg(description);
        });
        return session.open(server.address());
    }

    ScriptedServer server;
    MailSession session{25, 465};
    SmtpReplyReader reader;
    QStringList results;
    QString lastReply;
    // Declared last because it takes a reference to the session and its handlers write to results;
    // members are constructed in the order of declaration.
    SmtpOpening opening{session,
                        {
                            .ready =
                                [this](const SmtpCapabilities& offered) {
                                    // Encryption is read from the session at the moment of the
                                    // report, so an opening that called itself ready before the
                                    // handshake would show "clear" here.
                                    results << QStringLiteral("ready [%1] auth [%2] %3")
                                                   .arg(sorted(offered.keywords), sorted(offered.authMechanisms),
                                                        session.isEncrypted() ? QStringLiteral("in TLS")
                                                                              : QStringLiteral("clear"));
                                },
                            .refused =
                                [this](int number, const QString& description, const QString& reply) {
                                    results << QStringLiteral("refused %1 %2 [%3]").arg(number).arg(description, reply);
                                },
                        }};
};

const QStringList Ehlo{"S: 220 scripted", "C: EHLO [127.0.0.1]"};
// Ends with the client's STARTTLS, so a case that builds on it begins with the server's answer to
// that command.
const QStringList StartTls{"S: 220 scripted", "C: EHLO [127.0.0.1]", "S: 250-scripted",
                           "S: 250-8BITMIME", "S: 250 STARTTLS",     "C: STARTTLS"};

} // namespace

// Each way an opening ends, with the lines it sends. After an outcome the client says NOOP, which
// the script expects next, so a line sent after the end is a mismatch; and the results are read
// once the NOOP is answered (the answer going to the opening too), so a second outcome is seen.
// Where the session is dropped under it, the opening says nothing and the drop is the outcome.
TEST(SmtpOpening, EachOutcomeOnceWithTheLinesOnTheWay) {
    // The code of a refused EHLO decides what follows: after 502 or 500 the client falls back to
    // HELO, after 451 it says QUIT. Inside TLS there is no such fallback, so a 554 there ends the
    // opening. A refused STARTTLS is reported as 1008 and not passed over in favour of a session
    // in the clear.
    const struct {
        const char* name;
        QStringList exchange;
        QStringList results;
        bool dropped = false; // the session ends, the opening silent
    } cases[] = {
        {"EHLO answered",
         Ehlo + QStringList{"S: 250-scripted", "S: 250-8BITMIME", "S: 250-SIZE 1000", "S: 250 AUTH PLAIN LOGIN"},
         {"ready [8BITMIME AUTH SIZE] auth [LOGIN PLAIN] clear"}},
        {"AUTH in the old form and in lower case",
         Ehlo + QStringList{"S: 250-scripted", "S: 250-auth=login", "S: 250 AUTH CRAM-MD5"},
         {"ready [AUTH] auth [CRAM-MD5 LOGIN] clear"}},
        {"the greeting refused",
         {"S: 554 go away", "C: QUIT"},
         {"refused 1005 The server refused the session [554 go away]"}},
        {"EHLO refused: a server from before it, HELO",
         Ehlo + QStringList{"S: 502 what?", "C: HELO [127.0.0.1]", "S: 250 hello"},
         {"ready [] auth [] clear"}},
        {"EHLO refused for now: no HELO",
         Ehlo + QStringList{"S: 451 try later", "C: QUIT"},
         {"refused 1005 The server refused the greeting [451 try later]"}},
        {"HELO refused",
         Ehlo + QStringList{"S: 500 no", "C: HELO [127.0.0.1]", "S: 550 not you", "C: QUIT"},
         {"refused 1005 The server refused the greeting [550 not you]"}},
        {"a server without STARTTLS: the opening ends in the clear",
         Ehlo + QStringList{"S: 250-scripted", "S: 250 AUTH PLAIN"},
         {"ready [AUTH] auth [PLAIN] clear"}},
        {"STARTTLS offered and refused",
         StartTls + QStringList{"S: 454 not now"},
         {"refused 1008 The server offered TLS but refused to start it [454 not now]"}},
        {"STARTTLS, then the capabilities again inside TLS, STARTTLS not twice",
         StartTls + QStringList{"S: 220 go ahead", "TLS", "C: EHLO [127.0.0.1]", "S: 250-scripted", "S: 250-STARTTLS",
                                "S: 250 AUTH PLAIN"},
         {"ready [AUTH STARTTLS] auth [PLAIN] in TLS"}},
        {"EHLO inside TLS refused: no HELO",
         StartTls + QStringList{"S: 220 go ahead", "TLS", "C: EHLO [127.0.0.1]", "S: 554 no", "C: QUIT"},
         {"refused 1005 The server refused the greeting [554 no]"}},
        {"bytes after the go-ahead to STARTTLS",
         StartTls + QStringList{"S: 220 go ahead", "S: 250 injected", "SILENT"},
         {"dropped 1008 The server sent data between its go-ahead and the TLS handshake"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A dropped session has nothing left to send on, so that script ends as it stands; the
        // others get the NOOP exchange added.
        OpeningRun run(c.dropped ? c.exchange : c.exchange + QStringList{"C: NOOP", "S: 250 ok", "SILENT"});
        ASSERT_TRUE(run.start());
        if (c.dropped) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return run.session.state() == ConnectionState::Disconnected; }, 5000));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !run.results.isEmpty(); }, 5000));
            // Sent on the session itself, past the opening, which has ended by now and has no part
            // in it.
            run.session.sendLine("NOOP");
            ASSERT_TRUE(run.server.waitUntilDone()) << run.server.mismatches().join("|").toStdString();
            // The server being done means only that it has sent its answer; the client must still
            // read it. No earlier reply in the cases has the text "250 ok", so this cannot match
            // too soon.
            ASSERT_TRUE(QTest::qWaitFor([&] { return run.lastReply == QLatin1String("250 ok"); }, 5000));
        }
        EXPECT_EQ(run.opening.active(), c.dropped); // ended under it: the session abandons it
        // The whole list is compared, so an outcome reported twice fails just as a wrong one does.
        EXPECT_EQ(run.results, c.results);
        EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.server.mismatches().join("|").toStdString();
    }
}
