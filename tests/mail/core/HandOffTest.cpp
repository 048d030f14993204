#include "HandOff.h"

#include <gtest/gtest.h>

using namespace zeptora::mail;

TEST(HandOff, SplitsAtTheFirstCommaOrDropsTheLastCharacter) {
    const struct {
        const char* argument;
        HandOff split;
    } cases[] = {
        {"bob@example.org,note3.txt", {"bob@example.org", "note3.txt"}},
        {"bob@example.org,odd,name.txt", {"bob@example.org", "odd,name.txt"}},
        {",note3.txt", {"", "note3.txt"}},
        {"bob@example.org,", {"bob@example.org", ""}},
        {"note3.txt", {"", "note3.tx"}},
        {"x", {"", ""}},
        {"", {"", ""}},
        {"not\xC3\xA9", {"", "not"}}, // the last character is a whole UTF-8 sequence
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(splitHandOff(c.argument), c.split);
    }
}

TEST(HandOff, SendHasANoteWhenTheNameIsGreaterThanABlank) {
    const struct {
        std::string name;
        bool note;
    } cases[] = {
        {"", false},         {" ", false},         {"\t", false}, {"\x01note", false},
        {"note1.txt", true}, {"  note.txt", true}, {"!", true},   {"\xC3\xA4.txt", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(namesNote(c.name), c.note);
    }
}
