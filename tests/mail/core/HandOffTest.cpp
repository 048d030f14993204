/*
 * Checks that a name counts as a note when it sorts after a single blank, with bytes above 0x7F
 * taken as large, not negative.
 */
#include "HandOff.h"

#include <gtest/gtest.h>

using namespace zeptora::mail;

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
