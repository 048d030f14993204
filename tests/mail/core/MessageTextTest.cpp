#include "MessageText.h"

#include <gtest/gtest.h>

using namespace zeptora::mail;

TEST(MessageText, OnlyPlainShortAsciiLinesTravelAsWritten) {
    const struct {
        std::string body;
        bool asWritten;
    } cases[] = {
        {"", true},
        {"Hello\r\n.dot\r\nend", true},
        {"lone LF\nis fine", true},
        {std::string(998, 'x') + "\r\n", true},
        {std::string(999, 'x'), false},
        {"Grüße", false},
        {std::string("nul\0", 4), false},
        {"bare\rCR", false},
        {"ends in CR\r", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 20));
        EXPECT_EQ(travelsAsWritten(std::string_view(c.body)), c.asWritten);
        const std::u16string wide(c.body.begin(), c.body.end()); // bytes as characters: the same answer
        EXPECT_EQ(travelsAsWritten(std::u16string_view(wide)), c.asWritten);
    }
    EXPECT_TRUE(isPlainAscii("Subject: hi"));
    EXPECT_FALSE(isPlainAscii("Grüße"));
}

TEST(MessageText, MakesAValidMessageIdThatKeepsTheText) {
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
    EXPECT_EQ(messageIdFrom("Zeptora Mail_12/22/26 5:30:00 PM_me@example.org", "0f3a"),
              "<Zeptora_Mail_12/22/26_5_30_00_PM_me.0f3a@example.org>");
    EXPECT_EQ(messageIdFrom("x", "a b"), "<x.a_b@localhost>");
}
