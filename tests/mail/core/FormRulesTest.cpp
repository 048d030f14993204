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
