/*
 * Feeds SmtpReplyReader one line at a time, without line ends, and checks the reply it puts
 * together. feed() gives nothing while a reply goes on and also when a line is refused; inReply()
 * and failed() tell the two apart.
 */
#include "SmtpReplyReader.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zeptora::mail;

TEST(SmtpReplyReader, PutsMultiLineRepliesTogether) {
    SmtpReplyReader reader;
    EXPECT_FALSE(reader.feed("250-mail.example.org hello"));
    EXPECT_TRUE(reader.inReply());
    EXPECT_FALSE(reader.feed("250-STARTTLS"));
    const auto reply = reader.feed("250 AUTH PLAIN LOGIN");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 250);
    EXPECT_EQ(reply->lines, (std::vector<std::string>{"mail.example.org hello", "STARTTLS", "AUTH PLAIN LOGIN"}));
    EXPECT_EQ(reply->text(), "250 mail.example.org hello\n250 STARTTLS\n250 AUTH PLAIN LOGIN");
    EXPECT_FALSE(reader.inReply());

    // The same reader takes the next reply without reset(). A code alone is a whole reply, and its
    // text has no blank after it.
    const auto bare = reader.feed("354");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->code, 354);
    EXPECT_EQ(bare->text(), "354");
    EXPECT_TRUE(bare->positive());
}

TEST(SmtpReplyReader, RefusesWhatIsNotAReply) {
    const struct {
        std::vector<std::string> lines;
        const char* why;
    } cases[] = {
        {{"hello"}, "not a reply line"},
        {{"25"}, "not a reply line"},
        {{"250x ok"}, "not a reply line"},
        {{"650 ok"}, "not a reply line"},
        {{"250-one", "251 two"}, "code changes"},
        {{std::string(3000, '2')}, "longer than"},
        {std::vector<std::string>(SmtpReplyReader::maxLines + 1, "250-more"), "more than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        SmtpReplyReader reader;
        for (const std::string& line : c.lines)
            EXPECT_FALSE(reader.feed(line));
        // Asked only after the last line, since a changed code or one line too many shows up late.
        // The 3000 digits must be reported by their length, not by their form.
        EXPECT_TRUE(reader.failed());
        EXPECT_NE(reader.error().find(c.why), std::string::npos) << reader.error();
        // A failed reader is usable again after reset().
        reader.reset();
        EXPECT_TRUE(reader.feed("250 ok"));
    }
}

TEST(SmtpReplyReader, KeepsControlCharactersOutOfTheText) {
    SmtpReplyReader reader;
    // The length is given because the text holds a NUL, where a plain literal would end. Each
    // control character becomes one "?", and the printable "[31m" stays.
    const auto reply = reader.feed(std::string("550 bad\x1b[31m\0text", 17));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->lines.front(), "bad?[31m?text");
}
