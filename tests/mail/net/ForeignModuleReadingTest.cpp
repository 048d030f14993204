/*
 * Plays one POP session on a scripted server while the message module beside the program has
 * another layout. The retrieval has to end in a local refusal that names the module, before RETR
 * is sent, and the session has to stay connected.
 */
#include "MailError.h"
#include "PopRecorder.h"
#include "QtPrinting.h"
#include "ScriptedServer.h"
#include "TPOP.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace zeptora::mail;
using namespace zeptora::mail::test;

// This program lies beside a message module of another version, whose headers have an older shape:
// called through, the first message read would take a header's name from a bad pointer.
TEST(ForeignModuleReading, AMessageModuleOfAnotherVersionIsRefusedAndNamedAtTheFirstMessage) {
    ScriptedServer server({"S: +OK POP3 ready", "SERVE POP"});
    server.setMailbox({"Subject: one\r\nFrom: alice@x.test\r\n\r\nthe text\r\n"});
    ASSERT_TRUE(server.start());
    TPOP pop;
    PopRecorder recorder{pop};
    // The message is asked for from within the count handler, once the session knows the mailbox;
    // with a count of 0 nothing would be asked and the wait below would run out.
    recorder.onCount = [&pop](int number) {
        if (number > 0)
            pop.RetrieveMessage(1);
    };
    pop.setRemoteHost(server.address());
    pop.setUserId(QStringLiteral("tester"));
    pop.setPassword(QStringLiteral("s3cret"));
    pop.Connect();
    ASSERT_TRUE(PopRecorder::waitFor([&] { return recorder.errorNumber() != 0; }))
        << recorder.events().join(", ").toStdString();
    EXPECT_EQ(recorder.errorNumber(), LocalRefusal);
    EXPECT_EQ(recorder.errorDescription(),
              "Messages cannot be read: zptmail's message module is missing or of another version");
    const QString module = QCoreApplication::applicationDirPath() + "/zptmail-message.so";
    // Stops the test on an empty list, because constFirst() below needs an entry to return.
    ASSERT_FALSE(recorder.errorDetails().isEmpty());
    EXPECT_TRUE(recorder.errorDetails().constFirst().startsWith(module + ": a message module of another version"))
        << recorder.errorDetails().join('|').toStdString();
    EXPECT_FALSE(server.received().contains("RETR 1")) << "nothing is asked that cannot be read";
    EXPECT_EQ(pop.State(), 4) << "the session goes on";
}
