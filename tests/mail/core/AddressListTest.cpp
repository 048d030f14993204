/*
 * Checks how a line of recipients is split into names and addresses, and what makes the whole line
 * fail. A refused line gives no list and an error text, and one bad entry is enough to refuse the
 * rest.
 */
#include "AddressList.h"

#include <gtest/gtest.h>

using namespace zeptora::mail;

TEST(AddressList, TakesMailboxesAndNamesWithAnAddressInAngleBrackets) {
    std::string error;
    // Empty entries between commas are skipped, so five remain. The comma inside "Doe, J." does
    // not split, and the quotes come off a name but stay on a quoted local part.
    const auto list = parseAddressList(
        R"(a@b.example, Jörg Müller <j.m@x.example>,"Doe, J." <j@d.example> ,, <plain@e.example>, "q\"x"@f.example)",
        &error);
    ASSERT_TRUE(list) << error;
    ASSERT_EQ(list->size(), 5U);
    EXPECT_EQ((*list)[0].address, "a@b.example");
    EXPECT_EQ((*list)[0].name, "");
    EXPECT_EQ((*list)[1].address, "j.m@x.example");
    EXPECT_EQ((*list)[1].name, "Jörg Müller");
    EXPECT_EQ((*list)[2].address, "j@d.example");
    EXPECT_EQ((*list)[2].name, "Doe, J.");
    EXPECT_EQ((*list)[3].address, "plain@e.example");
    EXPECT_EQ((*list)[4].address, R"("q\"x"@f.example)");
}

TEST(AddressList, RefusesWhatIsNotAnAddress) {
    for (const char* text : {"", " , ", "nobody", "a@", "@b.example", "a@b..example", ".a@b.example", "a.@b.example",
                             "a b@c.example", "a@-b.example", "a@b_c.example", "Name <a@b.example", "Name <>",
                             "ü@b.example", "a@bü.example", "a@b.example, junk", "<a@b.example> trailing"}) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(parseAddressList(text, &error));
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    // The part before the @ may have 64 characters: 65 are refused, 64 pass.
    EXPECT_FALSE(parseAddressList(std::string(65, 'l') + "@b.example", &error));
    EXPECT_TRUE(parseAddressList(std::string(64, 'l') + "@b.example", &error));
    EXPECT_TRUE(parseAddressList("a@[127.0.0.1]", &error));
}

TEST(AddressList, RefusesLineBreaksAndNul) {
    // The length 13 is given because a plain literal would end at the NUL: 11 characters of
    // address, the NUL and the "x".
    for (const std::string& text : {std::string("a@b.example\r\nRCPT TO:<c@d.example>"), std::string("a@b.example\n"),
                                    std::string("a@b.example\r"), std::string("a@b.example\0x", 13)}) {
        EXPECT_TRUE(hasLineBreakOrNul(text));
        std::string error;
        EXPECT_FALSE(parseAddressList(text, &error));
        EXPECT_NE(error.find("line break"), std::string::npos);
    }
    EXPECT_FALSE(hasLineBreakOrNul("Subject\twith tab"));
}
