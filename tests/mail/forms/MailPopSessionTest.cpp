// GLib's headers come before Qt's, whose "signals" keyword would clash with a GLib field name.
#include <glib-object.h>

#include "MailFormFixture.h"

#include "ScriptedServer.h"
#include "TPOP.h"
#include "TSMTP.h"

#include <QHostAddress>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using zeptora::mail::test::ScriptedServer;

// The window with the real POP client against a scripted server on 127.0.0.1.

namespace {

// Lines marked "S:" are sent by the server and lines marked "C:" are expected from the client. The
// star accepts whichever password a test uses. The capability list holds USER alone and the
// greeting has no timestamp, so neither STLS nor APOP is on offer. passReply is a whole script
// line, with its own "S: ".
QStringList greetingAndLogin(const char* passReply) {
    return {"S: +OK POP3 ready", "C: CAPA", "S: +OK",    "S: USER", "S: .",
            "C: USER tester",    "S: +OK",  "C: PASS *", passReply};
}

// A full RETR reply: status line, two headers, the empty line that ends them, one line of body and
// the closing dot.
QStringList message(const QString& subject, const QString& body) {
    return {"S: +OK message follows", "S: Subject: " + subject, "S: From: alice@x.test", "S: ", "S: " + body, "S: ."};
}

} // namespace

// Runs the mail window against a scripted server. A test writes the whole conversation first,
// connects, waits for the window to show a result, and at last checks that the script ran to its
// end without a mismatch. A command the script does not list is therefore as much a failure as one
// left out.
class MailPopSession : public MailFormFixture {
protected:
    // The server has to be listening before the window is filled in, since its address is known
    // only then. The function returns void because ASSERT_TRUE needs that.
    void connectTo(const QStringList& script, const QString& password = QStringLiteral("s3cret")) {
        m_server = std::make_unique<ScriptedServer>(script);
        ASSERT_TRUE(m_server->start());
        start();
        ui().ePOPServer->setText(m_server->address());
        ui().eUserName->setText("tester");
        ui().ePassword->setText(password);
        // The click only begins the session. The replies are handled later in the event loop, so a
        // caller can still change the form or attach a spy before they arrive.
        QTest::mouseClick(ui().POPConnectBtn, Qt::LeftButton);
    }
    // Runs the event loop until the text matches exactly, and returns false after five seconds.
    bool waitForStatus(QStatusBar* bar, const QString& text) {
        return QTest::qWaitFor([&] { return bar->currentMessage() == text; }, 5000);
    }
    // Matches only the start of the text. The words of an earlier retrieval would satisfy it too,
    // so a test that fetches a second message waits for that message's body first.
    bool waitForRetrieval() {
        return QTest::qWaitFor([&] { return ui().POPStatus->currentMessage().startsWith("Retrieval complete"); }, 5000);
    }
    // Replaced by each connectTo(). As a member of the derived class it is destroyed before the
    // members of MailFormFixture.
    std::unique_ptr<ScriptedServer> m_server;
};

TEST_F(MailPopSession, AWrongPasswordIsAnAuthorizationErrorAndTheSessionIsQuit) {
    QStringList script = greetingAndLogin("S: -ERR [AUTH] Authentication failed.");
    // The client has to send QUIT itself after the refused login; without it the script would not
    // reach its end.
    script << "C: QUIT"
           << "S: +OK Logging out"
           << "CLOSE";
    connectTo(script, "wrong");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_errors.isEmpty(); }, 5000));
    ASSERT_TRUE(m_server->waitUntilDone()) << m_server->mismatches().join("|").toStdString();
    EXPECT_TRUE(m_server->mismatches().isEmpty()) << m_server->mismatches().join("|").toStdString();
    EXPECT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors[0].contains("Authentication failed")) << m_errors[0].toStdString();
    EXPECT_EQ(m_statusAtError, QStringList{"Authorization error"});
    EXPECT_TRUE(m_form->POPFailed());
    // Quit by the window: the next attempt can start at once, and the reason stays in view.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_form->POP1()->State() == 6; }, 5000));
    EXPECT_EQ(ui().ConnectStatus->currentMessage(), "Authorization error");
    EXPECT_EQ(ui().POPConnectBtn->text(), "Connect");
    EXPECT_TRUE(ui().ePassword->isEnabled());
}

TEST_F(MailPopSession, AServerElsewhereWithoutEncryptionNeverGetsThePassword) {
    // The script goes from the capability list straight to QUIT, so a USER or PASS sent by the
    // client would be a mismatch. Replacing the loopback test after this call is early enough,
    // because the client decides about the password after the CAPA reply.
    connectTo({"S: +OK POP3 ready", "C: CAPA", "S: +OK", "S: USER", "S: .", "C: QUIT", "S: +OK Bye", "CLOSE"});
    // The scripted server listens on 127.0.0.1; the client is told to take it for one elsewhere.
    m_form->POP1()->setLoopbackTest([](const QHostAddress&) { return false; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_errors.isEmpty(); }, 5000));
    // The address holds host and port; section(':', 0, 0) keeps the host, which is what the error
    // text names.
    EXPECT_EQ(m_errors, QStringList{"1010 - The POP server offers no encryption: the password was not sent(" +
                                    m_server->address().section(':', 0, 0) + " offers neither STLS nor APOP)"});
    EXPECT_EQ(m_statusAtError, QStringList{"Authorization error"});
    ASSERT_TRUE(m_server->waitUntilDone()) << m_server->mismatches().join("|").toStdString();
    EXPECT_TRUE(m_server->mismatches().isEmpty()) << m_server->mismatches().join("|").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_form->POP1()->State() == 6; }, 5000));
    EXPECT_EQ(ui().ConnectStatus->currentMessage(), "Authorization error");
}

TEST_F(MailPopSession, TheFirstMessageShowsAtOnceAndTheArrowsShowTheOthersAlone) {
    QStringList script = greetingAndLogin("S: +OK Logged in.");
    // Three messages are reported but RETR 2 is expected only after the arrow is clicked, and RETR
    // 3 not at all. Fetching ahead would be a mismatch.
    script << "C: STAT"
           << "S: +OK 3 300"
           << "C: RETR 1" << message("one", "first body") << "C: RETR 2" << message("two", "second body") << "C: QUIT"
           << "S: +OK bye"
           << "CLOSE";
    connectTo(script);
    ASSERT_TRUE(waitForRetrieval()) << ui().POPStatus->currentMessage().toStdString()
                                    << m_errors.join("|").toStdString();
    EXPECT_EQ(ui().ConnectStatus->currentMessage(), "User tester authorized on server " + m_server->address());
    EXPECT_EQ(ui().lMessageCount->text(), "3");
    EXPECT_EQ(ui().eCurMessage->text(), "1");
    EXPECT_FALSE(ui().ePassword->isEnabled());
    const QString first = ui().mReadMessage->toPlainText();
    EXPECT_TRUE(first.startsWith("Subject: one\nFrom: alice@x.test\n")) << first.toStdString();
    EXPECT_TRUE(first.contains("first body"));

    // The number changes within the click, while the message itself comes later from the server.
    QTest::mouseClick(ui().udCurMessage->upArrow(), Qt::LeftButton);
    EXPECT_EQ(ui().eCurMessage->text(), "2");
    // The body is awaited before the status, which may still read "Retrieval complete" from the
    // first message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui().mReadMessage->toPlainText().contains("second body"); }, 5000));
    ASSERT_TRUE(waitForRetrieval()) << ui().POPStatus->currentMessage().toStdString();
    EXPECT_FALSE(ui().mReadMessage->toPlainText().contains("first body")) << "shown alone";

    // Disconnect while authorized and idle: the view is cleared and the session quit.
    QTest::mouseClick(ui().POPConnectBtn, Qt::LeftButton);
    // Checked without waiting: the view is emptied by the click itself, before the server has
    // answered QUIT.
    EXPECT_TRUE(ui().mReadMessage->toPlainText().isEmpty());
    ASSERT_TRUE(m_server->waitUntilDone()) << m_server->mismatches().join("|").toStdString();
    EXPECT_TRUE(m_server->mismatches().isEmpty()) << m_server->mismatches().join("|").toStdString();
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join("|").toStdString();
    // The count, the range and the number stay after the connection ends.
    EXPECT_TRUE(waitForStatus(ui().ConnectStatus, "Disconnected from POP server: " + m_server->address()));
    EXPECT_EQ(ui().lMessageCount->text(), "3");
    EXPECT_EQ(ui().eCurMessage->text(), "2");
}

TEST_F(MailPopSession, ATypedMessageNumberShowsThatMessageAndOneOutOfRangeIsIgnored) {
    QStringList script = greetingAndLogin("S: +OK Logged in.");
    // With 40 messages the numbers 1 to 40 are valid. The script allows RETR 1 and RETR 39, so
    // asking the server for one of the ignored entries would also fail the test.
    script << "C: STAT"
           << "S: +OK 40 4000"
           << "C: RETR 1" << message("one", "first body") << "C: RETR 39" << message("thirty-nine", "late body")
           << "C: QUIT"
           << "S: +OK bye"
           << "CLOSE";
    connectTo(script);
    ASSERT_TRUE(waitForRetrieval()) << ui().POPStatus->currentMessage().toStdString();
    // An ignored entry puts back the number of the message shown, here 1. The valid 39 comes last
    // because entries after it would fall back to 39 instead.
    const struct {
        const char* typed;
        const char* shown; // in the field afterwards
    } cases[] = {{"41", "1"}, {"0", "1"}, {"x", "1"}, {"-3", "1"}, {"39", "39"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Typing replaces the selected text; without the selection "41" would be added to the "1"
        // already there.
        ui().eCurMessage->selectAll();
        QTest::keyClicks(ui().eCurMessage, c.typed);
        QTest::keyClick(ui().eCurMessage, Qt::Key_Return);
        EXPECT_EQ(ui().eCurMessage->text(), c.shown);
        // The arrows count from their own position, so it must agree with the field after ignored
        // entries too.
        EXPECT_EQ(QString::number(ui().udCurMessage->position()), c.shown);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui().mReadMessage->toPlainText().contains("late body"); }, 5000));
    EXPECT_TRUE(ui().mReadMessage->toPlainText().startsWith("Subject: thirty-nine\n"));
    ASSERT_TRUE(waitForRetrieval());
    QTest::mouseClick(ui().POPConnectBtn, Qt::LeftButton);
    ASSERT_TRUE(m_server->waitUntilDone()) << m_server->mismatches().join("|").toStdString();
    EXPECT_TRUE(m_server->mismatches().isEmpty()) << m_server->mismatches().join("|").toStdString();
}

TEST_F(MailPopSession, AMessageTakenInOnAnotherPageIsLaidOutForTheWidthItIsShownAt) {
    // Long enough for a scroll bar, which narrows the view.
    QStringList script = greetingAndLogin("S: +OK Logged in.");
    script << "C: STAT"
           << "S: +OK 1 5000"
           << "C: RETR 1"
           << "S: +OK message follows"
           << "S: Subject: long"
           << "S: ";
    for (int line = 1; line <= 400; ++line)
        script << QStringLiteral("S: line %1").arg(line);
    script << "S: ."
           << "C: QUIT"
           << "S: +OK bye"
           << "CLOSE";
    // The page is changed before the event loop runs, so the whole message arrives while the page
    // that shows it is hidden.
    connectTo(script);
    ui().PageControl1->setCurrentWidget(ui().ConPage);
    m_form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    ASSERT_TRUE(waitForRetrieval()) << ui().POPStatus->currentMessage().toStdString();
    // Opening the page lays out what it shows (and the last page, for the scroll bar's range), not
    // the message's 400 lines: nothing was laid out while the page was hidden.
    const qint64 laidOutBefore = ui().mReadMessage->linesLaidOut();
    ui().PageControl1->setCurrentWidget(ui().RecvPage);
    m_form->repaint();
    // The scroll bar follows its range through a posted event, and narrows the view.
    QTRY_VERIFY_WITH_TIMEOUT(ui().mReadMessage->verticalScrollBar()->isVisible(), 5000);
    // Paints again at the narrower width, so that the second layout is counted as well.
    m_form->repaint();
    const qint64 laidOut = ui().mReadMessage->linesLaidOut() - laidOutBefore;
    // The division drops a row that is partly in view, and the + 1 below makes up for it. With a
    // height of 300 and a spacing of 15 there are 20 rows, and the limit is 4 * 21 = 84 lines,
    // well under the message's 400.
    const int rowsInView = ui().mReadMessage->viewport()->height() / ui().mReadMessage->fontMetrics().lineSpacing();
    EXPECT_GT(laidOut, 0) << "the page shows the message";
    // The lines in view and those of the last page, at the width before the scroll bar came and after.
    EXPECT_LE(laidOut, 4 * (rowsInView + 1)) << "of " << ui().mReadMessage->lineCount() << " lines";
    // The text is complete to its last line although few of its lines were laid out.
    EXPECT_TRUE(ui().mReadMessage->toPlainText().endsWith("line 399\nline 400\n"))
        << ui().mReadMessage->toPlainText().right(40).toStdString();
    QTest::mouseClick(ui().POPConnectBtn, Qt::LeftButton);
    ASSERT_TRUE(m_server->waitUntilDone()) << m_server->mismatches().join("|").toStdString();
    EXPECT_TRUE(m_server->mismatches().isEmpty()) << m_server->mismatches().join("|").toStdString();
}

TEST_F(MailPopSession, ClosingTheWindowQuitsTheConnectedReaderOnly) {
    QStringList script = greetingAndLogin("S: +OK Logged in.");
    script << "C: STAT"
           << "S: +OK 0 0"
           << "C: QUIT"
           << "S: +OK bye"
           << "CLOSE";
    connectTo(script);
    // The spy is attached after the click but before the event loop handles the STAT reply, so the
    // signal is not missed.
    QSignalSpy counted(m_form->POP1(), &zeptora::mail::TPOP::OnRefreshMessageCount);
    ASSERT_TRUE(counted.wait(5000));
    EXPECT_EQ(ui().ConnectStatus->currentMessage(), "User tester authorized on server " + m_server->address());
    EXPECT_EQ(ui().lMessageCount->text(), "0");
    EXPECT_FALSE(ui().udCurMessage->isEnabled());
    EXPECT_TRUE(ui().mReadMessage->toPlainText().isEmpty()) << "nothing retrieved";
    // The sender has no session of its own, so closing the window has just the reader's to end.
    ASSERT_EQ(m_form->SMTP1()->State(), 6);
    m_form->close();
    ASSERT_TRUE(m_server->waitUntilDone()) << m_server->mismatches().join("|").toStdString();
    EXPECT_TRUE(m_server->mismatches().isEmpty()) << m_server->mismatches().join("|").toStdString();
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join("|").toStdString();
}

TEST_F(MailPopSession, DisconnectEndsARetrievalThatTricklesInAtOnce) {
    QStringList script = greetingAndLogin("S: +OK Logged in.");
    // The script has neither QUIT nor CLOSE, since the client is to drop the connection in the
    // middle of the message.
    script << "C: STAT"
           << "S: +OK 1 320"
           << "C: RETR 1"
           << "S: +OK"
           << "EVERY 2000"
           << "S: Subject: slow"
           << "S: "
           << "S: one"
           << "S: .";
    connectTo(script);
    // Clicking before RETR has reached the server would test an idle session, which ends with QUIT
    // instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server->received().contains("RETR 1"); }, 5000));
    ASSERT_TRUE(m_form->POP1()->Busy());
    EXPECT_EQ(ui().POPConnectBtn->text(), "Disconnect");
    QTest::mouseClick(ui().POPConnectBtn, Qt::LeftButton);
    // This and the checks after it do not wait: state, both status lines, button and error must be
    // settled when the click returns.
    EXPECT_EQ(m_form->POP1()->State(), 6);
    EXPECT_EQ(ui().ConnectStatus->currentMessage(), "Disconnected from POP server: " + m_server->address());
    EXPECT_EQ(ui().POPStatus->currentMessage(), "Transfer aborted");
    EXPECT_EQ(ui().POPConnectBtn->text(), "Connect");
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors[0].startsWith("1006 - The session was ended")) << m_errors[0].toStdString();
    EXPECT_FALSE(m_server->received().contains("QUIT")) << "dropped, not asked to end";
}

// A box stands open while the rest of the message comes in, as it does until the user answers it.
TEST_F(MailPopSession, EndingARetrievalTakesNoLineOfTheMessageForAReply) {
    const struct {
        const char* name;
        bool quit; // the window closed, else Disconnect
        QStringList boxes;
    } cases[] = {
        {"Quit ends the program at once", true, QStringList()},
        {"Disconnect says the retrieval ended, once",
         false,
         {"1006 - The session was ended while a message was being retrieved"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases run in one fixture, so the errors of the round before are cleared here and
        // its window is destroyed at the end of the loop.
        m_errors.clear();
        QStringList script = greetingAndLogin("S: +OK Logged in.");
        script << "C: STAT"
               << "S: +OK 1 9000"
               << "C: RETR 1"
               << "S: +OK message follows"
               << "S: Subject: slow"
               << "S: "
               << "EVERY 1";
        // None of these lines starts with +OK or -ERR, so one taken for a reply could not pass for
        // a proper POP3 status line.
        for (int line = 1; line <= 200; ++line)
            script << QStringLiteral("S: 00%1 zeta \u20acuro text").arg(line);
        script << "S: ."
               << "SILENT";
        connectTo(script);
        m_form->show();
        zeptora::DesktopSeam::Answers answers;
        // Waiting inside the handler keeps the box open until the server has sent its whole
        // script, so the remaining lines arrive while the click is still being handled.
        answers.box = [this](const zeptora::DesktopSeam::Box& box) {
            m_errors << box.text;
            EXPECT_TRUE(m_server->waitUntilDone());
        };
        zeptora::DesktopSeam::setAnswers(std::move(answers));
        // At this status the retrieval has begun and most of the message is still to come, so the
        // click below interrupts it.
        ASSERT_TRUE(waitForStatus(ui().POPStatus, "Retrieving headers"))
            << ui().POPStatus->currentMessage().toStdString();
        if (c.quit) {
            QTest::mouseClick(ui().QuitBtn, Qt::LeftButton);
            EXPECT_FALSE(m_form->isVisible());
        } else {
            QTest::mouseClick(ui().POPConnectBtn, Qt::LeftButton);
            EXPECT_EQ(ui().POPStatus->currentMessage(), "Transfer aborted");
        }
        EXPECT_EQ(m_form->POP1()->State(), 6);
        ASSERT_TRUE(m_server->waitUntilDone());
        // Compared after the server has sent everything, so that a box caused by a late line would
        // be in the list.
        EXPECT_EQ(m_errors, c.boxes);
        m_form.reset();
    }
}

// GMime is set up (its types registered, its charset tables built) by the first message read, not
// by the window.
TEST_F(MailPopSession, GMimeIsSetUpByTheFirstMessageRead) {
    // g_type_from_name() gives 0 for a type that is not registered. A registered one stays so
    // until the process ends, which is why the test can only be skipped once another has read or
    // sent a message.
    const auto setUp = [] { return g_type_from_name("GMimeMessage") != 0; };
    if (setUp())
        GTEST_SKIP() << "an earlier test in this process read or sent a message";
    QStringList script = greetingAndLogin("S: +OK Logged in.");
    script << "C: STAT"
           << "S: +OK 1 120"
           << "C: RETR 1" << message("=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=", "=?UTF-8?Q?not_a_header?=") << "C: QUIT"
           << "S: +OK bye"
           << "CLOSE";
    // The settings must be on disk before start(), because the window opens its SMTP connection
    // from them. connectTo() is not used here: the check has to fall between the window's start
    // and the POP login.
    writeFile("ZptMail.cfg", (silentHost() + ",me@x.test\r\n").toLatin1());
    m_server = std::make_unique<ScriptedServer>(script);
    ASSERT_TRUE(m_server->start());
    start();
    m_form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    // A pending connection shows that the window has acted on its settings, so the check below
    // covers that part of its start too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_silentServer.hasPendingConnections(); }, 5000))
        << "the SMTP connection of the settings is started";
    EXPECT_FALSE(setUp());

    ui().ePOPServer->setText(m_server->address());
    ui().eUserName->setText("tester");
    ui().ePassword->setText("s3cret");
    QTest::mouseClick(ui().POPConnectBtn, Qt::LeftButton);
    ASSERT_TRUE(waitForRetrieval()) << ui().POPStatus->currentMessage().toStdString()
                                    << m_errors.join("|").toStdString();
    // Decoded where GMime decodes, the body as it came.
    const QString shown = ui().mReadMessage->toPlainText();
    // In the encoded subject =C3=BC is ü and =C3=9F is ß. The same notation in the body is plain
    // text and must stay as sent.
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8("Subject: Grüße\n"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains("=?UTF-8?Q?not_a_header?=")) << shown.toStdString();
    EXPECT_TRUE(setUp());
}
