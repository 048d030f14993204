/*
 * Runs TSMTP over real sockets against a ScriptedServer whose script, a list of strings, gives the
 * lines expected from the client and the replies and faults to answer with. A typical test builds
 * the script, starts the server, connects the client through an SmtpProbe and sends a message. It
 * then compares the server's record of the dialogue, the probe's ordered list of events and
 * errors, and the client's own State and Busy. State 4 is an open session and state 6 an ended
 * one. The server has to be started before its address is handed to the client, and certificates,
 * timeouts and credentials are set before connecting.
 */
#include "MailError.h"
#include "QtPrinting.h"
#include "ScriptedServer.h"
#include "SmtpProbe.h"
#include "TSMTP.h"
#include "TestCertificates.h"

#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace zeptora::mail;
using namespace zeptora::mail::test;
using namespace std::chrono_literals;

// TSMTP against a scripted server: every step of the dialogue checked, and the faults a real
// server can show.

namespace {

// The opening shared by most scripts. In SMTP a hyphen after the code marks a reply that goes on
// and a space marks its last line, so the EHLO reply is complete only at "250 8BITMIME".
const QStringList greeting{"S: 220 scripted ESMTP", "C: EHLO [127.0.0.1]", "S: 250-scripted", "S: 250 8BITMIME"};
// One envelope for two recipients, one list entry per line so that tests can cut it with mid():
// mid(0, 3) ends at the first RCPT, mid(0, 5) at the second, mid(0, 7) at DATA, and mid(1) drops
// MAIL. Inserting an entry shifts all these cuts. MAIL carries no BODY parameter although the
// greeting offers 8BITMIME, because the notes sent with it are plain ASCII.
const QStringList transaction{"C: MAIL FROM:<me@example.org>",
                              "S: 250 sender ok",
                              "C: RCPT TO:<to@example.org>",
                              "S: 250 ok",
                              "C: RCPT TO:<cc@example.org>",
                              "S: 250 ok",
                              "C: DATA",
                              "S: 354 go ahead"};

// The addresses have to agree with the transaction script, which expects this sender in MAIL FROM.
MailHeaders headers() {
    return windowHeaders("to@example.org", "me@example.org", "cc@example.org", "Via Zeptora test",
                         "Zeptora Mail_12/22/26 17:30:00_me@example.org");
}

// The order matters: the scripts expect RCPT for to@ first and cc@ second.
const QString recipients = QStringLiteral("to@example.org, cc@example.org");

// A client and its probe on a scripted server that was started.
class TSMTPScriptedTest : public ::testing::Test {
protected:
    // Declared before the probe, which is built on a reference to it. Members are destroyed in
    // reverse order, so the client also outlives its probe.
    TSMTP smtp;
    SmtpProbe probe{smtp};

    // Bounds each wait of the shared client, so that a script that goes wrong ends in an error
    // instead of hanging. Tests that build their own client set its timeout themselves where it
    // matters.
    void SetUp() override { smtp.setTimeout(2000ms); }

    // Matches by prefix, so "RCPT TO:<cc@" finds the command whatever follows it, and "MAIL" finds
    // any MAIL command.
    static bool hasLine(const ScriptedServer& server, const QByteArray& start) {
        for (const QByteArray& line : server.received())
            if (line.startsWith(start))
                return true;
        return false;
    }
    // The mismatches are printed with the failure, which shows where the dialogue left the script
    // and not just that it did.
    static void expectScriptKept(const ScriptedServer& server) {
        EXPECT_TRUE(server.mismatches().isEmpty()) << server.mismatches().join('\n').toStdString();
    }
};

} // namespace

// Replies cut into single bytes show that the client gathers input up to a line end before it
// reads a code. The final reply also has two lines, "250-queued" and "250 as 17", so the send may
// count as done only after the second.
TEST_F(TSMTPScriptedTest, SendsWhenEveryReplyComesOneByteAtATime) {
    ScriptedServer server(greeting + transaction + QStringList{"BODY", "S: 250-queued", "S: 250 as 17", "SILENT"});
    server.setOneByteAtATime(true);
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(probe.connectTo(server.address()));
    // The note has a line that starts with a dot and no line break at its end, the two places
    // where the body on the wire must differ from the text given.
    ASSERT_TRUE(probe.send(recipients, headers(), "Hello\r\n.dot line\r\nend"));
    EXPECT_TRUE(probe.sentOk()) << probe.events.join(", ").toStdString();
    expectScriptKept(server);
    // The dot is doubled because SMTP ends the data at a line holding a lone dot and the receiver
    // strips one leading dot. The closing line break after "end" is added by the client, since the
    // final dot must stand on a line of its own.
    EXPECT_TRUE(server.body().endsWith("\r\n\r\nHello\r\n..dot line\r\nend\r\n")) << server.body().toStdString();
    EXPECT_EQ(smtp.State(), 4); // the session stays open for the next send
    EXPECT_EQ(smtp.DocInput().State, MailDocument::Finished);
}

// Checks that the transfer encoding depends on both the server's offer and the note. The same
// non-ASCII text goes as 8bit with BODY=8BITMIME when that is offered and as quoted-printable when
// not.
TEST_F(TSMTPScriptedTest, SendsAUtf8Note8bitOnlyToAServerThatOffers8BitMime) {
    const QString note = QString::fromUtf8("Grüße\r\n.aus Köln ☕");
    // The third case has the offer but a carriage return without a line feed in the note. Mail
    // allows CR only as part of CRLF in 8bit text, so the note has to be encoded, and MAIL then
    // goes without the BODY parameter.
    const struct {
        const char* name;
        QString lastCapability;
        QString note;
        const char* mailFrom;
        const char* transferEncoding;
    } cases[] = {
        {"offered", "S: 250 8BITMIME", note, "C: MAIL FROM:<me@example.org> BODY=8BITMIME", "8bit"},
        {"not offered", "S: 250 SIZE 100000000", note, "C: MAIL FROM:<me@example.org>", "quoted-printable"},
        {"offered, a bare CR", "S: 250 8BITMIME", QString::fromUtf8("Grüße\rKöln"), "C: MAIL FROM:<me@example.org>",
         "quoted-printable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSMTP client;
        SmtpProbe clientProbe{client};
        // The last capability and the MAIL line come from the case, so transaction.mid(1) supplies
        // the rest from the reply to MAIL onward.
        ScriptedServer server(QStringList{"S: 220 scripted ESMTP", "C: EHLO [127.0.0.1]", "S: 250-scripted",
                                          c.lastCapability, c.mailFrom} +
                              transaction.mid(1) + QStringList{"BODY", "S: 250 queued", "SILENT"});
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(clientProbe.connectTo(server.address()));
        ASSERT_TRUE(clientProbe.send(recipients, headers(), c.note));
        EXPECT_TRUE(clientProbe.sentOk()) << clientProbe.events.join(", ").toStdString();
        expectScriptKept(server);
        const QByteArray body = server.body();
        EXPECT_TRUE(body.contains(QByteArray("\r\nContent-Transfer-Encoding: ") + c.transferEncoding + "\r\n"));
        EXPECT_TRUE(body.contains("\r\nContent-Type: text/plain; charset=UTF-8\r\n"));
        // In quoted-printable the two UTF-8 bytes of "ü" become the ASCII text =C3=BC, so the raw
        // letter must not occur anywhere in that body.
        if (qstrcmp(c.transferEncoding, "8bit") == 0) // as written, the dot stuffed
            EXPECT_TRUE(body.endsWith("\r\n\r\nGrüße\r\n..aus Köln ☕\r\n")) << body.toStdString();
        else
            EXPECT_FALSE(body.contains("ü"));
    }
}

// A server that knows only the older HELO refuses EHLO with 502. The client has to go on in the
// same connection with HELO and must not report that refusal as an error, which the last check
// confirms.
TEST_F(TSMTPScriptedTest, FallsBackToHeloWhenEhloIsRefused) {
    ScriptedServer server({"S: 220 old server", "C: EHLO [127.0.0.1]", "S: 502 what?", "C: HELO [127.0.0.1]",
                           "S: 250 hello", "C: QUIT", "S: 221 bye", "CLOSE"});
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(probe.connectTo(server.address()));
    // With no job under way, Quit is the polite kind: the script expects a QUIT command and
    // answers it with 221. A busy session is cut without it, as a later test shows.
    smtp.Quit();
    ASSERT_TRUE(probe.waitFor([&] { return smtp.State() == 6; }));
    expectScriptKept(server);
    // The last three events pin the order of the ending: state 5 while quitting, state 6 once
    // ended, and only then not busy.
    EXPECT_EQ(probe.events.mid(probe.events.size() - 3), QStringList({"state 5", "state 6", "busy 0"}));
    EXPECT_EQ(probe.lastError(), 0);
}

// Crosses four places where a server can refuse with four codes, sixteen sessions in all. Each
// must report ServerRefused once with the reply text and never a finished send. What differs is
// what follows: 421 ends the session, while other codes keep it, with a RSET if a transaction is
// still open.
TEST_F(TSMTPScriptedTest, ARefusalAtAnyStepIsAnErrorWithTheReplyAndNothingIsSent) {
    struct Step {
        const char* name;
        QStringList before;   // the script up to the refused command
        bool transactionOpen; // a RSET must follow
    };
    // MAIL refused means no transaction began, and a reply to the final dot closes the transaction
    // whatever its code, so neither needs a RSET. After an accepted MAIL, a refused RCPT or DATA
    // leaves one open.
    const Step steps[] = {
        {"MAIL", greeting + QStringList{"C: MAIL FROM:<me@example.org>"}, false},
        {"second RCPT", greeting + transaction.mid(0, 5), true},
        {"DATA", greeting + transaction.mid(0, 7), true},
        {"final dot", greeting + transaction + QStringList{"BODY"}, false},
    };
    for (const Step& step : steps) {
        for (int code : {421, 451, 550, 554}) {
            SCOPED_TRACE(QStringLiteral("%1 to %2").arg(code).arg(step.name).toStdString());
            // A new client, probe and server for each pair, so that no event or error of an
            // earlier round can satisfy the checks of this one.
            TSMTP client;
            client.setTimeout(2000ms);
            SmtpProbe watch(client);
            QStringList script = step.before + QStringList{QStringLiteral("S: %1 refused here").arg(code)};
            // 421 is tested first because it overrides the step: the server announces that it
            // closes the channel, so no RSET is expected even when a transaction is open.
            if (code == 421)
                script << "CLOSE";
            else if (step.transactionOpen)
                script << "C: RSET"
                       << "S: 250 reset"
                       << "SILENT";
            else
                script << "SILENT";
            ScriptedServer server(script);
            ASSERT_TRUE(server.start());
            ASSERT_TRUE(watch.connectTo(server.address()));
            ASSERT_TRUE(watch.send(recipients, headers(), "Hello"));
            // The RSET belongs to the cleanup after the refusal. Waiting for the end of the script
            // makes sure it has been exchanged before the script is checked.
            if (step.transactionOpen && code != 421) {
                ASSERT_TRUE(server.waitUntilDone());
            }
            expectScriptKept(server);
            EXPECT_FALSE(watch.sentOk());
            EXPECT_EQ(watch.lastError(), ServerRefused);
            EXPECT_EQ(watch.errorDetails, QStringList{QStringLiteral("%1 refused here").arg(code)});
            // The error comes before the transfer's end, so that the end reads as aborted.
            const qsizetype error = watch.events.indexOf(QStringLiteral("error %1").arg(ServerRefused));
            EXPECT_GE(error, 0);
            // This also fails when no "doc 5" came at all: lastIndexOf then gives -1, which is
            // below any valid index of the error.
            EXPECT_GT(watch.events.lastIndexOf("doc 5"), error);
            EXPECT_EQ(client.State(), code == 421 ? 6 : 4);
            // Only a refusal of the final dot comes after the text was transferred. At the earlier
            // steps the server must not have received any of it.
            if (QString(step.name) != "final dot") {
                EXPECT_TRUE(server.body().isEmpty());
            }
        }
    }
}

// One bad address stops the whole message: after the refusal of to@ the client neither tries cc@
// nor sends DATA, but resets. So no recipient gets a message that another one missed.
TEST_F(TSMTPScriptedTest, ARefusedRecipientStopsTheSendForEveryone) {
    ScriptedServer server(greeting + transaction.mid(0, 3) +
                          QStringList{"S: 550 5.1.1 <to@example.org>: no such user", "C: RSET", "S: 250 ok", "SILENT"});
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(probe.connectTo(server.address()));
    ASSERT_TRUE(probe.send(recipients, headers(), "Hello"));
    ASSERT_TRUE(server.waitUntilDone());
    expectScriptKept(server);
    EXPECT_FALSE(hasLine(server, "RCPT TO:<cc@"));
    EXPECT_FALSE(hasLine(server, "DATA"));
    EXPECT_EQ(probe.errorDetails, QStringList{"550 5.1.1 <to@example.org>: no such user"});
    // The description, and not just the server's reply in the details, has to name the address
    // that was refused.
    EXPECT_TRUE(probe.errorDescription.contains("to@example.org"));
}

// The message sent behind a refused one goes once the refusal's RSET is answered, in the same
// session.
TEST_F(TSMTPScriptedTest, AMessageQueuedBehindARefusedOneGoesAfterTheReset) {
    ScriptedServer server(greeting + transaction.mid(0, 7) +
                          QStringList{"S: 554 not today", "C: RSET", "S: 250 reset"} + transaction +
                          QStringList{"BODY", "S: 250 queued", "SILENT"});
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(probe.connectTo(server.address()));
    // Both messages are handed over within one OnVerify call, so the second has to wait behind the
    // first. The connection fires once, which keeps the handler from queuing them again.
    QObject::connect(
        &smtp, &TSMTP::OnVerify, &smtp,
        [&] {
            smtp.SendDoc(headers(), "refused", {});
            smtp.SendDoc(headers(), "taken", {});
        },
        Qt::SingleShotConnection);
    smtp.Verify(recipients);
    // Waits for Busy to turn false instead of for one transfer's end, since the refused message
    // ends first and the second still has to run.
    ASSERT_TRUE(probe.waitFor([&] { return !smtp.Busy(); }));
    expectScriptKept(server);
    EXPECT_TRUE(server.scriptDone());
    // Exactly one error event: the refusal of the first message must neither be reported twice nor
    // spill over to the second.
    EXPECT_EQ(probe.events.filter("error"), QStringList{"error 1005"});
    EXPECT_TRUE(probe.sentOk()) << probe.events.join(", ").toStdString();
    EXPECT_TRUE(server.body().endsWith("\r\n\r\ntaken\r\n")) << server.body().toStdString();
}

// A refusal in place of the greeting leaves no session to use, whatever the code. The server stays
// silent afterwards and does not close, so the client itself has to give up, without ever
// reporting state 4.
TEST_F(TSMTPScriptedTest, AGreetingRefusalEndsTheSession) {
    for (int code : {421, 451, 550, 554}) {
        SCOPED_TRACE(code);
        TSMTP client;
        SmtpProbe watch(client);
        ScriptedServer server({QStringLiteral("S: %1 not now").arg(code), "SILENT"});
        ASSERT_TRUE(server.start());
        EXPECT_FALSE(watch.connectTo(server.address()));
        EXPECT_EQ(watch.lastError(), ServerRefused);
        EXPECT_EQ(watch.errorDetails, QStringList{QStringLiteral("%1 not now").arg(code)});
        EXPECT_FALSE(watch.events.contains("state 4"));
        EXPECT_EQ(watch.events.last(), "busy 0");
    }
}

// A message counts as sent only with the server's positive reply to the final dot. Losing the
// connection before that reply, or waiting for it in vain, must give an error and a single end of
// the transfer.
TEST_F(TSMTPScriptedTest, AConnectionLostBeforeTheServerTookTheMessageIsNeverSent) {
    const struct {
        const char* name;
        QStringList end;
    } cases[] = {
        {"closed during the body", {"CLOSE"}},
        {"closed after the final dot", {"BODY", "CLOSE"}},
        {"silent after the final dot", {"BODY", "SILENT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSMTP client;
        client.setTimeout(500ms);
        SmtpProbe watch(client);
        ScriptedServer server(greeting + transaction + c.end);
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(watch.connectTo(server.address()));
        // The first of the 2,000,000 characters is replaced by a line feed, leaving an empty line
        // and then 1,999,999 x. The size gives a close right after the 354 time to fall while the
        // body is still being written.
        ASSERT_TRUE(watch.send(recipients, headers(), QString(2'000'000, 'x').replace(0, 1, "\n")));
        EXPECT_FALSE(watch.sentOk()) << watch.events.join(", ").toStdString();
        // Either error is accepted, since the cases differ in how the connection fails: two close
        // it and the third just stops answering.
        EXPECT_TRUE(watch.lastError() == ConnectionLost || watch.lastError() == Timeout);
        EXPECT_FALSE(watch.errorDetails.isEmpty());
        EXPECT_EQ(watch.events.filter("doc 5").size(), 1);
        EXPECT_EQ(client.State(), 6);
    }
}

// The connection itself succeeds but no byte ever arrives, so only the client's timer can end the
// attempt. The timeout is cut to 200 ms to keep the test short.
TEST_F(TSMTPScriptedTest, NoGreetingIsATimeout) {
    ScriptedServer server({"SILENT"});
    ASSERT_TRUE(server.start());
    smtp.setTimeout(200ms);
    EXPECT_FALSE(probe.connectTo(server.address()));
    EXPECT_EQ(probe.lastError(), Timeout);
    EXPECT_EQ(probe.events.last(), "busy 0");
}

TEST_F(TSMTPScriptedTest, ASlowButSteadyServerIsWaitedForAndATricklingOneTimesOut) {
    // Each reply within half the timeout, the opening of the session and the whole exchange far
    // beyond it.
    {
        // At 300 ms a reply, the three replies of the opening take 900 ms and all eight of the
        // session 2400 ms, against a timeout of 600 ms. The session survives only if the timer
        // starts anew for each reply.
        ScriptedServer slow(QStringList{"EVERY 300", "S: 220 slow", "C: EHLO [127.0.0.1]", "S: 500 what?",
                                        "C: HELO [127.0.0.1]", "S: 250 slow"} +
                            transaction + QStringList{"BODY", "S: 250 queued", "SILENT"});
        ASSERT_TRUE(slow.start());
        TSMTP client;
        client.setTimeout(600ms);
        SmtpProbe watch(client);
        ASSERT_TRUE(watch.connectTo(slow.address())) << watch.events.join(", ").toStdString();
        ASSERT_TRUE(watch.send(recipients, headers(), "slow but steady"));
        EXPECT_TRUE(watch.sentOk()) << watch.events.join(", ").toStdString();
        expectScriptKept(slow);
    }
    // A byte every 20 ms and never a line end: bytes are no reply.
    const QString endless = QString(2000, QLatin1Char('x'));
    // The endless reply is tried both as the greeting, where connecting fails, and as the answer
    // to MAIL, where the session is already open and the send fails.
    const struct {
        const char* name;
        QStringList script;
        bool connects;
    } trickles[] = {
        {"the greeting", {"TRICKLE 20", "S: 220 " + endless}, false},
        {"the reply to MAIL",
         greeting + QStringList{"C: MAIL FROM:<me@example.org>", "TRICKLE 20", "S: 250 " + endless}, true},
    };
    for (const auto& t : trickles) {
        SCOPED_TRACE(t.name);
        ScriptedServer trickling(t.script);
        ASSERT_TRUE(trickling.start());
        TSMTP client;
        client.setTimeout(300ms);
        SmtpProbe watch(client);
        ASSERT_EQ(watch.connectTo(trickling.address()), t.connects);
        if (t.connects) {
            // Whether send() itself returns true is left open here. Only the two together, a
            // completed send that reports success, would be wrong.
            EXPECT_FALSE(watch.send(recipients, headers(), "never") && watch.sentOk());
        }
        // Far less than the 40 s of the trickle.
        ASSERT_TRUE(watch.waitFor([&] { return client.State() == 6 && !client.Busy(); }));
        EXPECT_EQ(watch.lastError(), Timeout) << watch.events.join(", ").toStdString();
    }
}

// Quit during the opening or during a transfer cuts the connection instead of waiting its turn
// behind a reply that may never come. No QUIT command goes out, since SMTP would need the pending
// reply first.
TEST_F(TSMTPScriptedTest, QuitEndsASessionAtOnceWhileItIsSetUpOrBusy) {
    const struct {
        const char* name;
        QStringList script;
        bool connected; // Quit comes once State is 4 and a send is under way
    } cases[] = {
        {"no greeting yet", {"SILENT"}, false},
        {"a greeting trickling in", {"TRICKLE 50", "S: 220 " + QString(2000, QLatin1Char('x'))}, false},
        {"the server holds its reply to DATA",
         greeting + QStringList{"C: MAIL FROM:*", "S: 250 ok", "C: RCPT TO:*", "S: 250 ok", "C: RCPT TO:*", "S: 250 ok",
                                "C: DATA", "SILENT"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.script);
        ASSERT_TRUE(server.start());
        TSMTP client;
        // A minute is far longer than the waits of this test, so an ended session can only be the
        // work of Quit and not of the timeout.
        client.setTimeout(60000ms);
        SmtpProbe watch(client);
        if (c.connected) {
            ASSERT_TRUE(watch.connectTo(server.address()));
            QObject::connect(&client, &TSMTP::OnVerify, &client, [&] { client.SendDoc(headers(), "held", {}); });
            client.Verify(recipients);
            // Quit must fall while the reply to DATA is outstanding, so the test first waits until
            // the server has seen that command.
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.received().contains("DATA"); }, 5000));
        } else {
            // Connect is called directly here, as connectTo answers whether the session opened and
            // this one is to be ended before that is settled. One accepted connection shows that
            // the client is past connecting and waiting for the greeting.
            client.setRemoteHost(server.address());
            client.Connect();
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == 1; }, 5000));
        }
        ASSERT_TRUE(client.Busy());
        client.Quit();
        // At once: no reply awaited, no timeout run down.
        EXPECT_EQ(client.State(), 6);
        EXPECT_FALSE(client.Busy());
        EXPECT_FALSE(server.received().contains("QUIT"));
        EXPECT_TRUE(watch.events.contains("state 5")) << watch.events.join(", ").toStdString();
        EXPECT_EQ(watch.events.last(), "busy 0") << watch.events.join(", ").toStdString();
    }
}

// Port 0 lets the system choose a free port. Closing the listener again leaves an address where
// nothing listens, so the connection is refused.
TEST_F(TSMTPScriptedTest, ARefusedConnectionIsConnectFailed) {
    QTcpServer probeServer;
    ASSERT_TRUE(probeServer.listen(QHostAddress::LocalHost, 0));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(probeServer.serverPort());
    probeServer.close();
    EXPECT_FALSE(probe.connectTo(address));
    EXPECT_EQ(probe.lastError(), ConnectFailed);
    EXPECT_EQ(smtp.State(), 6);
}

// Capabilities announced before TLS must be forgotten, so a second EHLO has to follow the
// handshake. The script ends with its reply, and scriptDone shows that the client really got that
// far.
TEST_F(TSMTPScriptedTest, UpgradesToTlsAndAsksForTheCapabilitiesAgain) {
    const auto& certificates = TestCertificates::get();
    ScriptedServer server({"S: 220 scripted", "C: EHLO [127.0.0.1]", "S: 250-scripted", "S: 250 STARTTLS",
                           "C: STARTTLS", "S: 220 go ahead", "TLS", "C: EHLO [127.0.0.1]", "S: 250-scripted",
                           "S: 250 8BITMIME"});
    server.setCertificate(TestCertificates::certificate(certificates.localCertFile),
                          TestCertificates::key(certificates.localKeyFile));
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(probe.connectTo(server.address())) << probe.errorDetails.join('\n').toStdString();
    expectScriptKept(server);
    EXPECT_TRUE(server.scriptDone());
}

// A version this client no longer speaks.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
constexpr QSsl::SslProtocol OldTls = QSsl::TlsV1_0;
// Restores the warnings right after the constant, so that deprecated names used elsewhere are
// still reported.
QT_WARNING_POP

TEST_F(TSMTPScriptedTest, TlsFaultsEndTheSessionBeforeAnythingIsSent) {
    const auto& certificates = TestCertificates::get();
    const QStringList offer{"S: 220 scripted", "C: EHLO [127.0.0.1]", "S: 250-scripted", "S: 250 STARTTLS",
                            "C: STARTTLS"};
    // In the injected case a second reply arrives in the clear behind the go-ahead. Were it kept,
    // it could be taken for the answer to the EHLO sent inside TLS, so the client has to give up
    // the session. The last two fields have defaults, and only the cases on old TLS and client
    // certificates set them.
    const struct {
        const char* name;
        QStringList script;
        QString certificate;
        QString key;
        const char* reason;
        QSsl::SslProtocol protocol = QSsl::SecureProtocols;
        bool wantsClientCertificate = false;
    } cases[] = {
        {"a certificate no one signed", offer + QStringList{"S: 220 go ahead", "TLS", "SILENT"},
         certificates.untrustedCertFile, certificates.untrustedKeyFile, "self-signed"},
        {"a server of an old TLS version", offer + QStringList{"S: 220 go ahead", "TLS", "SILENT"},
         certificates.localCertFile, certificates.localKeyFile, "version", OldTls},
        {"a server that wants a certificate from the client", offer + QStringList{"S: 220 go ahead", "TLS", "SILENT"},
         certificates.localCertFile, certificates.localKeyFile, "closed", QSsl::SecureProtocols, true},
        {"bytes injected after the go-ahead",
         offer + QStringList{"S: 220 go ahead", "S: 250 injected", "TLS", "SILENT"}, certificates.localCertFile,
         certificates.localKeyFile, "dropped"},
        {"a certificate for another host", offer + QStringList{"S: 220 go ahead", "TLS", "SILENT"},
         certificates.otherHostCertFile, certificates.otherHostKeyFile, "host name"},
        {"TLS refused after being offered", offer + QStringList{"S: 454 not now", "SILENT"}, certificates.localCertFile,
         certificates.localKeyFile, "454"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSMTP client;
        client.setTimeout(2000ms);
        SmtpProbe watch(client);
        ScriptedServer server(c.script);
        server.setCertificate(TestCertificates::certificate(c.certificate), TestCertificates::key(c.key));
        server.setTlsProtocol(c.protocol);
        server.setWantsClientCertificate(c.wantsClientCertificate);
        ASSERT_TRUE(server.start());
        EXPECT_FALSE(watch.connectTo(server.address()));
        EXPECT_EQ(watch.lastError(), TlsFailed)
            << watch.errorDescription.toStdString() << ": " << watch.errorDetails.join('\n').toStdString();
        EXPECT_TRUE(watch.errorDescription.contains("TLS")) << watch.errorDescription.toStdString();
        // The reason is looked for as a piece of the joined details, so the rest of the wording
        // may change freely.
        EXPECT_TRUE(watch.errorDetails.join('\n').contains(c.reason)) << watch.errorDetails.join('\n').toStdString();
        EXPECT_FALSE(watch.events.contains("state 4"));
        EXPECT_FALSE(hasLine(server, "MAIL"));
    }
}

// The client first tries MAIL without logging in and authenticates when the server answers 530,
// then repeats MAIL. The password may travel only inside TLS or to a server on the same machine.
// Otherwise the send fails with AuthFailed.
TEST_F(TSMTPScriptedTest, LogsInOnlyInsideTlsOrOnThisMachine) {
    const auto& certificates = TestCertificates::get();
    const QStringList tlsGreeting{"S: 220 scripted",
                                  "C: EHLO [127.0.0.1]",
                                  "S: 250-scripted",
                                  "S: 250 STARTTLS",
                                  "C: STARTTLS",
                                  "S: 220 go ahead",
                                  "TLS",
                                  "C: EHLO [127.0.0.1]",
                                  "S: 250-scripted"};
    // The length is given because the text contains NUL bytes, at which a plain C string would
    // end. It counts 1 + 6 for the user name and 1 + 6 for the password, 14 in all.
    const QString plain = QString::fromLatin1(QByteArray("\0tester\0s3cret", 14).toBase64());
    // The first case offers both LOGIN and PLAIN and expects PLAIN; LOGIN is used only when it
    // stands alone. The last two cases have the same dialogue up to the 530 and differ in where
    // the server is taken to be, which alone decides whether the password is sent.
    const struct {
        const char* name;
        QStringList script;
        QString password;
        int error;      // 0: sent
        bool elsewhere; // the scripted server on 127.0.0.1 taken for one elsewhere; else the real rule
    } cases[] = {
        {"PLAIN after 530",
         tlsGreeting + QStringList{"S: 250 AUTH LOGIN PLAIN", "C: MAIL FROM:<me@example.org>",
                                   "S: 530 5.7.0 Authentication required", "C: AUTH PLAIN " + plain, "S: 235 ok",
                                   "C: MAIL FROM:<me@example.org>", "S: 250 ok", "C: RCPT TO:<to@example.org>",
                                   "S: 250 ok", "C: DATA", "S: 354 go", "BODY", "S: 250 queued", "SILENT"},
         "s3cret", 0, true},
        {"LOGIN when PLAIN is not offered",
         tlsGreeting + QStringList{"S: 250 AUTH LOGIN", "C: MAIL FROM:<me@example.org>", "S: 530 auth first",
                                   "C: AUTH LOGIN", "S: 334 VXNlcm5hbWU6", "C: dGVzdGVy", "S: 334 UGFzc3dvcmQ6",
                                   "C: czNjcmV0", "S: 235 ok", "C: MAIL FROM:<me@example.org>", "S: 250 ok",
                                   "C: RCPT TO:<to@example.org>", "S: 250 ok", "C: DATA", "S: 354 go", "BODY",
                                   "S: 250 queued", "SILENT"},
         "s3cret", 0, true},
        {"a refused login",
         tlsGreeting + QStringList{"S: 250 AUTH PLAIN", "C: MAIL FROM:<me@example.org>", "S: 530 auth first",
                                   "C: AUTH PLAIN *", "S: 535 5.7.8 bad credentials", "SILENT"},
         "s3cret", AuthFailed, true},
        {"no password typed",
         tlsGreeting + QStringList{"S: 250 AUTH PLAIN", "C: MAIL FROM:<me@example.org>", "S: 530 auth first", "SILENT"},
         "", AuthFailed, true},
        {"530 without TLS from a server elsewhere",
         {"S: 220 scripted", "C: EHLO [127.0.0.1]", "S: 250-scripted", "S: 250 AUTH PLAIN",
          "C: MAIL FROM:<me@example.org>", "S: 530 auth first", "SILENT"},
         "s3cret",
         AuthFailed,
         true},
        {"530 without TLS from a server on this machine",
         {"S: 220 scripted", "C: EHLO [127.0.0.1]", "S: 250-scripted", "S: 250 AUTH PLAIN",
          "C: MAIL FROM:<me@example.org>", "S: 530 auth first", "C: AUTH PLAIN " + plain, "S: 235 ok",
          "C: MAIL FROM:<me@example.org>", "S: 250 ok", "C: RCPT TO:<to@example.org>", "S: 250 ok", "C: DATA",
          "S: 354 go", "BODY", "S: 250 queued", "SILENT"},
         "s3cret",
         0,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSMTP client;
        client.setTimeout(2000ms);
        client.setUserId("tester");
        client.setPassword(c.password);
        if (c.elsewhere)
            client.setLoopbackTest([](const QHostAddress&) { return false; });
        SmtpProbe watch(client);
        ScriptedServer server(c.script);
        server.setCertificate(TestCertificates::certificate(certificates.localCertFile),
                              TestCertificates::key(certificates.localKeyFile));
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(watch.connectTo(server.address()));
        // Only one address is given although the headers name a Cc as well, and the scripts expect
        // a single RCPT: the envelope follows this list and not the headers.
        ASSERT_TRUE(watch.send("to@example.org", headers(), "Hello"));
        expectScriptKept(server);
        // For the cases that end in a send this is 0, so a 530 that a login then resolves must not
        // be reported as an error.
        EXPECT_EQ(watch.lastError(), c.error);
        EXPECT_EQ(watch.sentOk(), c.error == 0);
        // contains() compares whole entries, so "S: 250 STARTTLS" would not count as "TLS". The
        // condition holds for the empty password and for the remote server without TLS.
        if (c.password.isEmpty() || (!c.script.contains("TLS") && c.elsewhere)) {
            EXPECT_FALSE(hasLine(server, "AUTH")); // nothing to send, or not in the clear to a server elsewhere
        }
        // Error texts are shown to the user, so the password must not appear in them, whether the
        // login worked or not.
        EXPECT_FALSE((watch.errorDescription + watch.errorDetails.join(' ')).contains("s3cret"));
    }
}

// A line break inside an address or header would start a line of its own in the dialogue or the
// message, such as another RCPT or a Bcc. Both are refused locally, and the session stays open for
// a proper send.
TEST_F(TSMTPScriptedTest, RefusesLineBreaksInHeadersAndAddressesBeforeSending) {
    ScriptedServer server(greeting + QStringList{"SILENT"});
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(probe.connectTo(server.address()));

    ASSERT_TRUE(probe.send("to@example.org\r\nRCPT TO:<evil@example.org>", headers(), "Hello"));
    EXPECT_EQ(probe.lastError(), LocalRefusal);
    // The bad address is caught in the verification itself, so OnVerify is never emitted and no
    // transfer can start from it.
    EXPECT_FALSE(probe.events.contains("verify"));

    // Cleared so that the LocalRefusal of the first attempt cannot pass for the result of the
    // second.
    probe.clear();
    MailHeaders injected = windowHeaders("to@example.org", "me@example.org", "", "Hi\r\nBcc: evil@example.org", "id");
    ASSERT_TRUE(probe.send("to@example.org", injected, "Hello"));
    EXPECT_EQ(probe.lastError(), LocalRefusal);
    EXPECT_FALSE(probe.sentOk());
    // Checked after both attempts: neither got as far as opening a transaction on the server.
    EXPECT_FALSE(hasLine(server, "MAIL"));
    EXPECT_EQ(smtp.State(), 4);
}

TEST_F(TSMTPScriptedTest, StaysBusyUntilTheTransferStartedFromOnVerifyHasEnded) {
    ScriptedServer server(greeting + transaction + QStringList{"BODY", "S: 250 queued", "SILENT"});
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(probe.connectTo(server.address()));
    // Drops the events of connecting, which include busy changes of their own, so that the
    // positions and counts below refer to the send alone.
    probe.clear();
    ASSERT_TRUE(probe.send(recipients, headers(), "Hello"));
    EXPECT_TRUE(probe.busyAtVerify);
    EXPECT_EQ(probe.busyAtDocInput, QList<bool>{false}); // the end reads Busy() false
    EXPECT_EQ(probe.events.mid(0, 2), QStringList({"busy 1", "verify"}));
    EXPECT_EQ(probe.events.last(), "busy 0");
    // One "busy 1" and one "busy 0": the client must not turn idle for a moment between the
    // verification and the transfer started from it.
    EXPECT_EQ(probe.events.filter("busy").size(), 2);
}

TEST_F(TSMTPScriptedTest, IsReadyForASendWhenItReportsState4) {
    ScriptedServer server(greeting + transaction.mid(0, 3) + QStringList{"SILENT"});
    ASSERT_TRUE(server.start());
    // Starts as true so that the test fails if state 4 is never reported.
    bool busyAtState4 = true;
    QObject::connect(&smtp, &TSMTP::OnStateChanged, &smtp, [&](int state) {
        if (state != 4)
            return;
        busyAtState4 = smtp.Busy();
        // Called from within the state signal, before Connect's work has returned to the event
        // loop. It succeeds only if the client stopped being busy before it announced the state.
        smtp.Verify("to@example.org"); // the window may send at once
    });
    smtp.setRemoteHost(server.address());
    smtp.Connect();
    ASSERT_TRUE(probe.waitFor([&] { return probe.events.contains("verify"); }));
    EXPECT_FALSE(busyAtState4);
    EXPECT_EQ(probe.lastError(), 0);
}

// The submission ports are fixed numbers: the test needs them free on 127.0.0.1 (and, below
// 1024, the right to listen there), and is skipped otherwise.
TEST_F(TSMTPScriptedTest, LogsInBeforeMailWhenASubmissionPortOffersAuth) {
    const auto& certificates = TestCertificates::get();
    const QString plain = QString::fromLatin1(QByteArray("\0tester\0s3cret", 14).toBase64());
    // Here AUTH stands before the first MAIL, unlike the sessions on other ports, where the login
    // waits for a 530.
    const QStringList login{"S: 250 AUTH PLAIN", "C: AUTH PLAIN " + plain,
                            "S: 235 ok",         "C: MAIL FROM:<me@example.org>",
                            "S: 250 ok",         "C: RCPT TO:<to@example.org>",
                            "S: 250 ok",         "C: DATA",
                            "S: 354 go",         "BODY",
                            "S: 250 queued",     "SILENT"};
    // On 465 the TLS handshake comes before the greeting. On 587 the session starts in the clear
    // and is upgraded with STARTTLS, after which EHLO is repeated.
    const struct {
        quint16 port;
        QStringList script;
    } cases[] = {
        {465, QStringList{"TLS", "S: 220 implicit", "C: EHLO [127.0.0.1]", "S: 250-scripted"} + login},
        {587, QStringList{"S: 220 submission", "C: EHLO [127.0.0.1]", "S: 250-scripted", "S: 250 STARTTLS",
                          "C: STARTTLS", "S: 220 go", "TLS", "C: EHLO [127.0.0.1]", "S: 250-scripted"} +
                  login},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        ScriptedServer server(c.script);
        server.setCertificate(TestCertificates::certificate(certificates.localCertFile),
                              TestCertificates::key(certificates.localKeyFile));
        // GTEST_SKIP returns from the whole test, so if 465 cannot be had, 587 is not tried
        // either.
        if (!server.start(c.port))
            GTEST_SKIP() << "127.0.0.1:" << c.port << " cannot be listened on here";
        TSMTP client;
        client.setTimeout(2000ms);
        client.setUserId("tester");
        client.setPassword("s3cret");
        SmtpProbe watch(client);
        ASSERT_TRUE(watch.connectTo(server.address())) << watch.errorDetails.join(' ').toStdString();
        ASSERT_TRUE(watch.send("to@example.org", headers(), "Hello"));
        expectScriptKept(server);
        EXPECT_TRUE(watch.sentOk());
    }
}

// A session that ends while a job awaits a reply leaves nothing awaiting one: the replies of the
// next session go to its own opening and transaction, and a send there goes through.
TEST_F(TSMTPScriptedTest, ASessionEndedWhileAJobAwaitsAReplyLeavesNothingForTheNext) {
    const auto& certificates = TestCertificates::get();
    // Stops at the AUTH command, so the login job is left waiting for its reply when the session
    // ends.
    const QStringList loginAsked{"S: 220 scripted",
                                 "C: EHLO [127.0.0.1]",
                                 "S: 250-scripted",
                                 "S: 250 STARTTLS",
                                 "C: STARTTLS",
                                 "S: 220 go ahead",
                                 "TLS",
                                 "C: EHLO [127.0.0.1]",
                                 "S: 250-scripted",
                                 "S: 250 AUTH PLAIN",
                                 "C: MAIL FROM:<me@example.org>",
                                 "S: 530 auth first",
                                 "C: AUTH PLAIN *"};
    // Stops at the RSET that follows a refused recipient, so here the cleanup is the job left
    // waiting.
    const QStringList resetAsked =
        greeting + QStringList{"C: MAIL FROM:<me@example.org>", "S: 250 ok", "C: RCPT TO:<to@example.org>",
                               "S: 550 no such user", "C: RSET"};
    const struct {
        const char* name;
        QStringList script;
        bool quit; // the client ends the session; else the server does
    } cases[] = {
        {"a login, the server gone", loginAsked + QStringList{"CLOSE"}, false},
        {"a login, Quit", loginAsked + QStringList{"SILENT"}, true},
        {"a reset, the server gone", resetAsked + QStringList{"CLOSE"}, false},
        {"a reset, Quit", resetAsked + QStringList{"SILENT"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSMTP client;
        client.setTimeout(2000ms);
        client.setUserId("tester");
        client.setPassword("s3cret");
        SmtpProbe watch(client);
        ScriptedServer first(c.script);
        first.setCertificate(TestCertificates::certificate(certificates.localCertFile),
                             TestCertificates::key(certificates.localKeyFile));
        ASSERT_TRUE(first.start());
        ASSERT_TRUE(watch.connectTo(first.address()));
        // The same client sends again in the second session. Without the single shot this handler
        // would run at that verification too and queue one more message.
        QObject::connect(
            &client, &TSMTP::OnVerify, &client, [&] { client.SendDoc(headers(), "Hello", {}); },
            Qt::SingleShotConnection);
        client.Verify("to@example.org");
        // The script is done once the server has seen its last command, AUTH or RSET, so the
        // session ends with exactly that reply outstanding.
        ASSERT_TRUE(first.waitUntilDone());
        if (c.quit)
            client.Quit();
        ASSERT_TRUE(watch.waitFor([&] { return client.State() == 6 && !client.Busy(); }));
        expectScriptKept(first);

        // A full, ordinary session for the same client. A job left over from the first would take
        // one of these replies for its own, and the dialogue would drift from the script.
        ScriptedServer second(greeting + QStringList{"C: MAIL FROM:<me@example.org>", "S: 250 ok",
                                                     "C: RCPT TO:<to@example.org>", "S: 250 ok", "C: DATA", "S: 354 go",
                                                     "BODY", "S: 250 queued", "SILENT"});
        ASSERT_TRUE(second.start());
        ASSERT_TRUE(watch.connectTo(second.address()));
        ASSERT_TRUE(watch.send("to@example.org", headers(), "Hello"));
        EXPECT_TRUE(watch.sentOk()) << watch.events.join(", ").toStdString();
        expectScriptKept(second);
    }
}
