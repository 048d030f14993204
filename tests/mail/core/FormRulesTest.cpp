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
    const struct {
        int state;
        int protocolState;
        bool busy;
        ConnectClick smtp;
        ConnectClick pop;
    } cases[] = {
        {4, 2, false, ConnectClick::Quit, ConnectClick::Quit},
        {4, 2, true, ConnectClick::Quit, ConnectClick::Nothing},  // a retrieval runs
        {4, 1, false, ConnectClick::Quit, ConnectClick::Nothing}, // not yet authorized
        {6, 0, false, ConnectClick::Connect, ConnectClick::Connect},
        {1, 0, true, ConnectClick::Nothing, ConnectClick::Nothing},
        {3, 0, true, ConnectClick::Nothing, ConnectClick::Nothing},
        {5, 0, true, ConnectClick::Nothing, ConnectClick::Nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + "/" + std::to_string(c.protocolState) + (c.busy ? " busy" : ""));
        EXPECT_EQ(smtpConnectClick(c.state), c.smtp);
        EXPECT_EQ(popConnectClick(c.state, c.protocolState, c.busy), c.pop);
    }
    EXPECT_TRUE(canRetrieve(4, 2));
    EXPECT_FALSE(canRetrieve(4, 1));
    EXPECT_FALSE(canRetrieve(6, 2));
}

TEST(FormRules, RecipientsAndHeaderTexts) {
    EXPECT_EQ(recipientList("a@x", ""), "a@x");
    EXPECT_EQ(recipientList("a@x", "b@y, c@z"), "a@x, b@y, c@z");
    EXPECT_EQ(messageIdText("Zeptora Mail", "12/22/26 5:20:17 PM", "me@x"), "Zeptora Mail_12/22/26 5:20:17 PM_me@x");
    EXPECT_EQ(attachedCaption(AttachCaption, "/home/u/a.txt"), "&Attach Text File: /home/u/a.txt");
}

TEST(FormRules, ResizeKeepsTenPixelsOfMargin) {
    EXPECT_EQ(buttonLeft(418, 69), 339);
    EXPECT_EQ(editWidth(339, 56), 273);
    EXPECT_EQ(buttonLeft(600, 69), 521);
}
