/*
 * Feeds the mail window's POP handlers by hand with message counts, errors and a document in its
 * successive states, then checks what the reading widgets show. No server has to answer, so each
 * check follows directly on the call or click before it. A retrieval runs from Initiating through
 * HeadersDone and the data blocks to Finished, and the view and status line build up on the way.
 * An error sets a failed flag that outlives the call, changes how a later Finished reads and is
 * cleared by connecting again. Each test calls start() before it touches the form.
 */
#include "MailFormFixture.h"

#include "MailError.h"
#include "TPOP.h"

#include <QSignalSpy>
#include <QtTest>

using zeptora::mail::MailDocument;
using zeptora::mail::UpDown;

// Zero falls outside the usual range of 1 to the count: the maximum and the number box both go to
// 0, while the text already in view stays.
TEST_F(MailFormFixture, ACountOfNoMessagesDisablesTheArrows) {
    start();
    ui().mReadMessage->setPlainText("kept");
    m_form->POP1RefreshMessageCount(0);
    EXPECT_EQ(ui().lMessageCount->text(), "0");
    EXPECT_FALSE(ui().udCurMessage->isEnabled());
    EXPECT_EQ(ui().udCurMessage->maximum(), 0);
    EXPECT_EQ(ui().eCurMessage->text(), "0");
    EXPECT_EQ(ui().mReadMessage->toPlainText(), "kept");
}

TEST_F(MailFormFixture, ArrowsBrowseFromOneToTheCountWithoutWrappingAround) {
    start();
    m_form->POP1RefreshMessageCount(3);
    EXPECT_EQ(ui().lMessageCount->text(), "3");
    EXPECT_TRUE(ui().udCurMessage->isEnabled());
    EXPECT_EQ(ui().udCurMessage->minimum(), 1);
    EXPECT_EQ(ui().udCurMessage->maximum(), 3);
    EXPECT_EQ(ui().eCurMessage->text(), "1");
    QSignalSpy moved(ui().udCurMessage, &UpDown::clicked);
    // The clicks column is a running total, and a press that cannot move adds nothing. From 1,
    // down stays at 1 with 0 signals; two ups reach 3 with 2; a third up stays at 3, still 2; down
    // then gives 2 with 3.
    const struct {
        bool up;
        const char* shown;
        int clicks;
    } steps[] = {{false, "1", 0}, {true, "2", 1}, {true, "3", 2}, {true, "3", 2}, {false, "2", 3}};
    for (const auto& step : steps) {
        QTest::mouseClick(step.up ? ui().udCurMessage->upArrow() : ui().udCurMessage->downArrow(), Qt::LeftButton);
        EXPECT_EQ(ui().eCurMessage->text(), step.shown);
        EXPECT_EQ(moved.count(), step.clicks);
    }
    // A long count still shows whole, before "messages)".
    m_form->POP1RefreshMessageCount(123456);
    // The first check catches a number cut off by its label, the second a label that has grown
    // over its neighbour.
    EXPECT_LE(ui().lMessageCount->sizeHint().width(), ui().lMessageCount->width());
    EXPECT_LT(ui().lMessageCount->geometry().right(), m_form->findChild<QLabel*>("Label11")->x());
    // A count after browsing starts at message 1 again.
    m_form->POP1RefreshMessageCount(2);
    EXPECT_EQ(ui().eCurMessage->text(), "1");
}

TEST_F(MailFormFixture, ArrowsRetrieveNothingWhileNotAuthorized) {
    start();
    m_form->POP1RefreshMessageCount(3);
    ui().mReadMessage->setPlainText("message 1");
    m_form->POP1Error(zeptora::mail::ServerRefused, "-ERR");
    QTest::mouseClick(ui().udCurMessage->upArrow(), Qt::LeftButton);
    EXPECT_EQ(ui().mReadMessage->toPlainText(), "message 1");
    // The flag is still set after the press: an arrow does not clear it the way Connect does.
    EXPECT_TRUE(m_form->POPFailed());
}

TEST_F(MailFormFixture, ConnectingHandsTheFieldsToTheClientAndStartsAClearView) {
    start();
    ui().ePOPServer->setText(silentHost());
    ui().eUserName->setText("tester");
    ui().ePassword->setText("s3cret");
    // The old text and the error below are planted so that the checks after the click prove
    // Connect cleared them, not that they were never there.
    ui().mReadMessage->setPlainText("an old message");
    m_form->POP1Error(zeptora::mail::ConnectionLost, "gone");
    ASSERT_TRUE(m_form->POPFailed());
    QTest::mouseClick(ui().POPConnectBtn, Qt::LeftButton);
    EXPECT_EQ(m_form->POP1()->RemoteHost(), silentHost());
    EXPECT_EQ(m_form->POP1()->UserId(), "tester");
    EXPECT_EQ(m_form->POP1()->Password(), "s3cret");
    EXPECT_TRUE(ui().mReadMessage->toPlainText().isEmpty());
    EXPECT_FALSE(m_form->POPFailed());
}

TEST_F(MailFormFixture, ARetrievedMessageShowsItsHeadersAsLinesThenItsText) {
    start();
    // One document serves every step, so its headers are still in it when the data blocks arrive;
    // the full text compared below shows they are not written twice.
    MailDocument doc;
    doc.State = MailDocument::Initiating;
    m_form->POP1DocOutput(doc);
    EXPECT_EQ(ui().POPStatus->currentMessage(), "Initiating document transfer");

    doc.State = MailDocument::HeadersDone;
    doc.Headers.Add("From", "Alice <alice@x.test>");
    doc.Headers.Add("Subject", "Grüße");
    m_form->POP1DocOutput(doc);
    EXPECT_EQ(ui().POPStatus->currentMessage(), "Retrieving headers");
    // An empty line sets the text apart from the headers.
    EXPECT_EQ(ui().mReadMessage->toPlainText(), "From: Alice <alice@x.test>\nSubject: Grüße\n\n");

    // The blocks join without anything between them; a CR LF split between two shows as one break.
    const struct {
        const char* block;
        // The total so far, line-end characters included: 10, then 10 + 8 = 18, 18 + 10 = 28 and
        // 28 + 5 = 33.
        qint64 bytes;
    } blocks[] = {{"Dear Bob,\r", 10}, {"\nsee you", 18}, {" at ten.\r\n", 28}, {"Alice", 33}};
    doc.State = MailDocument::DataBlock;
    for (const auto& block : blocks) {
        doc.Data = block.block;
        doc.BytesTransferred = block.bytes;
        m_form->POP1DocOutput(doc);
        EXPECT_EQ(ui().POPStatus->currentMessage(), QString("Retrieving data - %1 bytes").arg(block.bytes));
    }
    EXPECT_EQ(ui().mReadMessage->toPlainText(),
              "From: Alice <alice@x.test>\nSubject: Grüße\n\nDear Bob,\nsee you at ten.\nAlice");

    doc.State = MailDocument::Finished;
    m_form->POP1DocOutput(doc);
    // The 33 is the total left in the document by the last block.
    EXPECT_EQ(ui().POPStatus->currentMessage(), "Retrieval complete (33 bytes data)");
    // State also takes a plain number; 4 leaves the line reading as it did after Finished.
    doc.State = 4;
    m_form->POP1DocOutput(doc);
    EXPECT_EQ(ui().POPStatus->currentMessage(), "Retrieval complete (33 bytes data)");
}

TEST_F(MailFormFixture, APopErrorShowsItsBoxAndTheRetrievalEndsAborted) {
    start();
    // Planted so that a change would show: an error outside authorization must leave the
    // connection line alone.
    ui().ConnectStatus->showMessage("Connected to POP server: pop.test");
    m_form->POP1Error(zeptora::mail::ConnectionLost, "The server closed the connection");
    EXPECT_EQ(m_errors, QStringList{"1006 - The server closed the connection"});
    EXPECT_TRUE(m_form->POPFailed());
    EXPECT_EQ(ui().ConnectStatus->currentMessage(), "Connected to POP server: pop.test") << "not authorizing";
    MailDocument doc;
    // The same state reads as a complete retrieval when no error came before it, so the error has
    // to come first here.
    doc.State = MailDocument::Finished;
    m_form->POP1DocOutput(doc);
    EXPECT_EQ(ui().POPStatus->currentMessage(), "Transfer aborted");
}

TEST_F(MailFormFixture, HeaderLinesStartOnALineOfTheirOwn) {
    start();
    const struct {
        const char* before;
        const char* shown;
    } cases[] = {
        {"", "Subject: hi\n\n"},
        {"ends mid-line", "ends mid-line\nSubject: hi\n\n"},
        {"ends with its line\n", "ends with its line\nSubject: hi\n\n"},
    };
    // Headers are added after the text in view. A break goes in front only when that text stops
    // mid-line, so an empty view gains no leading blank line and a finished line no second break.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        ui().mReadMessage->setPlainText(QString::fromUtf8(c.before));
        MailDocument doc;
        doc.State = MailDocument::HeadersDone;
        doc.Headers.Add("Subject", "hi");
        m_form->POP1DocOutput(doc);
        EXPECT_EQ(ui().mReadMessage->toPlainText(), QString::fromUtf8(c.shown));
    }
}
