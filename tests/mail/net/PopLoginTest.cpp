/*
 * Runs a POP login against a scripted server and checks the lines it sends and the result it
 * reports. LoginRun opens the connection, takes it through STLS when asked, and only then starts
 * the login. The login's handlers write their outcome as text into the same list where PopJobRun
 * notes bad replies and dropped connections. Comparing that whole list therefore also shows that
 * nothing else was reported.
 */
#include "PopLogin.h"
#include "MailError.h"
#include "PopJobRun.h"
#include "TestCertificates.h"

#include <QHostAddress>
#include <QtTest>

#include <gtest/gtest.h>

using namespace zeptora::mail;
using namespace zeptora::mail::test;

namespace {

// APOP's digest is the MD5 of this string, angle brackets included, followed by the password.
// Changing either one changes the digest the script has to expect.
const QByteArray Timestamp = "<1896.697170952@dbc.mtview.ca.us>";

struct LoginRun : PopJobRun {
    // The STLS exchange goes ahead of the case's own lines, and the base puts the greeting ahead
    // of both. The certificate is set here because start() is what brings the server up.
    explicit LoginRun(const QStringList& exchange, bool tls)
        : PopJobRun((tls ? QStringList{"C: STLS", "S: +OK Begin TLS", "TLS"} : QStringList{}) + exchange) {
        const auto& certificates = TestCertificates::get();
        server.setCertificate(TestCertificates::certificate(certificates.localCertFile),
                              TestCertificates::key(certificates.localKeyFile));
    }

    // Connects, inside TLS when asked, then starts the login.
    [[nodiscard]] bool start(bool tls, bool loopback, const QString& password, const QByteArray& timestamp) {
        // The scripted server is really on this machine, so the answer is forced: false makes it
        // count as a server elsewhere.
        session.setLoopbackTest([loopback](const QHostAddress&) { return loopback; });
        if (!open())
            return false;
        if (tls) {
            // The spy has to exist before the handshake begins, or it could miss the signal.
            QSignalSpy encrypted(&session, &MailSession::tlsEstablished);
            session.sendLine("STLS");
            // The greeting is not counted in answers, so 1 is the reply to STLS. The handshake may
            // start only after that reply. No job is set yet, so neither the reply nor the
            // tlsEstablished signal reaches the login.
            if (!QTest::qWaitFor([&] { return answers == 1; }, 5000))
                return false;
            session.startTls();
            if (!encrypted.wait(5000))
                return false;
        }
        // The job is stored before it is started, because PopJobRun passes the server's replies on
        // through this pointer.
        job = std::make_shared<PopLogin>(
            link(), QStringLiteral("tester"), password, timestamp,
            PopLogin::Handlers{
                .succeeded = [this] { results << QStringLiteral("succeeded"); },
                .failed =
                    [this](int number, const QString& description, const QStringList& details) {
                        // Description and details are filled in by one call, so a percent sign in
                        // the server's text is not taken for a placeholder.
                        results << QStringLiteral("failed %1 %2 [%3]").arg(number).arg(description, details.join('|'));
                    },
            });
        job->start();
        return true;
    }
};

} // namespace

// Each way a login ends, with the lines it sends: APOP where the greeting allows it, else USER and
// PASS only where the password may go. After the result the client says NOOP, which the script
// expects next, so a line sent after the end is a mismatch; its answer goes to the login too,
// which must neither send nor report again.
TEST(PopLogin, EachOutcomeOnceWithTheLinesOfItsMethod) {
    // The cases add the server's own words in brackets. The text after -ERR is kept whole, so a
    // reply starting with [AUTH] shows up as "[[AUTH] ...".
    const QString refused = QStringLiteral("failed %1 The server refused the login of tester").arg(AuthFailed);
    const struct {
        const char* name;
        bool tls;
        bool loopback;
        // A CR LF inside the password would end the PASS line early and send the rest as a command
        // of its own. One case has such a break where USER and PASS would be used, another a NUL
        // where APOP would be; both are refused before anything is sent.
        QString password;
        QByteArray timestamp;
        // Left empty where the login must send nothing: the first line the script then expects is
        // the NOOP.
        QStringList exchange;
        QStringList results;
    } cases[] = {
        {"USER and PASS on this machine",
         false,
         true,
         "s3cret",
         {},
         {"C: USER tester", "S: +OK", "C: PASS s3cret", "S: +OK Logged in."},
         {"succeeded"}},
        {"USER and PASS inside TLS elsewhere",
         true,
         false,
         "s3cret",
         {},
         {"C: USER tester", "S: +OK", "C: PASS s3cret", "S: +OK Logged in."},
         {"succeeded"}},
        // The example of RFC 1939: timestamp, password "tanstaaf", and the digest they give.
        {"APOP elsewhere without TLS",
         false,
         false,
         "tanstaaf",
         Timestamp,
         {"C: APOP tester c4c9334bac560ecc979e58001b3e22fb", "S: +OK maildrop has 0 messages"},
         {"succeeded"}},
        // Inside TLS the plain login is as safe, and every server takes it.
        {"a timestamp inside TLS",
         true,
         false,
         "s3cret",
         Timestamp,
         {"C: USER tester", "S: +OK", "C: PASS s3cret", "S: +OK Logged in."},
         {"succeeded"}},
        {"the user refused",
         false,
         true,
         "s3cret",
         {},
         {"C: USER tester", "S: -ERR no such user"},
         {refused + " [no such user]"}},
        {"the password refused",
         false,
         true,
         "s3cret",
         {},
         {"C: USER tester", "S: +OK", "C: PASS s3cret", "S: -ERR [AUTH] Authentication failed."},
         {refused + " [[AUTH] Authentication failed.]"}},
        {"APOP refused",
         false,
         false,
         "tanstaaf",
         Timestamp,
         {"C: APOP tester c4c9334bac560ecc979e58001b3e22fb", "S: -ERR permission denied"},
         {refused + " [permission denied]"}},
        {"elsewhere without TLS or APOP",
         false,
         false,
         "s3cret",
         {},
         {},
         {QStringLiteral("failed %1 The POP server offers no encryption: the password was not sent [127.0.0.1 "
                         "offers neither STLS nor APOP]")
              .arg(AuthFailed)}},
        {"a line break in the password",
         false,
         true,
         "s3\r\ncret",
         {},
         {},
         {QStringLiteral("failed %1 The user name or password holds a line break [Nothing was sent]")
              .arg(LocalRefusal)}},
        {"a NUL in the password",
         false,
         false,
         QStringLiteral("s3") + QChar(0) + QStringLiteral("cret"),
         Timestamp,
         {},
         {QStringLiteral("failed %1 The user name or password holds a line break [Nothing was sent]")
              .arg(LocalRefusal)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoginRun run(c.exchange + QStringList{"C: NOOP", "S: +OK", "SILENT"}, c.tls);
        ASSERT_TRUE(run.start(c.tls, c.loopback, c.password, c.timestamp)) << run.mismatches();
        // A refusal made locally needs no reply from the server, so the result may already be
        // there when the wait begins.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !run.results.isEmpty(); }, 5000)) << run.mismatches();
        // Once its result is out, the login counts as finished.
        EXPECT_FALSE(run.job->active());
        ASSERT_TRUE(run.noopAnswered()) << run.mismatches();
        // Compared only after the NOOP was answered, so that a second report made in the meantime
        // would show up as an extra entry.
        EXPECT_EQ(run.results, c.results);
        EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.mismatches();
    }
}

// The server going away mid-login is the session's to report: the login says nothing.
TEST(PopLogin, ServerClosingLeavesTheResultToTheSession) {
    LoginRun run({"C: USER tester", "CLOSE"}, false);
    ASSERT_TRUE(run.start(false, true, QStringLiteral("s3cret"), {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.session.state() == ConnectionState::Disconnected; }, 5000));
    // The drop goes into results through the session's signal and is not passed to the job, so the
    // login still counts as running.
    EXPECT_TRUE(run.job->active());
    // Exactly one entry: a failure reported by the login as well would make the lists differ.
    EXPECT_EQ(run.results,
              QStringList{QStringLiteral("dropped %1 The server closed the connection").arg(ConnectionLost)});
    EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.mismatches();
}
