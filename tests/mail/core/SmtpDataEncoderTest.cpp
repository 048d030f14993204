/*
 * Checks how a message becomes the octets sent after SMTP's DATA command: line ends turned into CR
 * LF, a leading dot doubled, long lines broken at 998 octets, and the closing dot line. The tests
 * run through one helper that feeds a new encoder in pieces and then finishes it. The expected
 * wire text is the same for each piece size, so what the encoder remembers between calls is tested
 * along with its output.
 */
#include "SmtpDataEncoder.h"

#include <gtest/gtest.h>

using namespace zeptora::mail;

namespace {

// The pieces share one encoder and add to one string. A pieceSize of 0 would loop forever on a
// message that is not empty.
std::string encodeInPieces(std::string_view message, std::size_t pieceSize) {
    SmtpDataEncoder encoder;
    std::string wire;
    for (std::size_t i = 0; i < message.size(); i += pieceSize)
        encoder.encode(message.substr(i, pieceSize), wire);
    encoder.finish(wire);
    return wire;
}

} // namespace

TEST(SmtpDataEncoder, WritesCrLfLinesDotStuffedAndEndsWithTheFinalDot) {
    const struct {
        const char* name;
        std::string message;
        std::string wire;
    } cases[] = {
        {"empty", "", ".\r\n"},
        {"one line without its end", "hello", "hello\r\n.\r\n"},
        {"CR LF kept", "a\r\nb\r\n", "a\r\nb\r\n.\r\n"},
        {"lone LF", "a\nb\n", "a\r\nb\r\n.\r\n"},
        {"lone CR", "a\rb", "a\r\nb\r\n.\r\n"},
        {"CR CR LF", "a\r\r\nb", "a\r\n\r\nb\r\n.\r\n"},
        {"empty lines", "\n\n", "\r\n\r\n.\r\n"},
        {"leading dots", ".\n..x\n.", "..\r\n...x\r\n..\r\n.\r\n"},
        {"a dot inside", "a.\n x.", "a.\r\n x.\r\n.\r\n"},
        // Lines that go as they stand, then each kind that does not.
        {"CR LF lines, then a leading dot", "a\r\n\r\nb\r\n.c\r\nd\r\n", "a\r\n\r\nb\r\n..c\r\nd\r\n.\r\n"},
        {"CR LF lines, then a lone CR inside one", "a\r\nb\rc\r\nd\r\n", "a\r\nb\r\nc\r\nd\r\n.\r\n"},
        {"CR LF lines, then a lone LF", "a\r\nb\n\r\nc", "a\r\nb\r\n\r\nc\r\n.\r\n"},
        {"a line of 998 octets", std::string(998, 'x') + "\r\ny\r\n", std::string(998, 'x') + "\r\ny\r\n.\r\n"},
        {"a line of 999 octets", std::string(999, 'x') + "\r\ny\r\n", std::string(998, 'x') + "\r\nx\r\ny\r\n.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With 1, each CR LF is split between calls. With 1000, a line of 998 octets ends exactly
        // with its piece, while one of 999 leaves its LF for the next.
        for (std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(1000), std::size_t(4096)}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(encodeInPieces(c.message, piece), c.wire);
        }
    }
}

TEST(SmtpDataEncoder, BreaksLinesThatAreTooLongForTheWire) {
    const std::string longLine(2500, 'x');
    const std::string wire = encodeInPieces(longLine, 7);
    EXPECT_EQ(wire,
              std::string(998, 'x') + "\r\n" + std::string(998, 'x') + "\r\n" + std::string(504, 'x') + "\r\n.\r\n");

    // The doubled dot counts: a stuffed line is also at most 998 octets.
    const std::string wireDot = encodeInPieces("." + std::string(1000, 'y'), 3);
    // The 1001 octets grow to 1002 by the doubled dot: 2 + 996 fill the first line, and 1000 - 996
    // = 4 are left.
    EXPECT_EQ(wireDot, ".." + std::string(996, 'y') + "\r\n" + std::string(4, 'y') + "\r\n.\r\n");
}

// A break that would fall inside a UTF-8 character comes before it: both lines stay UTF-8.
TEST(SmtpDataEncoder, BreaksALongLineBetweenUtf8Characters) {
    // After 997 octets ü would end at 999, so it moves down whole; after 996 it ends at 998 and
    // stays.
    const struct {
        std::string line;
        std::string wire;
    } cases[] = {
        {std::string(997, 'x') + "ü", std::string(997, 'x') + "\r\nü\r\n.\r\n"},
        {std::string(996, 'x') + "€", std::string(996, 'x') + "\r\n€\r\n.\r\n"},
        {std::string(997, 'x') + "€", std::string(997, 'x') + "\r\n€\r\n.\r\n"},
        {std::string(995, 'x') + "😀", std::string(995, 'x') + "\r\n😀\r\n.\r\n"},
        {std::string(996, 'x') + "üü", std::string(996, 'x') + "ü\r\nü\r\n.\r\n"},
        {"." + std::string(996, 'x') + "ü", ".." + std::string(996, 'x') + "\r\nü\r\n.\r\n"},
        // Not UTF-8: bytes as they come, cut where the line is full.
        {std::string(998, 'x') + "\x80\x80", std::string(998, 'x') + "\r\n\x80\x80\r\n.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(c.line.size() - 6));
        for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(4096)}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(encodeInPieces(c.line, piece), c.wire);
        }
    }
}
