#include "MessageText.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zeptora::mail;

TEST(MessageText, ChoosesSevenBitEightBitOrQuotedPrintableForABody) {
    using namespace std::string_literals;
    const auto utf16 = [](const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); };
    const std::string u499 = [] {
        std::string text;
        for (int i = 0; i < 499; ++i)
            text += "ü";
        return text;
    }();
    const struct {
        std::string bytes;
        std::u16string text; // the same body as UTF-16
        BodyEncoding encoding;
    } cases[] = {
        {"", u"", BodyEncoding::SevenBit},
        {"Hello\r\n.dot\r\nend", u"Hello\r\n.dot\r\nend", BodyEncoding::SevenBit},
        {"lone LF\nis fine", u"lone LF\nis fine", BodyEncoding::SevenBit},
        {std::string(998, 'x') + "\r\n", utf16(std::string(998, 'x') + "\r\n"), BodyEncoding::SevenBit},
        {std::string(999, 'x'), utf16(std::string(999, 'x')), BodyEncoding::QuotedPrintable},
        {"Grüße\r\n日本 😀", u"Grüße\r\n日本 😀", BodyEncoding::EightBit},
        // 998 octets of UTF-8 fill a line; one more does not fit.
        {u499 + "\r\n", std::u16string(499, u'ü') + u"\r\n", BodyEncoding::EightBit},
        {u499 + "x", std::u16string(499, u'ü') + u"x", BodyEncoding::QuotedPrintable},
        // The 998th octet the last of a character: it fits; the 999th inside one: it does not.
        {std::string(996, 'x') + "ü\r\n", utf16(std::string(996, 'x')) + u"ü\r\n", BodyEncoding::EightBit},
        {std::string(997, 'x') + "ü\r\n", utf16(std::string(997, 'x')) + u"ü\r\n", BodyEncoding::QuotedPrintable},
        {std::string(996, 'x') + "€", utf16(std::string(996, 'x')) + u"€", BodyEncoding::QuotedPrintable},
        {std::string(995, 'x') + "😀\r\n", utf16(std::string(995, 'x')) + u"😀\r\n", BodyEncoding::QuotedPrintable},
        {std::string(994, 'x') + "😀\r\n", utf16(std::string(994, 'x')) + u"😀\r\n", BodyEncoding::EightBit},
        {"Grüße\0"s, u"Grüße\0"s, BodyEncoding::QuotedPrintable},
        {"Grüße\rbare CR", u"Grüße\rbare CR", BodyEncoding::QuotedPrintable},
        {"ends in CR\r", u"ends in CR\r", BodyEncoding::QuotedPrintable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 20));
        EXPECT_EQ(bodyEncoding(std::string_view(c.bytes)), c.encoding);
        EXPECT_EQ(bodyEncoding(std::u16string_view(c.text)), c.encoding);
        EXPECT_EQ(wireLength(std::u16string_view(c.text)), wireLength(std::string_view(c.bytes)));
        // Fed in pieces that end between characters (a CR LF may be cut): the same answers.
        for (const std::size_t size : {1U, 2U, 3U, 5U}) {
            BodyScan bytes;
            for (std::size_t at = 0; at < c.bytes.size();) {
                std::size_t end = std::min(c.bytes.size(), at + size);
                while (end < c.bytes.size() && (static_cast<unsigned char>(c.bytes[end]) & 0xc0) == 0x80)
                    ++end;
                bytes.feed(std::string_view(c.bytes).substr(at, end - at));
                at = end;
            }
            BodyScan text;
            for (std::size_t at = 0; at < c.text.size();) {
                std::size_t end = std::min(c.text.size(), at + size);
                if (end < c.text.size() && c.text[end - 1] >= 0xd800 && c.text[end - 1] <= 0xdbff)
                    ++end;
                text.feed(std::u16string_view(c.text).substr(at, end - at));
                at = end;
            }
            EXPECT_EQ(bytes.encoding(), c.encoding) << "pieces of " << size;
            EXPECT_EQ(text.encoding(), c.encoding) << "pieces of " << size;
            EXPECT_EQ(bytes.wireLength(), wireLength(std::string_view(c.bytes)));
            EXPECT_EQ(text.wireLength(), wireLength(std::string_view(c.bytes)));
        }
    }
    // A lone LF counts as the CR LF it goes as.
    EXPECT_EQ(wireLength(std::string_view("a\nb\r\nc\rü")), 10U);
    EXPECT_EQ(wireLength(std::u16string_view(u"a\nb\r\nc\rü😀")), 14U);
    // Bytes that are not UTF-8 (Latin-1, a stray or overlong byte, a cut sequence, a surrogate) and
    // text with a lone surrogate cannot go 8bit.
    for (const std::string& bytes : {"Gr\xfc\xdf"s, "\x80"s, "\xc0\xaf"s, "cut \xe6\x97"s, "\xed\xa0\x80"s}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(bodyEncoding(std::string_view(bytes)), BodyEncoding::QuotedPrintable);
    }
    EXPECT_EQ(bodyEncoding(std::u16string_view(u"lone \xd800 surrogate")), BodyEncoding::QuotedPrintable);
    EXPECT_TRUE(isPlainAscii("Subject: hi"));
    EXPECT_FALSE(isPlainAscii("Grüße"));
}

// Runs of printable ASCII are looked at several units at a time: whatever ends one is found where
// it stands, at every place in a word, in bytes and in UTF-16 alike.
TEST(MessageText, ARunOfPrintableAsciiEndsWhereItsEndStands) {
    // A stop with an LF starts a new line, which the 998 characters after it just fill. 0x1F
    // starts none, so even with nothing before it the line has 999 octets. Both bytes of U+2020
    // are 0x20, a printable character if looked at alone.
    const struct {
        std::u16string stop;
        BodyEncoding encoding; // of a line of 998 octets after it
        std::size_t wire;      // the stop's octets on the wire
    } stops[] = {
        {u"\n", BodyEncoding::SevenBit, 2},
        {u"\r\n", BodyEncoding::SevenBit, 2},
        {u"\x1f", BodyEncoding::QuotedPrintable, 1}, // no line end: the line is too long
        {u"\x7f\n", BodyEncoding::SevenBit, 3},
        {u"\u00fc\n", BodyEncoding::EightBit, 4},
        {u"\u0100\n", BodyEncoding::EightBit, 4},
        {u"\u2020\n", BodyEncoding::EightBit, 5},
        {std::u16string(1, u'\0') + u"\n", BodyEncoding::QuotedPrintable, 3},
        {u"\r", BodyEncoding::QuotedPrintable, 1},
    };
    for (const auto& stop : stops) {
        // From 0 to 17 characters in front put the stop at every offset of an 8 or 16 byte word
        // and just beyond it.
        for (std::size_t before = 0; before <= 17; ++before) {
            const std::u16string text = std::u16string(before, u'x') + stop.stop + std::u16string(998, u'y');
            std::string bytes;
            // Encodes by hand, up to three bytes a unit: U+00FC becomes C3 BC, U+2020 becomes E2
            // 80 A0. Surrogate pairs are not handled, so no stop may contain one.
            for (const char16_t unit : text) {
                if (unit < 0x80) {
                    bytes += static_cast<char>(unit);
                } else if (unit < 0x800) {
                    bytes += static_cast<char>(0xc0 | (unit >> 6));
                    bytes += static_cast<char>(0x80 | (unit & 0x3f));
                } else {
                    bytes += static_cast<char>(0xe0 | (unit >> 12));
                    bytes += static_cast<char>(0x80 | ((unit >> 6) & 0x3f));
                    bytes += static_cast<char>(0x80 | (unit & 0x3f));
                }
            }
            SCOPED_TRACE(static_cast<int>(stop.stop[0]));
            SCOPED_TRACE(before);
            EXPECT_EQ(bodyEncoding(std::string_view(bytes)), stop.encoding);
            EXPECT_EQ(bodyEncoding(std::u16string_view(text)), stop.encoding);
            // The x's and y's count one octet each; only the stop can differ, as its LF goes out
            // as CR LF.
            EXPECT_EQ(wireLength(std::string_view(bytes)), before + stop.wire + 998);
            EXPECT_EQ(wireLength(std::u16string_view(text)), before + stop.wire + 998);
        }
    }
}

TEST(MessageText, MakesAValidMessageIdThatKeepsTheText) {
    // Characters that may not stand in an id become one underscore each, counted by character and
    // not by byte: "üß" gives two. A dot stays only between other characters, so the second of two
    // dots and a dot at the end of either part are replaced. A missing host becomes localhost, and
    // an empty left part a single underscore.
    const struct {
        const char* text;
        const char* id;
    } cases[] = {
        {"Zeptora Mail_12/22/26 5:30:00 PM_me@example.org", "<Zeptora_Mail_12/22/26_5_30_00_PM_me@example.org>"},
        {"Zeptora Mail_12/22/26 17:30:00_", "<Zeptora_Mail_12/22/26_17_30_00_@localhost>"},
        {"a..b.@c.d.", "<a._b_@c.d_>"},
        {"Grüße<>@host name", "<Gr__e__@host_name>"},
        {"x@", "<x@localhost>"},
        {"", "<_@localhost>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(messageIdFrom(c.text), c.id);
    }
    // The second argument goes before the @ after a dot, and is cleaned in the same way: "a b"
    // becomes "a_b".
    EXPECT_EQ(messageIdFrom("Zeptora Mail_12/22/26 5:30:00 PM_me@example.org", "0f3a"),
              "<Zeptora_Mail_12/22/26_5_30_00_PM_me.0f3a@example.org>");
    EXPECT_EQ(messageIdFrom("x", "a b"), "<x.a_b@localhost>");
}
