#include "PopQuit.h"
#include "PopJobRun.h"

#include <QtTest>

#include <gtest/gtest.h>

using namespace zeptora::mail;
using namespace zeptora::mail::test;
using namespace std::chrono_literals;

namespace {

const char* nameOf(PopQuit::Answer answer) {
    switch (answer) {
    case PopQuit::Answer::Agreed:
        return "agreed";
    case PopQuit::Answer::Refused:
        return "refused";
    case PopQuit::Answer::Garbled:
        return "garbled";
    case PopQuit::Answer::None:
        return "none";
    }
    return "?";
}

} // namespace

// Each way the goodbye ends, told once: the session reads Disconnecting from the QUIT on, takes
// the one line of the answer and no line after it, and closes in order, never as a fault. The
// server answers and then keeps the connection open unless the row says otherwise: closing is the
// client's.
TEST(PopQuit, EachAnswerEndsTheSessionInOrderOnce) {
    const QString tooLong = "S: +OK " + QString(2 * PopLink::MaxStatusLine, QLatin1Char('x'));
    const struct {
        const char* name;
        QStringList answer;
        std::chrono::milliseconds timeout;
        QStringList results;
    } cases[] = {
        {"+OK", {"S: +OK bye", "SILENT"}, 60s, {"ended agreed"}},
        {"-ERR", {"S: -ERR some messages were not removed", "SILENT"}, 60s, {"ended refused"}},
        {"neither", {"S: so long", "SILENT"}, 60s, {"ended garbled"}},
        {"lines after the answer, in one write",
         {"S: +OK bye", "S: -ERR no", "S: +OK", "SILENT"},
         60s,
         {"ended agreed"}},
        {"a line longer than a status line", {tooLong, "SILENT"}, 60s, {"ended none"}},
        {"the server closes first", {"CLOSE"}, 60s, {"ended none"}},
        {"no answer until the timeout", {"SILENT"}, 300ms, {"ended none"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PopJobRun run(QStringList{"C: QUIT"} + c.answer);
        run.session.setTimeout(c.timeout);
        // As TPOP's session tells its jobs.
        QObject::connect(&run.session, &MailSession::stateChanged, [&run](ConnectionState state) {
            if (state == ConnectionState::Disconnected && run.job)
                run.job->connectionLost();
        });
        ASSERT_TRUE(run.open());
        QSignalSpy states(&run.session, &MailSession::stateChanged);
        QSignalSpy closed(&run.session, &MailSession::closed);
        run.job = std::make_shared<PopQuit>(run.link(), PopQuit::Handlers{.ended = [&run](PopQuit::Answer answer) {
                                                run.results
                                                    << QStringLiteral("ended %1").arg(QLatin1String(nameOf(answer)));
                                            }});
        EXPECT_TRUE(run.job->waiting());
        run.job->start();
        EXPECT_EQ(run.session.state(), ConnectionState::Disconnecting);
        EXPECT_TRUE(run.job->awaitsReply());
        // Far within the timeouts of 60 s: the client closes on the answer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.session.state() == ConnectionState::Disconnected; }, 5000))
            << run.mismatches();
        EXPECT_FALSE(run.job->active());
        // Told again, the end of the connection changes nothing.
        run.job->connectionLost();
        EXPECT_EQ(run.results, c.results);
        EXPECT_LE(run.answers, 1) << "a line after the answer reached the job";
        EXPECT_EQ(closed.size(), 1);
        QList<int> order;
        for (const auto& change : states)
            order << change.at(0).toInt();
        EXPECT_EQ(order, QList<int>({5, 6}));
        EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.mismatches();
    }
}
