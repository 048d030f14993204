#include "KeyboardAccess.h"
#include "MailFormFixture.h"

// The mail window as a keyboard and screen reader user meets it on each of its pages: every control
// the Tab key reaches is read by its own label's words (not its group's title), the window by its
// caption, and each Alt accelerator has one owner on the page shown.

TEST_F(MailFormFixture, EveryControlIsNamedAndEachAcceleratorHasOneOwner) {
    start();
    const std::map<std::string, std::string> expected = {
        {"MailForm", "Zeptora Mail"},
        {"PageControl1", "Mail pages"},
        {"eTo", "To:"},
        {"eCC", "cc:"},
        {"eSubject", "Subject:"},
        {"SendBtn", "Send"},
        {"ClearBtn", "Clear"},
        {"cbSendFile", "Attach Text File"},
        {"QuitBtn", "Quit"},
        {"reMessageText", "Message text"},
        {"eCurMessage", "Message:"},
        {"udCurMessage", "Message number"},
        {"BitBtn2", "Quit"},
        {"mReadMessage", "Received message"},
        {"eSMTPServer", "Host Address:"},
        {"eHomeAddr", "Return Address:"},
        {"SMTPConnectBtn", "Connect"},
        {"ePOPServer", "Host Address:"},
        {"eUserName", "User Name:"},
        {"ePassword", "Password:"},
        {"POPConnectBtn", "Connect"},
        {"SaveBtn", "Save Settings"},
        {"BitBtn1", "Quit"},
    };
    EXPECT_EQ(formtest::accessibleNames(m_form.get()), expected);
    EXPECT_EQ(formtest::sharedAccelerators(m_form.get()), QStringList());
}
