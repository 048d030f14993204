#include "DesktopSession.h"
#include "DovecotServer.h"

#include <QDir>
#include <QFile>

// The real zptmail reading a mailbox on a private Dovecot, driven as a user drives it: the POP
// fields of the Connect To page typed in, Connect pressed, the first message read on the Get Mail
// page, the up arrow to the second. What the window shows is read back through the clipboard.

namespace {

// Places within the mail window, from its layout: the window has no frame on this bare display.
using Spot = DesktopSession::Spot;
constexpr Spot GetMailTab{120, 22};
constexpr Spot ConnectToTab{202, 22};
constexpr Spot PopHostField{209, 207};
constexpr Spot UserNameField{209, 236};
constexpr Spot PasswordField{209, 265};
constexpr Spot PopConnectButton{362, 236};
constexpr Spot MessageText{200, 250};
constexpr Spot UpArrow{108, 40};
constexpr Spot MessageNumber{80, 40};

const QString MailWindow = QStringLiteral("^Zeptora Mail$");

// The threads of a process that Qt's thread pools started and keep.
int pooledThreads(qint64 pid) {
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "Thread (pooled)")
            ++count;
    }
    return count;
}

QByteArray sample(const char* name) {
    QFile file(QStringLiteral(MAIL_TEST_DATA "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

} // namespace

class GetMailE2E : public DesktopSession {
protected:
    void TearDown() override {
        endProgram(m_zptmail, "zptmail");
        DesktopSession::TearDown();
    }

    void startZptmail() {
        m_zptmail.setProcessEnvironment(zeptoraEnvironment());
        m_zptmail.setWorkingDirectory(startDir());
        m_zptmail.setProcessChannelMode(QProcess::MergedChannels);
        m_zptmail.start(QStringLiteral(ZPTMAIL_BINARY), {});
        ASSERT_TRUE(m_zptmail.waitForStarted(30000)) << m_zptmail.errorString().toStdString();
        ASSERT_TRUE(waitFor([this] { return !findWindows(MailWindow).isEmpty(); })) << "the mail window did not open";
        m_window = findWindows(MailWindow).first();
        m_geometry = windowGeometry(m_window);
    }

    void clickAt(Spot spot) {
        xdotool({QStringLiteral("mousemove"), QString::number(m_geometry.x + spot.x),
                 QString::number(m_geometry.y + spot.y), QStringLiteral("click"), QStringLiteral("1")});
    }

    // The text of the message box on the Get Mail page, copied as a user would copy it.
    QString shownMessage() {
        clickAt(MessageText);
        pressKeys({QStringLiteral("ctrl+a")});
        pressKeys({QStringLiteral("ctrl+c")});
        return clipboardText();
    }
    bool waitForShown(const QString& part) {
        return waitFor([&] { return shownMessage().contains(part); });
    }

    // Connects on the Connect To page as a user does, and turns to the Get Mail page.
    void connectTo(const DovecotServer& server) {
        clickAt(ConnectToTab);
        clickAt(PopHostField);
        typeText(server.host());
        clickAt(UserNameField);
        typeText(QString::fromLatin1(DovecotServer::User));
        clickAt(PasswordField);
        typeText(QString::fromLatin1(DovecotServer::Password));
        clickAt(PopConnectButton);
        ASSERT_TRUE(waitFor([&] { return server.log().contains("Login: user=<tester>"); }))
            << server.log().toStdString();
        clickAt(GetMailTab);
    }

    QProcess m_zptmail;
    QString m_window;
    Geometry m_geometry;
};

TEST_F(GetMailE2E, ConnectsReadsTheFirstMessageAndArrowsToTheSecond) {
    DovecotServer server;
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    server.addMessage(sample("alternative.eml"));
    server.addMessage(sample("dotline.eml"));
    server.addMessage(sample("latin1-qp.eml"));

    startZptmail();
    connectTo(server);
    ASSERT_TRUE(waitForShown(QStringLiteral("20 € für das Café"))) << shownMessage().toStdString();
    const QString first = shownMessage();
    EXPECT_TRUE(first.contains(QStringLiteral("Subject: Grüße aus Köln\n"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("From: Jonas Müller <jonas@example.org>\n")));
    // The window paints on its own thread: a helper that Qt's painting takes is gone soon after.
    EXPECT_TRUE(waitFor([&] { return pooledThreads(m_zptmail.processId()) == 0; }, std::chrono::seconds(5)))
        << pooledThreads(m_zptmail.processId()) << " pooled threads";
    // A click in the text ends the selection the copying made: the picture shows the page as it reads.
    clickAt(MessageText);
    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    screenshot(QDir(QStringLiteral(E2E_ARTIFACT_DIR)).filePath(QStringLiteral("getmail.png")), m_window);

    clickAt(UpArrow);
    ASSERT_TRUE(waitForShown(QStringLiteral("The next lines start with dots:\n.\n..\n.hidden file\nEnd.")))
        << shownMessage().toStdString();
    const QString second = shownMessage();
    EXPECT_TRUE(second.startsWith(QStringLiteral("From: bob@example.com\n"))) << second.toStdString();
    EXPECT_FALSE(second.contains(QStringLiteral("Grüße")));

    // Quit on the Get Mail page: the window quits the POP session, and the server has kept everything.
    pressKeys({QStringLiteral("alt+q")});
    ASSERT_TRUE(waitFor([this] { return m_zptmail.state() == QProcess::NotRunning; }));
    ASSERT_TRUE(waitFor([&] { return server.log().contains("Logged out"); })) << server.log().toStdString();
    EXPECT_TRUE(server.log().contains("retr=2/")) << server.log().toStdString();
    EXPECT_TRUE(server.log().contains("del=0/3"));
}

TEST_F(GetMailE2E, MessagesOfEveryShapeReadWellTheirNumbersTyped) {
    DovecotServer server;
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    const struct {
        const char* file;
        QStringList shown; // each a part of what the page must show
    } messages[] = {
        {"adjacent-words.eml",
         {QStringLiteral("From: Jörg Müller – Redaktion <joerg@example.org>\n"),
          QStringLiteral("To: とめやま <tome@example.jp>\n"), QStringLiteral("Cc: Café € <cafe@example.net>\n"),
          QStringLiteral("Subject: Grüße aus Köln – € test\n"),
          QStringLiteral("Content-Transfer-Encoding: 8bit\n\nFive euros for the coffee.")}},
        {"no-boundary.eml", {QStringLiteral("\n\nThe mailer forgot the boundary.\nThis text must still show.")}},
        {"lost-boundary.eml",
         {QStringLiteral("\n\n--some-other-boundary\nContent-Type: text/plain\n\nThe parts are "
                         "marked with another boundary.")}},
        {"no-separator.eml",
         {QStringLiteral("Date: Wed, 23 Dec 2026 10:10:00 +0000\n\nThis first line of the text follows the header "
                         "at once.\nAnd the second one.")}},
        {"text-no-subtype.eml", {QStringLiteral("\n\nPlain text, whatever the header says.")}},
        {"inline-named-text.eml",
         {QStringLiteral("\n\nThe first text carries a name.\nThe second text is inline with a file name.\n"
                         "Attachment: kept.txt (text/plain, 26 bytes)")}},
        {"forwarded.eml",
         {QStringLiteral("See below.\n\n-------- Enclosed message --------\nFrom: Carla <carla@example.org>\n"
                         "Date: Tue, 22 Dec 2026 16:45:00 +0100\nSubject: Meeting moved to München\n\n"
                         "The meeting is on Friday in München.")}},
        {"digest.eml",
         {QStringLiteral("Subject: Tomatoes\n\nMine are still green.\n\n-------- Enclosed message --------\n"
                         "From: Eve <eve@example.com>\nDate: Mon, 21 Dec 2026 09:30:00 +0000\n"
                         "Subject: Re: Tomatoes\n\nPut a banana next to them.")}},
        {"nul-header.eml",
         {QStringLiteral("Received: from relay.example.com (hidden part) by pop.example.net; Wed, 23 Dec 2026 "
                         "12:30:00 +0000\n"),
          QStringLiteral("\n\nThe text after a header with a NUL.")}},
        // In lines of 4096 characters, which the window lays out at once.
        {nullptr,
         {QStringLiteral("Subject: long\n\n") + QString(4096, QLatin1Char('x')) + QLatin1Char('\n'),
          QLatin1Char('\n') + QString(2 * 1024 * 1024 % 4096 == 0 ? 4096 : 2 * 1024 * 1024 % 4096, QLatin1Char('x')) +
              QStringLiteral("\nafter it")}},
    };
    for (const auto& message : messages) {
        // The last one, a line of 2 MiB, is made here.
        server.addMessage(message.file != nullptr
                              ? sample(message.file)
                              : "Subject: long\r\n\r\n" + QByteArray(2 * 1024 * 1024, 'x') + "\r\nafter it\r\n");
    }

    startZptmail();
    connectTo(server);
    // The first at once, then each by its number typed in and Enter; the last one first.
    const int order[] = {0, 5, 1, 2, 3, 4, 6, 7, 8, 9};
    for (const int index : order) {
        const auto& message = messages[index];
        SCOPED_TRACE(message.file != nullptr ? message.file : "a line of 2 MiB");
        if (index > 0) {
            clickAt(MessageNumber);
            pressKeys({QStringLiteral("ctrl+a")});
            typeText(QString::number(index + 1));
            pressKeys({QStringLiteral("Return")});
        }
        ASSERT_TRUE(waitForShown(message.shown.last())) << shownMessage().left(2000).toStdString();
        const QString shown = shownMessage();
        for (const QString& part : message.shown)
            EXPECT_TRUE(shown.contains(part)) << part.left(200).toStdString() << "\n---- shown:\n"
                                              << shown.left(2000).toStdString();
    }
    pressKeys({QStringLiteral("alt+q")});
    ASSERT_TRUE(waitFor([this] { return m_zptmail.state() == QProcess::NotRunning; }));
}
