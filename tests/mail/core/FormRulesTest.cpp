/*
 * Checks the rules behind the mail forms as plain functions, without any window: which buttons are
 * enabled, what a click means, how headers and captions are put together, where controls go on a
 * resize. Most take values and return a result; LineEndFolder is the exception, as it carries a CR
 * from one block to the next and has to be reset between messages.
 */
#include "FormRules.h"

#include <gtest/gtest.h>

using namespace zeptora::mail;

TEST(FormRules, ConnectButtonsNeedEveryField) {
    EXPECT_TRUE(smtpConnectEnabled("h", "a"));
    EXPECT_FALSE(smtpConnectEnabled("", "a"));
    EXPECT_FALSE(smtpConnectEnabled("h", ""));
    EXPECT_TRUE(popConnectEnabled("h", "u", "p"));
    EXPECT_FALSE(popConnectEnabled("", "u", "p"));
    EXPECT_FALSE(popConnectEnabled("h", "", "p"));
    EXPECT_FALSE(popConnectEnabled("h", "u", ""));
}

TEST(FormRules, ConnectClicks) {
    // The states are given as numbers and cast, so the numeric values of ConnectionState matter
    // here: renumbering them breaks the table.
    const struct {
        int state;
        ConnectClick click;
    } cases[] = {
        {4, ConnectClick::Quit},      {5, ConnectClick::Quit},      {6, ConnectClick::Connect},
        {1, ConnectClick::Reconnect}, {2, ConnectClick::Reconnect}, {3, ConnectClick::Reconnect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(connectClick(ConnectionState{c.state}), c.click);
    }
    EXPECT_TRUE(canRetrieve(ConnectionState::Connected, PopState::Authorized));
    EXPECT_FALSE(canRetrieve(ConnectionState::Connected, PopState::AwaitingAuthorization));
    EXPECT_FALSE(canRetrieve(ConnectionState::Disconnected, PopState::Authorized));
}

TEST(FormRules, RecipientsAndHeaderTexts) {
    // With no CC the separator is left out too, so no empty entry follows the first address.
    EXPECT_EQ(recipientList("a@x", ""), "a@x");
    EXPECT_EQ(recipientList("a@x", "b@y, c@z"), "a@x, b@y, c@z");
    EXPECT_EQ(messageIdText("Zeptora Mail", "12/22/26 5:20:17 PM", "me@x"), "Zeptora Mail_12/22/26 5:20:17 PM_me@x");
    EXPECT_EQ(attachedCaption(AttachCaption, "/home/u/a.txt"), "&Attach Text File: /home/u/a.txt");
}

TEST(FormRules, ResizeKeepsTenPixelsOfMargin) {
    // Width less control less margin: 418 - 69 - 10 = 339. That button position then bounds the
    // edit field: 339 - 56 - 10 = 273.
    EXPECT_EQ(buttonLeft(418, 69), 339);
    EXPECT_EQ(editWidth(339, 56), 273);
    EXPECT_EQ(buttonLeft(600, 69), 521);
}

TEST(FormRules, TheSendPagesHeadersInTheirOrder) {
    // Vectors compare element by element, so the order counts. An empty CC is still listed, and
    // the Message-Id joins title, date and sender with underscores.
    const std::vector<HeaderField> expected{
        {"To", "a@x"},
        {"From", "me@x"},
        {"CC", ""},
        {"Subject", "Lunch"},
        {"Message-Id", "Zeptora Mail_12/22/26 5:20:17 PM_me@x"},
        {"Content-Type", "TEXT/PLAIN; charset=US-ASCII"},
    };
    EXPECT_EQ(composeHeaders({.to = "a@x",
                              .from = "me@x",
                              .cc = "",
                              .subject = "Lunch",
                              .title = "Zeptora Mail",
                              .dateTime = "12/22/26 5:20:17 PM"}),
              expected);
}

TEST(FormRules, HeaderLinesOfTheReadingPage) {
    const std::vector<HeaderField> two{{"From", "a@x"}, {"Subject", "Hi"}};
    EXPECT_EQ(headerLinesText(two, false), "From: a@x\nSubject: Hi\n\n");
    EXPECT_EQ(headerLinesText(two, true), "\nFrom: a@x\nSubject: Hi\n\n") << "a line of their own";
    // Without headers there is no text, not even the leading line break the flag asks for.
    EXPECT_EQ(headerLinesText({}, true), "");
}

TEST(FormRules, LineEndsFoldedAcrossBlocks) {
    const struct {
        std::vector<std::string> blocks;
        std::string shown;
    } cases[] = {
        {{"a\r\nb\rc\nd"}, "a\nb\nc\nd"},
        {{"a\r", "\nb"}, "a\nb"}, // CR LF split between blocks: one break
        {{"a\r", "b"}, "a\nb"},   // a lone CR at a block's end
        {{"a\r", "\r\nb"}, "a\n\nb"},
        {{"a\r\n\r\n", "b"}, "a\n\nb"},
        {{"x\r\r\ny\rz\r\n", "no CR here", "\r"}, "x\n\ny\nz\nno CR here"}, // each stretch moved to its place
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // One folder serves all blocks of a case. A CR at a block's end is held back until the
        // next block shows whether an LF belongs to it; in the last case nothing follows, so it is
        // never shown.
        LineEndFolder folder;
        std::string shown;
        for (const std::string& block : c.blocks)
            shown += folder.fold(block);
        EXPECT_EQ(shown, c.shown);
    }
    LineEndFolder folder;
    // The CR is now held; without the reset it would come out as a line break before "b".
    EXPECT_EQ(folder.fold("a\r"), "a");
    folder.reset();
    EXPECT_EQ(folder.fold("b"), "b") << "a new message holds no CR of the last";
}

TEST(FormRules, ANoteGoesAsReadUnlessTheEditBoxShowsItOtherwise) {
    // The false rows hold a CR without its LF, U+2028, U+2029, U+FDD0, U+FDD1 or a leading byte
    // order mark. The true rows with E2 and EF share first bytes with these, so the whole sequence
    // must be compared, and a sequence cut short must not be read past its end. Some literals are
    // split because a hex escape would swallow a following "b" or "e".
    const struct {
        const char* name;
        std::string_view note;
        bool asRead;
    } cases[] = {
        {"CR LF", "one\r\ntwo\r\n", true},
        {"lone LF", "one\ntwo", true},
        {"no final line end", "one\r\ntwo", true},
        {"empty", "", true},
        {"UTF-8, NBSP, en dash, other E2 and EF sequences",
         "Gr\xc3\xbc\xc3\x9f"
         "e\xc2\xa0\xe2\x80\x93 \xef\xbf\xbd",
         true},
        {"a NUL", std::string_view("a\0b", 3), true},
        {"a byte order mark not at the start", "a\xef\xbb\xbf", true},
        {"lone CR", "one\rtwo", false},
        {"CR at the end", "one\r", false},
        {"CR CR LF", "one\r\r\n", false},
        {"U+2028", "one\xe2\x80\xa8two", false},
        {"U+2029", "one\xe2\x80\xa9", false},
        {"U+FDD0", "\xef\xb7\x90", false},
        {"U+FDD1",
         "a\xef\xb7\x91"
         "b",
         false},
        {"a byte order mark at the start",
         "\xef\xbb\xbf"
         "one",
         false},
        {"an E2 cut short at the end", "one\xe2\x80", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(noteGoesAsRead(c.note), c.asRead);
    }
}
