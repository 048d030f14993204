// GMime's headers come before Qt's, whose "signals" keyword would clash with a GLib field name.
#include <gmime/gmime.h>

#include "MailError.h"
#include "MessageText.h"
#include "QtPrinting.h"
#include "SmtpProbe.h"
#include "SmtpServerProcess.h"
#include "TSMTP.h"
#include "WaitingFifo.h"

#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>

#include <gtest/gtest.h>

using namespace zeptora::mail;
using namespace zeptora::mail::test;

// TSMTP against a real SMTP server (aiosmtpd) on loopback, which records each message as it came.

namespace {

const QString to = QStringLiteral("Tom Receiver <to@example.org>");
const QString cc = QStringLiteral("cc1@example.org, cc2@example.org");
const QString from = QStringLiteral("me@example.org");
// The spaces and colons matter here. The sent Message-Id is expected to carry them as underscores
// while the slashes stay, so "Mail_12/22/26 17:30:00" becomes "Mail_12/22/26_17_30_00".
const QString messageIdText = QStringLiteral("Zeptora Mail_12/22/26 17:30:00_me@example.org");

// windowHeaders takes the CC after the sender, whereas the message is expected to put From before
// CC.
MailHeaders headers(const QString& subject = QStringLiteral("Via Zeptora test")) {
    return windowHeaders(to, from, cc, subject, messageIdText);
}

// Two views of one message: the header lines and raw body are cut from the bytes by hand, so they
// show exactly what was sent, while text and charset show what a mail reader would make of it.
struct Received {
    QList<QByteArray> headerLines; // unfolded
    QByteArray rawBody;
    QString text;    // the body decoded by GMime
    QString charset; // as GMime reads it from Content-Type
};

// Splits the bytes by hand and then lets GMime read the same bytes. A message whose top part is
// not text leaves text and charset empty, so the comparisons on them fail rather than crash.
Received parse(const QByteArray& message) {
    Received received;
    // The first blank line ends the headers. Without one, the whole message counts as headers and
    // the body is empty; otherwise the 4 skips the two CR LF pairs.
    const qsizetype split = message.indexOf("\r\n\r\n");
    const QByteArray head = split < 0 ? message : message.left(split);
    received.rawBody = split < 0 ? QByteArray() : message.mid(split + 4);
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray clean = line.endsWith('\r') ? line.chopped(1) : line;
        // A line starting with a space or tab continues the header before it. It is joined with
        // that whitespace kept, so "Subject: a" followed by " b" gives "Subject: a b". The isEmpty
        // test keeps last() from being called on an empty list.
        if ((clean.startsWith(' ') || clean.startsWith('\t')) && !received.headerLines.isEmpty())
            received.headerLines.last() += clean;
        else
            received.headerLines << clean;
    }
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(message.constData(), static_cast<size_t>(message.size()));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* parsed = g_mime_parser_construct_message(parser, nullptr);
    // The MIME part is borrowed from the message, so it is not released here and must be read
    // before the message is.
    if (parsed && GMIME_IS_TEXT_PART(g_mime_message_get_mime_part(parsed))) {
        // GMime hands over this string, hence the g_free. The charset below still belongs to the
        // part and is only copied into a QString.
        char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(g_mime_message_get_mime_part(parsed)));
        received.text = QString::fromUtf8(text);
        g_free(text);
        received.charset = QString::fromUtf8(
            g_mime_object_get_content_type_parameter(g_mime_message_get_mime_part(parsed), "charset"));
    }
    // The parser returns null when it can make no message, and g_object_unref must not be given
    // null.
    if (parsed)
        g_object_unref(parsed);
    g_object_unref(parser);
    g_object_unref(stream);
    return received;
}

// What arrives of a note: its text with CR LF line ends, the last line ended.
QString expectedText(const QString& note) {
    QString text = note;
    // An empty note stays empty instead of becoming one blank line. A note ending in "end" gains
    // CR LF, and one that already ends in CR LF is left as it is.
    if (!text.isEmpty() && !text.endsWith(QLatin1String("\r\n")))
        text += QLatin1String("\r\n");
    return text;
}

class TSMTPServerTest : public ::testing::Test {
protected:
    // GMime has to be initialised before its first parser is made; once for the whole suite is
    // enough.
    static void SetUpTestSuite() { g_mime_init(); }

    TSMTP smtp;
    // Built from smtp, so it must stay declared after it: members are constructed in order of
    // declaration.
    SmtpProbe probe{smtp};
};

} // namespace

TEST_F(TSMTPServerTest, DeliversNotesWithTheirHeadersAndEnvelopeOverOneSession) {
    SmtpServerProcess server({.startTls = false, .user = {}, .password = {}});
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(probe.connectTo(server.address()));
    // aiosmtpd offers 8BITMIME.
    const struct {
        const char* name;
        QString note;
        // Also selects the checks below: null expects the US-ASCII content type and an untouched
        // body, a name expects UTF-8 and that encoding header.
        const char* transferEncoding; // nullptr: as written
    } notes[] = {
        {"lines starting with dots", "Hello\r\n.one dot\r\n..two dots\r\n.\r\nend", nullptr},
        {"a non-ASCII line", QString::fromUtf8("Grüße aus Köln\r\n.日本語 — ñ\r\n"), "8bit"},
        {"an empty note", "", nullptr},
        {"a long line", "short\r\n" + QString(3000, 'L') + "\r\n.after", "quoted-printable"},
        {"a non-ASCII line with a bare CR", QString::fromUtf8("Grüße\raus Köln"), "quoted-printable"},
    };
    int number = 0;
    for (const auto& n : notes) {
        SCOPED_TRACE(n.name);
        probe.clear();
        ASSERT_TRUE(probe.send(to + ", " + cc, headers(), n.note));
        ASSERT_TRUE(probe.sentOk()) << probe.errorDescription.toStdString() << " "
                                    << probe.errorDetails.join(' ').toStdString();
        // The server's messages are numbered from 1. The count must grow by exactly one per send,
        // and the new count is then the number of the message to read.
        ASSERT_EQ(server.messageCount(), ++number);
        // List equality also fixes the order: sender, recipients as given, then the TLS line.
        EXPECT_EQ(server.envelope(number), QStringList({"MAIL me@example.org", "RCPT to@example.org",
                                                        "RCPT cc1@example.org", "RCPT cc2@example.org", "TLS no"}));
        const Received received = parse(server.message(number));
        // The first six headers are compared by position, so their order is part of what is
        // tested. Those after them are only searched for.
        const QList<QByteArray> six = received.headerLines.mid(0, 6);
        EXPECT_EQ(six.at(0), "To: Tom Receiver <to@example.org>");
        EXPECT_EQ(six.at(1), "From: me@example.org");
        EXPECT_EQ(six.at(2), "CC: cc1@example.org, cc2@example.org");
        EXPECT_EQ(six.at(3), "Subject: Via Zeptora test");
        // Only the start and end are compared, because the part between "me." and the @ differs
        // from message to message.
        EXPECT_TRUE(six.at(4).startsWith("Message-Id: <Zeptora_Mail_12/22/26_17_30_00_me.")) << six.at(4).data();
        EXPECT_TRUE(six.at(4).endsWith("@example.org>")) << six.at(4).data();
        if (!n.transferEncoding) {
            EXPECT_EQ(six.at(5), "Content-Type: TEXT/PLAIN; charset=US-ASCII");
            // Dots at line starts must arrive as typed: ".one dot" keeps one dot, and the line
            // holding a single dot must not end the message early.
            EXPECT_EQ(received.rawBody, expectedText(n.note).toUtf8());
            EXPECT_EQ(received.charset, "US-ASCII");
        } else {
            EXPECT_EQ(six.at(5), "Content-Type: text/plain; charset=UTF-8");
            EXPECT_TRUE(received.headerLines.contains(QByteArray("Content-Transfer-Encoding: ") + n.transferEncoding));
            // Quoted-printable changes the raw bytes, so those notes are judged by their decoded
            // text alone.
            if (qstrcmp(n.transferEncoding, "8bit") == 0) {
                EXPECT_EQ(received.rawBody, expectedText(n.note).toUtf8());
            }
        }
        EXPECT_EQ(received.text, expectedText(n.note));
        EXPECT_EQ(std::count_if(received.headerLines.begin(), received.headerLines.end(),
                                [](const QByteArray& line) { return line.startsWith("Date: "); }),
                  1);
        EXPECT_TRUE(received.headerLines.contains("MIME-Version: 1.0"));
        // SMTP allows 998 characters before CR LF. Splitting at LF leaves the CR on the line,
        // which makes 999; the run of 3000 letters would break this if sent as written.
        for (const QByteArray& line : server.message(number).split('\n'))
            EXPECT_LE(line.size(), 999);
    }
    EXPECT_EQ(smtp.State(), 4);
}

TEST_F(TSMTPServerTest, NamesEachRecipientOnceInTheEnvelope) {
    SmtpServerProcess server({.startTls = false, .user = {}, .password = {}});
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(probe.connectTo(server.address()));
    const struct {
        QString recipients;
        QStringList envelope;
    } cases[] = {
        {"a@example.org, a@example.org", {"RCPT a@example.org"}},
        {"Ann <a@example.org>, b@example.org, a@EXAMPLE.org", {"RCPT a@example.org", "RCPT b@example.org"}},
        {"A@example.org, a@example.org",
         {"RCPT A@example.org", "RCPT a@example.org"}}, // local parts may differ by case
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recipients.toStdString());
        ASSERT_TRUE(probe.send(c.recipients, headers(), "once"));
        ASSERT_TRUE(probe.sentOk());
        ASSERT_EQ(server.messageCount(), ++number);
        // The exact list shows that the first mention of an address keeps its place and that no
        // second RCPT follows.
        EXPECT_EQ(server.envelope(number), QStringList{"MAIL me@example.org"} + c.envelope + QStringList{"TLS no"});
    }
}

TEST_F(TSMTPServerTest, EncodesNonAsciiSubjectsAndNamesAsWords) {
    SmtpServerProcess server({.startTls = false, .user = {}, .password = {}});
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(probe.connectTo(server.address()));
    MailHeaders wordy = windowHeaders(QString::fromUtf8("Jörg Müller <j@example.org>"), from, "",
                                      QString::fromUtf8("Grüße — ein Termin"), messageIdText);
    ASSERT_TRUE(probe.send("j@example.org", wordy, "Hi"));
    ASSERT_TRUE(probe.sentOk());
    const QByteArray message = server.message(1);
    // Checked on the raw bytes first: the decoded comparisons below could also pass if the headers
    // held plain UTF-8.
    EXPECT_TRUE(isPlainAscii(std::string_view(message.constData(), static_cast<std::size_t>(message.size()))));
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(message.constData(), static_cast<size_t>(message.size()));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* parsed = g_mime_parser_construct_message(parser, nullptr);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(QString::fromUtf8(g_mime_message_get_subject(parsed)), QString::fromUtf8("Grüße — ein Termin"));
    // The list and its addresses belong to the parsed message, so the name is read before that is
    // released.
    InternetAddress* first = internet_address_list_get_address(g_mime_message_get_to(parsed), 0);
    EXPECT_EQ(QString::fromUtf8(internet_address_get_name(first)), QString::fromUtf8("Jörg Müller"));
    EXPECT_TRUE(parse(message).headerLines.contains("CC: ")); // kept although empty
    g_object_unref(parsed);
    g_object_unref(parser);
    g_object_unref(stream);
}

// The second message goes out through SendDoc, which is given no recipients, yet its envelope must
// equal that of the first.
TEST_F(TSMTPServerTest, SendsAnAttachedFileAsASecondMessageWithTheSameHeaders) {
    SmtpServerProcess server({.startTls = false, .user = {}, .password = {}});
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(probe.connectTo(server.address()));
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // Bare LF line ends on purpose: the body is expected to arrive with CR LF, and with the dot
    // before "third" kept.
    file.write("first line\nsecond line\n.third\n");
    // Closing writes out the buffered text, so the sender can read it. The file itself lasts until
    // the object is destroyed.
    file.close();
    ASSERT_TRUE(probe.send(to, headers(), "The note"));
    ASSERT_TRUE(probe.sentOk());
    // As the window does after its wait: the file goes once the first send has ended.
    smtp.DocInput().FileName = file.fileName();
    smtp.SendDoc(headers(), QString(), smtp.DocInput().FileName);
    // SendDoc is called directly instead of through probe.send, so the test has to wait for the
    // end itself before it looks at the result.
    ASSERT_TRUE(probe.waitFor([&] { return !smtp.Busy(); }));
    ASSERT_TRUE(probe.sentOk());
    ASSERT_EQ(server.messageCount(), 2);
    const Received note = parse(server.message(1));
    const Received attached = parse(server.message(2));
    // Index 4, the Message-Id, is left out because it must differ; it is checked separately below.
    for (const int header : {0, 1, 2, 3, 5}) {
        SCOPED_TRACE(header);
        EXPECT_EQ(attached.headerLines.at(header), note.headerLines.at(header));
    }
    // Made from the same text in the same second, yet each message's own.
    EXPECT_TRUE(note.headerLines.at(4).startsWith("Message-Id: <Zeptora_Mail_"));
    EXPECT_NE(attached.headerLines.at(4), note.headerLines.at(4));
    EXPECT_EQ(attached.rawBody, "first line\r\nsecond line\r\n.third\r\n");
    EXPECT_EQ(server.envelope(2), server.envelope(1));
}

// Read as a note is: a regular file only, never waited on.
TEST_F(TSMTPServerTest, ReportsAFileThatCannotBeReadAndSendsNothing) {
    SmtpServerProcess server({.startTls = false, .user = {}, .password = {}});
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(probe.connectTo(server.address()));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString fifo = folder.filePath("fifo.txt");
    WaitingFifo waiting(fifo.toUtf8());
    ASSERT_TRUE(waiting.made());
    // A missing file, a folder and a FIFO: each must end in the same error, with its path in the
    // details.
    for (const QString& path : {QStringLiteral("/nonexistent/note.txt"), folder.path(), fifo}) {
        SCOPED_TRACE(path.toStdString());
        // A true result means only that the send ran to its end. Whether it succeeded is told by
        // lastError, here FileFailed.
        ASSERT_TRUE(probe.send(to, headers(), QString(), path));
        EXPECT_EQ(probe.lastError(), FileFailed);
        EXPECT_TRUE(probe.errorDetails.join(' ').contains(path));
        EXPECT_EQ(server.messageCount(), 0);
        // The same state as after successful sends.
        EXPECT_EQ(smtp.State(), 4);
    }
}

// The text of a file that is not UTF-8 is its Latin-1 reading, sent as UTF-8 under that charset.
TEST_F(TSMTPServerTest, SendsAFileThatIsNotUtf8AsItsLatin1Text) {
    SmtpServerProcess server({.startTls = false, .user = {}, .password = {}});
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(probe.connectTo(server.address()));
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // The literal is split because a hex escape takes every hex digit that follows: "\xdfe" would
    // be read as one number.
    file.write("Gr\xfc\xdf"
               "e aus K\xf6ln\r\n");
    file.close();
    ASSERT_TRUE(probe.send(to, headers(), QString(), file.fileName()));
    ASSERT_TRUE(probe.sentOk()) << probe.errorDetails.join(' ').toStdString();
    const Received attached = parse(server.message(1));
    EXPECT_TRUE(attached.headerLines.contains("Content-Type: text/plain; charset=UTF-8"));
    // Each Latin-1 byte becomes two UTF-8 bytes: FC gives C3 BC, DF gives C3 9F and F6 gives C3
    // B6.
    EXPECT_EQ(attached.rawBody, "Gr\xc3\xbc\xc3\x9f"
                                "e aus K\xc3\xb6ln\r\n");
}

TEST_F(TSMTPServerTest, UsesStartTlsWithTheTestCa) {
    SmtpServerProcess server({.startTls = true, .user = {}, .password = {}});
    ASSERT_TRUE(server.start());
    // Keeps the port of the server's address and puts localhost in place of the host.
    ASSERT_TRUE(probe.connectTo("localhost:" + server.address().section(':', 1)))
        << probe.errorDetails.join(' ').toStdString();
    ASSERT_TRUE(probe.send(to, headers(), "Over TLS"));
    ASSERT_TRUE(probe.sentOk()) << probe.errorDetails.join(' ').toStdString();
    EXPECT_TRUE(server.envelope(1).contains("TLS yes"));
}

TEST_F(TSMTPServerTest, LogsInWhenTheServerRequiresIt) {
    const struct {
        const char* password;
        int error;
    } cases[] = {{"s3cret", 0}, {"wrong", AuthFailed}, {"", AuthFailed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        // Each case has its own server and client, so no login or message count carries over from
        // the one before.
        SmtpServerProcess server({.startTls = true, .user = "tester", .password = "s3cret"});
        ASSERT_TRUE(server.start());
        TSMTP client;
        SmtpProbe watch(client);
        client.setUserId("tester");
        client.setPassword(QString::fromUtf8(c.password));
        // Connecting succeeds even with a wrong or empty password; the refusal is expected to show
        // only once a message is sent.
        ASSERT_TRUE(watch.connectTo(server.address()));
        ASSERT_TRUE(watch.send(to, headers(), "Logged in")) << watch.events.join(", ").toStdString();
        EXPECT_EQ(watch.lastError(), c.error) << watch.errorDescription.toStdString();
        EXPECT_EQ(server.messageCount(), c.error == 0 ? 1 : 0);
        if (c.error == 0) {
            EXPECT_TRUE(server.envelope(1).contains("LOGIN tester"));
        } else if (*c.password) {
            EXPECT_TRUE(watch.errorDetails.join(' ').startsWith("535")) << watch.errorDetails.join(' ').toStdString();
        } else {
            EXPECT_TRUE(watch.errorDescription.contains("password typed on the Connect To page"));
        }
    }
}
