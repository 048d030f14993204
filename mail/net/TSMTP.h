#pragma once

#include "ConnectionState.h"
#include "MailDocument.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QHostAddress;

namespace zeptora::mail {

// The mail window's SMTP client: one session with a server, driven by the Qt event loop; every
// operation returns at once and its outcome arrives as a signal.
//
// State: a ConnectionState as its number (1 connecting .. 6 disconnected).
class TSMTP : public QObject {
    Q_OBJECT
public:
    explicit TSMTP(QObject* parent = nullptr);
    ~TSMTP() override;

    // The server as "host" or "host:port"; port 25 when none is given, and 465 means TLS from the
    // first byte. Read by Connect().
    [[nodiscard]] QString RemoteHost() const;
    void setRemoteHost(const QString& host);
    // The login for servers that want one before they relay; the password goes only where
    // MailSession::passwordMayGo() lets it (inside TLS, or to this machine).
    void setUserId(const QString& userId);
    void setPassword(const QString& password);
    // How long the server may take over any step (a reply, the TLS handshake, taking data);
    // DefaultReplyTimeout (MailSession.h) unless set.
    void setTimeout(std::chrono::milliseconds timeout);
    // Stands in for the test of this machine (QHostAddress::isLoopback()) in the password's rule.
    void setLoopbackTest(std::function<bool(const QHostAddress&)> test);

    [[nodiscard]] int State() const;
    [[nodiscard]] ConnectionState connectionState() const;
    // True from an operation's start until its outcome has been signalled; for a Verify, until
    // OnVerify has been handled and any send started from it has ended.
    [[nodiscard]] bool Busy() const;
    // The details of the error signalled last (the server's reply lines, the TLS reasons), in order.
    [[nodiscard]] const QStringList& Errors() const;
    // The document of the current or last transfer.
    [[nodiscard]] MailDocument& DocInput();

    // Connects to RemoteHost() when disconnected.
    void Connect();
    // Ends the session: politely (QUIT) when connected and idle, else at once, a transfer under
    // way ending as aborted; State goes through Disconnecting to Disconnected.
    void Quit();
    // Checks the recipients ("a@b.c, Name <d@e.f>"); OnVerify when every one is an address, else OnError.
    // The accepted list is the envelope of the sends that follow.
    void Verify(const QString& recipients);
    // Sends one message with headers and, as its body, data, or the text of inputFile when data
    // is null: a regular file of at most MaxNoteBytes, read as a note is (UTF-8 when it is, else
    // Latin-1) and so sent as UTF-8. OnDocInput reports the transfer; it reaches Finished only after the server
    // has accepted the message.
    void SendDoc(const MailHeaders& headers, const QString& data, const QString& inputFile);
    // The same with these bytes as the body (UTF-8, line ends CR LF or LF), which are shared, not copied.
    void SendDoc(const MailHeaders& headers, const QByteArray& body);
    // The same for the text of inputFile, read by the caller: DocInput() names the file.
    void SendReadFile(const MailHeaders& headers, const QString& inputFile, const QByteArray& text);

signals:
    void OnStateChanged(int state);
    void OnVerify();
    void OnDocInput(const zeptora::mail::MailDocument& doc);
    void OnError(int number, const QString& description);
    // Busy() changed; false comes once the outcome of the operation has been signalled.
    void OnBusyChanged(bool busy);

private:
    class Session;
    std::unique_ptr<Session> m_session;
};

} // namespace zeptora::mail
