/*
 * Tests the TPOP control against a real Dovecot server that each test starts for itself. The
 * fixture holds the server, the control and a PopRecorder, which notes the control's signals and
 * lets a test act on them, for instance by retrieving a message when the count arrives. A test
 * starts the server, adds messages, connects, and then waits in the event loop until the recorder
 * or the control shows the state it needs. What the client cannot see, such as the login method or
 * the number of deletions, is read from the server's log.
 */
#include "DovecotServer.h"
#include "MailError.h"
#include "PopRecorder.h"
#include "QtPrinting.h"
#include "ReadableMessage.h"
#include "TPOP.h"
#include "TestCertificates.h"

#include <QFile>
#include <QHostAddress>

#include <gtest/gtest.h>

using namespace zeptora::mail;
using namespace zeptora::mail::test;

namespace {

// Opened without text mode, so the line ends stay as they are in the file. A file that cannot be
// opened fails the expectation and gives an empty array.
QByteArray sample(const char* name) {
    QFile file(QStringLiteral(MAIL_TEST_DATA "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// What the conversion makes of a sample: what the control must show once the message has crossed
// the wire whole.
QString readable(const QByteArray& message) {
    ReadableMessage converted(message.toStdString());
    std::string text;
    // Each call appends to text and returns true while there is more to convert; one step is
    // limited to 1 << 20, which is 1048576.
    while (converted.convertSome(text, 1 << 20)) {
    }
    return QString::fromStdString(text);
}

// A control on a private Dovecot, connected the way the window connects it.
class TPOPDovecotTest : public ::testing::Test {
protected:
    void startServer(DovecotServer::Options options = {}) {
        m_server = std::make_unique<DovecotServer>(options);
        QString error;
        // A failed ASSERT returns from this helper alone; the test body goes on with its next
        // statement.
        ASSERT_TRUE(m_server->start(&error)) << error.toStdString();
    }
    // Valid only after startServer(), which creates the object.
    DovecotServer& server() { return *m_server; }

    // The password is set for each connection because the control clears it when a session ends.
    void connect(const QString& password = QString::fromLatin1(DovecotServer::Password)) {
        pop.setRemoteHost(server().host());
        pop.setUserId(QString::fromLatin1(DovecotServer::User));
        pop.setPassword(password);
        pop.Connect();
    }
    // Quits and waits until the control is disconnected.
    void quit() {
        pop.Quit();
        // State 6 is disconnected. The goodbye needs the server's answer, so the event loop has to
        // run until then.
        ASSERT_TRUE(PopRecorder::waitFor([this] { return pop.State() == 6; }));
    }

    TPOP pop;
    PopRecorder recorder{pop};

private:
    // As the last member it is destroyed first, so the server is gone before the recorder and the
    // control.
    std::unique_ptr<DovecotServer> m_server;
};

} // namespace

TEST_F(TPOPDovecotTest, ReadsThreeMessagesOneAtATimeAndDeletesNothing) {
    startServer();
    const char* files[] = {"alternative.eml", "latin1-qp.eml", "attachment.eml"};
    for (const char* file : files)
        server().addMessage(sample(file));
    // Retrieving from within the count's signal is what starts the first message; with a count of
    // 0 there would be no message 1 to ask for.
    recorder.onCount = [this](int number) {
        if (number > 0)
            pop.RetrieveMessage(1);
    };
    connect();
    ASSERT_TRUE(PopRecorder::waitFor([this] { return recorder.finished() == 1; }))
        << recorder.events().join(", ").toStdString();
    // States 1 to 4 are the way to a connection, protocol 1 and 2 the login phase and the session
    // after it. These six events precede the count, so the count stands at index 6, on which
    // another test relies.
    EXPECT_EQ(recorder.events(), QStringList({"state 1", "state 2", "state 3", "state 4", "protocol 1", "protocol 2",
                                              "count 3", "doc 1", "doc 2", "doc 3", "doc 5"}));
    EXPECT_TRUE(recorder.headerLines().contains(QStringLiteral("Subject: Grüße aus Köln")));
    EXPECT_TRUE(recorder.headerLines().contains(QStringLiteral("From: Jonas Müller <jonas@example.org>")));
    EXPECT_EQ(recorder.text(), readable(sample(files[0])));
    // readable() uses the same converter as the control, so a fault in both would cancel out.
    // These literal texts check the conversion on its own.
    EXPECT_TRUE(recorder.text().contains(QStringLiteral("20 € für das Café")));
    // Counted in bytes of the message as it is stored, not in characters of the converted text.
    EXPECT_EQ(pop.DocOutput().BytesTransferred, sample(files[0]).size());
    EXPECT_FALSE(pop.Busy());

    for (int number : {2, 3}) {
        SCOPED_TRACE(files[number - 1]);
        recorder.clearShown();
        pop.RetrieveMessage(number);
        // finished() counts retrievals that have ended and is not reset by clearShown(). Here it
        // equals the message number because the messages are read in order.
        ASSERT_TRUE(PopRecorder::waitFor([&] { return recorder.finished() == number; }));
        EXPECT_EQ(recorder.text(), readable(sample(files[number - 1])));
        EXPECT_FALSE(recorder.headerLines().isEmpty());
        // A header folded over several lines in the message must arrive as one line, with no line
        // break left in it.
        for (const QString& line : recorder.headerLines())
            EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))) << line.toStdString();
        EXPECT_EQ(recorder.errorNumber(), 0);
    }
    // The recorder still holds the last of the three messages, whose attachment is shown as a line
    // of text with name, type and size.
    EXPECT_TRUE(
        recorder.text().contains(QStringLiteral("Attachment: Rechnung März.pdf (application/pdf, 3072 bytes)")));

    quit();
    EXPECT_EQ(recorder.events().mid(recorder.events().size() - 2), QStringList({"state 5", "state 6"}));
    EXPECT_TRUE(pop.Password().isEmpty());
    // Dovecot counts the deletions of a session when it ends.
    ASSERT_TRUE(PopRecorder::waitFor([this] { return server().log().contains("del=0/3"); }))
        << server().log().toStdString();
    EXPECT_TRUE(server().log().contains("retr=3/"));
}

TEST_F(TPOPDovecotTest, TextThatIsNotValidUtf8ComesAsUtf8WithReplacementCharacters) {
    startServer();
    // The literal is split after \xdf because a hexadecimal escape takes in as many hex digits as
    // follow, and the "e" would become part of it.
    server().addMessage(QByteArrayLiteral("Subject: bad bytes\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                                          "\xef\xbb\xbfGr\xfc\xdf"
                                          "e \xe2\x82 caf\xc3\xa9 \xed\xa0\x80.\r\n"));
    recorder.onCount = [this](int) { pop.RetrieveMessage(1); };
    connect();
    ASSERT_TRUE(PopRecorder::waitFor([this] { return recorder.finished() == 1; }))
        << recorder.events().join(", ").toStdString();
    EXPECT_EQ(recorder.events().mid(6), QStringList({"count 1", "doc 1", "doc 2", "doc 3", "doc 5"}));
    // The byte order mark at the start is no part of the text.
    EXPECT_EQ(recorder.text(), QStringLiteral("Gr\ufffd\ufffde \ufffd\ufffd caf\u00e9 \ufffd\ufffd\ufffd.\n"));
}

TEST_F(TPOPDovecotTest, AnEmptyMailboxCountsZeroAndRetrievesNothing) {
    startServer();
    connect();
    // The recorder's count is -1 until one arrives, so 0 here is a count the server really gave.
    ASSERT_TRUE(PopRecorder::waitFor([this] { return recorder.count() == 0; }));
    EXPECT_FALSE(pop.Busy());
    EXPECT_EQ(pop.ProtocolState(), 2);
    EXPECT_FALSE(recorder.events().join(' ').contains(QStringLiteral("doc")));
    quit();
}

TEST_F(TPOPDovecotTest, AWrongPasswordIsAnErrorBeforeAuthorizationAndTheNextAttemptWorks) {
    startServer();
    server().addMessage(sample("dotline.eml"));
    connect(QStringLiteral("wrong"));
    ASSERT_TRUE(PopRecorder::waitFor([this] { return recorder.errorNumber() != 0; }));
    EXPECT_EQ(recorder.errorNumber(), AuthFailed);
    // The protocol state is noted when the error comes: 1 means that the login had not succeeded,
    // which is how a window can tell this error from a later one.
    EXPECT_EQ(recorder.protocolStateAtError(), 1);
    EXPECT_FALSE(recorder.errorDetails().isEmpty());
    // The control ends the refused session itself.
    ASSERT_TRUE(PopRecorder::waitFor([this] { return pop.State() == 6; }));
    EXPECT_TRUE(pop.Password().isEmpty());
    EXPECT_EQ(recorder.count(), -1);

    recorder.onCount = [this](int) { pop.RetrieveMessage(1); };
    // The same control is used again once it is disconnected, and connect() sets the right
    // password in place of the one that was cleared.
    connect();
    ASSERT_TRUE(PopRecorder::waitFor([this] { return recorder.finished() == 1; }));
    // The message has lines of one and two dots. POP3 doubles a leading dot on the wire, so they
    // must come back as stored, and the line with a single dot must not end the message early.
    EXPECT_EQ(recorder.text(), QStringLiteral("The next lines start with dots:\n.\n..\n.hidden file\nEnd.\n"));
    quit();
}

TEST_F(TPOPDovecotTest, APlainLoginGoesOnlyToAServerOnThisMachine) {
    startServer();
    // On 127.0.0.1, without STLS or APOP: USER and PASS.
    connect();
    ASSERT_TRUE(PopRecorder::waitFor([this] { return recorder.count() == 0; }));
    EXPECT_TRUE(server().log().contains("Login: user=<tester>")) << server().log().toStdString();
    quit();

    // The same server taken for one elsewhere never sees the password.
    pop.setLoopbackTest([](const QHostAddress&) { return false; });
    connect();
    // The first session also ended in state 6, but without an error. The error number shows that
    // it is the second attempt that has ended.
    ASSERT_TRUE(PopRecorder::waitFor([this] { return pop.State() == 6 && recorder.errorNumber() != 0; }));
    EXPECT_EQ(recorder.errorNumber(), AuthFailed);
    EXPECT_EQ(recorder.errorDescription(),
              QStringLiteral("The POP server offers no encryption: the password was not sent"));
    ASSERT_TRUE(PopRecorder::waitFor([this] { return server().log().contains("no auth attempts"); }))
        << server().log().toStdString();
    // The log covers both sessions, so a count of one means that the second got no login through.
    EXPECT_EQ(server().log().count("Login: user=<tester>"), 1);
}

TEST_F(TPOPDovecotTest, UsesApopWhenTheServerOffersItWithoutTls) {
    // Without certificate files there is no STLS on offer, which leaves APOP as the way to log in
    // without sending the password.
    startServer({.certificateFile = {}, .keyFile = {}, .apop = true});
    connect();
    ASSERT_TRUE(PopRecorder::waitFor([this] { return recorder.count() == 0; }));
    EXPECT_TRUE(server().log().contains("method=APOP")) << server().log().toStdString();
    quit();
}

TEST_F(TPOPDovecotTest, ReadsThroughStlsWithATrustedCertificate) {
    const auto& certificates = TestCertificates::get();
    ASSERT_FALSE(certificates.caFile.isEmpty());
    // APOP is switched on here too, so the plain login found in the log is the control's choice
    // and not the lack of another.
    startServer({.certificateFile = certificates.localCertFile, .keyFile = certificates.localKeyFile, .apop = true});
    server().addMessage(sample("latin1-qp.eml"));
    recorder.onCount = [this](int) { pop.RetrieveMessage(1); };
    connect();
    ASSERT_TRUE(PopRecorder::waitFor([this] { return recorder.finished() == 1; }))
        << recorder.events().join(", ").toStdString() << recorder.errorDetails().join('\n').toStdString();
    EXPECT_EQ(recorder.text(), readable(sample("latin1-qp.eml")));
    // Inside TLS the plain login, not APOP.
    EXPECT_TRUE(server().log().contains("method=PLAIN")) << server().log().toStdString();
    EXPECT_TRUE(server().log().contains(", TLS")) << server().log().toStdString();
    quit();
}

TEST_F(TPOPDovecotTest, ACertificateThatDoesNotCheckOutEndsTheSessionBeforeTheLogin) {
    const auto& certificates = TestCertificates::get();
    ASSERT_FALSE(certificates.caFile.isEmpty());
    startServer(
        {.certificateFile = certificates.otherHostCertFile, .keyFile = certificates.otherHostKeyFile, .apop = false});
    connect();
    ASSERT_TRUE(PopRecorder::waitFor([this] { return pop.State() == 6 && recorder.errorNumber() != 0; }));
    EXPECT_EQ(recorder.errorNumber(), TlsFailed);
    EXPECT_FALSE(recorder.errorDetails().isEmpty());
    // Protocol state 1 begins the login phase. It is never reported, so the session ended before a
    // name or password was due.
    EXPECT_FALSE(recorder.events().contains(QStringLiteral("protocol 1")));
    EXPECT_FALSE(server().log().contains("Login:"));
    EXPECT_FALSE(server().log().contains("auth failed"));
}

TEST_F(TPOPDovecotTest, ARetrievalAskedForDuringAnotherSupersedesIt) {
    startServer();
    QByteArray big = "From: a@example.org\r\nSubject: big one\r\n\r\n";
    // Some 1.9 million bytes, so that the first message is still on its way when the second is
    // asked for.
    for (int i = 0; i < 40000; ++i)
        big += "line " + QByteArray::number(i) + " of the first message, which is long\r\n";
    server().addMessage(big);
    server().addMessage(sample("dotline.eml"));
    bool switched = false;
    recorder.onCount = [this](int) { pop.RetrieveMessage(1); };
    recorder.onDoc = [&](const MailDocument& doc) {
        // As soon as the first message starts coming in, the user asks for the second.
        if (!switched && doc.State == MailDocument::HeadersDone) {
            switched = true;
            // Drops the header lines already shown for the first message, so the checks below see
            // only what came after the switch.
            recorder.clearShown();
            pop.RetrieveMessage(2);
        }
    };
    connect();
    ASSERT_TRUE(PopRecorder::waitFor([this] { return recorder.finished() >= 1 && !pop.Busy(); }));
    // The superseded retrieval reports no end of its own, so one end is counted for two requests.
    EXPECT_EQ(recorder.finished(), 1);
    EXPECT_TRUE(recorder.headerLines().contains(QStringLiteral("Subject: Dots")));
    EXPECT_FALSE(recorder.headerLines().contains(QStringLiteral("Subject: big one")));
    EXPECT_EQ(recorder.text(), QStringLiteral("The next lines start with dots:\n.\n..\n.hidden file\nEnd.\n"));
    EXPECT_EQ(recorder.errorNumber(), 0);
    quit();
}
