#include "MailFormFixture.h"

#include "ScriptedServer.h"
#include "TPOP.h"
#include "TSMTP.h"

#include <QElapsedTimer>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <random>

using zeptora::mail::test::ScriptedServer;

// The window used at random against well-behaved servers: Connect, Disconnect, the arrows, typed
// message numbers, the pages, Send, Attach and Quit at random points of every exchange, the servers
// at random speeds. Whatever the order, Quit ends the window at once, no box blames a server for
// what the user did, and nothing crashes (the asan preset runs this too).
//
// ZEPTORA_MAIL_RANDOM_SEED repeats a run; ZEPTORA_MAIL_RANDOM_MS sets how long it may take.

namespace {

// A message of the mailbox: text, or now and then a multipart one that is taken apart when whole.
QByteArray randomMessage(std::mt19937& random, int number) {
    QByteArray message = "Subject: message " + QByteArray::number(number) + "\r\nFrom: alice@x.test\r\n";
    const bool multipart = random() % 4 == 0;
    if (multipart)
        message += "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                   "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    else
        message += "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    const int lines = static_cast<int>(std::uniform_int_distribution<>(1, random() % 5 == 0 ? 20000 : 300)(random));
    for (int line = 0; line < lines; ++line)
        message += (line % 7 == 0 ? ".line " : "line ") + QByteArray::number(line) +
                   " zeta \xe2\x82\xac"
                   "uro text\r\n";
    if (multipart)
        message += "--b--\r\n";
    return message;
}

// The pace a server answers at: whole, a line every few milliseconds, or a byte a millisecond for
// short exchanges.
QString randomPace(std::mt19937& random) {
    switch (random() % 4) {
    case 0:
        return QStringLiteral("EVERY 1");
    case 1:
        return QStringLiteral("EVERY 0");
    default:
        return {};
    }
}

bool blamesTheServer(const QString& box) {
    return box.contains(QLatin1String("The server")) || box.contains(QLatin1String("server's"));
}

} // namespace

class MailRandomUse : public MailFormFixture {
protected:
    // One sequence of random actions on a fresh window; false once a check failed.
    void runSequence(unsigned seed) {
        std::mt19937 random(seed);
        QStringList done; // the actions, for the report
        m_errors.clear();
        bool quit = false;

        QList<QByteArray> mailbox;
        const int count = static_cast<int>(random() % 5);
        for (int number = 1; number <= count; ++number)
            mailbox << randomMessage(random, number);
        QStringList popScript{"S: +OK POP3 ready"};
        if (const QString pace = randomPace(random); !pace.isEmpty())
            popScript << pace;
        popScript << "SERVE POP";
        ScriptedServer pop(popScript);
        pop.setMailbox(mailbox);
        ASSERT_TRUE(pop.start());
        QStringList smtpScript{"S: 220 scripted ESMTP"};
        if (const QString pace = randomPace(random); !pace.isEmpty())
            smtpScript << pace;
        smtpScript << "SERVE SMTP";
        ScriptedServer smtp(smtpScript);
        ASSERT_TRUE(smtp.start());

        writeFile("ZptMail.cfg", (smtp.address() + ",me@x.test\r\n").toLatin1());
        writeFile("note.txt", "A note from the random test\r\n");
        writeFile("attached.txt", QByteArray(static_cast<qsizetype>(random() % 200000), 'a'));
        m_chosenFile = m_dir.filePath("attached.txt");
        start("bob@x.test,note.txt");
        zeptora::DesktopSeam::Answers answers;
        answers.box = [&](const zeptora::DesktopSeam::Box& box) {
            m_errors << box.text;
            EXPECT_FALSE(quit) << "a box after Quit: " << box.text.toStdString();
            EXPECT_FALSE(blamesTheServer(box.text)) << box.text.toStdString();
        };
        answers.openFile = [this](const QString&) { return m_chosenFile; };
        zeptora::DesktopSeam::setAnswers(std::move(answers));
        QObject::connect(m_form->POP1(), &zeptora::mail::TPOP::OnError, m_form.get(),
                         [&](int number) { done << QStringLiteral("(POP error %1)").arg(number); });
        QObject::connect(m_form->SMTP1(), &zeptora::mail::TSMTP::OnError, m_form.get(),
                         [&](int number) { done << QStringLiteral("(SMTP error %1)").arg(number); });
        m_form->show();
        ui().ePOPServer->setText(pop.address());
        ui().eUserName->setText("tester");
        ui().ePassword->setText("s3cret");

        const int actions = std::uniform_int_distribution<>(1, 25)(random);
        for (int step = 0; step < actions && !quit && !::testing::Test::HasFailure(); ++step) {
            const auto show = [&](QWidget* page) { ui().PageControl1->setCurrentWidget(page); };
            switch (random() % 11) {
            case 0:
            case 1:
                done << "Connect/Disconnect";
                show(ui().ConPage);
                QTest::mouseClick(ui().POPConnectBtn, Qt::LeftButton);
                break;
            case 2:
                done << "next";
                show(ui().RecvPage);
                QTest::mouseClick(ui().udCurMessage->upArrow(), Qt::LeftButton);
                break;
            case 3:
                done << "previous";
                show(ui().RecvPage);
                QTest::mouseClick(ui().udCurMessage->downArrow(), Qt::LeftButton);
                break;
            case 4: {
                const int number = std::uniform_int_distribution<>(-1, count + 1)(random);
                done << QStringLiteral("typed %1").arg(number);
                show(ui().RecvPage);
                ui().eCurMessage->selectAll();
                QTest::keyClicks(ui().eCurMessage, QString::number(number));
                QTest::keyClick(ui().eCurMessage, Qt::Key_Return);
                break;
            }
            case 5:
                done << "Get Mail";
                show(ui().RecvPage);
                break;
            case 6:
                done << "Send";
                show(ui().SendPage);
                QTest::mouseClick(ui().SendBtn, Qt::LeftButton);
                break;
            case 7:
                done << "Attach";
                show(ui().SendPage);
                QTest::mouseClick(ui().cbSendFile, Qt::LeftButton);
                break;
            case 8: {
                done << "Quit";
                QWidget* page = ui().PageControl1->currentWidget();
                QPushButton* button = page == ui().SendPage   ? ui().QuitBtn
                                      : page == ui().RecvPage ? ui().BitBtn2
                                                              : ui().BitBtn1;
                quit = true; // a box that comes up on the way counts as one after Quit
                QTest::mouseClick(button, Qt::LeftButton);
                EXPECT_FALSE(m_form->isVisible()) << "Quit ends the window at once";
                EXPECT_EQ(m_form->POP1()->connectionState() == zeptora::mail::ConnectionState::Connected, false);
                break;
            }
            default:
                done << "wait";
                break;
            }
            // A random point of whatever exchange runs: the event loop goes on for a while.
            const int pause = std::uniform_int_distribution<>(0, 40)(random);
            done.last() += QStringLiteral(" +%1ms").arg(pause);
            QTest::qWait(pause);
        }
        if (quit) {
            // What the servers still send reaches a window that has ended: no box comes up.
            QTest::qWait(20);
        }
        m_form.reset();
        if (::testing::Test::HasFailure())
            std::printf("seed %u: %s\nboxes: %s\n", seed, qPrintable(done.join(QLatin1String(", "))),
                        qPrintable(m_errors.join(QLatin1String(" | "))));
    }
};

TEST_F(MailRandomUse, AnyOrderOfActionsEndsWellAndQuitEndsAtOnce) {
    const QByteArray seedText = qgetenv("ZEPTORA_MAIL_RANDOM_SEED");
    const unsigned first = seedText.isEmpty() ? std::random_device()() : seedText.toUInt();
    const QByteArray budgetText = qgetenv("ZEPTORA_MAIL_RANDOM_MS");
    const qint64 budget = budgetText.isEmpty() ? 15000 : budgetText.toLongLong();
    std::printf("first seed %u (ZEPTORA_MAIL_RANDOM_SEED=%u repeats it)\n", first, first);
    QElapsedTimer clock;
    clock.start();
    int sequences = 0;
    for (unsigned seed = first; clock.elapsed() < budget && !HasFailure(); ++seed) {
        runSequence(seed);
        ++sequences;
        if (!seedText.isEmpty() && budgetText.isEmpty())
            break; // the one sequence asked for
    }
    std::printf("%d sequences\n", sequences);
    EXPECT_GT(sequences, 0);
}
