/*
 * Checks the string that carries recipients and a note's file name in one argument.
 * handOffArgument joins the two with a comma, and splitHandOff must give back the same pair, even
 * where either part is empty.
 */
#include "HandOffArgument.h"

#include <gtest/gtest.h>

using namespace zeptora;

TEST(HandOffArgument, WhatTheSchedulerBuildsTheMailWindowSplitsBack) {
    const struct {
        const char* recipients;
        const char* noteName;
    } cases[] = {
        {"ann@example.org", "Note0001.txt"},
        {"ann@example.org, bob@example.org", "Note0001.txt"},
        {"ann@example.org,bob@example.org,carl@example.org", "6191730.txt"},
        {"\"Smith, Ann\" <ann@example.org>, bob@example.org", "n.txt"},
        {"", "Note0001.txt"},
        {"ann@example.org", ""},
        {"", ""},
        {"ann@example.org 03-15-98", "\xC3\xA4nderung.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.recipients) + " | " + c.noteName);
        const std::string argument = handOffArgument(c.recipients, c.noteName);
        EXPECT_EQ(argument, std::string(c.recipients) + "," + c.noteName);
        EXPECT_EQ(splitHandOff(argument), (HandOff{c.recipients, c.noteName}));
    }
}

// Recipient lists may hold commas of their own, so the split is at the last one, which works as
// long as the note name has none. Without a comma the recipients come back empty and the name
// loses its last character: note3.txt gives note3.tx, and x gives nothing.
TEST(HandOffArgument, SplitsAtTheLastCommaOrDropsTheLastCharacter) {
    const struct {
        const char* argument;
        HandOff split;
    } cases[] = {
        {"bob@example.org,note3.txt", {"bob@example.org", "note3.txt"}},
        {"ann@example.org, bob@example.org,Note0001.txt", {"ann@example.org, bob@example.org", "Note0001.txt"}},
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
