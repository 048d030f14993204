/*
 * Tests the TPOP control against a ScriptedServer that gives exact replies, delays, silences and
 * closes, which a real server would not produce on demand. ScriptedPop sets up control, recorder
 * and server and calls Connect() in its constructor; the test then runs the event loop until the
 * expected state or event appears. The scripts name the commands the client must send, so a wrong,
 * extra or missing one shows up in mismatches(). The helpers at the end build the server's side of
 * a retrieval from a message and compare what is shown with the conversion of the whole text.
 */
#include "MailError.h"
#include "PopRecorder.h"
#include "QtPrinting.h"
#include "ReadableMessage.h"
#include "ScriptedServer.h"
#include "TPOP.h"

#include <QHostAddress>

#include <fstream>
#include <iterator>
#include <utility>

#include <gtest/gtest.h>

using namespace zeptora::mail;
using namespace zeptora::mail::test;
using namespace std::chrono_literals;

namespace {

// The opening of a session up to the count, as a plain server without STLS has it.
QStringList loginTo(int count) {
    // The greeting has no APOP timestamp and the capabilities no STLS, so USER and PASS are what
    // remains. The answer to STAT must stay the last entry, since ACountThatIsNotANumberIsAnError
    // replaces it there.
    return {"S: +OK POP3 ready",
            "C: CAPA",
            "S: +OK Capability list follows",
            "S: USER",
            "S: .",
            "C: USER tester",
            "S: +OK",
            "C: PASS s3cret",
            "S: +OK Logged in.",
            "C: STAT",
            QStringLiteral("S: +OK %1 320").arg(count)};
}

// A control on a scripted server, connected as the window connects it, with what it reports
// written down; message 1 is retrieved as soon as the count is known.
struct ScriptedPop {
    // The timeout is short for the cases that wait for it, and long enough for a busy machine.
    explicit ScriptedPop(const QStringList& script, std::chrono::milliseconds timeout = 2s,
                         const QString& password = QStringLiteral("s3cret"), bool oneByteAtATime = false)
        : server(script) {
        server.setOneByteAtATime(oneByteAtATime);
        // Kept in a field because a constructor cannot use ASSERT; each test checks it before
        // anything else.
        started = server.start();
        recorder.onCount = [this](int number) {
            // A script made with loginTo(0) therefore leaves the session idle after the count,
            // which the tests of Quit and of a closing server rely on.
            if (number > 0)
                pop.RetrieveMessage(1);
        };
        pop.setTimeout(timeout);
        pop.setRemoteHost(server.address());
        pop.setUserId(QStringLiteral("tester"));
        pop.setPassword(password);
        // What comes over the network is handled only when the event loop runs, so a test can
        // still connect signals or set a handler after this constructor has returned.
        pop.Connect();
    }
    [[nodiscard]] bool sent(const QByteArray& start) const {
        for (const QByteArray& line : server.received()) {
            // Compares the start of the line only: "RETR" finds a retrieval of any message, "RETR
            // 2" one of the second.
            if (line.startsWith(start))
                return true;
        }
        return false;
    }
    [[nodiscard]] std::string events() const { return recorder.events().join(QStringLiteral(", ")).toStdString(); }
    [[nodiscard]] std::string mismatches() const { return server.mismatches().join('\n').toStdString(); }

    TPOP pop;
    PopRecorder recorder{pop};
    ScriptedServer server;
    bool started = false;
};

} // namespace

TEST(TPOPFault, RepliesArrivingOneByteAtATimeReadAsWhole) {
    // Every reply is cut at each byte, also within the line ends, the encoded subject and the
    // terminator. "..first" carries a stuffed dot and must be shown as ".first".
    ScriptedPop run(loginTo(1) + QStringList{"C: RETR 1", "S: +OK 64 octets",
                                             "S: Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=", "S: ", "S: ..first",
                                             "S: second", "S: .", "C: QUIT", "S: +OK Bye", "CLOSE"},
                    2s, QStringLiteral("s3cret"), true);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(PopRecorder::waitFor([&] { return run.recorder.finished() == 1; })) << run.events();
    // The encoded word holds UTF-8 in quoted form: C3 BC is ü and C3 9F is ß.
    EXPECT_EQ(run.recorder.headerLines(), QStringList({"Subject: Grüße"}));
    EXPECT_EQ(run.recorder.text(), QStringLiteral(".first\nsecond\n"));
    EXPECT_EQ(run.recorder.errorNumber(), 0);
    run.pop.Quit();
    ASSERT_TRUE(PopRecorder::waitFor([&] { return run.pop.State() == 6; }));
    EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.mismatches();
}

TEST(TPOPFault, ARetrievalThatFailsIsAnErrorAndEndsAborted) {
    // Only -ERR leaves the session connected, in state 4, because the server has answered and the
    // dialogue is still in step. After silence or a close in the middle of a message it is not, so
    // the control ends in state 6.
    const struct {
        const char* name;
        QStringList rest;
        int number;
        int stateAfter;
    } cases[] = {
        {"closed before the terminator",
         {"C: RETR 1", "S: +OK", "S: Subject: x", "S: ", "S: part of it", "CLOSE"},
         ConnectionLost,
         6},
        {"-ERR to RETR", {"C: RETR 1", "S: -ERR No such message", "SILENT"}, ServerRefused, 4},
        {"a long line in the message, then silence",
         {"C: RETR 1", "S: +OK", "S: " + QString(1100 * 1024, 'x'), "SILENT"},
         Timeout,
         6},
        {"no answer to RETR", {"C: RETR 1", "SILENT"}, Timeout, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPop run(loginTo(1) + c.rest);
        ASSERT_TRUE(run.started);
        ASSERT_TRUE(PopRecorder::waitFor([&] { return run.recorder.finished() == 1; })) << run.events();
        EXPECT_EQ(run.recorder.errorNumber(), c.number);
        EXPECT_FALSE(run.recorder.errorDetails().isEmpty());
        // The error comes first, so the window reads the end as an aborted transfer.
        const QStringList& events = run.recorder.events();
        EXPECT_EQ(events.indexOf(QStringLiteral("error %1").arg(c.number)), events.indexOf(QStringLiteral("doc 5")) - 1)
            << run.events();
        // The end of the retrieval may be reported before the session has closed, so the state is
        // waited for and not read at once.
        EXPECT_TRUE(PopRecorder::waitFor([&] { return run.pop.State() == c.stateAfter; }));
        EXPECT_FALSE(run.pop.Busy());
    }
}

TEST(TPOPFault, ASlowButSteadyMessageArrivesAndATricklingReplyTimesOut) {
    // A line every 200 ms: each well within the timeout, the message far beyond it.
    QStringList lines{"C: RETR 1", "EVERY 200", "S: +OK", "S: Subject: slow", "S: "};
    for (int line = 1; line <= 6; ++line)
        lines << QStringLiteral("S: line %1").arg(line);
    lines << "S: .";
    {
        ScriptedPop run(loginTo(1) + lines + QStringList{"SILENT"}, 500ms);
        ASSERT_TRUE(run.started);
        ASSERT_TRUE(PopRecorder::waitFor([&] { return run.recorder.finished() == 1; })) << run.events();
        EXPECT_EQ(run.recorder.errorNumber(), 0) << run.events();
        EXPECT_TRUE(run.recorder.text().endsWith(QStringLiteral("line 6\n"))) << run.recorder.text().toStdString();
        // The session is still connected afterwards: the slow message used up no limit on the
        // session as a whole.
        EXPECT_EQ(run.pop.State(), 4);
    }
    // A byte every 20 ms and never a line end: bytes are no reply, and no line of one.
    const QString endless = QString(2000, QLatin1Char('x'));
    // The greeting trickles in before there is any retrieval; the line of the message does so
    // while one is under way. This decides whether the end of a retrieval is reported besides the
    // timeout.
    const struct {
        const char* name;
        QStringList script;
        bool retrieving;
    } trickles[] = {
        {"the greeting", {"TRICKLE 20", "S: +OK " + endless}, false},
        {"a line of the message", loginTo(1) + QStringList{"C: RETR 1", "S: +OK", "TRICKLE 20", "S: " + endless}, true},
    };
    for (const auto& t : trickles) {
        SCOPED_TRACE(t.name);
        // In 300 ms about 15 bytes arrive. If single bytes restarted the timer it would not run
        // out before the line was complete.
        ScriptedPop run(t.script, 300ms);
        ASSERT_TRUE(run.started);
        // Far less than the 40 s of the trickle.
        ASSERT_TRUE(PopRecorder::waitFor([&] { return run.pop.State() == 6; })) << run.events();
        EXPECT_EQ(run.recorder.errorNumber(), Timeout) << run.events();
        EXPECT_EQ(run.recorder.finished(), t.retrieving ? 1 : 0) << "a retrieval under way ends, aborted";
    }
}

TEST(TPOPFault, QuitEndsASessionAtOnceWhileItIsSetUpOrBusy) {
    const struct {
        const char* name;
        QStringList script;
        bool retrieving;
    } cases[] = {
        {"no greeting yet", {"SILENT"}, false},
        {"a greeting trickling in", {"TRICKLE 50", "S: +OK " + QString(2000, QLatin1Char('x'))}, false},
        {"a message a line every 2 s",
         loginTo(1) +
             QStringList{"C: RETR 1", "S: +OK", "EVERY 2000", "S: Subject: slow", "S: ", "S: one", "S: two", "S: ."},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With a timeout of 60 s, an end seen right after Quit() cannot come from the timer.
        ScriptedPop run(c.script, 60s);
        ASSERT_TRUE(run.started);
        // Waits for the moment under test: the server has seen the connection while the session is
        // being set up, or has received RETR while it is busy.
        ASSERT_TRUE(PopRecorder::waitFor([&] {
            return c.retrieving ? run.sent("RETR") : run.server.connectionCount() == 1;
        })) << run.events();
        run.pop.Quit();
        // At once: no reply awaited, no timeout run down.
        EXPECT_EQ(run.pop.State(), 6);
        EXPECT_FALSE(run.pop.Busy());
        EXPECT_FALSE(run.sent("QUIT"));
        // Disconnecting is still reported on the way, so a window that follows the states sees 5
        // before 6 here as well.
        EXPECT_TRUE(run.recorder.events().contains(QStringLiteral("state 5"))) << run.events();
        if (c.retrieving) {
            // A retrieval cut off by Quit ends with an error, so it is not taken for a complete
            // message. Where none was running, quitting is no error.
            EXPECT_EQ(run.recorder.errorNumber(), ConnectionLost) << run.events();
            EXPECT_EQ(run.recorder.finished(), 1) << "the retrieval ends, aborted";
        } else {
            EXPECT_EQ(run.recorder.errorNumber(), 0) << run.events();
        }
    }
}

// Quit on an idle session: QUIT, and the session stays Disconnecting until the server answers,
// however it answers, or closes; then it ends in order, no answer told as a fault.
TEST(TPOPFault, QuitOnAnIdleSessionAwaitsTheAnswerWhateverItSays) {
    // The answers range from a proper +OK to a line of 5000 characters and to none at all. The
    // expected end is the same for each: state 6 and no error number.
    const struct {
        const char* name;
        QStringList answer;
    } cases[] = {
        {"+OK", {"S: +OK bye", "SILENT"}},
        {"-ERR", {"S: -ERR some messages were not removed", "SILENT"}},
        {"neither", {"S: goodbye", "SILENT"}},
        {"a line longer than any answer", {"S: +OK " + QString(5000, QLatin1Char('x')), "SILENT"}},
        {"more lines after the answer", {"S: +OK bye", "S: -ERR what?", "S: +OK more", "SILENT"}},
        {"the server closes without one", {"CLOSE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer comes a while after QUIT; the timeout is far off.
        ScriptedPop run(loginTo(0) + QStringList{"C: QUIT", "EVERY 300"} + c.answer, 60s);
        ASSERT_TRUE(run.started);
        ASSERT_TRUE(PopRecorder::waitFor([&] { return run.recorder.count() == 0; })) << run.events();
        run.pop.Quit();
        EXPECT_EQ(run.pop.State(), 5);
        EXPECT_FALSE(run.pop.Busy());
        ASSERT_TRUE(PopRecorder::waitFor([&] { return run.sent("QUIT"); })) << run.events();
        // QUIT has arrived but the answer is still held back; a control that closed as soon as it
        // had sent the command would already be in state 6.
        EXPECT_EQ(run.pop.State(), 5) << "closed before the answer";
        ASSERT_TRUE(PopRecorder::waitFor([&] { return run.pop.State() == 6; })) << run.events();
        EXPECT_EQ(run.recorder.errorNumber(), 0) << run.events();
        EXPECT_EQ(run.recorder.events().mid(run.recorder.events().size() - 2), QStringList({"state 5", "state 6"}))
            << run.events();
        EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.mismatches();
    }
}

// A server that never answers the goodbye does not hold the session until the timeout: asked
// again (Disconnect pressed once more), the session ends at once.
TEST(TPOPFault, QuitAgainWhileTheGoodbyeAwaitsItsAnswerEndsTheSessionAtOnce) {
    ScriptedPop run(loginTo(0) + QStringList{"C: QUIT", "SILENT"}, 60s);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(PopRecorder::waitFor([&] { return run.recorder.count() == 0; })) << run.events();
    run.pop.Quit();
    // Makes sure that the second Quit() comes while an answer is awaited, and not before the first
    // QUIT has gone out.
    ASSERT_TRUE(PopRecorder::waitFor([&] { return run.sent("QUIT"); })) << run.events();
    EXPECT_EQ(run.pop.State(), 5);
    run.pop.Quit();
    // No event loop runs between the call and this check, so the second Quit() must close the
    // session itself.
    EXPECT_EQ(run.pop.State(), 6) << run.events();
    EXPECT_EQ(run.recorder.errorNumber(), 0) << run.events();
    EXPECT_FALSE(run.pop.Busy());
    EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.mismatches();
}

TEST(TPOPFault, ALineOfTwoMebibytesIsTakenWholeAndTheSessionGoesOn) {
    // 2097157 characters, a little over two mebibytes.
    const QString line = QString(2 * 1024 * 1024 + 5, 'x');
    ScriptedPop run(loginTo(2) + QStringList{"C: RETR 1", "S: +OK", "S: Subject: long", "S: ", "S: .." + line,
                                             "S: after it", "S: .", "C: RETR 2", "S: +OK", "S: Subject: next",
                                             "S: ", "S: short", "S: .", "SILENT"});
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(PopRecorder::waitFor([&] { return run.recorder.finished() == 1; })) << run.events();
    EXPECT_EQ(run.recorder.errorNumber(), 0) << run.recorder.errorDescription().toStdString();
    EXPECT_EQ(run.recorder.headerLines(), QStringList({"Subject: long"}));
    // It shows in lines that a text view lays out at once.
    QString shown = run.recorder.text();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\nafter it\n")));
    // The long line is shown broken into shorter ones, so the line ends are taken out before
    // comparing. Of the two dots sent before it, the first is stuffing and one remains. shown is a
    // copy, as remove() changes it.
    EXPECT_EQ(shown.remove(QLatin1Char('\n')), "." + line + "after it");
    EXPECT_EQ(run.pop.State(), 4);
    run.recorder.clearShown();
    // A second retrieval works only if the first was read exactly to its terminator; anything left
    // over would be taken for the answer to this RETR.
    run.pop.RetrieveMessage(2);
    ASSERT_TRUE(PopRecorder::waitFor([&] { return run.recorder.finished() == 2; })) << run.events();
    EXPECT_EQ(run.recorder.text(), QStringLiteral("short\n"));
    EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.mismatches();
}

TEST(TPOPFault, ACountThatIsNotANumberIsAnError) {
    // 99999999999 is beyond a 32-bit int, whose largest value is 2147483647, so it must be refused
    // and not wrapped to some other count. A negative number, a word and a missing number are bad
    // replies too, while -ERR is a refusal by the server.
    const struct {
        const char* reply;
        int number;
    } cases[] = {
        {"S: +OK 99999999999 0", BadReply},
        {"S: +OK -1 0", BadReply},
        {"S: +OK many", BadReply},
        {"S: +OK", BadReply},
        {"S: -ERR mailbox locked", ServerRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        QStringList script = loginTo(0);
        // Puts the reply under test in place of the regular answer to STAT; the login before it
        // stays as it is.
        script.last() = QString::fromLatin1(c.reply);
        ScriptedPop run(script << "SILENT");
        ASSERT_TRUE(run.started);
        ASSERT_TRUE(PopRecorder::waitFor([&] { return run.recorder.errorNumber() != 0; })) << run.events();
        EXPECT_EQ(run.recorder.errorNumber(), c.number);
        // No count is reported when the reply is bad, so the recorder keeps its initial -1. The
        // session itself stays connected and logged in.
        EXPECT_EQ(run.recorder.count(), -1);
        EXPECT_EQ(run.pop.State(), 4);
        EXPECT_EQ(run.pop.ProtocolState(), 2);
    }
}

TEST(TPOPFault, FaultsBeforeTheLoginEndTheSessionAndSendNoPassword) {
    // The number tells the faults apart: silence, a refusal, a reply that is not POP3, a failed
    // start of TLS, and a lost connection. Where STLS was offered and then refused, the server
    // also lists USER, yet the control must not fall back to it.
    const struct {
        const char* name;
        QStringList script;
        int number;
    } cases[] = {
        {"no greeting", {"SILENT"}, Timeout},
        {"a refusing greeting", {"S: -ERR too busy", "SILENT"}, ServerRefused},
        {"not a POP3 server", {"S: 220 smtp.example.org ESMTP", "SILENT"}, BadReply},
        {"an endless greeting", {"S: +OK " + QString(64 * 1024, 'x'), "SILENT"}, BadReply},
        {"bytes injected after the STLS go-ahead",
         {"S: +OK POP3 ready", "C: CAPA", "S: +OK", "S: STLS", "S: USER", "S: .", "C: STLS", "S: +OK Begin TLS",
          "S: +OK injected", "SILENT"},
         TlsFailed},
        {"STLS offered but refused",
         {"S: +OK POP3 ready", "C: CAPA", "S: +OK", "S: STLS", "S: USER", "S: .", "C: STLS", "S: -ERR not now",
          "SILENT"},
         TlsFailed},
        {"closed before the login", {"S: +OK POP3 ready", "C: CAPA", "CLOSE"}, ConnectionLost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPop run(c.script);
        ASSERT_TRUE(run.started);
        ASSERT_TRUE(PopRecorder::waitFor([&] { return run.pop.State() == 6 && run.recorder.errorNumber() != 0; }))
            << run.events();
        EXPECT_EQ(run.recorder.errorNumber(), c.number);
        EXPECT_FALSE(run.recorder.events().contains(QStringLiteral("protocol 1")));
        // Covers the three ways to begin a login. APOP would not reveal the password, but it too
        // must not be sent on a session that has failed.
        EXPECT_FALSE(run.sent("USER") || run.sent("PASS") || run.sent("APOP"));
        EXPECT_TRUE(run.pop.Password().isEmpty());
    }
}

TEST(TPOPFault, ApopKeepsThePasswordOffTheWire) {
    // The example of RFC 1939: timestamp, password "tanstaaf", and the digest they give.
    ScriptedPop run({"S: +OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>", "C: CAPA", "S: -ERR unknown command",
                     "C: APOP tester c4c9334bac560ecc979e58001b3e22fb", "S: +OK maildrop has 0 messages", "C: STAT",
                     "S: +OK 0 0", "SILENT"},
                    2s, QStringLiteral("tanstaaf"));
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(PopRecorder::waitFor([&] { return run.recorder.count() == 0; })) << run.events() << run.mismatches();
    EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.mismatches();
    EXPECT_FALSE(run.sent("PASS"));
}

TEST(TPOPFault, AMessageReceivedWholeIsShownThoughTheServerClosesRightAfterIt) {
    ScriptedPop run(loginTo(1) +
                    QStringList{"C: RETR 1", "S: +OK", "S: Subject: x", "S: ", "S: all of it", "S: .", "CLOSE"});
    ASSERT_TRUE(run.started);
    // The close may be noticed together with the last bytes. The terminator has arrived, so the
    // message counts as complete and no lost connection is reported.
    ASSERT_TRUE(PopRecorder::waitFor([&] { return run.recorder.finished() == 1; })) << run.events();
    EXPECT_EQ(run.recorder.text(), QStringLiteral("all of it\n"));
    EXPECT_EQ(run.recorder.errorNumber(), 0);
    EXPECT_TRUE(PopRecorder::waitFor([&] { return run.pop.State() == 6; }));
}

TEST(TPOPFault, TheServerClosingAnIdleSessionIsStateSixWithoutAnError) {
    ScriptedPop run(loginTo(0) + QStringList{"CLOSE"});
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(PopRecorder::waitFor([&] { return run.pop.State() == 6; })) << run.events();
    EXPECT_EQ(run.recorder.count(), 0);
    // With nothing under way the close takes nothing from the user, so it is told by the state
    // alone.
    EXPECT_EQ(run.recorder.errorNumber(), 0);
    EXPECT_EQ(run.recorder.events().last(), QStringLiteral("state 6"));
    EXPECT_TRUE(run.pop.Password().isEmpty());
}

TEST(TPOPFault, NeverSendsDele) {
    // The script goes from the second message straight to QUIT, so a deletion between them or
    // before the goodbye would be a mismatch.
    ScriptedPop run(loginTo(2) + QStringList{"C: RETR 1", "S: +OK", "S: Subject: one", "S: ", "S: 1", "S: .",
                                             "C: RETR 2", "S: +OK", "S: Subject: two", "S: ", "S: 2", "S: .", "C: QUIT",
                                             "S: +OK", "CLOSE"});
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(PopRecorder::waitFor([&] { return run.recorder.finished() == 1; })) << run.events();
    run.pop.RetrieveMessage(2);
    ASSERT_TRUE(PopRecorder::waitFor([&] { return run.recorder.finished() == 2; })) << run.events();
    run.pop.Quit();
    ASSERT_TRUE(PopRecorder::waitFor([&] { return run.pop.State() == 6; }));
    EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.mismatches();
    EXPECT_FALSE(run.sent("DELE"));
}

TEST(TPOPFault, OnlyTheMessageAskedForLastIsRetrieved) {
    ScriptedPop run(loginTo(2) +
                    QStringList{"C: RETR 1", "S: +OK", "S: Subject: one", "S: ", "S: 1", "S: .", "SILENT"});
    // The arrows asked for message 2 while the count was on its way; the count then asks for 1.
    QObject::connect(&run.pop, &TPOP::OnProtocolStateChanged, [&run](int protocolState) {
        if (protocolState == 2)
            run.pop.RetrieveMessage(2);
    });
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(PopRecorder::waitFor([&] { return run.recorder.finished() == 1 && !run.pop.Busy(); })) << run.events();
    EXPECT_EQ(run.recorder.headerLines(), QStringList({"Subject: one"}));
    EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.mismatches();
    EXPECT_FALSE(run.sent("RETR 2"));
}

TEST(TPOPFault, WithoutEncryptionThePasswordGoesOnlyToAServerOnThisMachine) {
    const QString refusal = QStringLiteral("The POP server offers no encryption: the password was not sent");
    const QStringList refused = {"C: QUIT", "S: +OK Bye", "CLOSE"};
    // loopback and loggedIn differ in the APOP case: it may log in to a server elsewhere because
    // only a digest is sent. The digest depends on the password, so that script has * in its
    // place.
    const struct {
        const char* name;
        QStringList script;
        bool loopback;
        bool loggedIn;
    } cases[] = {
        {"a server elsewhere without STLS",
         QStringList{"S: +OK POP3 ready", "C: CAPA", "S: +OK", "S: USER", "S: ."} + refused, false, false},
        // STLS stripped on the way looks the same; so does a server that predates CAPA.
        {"a server elsewhere without CAPA", QStringList{"S: +OK POP3 ready", "C: CAPA", "S: -ERR unknown"} + refused,
         false, false},
        {"a server elsewhere with APOP",
         {"S: +OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>", "C: CAPA", "S: -ERR unknown command",
          "C: APOP tester *", "S: +OK maildrop has 0 messages", "C: STAT", "S: +OK 0 0", "SILENT"},
         false,
         true},
        {"a server on this machine", loginTo(0) << "SILENT", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPop run(c.script);
        // The scripted server listens on 127.0.0.1: the session is told whether to take it for this machine.
        const bool loopback = c.loopback;
        // Set after Connect() has been called but before the event loop has run, so it is in place
        // when the control has to decide about the login.
        run.pop.setLoopbackTest([loopback](const QHostAddress&) { return loopback; });
        ASSERT_TRUE(run.started);
        if (c.loggedIn) {
            ASSERT_TRUE(PopRecorder::waitFor([&] { return run.recorder.count() == 0; })) << run.events();
            EXPECT_EQ(run.recorder.errorNumber(), 0);
        } else {
            ASSERT_TRUE(PopRecorder::waitFor([&] { return run.pop.State() == 6; })) << run.events();
            EXPECT_EQ(run.recorder.errorNumber(), AuthFailed);
            EXPECT_EQ(run.recorder.errorDescription(), refusal);
            // The refusal comes in the login phase, after the control has learnt that the server
            // offers neither STLS nor APOP.
            EXPECT_EQ(run.recorder.protocolStateAtError(), 1);
            // The control takes its leave with QUIT even though it did not log in; waiting for the
            // script's end makes sure that this exchange has taken place.
            EXPECT_TRUE(run.server.waitUntilDone()) << run.mismatches();
        }
        EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.mismatches();
        // Compared with loopback and not with loggedIn, since the login by APOP succeeds without
        // USER or PASS.
        EXPECT_EQ(run.sent("USER"), c.loopback);
        EXPECT_EQ(run.sent("PASS"), c.loopback);
    }
}

// The rule itself, not a stand-in: a server named by a name of this machine gets USER and PASS.
TEST(TPOPFault, WithoutEncryptionThePasswordGoesToAServerNamedLocalhost) {
    ScriptedServer server(loginTo(0) << "SILENT");
    ASSERT_TRUE(server.start());
    TPOP pop;
    PopRecorder recorder{pop};
    pop.setTimeout(2s);
    // Here the control is given a name and has to find the address itself; no loopback test is
    // set, so its built-in rule decides.
    pop.setRemoteHost(QStringLiteral("localhost:%1").arg(server.serverPort()));
    pop.setUserId(QStringLiteral("tester"));
    pop.setPassword(QStringLiteral("s3cret"));
    pop.Connect();
    ASSERT_TRUE(PopRecorder::waitFor([&] { return recorder.count() == 0; }))
        << recorder.events().join(", ").toStdString();
    EXPECT_EQ(recorder.errorNumber(), 0);
    EXPECT_TRUE(server.mismatches().isEmpty()) << server.mismatches().join('\n').toStdString();
    // The whole line is looked for, which shows that the password was sent as given.
    EXPECT_TRUE(server.received().contains("PASS s3cret"));
}

TEST(TPOPFault, ARefusedLoginEndsTheSession) {
    const QStringList opening{"S: +OK POP3 ready", "C: CAPA", "S: +OK Capability list follows", "S: USER", "S: ."};
    // A line break would end the PASS line early and send the rest of the password as a command of
    // its own. The control therefore refuses before it sends USER, and the exchange for that case
    // is empty.
    const struct {
        const char* name;
        QString password;
        QStringList exchange;
        int number;
    } cases[] = {
        {"the password refused",
         QStringLiteral("s3cret"),
         {"C: USER tester", "S: +OK", "C: PASS s3cret", "S: -ERR [AUTH] Authentication failed."},
         AuthFailed},
        {"a line break in the password", QStringLiteral("s3\r\ncret"), {}, LocalRefusal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPop run(opening + c.exchange + QStringList{"SILENT"}, 2s, c.password);
        ASSERT_TRUE(run.started);
        ASSERT_TRUE(PopRecorder::waitFor([&] { return run.pop.State() == 6 && run.recorder.errorNumber() != 0; }))
            << run.events();
        EXPECT_EQ(run.recorder.errorNumber(), c.number);
        // Both refusals, the server's and the control's own, fall in the login phase.
        EXPECT_EQ(run.recorder.protocolStateAtError(), 1);
        EXPECT_TRUE(run.mismatches().empty()) << run.mismatches();
    }
}

namespace {

// The lines of a message as the script of a server that hands it out: stuffed, after "+OK", then ".".
QStringList retrScript(const std::string& message) {
    QStringList script{"C: RETR 1", "S: +OK"};
    // The message must use CR LF throughout: a bare LF would stay inside an entry of the script.
    for (const QString& line : QString::fromStdString(message).split(QStringLiteral("\r\n"))) {
        // A line that begins with a dot gets another in front, as POP3 requires: ".b" goes out as
        // "..b". The "." added at the end is then the only line with a single dot.
        script << (line.startsWith(QLatin1Char('.')) ? QStringLiteral("S: .") : QStringLiteral("S: ")) + line;
    }
    // Splitting "a\r\n" gives "a" and an empty entry, which is no line of the message. The message
    // has to end with CR LF, or its last real line would be removed here.
    script.removeLast(); // after the last line end
    return script << "S: ."
                  << "SILENT";
}

std::string messageSample(const char* name, std::string rest = {}) {
    // Opened as binary so that the line ends can be judged byte by byte below. A file that cannot
    // be read gives an empty text.
    std::ifstream file(std::string(MAIL_TEST_DATA) + "/" + name, std::ios::binary);
    std::string message{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // With CR LF line ends, as the client holds a message.
    std::string lines;
    // rest is joined on before the conversion, so it may be written with plain LF line ends.
    for (const char c : message + rest) {
        // Adds a CR only where none precedes the LF: "a\n" becomes "a\r\n", and an "a\r\n" from
        // the file stays as it is.
        if (c == '\n' && !lines.ends_with('\r'))
            lines += '\r';
        lines += c;
    }
    return lines;
}

} // namespace

TEST(TPOPFault, AMessageShowsAsItsWholeTextWouldHoweverItArrives) {
    const std::string longLine(5000, 'x');
    const struct {
        const char* name;
        std::string message;
        bool oneByteAtATime; // besides whole: for the small ones, as a byte takes a millisecond
    } cases[] = {
        {"plain text with stuffed lines", messageSample("dotline.eml", ".\n.. two\n"), true},
        {"plain text with a NUL in the head", messageSample("nul-header.eml"), false},
        {"a head that runs into the text", messageSample("no-separator.eml"), true},
        {"plain text with a long line", "Subject: long\r\n\r\nbefore\r\n" + longLine + "\r\nafter\r\n", false},
        {"Latin-1 in quoted-printable", messageSample("latin1-qp.eml"), false},
        {"multipart", messageSample("alternative.eml"), false},
    };
    for (const auto& c : cases) {
        for (const bool bytewise : {false, true}) {
            if (bytewise && !c.oneByteAtATime)
                continue;
            SCOPED_TRACE(std::string(c.name) + (bytewise ? ", a byte at a time" : ""));
            // The timeout is raised to 20 s and the wait below to 60 s, as a message sent byte by
            // byte takes far longer than one sent whole.
            ScriptedPop run(loginTo(1) + retrScript(c.message), 20s, QStringLiteral("s3cret"), bytewise);
            ASSERT_TRUE(run.started);
            ASSERT_TRUE(PopRecorder::waitFor([&] { return run.recorder.finished() == 1; }, 60s)) << run.events();
            EXPECT_EQ(run.recorder.errorNumber(), 0) << run.events();
            // The expected text comes from converting the message in one piece, so the test holds
            // the control to the same result whether it converts while receiving or after the end.
            ReadableMessage whole(c.message);
            std::string text;
            while (whole.convertSome(text, 1 << 20)) {
            }
            EXPECT_EQ(run.recorder.text(), QString::fromStdString(text));
            QStringList headers;
            for (const auto& header : ReadableMessage::headersOf(c.message))
                headers << QString::fromStdString(header.name + ": " + header.value);
            EXPECT_EQ(run.recorder.headerLines(), headers);
            // The size is that of the message itself: the dots added for the wire and the
            // terminating line are not counted.
            EXPECT_EQ(run.recorder.bytes(), static_cast<qint64>(c.message.size()));
            EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.mismatches();
        }
    }
}

TEST(TPOPFault, APlainTextMessageShowsWhileItIsStillArriving) {
    QStringList script = loginTo(1) + QStringList{"C: RETR 1", "S: +OK", "S: Subject: big", "S: "};
    // More text than one block of it, and then the server stops before the end.
    for (int line = 0; line < 5000; ++line)
        script << QStringLiteral("S: line %1 of a long plain text, arriving from the server").arg(line);
    script << "SILENT";
    ScriptedPop run(script, 20s);
    ASSERT_TRUE(run.started);
    // The timeout of 20 s leaves the retrieval open while this waits, so the silence does not end
    // it as an error before the checks below.
    ASSERT_TRUE(PopRecorder::waitFor([&] { return !run.recorder.text().isEmpty(); })) << run.events();
    EXPECT_TRUE(run.recorder.text().startsWith(QStringLiteral("line 0 of a long plain text")));
    EXPECT_EQ(run.recorder.finished(), 0);
    // Text on show does not mean that the retrieval is over: the control stays busy, and no end
    // has been counted.
    EXPECT_TRUE(run.pop.Busy());
    EXPECT_EQ(run.recorder.headerLines(), QStringList({"Subject: big"}));
}

TEST(TPOPFault, WhatTheWindowDoesOnTheHeadersOfAPlainTextEndsOrSupersedesItsRetrieval) {
    // The headers and the text come in one read: the window acts while the rest of it is still to be taken.
    const QStringList message{"S: +OK", "S: Subject: one", "S: ", "S: first text", "S: more of it", "S: ."};
    const struct {
        const char* name;
        bool quit; // else message 2 is asked for
        QStringList rest;
    } cases[] = {
        {"Quit", true, {"SILENT"}},
        {"another message",
         false,
         {"C: RETR 2", "S: +OK", "S: Subject: two", "S: ", "S: second text", "S: .", "SILENT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the case of another message, the server expects RETR 2 only after it has sent the
        // first message whole. The control must take in the rest of that message and drop it
        // before the next reply can be read.
        ScriptedPop run(loginTo(2) + QStringList{"C: RETR 1"} + message + c.rest);
        bool acted = false;
        run.recorder.onDoc = [&](const MailDocument& doc) {
            // exchange() is reached only for HeadersDone and returns the old value of acted. The
            // first such event passes and sets it; the one of the second message finds it set and
            // returns.
            if (doc.State != MailDocument::HeadersDone || std::exchange(acted, true))
                return;
            if (c.quit)
                run.pop.Quit();
            else
                run.pop.RetrieveMessage(2);
        };
        ASSERT_TRUE(run.started);
        // A retrieval superseded on the wire ends without a report of its own: the one after it reports.
        ASSERT_TRUE(PopRecorder::waitFor([&] { return run.recorder.finished() == 1 && !run.pop.Busy(); }))
            << run.events();
        if (c.quit) {
            EXPECT_EQ(run.pop.State(), 6);
            EXPECT_EQ(run.recorder.errorNumber(), ConnectionLost) << run.events();
            // The text had already arrived with the headers. None of it may be shown once Quit()
            // has been called from within the handler.
            EXPECT_TRUE(run.recorder.text().isEmpty()) << run.recorder.text().toStdString();
        } else {
            EXPECT_EQ(run.recorder.errorNumber(), 0) << run.events();
            EXPECT_EQ(run.recorder.text(), QStringLiteral("second text\n"));
            // The recorder is not cleared at the switch, so the headers of both messages are
            // there, while the text holds nothing of the first.
            EXPECT_EQ(run.recorder.headerLines(), QStringList({"Subject: one", "Subject: two"}));
        }
        EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.mismatches();
    }
}
