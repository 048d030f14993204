#include "SmtpLogin.h"
#include "GreetedSmtpSession.h"
#include "MailError.h"

#include <QSignalSpy>
#include <QtTest>

#include <gtest/gtest.h>

using namespace zeptora::mail;
using zeptora::mail::test::GreetedSmtpSession;

namespace {

// One login on a session connected to a scripted server, with its results written down.
struct LoginRun : GreetedSmtpSession {
    using GreetedSmtpSession::GreetedSmtpSession;

    // Connects, then starts the login once the greeting is in.
    [[nodiscard]] bool start(const QString& password, const QSet<QByteArray>& mechanisms) {
        if (!open([this](const SmtpReply& reply) { login->onReply(reply); }))
            return false;
        login = std::make_unique<SmtpLogin>(
            session, QStringLiteral("me"), password, mechanisms,
            SmtpLogin::Handlers{
                .succeeded = [this] { results << QStringLiteral("succeeded"); },
                .failed =
                    [this](int number, const QString& description, const QStringList& details) {
                        results << QStringLiteral("failed %1 %2 [%3]").arg(number).arg(description, details.join('|'));
                    },
            });
        login->start();
        return true;
    }

    std::unique_ptr<SmtpLogin> login;
    QStringList results;
};

} // namespace

// Each way a login ends, with the lines it sends. After the result the client says NOOP, which
// the script expects next, so a line sent after the end is a mismatch; and the results are read
// only once the NOOP is answered, so a second result would be seen.
TEST(SmtpLogin, EachOutcomeOnceWithTheLinesOfItsMethod) {
    const QSet<QByteArray> both{"LOGIN", "PLAIN"};
    const struct {
        const char* name;
        QString password;
        QSet<QByteArray> mechanisms;
        QStringList exchange;
        QStringList results;
    } cases[] = {
        {"PLAIN accepted, tried first",
         "secret",
         both,
         {"C: AUTH PLAIN AG1lAHNlY3JldA==", "S: 235 welcome"},
         {"succeeded"}},
        {"LOGIN accepted",
         "secret",
         {"LOGIN"},
         {"C: AUTH LOGIN", "S: 334 VXNlcm5hbWU6", "C: bWU=", "S: 334 UGFzc3dvcmQ6", "C: c2VjcmV0", "S: 235 welcome"},
         {"succeeded"}},
        {"PLAIN refused",
         "secret",
         both,
         {"C: AUTH PLAIN AG1lAHNlY3JldA==", "S: 535 bad credentials"},
         {"failed 1010 The server refused the login [535 bad credentials]"}},
        {"LOGIN refused at the user",
         "secret",
         {"LOGIN"},
         {"C: AUTH LOGIN", "S: 334 VXNlcm5hbWU6", "C: bWU=", "S: 535 no such user"},
         {"failed 1010 The server refused the login [535 no such user]"}},
        {"LOGIN refused at the password",
         "secret",
         {"LOGIN"},
         {"C: AUTH LOGIN", "S: 334 VXNlcm5hbWU6", "C: bWU=", "S: 334 UGFzc3dvcmQ6", "C: c2VjcmV0",
          "S: 535 bad password"},
         {"failed 1010 The server refused the login [535 bad password]"}},
        {"no password", "", both, {}, {"failed 1010 The server wants the password typed on the Connect To page []"}},
        {"no method known",
         "secret",
         {"CRAM-MD5"},
         {},
         {"failed 1010 The server offers no login method this program knows [Offered: CRAM-MD5]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoginRun run(c.exchange + QStringList{"C: NOOP", "S: 250 ok", "SILENT"});
        ASSERT_TRUE(run.start(c.password, c.mechanisms));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !run.results.isEmpty(); }, 5000));
        EXPECT_FALSE(run.login->active());
        run.session.sendLine("NOOP");
        ASSERT_TRUE(run.server.waitUntilDone()) << run.server.mismatches().join("|").toStdString();
        // The NOOP's answer goes to the login too: it is over and must neither send nor report again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.lastReply == QLatin1String("250 ok"); }, 5000));
        EXPECT_EQ(run.results, c.results);
        EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.server.mismatches().join("|").toStdString();
    }
}

// The server going away mid-login is the session's to report: the login says nothing.
TEST(SmtpLogin, ServerClosingLeavesTheResultToTheSession) {
    LoginRun run({"C: AUTH PLAIN AG1lAHNlY3JldA==", "CLOSE"});
    ASSERT_TRUE(run.start(QStringLiteral("secret"), {"PLAIN"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.session.state() == ConnectionState::Disconnected; }, 5000));
    EXPECT_TRUE(run.login->active());
    EXPECT_EQ(run.results, QStringList{});
    EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.server.mismatches().join("|").toStdString();
}
