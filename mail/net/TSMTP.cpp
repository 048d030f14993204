#include "TSMTP.h"

#include "AddressList.h"
#include "BoundedFile.h"
#include "HandOff.h"
#include "MailError.h"
#include "MailSession.h"
#include "NoteText.h"
#include "OutgoingMessage.h"
#include "SmtpLogin.h"
#include "SmtpOpening.h"
#include "SmtpReplyReader.h"
#include "SmtpTransaction.h"
#include "Utf8Text.h"

#include <QFileInfo>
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

// The session keeps the connection, what the server offers and the queue of messages; each
// exchange is a job of its own (the opening, a login, a message's transaction), and the server's
// replies go to the one job that awaits them. A job reports its end through a handler as the last
// thing it does with a reply, and the next job is started from the event loop, never from inside
// a handler: a job is not replaced while it is still on the stack.
class TSMTP::Session {
public:
    // What the caller asked for and has not yet seen end; Busy() while not None.
    enum class Operation {
        None,
        Opening,   // Connect, until the session is ready or gone
        Checking,  // Verify, until its recipients are checked
        Verifying, // OnVerify being handled: sends asked for now are queued
        Sending,   // messages queued or under way
        Closing,   // Quit, until the state reads Disconnected
    };

    // Tried is set when a login starts and stays after a failure, so a server that asks for a
    // login again in the same session gets no second attempt through onLoginWanted. resetSession
    // puts it back to NotTried.
    enum class LoginState { NotTried, Tried, LoggedIn };

    struct PendingDoc {
        MailHeaders headers;
        QString data;
        QString inputFile;
        std::optional<QByteArray> bytes; // the body as bytes, in place of data
    };

    explicit Session(TSMTP* owner)
        : q(owner)
        , session(smtpPort, implicitTlsPort)
        , opening(session, openingHandlers()) {
        QObject::connect(&session, &MailSession::stateChanged, owner,
                         [this](ConnectionState state) { onStateChanged(state); });
        QObject::connect(&session, &MailSession::established, q, [this] { opening.start(); });
        QObject::connect(&session, &MailSession::lineReceived, q, [this](const QByteArray& line) { onLine(line); });
        QObject::connect(&session, &MailSession::tlsEstablished, q, [this] { opening.onTlsEstablished(); });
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
        if (!session.open(remoteHost))
            finishWith([&] { emit q->OnError(LocalRefusal, QStringLiteral("The SMTP host cannot be used")); });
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
        abandonJobs();
        begin(Operation::Closing);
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
            startNextTransferSoon();
    }

    // --- the jobs -------------------------------------------------------------------------

    // Whether a job awaits a reply; at most one does at a time.
    [[nodiscard]] bool awaitingReply() const {
        return opening.active() || (login && login->active()) || (transaction && transaction->active());
    }

    // Nothing more is awaited from any job.
    void abandonJobs() {
        opening.abandon();
        if (login)
            login->abandon();
        if (transaction)
            transaction->abandon(false);
    }

    SmtpOpening::Handlers openingHandlers() {
        return {
            .ready =
                [this](const SmtpCapabilities& offered) {
                    capabilities = offered;
                    session.stopTimeout();
                    finishWith([this] { session.setConnected(); }); // not busy any more when State reads 4
                },
            .refused = [this](int number, const QString& description,
                              const QString& reply) { session.drop(number, description, {reply}); },
        };
    }

    // --- the transfer of one message ---------------------------------------------------------

    void startNextTransferSoon() {
        QTimer::singleShot(0, q, [this] { startNextTransfer(); });
    }

    // The next message asked for, once the session awaits nothing: announced, checked, built and
    // handed to a transaction of its own.
    void startNextTransfer() {
        if (runningTransfer || pending.empty() || awaitingReply() || session.state() != ConnectionState::Connected)
            return;
        PendingDoc next = std::move(pending.front());
        pending.pop_front();
        announceTransfer(next);
        if (!runningTransfer) // ended from OnDocInput
            return;
        if (!headersFit())
            return;
        const std::optional<QByteArray> sender = senderAddress();
        if (!sender)
            return;
        std::optional<OutgoingMessage> message = messageOf(std::move(next));
        if (!message)
            return;
        transaction =
            std::make_unique<SmtpTransaction>(session, *sender, envelope, std::move(*message), transactionHandlers());
        scanBody();
    }

    // A new transfer as OnDocInput shows it: initiating, nothing counted yet.
    void announceTransfer(const PendingDoc& next) {
        runningTransfer = ++transferNumber;
        doc.Headers = next.headers;
        doc.FileName = next.inputFile;
        doc.State = MailDocument::Initiating;
        doc.BytesTotal = 0;
        doc.BytesTransferred = 0;
        emit q->OnDocInput(doc);
    }

    // Whether doc's headers can go: none holds a line break or a NUL; else the transfer fails.
    bool headersFit() {
        for (const MailHeader& header : doc.Headers.all()) {
            if (hasLineBreakOrNul(utf8Of(header.name)) || hasLineBreakOrNul(utf8Of(header.value))) {
                failTransfer(LocalRefusal, QStringLiteral("A header holds a line break or a NUL"),
                             {QStringLiteral("Header \"%1\"").arg(header.name)});
                return false;
            }
        }
        return true;
    }

    // The address of doc's From header, once the envelope has recipients too; else the transfer
    // fails.
    std::optional<QByteArray> senderAddress() {
        QString from;
        for (const MailHeader& header : doc.Headers.all()) {
            if (header.name.compare(QLatin1String("From"), Qt::CaseInsensitive) == 0)
                from = header.value;
        }
        std::string error;
        const auto sender = parseAddressList(utf8Of(from), &error);
        if (!sender) {
            failTransfer(LocalRefusal, QStringLiteral("The return address is not an address"), {textOf(error)});
            return std::nullopt;
        }
        if (envelope.isEmpty()) {
            failTransfer(LocalRefusal, QStringLiteral("No verified recipients"), {});
            return std::nullopt;
        }
        return QByteArray::fromStdString(sender->front().address);
    }

    // The message with doc's headers and the body asked for: the bytes given, the text of the
    // file, or the text typed; else the transfer fails.
    std::optional<OutgoingMessage> messageOf(PendingDoc next) {
        const bool eightBit = capabilities.keywords.contains("8BITMIME");
        if (next.bytes)
            return OutgoingMessage::prepare(doc.Headers, std::move(*next.bytes), eightBit);
        if (!next.inputFile.isEmpty()) {
            std::optional<QByteArray> text = noteFileText(next.inputFile);
            if (!text)
                return std::nullopt;
            return OutgoingMessage::prepare(doc.Headers, std::move(*text), eightBit);
        }
        if (next.data.isNull()) {
            failTransfer(FileFailed, QStringLiteral("No file was chosen to send"), {});
            return std::nullopt;
        }
        return OutgoingMessage::prepare(doc.Headers, next.data, eightBit);
    }

    // The file's text as UTF-8, read as a note is: a FIFO or a device is refused without waiting
    // on it. Else the transfer fails.
    std::optional<QByteArray> noteFileText(const QString& file) {
        Result<std::string> content = readBoundedFile(file.toStdString(), MaxNoteBytes);
        if (content.failed()) {
            failTransfer(FileFailed, QStringLiteral("The file to send cannot be read"),
                         {QStringLiteral("%1: %2").arg(file, textOf(content.message()))});
            return std::nullopt;
        }
        const std::string text = decodeNote(std::move(content).value()).text;
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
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
                    if (!pending.empty())
                        startNextTransferSoon();
                },
        };
    }

    void onLoginWanted(const QString& reply) {
        if (loginState == LoginState::NotTried && !capabilities.authMechanisms.isEmpty())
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
        if (needsLogin())
            startLogin();
        else
            transaction->start();
    }

    [[nodiscard]] bool needsLogin() const {
        const bool submission = session.port() == submissionPort || session.port() == implicitTlsPort;
        return loginState != LoginState::LoggedIn && submission && !capabilities.authMechanisms.isEmpty();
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
            session, userId, password, capabilities.authMechanisms,
            SmtpLogin::Handlers{
                .succeeded =
                    [this] {
                        loginState = LoginState::LoggedIn;
                        transaction->start();
                    },
                .failed = [this](int number, const QString& description,
                                 const QStringList& details) { failTransfer(number, description, details); },
            });
        login->start();
    }

    void transferDone() {
        runningTransfer.reset();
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
        if (!resetting())
            session.stopTimeout();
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

    // A reply goes to the job awaiting one; with none, nothing was asked.
    void onReply(const SmtpReply& reply) {
        if (reply.code == 421) { // the server is closing the session
            session.drop(ServerRefused, QStringLiteral("The server closed the session"), {textOf(reply.text())});
            return;
        }
        if (opening.active())
            opening.onReply(reply);
        else if (login && login->active())
            login->onReply(reply);
        else if (transaction && transaction->active())
            transaction->onReply(reply);
    }

    // An operation refused before anything is sent.
    void refuseNow(const QString& description) {
        // Details of an earlier error are cleared so that they are not read as belonging to this
        // one. The signal goes out during the caller's own call, and the running operation, if
        // any, is left as it was.
        session.setErrors({});
        emit q->OnError(LocalRefusal, description);
    }

    // --- session events -------------------------------------------------------------------

    void onStateChanged(ConnectionState state) {
        if (state == ConnectionState::Disconnected) {
            // Cleared before the signal, so that a handler may call Connect() straight away and
            // not have the new session's state wiped afterwards.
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
        abandonJobs();
        operation = Operation::None; // the state change to 6 that follows ends it where it is seen
        emit q->OnError(number, description);
        if (wasTransferring) {
            doc.State = MailDocument::Finished;
            emit q->OnDocInput(doc);
        }
    }

    void resetSession() {
        abandonJobs();
        reader.reset();
        capabilities = {};
        loginState = LoginState::NotTried;
        runningTransfer.reset();
    }

    // --- busy -----------------------------------------------------------------------------

    void begin(Operation next) {
        operation = next;
        // An operation that starts while busy is already reported, such as a second send, gives no
        // second signal.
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
        // If a handler called from outcome() began something, operation is no longer None. A
        // Connect() made while OnStateChanged reports 6, for example, keeps the client busy
        // without a false in between.
        if (operation == Operation::None && busyReported) {
            busyReported = false;
            emit q->OnBusyChanged(false);
        }
    }

    // After a transfer: the next queued one starts, or the operation ends.
    void endOrContinue(const std::function<void()>& outcome) {
        if (!pending.empty() || operation == Operation::Verifying) {
            outcome();
            if (!awaitingReply())
                startNextTransferSoon();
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
    Operation operation = Operation::None;
    bool busyReported = false; // the last value OnBusyChanged gave
    LoginState loginState = LoginState::NotTried;
    SmtpCapabilities capabilities;
    QList<QByteArray> envelope;
    std::deque<PendingDoc> pending;
    SmtpOpening opening;                          // this connection's opening, or the last one's
    std::unique_ptr<SmtpLogin> login;             // the running login, or the last one
    std::unique_ptr<SmtpTransaction> transaction; // the message being sent, or the last one
    std::optional<unsigned> runningTransfer;      // the number of the transfer under way, if one is
    unsigned transferNumber = 0;
};

TSMTP::TSMTP(QObject* parent)
    : QObject(parent)
    , m_session(std::make_unique<Session>(this)) {}

// Defined here because the unique_ptr needs the complete Session type to delete it.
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
