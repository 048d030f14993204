/*
 * Checks the repair of UTF-8 text that arrives in blocks: bad bytes become U+FFFD, a character
 * split between blocks comes out whole, and a byte order mark at the start is dropped. A table
 * gives exact results for chosen bytes, then random bytes are compared with Qt's decoder and with
 * the same bytes cut at random places. The object keeps its state from block to block until
 * reset() begins a new text.
 */
#include "Utf8Blocks.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace zeptora::mail;

namespace {

// Each block is copied because mend() changes it in place. Nothing is flushed at the end, so a
// character still unfinished is missing from the result.
std::string mended(Utf8Blocks& text, const std::vector<std::string>& blocks) {
    std::string shown;
    for (std::string block : blocks) {
        text.mend(block);
        shown += block;
    }
    return shown;
}

std::string mended(const std::vector<std::string>& blocks) {
    Utf8Blocks text;
    return mended(text, blocks);
}

// What the window showed of the same bytes when Qt's decoder read them.
std::string decodedByQt(const std::string& bytes) {
    // The decoder also keeps an unfinished character back and drops an opening byte order mark, so
    // the two results can be compared directly.
    QStringDecoder decoder(QStringDecoder::Utf8);
    return QString(decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())))).toStdString();
}

} // namespace

TEST(Utf8Blocks, BadBytesBecomeReplacementsAndSplitCharactersGoOutWhole) {
    const std::string r = "\xef\xbf\xbd"; // U+FFFD
    // Some literals are split because a hex escape takes in every hex digit after it: "\x9fe"
    // would be read as one escape.
    const struct {
        const char* name;
        std::vector<std::string> blocks;
        std::string shown;
    } cases[] = {
        {"valid text",
         {"Gr\xc3\xbc\xc3\x9f"
          "e \xe2\x82\xac \xf0\x9f\x98\x80\n"},
         "Gr\xc3\xbc\xc3\x9f"
         "e \xe2\x82\xac \xf0\x9f\x98\x80\n"},
        {"a noncharacter is a character", {"\xef\xbf\xbe"}, "\xef\xbf\xbe"},
        {"a lone continuation byte",
         {"a\x80"
          "b"},
         "a" + r + "b"},
        {"a byte no character starts with", {"\xff\xf5\xc0"}, r + r + r},
        {"overlong, each byte", {"\xc0\x80\xe0\x9f\x80"}, r + r + r + r + r},
        {"a surrogate, each byte", {"\xed\xa0\x80"}, r + r + r},
        {"above U+10FFFF", {"\xf4\x90\x80\x80"}, r + r + r + r},
        {"a character cut short, then the rest read again",
         {"\xe2\x82"
          "A\xf0\x9f\x98"
          "B"},
         r + r + "A" + r + r + r + "B"},
        {"a character in two blocks",
         {"a\xe2\x82", "\xac"
                       "b"},
         "a\xe2\x82\xac"
         "b"},
        {"a character in four blocks", {"\xf0", "\x9f", "\x98", "\x80"}, "\xf0\x9f\x98\x80"},
        {"a started character that a block ends", {"\xe2", "A"}, r + "A"},
        {"unfinished at the end: not shown", {"a\xe2\x82"}, "a"},
        {"a byte order mark at the start", {"\xef\xbb\xbfx"}, "x"},
        {"a byte order mark after empty blocks", {"", "\xef\xbb\xbfx"}, "x"},
        {"a byte order mark in two blocks", {"\xef\xbb", "\xbfx"}, "x"},
        {"a byte order mark later stays", {"x", "\xef\xbb\xbfy"}, "x\xef\xbb\xbfy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mended(c.blocks), c.shown);
    }
    Utf8Blocks text;
    // The \xe2 is left waiting in the object, so the reset below has something to discard.
    EXPECT_EQ(mended(text, {"\xef\xbb\xbf"
                            "a\xe2"}),
              "a");
    text.reset();
    EXPECT_EQ(mended(text, {"\x82\xac", "\xef\xbb\xbf"
                                        "b"}),
              r + r +
                  "\xef\xbb\xbf"
                  "b")
        << "a new text holds nothing of the last, and drops its own byte order mark only";
    // Without a reset this is still the same text, so the mark is kept.
    EXPECT_EQ(mended(text, {"\xef\xbb\xbf"
                            "c"}),
              "\xef\xbb\xbf"
              "c");
    text.reset();
    EXPECT_EQ(mended(text, {"\xef\xbb\xbf"
                            "d"}),
              "d");
}

// Any bytes in one block read as Qt's decoder reads them; in blocks cut anywhere, as the whole.
TEST(Utf8Blocks, ReadsAsQtAndCutsMakeNoDifference) {
    // Lead, continuation and limit bytes, picked so that short random strings often hold whole
    // characters, marks, surrogates and overlong forms.
    const std::string alphabet =
        "a\n\x80\xbf\xc0\xc2\xc3\xa9\xe0\xe2\x82\xac\xed\xa0\xef\xbb\xbf\xf0\x9f\x98\xf4\x8f\x90\xf5\xff";
    // A fixed seed repeats the same rounds on each run with the same standard library.
    std::mt19937 random(28);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(std::uniform_int_distribution<std::size_t>(0, 12)(random), ' ');
        for (char& c : bytes)
            c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
        const std::string whole = mended({bytes});
        ASSERT_EQ(whole, decodedByQt(bytes)) << testing::PrintToString(bytes);
        std::vector<std::string> blocks;
        for (std::size_t at = 0; at < bytes.size();) {
            // A length of 0 is allowed and gives an empty block, which must change nothing.
            const std::size_t length = std::uniform_int_distribution<std::size_t>(0, bytes.size() - at)(random);
            blocks.push_back(bytes.substr(at, length));
            at += length;
        }
        ASSERT_EQ(mended(blocks), whole) << testing::PrintToString(blocks);
    }
}
