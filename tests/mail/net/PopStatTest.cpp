/*
 * Runs PopStat against a scripted POP server and compares what its handlers write down with the
 * one line expected. Each row gives the server's reply to STAT; the run opens the session, starts
 * the job, waits for a result and then lets a NOOP go over the same connection.
 */
#include "PopStat.h"
#include "MailError.h"
#include "PopJobRun.h"

#include <QtTest>

#include <gtest/gtest.h>

using namespace zeptora::mail;
using namespace zeptora::mail::test;

// Each answer to STAT, told once. After the result the client says NOOP, which the script expects
// next; its answer goes to the count too, which must neither send nor report again.
TEST(PopStat, EachAnswerToldOnce) {
    const struct {
        const char* name;
        // The details in brackets depend on the failure: a refusal keeps only the words after
        // "-ERR", a number that cannot be read keeps the whole line, "+OK" included. 99999999999
        // is all digits but exceeds 2147483647, the largest 32-bit int.
        QString reply;
        QStringList results;
    } cases[] = {
        {"a count", "S: +OK 3 320", {"counted 3"}},
        {"an empty mailbox", "S: +OK 0 0", {"counted 0"}},
        {"refused",
         "S: -ERR not now",
         {QStringLiteral("failed %1 The server did not tell the number of messages [not now]").arg(ServerRefused)}},
        {"a count that is no number",
         "S: +OK many 320",
         {QStringLiteral("failed %1 The server's number of messages is not one [+OK many 320]").arg(BadReply)}},
        {"a count beyond an int",
         "S: +OK 99999999999 1",
         {QStringLiteral("failed %1 The server's number of messages is not one [+OK 99999999999 1]").arg(BadReply)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PopJobRun run({"C: STAT", c.reply, "C: NOOP", "S: +OK", "SILENT"});
        ASSERT_TRUE(run.open());
        run.job = std::make_shared<PopStat>(
            run.link(),
            PopStat::Handlers{
                .counted = [&run](int count) { run.results << QStringLiteral("counted %1").arg(count); },
                .failed =
                    [&run](int number, const QString& description, const QStringList& details) {
                        run.results
                            << QStringLiteral("failed %1 %2 [%3]").arg(number).arg(description, details.join('|'));
                    },
            });
        EXPECT_TRUE(run.job->waiting());
        run.job->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !run.results.isEmpty(); }, 5000)) << run.mismatches();
        EXPECT_FALSE(run.job->active());
        ASSERT_TRUE(run.noopAnswered()) << run.mismatches();
        // Compared only after the NOOP has been answered, so that a second report made on that
        // answer would stand here as an extra entry.
        EXPECT_EQ(run.results, c.results);
        EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.mismatches();
    }
}
