#include "DesktopSession.h"
#include "SmtpServerProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gmime/gmime.h>

#include <optional>

// A mail event of the real zeptora starts the real zptmail with the recipient and the note; Send,
// pressed on the keyboard, delivers the message to an SMTP server on 127.0.0.1 that the test starts.

namespace {

const QString Start = QStringLiteral("@2026-06-19 08:59:05 x10");
const QString MailWindow = QStringLiteral("^Zeptora Mail$");

// What the server took: the message's headers in order and its readable text.
struct Received {
    QList<QPair<QString, QString>> headers;
    QString text;
    QStringList envelope;

    [[nodiscard]] QString header(const QString& name) const {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return QStringLiteral("<none>");
    }
};

Received parse(const QByteArray& message, const QStringList& envelope) {
    static const bool ready = [] {
        g_mime_init();
        return true;
    }();
    (void)ready;
    Received received;
    received.envelope = envelope;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(message.constData(), static_cast<size_t>(message.size()));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* parsed = g_mime_parser_construct_message(parser, nullptr);
    if (parsed) {
        GMimeHeaderList* list = g_mime_object_get_header_list(GMIME_OBJECT(parsed));
        for (int i = 0; i < g_mime_header_list_get_count(list); ++i) {
            GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
            received.headers.append({QString::fromUtf8(g_mime_header_get_name(header)),
                                     QString::fromUtf8(g_mime_header_get_value(header))});
        }
        if (GMimeObject* body = g_mime_message_get_body(parsed); body && GMIME_IS_TEXT_PART(body)) {
            // The Content-* headers belong to the body part.
            GMimeHeaderList* part = g_mime_object_get_header_list(body);
            for (int i = 0; i < g_mime_header_list_get_count(part); ++i) {
                GMimeHeader* header = g_mime_header_list_get_header_at(part, i);
                received.headers.append({QString::fromUtf8(g_mime_header_get_name(header)),
                                         QString::fromUtf8(g_mime_header_get_value(header))});
            }
            char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(body));
            received.text = QString::fromUtf8(text);
            g_free(text);
        }
        g_object_unref(parsed);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return received;
}

} // namespace

class MailE2E : public DesktopSession {
protected:
    void SetUp() override {
        DesktopSession::SetUp();
        ASSERT_TRUE(m_server.start());
    }

    // The settings of a user whose SMTP server is the test's; the POP line is never connected.
    void writeMailSettings() {
        writeFile(QStringLiteral("ZptMail.cfg"),
                  (m_server.address() + ",Zeptora Tester <tester@test.localhost>\r\n127.0.0.1:9,tester\r\n").toUtf8());
    }

    // Fires a mail event for the recipients with the note and waits for the mail window.
    QString fireMailEvent(const QByteArray& note, const QString& recipients = QStringLiteral("bob@test.localhost")) {
        writeFile(QStringLiteral("note1.txt"), note);
        writeSchedule({QStringLiteral(" 09:00 AM    ,ZPTMAIL.EXE,0,") + recipients + QStringLiteral("[note1.txt]")});
        startZeptora(Start);
        const QString window = mailWindow(MailWindowKind::Form);
        if (window.isEmpty())
            return {};
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        return window;
    }

    [[nodiscard]] QString focusedWindow() {
        return QString::fromUtf8(xdotool({QStringLiteral("getwindowfocus")}).out).trimmed();
    }

    // Presses keys in the focused window.
    void keys(const QStringList& sequence) {
        QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")};
        xdotool(args + sequence);
    }

    // Waits until the server holds count messages, each with its envelope.
    bool waitForMessages(int count) {
        return waitFor([&] { return !m_server.envelope(count).isEmpty(); });
    }
    Received received(int number) { return parse(m_server.message(number), m_server.envelope(number)); }

    void TearDown() override {
        endProgram(m_zptmail, "zptmail");
        DesktopSession::TearDown();
    }

    // Starts zptmail by hand in the start folder with the argument, its clock fakeTime (as for
    // zeptora) when given.
    bool startZptmail(const QString& argument, const QString& fakeTime = {}) {
        QProcessEnvironment environment = zeptoraEnvironment();
        if (!fakeTime.isEmpty()) {
            environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAKETIME_LIBRARY));
            environment.insert(QStringLiteral("FAKETIME"), fakeTime);
        }
        m_zptmail.setProcessEnvironment(environment);
        m_zptmail.setWorkingDirectory(startDir());
        m_zptmail.setProcessChannelMode(QProcess::MergedChannels);
        m_zptmail.start(QStringLiteral(ZPTMAIL_BINARY), {argument});
        if (!m_zptmail.waitForStarted(30000))
            return false;
        if (!fakeTime.isEmpty())
            removeFakeClockAtTearDown(m_zptmail.processId());
        return true;
    }

    // The program's message boxes bear its name too; Qt makes each one (as any dialog) transient
    // for its window, the window itself for none. None when the window has gone meanwhile.
    enum class MailWindowKind { Form, Box };
    [[nodiscard]] std::optional<MailWindowKind> mailWindowKind(const QString& window) {
        const ToolResult transientFor =
            runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_TRANSIENT_FOR")});
        if (!transientFor.ok())
            return std::nullopt;
        return transientFor.out.contains("window id #") ? MailWindowKind::Box : MailWindowKind::Form;
    }

    // A shown window of the mail program of that kind, told apart by what it is, not by when it
    // came: a box due at a timeout may already show beside the window when the test first looks.
    // Empty when none shows within the timeout.
    QString mailWindow(MailWindowKind kind) {
        QString found;
        waitFor([&] {
            for (const QString& shown : findWindows(MailWindow)) {
                if (mailWindowKind(shown) == kind) {
                    found = shown;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // The text of the message box that shows, copied as a user copies it (a click into its text,
    // Ctrl+A, Ctrl+C), then the box answered with Return. Empty when no box came within the timeout.
    QString answerBox() {
        const QString box = mailWindow(MailWindowKind::Box);
        if (box.isEmpty())
            return {};
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
        const Geometry at = windowGeometry(box);
        constexpr int FirstLine = 17; // from the box's top, where its text starts
        xdotool({QStringLiteral("mousemove"), QString::number(at.x + at.width / 2), QString::number(at.y + FirstLine),
                 QStringLiteral("click"), QStringLiteral("1")});
        keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
        QString text;
        waitFor([&] {
            text = clipboardText();
            return !text.isEmpty();
        });
        keys({QStringLiteral("Return")});
        waitFor([&] { return !findWindows(MailWindow).contains(box); });
        return text;
    }

    zeptora::mail::test::SmtpServerProcess m_server{{}};
    QProcess m_zptmail;
};

TEST_F(MailE2E, AMailEventEndsAsAMessageOnTheServer) {
    writeMailSettings();
    const QString longLine = QString(1200, QLatin1Char('x'));
    const QString note = QStringLiteral("Dear Bob,\n.a line that starts with a dot\nGrüße aus Köln – 10 €\n") +
                         longLine + QStringLiteral("\nAlice");
    QByteArray noteFile = note.toUtf8();
    noteFile.replace("\n", "\r\n");
    const QString window = fireMailEvent(noteFile);
    ASSERT_FALSE(window.isEmpty()) << zeptoraOutput().toStdString();

    // The window opens on To; Tab leads to cc.
    keys({QStringLiteral("Tab")});
    typeText(QStringLiteral("carol@test.localhost"));
    keys({QStringLiteral("alt+s")});
    ASSERT_TRUE(waitForMessages(1)) << zeptoraOutput().toStdString();

    const Received mail = received(1);
    EXPECT_EQ(mail.envelope.join(" | ").toStdString(),
              "MAIL tester@test.localhost | RCPT bob@test.localhost | RCPT carol@test.localhost | TLS no");
    EXPECT_EQ(mail.header("To").toStdString(), "bob@test.localhost");
    EXPECT_EQ(mail.header("From").toStdString(), "Zeptora Tester <tester@test.localhost>");
    EXPECT_EQ(mail.header("CC").toStdString(), "carol@test.localhost");
    EXPECT_EQ(mail.header("Subject").trimmed().toStdString(), "Via Zeptora");
    EXPECT_TRUE(mail.header("Message-Id").contains(QLatin1String("Zeptora")))
        << mail.header("Message-Id").toStdString();
    // Text that is not plain ASCII travels as UTF-8.
    EXPECT_EQ(mail.header("Content-Type").toStdString(), "text/plain; charset=UTF-8");
    EXPECT_TRUE(mail.header("Date").contains(QLatin1String("19 Jun 2026"))) << mail.header("Date").toStdString();
    EXPECT_EQ(mail.header("MIME-Version").toStdString(), "1.0");
    QString text = mail.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(text.trimmed().toStdString(), note.toStdString());

    // Alt+Q ends the program.
    keys({QStringLiteral("alt+q")});
    EXPECT_TRUE(waitFor([this] { return findAnyWindows(MailWindow).isEmpty(); }));
}

// The note and the file are Latin-1, as older notes are: both arrive as the note window shows them.
TEST_F(MailE2E, AnAttachedTextFileGoesAsASecondMessageWithTheSameHeaders) {
    writeMailSettings();
    writeFile(QStringLiteral("agenda.txt"), "1. Budget\r\n2. Lunch at the Caf\xe9\r\n");
    const QString window = fireMailEvent("Gr\xfc\xdf"
                                         "e aus K\xf6ln\r\n");
    ASSERT_FALSE(window.isEmpty()) << zeptoraOutput().toStdString();

    // Alt+A checks the box and opens the file dialog, a window of its own with the keyboard in its
    // file name field.
    const QStringList before = findWindows(QStringLiteral(".*"));
    keys({QStringLiteral("alt+a")});
    QString dialog;
    ASSERT_TRUE(waitFor([&] {
        for (const QString& shown : findWindows(QStringLiteral(".*"))) {
            if (!before.contains(shown) && focusedWindow() == shown)
                dialog = shown;
        }
        return !dialog.isEmpty();
    }));
    typeText(path(QStringLiteral("agenda.txt")));
    keys({QStringLiteral("Return")});
    ASSERT_TRUE(waitFor([&] { return !findWindows(QStringLiteral(".*")).contains(dialog); }));
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    keys({QStringLiteral("alt+s")});
    ASSERT_TRUE(waitForMessages(2)) << zeptoraOutput().toStdString();

    const Received text = received(1);
    const Received file = received(2);
    EXPECT_EQ(text.text.trimmed().toStdString(), "Grüße aus Köln");
    QString attached = file.text;
    attached.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(attached.toStdString(), "1. Budget\n2. Lunch at the Café\n");
    for (const char* name : {"To", "From", "CC", "Subject", "Content-Type"})
        EXPECT_EQ(text.header(name).toStdString(), file.header(name).toStdString()) << name;
    EXPECT_EQ(file.envelope.join(" | ").toStdString(), text.envelope.join(" | ").toStdString());
}

TEST_F(MailE2E, TwoRecipientsBothGetTheNote) {
    writeMailSettings();
    const QString window =
        fireMailEvent("See you at ten.\r\n", QStringLiteral("ann@test.localhost, \"Lee, Bob\" <bob@test.localhost>"));
    ASSERT_FALSE(window.isEmpty()) << zeptoraOutput().toStdString();
    keys({QStringLiteral("alt+s")});
    ASSERT_TRUE(waitForMessages(1)) << zeptoraOutput().toStdString();
    const Received mail = received(1);
    EXPECT_EQ(mail.envelope.join(" | ").toStdString(),
              "MAIL tester@test.localhost | RCPT ann@test.localhost | RCPT bob@test.localhost | TLS no");
    EXPECT_EQ(mail.header("To").toStdString(), "ann@test.localhost, \"Lee, Bob\" <bob@test.localhost>");
    EXPECT_EQ(mail.text.trimmed().toStdString(), "See you at ten.");
    // Plain ASCII names its character set, as receivers read it.
    EXPECT_EQ(mail.header("Content-Type").toStdString(), "TEXT/PLAIN; charset=US-ASCII");
}

TEST_F(MailE2E, ASettingsFileWithoutItsPopLineStillSendsTheNote) {
    writeFile(QStringLiteral("ZptMail.cfg"), (m_server.address() + ",tester@test.localhost\r\n").toUtf8());
    const QString window = fireMailEvent("Only SMTP here.\r\n");
    ASSERT_FALSE(window.isEmpty()) << zeptoraOutput().toStdString();
    keys({QStringLiteral("alt+s")});
    ASSERT_TRUE(waitForMessages(1)) << zeptoraOutput().toStdString();
    const Received mail = received(1);
    EXPECT_EQ(mail.envelope.join(" | ").toStdString(), "MAIL tester@test.localhost | RCPT bob@test.localhost | TLS no");
    EXPECT_EQ(mail.text.trimmed().toStdString(), "Only SMTP here.");
}

TEST_F(MailE2E, AMissingNoteIsNamedAndSendSendsNothing) {
    writeMailSettings();
    ASSERT_TRUE(startZptmail(QStringLiteral("bob@test.localhost,missing.txt")));
    // The box of the start comes before the window.
    const QString atStart = answerBox();
    EXPECT_TRUE(atStart.contains(QLatin1String("Cannot read \"missing.txt\". No such file or directory.")))
        << atStart.toStdString();
    const QString window = mailWindow(MailWindowKind::Form);
    ASSERT_FALSE(window.isEmpty()) << m_zptmail.readAll().toStdString();
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    keys({QStringLiteral("alt+s")});
    const QString atSend = answerBox();
    EXPECT_TRUE(atSend.contains(QLatin1String("The note \"missing.txt\" could not be read"))) << atSend.toStdString();
    EXPECT_EQ(m_server.messageCount(), 0);
    EXPECT_EQ(m_zptmail.state(), QProcess::Running) << "the window stays";
    EXPECT_EQ(findWindows(MailWindow), QStringList{window});
}

TEST_F(MailE2E, AGreetingThatTricklesInIsAnErrorWithinTheTimeoutAndQuitWorks) {
    // A server of the test's own that sends one byte of its greeting every half second, never a
    // line end. zptmail runs ten times fast, so its minute of timeout takes six seconds.
    QTcpServer trickler;
    ASSERT_TRUE(trickler.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> clients;
    QObject::connect(&trickler, &QTcpServer::newConnection, &trickler,
                     [&] { clients << trickler.nextPendingConnection(); });
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, &trickler, [&] {
        for (QTcpSocket* client : clients)
            client->write("2");
    });
    drip.start(500);
    writeFile(QStringLiteral("ZptMail.cfg"),
              QStringLiteral("127.0.0.1:%1,tester@test.localhost\r\n").arg(trickler.serverPort()).toUtf8());
    writeFile(QStringLiteral("note1.txt"), "hello\r\n");
    ASSERT_TRUE(startZptmail(QStringLiteral("bob@test.localhost,note1.txt"), Start));
    const QString window = mailWindow(MailWindowKind::Form);
    ASSERT_FALSE(window.isEmpty()) << m_zptmail.readAll().toStdString();
    const QString error = answerBox();
    EXPECT_TRUE(error.contains(QLatin1String("1004 - The server 127.0.0.1 did not answer in time")))
        << error.toStdString();
    EXPECT_FALSE(clients.isEmpty());
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    keys({QStringLiteral("alt+q")});
    EXPECT_TRUE(waitFor([this] { return m_zptmail.state() == QProcess::NotRunning; }));
}
