#pragma once

#include "MailSession.h"
#include "PopJob.h"
#include "ScriptedServer.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace zeptora::mail::test {

// One POP job on a session with a scripted server, the server's replies handed to it as TPOP's
// session hands them: status lines and lines one by one, long lines in pieces, runs of lines when
// the job asks for them, and turns of the event loop. A reader's fault is written down as "bad".
//
// After a goodbye (the session Disconnecting) the one line the session hands out goes to the job,
// whatever it reads.
//
// With greeted, the server's greeting ("S: +OK ready", put before the script) is taken before the
// job starts, and the session reads Connected.
struct PopJobRun {
    explicit PopJobRun(const QStringList& script, bool greeted = true)
        : server(greeted ? QStringList{"S: +OK ready"} + script : script)
        , m_greeted(greeted) {
        turns.setInterval(0);
        QObject::connect(&turns, &QTimer::timeout, [this] { job->onTurn(); });
        QObject::connect(&session, &MailSession::lineReceived, [this](const QByteArray& line) { onLine(line); });
        QObject::connect(&session, &MailSession::linePieceReceived, [this](const QByteArray& piece) {
            deliver(reader.takePiece({piece.constData(), static_cast<std::size_t>(piece.size())}));
        });
        QObject::connect(&session, &MailSession::tlsEstablished, [this] {
            if (job)
                job->onEncrypted();
        });
        QObject::connect(&session, &MailSession::dropped, [this](int number, const QString& description) {
            results << QStringLiteral("dropped %1 %2").arg(number).arg(description);
        });
    }

    // Connects; then, greeted, waits for the greeting. False when either fails.
    [[nodiscard]] bool open() {
        if (!server.start() || !session.open(server.address()))
            return false;
        QSignalSpy established(&session, &MailSession::established);
        if (!established.wait(5000))
            return false;
        if (!m_greeted)
            return true;
        if (!QTest::qWaitFor([this] { return m_greeting; }, 5000))
            return false;
        session.setConnected();
        return true;
    }

    [[nodiscard]] PopLink link() {
        return {session, reader, [this](QByteArrayView lines) { return takeLines(lines); }, turns};
    }

    // Sends NOOP, as the script expects after the job: a line the job sent too many is a mismatch,
    // and the job is handed the answer, on which it must neither send nor report.
    [[nodiscard]] bool noopAnswered() {
        session.sendLine("NOOP");
        const qsizetype before = answers;
        return server.waitUntilDone() && QTest::qWaitFor([&] { return answers > before; }, 5000);
    }

    [[nodiscard]] std::string mismatches() const { return server.mismatches().join('|').toStdString(); }

    ScriptedServer server;
    MailSession session{110, 995};
    PopReader reader;
    QTimer turns;
    std::shared_ptr<PopJob> job;
    QStringList results;
    qsizetype answers = 0; // status lines received after the greeting

private:
    void onLine(const QByteArray& line) {
        if (job && reader.inMultiLine())
            session.restartTimeout();
        for (PopReader::Item item = reader.takeLine({line.constData(), static_cast<std::size_t>(line.size())});
             item != PopReader::Item::None; item = reader.next()) {
            if (!m_greeting && m_greeted) {
                m_greeting = true;
                continue;
            }
            if (item == PopReader::Item::Ok || item == PopReader::Item::Err)
                ++answers;
            deliver(item);
        }
    }

    qsizetype takeLines(QByteArrayView lines) {
        PopReader::Item last = PopReader::Item::None;
        const std::size_t taken = job->takeLines({lines.data(), static_cast<std::size_t>(lines.size())}, last);
        if (last != PopReader::Item::None && last != PopReader::Item::DataLine)
            deliver(last);
        return static_cast<qsizetype>(taken);
    }

    void deliver(PopReader::Item item) {
        // The answer to a goodbye goes to the job whatever it reads.
        const bool goodbye = session.state() == ConnectionState::Disconnecting;
        if (!goodbye && (item == PopReader::Item::TooLong || item == PopReader::Item::BadStatus)) {
            results << QStringLiteral("bad");
            return;
        }
        if (job)
            job->onReply(item, reader.text());
    }

    bool m_greeted;
    bool m_greeting = false;
};

} // namespace zeptora::mail::test
