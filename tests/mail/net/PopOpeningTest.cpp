#include "PopOpening.h"
#include "MailError.h"
#include "PopJobRun.h"
#include "TestCertificates.h"

#include <QtTest>

#include <gtest/gtest.h>

using namespace zeptora::mail;
using namespace zeptora::mail::test;

namespace {

struct OpeningRun : PopJobRun {
    explicit OpeningRun(const QStringList& script)
        : PopJobRun(script, false) {
        const auto& certificates = TestCertificates::get();
        server.setCertificate(TestCertificates::certificate(certificates.localCertFile),
                              TestCertificates::key(certificates.localKeyFile));
    }

    [[nodiscard]] bool start() {
        job = std::make_shared<PopOpening>(
            link(),
            PopOpening::Handlers{.opened = [this](const QByteArray& timestamp, const QStringList& capabilities) {
                results << QStringLiteral("opened %1 [%2]%3")
                               .arg(QString::fromLatin1(timestamp), capabilities.join(' '),
                                    session.isEncrypted() ? QStringLiteral(" encrypted") : QString());
            }});
        job->start();
        return open();
    }
};

const QStringList Capa{"C: CAPA", "S: +OK Capability list follows", "S: USER", "S: SASL PLAIN", "S: ."};
const QStringList StlsCapa{"C: CAPA", "S: +OK", "S: stls", "S: USER", "S: ."};

} // namespace

// Each way an opening ends, with the lines it sends. Once opened the client says NOOP, which the
// script expects next, so a line sent after the end is a mismatch; its answer goes to the opening
// too, which must neither send nor report again.
TEST(PopOpening, EachOutcomeOnceWithTheLinesOfItsSteps) {
    const struct {
        const char* name;
        QStringList exchange;
        QStringList results;
    } cases[] = {
        {"a plain server", QStringList{"S: +OK POP3 ready"} + Capa, {"opened  [USER SASL]"}},
        {"a greeting with an APOP timestamp",
         QStringList{"S: +OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>"} + Capa,
         {"opened <1896.697170952@dbc.mtview.ca.us> [USER SASL]"}},
        {"angle brackets that are no timestamp", QStringList{"S: +OK ready <soon>"} + Capa, {"opened  [USER SASL]"}},
        {"a server that predates CAPA", {"S: +OK POP3 ready", "C: CAPA", "S: -ERR unknown command"}, {"opened  []"}},
        // What the server offered outside TLS is asked again inside it: it may have been changed on the way.
        {"STLS offered",
         QStringList{"S: +OK POP3 ready"} + StlsCapa + QStringList{"C: STLS", "S: +OK Begin TLS", "TLS"} + Capa,
         {"opened  [USER SASL] encrypted"}},
        {"STLS offered and still offered inside TLS",
         QStringList{"S: +OK POP3 ready"} + StlsCapa + QStringList{"C: STLS", "S: +OK Begin TLS", "TLS"} + StlsCapa,
         {"opened  [STLS USER] encrypted"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpeningRun run(c.exchange + QStringList{"C: NOOP", "S: +OK", "SILENT"});
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !run.results.isEmpty(); }, 5000));
        EXPECT_FALSE(run.job->active());
        ASSERT_TRUE(run.noopAnswered()) << run.mismatches();
        EXPECT_EQ(run.results, c.results);
        EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.mismatches();
    }
}

// A refusal drops the connection with the reason, which the session reports; the opening tells
// nothing of its own and sends nothing more.
TEST(PopOpening, ARefusalDropsTheConnectionAndAClosedOneIsTheSessionsToReport) {
    const struct {
        const char* name;
        QStringList script;
        QStringList results;
    } cases[] = {
        {"a refusing greeting",
         {"S: -ERR too busy", "SILENT"},
         {QStringLiteral("dropped %1 The server refused the connection").arg(ServerRefused)}},
        {"STLS refused",
         QStringList{"S: +OK POP3 ready"} + StlsCapa + QStringList{"C: STLS", "S: -ERR not now", "SILENT"},
         {QStringLiteral("dropped %1 The server offers STLS but refused it").arg(TlsFailed)}},
        {"closed after CAPA",
         {"S: +OK POP3 ready", "C: CAPA", "CLOSE"},
         {QStringLiteral("dropped %1 The server closed the connection").arg(ConnectionLost)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpeningRun run(c.script);
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.session.state() == ConnectionState::Disconnected; }, 5000));
        EXPECT_EQ(run.results, c.results);
        EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.mismatches();
        EXPECT_EQ(run.server.received().size(), c.script.filter(QRegularExpression("^C: ")).size())
            << run.server.received().join('|').toStdString();
    }
}
