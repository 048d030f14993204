// GMime's headers come before Qt's, whose "signals" keyword would clash with a GLib field name.
#include <gmime/gmime.h>

#include "OutgoingMessage.h"

#include <gtest/gtest.h>

using namespace zeptora::mail;

// The body of an outgoing message is encoded in pieces as the socket asks for them; whatever the
// pieces' size, they must add up to the body encoded whole.

namespace {

// The reference the pieces are held against: the whole text goes through GMime's encoder in one
// call. CR LF becomes LF first, because the expected encoded body has bare LF line ends.
QByteArray wholeQuotedPrintable(QByteArray utf8) {
    utf8.replace("\r\n", "\n");
    QByteArray encoded(utf8.size() * 3 + utf8.size() / 70 * 2 + 16, Qt::Uninitialized);
    // GMime's quoted-printable encoder starts from -1, meaning no octet is held over; the decoder
    // below starts from 0.
    int state = -1;
    guint32 save = 0;
    const size_t length = g_mime_encoding_quoted_encode_close(
        reinterpret_cast<const unsigned char*>(utf8.constData()), static_cast<size_t>(utf8.size()),
        reinterpret_cast<unsigned char*>(encoded.data()), &state, &save);
    // GMime returns how many octets it wrote; what lies behind them was never initialised and must
    // be cut off.
    encoded.truncate(static_cast<qsizetype>(length));
    return encoded;
}

// Undoes the encoding, so that the test can compare text as well as octets. Decoding never
// lengthens its input, so a buffer of the input's size is enough.
QByteArray decodedQuotedPrintable(const QByteArray& encoded) {
    QByteArray decoded(encoded.size() + 16, Qt::Uninitialized);
    int state = 0;
    guint32 save = 0;
    const size_t length = g_mime_encoding_quoted_decode_step(
        reinterpret_cast<const unsigned char*>(encoded.constData()), static_cast<size_t>(encoded.size()),
        reinterpret_cast<unsigned char*>(decoded.data()), &state, &save);
    decoded.truncate(static_cast<qsizetype>(length));
    return decoded;
}

// Drains the message the way a sender would, asking for at most one size throughout, and joins
// what comes. A message can be drained once: afterwards it stands at its end.
QByteArray allPieces(OutgoingMessage& message, qsizetype size) {
    QByteArray body;
    // The guard ends the loop if nextPiece() stops making progress, so that such a fault fails the
    // test instead of hanging it.
    for (int guard = 0; !message.atEnd() && guard < 10000000; ++guard) {
        const std::string_view piece = message.nextPiece(size);
        body.append(piece.data(), static_cast<qsizetype>(piece.size()));
    }
    // Both count the text with CR LF line ends before any transfer encoding, not the octets handed
    // out. "Grüße" counts 7 here, though quoted-printable makes it 15: three plain letters and
    // four octets of three characters each.
    EXPECT_EQ(message.bodyTaken(), message.bodySize());
    return body;
}

class OutgoingMessageTest : public ::testing::Test {
protected:
    // GMime has to be initialised before its parser is used; once for the suite is enough.
    static void SetUpTestSuite() { g_mime_init(); }

    // Google Test builds a new fixture for each test, so headers added in one test do not reach
    // the next.
    MailHeaders headers;
    // A fixed time handed to each build, so that the heads do not depend on when the tests run.
    const QDateTime now = QDateTime(QDate(2026, 12, 22), QTime(17, 30), Qt::UTC);
};

} // namespace

// Builds each text twice, from a QString and from its UTF-8 octets, and drains both at five sizes.
// The two must agree on encoding, size and octets. The sizes run from a single octet, which splits
// every multi-octet character, to 131072, which is more than any of the texts holds.
TEST_F(OutgoingMessageTest, PiecesOfAnyLengthAddUpToTheWholeEncoding) {
    // Pieces that end inside a CR LF, inside a surrogate pair, and on a line longer than 76 octets
    // (where quoted-printable breaks it softly).
    const QString utf8Text = QString::fromUtf8("Grüße\r\naus Köln 😀\r\n") + QString(200, QLatin1Char('x')) +
                             QString::fromUtf8("\r\n=ende 😀 ") + QString(1000, QChar(0x00fc)) + QStringLiteral("\r\n");
    // A CR without its LF forces quoted-printable even where 8BITMIME is offered.
    const QString bareCr = QString::fromUtf8("Grüße\rKöln\r\n") + utf8Text;
    const struct {
        const char* name;
        QString text;
        bool eightBitMime;
        // The expected choice: pure ASCII goes as 7bit even when 8BITMIME is offered, other text
        // as 8bit when it is offered and as quoted-printable when it is not.
        BodyEncoding encoding;
    } cases[] = {
        {"UTF-8, 8BITMIME offered", QString::fromUtf8("Grüße\r\naus Köln 😀\r\n.dot\r\n"), true, BodyEncoding::EightBit},
        {"UTF-8, not offered", utf8Text, false, BodyEncoding::QuotedPrintable},
        {"a bare CR, offered", bareCr, true, BodyEncoding::QuotedPrintable},
        {"ASCII", QStringLiteral("Hello\r\n.dot\r\n"), true, BodyEncoding::SevenBit},
        {"lone LFs", QString::fromUtf8("Grüße\naus Köln\n"), true, BodyEncoding::EightBit},
    };
    for (const auto& c : cases) {
        for (const qsizetype size : {1, 2, 7, 76, 1 << 17}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(size));
            // Built anew for each size, because draining uses a message up.
            OutgoingMessage fromText = OutgoingMessage::build(headers, c.text, c.eightBitMime, now);
            OutgoingMessage fromBytes = OutgoingMessage::build(headers, c.text.toUtf8(), c.eightBitMime, now);
            ASSERT_EQ(fromText.encoding(), c.encoding);
            ASSERT_EQ(fromBytes.encoding(), c.encoding);
            // Its size on the wire, every line end a CR LF.
            EXPECT_EQ(fromText.bodySize(), c.text.toUtf8().replace("\r\n", "\n").replace("\n", "\r\n").size());
            EXPECT_EQ(fromBytes.bodySize(), fromText.bodySize());
            const QByteArray text = allPieces(fromText, size);
            EXPECT_EQ(allPieces(fromBytes, size), text);
            if (c.encoding == BodyEncoding::QuotedPrintable) {
                EXPECT_EQ(text, wholeQuotedPrintable(c.text.toUtf8()));
                // The decoded text has LF where the original had CR LF, so the original is folded
                // the same way; a bare CR has to survive.
                EXPECT_EQ(QString::fromUtf8(decodedQuotedPrintable(text)), QString(c.text).replace("\r\n", "\n"));
            } else {
                // Unencoded text comes out octet for octet. The leading dot of ".dot" is not
                // doubled at this stage, and lone LFs stay lone although bodySize() counts each as
                // CR LF: "Grüße\naus Köln\n" is 18 octets here and 20 in bodySize().
                EXPECT_EQ(text, c.text.toUtf8());
            }
        }
    }
}

// The caller's Content-Type stands as given while the text is ASCII. Once the text needs UTF-8,
// the line is replaced by one naming that charset, followed by the transfer encoding chosen.
TEST_F(OutgoingMessageTest, TheHeadSaysTheTransferEncoding) {
    headers.Add(QStringLiteral("Subject"), QStringLiteral("hi"));
    headers.Add(QStringLiteral("Content-Type"), QStringLiteral("TEXT/PLAIN charset=US-ASCII"));
    const struct {
        QString text;
        bool eightBitMime;
        const char* contentLines;
    } cases[] = {
        {QStringLiteral("plain"), true, "Content-Type: TEXT/PLAIN charset=US-ASCII\n"},
        {QString::fromUtf8("Grüße"), true,
         "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n"},
        {QString::fromUtf8("Grüße"), false,
         "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: quoted-printable\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + (c.eightBitMime ? " 8BITMIME" : ""));
        const OutgoingMessage message = OutgoingMessage::build(headers, c.text, c.eightBitMime, now);
        // Matching from the start of the head also fixes the order: the Subject first, then the
        // content lines directly after it.
        EXPECT_TRUE(message.head.startsWith(QByteArray("Subject: hi\n") + c.contentLines))
            << message.head.toStdString();
        // The empty line closes the head, so a body can be appended to it directly.
        EXPECT_TRUE(message.head.endsWith("MIME-Version: 1.0\n\n"));
    }
}

// A typed Subject is what its readers show: one that looks like an encoded word is encoded, so
// that it is not decoded; plain ASCII goes as typed.
TEST_F(OutgoingMessageTest, ASubjectReadsAsTypedEvenWhenItLooksLikeAnEncodedWord) {
    const struct {
        QString subject;
        bool asTyped; // the header line is "Subject: " and the subject itself
    } cases[] = {
        {QStringLiteral("Lunch at noon"), true},
        {QStringLiteral("=?utf-8?q?not_an_encoded_word?= literal"), false},
        {QStringLiteral("a =?iso-8859-1?b?R3L832U=?= and =?us-ascii?q?two?=  spaced"), false},
        {QString::fromUtf8("=?x?q?y?= Grüße aus Köln, ein sehr langer Betreff, der über mehrere Wörter geht ☕"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject.toStdString());
        MailHeaders subject;
        subject.Add(QStringLiteral("Subject"), c.subject);
        const OutgoingMessage message = OutgoingMessage::build(subject, QStringLiteral("Hi"), true, now);
        // The Subject may be the first line of the head, with no line end before it, or a later
        // one; both places are looked at.
        EXPECT_EQ(message.head.contains("\nSubject: " + c.subject.toUtf8() + "\n") ||
                      message.head.startsWith("Subject: " + c.subject.toUtf8() + "\n"),
                  c.asTyped)
            << message.head.toStdString();
        // The head alone is no complete message, so a short body is added for GMime to parse.
        const QByteArray whole = message.head + "Hi\n";
        GMimeStream* stream = g_mime_stream_mem_new_with_buffer(whole.constData(), static_cast<size_t>(whole.size()));
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        GMimeMessage* parsed = g_mime_parser_construct_message(parser, nullptr);
        ASSERT_NE(parsed, nullptr);
        // The round trip is the real check: a reader that decodes encoded words must arrive at the
        // typed text, down to the two spaces before "spaced".
        EXPECT_EQ(QString::fromUtf8(g_mime_message_get_subject(parsed)), c.subject);
        // 78 characters is the recommended limit for a header line without its line end. The long
        // German subject exceeds it once encoded, so it has to be folded.
        for (const QByteArray& line : message.head.split('\n'))
            EXPECT_LE(line.size(), 78) << line.toStdString();
        // The parser holds its own reference to the stream, so each of the three objects is
        // released separately.
        g_object_unref(parsed);
        g_object_unref(parser);
        g_object_unref(stream);
    }
}
