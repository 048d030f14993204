#include "TSMTP.h"

#include "AddressList.h"
#include "BoundedFile.h"
#include "HandOff.h"
#include "MailError.h"
#include "MailSession.h"
#include "MessageModule.h"
#include "NoteText.h"
#include "OutgoingMessage.h"
#include "SmtpLogin.h"
#include "SmtpReplyReader.h"
#include "SmtpTransaction.h"
#include "Utf8Text.h"

#include <QFileInfo>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>

namespace zeptora::mail {

namespace {

constexpr quint16 smtpPort = 25;
constexpr quint16 submissionPort = 587;
constexpr quint16 implicitTlsPort = 465;
// A slice of the body looked over in one turn of the event loop, in characters.
constexpr qsizetype scanSlice = 1024 * 1024;

// The same mailbox: the local part as written, the domain in any letter case.
bool sameMailbox(const QByteArray& one, const QByteArray& other) {
    const qsizetype at = one.lastIndexOf('@');
    if (at != other.lastIndexOf('@') || one.left(at) != other.left(at))
        return false;
    return one.mid(at).compare(other.mid(at), Qt::CaseInsensitive) == 0;
}

} // namespace

class TSMTP::Session {
public:
    enum class Step {
        Idle,
        Greeting,
        Ehlo,
        Helo,
        StartTls,
        EhloAfterTls,
        Login,       // the replies go to the running login
        Transaction, // the replies go to the running transaction
    };

    // What the caller asked for and has not yet seen end; Busy() while not None.
    enum class Operation {
        None,
        Opening,   // Connect, until the session is ready or gone
        Checking,  // Verify, until its recipients are checked
        Verifying, // OnVerify being handled: sends asked for now are queued
        Sending,   // messages queued or under way
        Closing,   // Quit, until the state reads Disconnected
    };

    enum class LoginState { NotTried, Tried, LoggedIn };

    struct PendingDoc {
        MailHeaders headers;
        QString data;
        QString inputFile;
        std::optional<QByteArray> bytes; // the body as bytes, in place of data
    };

    explicit Session(TSMTP* owner)
        : q(owner)
        , session(smtpPort, implicitTlsPort) {
        QObject::connect(&session, &MailSession::stateChanged, owner,
                         [this](ConnectionState state) { onStateChanged(state); });
        QObject::connect(&session, &MailSession::established, q, [this] { step = Step::Greeting; });
        QObject::connect(&session, &MailSession::lineReceived, q, [this](const QByteArray& line) { onLine(line); });
        QObject::connect(&session, &MailSession::tlsEstablished, q, [this] {
            step = Step::EhloAfterTls;
            session.sendLine("EHLO " + session.localAddressLiteral().toLatin1());
        });
        QObject::connect(&session, &MailSession::bytesWritten, q, [this](qint64) {
            if (transaction && runningTransfer)
                transaction->pump();
        });
        QObject::connect(&session, &MailSession::dropped, q,
                         [this](int number, const QString& description) { onDropped(number, description); });
        QObject::connect(&session, &MailSession::closed, q, [this] { resetSession(); });
    }

    // --- operations -------------------------------------------------------------------------

    void connectToServer() {
        if (session.state() != ConnectionState::Disconnected)
            return;
        resetSession();
        begin(Operation::Opening);
        if (!session.open(remoteHost)) {
            finishWith([&] { emit q->OnError(LocalRefusal, QStringLiteral("The SMTP host cannot be used")); });
            return;
        }
        step = Step::Idle; // the greeting is awaited once the connection is up
    }

    void quit() {
        if (!session.canQuit())
            return;
        const bool awaitingNothing = operation == Operation::None;
        pending.clear();
        if (runningTransfer) {
            failTransfer(ConnectionLost, QStringLiteral("The session was ended while a message was being sent"), {},
                         false);
        }
        if (transaction)
            transaction->abandon(false);
        begin(Operation::Closing);
        step = Step::Idle;
        session.quit(awaitingNothing);
    }

    void verify(const QString& recipients) {
        if (session.state() != ConnectionState::Connected || operation != Operation::None) {
            refuseNow(session.state() != ConnectionState::Connected ? QStringLiteral("Not connected to the SMTP server")
                                                                    : QStringLiteral("The SMTP session is busy"));
            return;
        }
        begin(Operation::Checking);
        // OnVerify comes from the event loop: the caller returns first, as from every operation.
        QTimer::singleShot(0, q, [this, recipients] {
            std::string error;
            const auto list = parseAddressList(utf8Of(recipients), &error);
            if (!list) {
                envelope.clear();
                finishWith([&] {
                    session.setErrors({textOf(error)});
                    emit q->OnError(LocalRefusal, QStringLiteral("The recipients are not addresses"));
                });
                return;
            }
            envelope.clear();
            for (const Mailbox& mailbox : *list) {
                const QByteArray address = QByteArray::fromStdString(mailbox.address);
                // An address in both To and cc gets the message once.
                const bool known = std::any_of(envelope.cbegin(), envelope.cend(),
                                               [&](const QByteArray& other) { return sameMailbox(other, address); });
                if (!known)
                    envelope << address;
            }
            operation = Operation::Verifying;
            emit q->OnVerify();
            if (!runningTransfer && pending.empty())
                finishWith([] {});
            else if (operation == Operation::Verifying)
                operation = Operation::Sending;
        });
    }

    void sendDoc(PendingDoc next) {
        if (session.state() != ConnectionState::Connected) {
            refuseNow(QStringLiteral("Not connected to the SMTP server"));
            return;
        }
        // Taken while idle, from OnVerify and behind other sends; a Verify still checking its list
        // has no envelope yet.
        if (operation == Operation::Checking) {
            refuseNow(QStringLiteral("The SMTP session is busy"));
            return;
        }
        pending.push_back(std::move(next));
        if (operation != Operation::Verifying)
            begin(Operation::Sending);
        if (!runningTransfer)
            QTimer::singleShot(0, q, [this] { startNextTransfer(); });
    }

    // --- the transfer of one message ---------------------------------------------------------

    void startNextTransfer() {
        if (runningTransfer || pending.empty() || step != Step::Idle || session.state() != ConnectionState::Connected)
            return;
        PendingDoc next = std::move(pending.front());
        pending.pop_front();
        runningTransfer = ++transferNumber;
        doc.Headers = next.headers;
        doc.FileName = next.inputFile;
        doc.State = MailDocument::Initiating;
        doc.BytesTotal = 0;
        doc.BytesTransferred = 0;
        emit q->OnDocInput(doc);
        if (!runningTransfer)
            return;

        for (const MailHeader& header : doc.Headers.all()) {
            if (hasLineBreakOrNul(utf8Of(header.name)) || hasLineBreakOrNul(utf8Of(header.value))) {
                failTransfer(LocalRefusal, QStringLiteral("A header holds a line break or a NUL"),
                             {QStringLiteral("Header \"%1\"").arg(header.name)});
                return;
            }
        }
        if (std::string why; findMessageModule(&why) == nullptr) {
            failTransfer(
                LocalRefusal,
                QStringLiteral("Messages cannot be sent: zptmail's message module is missing or of another version"),
                {QString::fromStdString(why)});
            return;
        }
        QString from;
        for (const MailHeader& header : doc.Headers.all()) {
            if (header.name.compare(QLatin1String("From"), Qt::CaseInsensitive) == 0)
                from = header.value;
        }
        std::string error;
        const auto sender = parseAddressList(utf8Of(from), &error);
        if (!sender) {
            failTransfer(LocalRefusal, QStringLiteral("The return address is not an address"), {textOf(error)});
            return;
        }
        reversePath = QByteArray::fromStdString(sender->front().address);
        if (envelope.isEmpty()) {
            failTransfer(LocalRefusal, QStringLiteral("No verified recipients"), {});
            return;
        }

        OutgoingMessage message;
        if (next.bytes) {
            message = OutgoingMessage::prepare(doc.Headers, std::move(*next.bytes), capabilities.contains("8BITMIME"));
        } else if (!next.inputFile.isEmpty()) {
            // Read as a note is: a FIFO or a device is refused without waiting on it.
            Result<std::string> content = readBoundedFile(next.inputFile.toStdString(), MaxNoteBytes);
            if (content.failed()) {
                failTransfer(FileFailed, QStringLiteral("The file to send cannot be read"),
                             {QStringLiteral("%1: %2").arg(next.inputFile, textOf(content.message()))});
                return;
            }
            const std::string text = decodeNote(std::move(content).value()).text;
            message =
                OutgoingMessage::prepare(doc.Headers, QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                         capabilities.contains("8BITMIME"));
        } else if (next.data.isNull()) {
            failTransfer(FileFailed, QStringLiteral("No file was chosen to send"), {});
            return;
        } else {
            message = OutgoingMessage::prepare(doc.Headers, next.data, capabilities.contains("8BITMIME"));
        }
        retired = std::move(transaction); // it may still be on the stack: it goes with the next
        transaction = std::make_unique<SmtpTransaction>(session, reversePath, envelope, std::move(message),
                                                        transactionHandlers());
        scanBody();
    }

    SmtpTransaction::Handlers transactionHandlers() {
        return {
            .headersGoing =
                [this] {
                    doc.State = MailDocument::HeadersDone;
                    emit q->OnDocInput(doc);
                },
            .written =
                [this](qint64 taken) {
                    doc.State = MailDocument::DataBlock;
                    doc.BytesTransferred = taken;
                    emit q->OnDocInput(doc);
                },
            .accepted = [this] { transferDone(); },
            .refused = [this](int number, const QString& description,
                              const QString& reply) { failTransfer(number, description, {reply}); },
            .loginWanted = [this](const QString& reply) { onLoginWanted(reply); },
            .resetDone =
                [this] {
                    step = Step::Idle;
                    if (!pending.empty())
                        startNextTransfer();
                },
        };
    }

    void onLoginWanted(const QString& reply) {
        if (loginState == LoginState::NotTried && !authMechanisms.isEmpty())
            startLogin();
        else if (loginState != LoginState::LoggedIn)
            failTransfer(AuthFailed, QStringLiteral("The server wants a login before it takes mail"), {reply});
        else
            failTransfer(ServerRefused, QStringLiteral("The server refused the sender"), {reply});
    }

    [[nodiscard]] bool resetting() const { return transaction && transaction->resetting(); }

    // Looks the body over a slice at a time, each in a turn of the event loop, then starts the
    // transaction: the encoding it needs is known before MAIL FROM.
    void scanBody() {
        OutgoingMessage& message = transaction->messageToScan();
        if (!message.scanSome(scanSlice)) {
            QTimer::singleShot(0, q, [this, number = runningTransfer] {
                if (runningTransfer == number)
                    scanBody();
            });
            return;
        }
        doc.BytesTotal = message.bodySize();
        startMail();
    }

    void startMail() {
        if (needsLogin()) {
            startLogin();
            return;
        }
        sendMailFrom();
    }

    void sendMailFrom() {
        step = Step::Transaction;
        transaction->start();
    }

    [[nodiscard]] bool needsLogin() const {
        const bool submission = session.port() == submissionPort || session.port() == implicitTlsPort;
        return loginState != LoginState::LoggedIn && submission && !authMechanisms.isEmpty();
    }

    void startLogin() {
        loginState = LoginState::Tried;
        if (!session.passwordMayGo()) {
            failTransfer(AuthFailed,
                         QStringLiteral("The server wants a login, which is sent only over TLS or to this machine"),
                         {QStringLiteral("%1 offers no TLS here and is not this machine: the password was not sent")
                              .arg(session.host())});
            return;
        }
        login = std::make_unique<SmtpLogin>(
            session, userId, password, authMechanisms,
            SmtpLogin::Handlers{
                .succeeded =
                    [this] {
                        loginState = LoginState::LoggedIn;
                        sendMailFrom();
                    },
                .failed = [this](int number, const QString& description,
                                 const QStringList& details) { failTransfer(number, description, details); },
            });
        step = Step::Login;
        login->start();
    }

    void transferDone() {
        runningTransfer.reset();
        step = Step::Idle;
        session.stopTimeout();
        doc.State = MailDocument::Finished;
        doc.BytesTransferred = doc.BytesTotal;
        endOrContinue([this] { emit q->OnDocInput(doc); });
    }

    // Ends the running transfer with an error: the error first, then the transfer's end, so that
    // the end reads as aborted. An open transaction is reset so that nothing is delivered.
    void failTransfer(int number, const QString& description, const QStringList& details, bool reset = true) {
        runningTransfer.reset();
        if (transaction)
            transaction->abandon(reset);
        if (resetting()) {
            step = Step::Transaction;
        } else {
            step = Step::Idle;
            session.stopTimeout();
        }
        session.setErrors(details);
        doc.State = MailDocument::Finished;
        endOrContinue([&] {
            emit q->OnError(number, description);
            emit q->OnDocInput(doc);
        });
    }

    // --- replies --------------------------------------------------------------------------

    void onLine(const QByteArray& line) {
        const auto reply = reader.feed(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
        if (reader.failed()) {
            const QString why = textOf(reader.error());
            reader.reset();
            session.drop(BadReply, QStringLiteral("The server's reply does not follow SMTP"), {why});
            return;
        }
        if (reply)
            onReply(*reply);
    }

    void onReply(const SmtpReply& reply) {
        const QString text = textOf(reply.text());
        if (reply.code == 421) { // the server is closing the session
            session.drop(ServerRefused, QStringLiteral("The server closed the session"), {text});
            return;
        }
        switch (step) {
        case Step::Idle:
            return; // nothing was asked
        case Step::Greeting:
            if (reply.code != 220) {
                refuseSession(QStringLiteral("The server refused the session"), text);
                return;
            }
            step = Step::Ehlo;
            session.sendLine("EHLO " + session.localAddressLiteral().toLatin1());
            return;
        case Step::Ehlo:
        case Step::EhloAfterTls:
            if (reply.code == 250) {
                readCapabilities(reply);
                if (capabilities.contains("STARTTLS") && !session.isEncrypted()) {
                    step = Step::StartTls;
                    session.sendLine("STARTTLS");
                } else {
                    sessionReady();
                }
            } else if (step == Step::Ehlo && reply.code >= 500) {
                step = Step::Helo; // a server from before EHLO
                session.sendLine("HELO " + session.localAddressLiteral().toLatin1());
            } else {
                refuseSession(QStringLiteral("The server refused the greeting"), text);
            }
            return;
        case Step::Helo:
            if (reply.code != 250) {
                refuseSession(QStringLiteral("The server refused the greeting"), text);
                return;
            }
            capabilities.clear();
            authMechanisms.clear();
            sessionReady();
            return;
        case Step::StartTls:
            if (reply.code != 220) {
                session.drop(TlsFailed, QStringLiteral("The server offered TLS but refused to start it"), {text});
                return;
            }
            step = Step::Idle;
            session.startTls(); // EHLO again once encrypted
            return;
        case Step::Login:
            if (login)
                login->onReply(reply);
            return;
        case Step::Transaction:
            if (transaction)
                transaction->onReply(reply);
            return;
        }
    }

    void readCapabilities(const SmtpReply& reply) {
        capabilities.clear();
        authMechanisms.clear();
        for (std::size_t i = 1; i < reply.lines.size(); ++i) {
            const QList<QByteArray> words = QByteArray::fromStdString(reply.lines[i]).toUpper().simplified().split(' ');
            QByteArray keyword = words.value(0);
            QList<QByteArray> parameters = words.mid(1);
            if (keyword.startsWith("AUTH=")) { // the old form
                parameters.prepend(keyword.mid(5));
                keyword = "AUTH";
            }
            capabilities.insert(keyword);
            if (keyword == "AUTH")
                for (const QByteArray& mechanism : parameters)
                    authMechanisms.insert(mechanism);
        }
    }

    void sessionReady() {
        step = Step::Idle;
        session.stopTimeout();
        finishWith([this] { session.setConnected(); }); // not busy any more when State reads 4
    }

    void refuseSession(const QString& description, const QString& reply) {
        session.sendLine("QUIT");
        session.drop(ServerRefused, description, {reply});
    }

    // An operation refused before anything is sent.
    void refuseNow(const QString& description) {
        session.setErrors({});
        emit q->OnError(LocalRefusal, description);
    }

    // --- session events -------------------------------------------------------------------

    void onStateChanged(ConnectionState state) {
        if (state == ConnectionState::Disconnected) {
            resetSession();
            finishWith([&] { emit q->OnStateChanged(toNumber(state)); });
            return;
        }
        emit q->OnStateChanged(toNumber(state));
    }

    void onDropped(int number, const QString& description) {
        // A send asked for but not started yet ends too, so that it reads as aborted.
        const bool wasTransferring = runningTransfer || !pending.empty();
        runningTransfer.reset();
        pending.clear();
        step = Step::Idle;
        if (transaction)
            transaction->abandon(false);
        operation = Operation::None; // the state change to 6 that follows ends it where it is seen
        emit q->OnError(number, description);
        if (wasTransferring) {
            doc.State = MailDocument::Finished;
            emit q->OnDocInput(doc);
        }
    }

    void resetSession() {
        step = Step::Idle;
        reader.reset();
        capabilities.clear();
        authMechanisms.clear();
        loginState = LoginState::NotTried;
        runningTransfer.reset();
        if (transaction)
            transaction->abandon(false);
    }

    // --- busy -----------------------------------------------------------------------------

    void begin(Operation next) {
        operation = next;
        if (!busyReported) {
            busyReported = true;
            emit q->OnBusyChanged(true);
        }
    }

    // Ends the operation: Busy() is false while outcome() delivers its outcome, and OnBusyChanged
    // follows unless the outcome's handlers started something new.
    void finishWith(const std::function<void()>& outcome) {
        operation = Operation::None;
        outcome();
        if (operation == Operation::None && busyReported) {
            busyReported = false;
            emit q->OnBusyChanged(false);
        }
    }

    // After a transfer: the next queued one starts, or the operation ends.
    void endOrContinue(const std::function<void()>& outcome) {
        if (!pending.empty() || operation == Operation::Verifying) {
            outcome();
            if (step == Step::Idle)
                QTimer::singleShot(0, q, [this] { startNextTransfer(); });
            return;
        }
        finishWith(outcome);
    }

    TSMTP* q;
    MailSession session;
    QString remoteHost;
    QString userId;
    QString password;
    MailDocument doc;
    SmtpReplyReader reader;
    Step step = Step::Idle;
    Operation operation = Operation::None;
    bool busyReported = false; // the last value OnBusyChanged gave
    LoginState loginState = LoginState::NotTried;
    QSet<QByteArray> capabilities;
    QSet<QByteArray> authMechanisms;
    QList<QByteArray> envelope;
    QByteArray reversePath;
    std::deque<PendingDoc> pending;
    std::unique_ptr<SmtpTransaction> transaction; // the message being sent, or the last one
    std::unique_ptr<SmtpTransaction> retired;
    std::unique_ptr<SmtpLogin> login;        // the running login, or the last one
    std::optional<unsigned> runningTransfer; // the number of the transfer under way, if one is
    unsigned transferNumber = 0;
};

TSMTP::TSMTP(QObject* parent)
    : QObject(parent)
    , m_session(std::make_unique<Session>(this)) {}

TSMTP::~TSMTP() = default;

QString TSMTP::RemoteHost() const {
    return m_session->remoteHost;
}
void TSMTP::setRemoteHost(const QString& host) {
    m_session->remoteHost = host;
}
void TSMTP::setUserId(const QString& userId) {
    m_session->userId = userId;
}
void TSMTP::setPassword(const QString& password) {
    m_session->password = password;
}
void TSMTP::setTimeout(std::chrono::milliseconds timeout) {
    m_session->session.setTimeout(timeout);
}
void TSMTP::setLoopbackTest(std::function<bool(const QHostAddress&)> test) {
    m_session->session.setLoopbackTest(std::move(test));
}
int TSMTP::State() const {
    return toNumber(m_session->session.state());
}
ConnectionState TSMTP::connectionState() const {
    return m_session->session.state();
}
bool TSMTP::Busy() const {
    return m_session->operation != Session::Operation::None;
}
const QStringList& TSMTP::Errors() const {
    return m_session->session.errors();
}
MailDocument& TSMTP::DocInput() {
    return m_session->doc;
}
void TSMTP::Connect() {
    m_session->connectToServer();
}
void TSMTP::Quit() {
    m_session->quit();
}
void TSMTP::Verify(const QString& recipients) {
    m_session->verify(recipients);
}
void TSMTP::SendDoc(const MailHeaders& headers, const QString& data, const QString& inputFile) {
    m_session->sendDoc({headers, data, inputFile, std::nullopt});
}
void TSMTP::SendDoc(const MailHeaders& headers, const QByteArray& body) {
    m_session->sendDoc({headers, QString(), QString(), body});
}
void TSMTP::SendReadFile(const MailHeaders& headers, const QString& inputFile, const QByteArray& text) {
    m_session->sendDoc({headers, QString(), inputFile, text});
}

} // namespace zeptora::mail
