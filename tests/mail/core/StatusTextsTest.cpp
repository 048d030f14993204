/*
 * Checks the texts built for the status bar, the connect button and the error boxes from state
 * numbers, byte counts and error lists. The functions for states give an empty optional when a
 * state has no text of its own, which tells the caller to leave the shown text alone. The error
 * box functions always give a string, and the SMTP one differs from the other only for
 * ConnectFailed in the cases here.
 */
#include "StatusTexts.h"
#include "MailError.h"

#include <gtest/gtest.h>

using namespace zeptora::mail;

TEST(StatusTexts, ConnectionTextsPerState) {
    const struct {
        const char* server;
        int state;
        const char* text; // nullptr: unchanged
    } cases[] = {
        {"SMTP", 1, "Connecting to SMTP server: mx.test..."},
        {"SMTP", 2, "Resolving Host"},
        {"SMTP", 3, "Host Resolved"},
        {"SMTP", 4, "Connected to SMTP server: mx.test"},
        {"SMTP", 5, "Disconnecting from SMTP server: mx.test..."},
        {"SMTP", 6, "Disconnected from SMTP server: mx.test"},
        {"POP", 1, "Connecting to POP server: mx.test..."},
        {"POP", 4, "Connected to POP server: mx.test"},
        {"POP", 6, "Disconnected from POP server: mx.test"},
        {"SMTP", 0, nullptr},
        {"POP", 7, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.server) + " " + std::to_string(c.state));
        // The state is made from a plain int, so it can hold values without a meaning, such as 0
        // and 7; these must give no text.
        const auto text = connectionText(c.server, ConnectionState{c.state}, "mx.test");
        if (c.text)
            EXPECT_EQ(text, c.text);
        else
            EXPECT_FALSE(text);
    }
    EXPECT_EQ(connectCaption(ConnectionState::Connected), "Disconnect");
    EXPECT_EQ(connectCaption(ConnectionState::Disconnected), "Connect");
    // Just the two settled states, 4 and 6, change the caption. While connecting or disconnecting
    // the button keeps what it says.
    for (int state : {0, 1, 2, 3, 5, 7})
        EXPECT_FALSE(connectCaption(ConnectionState{state})) << state;
}

// State 3 needs a total above 0 for its percentage; with 0 it falls back to "Sending..." and
// divides nothing. The percentage is cut, not rounded: 2 of 3 is 66.67 and shows as 66. In state 5
// the failed flag decides between the two closing texts.
TEST(StatusTexts, SendingTextsPerTransferState) {
    const struct {
        int state;
        std::int64_t total;
        std::int64_t done;
        bool failed;
        const char* text;
    } cases[] = {
        {1, 0, 0, false, "Initiating document transfer"},
        {2, 0, 0, false, "Sending headers"},
        {3, 0, 0, false, "Sending..."},
        {3, 3, 2, false, "Sending data: 2 of 3 bytes (66%)"},
        {3, 20000000, 20000000, false, "Sending data: 20000000 of 20000000 bytes (100%)"},
        {5, 10, 10, false, "Mail sent to bob@test (10 bytes data)"},
        {5, 10, 10, true, "Transfer aborted"},
        {4, 1, 1, false, nullptr},
        {0, 1, 1, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        const auto text = sendingText(c.state, c.total, c.done, c.failed, "bob@test");
        if (c.text)
            EXPECT_EQ(text, c.text);
        else
            EXPECT_FALSE(text);
    }
}

// Unlike sending there is no total here, so state 3 shows only the bytes so far. State 4 has no
// text in either direction.
TEST(StatusTexts, RetrievingTextsPerTransferState) {
    EXPECT_EQ(retrievingText(1, 0, false), "Initiating document transfer");
    EXPECT_EQ(retrievingText(2, 0, false), "Retrieving headers");
    EXPECT_EQ(retrievingText(3, 512, false), "Retrieving data - 512 bytes");
    EXPECT_EQ(retrievingText(5, 1024, false), "Retrieval complete (1024 bytes data)");
    EXPECT_EQ(retrievingText(5, 1024, true), "Transfer aborted");
    EXPECT_FALSE(retrievingText(4, 0, false));
    EXPECT_EQ(authorizedText("tester", "pop.test"), "User tester authorized on server pop.test");
}

// Each entry of the list gets its own parentheses, and from the second on its own line. An empty
// list adds none. For ConnectFailed the SMTP box drops the number, puts a hint first and sets the
// reason after a colon, or leaves the colon out when there is no reason.
TEST(StatusTexts, ErrorBoxes) {
    const struct {
        const char* name;
        int number;
        std::vector<std::string> errors;
        const char* pop;
        const char* smtp;
    } cases[] = {
        {"no list", 1005, {}, "1005 - Refused", "1005 - Refused"},
        {"one entry",
         1005,
         {"550 no such user"},
         "1005 - Refused(550 no such user)",
         "1005 - Refused(550 no such user)"},
        {"two entries",
         1008,
         {"first", "second"},
         "1008 - Refused(first)\n(second)",
         "1008 - Refused(first)\n(second)"},
        {"no connection",
         ConnectFailed,
         {"Connection refused"},
         "1003 - Refused(Connection refused)",
         "Could not establish a connection: Check for dial-up errors.\nRefused: Connection refused"},
        {"no connection, no reason",
         ConnectFailed,
         {},
         "1003 - Refused",
         "Could not establish a connection: Check for dial-up errors.\nRefused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorBoxText(c.number, "Refused", c.errors), c.pop);
        EXPECT_EQ(smtpErrorBoxText(c.number, "Refused", c.errors), c.smtp);
    }
    // Blanks and control characters at the ends of the details go; inside they stay.
    EXPECT_EQ(errorBoxText(1, "D", {" a ", "b\t"}), "1 - D( a )\n(b\t)");
    // An empty entry is still an entry: it gives "()", where an empty list would give "1 - D".
    EXPECT_EQ(errorBoxText(1, "D", {""}), "1 - D()");
}
