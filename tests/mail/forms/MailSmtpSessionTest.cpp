#include "MailFormFixture.h"

#include "FormRules.h"
#include "NoteText.h"
#include "ScriptedServer.h"
#include "TPOP.h"
#include "TSMTP.h"
#include "WaitingFifo.h"

#include <QtTest>

#include <functional>
#include <string>

using zeptora::mail::MailDocument;
using zeptora::mail::TSMTP;
using zeptora::mail::test::ScriptedServer;
using zeptora::mail::test::WaitingFifo;

// The window with the real SMTP client against a scripted server on 127.0.0.1, connected at
// start-up from the settings file as a mail event starts it.

namespace {

// A * at the end of a "C:" line lets the rest of that line be anything. The hyphen in "250-"
// announces a further reply line. The offer of 8BITMIME is what the cases sent as 8bit rest on.
const QStringList Greeting{"S: 220 scripted ESMTP", "C: EHLO *", "S: 250-scripted", "S: 250 8BITMIME"};
// One message to to@example.org taken by the server, its MAIL FROM line as given.
QStringList oneMessage(const QString& mailFrom = QStringLiteral("C: MAIL FROM:<me@example.org>")) {
    // The default expects a bare MAIL FROM line. A note that goes out as 8bit adds BODY=8BITMIME
    // to it, so such tests pass a pattern that ends in a star.
    return {mailFrom, "S: 250 ok",    "C: RCPT TO:<to@example.org>", "S: 250 ok", "C: DATA", "S: 354 go ahead",
            "BODY",   "S: 250 queued"};
}

// What a message's head says of its body's transfer encoding, and the body after the head.
struct Received {
    QByteArray encoding; // the Content-Transfer-Encoding's value, empty without one
    QByteArray body;
};

// The first empty line ends the head, and its four bytes CR LF CR LF are skipped. A message
// without one gets a body no case expects, so the comparison fails with a readable text.
Received split(const QByteArray& message) {
    const qsizetype end = message.indexOf("\r\n\r\n");
    Received received{{}, end < 0 ? QByteArray("<no head>") : message.mid(end + 4)};
    // Splitting at LF leaves a CR on each line, which trimmed() takes off the value. The value
    // starts at 27, the length of the header's name with its colon and space.
    for (const QByteArray& line : message.left(end).split('\n'))
        if (line.startsWith("Content-Transfer-Encoding: "))
            received.encoding = line.mid(27).trimmed();
    return received;
}

} // namespace

// An ASSERT_ in a helper leaves only that helper. Callers that must stop as well wrap the call in
// ASSERT_NO_FATAL_FAILURE.
class MailSmtpSession : public MailFormFixture {
protected:
    void startWith(const QStringList& script, const QString& to,
                   const QByteArray& note = QByteArrayLiteral("Hello\r\n.dot line\r\n")) {
        // The order matters: the server must be running before its address can go into the
        // settings, and both files must exist before start(), which reads them.
        m_server = std::make_unique<ScriptedServer>(script);
        ASSERT_TRUE(m_server->start());
        writeFile("ZptMail.cfg", (m_server->address() + ",me@example.org\r\n127.0.0.1:9,me\r\n").toUtf8());
        writeFile("note1.txt", note);
        start(to + ",note1.txt");
        m_form->show();
        // State 4 is the connected state. The wait returns as soon as it is reached, and a failure
        // prints the boxes shown until then.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_form->SMTP1()->State() == 4; }, 5000))
            << m_errors.join("|").toStdString();
        EXPECT_EQ(ui().ConnectStatus->currentMessage(), "Connected to SMTP server: " + m_server->address());
    }
    // Presses Send and waits for its end, which comes once.
    void sendAndWait() {
        // The spy exists before the press so that no signal is missed. wait() counts only signals
        // that come after it is called, so the end of a send has to arrive from the event loop,
        // not inside the click.
        QSignalSpy finished(m_form.get(), &zeptora::mail::TMailForm::sendFinished);
        QTest::mouseClick(ui().SendBtn, Qt::LeftButton);
        ASSERT_TRUE(finished.wait(5000)) << m_errors.join("|").toStdString();
        // The number of signals is read only after the client is idle, so a second one sent up to
        // then would be noticed.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_form->SMTP1()->Busy(); }, 5000));
        EXPECT_EQ(finished.size(), 1);
    }
    // The comparison minds upper and lower case, and a command sent twice counts twice, which
    // tells one message from two.
    [[nodiscard]] int linesStarting(const QByteArray& start) const {
        int count = 0;
        for (const QByteArray& line : m_server->received())
            count += line.startsWith(start) ? 1 : 0;
        return count;
    }
    std::unique_ptr<ScriptedServer> m_server;
};

TEST_F(MailSmtpSession, SendEndsWithTheTransferAndASecondSendMeanwhileDoesNothing) {
    startWith(Greeting + QStringList{"C: MAIL FROM:<me@example.org>", "S: 250 ok", "C: RCPT TO:<to@example.org>",
                                     "S: 250 ok", "C: DATA", "S: 354 go ahead", "BODY", "S: 250 queued", "SILENT"},
              "to@example.org");
    int pressedAgain = 0;
    QObject::connect(m_form->SMTP1(), &TSMTP::OnDocInput, m_form.get(), [&](const MailDocument& doc) {
        // The counter goes up with each data block but the press comes only with the first, so the
        // check below asks for at least 1. The press happens inside the client's signal, in the
        // middle of the transfer.
        if (doc.State == MailDocument::DataBlock && pressedAgain++ == 0)
            QTest::mouseClick(ui().SendBtn, Qt::LeftButton);
    });
    // Send ends only once the transfer has ended.
    bool busyAtEnd = true;
    // Busy() has to be read inside the signal, since sendAndWait() itself waits for the client to
    // become idle. The flag begins as true, so a slot that never ran would fail the test.
    QObject::connect(m_form.get(), &zeptora::mail::TMailForm::sendFinished, m_form.get(),
                     [&] { busyAtEnd = m_form->SMTP1()->Busy(); });
    ASSERT_NO_FATAL_FAILURE(sendAndWait());
    EXPECT_FALSE(busyAtEnd);
    EXPECT_TRUE(m_form->Verified());
    // The first 26 characters stop one short of the full address, so the byte count that follows
    // is not compared.
    EXPECT_EQ(ui().SMTPStatus->currentMessage().left(26), "Mail sent to to@example.or");
    EXPECT_GE(pressedAgain, 1);
    EXPECT_TRUE(m_server->mismatches().isEmpty()) << m_server->mismatches().join("|").toStdString();
    EXPECT_EQ(linesStarting("MAIL FROM"), 1);
    // The body is compared as it came over the wire. SMTP ends a message with a lone dot, so a
    // line that begins with a dot is sent with a second one in front.
    EXPECT_TRUE(m_server->body().endsWith("\r\n\r\nHello\r\n..dot line\r\n")) << m_server->body().toStdString();
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join("|").toStdString();
    EXPECT_EQ(m_form->SMTP1()->State(), 4) << "the session stays open";
}

TEST_F(MailSmtpSession, RecipientsThatAreNoAddressesSendNothing) {
    startWith(Greeting + QStringList{"SILENT"}, "not an address");
    ASSERT_NO_FATAL_FAILURE(sendAndWait());
    // Two boxes come in this order: the client's own error with its number, then the form's
    // sentence.
    ASSERT_EQ(m_errors.size(), 2) << m_errors.join("|").toStdString();
    EXPECT_TRUE(m_errors[0].startsWith("1009 - ")) << m_errors[0].toStdString();
    EXPECT_EQ(m_errors[1], "Incorrect address format");
    EXPECT_FALSE(m_form->Verified());
    EXPECT_TRUE(m_form->SMTPFailed());
    EXPECT_EQ(linesStarting("MAIL"), 0);
}

TEST_F(MailSmtpSession, ClosingTheWindowQuitsTheConnectedSenderOnly) {
    startWith(Greeting + QStringList{"C: QUIT", "S: 221 bye", "CLOSE"}, "to@example.org");
    // State 6 is the disconnected state. With only the sender connected, the script expects a
    // single QUIT.
    ASSERT_EQ(m_form->POP1()->State(), 6);
    m_form->close();
    ASSERT_TRUE(m_server->waitUntilDone()) << m_server->mismatches().join("|").toStdString();
    EXPECT_TRUE(m_server->mismatches().isEmpty()) << m_server->mismatches().join("|").toStdString();
}

TEST_F(MailSmtpSession, ARefusedRecipientShowsTheServersReplyInTheBoxAndNothingIsDelivered) {
    // The hyphen in "550-" marks a reply of two lines, and the box shows both with a space in its
    // place. RSET drops the message begun by MAIL FROM, so the session can go on.
    startWith(Greeting + QStringList{"C: MAIL FROM:<me@example.org>", "S: 250 ok", "C: RCPT TO:<to@example.org>",
                                     "S: 550-No such user here", "S: 550 Try another mailbox", "C: RSET",
                                     "S: 250 reset", "SILENT"},
              "to@example.org");
    ASSERT_NO_FATAL_FAILURE(sendAndWait());
    ASSERT_EQ(m_errors.size(), 1) << m_errors.join("|").toStdString();
    EXPECT_TRUE(m_errors[0].startsWith("1005 - ")) << m_errors[0].toStdString();
    // The reply follows the description directly, in parentheses.
    EXPECT_TRUE(m_errors[0].endsWith("(550 No such user here\n550 Try another mailbox)")) << m_errors[0].toStdString();
    EXPECT_TRUE(m_form->SMTPFailed());
    EXPECT_EQ(linesStarting("DATA"), 0) << "nothing delivered";
    EXPECT_TRUE(m_server->mismatches().isEmpty()) << m_server->mismatches().join("|").toStdString();
}

TEST_F(MailSmtpSession, SendPressedWhileTheAttachedFileGoesOutDoesNothing) {
    // The script takes two messages because the attached file goes out as one of its own, with its
    // own MAIL FROM, after the note.
    startWith(Greeting + oneMessage() + oneMessage() + QStringList{"SILENT"}, "to@example.org");
    writeFile("agenda.txt", "1. Budget\r\n");
    m_chosenFile = m_dir.filePath("agenda.txt");
    ui().cbSendFile->setChecked(true);
    int pressedDuringFile = 0;
    QObject::connect(m_form->SMTP1(), &TSMTP::OnDocInput, m_form.get(), [&](const MailDocument& doc) {
        // Only the transfer of the file has a FileName, so the press cannot fall into the note's
        // transfer.
        if (!doc.FileName.isEmpty() && doc.State == MailDocument::DataBlock && pressedDuringFile++ == 0)
            QTest::mouseClick(ui().SendBtn, Qt::LeftButton);
    });
    ASSERT_NO_FATAL_FAILURE(sendAndWait());
    EXPECT_GE(pressedDuringFile, 1) << "the file went out after the message";
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join("|").toStdString();
    EXPECT_FALSE(m_form->SMTPFailed());
    EXPECT_TRUE(ui().SMTPStatus->currentMessage().startsWith("Mail sent to to@example.org"))
        << ui().SMTPStatus->currentMessage().toStdString();
    EXPECT_EQ(linesStarting("MAIL FROM"), 2);
    EXPECT_TRUE(m_server->body().endsWith("\r\n\r\n1. Budget\r\n")) << "the file went whole, last";
    EXPECT_TRUE(m_server->mismatches().isEmpty()) << m_server->mismatches().join("|").toStdString();
}

TEST_F(MailSmtpSession, ConnectSendAndQuitWorkWhileTheServerNeverGreets) {
    writeFile("ZptMail.cfg", (silentHost() + ",me@example.org\r\n").toUtf8());
    writeFile("note1.txt", "Hello\r\n");
    start("to@example.org,note1.txt");
    m_form->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_silentServer.hasPendingConnections(); }, 5000));
    // Taking the first connection out of the queue lets the next hasPendingConnections() speak for
    // the second attempt alone.
    std::unique_ptr<QTcpSocket> first(m_silentServer.nextPendingConnection());
    const int connecting = m_form->SMTP1()->State();
    // The client is somewhere on its way: past the start, but short of state 4.
    ASSERT_TRUE(connecting >= 1 && connecting <= 3) << connecting;

    // Send says so instead of doing nothing.
    QTest::mouseClick(ui().SendBtn, Qt::LeftButton);
    EXPECT_EQ(m_errors, QStringList{"Not connected to SMTP server"});

    // Connect drops the attempt that hangs and starts anew.
    QTest::mouseClick(ui().SMTPConnectBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_silentServer.hasPendingConnections(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->state() == QAbstractSocket::UnconnectedState; }, 5000))
        << "the first attempt was dropped";
    // The one box is still the one from Send, so giving up the hanging attempt is not reported as
    // an error.
    EXPECT_EQ(m_errors.size(), 1) << m_errors.join("|").toStdString();

    // Quit ends the program at once.
    QTest::mouseClick(ui().QuitBtn, Qt::LeftButton);
    // Nothing is waited for here: the window is hidden and the client disconnected by the time the
    // click returns.
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_EQ(m_form->SMTP1()->State(), 6);
    EXPECT_EQ(ui().ConnectStatus->currentMessage(), "Disconnected from SMTP server: " + silentHost());
}

TEST_F(MailSmtpSession, AConnectionRefusedAtStartNamesTheHostAndWhy) {
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Once the probe is closed, a connection there is
    // refused at once, and the number is known for the expected text.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close(); // nothing listens there now
    writeFile("ZptMail.cfg", QStringLiteral("127.0.0.1:%1,me@example.org\r\n").arg(port).toUtf8());
    start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_errors.isEmpty(); }, 5000));
    EXPECT_EQ(m_errors, QStringList{QStringLiteral("Could not establish a connection: Check for dial-up errors.\n"
                                                   "Could not connect to 127.0.0.1 port %1: Connection refused")
                                        .arg(port)});
}

// An unchanged note goes as the bytes read from its file, which make the same message as the edit
// box's text would; an edited one, and one the box shows otherwise, goes as the box's text.
TEST_F(MailSmtpSession, AnUnchangedNoteGoesAsReadAnEditedOneAsTheBoxShowsIt) {
    const struct {
        const char* name;
        QByteArray note;
        bool asRead;
        QByteArray encoding; // of both
        QByteArray sent;     // unchanged; edited it has an "x" in front
    } cases[] = {
        {"CR LF, a dot to stuff", "Hello\r\n.dot line\r\n", true, "", "Hello\r\n..dot line\r\n"},
        {"lone LF", "one\ntwo\n\nthree\n", true, "", "one\r\ntwo\r\n\r\nthree\r\n"},
        {"no final line end", "one\r\ntwo", true, "", "one\r\ntwo\r\n"},
        {"UTF-8",
         "Gr\xc3\xbc\xc3\x9f"
         "e \xe2\x80\x93 \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x98\x80\r\n",
         true, "8bit",
         "Gr\xc3\xbc\xc3\x9f"
         "e \xe2\x80\x93 \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x98\x80\r\n"},
        // The no-break space stays one, edited too.
        {"NBSP", "10\xc2\xa0km\r\n", true, "8bit", "10\xc2\xa0km\r\n"},
        {"a NUL, quoted-printable", QByteArray("a\0b\r\n", 5), true, "quoted-printable", "a=00b\r\n"},
        // Read as Zeptora reads a note: UTF-8 when it is, else Latin-1.
        {"not UTF-8: Latin-1, as the box shows it",
         "Gr\xfc\xdf"
         "e aus K\xf6ln\r\n",
         false, "8bit",
         "Gr\xc3\xbc\xc3\x9f"
         "e aus K\xc3\xb6ln\r\n"},
        {"lone CR: a line break in the box", "one\rtwo", false, "", "one\r\ntwo\r\n"},
        {"U+2028: a line break in the box", "one\xe2\x80\xa8two", false, "", "one\r\ntwo\r\n"},
    };
    for (const auto& c : cases) {
        for (const bool edited : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (edited ? ", edited" : ", unchanged"));
            m_form.reset();
            m_errors.clear();
            ASSERT_NO_FATAL_FAILURE(
                startWith(Greeting + oneMessage("C: MAIL FROM:<me@example.org>*") + QStringList{"SILENT"},
                          "to@example.org", c.note));
            if (edited) {
                ui().reMessageText->setFocus();
                ui().reMessageText->moveCursor(QTextCursor::Start);
                QTest::keyClick(ui().reMessageText, Qt::Key_X);
            }
            EXPECT_EQ(m_form->sendsNoteAsRead(), c.asRead && !edited);
            const QTextDocument* loaded = ui().reMessageText->document();
            const QFont font = loaded->defaultFont();
            const qreal margin = loaded->documentMargin();
            const QTextOption option = loaded->defaultTextOption();
            ASSERT_NO_FATAL_FAILURE(sendAndWait());
            EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join("|").toStdString();
            EXPECT_TRUE(m_server->mismatches().isEmpty()) << m_server->mismatches().join("|").toStdString();
            const Received received = split(m_server->body());
            EXPECT_EQ(received.encoding, c.encoding);
            EXPECT_EQ(received.body, (edited ? "x" : "") + c.sent);
            EXPECT_EQ(linesStarting("MAIL FROM:<me@example.org> BODY=8BITMIME"), c.encoding == "8bit" ? 1 : 0);
            // Sent, the box is empty, as it was made, and so is what a Send would send now.
            EXPECT_FALSE(m_form->sendsNoteAsRead());
            const QTextDocument* emptied = ui().reMessageText->document();
            EXPECT_TRUE(emptied->isEmpty());
            EXPECT_EQ(emptied->defaultFont(), font);
            EXPECT_EQ(emptied->documentMargin(), margin);
            EXPECT_EQ(emptied->defaultTextOption().wrapMode(), option.wrapMode());
            EXPECT_TRUE(emptied->isUndoRedoEnabled());
            ui().reMessageText->setFocus();
            QTest::keyClicks(ui().reMessageText, "next");
            EXPECT_EQ(ui().reMessageText->toPlainText(), "next");
        }
    }
}

// Qt's own edit box judges the rule on the line breaks it holds: BoxLineBreaks are the characters
// it takes for them, and a note goes as read exactly when the box, given its text, holds the same
// message (each line break one "\n", CR LF read as LF).
TEST(MailNoteAsRead, GoesAsReadExactlyWhenTheBoxHoldsTheSameMessage) {
    const struct {
        const char* name;
        QByteArray between; // put between "a" and "b"
    } cases[] = {
        {"LF", "\n"},
        {"CR LF", "\r\n"},
        {"lone CR", "\r"},
        {"U+2028", "\xe2\x80\xa8"},
        {"U+2029", "\xe2\x80\xa9"},
        {"U+FDD0", "\xef\xb7\x90"},
        {"U+FDD1", "\xef\xb7\x91"},
        {"U+0085, next line", "\xc2\x85"},
        {"vertical tab", "\x0b"},
        {"form feed", "\x0c"},
        {"no-break space", "\xc2\xa0"},
        {"U+FFFC, object replacement", "\xef\xbf\xbc"},
    };
    QTextEdit box; // as the Send page's
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray note = "a" + c.between + "b";
        box.setPlainText(QString::fromUtf8(note));
        // Qt's plain text has "\n" where the box holds a line break, and each other character of
        // the raw text as it stands (but a no-break space, which it makes a space).
        QString held = box.document()->toRawText();
        const QString plain = box.document()->toPlainText();
        ASSERT_EQ(plain.size(), held.size());
        for (qsizetype i = 0; i < held.size(); ++i) {
            EXPECT_EQ(zeptora::mail::isBoxLineBreak(held[i].unicode()), plain[i] == QLatin1Char('\n'))
                << "U+" << QString::number(held[i].unicode(), 16).toStdString();
            if (plain[i] == QLatin1Char('\n'))
                held[i] = QLatin1Char('\n');
        }
        QByteArray read = note;
        read.replace("\r\n", "\n");
        EXPECT_EQ(
            zeptora::mail::noteGoesAsRead(std::string_view(note.constData(), static_cast<std::size_t>(note.size()))),
            held.toUtf8() == read)
            << held.toStdString();
    }
}

// Any change of the box ends the note as read, also one that leaves it as loaded or unmodified.
TEST_F(MailSmtpSession, TheNoteGoesAsReadOnlyUntilTheBoxChanges) {
    // In both cases isModified() is false at a moment when the box has already been changed, so
    // sendsNoteAsRead() cannot rest on that flag alone.
    const struct {
        const char* name;
        std::function<void(const MailParts&)> change;
        QByteArray sent;
    } cases[] = {
        {"typed and undone",
         [](const MailParts& parts) {
             QTest::keyClick(parts.reMessageText, Qt::Key_X);
             QTest::keyClick(parts.reMessageText, Qt::Key_Z, Qt::ControlModifier);
             EXPECT_FALSE(parts.reMessageText->document()->isModified()) << "back where it was loaded";
         },
         "Hello\r\n..dot line\r\n"},
        {"Clear, then typed",
         [](const MailParts& parts) {
             QTest::mouseClick(parts.ClearBtn, Qt::LeftButton);
             EXPECT_FALSE(parts.reMessageText->document()->isModified()) << "clear() leaves it unmodified";
             // Clear has emptied the recipient too, and Send needs one again.
             parts.eTo->setText("to@example.org");
             parts.reMessageText->setFocus();
             QTest::keyClicks(parts.reMessageText, "new");
         },
         "new\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_form.reset();
        m_errors.clear();
        ASSERT_NO_FATAL_FAILURE(startWith(Greeting + oneMessage() + QStringList{"SILENT"}, "to@example.org"));
        // The note must count as read at first, or the check after the change would prove nothing.
        ASSERT_TRUE(m_form->sendsNoteAsRead());
        ui().reMessageText->setFocus();
        c.change(ui());
        EXPECT_FALSE(m_form->sendsNoteAsRead());
        ASSERT_NO_FATAL_FAILURE(sendAndWait());
        EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join("|").toStdString();
        EXPECT_EQ(split(m_server->body()).body, c.sent);
    }
}

// The box shows a note as Zeptora's note window does, and the attached file is read by the same
// rule: what is not UTF-8 is Latin-1, and both go as UTF-8 under that charset.
TEST_F(MailSmtpSession, ANoteAndAnAttachedFileThatAreNotUtf8GoAsTheirLatin1Text) {
    const QByteArray note = "Gr\xfc\xdf"
                            "e aus K\xf6ln\r\n";
    ASSERT_NO_FATAL_FAILURE(startWith(Greeting + oneMessage("C: MAIL FROM:<me@example.org>*") +
                                          oneMessage("C: MAIL FROM:<me@example.org>*") + QStringList{"SILENT"},
                                      "to@example.org", note));
    EXPECT_EQ(ui().reMessageText->toPlainText(), QString::fromUtf8("Grüße aus Köln\n"));
    EXPECT_EQ(ui().reMessageText->toPlainText(),
              QString::fromStdString(zeptora::decodeNote(note.toStdString()).text).replace("\r\n", "\n"));
    writeFile("menu.txt", "Caf\xe9 \xe0 la carte\r\n");
    m_chosenFile = m_dir.filePath("menu.txt");
    ui().cbSendFile->setChecked(true);
    ASSERT_NO_FATAL_FAILURE(sendAndWait());
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join("|").toStdString();
    EXPECT_TRUE(m_server->mismatches().isEmpty()) << m_server->mismatches().join("|").toStdString();
    EXPECT_TRUE(m_server->received().contains("Gr\xc3\xbc\xc3\x9f"
                                              "e aus K\xc3\xb6ln"));
    const Received file = split(m_server->body());
    EXPECT_TRUE(m_server->body().contains("\r\nContent-Type: text/plain; charset=UTF-8\r\n"));
    EXPECT_EQ(file.encoding, "8bit");
    EXPECT_EQ(file.body, "Caf\xc3\xa9 \xc3\xa0 la carte\r\n");
}

// An attached file that cannot be read as a note can (a FIFO, a folder, gone) is named in a box when
// Send is pressed, and nothing goes: not the note either. The window never waits on it.
TEST_F(MailSmtpSession, AnAttachedFileThatCannotBeReadIsNamedAndNothingIsSent) {
    const QString fifo = m_dir.filePath("fifo.txt");
    WaitingFifo waiting(fifo.toUtf8());
    ASSERT_TRUE(waiting.made());
    const struct {
        const char* name;
        QString path;
    } cases[] = {{"a FIFO", fifo}, {"a folder", m_dir.path()}, {"gone", m_dir.filePath("gone.txt")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_form.reset();
        m_errors.clear();
        ASSERT_NO_FATAL_FAILURE(startWith(Greeting + QStringList{"C: QUIT", "S: 221 bye", "CLOSE"}, "to@example.org"));
        m_chosenFile = c.path;
        ui().cbSendFile->setChecked(true);
        QTest::mouseClick(ui().SendBtn, Qt::LeftButton);
        ASSERT_EQ(m_errors.size(), 1) << m_errors.join("|").toStdString();
        EXPECT_TRUE(m_errors[0].startsWith("Cannot read \"" + c.path + "\". ")) << m_errors[0].toStdString();
        EXPECT_FALSE(m_form->SMTP1()->Busy());
        EXPECT_EQ(linesStarting("MAIL"), 0);
        // The window still answers: Quit ends the session politely, as from an idle one.
        QTest::mouseClick(ui().QuitBtn, Qt::LeftButton);
        ASSERT_TRUE(m_server->waitUntilDone()) << m_server->mismatches().join("|").toStdString();
        EXPECT_TRUE(m_server->mismatches().isEmpty()) << m_server->mismatches().join("|").toStdString();
    }
}

// A server that ends the session in the middle of the message: the status bar does not read as if
// the message went whole, neither behind the box nor after it.
TEST_F(MailSmtpSession, AServerThatEndsTheSessionDuringTheDataLeavesTheTransferAborted) {
    const QByteArray note = QByteArray("A line of the note that goes on and on.\r\n").repeated(3500);
    ASSERT_NO_FATAL_FAILURE(
        startWith(Greeting + QStringList{"C: MAIL FROM:<me@example.org>", "S: 250 ok", "C: RCPT TO:<to@example.org>",
                                         "S: 250 ok", "C: DATA", "S: 354 go ahead", "S: 421 closing now", "CLOSE"},
                  "to@example.org", note));
    QStringList statusAtBox;
    zeptora::DesktopSeam::Answers answers;
    answers.box = [&](const zeptora::DesktopSeam::Box& box) {
        m_errors << box.text;
        statusAtBox << ui().SMTPStatus->currentMessage();
    };
    zeptora::DesktopSeam::setAnswers(std::move(answers));
    ASSERT_NO_FATAL_FAILURE(sendAndWait());
    ASSERT_EQ(m_errors.size(), 1) << m_errors.join("|").toStdString();
    EXPECT_TRUE(m_errors[0].contains("421 closing now")) << m_errors[0].toStdString();
    EXPECT_EQ(statusAtBox, QStringList{"Transfer aborted"});
    EXPECT_EQ(ui().SMTPStatus->currentMessage(), "Transfer aborted");
}
