#pragma once

#include "MailSession.h"
#include "ScriptedServer.h"
#include "SmtpReplyReader.h"

#include <QSignalSpy>
#include <QStringList>
#include <QtTest>

#include <functional>

namespace zeptora::mail::test {

// A session on a scripted server that greets with "220 ready" and then plays the exchange given;
// the replies after the greeting go to the handler passed to open(), for a job under test.
struct GreetedSmtpSession {
    explicit GreetedSmtpSession(const QStringList& exchange)
        : server(QStringList{"S: 220 ready"} + exchange) {}

    // Connects and waits for the greeting; the session reads Connected afterwards.
    [[nodiscard]] bool open(std::function<void(const SmtpReply&)> onReply) {
        if (!server.start() || !session.open(server.address()))
            return false;
        QSignalSpy established(&session, &MailSession::established);
        if (!established.wait(5000))
            return false;
        QObject::connect(&session, &MailSession::lineReceived, [this, onReply](const QByteArray& line) {
            if (const auto reply = reader.feed({line.constData(), static_cast<std::size_t>(line.size())})) {
                if (greeted)
                    onReply(*reply);
                greeted = true;
                lastReply = QString::fromStdString(reply->text());
            }
        });
        if (!QTest::qWaitFor([this] { return greeted; }, 5000))
            return false;
        session.setConnected();
        return true;
    }

    ScriptedServer server;
    MailSession session{25, 465};
    SmtpReplyReader reader;
    QString lastReply; // the text of the last whole reply, the greeting included
    bool greeted = false;
};

} // namespace zeptora::mail::test
