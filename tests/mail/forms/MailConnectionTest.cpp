/*
 * Calls the state handlers of the mail form directly, without a server, and checks what its
 * widgets show afterwards. Texts and captions can carry over from one state to the next, so the
 * calls form a sequence.
 */
#include "MailFormFixture.h"

#include "TPOP.h"
#include "TSMTP.h"

#include <functional>

// Both clients' connection states: the status text, the button's caption, the fields locked while
// connected, and the SMTP side's LED.
TEST_F(MailFormFixture, ConnectionStatesShowInTheStatusBarButtonsAndFields) {
    start();
    // isVisible() is true only while the window itself is shown, so without this the LED check
    // would fail in state 4.
    m_form->show();
    m_form->SMTP1()->setRemoteHost("smtp.test:2525");
    m_form->POP1()->setRemoteHost("pop.test");
    const struct {
        const char* server;
        std::function<void(int)> stateChanged;
        QPushButton* button;
        QList<QLineEdit*> fields;
        QString host;
        bool led;
    } clients[] = {
        {"SMTP",
         [this](int state) { m_form->SMTP1StateChanged(state); },
         ui().SMTPConnectBtn,
         {ui().eSMTPServer, ui().eHomeAddr},
         "smtp.test:2525",
         true},
        {"POP",
         [this](int state) { m_form->POP1StateChanged(state); },
         ui().POPConnectBtn,
         {ui().ePOPServer, ui().eUserName, ui().ePassword},
         "pop.test",
         false},
    };
    // The order matters: 9 must keep the text and caption that 4 set, and 5 keeps the caption
    // "Disconnect" until 6 changes it.
    const struct {
        int state;
        const char* text; // %1 the server, %2 the host
        const char* caption;
    } rows[] = {
        {1, "Connecting to %1 server: %2...", "Connect"},
        {2, "Resolving Host", "Connect"},
        {3, "Host Resolved", "Connect"},
        {4, "Connected to %1 server: %2", "Disconnect"},
        {9, "Connected to %1 server: %2", "Disconnect"}, // no meaning: unchanged
        {5, "Disconnecting from %1 server: %2...", "Disconnect"},
        {6, "Disconnected from %1 server: %2", "Connect"},
    };
    for (const auto& client : clients) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(client.server) + " " + std::to_string(row.state));
            client.stateChanged(row.state);
            // The host appears just as it was set, port included. Rows without %1 and %2 pass
            // through arg() as they are.
            EXPECT_EQ(ui().ConnectStatus->currentMessage(),
                      QString::fromLatin1(row.text).arg(QLatin1String(client.server), client.host));
            EXPECT_EQ(client.button->text(), row.caption);
            // The fields are locked in state 4 alone. State 9 leaves the text as it was but
            // unlocks them again, and they are open in state 5 although the button still says
            // "Disconnect".
            for (QLineEdit* field : client.fields)
                EXPECT_EQ(field->isEnabled(), row.state != 4) << field->objectName().toStdString();
            if (client.led) {
                EXPECT_EQ(ui().LedImage->isVisible(), row.state == 4);
            }
        }
    }
}

// The test puts the names only into the edit fields, not into the POP client. State 7 has no text
// of its own, so the message of state 2 must remain.
TEST_F(MailFormFixture, AnAuthorizedUserIsNamedWithTheServer) {
    start();
    ui().eUserName->setText("tester");
    ui().ePOPServer->setText("pop.test");
    m_form->POP1ProtocolStateChanged(2);
    EXPECT_EQ(ui().ConnectStatus->currentMessage(), "User tester authorized on server pop.test");
    m_form->POP1ProtocolStateChanged(7);
    EXPECT_EQ(ui().ConnectStatus->currentMessage(), "User tester authorized on server pop.test");
}
