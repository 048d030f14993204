#include "KeyboardAccess.h"
#include "MailFormFixture.h"

#include <QAccessible>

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

// Orca speaks a control as Tab reaches it only when the control lies in the active window as Orca
// sees it, and when the focus change is the first it hears of the control.
TEST_F(MailFormFixture, EveryControlIsSpokenWhenTabFirstReachesIt) {
    start();
    EXPECT_EQ(formtest::windowsInside(m_form.get()), QStringList());
    EXPECT_EQ(formtest::caretsBeforeFocus(m_form.get()), QStringList());
}

TEST_F(MailFormFixture, ThePasswordIsReadAsAPasswordWithoutWhatWasTyped) {
    start();
    m_parts.ePassword->setText(QStringLiteral("s3cret"));
    QAccessibleInterface* password = QAccessible::queryAccessibleInterface(m_parts.ePassword);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->role(), QAccessible::EditableText);
    EXPECT_TRUE(password->state().passwordEdit);
    EXPECT_EQ(password->text(QAccessible::Name), QStringLiteral("Password:"));
    EXPECT_FALSE(password->text(QAccessible::Value).contains(QStringLiteral("s3cret")));
    QAccessibleTextInterface* text = password->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->text(0, text->characterCount()).contains(QStringLiteral("s3cret")));
}
