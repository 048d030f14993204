#pragma once

#include "ConnectionState.h"
#include "MailDocument.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QHostAddress;

#include <chrono>
#include <functional>
#include <memory>

namespace zeptora::mail {

// The mail window's POP3 client: one session with a server, driven by the Qt event loop; every
// operation returns at once and its outcome arrives as a signal. It only reads: nothing is ever
// deleted on the server.
//
// State: a ConnectionState as its number, as TSMTP's. ProtocolState: a PopState as its number
// (1 the server awaits authorization, 2 authorized). Once authorized it counts the messages by itself
// (OnRefreshMessageCount).
class TPOP : public QObject {
    Q_OBJECT
public:
    explicit TPOP(QObject* parent = nullptr);
    ~TPOP() override;

    // The server as "host" or "host:port"; port 110 when none is given, and 995 means TLS from the
    // first byte. Read by Connect().
    [[nodiscard]] QString RemoteHost() const;
    void setRemoteHost(const QString& host);
    [[nodiscard]] QString UserId() const;
    void setUserId(const QString& userId);
    // Held in memory only, and cleared when the connection ends.
    [[nodiscard]] QString Password() const;
    void setPassword(const QString& password);

    [[nodiscard]] int State() const;
    [[nodiscard]] int ProtocolState() const;
    [[nodiscard]] ConnectionState connectionState() const;
    [[nodiscard]] PopState popState() const;
    [[nodiscard]] bool Busy() const;
    // The details of the error signalled last, in order.
    [[nodiscard]] const QStringList& Errors() const;
    // The document of the current or last retrieval.
    [[nodiscard]] MailDocument& DocOutput();
    // How long the server may take for any step (connecting, a reply, the TLS handshake);
    // DefaultReplyTimeout (MailSession.h) unless set.
    void setTimeout(std::chrono::milliseconds timeout);
    // Without TLS, APOP keeps the password off the wire; else it goes (USER/PASS) only where
    // MailSession::passwordMayGo() lets it. The test of this machine can be stood in for.
    void setLoopbackTest(std::function<bool(const QHostAddress&)> test);

    // Connects to RemoteHost() when disconnected.
    void Connect();
    // Ends the session: politely (QUIT) when connected and awaiting nothing, else at once, a
    // retrieval under way ending as aborted; State goes through Disconnecting to Disconnected.
    void Quit();
    void Authenticate(const QString& userId, const QString& password);
    // Retrieves message number (from 1), superseding a retrieval still running; OnDocOutput
    // reports it: the headers, then the readable text in blocks, then Finished.
    void RetrieveMessage(int number);

signals:
    void OnStateChanged(int state);
    void OnProtocolStateChanged(int protocolState);
    void OnRefreshMessageCount(int number);
    void OnDocOutput(const zeptora::mail::MailDocument& doc);
    void OnError(int number, const QString& description);

private:
    class Session;
    std::unique_ptr<Session> m_session;
};

} // namespace zeptora::mail
