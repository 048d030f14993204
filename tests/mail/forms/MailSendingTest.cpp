/*
 * Exercises the send page through button presses and direct calls of the form's SMTP1 handlers, so
 * no transfer takes place and progress and errors are whatever the test passes in. The fixture
 * records what would reach the user: box texts in m_errors, opened addresses in m_opened, and file
 * dialogs in m_dialogs, answered from m_chosenFile. What Send does depends on how the window was
 * started: with a "recipient,note" argument it goes on to the connection check, without one it
 * opens the web site.
 */
#include "MailFormFixture.h"

#include "MailError.h"
#include "Maker.h"
#include "TSMTP.h"

#include <QSignalSpy>
#include <QtTest>

using zeptora::mail::MailDocument;

TEST_F(MailFormFixture, SendWithoutAHandedOverNoteOpensTheWebSiteAndCloses) {
    start();
    m_form->show();
    // A typed recipient and text do not count as a note handed over at start, so Send still takes
    // the web site path.
    ui().eTo->setText("bob@x.test");
    ui().reMessageText->setPlainText("typed");
    QTest::mouseClick(ui().SendBtn, Qt::LeftButton);
    EXPECT_EQ(m_opened, QStringList{QString::fromLatin1(zeptora::Maker::WebSite) + "|" + m_form->MailDir()});
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_F(MailFormFixture, SendWhileNotConnectedSaysSo) {
    writeFile("note1.txt", "hello");
    // No settings file is written, so no connection is begun, and the hand-off brings Send as far
    // as its connection check.
    start("bob@x.test,note1.txt");
    m_form->show();
    QTest::mouseClick(ui().SendBtn, Qt::LeftButton);
    EXPECT_EQ(m_errors, QStringList{"Not connected to SMTP server"});
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_TRUE(m_form->isVisible());
}

TEST_F(MailFormFixture, TheLogoOpensTheMakersWebSite) {
    start();
    QTest::mouseClick(ui().LogoImage, Qt::LeftButton);
    EXPECT_EQ(m_opened, QStringList{QString::fromLatin1(zeptora::Maker::WebSite) + "|" + m_dir.path()});
}

TEST_F(MailFormFixture, TransferProgressShowsInTheSendPagesStatusBar) {
    start();
    ui().eTo->setText("bob@x.test");
    MailDocument doc;
    // The document is reused, so each row sets all three numbers. A total of 0 gives a text
    // without a percentage, 2 of 3 gives 66% because the fraction is cut and not rounded, and
    // state 4 leaves the text before it.
    const struct {
        int state;
        qint64 total, done;
        const char* text;
    } rows[] = {
        {1, 0, 0, "Initiating document transfer"},
        {2, 0, 0, "Sending headers"},
        {3, 0, 0, "Sending..."},
        {3, 3, 2, "Sending data: 2 of 3 bytes (66%)"},
        {4, 3, 3, "Sending data: 2 of 3 bytes (66%)"},
        {5, 3, 3, "Mail sent to bob@x.test (3 bytes data)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        doc.State = row.state;
        doc.BytesTotal = row.total;
        doc.BytesTransferred = row.done;
        m_form->SMTP1DocInput(doc);
        EXPECT_EQ(ui().SMTPStatus->currentMessage(), row.text);
    }
}

TEST_F(MailFormFixture, AnErrorShowsItsBoxHidesTheLedAndAbortsTheNextTransfer) {
    start();
    // isVisible() is false for a child of a hidden window, so the LED checks need the form shown.
    m_form->show();
    m_form->SMTP1StateChanged(4);
    ASSERT_TRUE(ui().LedImage->isVisible());
    m_form->SMTP1Error(zeptora::mail::ConnectFailed, "Connection refused");
    EXPECT_EQ(m_errors, QStringList{"Could not establish a connection: Check for dial-up errors.\nConnection refused"});
    EXPECT_FALSE(ui().LedImage->isVisible());
    EXPECT_TRUE(m_form->SMTPFailed());
    // Unlike ConnectFailed, which has a sentence of its own, this code is shown as its number, a
    // dash and the text.
    m_form->SMTP1Error(zeptora::mail::ServerRefused, "The server refused the message");
    EXPECT_EQ(m_errors.last(), "1005 - The server refused the message");
    MailDocument done;
    done.State = MailDocument::Finished;
    m_form->SMTP1DocInput(done);
    EXPECT_EQ(ui().SMTPStatus->currentMessage(), "Transfer aborted");
}

TEST_F(MailFormFixture, TheAttachBoxChoosesAFileAndShowsItInItsCaption) {
    start();
    m_chosenFile = m_dir.filePath("notes.txt");
    QTest::mouseClick(ui().cbSendFile, Qt::LeftButton);
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(m_fileFilter, "Text Files (*.txt)");
    EXPECT_TRUE(ui().cbSendFile->isChecked());
    EXPECT_EQ(ui().cbSendFile->text(), "&Attach Text File: " + *m_chosenFile);
    EXPECT_EQ(m_form->attachedFile(), *m_chosenFile);

    // Unchecking asks for no file, so the dialog count stays at 1.
    QTest::mouseClick(ui().cbSendFile, Qt::LeftButton);
    EXPECT_FALSE(ui().cbSendFile->isChecked());
    EXPECT_EQ(ui().cbSendFile->text(), "&Attach Text File");
    EXPECT_EQ(m_dialogs, 1);

    m_chosenFile.reset(); // cancelled
    QTest::mouseClick(ui().cbSendFile, Qt::LeftButton);
    EXPECT_EQ(m_dialogs, 2);
    EXPECT_FALSE(ui().cbSendFile->isChecked());
    EXPECT_EQ(ui().cbSendFile->text(), "&Attach Text File");
}

TEST_F(MailFormFixture, ClearEmptiesThePageButKeepsTheAttachBox) {
    writeFile("note1.txt", "hello");
    start("bob@x.test,note1.txt");
    ui().eCC->setText("carol@x.test");
    m_chosenFile = "/tmp/a.txt";
    // Checking the box from code asks for a file just as a click does, so m_chosenFile must be set
    // before.
    ui().cbSendFile->setChecked(true);
    QTest::mouseClick(ui().ClearBtn, Qt::LeftButton);
    for (QLineEdit* field : {ui().eTo, ui().eCC, ui().eSubject})
        EXPECT_TRUE(field->text().isEmpty()) << field->objectName().toStdString();
    EXPECT_TRUE(ui().reMessageText->toPlainText().isEmpty());
    EXPECT_TRUE(m_form->attachedFile().isEmpty());
    EXPECT_TRUE(ui().cbSendFile->isChecked());
    EXPECT_EQ(ui().cbSendFile->text(), "&Attach Text File: /tmp/a.txt");
    // Clear resets the page, not the hand-off: the note's name is still held.
    EXPECT_EQ(m_form->MailParam(), "note1.txt");
}

TEST_F(MailFormFixture, TheHeadersAreTheSixOfTheWindowInOrder) {
    writeFile("ZptMail.cfg", (silentHost() + ",me@x.test\r\npop.test,me\r\n").toLatin1());
    start();
    ui().eTo->setText("bob@x.test");
    ui().eSubject->setText("Lunch");
    m_form->ComposeHeaders();
    // This reference looks into the client's own document, so it also shows the result of the
    // second ComposeHeaders() below.
    const auto& headers = m_form->SMTP1()->DocInput().Headers;
    ASSERT_EQ(headers.Count(), 6);
    const char* names[] = {"To", "From", "CC", "Subject", "Message-Id", "Content-Type"};
    // Item() counts from 1, the array from 0. The count was asserted before, so no number runs
    // past the last header.
    for (int number = 1; number <= 6; ++number)
        EXPECT_EQ(headers.Item(number).name, names[number - 1]);
    EXPECT_EQ(headers.Item(1).value, "bob@x.test");
    EXPECT_EQ(headers.Item(2).value, "me@x.test");
    EXPECT_EQ(headers.Item(3).value, "");
    EXPECT_EQ(headers.Item(4).value, "Lunch");
    EXPECT_TRUE(headers.Item(5).value.startsWith("Zeptora Mail_")) << headers.Item(5).value.toStdString();
    EXPECT_TRUE(headers.Item(5).value.endsWith("_me@x.test"));
    EXPECT_EQ(headers.Item(6).value, "TEXT/PLAIN; charset=US-ASCII");
    m_form->ComposeHeaders();
    EXPECT_EQ(headers.Count(), 6) << "composed afresh, not added to";
}

TEST_F(MailFormFixture, ResizingKeepsTheButtonsAtTheRightEdge) {
    start();
    m_form->show();
    // Both widths are worked out before the loop begins, from the starting width. The window
    // therefore first grows by 200 and then shrinks by 160, which tests both directions.
    for (int width : {m_form->width() + 200, m_form->width() + 40}) {
        SCOPED_TRACE(width);
        m_form->resize(width, m_form->height());
        QCoreApplication::processEvents();
        for (QPushButton* button : {ui().SendBtn, ui().ClearBtn, ui().QuitBtn})
            EXPECT_EQ(button->x(), m_form->width() - button->width() - 10);
        for (QLineEdit* edit : {ui().eTo, ui().eCC, ui().eSubject})
            EXPECT_EQ(edit->x() + edit->width(), ui().SendBtn->x() - 10);
    }
}
