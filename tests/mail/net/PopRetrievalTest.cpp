#include "PopRetrieval.h"
#include "MailError.h"
#include "PopJobRun.h"
#include "ReadableMessage.h"

#include <QtTest>

#include <optional>

#include <gtest/gtest.h>

using namespace zeptora::mail;
using namespace zeptora::mail::test;

namespace {

// One retrieval of message 1 with what it reports written down: "doc N" for each report of the
// document (a run of data blocks written once), its text and headers, and its end.
struct RetrievalRun : PopJobRun {
    using PopJobRun::PopJobRun;

    [[nodiscard]] bool start() {
        if (!open())
            return false;
        job = std::make_shared<PopRetrieval>(
            link(), 1, doc,
            PopRetrieval::Handlers{
                .reported =
                    [this] {
                        const QString event = QStringLiteral("doc %1").arg(doc.State);
                        if (doc.State != MailDocument::DataBlock || results.isEmpty() || results.last() != event)
                            results << event;
                        if (doc.State == MailDocument::HeadersDone) {
                            for (const MailHeader& header : doc.Headers.all())
                                headers << header.name + QStringLiteral(": ") + header.value;
                        }
                        if (doc.State == MailDocument::DataBlock)
                            text += doc.Data;
                        if (onReport)
                            onReport();
                    },
                .shown = [this] { results << QStringLiteral("shown"); },
                .refused =
                    [this](int number, const QString& description, const QStringList& details) {
                        results << QStringLiteral("refused %1 %2 [%3]").arg(number).arg(description, details.join('|'));
                    },
                .setAside = [this] { results << QStringLiteral("set aside"); },
            });
        EXPECT_TRUE(job->waiting());
        job->start();
        return true;
    }
    [[nodiscard]] bool ended() const {
        return !results.isEmpty() &&
               (results.last() == QLatin1String("shown") || results.last().startsWith(QLatin1String("refused")) ||
                results.last() == QLatin1String("set aside"));
    }

    MailDocument doc;
    QStringList headers;
    std::string text;
    std::function<void()> onReport;
};

// The script of a server handing out a message: "+OK", its lines stuffed, then ".".
QStringList served(const std::string& message) {
    QStringList script{"C: RETR 1", "S: +OK message follows"};
    for (const QString& line : QString::fromStdString(message).split(QStringLiteral("\r\n")))
        script << (line.startsWith(QLatin1Char('.')) ? QStringLiteral("S: .") : QStringLiteral("S: ")) + line;
    script.removeLast(); // after the last line end
    return script << "S: .";
}

// The text the whole message converts to, as the retrieval must show it however it came.
std::string readable(const std::string& message) {
    ReadableMessage whole(message);
    std::string text;
    while (whole.convertSome(text, 1 << 20)) {
    }
    return text;
}

// A multipart message whose text takes several blocks to convert.
std::string largeMultipart() {
    std::string message = "Subject: parts\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n"
                          "\r\n--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    for (int line = 0; line < 12000; ++line)
        message += "line " + std::to_string(line) + " of a part that takes more than one block to convert\r\n";
    return message + "--b--\r\n";
}

} // namespace

// Each way a retrieval ends, with what it reports. After its end the client says NOOP, which the
// script expects next, so a line sent after the end is a mismatch; its answer goes to the
// retrieval too, which must neither send nor report again.
TEST(PopRetrieval, EachOutcomeOnceWithItsReports) {
    const std::string longLine(2 * 1024 * 1024 + 5, 'x');
    const std::string multipart = "Subject: parts\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
                                  "boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\none\r\n--b--\r\n";
    const struct {
        const char* name;
        QStringList exchange;
        QStringList results;
        QStringList headers;
        std::string text;
    } cases[] = {
        {"plain text, its stuffed lines unstuffed",
         served("Subject: Hi\r\n\r\n.first\r\nsecond\r\n.\r\n"),
         {"doc 1", "doc 2", "doc 3", "shown"},
         {"Subject: Hi"},
         ".first\nsecond\n.\n"},
        {"plain text with a line of 2 MiB",
         served("Subject: long\r\n\r\n." + longLine + "\r\nafter\r\n"),
         {"doc 1", "doc 2", "doc 3", "shown"},
         {"Subject: long"},
         readable("Subject: long\r\n\r\n." + longLine + "\r\nafter\r\n")},
        {"a multipart message, converted once whole",
         served(multipart),
         {"doc 1", "doc 2", "doc 3", "shown"},
         {"Subject: parts", "MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=\"b\""},
         readable(multipart)},
        {"a multipart message of many blocks",
         served(largeMultipart()),
         {"doc 1", "doc 2", "doc 3", "shown"},
         {"Subject: parts", "MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=\"b\""},
         readable(largeMultipart())},
        {"a head without an end", served("Subject: only\r\n"), {"doc 1", "doc 2", "shown"}, {"Subject: only"}, ""},
        {"refused",
         {"C: RETR 1", "S: -ERR no such message"},
         {"doc 1",
          QStringLiteral("refused %1 The server refused to hand out the message [no such message]").arg(ServerRefused)},
         {},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RetrievalRun run(c.exchange + QStringList{"C: NOOP", "S: +OK", "SILENT"});
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.ended(); }, 20000)) << run.results.join('|').toStdString();
        EXPECT_FALSE(run.job->active());
        ASSERT_TRUE(run.noopAnswered()) << run.mismatches();
        EXPECT_EQ(run.results, c.results);
        EXPECT_EQ(run.headers, c.headers);
        // Compared whole, shown by size: the texts are long.
        EXPECT_TRUE(run.text == c.text) << run.text.size() << " characters, not " << c.text.size();
        EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.mismatches();
    }
}

// Another message asked for: the retrieval shows nothing more, reads its reply off the wire and
// is set aside, wherever it was; one converting ends at once.
TEST(PopRetrieval, GivingWayShowsNothingMoreAndReadsTheRestOffTheWire) {
    const QStringList message = served("Subject: one\r\n\r\nfirst text\r\nmore of it\r\n");
    const struct {
        const char* name;
        QStringList exchange;
        QString when; // the report on which it gives way ("text": the first block of text), or "" for at once
        QStringList results;
    } cases[] = {
        {"before the server's answer", message, "", {"doc 1", "set aside"}},
        {"before a refusal", {"C: RETR 1", "S: -ERR no such message"}, "", {"doc 1", "set aside"}},
        // The headers and the text come in one read: the rest of it is still to be taken.
        {"on its headers", message, "doc 2", {"doc 1", "doc 2", "set aside"}},
        {"while it converts", served(largeMultipart()), "text", {"doc 1", "doc 2", "doc 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RetrievalRun run(c.exchange + QStringList{"C: NOOP", "S: +OK", "SILENT"});
        bool gaveWay = false;
        run.onReport = [&] {
            const bool now = c.when == QLatin1String("text") ? !run.text.empty() : run.results.last() == c.when;
            if (now && !std::exchange(gaveWay, true))
                run.job->giveWay();
        };
        ASSERT_TRUE(run.start());
        if (c.when.isEmpty())
            run.job->giveWay();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !run.job->active(); }, 20000)) << run.results.join('|').toStdString();
        ASSERT_TRUE(run.noopAnswered()) << run.mismatches();
        EXPECT_EQ(run.results, c.results);
        EXPECT_EQ(run.headers.isEmpty(), c.when.isEmpty());
        EXPECT_EQ(run.text.find("more of it"), std::string::npos);
        EXPECT_FALSE(run.turns.isActive());
        EXPECT_TRUE(run.server.mismatches().isEmpty()) << run.mismatches();
    }
}

// Ended from outside, on what it reports as the window may end it, it reports nothing more and
// tells whether a message was being shown; the connection lost takes no message already
// received whole.
TEST(PopRetrieval, EndedFromOutsideItTellsWhetherAMessageWasCutShort) {
    const QStringList arriving{"C: RETR 1", "S: +OK", "S: Subject: x", "S: "};
    const struct {
        const char* name;
        QStringList exchange;
        bool lost;  // else abandoned
        bool whole; // ended on the first block of text, once the message is all in; else on its headers
        bool cutShort;
        QStringList results;
    } cases[] = {
        {"abandoned while it arrives", arriving, false, false, true, {"doc 1", "doc 2"}},
        {"abandoned while it converts", served(largeMultipart()), false, true, true, {"doc 1", "doc 2", "doc 3"}},
        {"the connection lost while it arrives", arriving, true, false, true, {"doc 1", "doc 2"}},
        {"the connection lost while it converts",
         served(largeMultipart()),
         true,
         true,
         false,
         {"doc 1", "doc 2", "doc 3", "shown"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RetrievalRun run(c.exchange + QStringList{"SILENT"});
        std::optional<bool> cutShort;
        run.onReport = [&] {
            const bool now = c.whole ? !run.text.empty() : run.results.last() == QLatin1String("doc 2");
            if (now && !cutShort)
                cutShort = c.lost ? run.job->connectionLost() : run.job->abandon();
        };
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return cutShort.has_value() && !run.job->active(); }, 20000))
            << run.results.join('|').toStdString();
        EXPECT_EQ(cutShort, c.cutShort);
        EXPECT_FALSE(run.turns.isActive());
        EXPECT_EQ(run.results, c.results);
    }
}
