#include "MailError.h"
#include "PopRecorder.h"
#include "ScriptedServer.h"
#include "TPOP.h"

#include <gtest/gtest.h>

using namespace zeptora::mail;
using namespace zeptora::mail::test;
using namespace std::chrono_literals;

namespace {

// The opening of a session up to the count of one message, as a plain server without STLS has it.
QStringList loginTo(int count) {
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

// A control on a scripted server, connected as the window connects it; message 1 is retrieved
// as soon as the count is known.
class TPOPFaultTest : public ::testing::Test {
protected:
    void run(const QStringList& script, bool oneByteAtATime = false) {
        m_server = std::make_unique<ScriptedServer>(script);
        m_server->setOneByteAtATime(oneByteAtATime);
        ASSERT_TRUE(m_server->start());
        recorder.onCount = [this](int number) {
            if (number > 0)
                pop.RetrieveMessage(1);
        };
        pop.setTimeout(2s);
        pop.setRemoteHost(m_server->address());
        pop.setUserId(QStringLiteral("tester"));
        pop.setPassword(QStringLiteral("s3cret"));
        pop.Connect();
    }
    ScriptedServer& server() { return *m_server; }
    [[nodiscard]] bool sent(const QByteArray& start) const {
        for (const QByteArray& line : m_server->received()) {
            if (line.startsWith(start))
                return true;
        }
        return false;
    }
    [[nodiscard]] QString events() const { return recorder.events().join(QStringLiteral(", ")); }

    TPOP pop;
    PopRecorder recorder{pop};

private:
    std::unique_ptr<ScriptedServer> m_server;
};

} // namespace

TEST_F(TPOPFaultTest, RepliesArrivingOneByteAtATimeReadAsWhole) {
    run(loginTo(1) + QStringList{"C: RETR 1", "S: +OK 64 octets", "S: Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=", "S: ",
                                 "S: ..first", "S: second", "S: .", "C: QUIT", "S: +OK Bye", "CLOSE"},
        true);
    ASSERT_TRUE(PopRecorder::waitFor([this] { return recorder.finished() == 1; })) << events().toStdString();
    EXPECT_EQ(recorder.headerLines(), QStringList({"Subject: Grüße"}));
    EXPECT_EQ(recorder.text(), QStringLiteral(".first\nsecond\n"));
    EXPECT_EQ(recorder.errorNumber(), 0);
    pop.Quit();
    ASSERT_TRUE(PopRecorder::waitFor([this] { return pop.State() == 6; }));
    EXPECT_TRUE(server().mismatches().isEmpty()) << server().mismatches().join('\n').toStdString();
}

TEST_F(TPOPFaultTest, ARetrievalThatFailsIsAnErrorAndEndsAborted) {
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
        {"an endless line in the message",
         {"C: RETR 1", "S: +OK", "S: " + QString(1100 * 1024, 'x'), "SILENT"},
         BadReply,
         6},
        {"no answer to RETR", {"C: RETR 1", "SILENT"}, Timeout, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPOP one;
        PopRecorder watch(one);
        ScriptedServer script(loginTo(1) + c.rest);
        ASSERT_TRUE(script.start());
        watch.onCount = [&one](int) { one.RetrieveMessage(1); };
        one.setTimeout(500ms);
        one.setRemoteHost(script.address());
        one.setUserId(QStringLiteral("tester"));
        one.setPassword(QStringLiteral("s3cret"));
        one.Connect();
        ASSERT_TRUE(PopRecorder::waitFor([&] { return watch.finished() == 1; }))
            << watch.events().join(", ").toStdString();
        EXPECT_EQ(watch.errorNumber(), c.number);
        EXPECT_FALSE(watch.errorDetails().isEmpty());
        // The error comes first, so the window reads the end as an aborted transfer.
        const QStringList& events = watch.events();
        EXPECT_EQ(events.indexOf(QStringLiteral("error %1").arg(c.number)), events.indexOf(QStringLiteral("doc 5")) - 1)
            << events.join(", ").toStdString();
        EXPECT_TRUE(PopRecorder::waitFor([&] { return one.State() == c.stateAfter; }));
        EXPECT_FALSE(one.Busy());
    }
}

TEST_F(TPOPFaultTest, ACountThatIsNotANumberIsAnError) {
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
        TPOP one;
        PopRecorder watch(one);
        QStringList script = loginTo(0);
        script.last() = QString::fromLatin1(c.reply);
        script << "SILENT";
        ScriptedServer server(script);
        ASSERT_TRUE(server.start());
        one.setRemoteHost(server.address());
        one.setUserId(QStringLiteral("tester"));
        one.setPassword(QStringLiteral("s3cret"));
        one.Connect();
        ASSERT_TRUE(PopRecorder::waitFor([&] { return watch.errorNumber() != 0; }));
        EXPECT_EQ(watch.errorNumber(), c.number);
        EXPECT_EQ(watch.count(), -1);
        EXPECT_EQ(one.State(), 4);
        EXPECT_EQ(one.ProtocolState(), 2);
    }
}

TEST_F(TPOPFaultTest, FaultsBeforeTheLoginEndTheSessionAndSendNoPassword) {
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
        TPOP one;
        PopRecorder watch(one);
        ScriptedServer server(c.script);
        ASSERT_TRUE(server.start());
        one.setTimeout(300ms);
        one.setRemoteHost(server.address());
        one.setUserId(QStringLiteral("tester"));
        one.setPassword(QStringLiteral("s3cret"));
        one.Connect();
        ASSERT_TRUE(PopRecorder::waitFor([&] { return one.State() == 6 && watch.errorNumber() != 0; }))
            << watch.events().join(", ").toStdString();
        EXPECT_EQ(watch.errorNumber(), c.number);
        EXPECT_FALSE(watch.events().contains(QStringLiteral("protocol 1")));
        for (const QByteArray& line : server.received()) {
            EXPECT_FALSE(line.startsWith("USER") || line.startsWith("PASS") || line.startsWith("APOP"))
                << line.toStdString();
        }
        EXPECT_TRUE(one.Password().isEmpty());
    }
}

TEST_F(TPOPFaultTest, ApopKeepsThePasswordOffTheWire) {
    // The example of RFC 1939: timestamp, password "tanstaaf", and the digest it gives.
    run({"S: +OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>", "C: CAPA", "S: -ERR unknown command",
         "C: APOP tester c4c9334bac560ecc979e58001b3e22fb", "S: +OK maildrop has 0 messages", "C: STAT", "S: +OK 0 0",
         "SILENT"});
    pop.setPassword(QStringLiteral("tanstaaf"));
    ASSERT_TRUE(PopRecorder::waitFor([this] { return recorder.count() == 0; })) << events().toStdString();
    EXPECT_TRUE(server().mismatches().isEmpty()) << server().mismatches().join('\n').toStdString();
    EXPECT_FALSE(sent("PASS"));
}

TEST_F(TPOPFaultTest, AMessageReceivedWholeIsShownThoughTheServerClosesRightAfterIt) {
    run(loginTo(1) + QStringList{"C: RETR 1", "S: +OK", "S: Subject: x", "S: ", "S: all of it", "S: .", "CLOSE"});
    ASSERT_TRUE(PopRecorder::waitFor([this] { return recorder.finished() == 1; })) << events().toStdString();
    EXPECT_EQ(recorder.text(), QStringLiteral("all of it\n"));
    EXPECT_EQ(recorder.errorNumber(), 0);
    EXPECT_TRUE(PopRecorder::waitFor([this] { return pop.State() == 6; }));
}

TEST_F(TPOPFaultTest, TheServerClosingAnIdleSessionIsStateSixWithoutAnError) {
    run(loginTo(0) + QStringList{"CLOSE"});
    ASSERT_TRUE(PopRecorder::waitFor([this] { return pop.State() == 6; })) << events().toStdString();
    EXPECT_EQ(recorder.count(), 0);
    EXPECT_EQ(recorder.errorNumber(), 0);
    EXPECT_EQ(recorder.events().last(), QStringLiteral("state 6"));
    EXPECT_TRUE(pop.Password().isEmpty());
}

TEST_F(TPOPFaultTest, NeverSendsDele) {
    run(loginTo(2) + QStringList{"C: RETR 1", "S: +OK", "S: Subject: one", "S: ", "S: 1", "S: .", "C: RETR 2", "S: +OK",
                                 "S: Subject: two", "S: ", "S: 2", "S: .", "C: QUIT", "S: +OK", "CLOSE"});
    ASSERT_TRUE(PopRecorder::waitFor([this] { return recorder.finished() == 1; }));
    pop.RetrieveMessage(2);
    ASSERT_TRUE(PopRecorder::waitFor([this] { return recorder.finished() == 2; }));
    pop.Quit();
    ASSERT_TRUE(PopRecorder::waitFor([this] { return pop.State() == 6; }));
    EXPECT_TRUE(server().mismatches().isEmpty()) << server().mismatches().join('\n').toStdString();
    EXPECT_FALSE(sent("DELE"));
}

TEST_F(TPOPFaultTest, OnlyTheMessageAskedForLastIsRetrieved) {
    // The arrows asked for message 2 while the count was on its way; the count then asked for 1.
    QObject::connect(&pop, &TPOP::OnProtocolStateChanged, [this](int protocolState) {
        if (protocolState == 2)
            pop.RetrieveMessage(2);
    });
    run(loginTo(2) + QStringList{"C: RETR 1", "S: +OK", "S: Subject: one", "S: ", "S: 1", "S: .", "SILENT"});
    ASSERT_TRUE(PopRecorder::waitFor([this] { return recorder.finished() == 1 && !pop.Busy(); }))
        << events().toStdString();
    EXPECT_EQ(recorder.headerLines(), QStringList({"Subject: one"}));
    EXPECT_TRUE(server().mismatches().isEmpty()) << server().mismatches().join('\n').toStdString();
    EXPECT_FALSE(sent("RETR 2"));
}
