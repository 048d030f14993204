/*
 * Drives MailSession over loopback connections to scripted servers, a bare QTcpServer and
 * OpenSSL's s_server, and checks the states, lines and faults it reports. Most tests take one
 * path: start a server, open the session, wait on its signals, then compare what came with the
 * script. The signals arrive through the Qt event loop, so a test has to wait in a spy or in
 * qWaitFor() before it looks at results, and the session's spies are made before open() so that no
 * early signal is missed. The rules for host texts and for passwords come first and need no
 * server.
 */
#include "MailSession.h"
#include "MailError.h"
#include "PopReader.h"
#include "QtPrinting.h"
#include "ScriptedServer.h"
#include "TestCertificates.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

using namespace zeptora::mail;
using namespace zeptora::mail::test;
using namespace std::chrono_literals;

// The cases fix the port's range at 1 to 65535 and the two meanings of a colon: "[::1]:2525" is
// split after the bracket, while "::1" has no brackets, so the whole text is the host and the port
// is the 25 passed in as the default.
TEST(MailSessionHost, SplitsHostAndPort) {
    const struct {
        const char* text;
        bool ok;
        const char* host;
        quint16 port;
    } cases[] = {
        {"mail.example.org", true, "mail.example.org", 25},
        {" mail.example.org:587 ", true, "mail.example.org", 587},
        {"127.0.0.1:465", true, "127.0.0.1", 465},
        {"[::1]:2525", true, "::1", 2525},
        {"[::1]", true, "::1", 25},
        {"::1", true, "::1", 25},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:2x", false, "", 0},
        {":25", false, "", 0},
        {"", false, "", 0},
        {"[::1", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString host;
        quint16 port = 0;
        // A wrong result ends the test here, since host and port would then say nothing. For a
        // refused text the two outputs are left unchecked, so callers should not count on their
        // values.
        ASSERT_EQ(MailSession::splitHostPort(QString::fromUtf8(c.text), 25, &host, &port), c.ok);
        if (c.ok) {
            EXPECT_EQ(host, QString::fromUtf8(c.host));
            EXPECT_EQ(port, c.port);
        }
    }
}

// The password's rule for every address: inside TLS always, in the clear only to this machine's loopback.
TEST(MailSessionHost, APasswordGoesOnlyInsideTlsOrToLoopbackOnThisMachine) {
    // This machine's own address on a network: the first one that is not loopback.
    QString own;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        // Link-local addresses are passed over because they have rows of their own below and would
        // expect the same answer. On a machine with loopback alone, own stays empty and its row is
        // skipped.
        if (!address.isLoopback() && !address.isLinkLocal()) {
            own = address.toString();
            break;
        }
    }
    QString localhost; // what "localhost" resolves to first
    const QHostInfo resolved = QHostInfo::fromName(QStringLiteral("localhost"));
    if (!resolved.addresses().isEmpty())
        localhost = resolved.addresses().constFirst().toString();
    const struct {
        const char* name;
        QString address;
        bool thisMachine;
    } cases[] = {
        {"IPv4 loopback", QStringLiteral("127.0.0.1"), true},
        {"the end of 127/8", QStringLiteral("127.255.255.254"), true},
        {"IPv6 loopback", QStringLiteral("::1"), true},
        {"IPv4 loopback mapped into IPv6", QStringLiteral("::ffff:127.0.0.1"), true},
        {"IPv4 link-local", QStringLiteral("169.254.1.1"), false},
        {"IPv6 link-local", QStringLiteral("fe80::1"), false},
        {"a private network", QStringLiteral("10.0.0.1"), false},
        {"a private network mapped into IPv6", QStringLiteral("::ffff:10.0.0.1"), false},
        {"no address", QString(), false},
        {"the name localhost, resolved", localhost, true},
        {"this machine's own address on its network", own, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty address is read in three ways: as a failure where loopback was expected, since
        // localhost has to resolve; as a skip where the machine has no address of that kind; and
        // as a real case in the row "no address", which goes on with a null QHostAddress.
        if (c.address.isEmpty() && c.thisMachine) {
            ADD_FAILURE() << "localhost does not resolve";
            continue;
        }
        if (c.address.isEmpty() && std::string_view(c.name) != "no address") {
            std::printf("skipped: %s (this machine has none)\n", c.name);
            continue;
        }
        const QHostAddress address(c.address);
        EXPECT_EQ(MailSession::isThisMachine(address), c.thisMachine) << c.address.toStdString();
        EXPECT_EQ(MailSession::passwordMayGo(address, false, MailSession::isThisMachine), c.thisMachine)
            << "in the clear to " << c.address.toStdString();
        EXPECT_TRUE(MailSession::passwordMayGo(address, true, MailSession::isThisMachine))
            << "inside TLS to " << c.address.toStdString();
    }
}

namespace {

// A session on a scripted server, with every signal recorded.
class MailSessionTest : public ::testing::Test {
protected:
    // 25 is the port taken when the host text names none, 465 the one on which TLS starts with the
    // first byte. The session has to stay declared above the spies: members are built in order of
    // declaration, and the spies connect to it as they are built.
    MailSession session{25, 465};
    QSignalSpy states{&session, &MailSession::stateChanged};
    QSignalSpy established{&session, &MailSession::established};
    QSignalSpy lines{&session, &MailSession::lineReceived};
    QSignalSpy dropped{&session, &MailSession::dropped};
    QSignalSpy closed{&session, &MailSession::closed};
    QSignalSpy tls{&session, &MailSession::tlsEstablished};

    // 6 is the number stateChanged carries for Disconnected. The state is tested before each wait,
    // so a session that has already ended returns at once. A failed ASSERT_TRUE leaves this helper
    // but not the test that called it, which goes on with its next line.
    void waitForSix() {
        while (session.state() != ConnectionState::Disconnected)
            ASSERT_TRUE(states.wait(5000));
    }
    [[nodiscard]] int droppedWith() const { return dropped.isEmpty() ? 0 : dropped.last().at(0).toInt(); }
    [[nodiscard]] QList<int> stateList() const {
        QList<int> list;
        for (const auto& args : states)
            list << args.at(0).toInt();
        return list;
    }
};

} // namespace

// With the bytes sent singly, even a CR and its LF can come in separate reads. The session has to
// keep the unfinished line until its end is in, then hand it on once and without the line end.
TEST_F(MailSessionTest, DeliversWholeLinesWhenTheyArriveOneByteAtATime) {
    ScriptedServer server({"S: 220-first line", "S: 220 second line", "C: HELLO", "S: 250 ok", "SILENT"});
    server.setOneByteAtATime(true);
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(session.open(server.address()));
    ASSERT_TRUE(established.wait(5000));
    // A wait may return after one line or after both, so the loop goes by the number recorded and
    // not by the number of waits.
    while (lines.size() < 2)
        ASSERT_TRUE(lines.wait(5000));
    EXPECT_EQ(lines.at(0).at(0).toByteArray(), "220-first line");
    EXPECT_EQ(lines.at(1).at(0).toByteArray(), "220 second line");
    session.sendLine("HELLO");
    ASSERT_TRUE(lines.wait(5000));
    EXPECT_EQ(lines.at(2).at(0).toByteArray(), "250 ok");
    // The session does not judge replies itself: its client says when the opening exchange is
    // done, and this call is what moves it to state 4.
    session.setConnected();
    EXPECT_EQ(session.state(), ConnectionState::Connected);
    EXPECT_EQ(stateList().first(), 1);
    EXPECT_EQ(stateList().last(), 4);
    EXPECT_TRUE(server.mismatches().isEmpty()) << server.mismatches().join('\n').toStdString();

    // The server keeps silent, so the end comes from this side alone. It has to pass through 5 to
    // 6 and be reported once as closed, with no drop.
    session.close();
    waitForSix();
    EXPECT_EQ(stateList().mid(stateList().size() - 2), QList<int>({5, 6}));
    EXPECT_EQ(closed.size(), 1);
    EXPECT_TRUE(dropped.isEmpty());
}

// The clients' goodbye: QUIT and a polite close only from a connected session that awaits
// nothing; at once otherwise; and a second quit leaves a goodbye on its way to end as it goes.
TEST(MailSessionQuit, SaysGoodbyeOnlyWhenConnectedAndAwaitingNothing) {
    // With a reply awaited, quit(false) ends the session at once and QUIT never reaches the
    // server. In the last row the first quit passes true and starts the goodbye; the second passes
    // false, as a client with a reply pending would, and still must not cut the goodbye off.
    const struct {
        const char* name;
        bool connected; // the client's opening exchange done
        bool awaitingNothing;
        int quits;
        bool goodbye; // QUIT sent and the server's close awaited
    } cases[] = {
        {"connected, awaiting nothing", true, true, 1, true},
        {"connected, a reply awaited", true, false, 1, false},
        {"still being set up", false, true, 1, false},
        {"quit again while the goodbye goes", true, true, 2, true},
        {"quit again, busy, while the goodbye goes", true, true, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({"S: 220 ready", "C: QUIT", "S: 221 bye", "CLOSE"});
        ASSERT_TRUE(server.start());
        MailSession session(25, 465);
        QSignalSpy states(&session, &MailSession::stateChanged);
        QSignalSpy lines(&session, &MailSession::lineReceived);
        QSignalSpy closed(&session, &MailSession::closed);
        QSignalSpy dropped(&session, &MailSession::dropped);
        ASSERT_TRUE(session.open(server.address()));
        // The greeting has to be in before quit() is tried. Without the setConnected() that
        // follows in the other rows, the session still counts as being set up, which is what the
        // third row tests.
        ASSERT_TRUE(lines.wait(5000));
        if (c.connected)
            session.setConnected();
        session.quit(c.awaitingNothing);
        // The loop starts at 1 because the first quit has been made above. The word "busy" in a
        // row's name turns the argument to false, so renaming that row would change what it tests.
        for (int i = 1; i < c.quits; ++i)
            session.quit(std::string_view(c.name).find("busy") == std::string_view::npos);
        // Aborted, the session is ended before quit() returns; a goodbye waits for its line to go.
        EXPECT_EQ(session.state(), c.goodbye ? ConnectionState::Disconnecting : ConnectionState::Disconnected);
        // The script is played to its end just for a goodbye. After an abort the server never gets
        // the QUIT it expects, so its mismatches would tell nothing about the session.
        if (c.goodbye) {
            EXPECT_TRUE(server.waitUntilDone()) << server.mismatches().join('\n').toStdString();
            EXPECT_TRUE(server.mismatches().isEmpty()) << server.mismatches().join('\n').toStdString();
        }
        while (session.state() != ConnectionState::Disconnected)
            ASSERT_TRUE(states.wait(5000));
        EXPECT_EQ(server.received().contains("QUIT"), c.goodbye);
        // Ending at once on quit() still counts as a close the client asked for: closed comes
        // once, and dropped is kept for faults.
        EXPECT_EQ(closed.size(), 1);
        EXPECT_TRUE(dropped.isEmpty());
        // Disconnected, a quit does nothing.
        const qsizetype changes = states.size();
        session.quit(true);
        EXPECT_EQ(states.size(), changes);
        EXPECT_EQ(closed.size(), 1);
    }
}

// A client that reads the answer to its goodbye gets the one line after it: not one the server
// sent before (still unread when the goodbye went), nor any after the answer.
TEST(MailSessionQuit, TheAnswerToAGoodbyeIsTheOneLineAfterIt) {
    // In the first case "+OK unasked" comes before QUIT has gone, in the second "+OK more" comes
    // behind the answer, and both lines have to be discarded. Either way two lines are handed on:
    // the greeting and "+OK bye".
    const struct {
        const char* name;
        QStringList script;
    } cases[] = {
        {"a line before the goodbye, read with the greeting",
         {"S: +OK ready", "S: +OK unasked", "C: QUIT", "S: +OK bye", "SILENT"}},
        {"lines after the answer, in one write", {"S: +OK ready", "C: QUIT", "S: +OK bye", "S: +OK more", "SILENT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.script);
        ASSERT_TRUE(server.start());
        MailSession session(110, 995);
        QList<QByteArray> lines;
        QObject::connect(&session, &MailSession::lineReceived, [&](const QByteArray& line) {
            lines << line;
            // The goodbye starts inside the handler for the greeting, so a second line from the
            // same read may still lie in the session's buffer. That is the case tested:
            // awaitGoodbyeAnswer(), called right after QUIT is sent, has to keep such a line from
            // passing for the answer.
            if (lines.size() == 1) {
                session.setConnected();
                session.sendLine("QUIT");
                session.awaitGoodbyeAnswer();
            }
        });
        QSignalSpy closed(&session, &MailSession::closed);
        QSignalSpy dropped(&session, &MailSession::dropped);
        ASSERT_TRUE(session.open(server.address()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return lines.size() == 2; }, 5000)) << lines.join('|').toStdString();
        EXPECT_EQ(lines.last(), "+OK bye");
        // The answer alone does not end the session. The server sends no more and leaves the
        // connection open, so the state stays at Disconnecting until close() is called below.
        EXPECT_EQ(session.state(), ConnectionState::Disconnecting);
        EXPECT_TRUE(server.waitUntilDone()) << server.mismatches().join('\n').toStdString();
        session.close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return session.state() == ConnectionState::Disconnected; }, 5000));
        // Counted again after the end, because a line behind the answer could still have been
        // handed on while the session was closing.
        EXPECT_EQ(lines.size(), 2) << lines.join('|').toStdString();
        EXPECT_EQ(closed.size(), 1);
        EXPECT_TRUE(dropped.isEmpty());
        EXPECT_TRUE(server.mismatches().isEmpty()) << server.mismatches().join('\n').toStdString();
    }
}

// The number has to tell the faults apart. In the trickling case bytes keep coming, yet they must
// not put the timeout off: otherwise the greeting would grow past the limit of 100 and end as
// BadReply. An overlong line has to be refused without waiting for its end, or the fourth case
// would end as Timeout.
TEST_F(MailSessionTest, FaultsDropTheSessionWithTheirNumber) {
    const struct {
        const char* name;
        QStringList script;
        int number;
    } cases[] = {
        {"no greeting", {"SILENT"}, Timeout},
        {"a greeting that trickles in without its end", {"TRICKLE 20", "S: 220 " + QString(2000, 'x')}, Timeout},
        {"a line over the limit", {"S: 220 " + QString(300, 'x'), "SILENT"}, BadReply},
        {"a line over the limit without its end", {"S: 220 " + QString(300, 'x')}, BadReply},
        {"closed while a reply is awaited", {"CLOSE"}, ConnectionLost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MailSession one(25, 465);
        // Short enough that the two Timeout cases end well within the 5 seconds waited below. The
        // overlong greeting has 304 characters, "220 " and 300 more, against a limit of 100.
        one.setTimeout(300ms);
        one.setMaxLineLength(100);
        QSignalSpy oneDropped(&one, &MailSession::dropped);
        QSignalSpy oneStates(&one, &MailSession::stateChanged);
        ScriptedServer server(c.script);
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(one.open(server.address()));
        ASSERT_TRUE(oneDropped.wait(5000));
        EXPECT_EQ(oneDropped.first().at(0).toInt(), c.number);
        EXPECT_FALSE(one.errors().isEmpty());
        // No close() is called here: a session that drops has ended itself by the time the wait
        // returns.
        EXPECT_EQ(one.state(), ConnectionState::Disconnected);
        EXPECT_EQ(oneStates.last().at(0).toInt(), 6);
    }
}

TEST_F(MailSessionTest, AConnectionThatCannotBeMadeNamesTheHostAndWhy) {
    QTcpServer probe;
    // Port 0 asks the system for a free port. Taking one and giving it back yields a number where
    // a connection is refused, which a port fixed in the test could not promise.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close(); // nothing listens there now
    const struct {
        QString host;
        const char* description;
        const char* reason;
    } cases[] = {
        {QStringLiteral("127.0.0.1:%1").arg(port), "Could not connect to 127.0.0.1 port ", "Connection refused"},
        // A name no resolver is asked about: it cannot be one.
        {QStringLiteral("bad..name"), "Could not connect to bad..name port 25", "No such host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        MailSession one(25, 465);
        QSignalSpy oneDropped(&one, &MailSession::dropped);
        // Both texts split into a host and a port, so open() returns true and the failure comes
        // later through dropped. A text that cannot be split is refused by open() itself, as the
        // next test shows.
        ASSERT_TRUE(one.open(c.host));
        ASSERT_TRUE(oneDropped.wait(5000));
        EXPECT_EQ(oneDropped.first().at(0).toInt(), ConnectFailed);
        // The first description stops before the port number, which changes from run to run, so
        // the beginning alone is compared.
        EXPECT_TRUE(oneDropped.first().at(1).toString().startsWith(c.description))
            << oneDropped.first().at(1).toString().toStdString();
        EXPECT_EQ(one.errors(), QStringList{c.reason});
        EXPECT_EQ(one.state(), ConnectionState::Disconnected);
    }
}

TEST_F(MailSessionTest, ABadHostTextIsRefusedWithoutConnecting) {
    // A port out of range, an empty text and a host with a line break and a command behind it are
    // refused alike: open() returns false and leaves the reason in errors(). No state change is
    // reported, so the return value is the client's sign that nothing was begun.
    for (const char* text : {"host:99999", "", "host\r\nQUIT"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(session.open(QString::fromUtf8(text)));
        EXPECT_EQ(session.state(), ConnectionState::Disconnected);
        EXPECT_FALSE(session.errors().isEmpty());
    }
    EXPECT_TRUE(states.isEmpty());
}

TEST_F(MailSessionTest, UpgradesToTlsWithACertificateForTheHost) {
    const auto& certificates = TestCertificates::get();
    // Checked first, so that missing test certificates show up here and not as a puzzling TLS
    // fault further on.
    ASSERT_FALSE(certificates.caFile.isEmpty());
    ScriptedServer server({"S: 220 go ahead", "TLS", "C: HELLO", "S: 250 secret", "SILENT"});
    server.setCertificate(TestCertificates::certificate(certificates.localCertFile),
                          TestCertificates::key(certificates.localKeyFile));
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(session.open(server.address()));
    ASSERT_TRUE(lines.wait(5000));
    EXPECT_FALSE(session.isEncrypted());
    // The client decides when to upgrade: after the go-ahead the session is still in the clear
    // until this call. HELLO is held back until tlsEstablished, so that it and its answer travel
    // inside TLS.
    session.startTls();
    ASSERT_TRUE(tls.wait(5000));
    EXPECT_TRUE(session.isEncrypted());
    session.sendLine("HELLO");
    ASSERT_TRUE(lines.wait(5000));
    EXPECT_EQ(lines.last().at(0).toByteArray(), "250 secret");
    EXPECT_TRUE(dropped.isEmpty());
}

TEST_F(MailSessionTest, TlsFaultsDropTheSession) {
    const auto& certificates = TestCertificates::get();
    ASSERT_FALSE(certificates.caFile.isEmpty());
    // Both rows end in TlsFailed, for different reasons. In the first, "250 injected" is sent in
    // the clear behind the go-ahead; kept until after the upgrade, it would pass for a reply from
    // inside TLS, so the session has to give up instead. In the second the certificate does not
    // name the host that was connected to.
    const struct {
        const char* name;
        QStringList script;
        QString certificate;
        QString key;
    } cases[] = {
        {"bytes after the go-ahead",
         {"S: 220 go ahead", "S: 250 injected", "TLS", "SILENT"},
         certificates.localCertFile,
         certificates.localKeyFile},
        {"a certificate for another host",
         {"S: 220 go ahead", "TLS", "SILENT"},
         certificates.otherHostCertFile,
         certificates.otherHostKeyFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MailSession one(25, 465);
        QSignalSpy oneLines(&one, &MailSession::lineReceived);
        QSignalSpy oneDropped(&one, &MailSession::dropped);
        QSignalSpy oneTls(&one, &MailSession::tlsEstablished);
        ScriptedServer server(c.script);
        server.setCertificate(TestCertificates::certificate(c.certificate), TestCertificates::key(c.key));
        ASSERT_TRUE(server.start());
        // startTls() has to be called from within the handler, while the line behind the go-ahead
        // may still be waiting in the session. Called after a wait in the test, it could come too
        // late, with that line already handed on.
        QObject::connect(&one, &MailSession::lineReceived, &one, [&one](const QByteArray& line) {
            if (line.startsWith("220"))
                one.startTls();
        });
        ASSERT_TRUE(one.open(server.address()));
        ASSERT_TRUE(oneDropped.wait(5000));
        EXPECT_EQ(oneDropped.first().at(0).toInt(), TlsFailed);
        EXPECT_EQ(oneLines.size(), 1); // the injected line is never handed on
        EXPECT_TRUE(oneTls.isEmpty());
        EXPECT_FALSE(one.errors().isEmpty());
        EXPECT_EQ(one.state(), ConnectionState::Disconnected);
    }
}

TEST_F(MailSessionTest, SpeaksTlsFromTheFirstByteOnTheImplicitTlsPort) {
    const auto& certificates = TestCertificates::get();
    ScriptedServer server({"TLS", "S: 220 secret greeting", "SILENT"});
    server.setCertificate(TestCertificates::certificate(certificates.localCertFile),
                          TestCertificates::key(certificates.localKeyFile));
    ASSERT_TRUE(server.start());
    // The second argument is the port on which TLS comes first. Giving the server's own port there
    // makes the session start the handshake by itself, with no startTls() call.
    MailSession implicit(25, server.serverPort());
    QSignalSpy implicitEstablished(&implicit, &MailSession::established);
    QSignalSpy implicitLines(&implicit, &MailSession::lineReceived);
    ASSERT_TRUE(implicit.open(server.address()));
    ASSERT_TRUE(implicitEstablished.wait(5000));
    // On such a port established has to come with TLS already up, ahead of the greeting, so a
    // client never sees a moment in the clear.
    EXPECT_TRUE(implicit.isEncrypted());
    ASSERT_TRUE(implicitLines.wait(5000));
    EXPECT_EQ(implicitLines.first().at(0).toByteArray(), "220 secret greeting");
}

TEST_F(MailSessionTest, AServerThatWantsAClientCertificateIsATlsFailureThatSaysSo) {
    // OpenSSL's own server, as a site that asks every client for a certificate runs it.
    const auto& certificates = TestCertificates::get();
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    // The capital V in -Verify makes the client's certificate obligatory, where -verify would
    // merely ask for one. With -naccept 1 the program serves a single connection.
    server.start(QStringLiteral("openssl"),
                 {"s_server", "-accept", QStringLiteral("127.0.0.1:%1").arg(port), "-cert", certificates.localCertFile,
                  "-key", certificates.localKeyFile, "-Verify", "1", "-naccept", "1"});
    QByteArray said;
    // s_server prints ACCEPT once it listens, and a connection tried earlier could be refused. The
    // word may come in pieces, so the output is collected, with both channels merged. If the
    // program cannot be started, the first wait fails the test.
    while (!said.contains("ACCEPT")) {
        ASSERT_TRUE(server.waitForReadyRead(5000)) << said.toStdString();
        said += server.readAll();
    }
    MailSession implicit(25, port);
    QSignalSpy implicitDropped(&implicit, &MailSession::dropped);
    ASSERT_TRUE(implicit.open(QStringLiteral("127.0.0.1:%1").arg(port)));
    ASSERT_TRUE(implicitDropped.wait(5000));
    // With TLS 1.3 the server's alert about the certificate can come after the client has finished
    // its side of the handshake. It still has to be reported as TlsFailed, not as a lost
    // connection, with the alert's text kept in errors().
    EXPECT_EQ(implicitDropped.first().at(0).toInt(), TlsFailed);
    EXPECT_TRUE(implicitDropped.first().at(1).toString().contains("TLS"));
    EXPECT_TRUE(implicit.errors().join(' ').contains("certificate required"))
        << implicit.errors().join(' ').toStdString();
    server.kill();
    server.waitForFinished();
}

TEST(MailSessionLines, AMultiLineReplySplitBetweenTwoReadsAtAnyByteReadsTheSame) {
    // As TPOP reads a message: its lines taken a read at a time, lines over the longest length (8
    // here) in pieces; once the terminator is in, the lines go one by one again.
    const struct {
        const char* name;
        // The bytes as the peer sends them: the message, the line with a single dot that ends it,
        // and one reply line behind that.
        QByteArray wire;
        // What the reader has to give: one dot taken off a line that starts with two, and line
        // ends written as CR LF even where the wire has a bare line feed, so "a\n..\n" becomes
        // "a\r\n.\r\n".
        std::string data;
    } cases[] = {
        {"CR LF line ends", "Subject: x\r\n\r\n..stuffed\r\n0123456789abc\r\n..01234567\r\n12345678\r\n.\r\n+OK\r\n",
         "Subject: x\r\n\r\n.stuffed\r\n0123456789abc\r\n.01234567\r\n12345678\r\n"},
        {"bare line feeds", "a\n..\n.\n-ERR\n", "a\r\n.\r\n"},
    };
    for (const auto& c : cases) {
        // Runs up to and including the full size. At 0 everything goes in the second write, at the
        // full size in the first; the places between put the split inside CR LF, between two dots
        // and inside the terminator.
        for (qsizetype at = 0; at <= c.wire.size(); ++at) {
            SCOPED_TRACE(std::string(c.name) + ", the first read " + c.wire.left(at).toStdString());
            QTcpServer server;
            ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
            MailSession session(110, 995);
            // The wire has lines on both sides of this limit: "12345678" just fits and
            // "0123456789abc", with 13 characters, does not. Whole lines and pieces therefore both
            // occur in one message.
            session.setMaxLineLength(8);
            session.setLongLinesInPieces(true);
            // The reader's limit stands behind the session's, as in TPOP: a longer line is a fault.
            PopReader::Limits limits;
            limits.dataLine = 8 + 2;
            PopReader reader(limits);
            // The reader has to see a good reply before it is told to expect message lines. The
            // peer never sends this "+OK", so it is handed in directly.
            ASSERT_EQ(reader.takeLine("+OK"), PopReader::Item::Ok);
            reader.expectMultiLine();
            std::string data;
            int ends = 0;
            // The returned count tells the session how many bytes are used up. At the terminator
            // the reader stops, so the reply line behind it is not counted and stays with the
            // session.
            session.setLinesReader([&](QByteArrayView lines) {
                std::size_t taken = 0;
                const PopReader::Item item = reader.takeLines(
                    std::string_view(lines.data(), static_cast<std::size_t>(lines.size())), data, taken);
                if (item == PopReader::Item::DataEnd) {
                    ++ends;
                    // The switch back has to happen in this call, before the session turns to the
                    // bytes behind the terminator. Otherwise the reply line in the same read would
                    // be offered to the reader as message text and never reach lineReceived.
                    session.setLinesReader({});
                    session.setLongLinesInPieces(false);
                    session.setMaxLineLength(4096);
                }
                return static_cast<qsizetype>(taken);
            });
            // Parts of a line over the limit come this way and the other lines through the reader
            // above. Both add to the same data, so the final comparison also shows that the
            // session kept the order of the wire.
            QObject::connect(&session, &MailSession::linePieceReceived, [&](const QByteArray& piece) {
                ASSERT_EQ(reader.takePiece(std::string_view(piece.constData(), static_cast<std::size_t>(piece.size()))),
                          PopReader::Item::DataPiece);
                data += reader.text();
            });
            QSignalSpy lines(&session, &MailSession::lineReceived);
            QSignalSpy connections(&server, &QTcpServer::newConnection);
            ASSERT_TRUE(session.open(QStringLiteral("127.0.0.1:%1").arg(server.serverPort())));
            ASSERT_TRUE(connections.wait(5000));
            QTcpSocket* peer = server.nextPendingConnection();
            // The session's socket is looked up among its child objects because a first part may
            // hold no whole line, and then lineReceived would not tell that it has been read.
            auto* client = session.findChild<QSslSocket*>();
            ASSERT_NE(client, nullptr);
            QSignalSpy reads(client, &QIODevice::readyRead);
            if (at > 0) {
                // The second part goes out once the session has read the first.
                peer->write(c.wire.left(at));
                ASSERT_TRUE(peer->flush());
                ASSERT_TRUE(reads.wait(5000));
            }
            if (at < c.wire.size()) {
                peer->write(c.wire.mid(at));
                ASSERT_TRUE(peer->flush());
            }
            // If the whole wire went out as the first part, the reply line may have been recorded
            // during the wait for readyRead. Another wait() would look for a further signal and
            // run out.
            if (lines.isEmpty()) {
                ASSERT_TRUE(lines.wait(5000));
            }
            EXPECT_EQ(data, c.data);
            EXPECT_EQ(ends, 1);
            ASSERT_EQ(lines.size(), 1);
            // The expected line is cut from the wire itself: searching back from -2 passes over
            // the last line feed and finds the one before it, so what follows is "+OK\r\n", and
            // trimmed() leaves "+OK".
            EXPECT_EQ(lines.first().at(0).toByteArray(), c.wire.mid(c.wire.lastIndexOf('\n', -2) + 1).trimmed());
        }
    }
}
