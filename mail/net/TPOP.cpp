#include "TPOP.h"

#include "AddressList.h"
#include "MailError.h"
#include "MailSession.h"
#include "MessageModule.h"
#include "PopReader.h"
#include "Utf8Blocks.h"
#include "Utf8Text.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTimer>

#include <optional>

namespace zeptora::mail {

namespace {

constexpr quint16 PopPort = 110;
constexpr quint16 PopsPort = 995;
// A message line may be long (HTML mail often is) and a longer one comes in pieces of this size; a
// status line never needs to be.
constexpr qsizetype MaxStatusLine = 4096;
constexpr qsizetype MaxDataLine = 1024 * 1024;
constexpr std::size_t MaxMessage = std::size_t{512} * 1024 * 1024;
// How much readable text one turn of the event loop converts, and how often progress is told
// while a message streams in.
constexpr std::size_t ConversionBlock = 256 * 1024;
constexpr qint64 ProgressIntervalMs = 100;
constexpr std::size_t ProgressCheckBytes = 64 * 1024;

// The APOP timestamp of a greeting, "<...>", or nothing.
QByteArray apopTimestamp(std::string_view greeting) {
    const auto open = greeting.find('<');
    const auto close = greeting.find('>', open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || close == std::string_view::npos ||
        greeting.substr(open, close - open).find('@') == std::string_view::npos)
        return {};
    return QByteArray(greeting.data() + open, static_cast<qsizetype>(close - open + 1));
}

} // namespace

class TPOP::Session : public QObject {
public:
    enum class Awaiting { Nothing, Greeting, Capa, Stls, User, Pass, Apop, Stat, Retr };

    explicit Session(TPOP& pop)
        : m_pop(pop)
        , m_session(PopPort, PopsPort)
        , m_reader(readerLimits()) {
        m_session.setMaxLineLength(MaxStatusLine);
        m_conversionTimer.setSingleShot(false);
        m_conversionTimer.setInterval(0);
        connect(&m_conversionTimer, &QTimer::timeout, this, &Session::convertBlock);
        connect(&m_session, &MailSession::established, this, [this] { m_session.restartTimeout(); });
        connect(&m_session, &MailSession::lineReceived, this, &Session::onLine);
        connect(&m_session, &MailSession::linePieceReceived, this, &Session::onLinePiece);
        connect(&m_session, &MailSession::tlsEstablished, this, [this] {
            m_capabilities.clear();
            send("CAPA", Awaiting::Capa);
        });
        connect(&m_session, &MailSession::dropped, this, &Session::onDropped);
        connect(&m_session, &MailSession::stateChanged, this, &Session::onStateChanged);
    }

    QString remoteHost;
    QString userId;
    QString password;
    QStringList errors;
    MailDocument doc;
    PopState protocolState = PopState::None;

    [[nodiscard]] ConnectionState state() const { return m_session.state(); }
    [[nodiscard]] bool busy() const {
        return m_awaiting != Awaiting::Nothing || m_conversion != nullptr || m_nextMessage > 0;
    }
    void setTimeout(std::chrono::milliseconds timeout) { m_session.setTimeout(timeout); }
    void setLoopbackTest(std::function<bool(const QHostAddress&)> test) { m_session.setLoopbackTest(std::move(test)); }

    void connectToServer() {
        if (m_session.state() != ConnectionState::Disconnected)
            return;
        stopConversion();
        m_reader.clear();
        m_capabilities.clear();
        m_timestamp.clear();
        m_nextMessage = 0;
        protocolState = PopState::None;
        if (!m_session.open(remoteHost)) {
            fail(ConnectFailed, QStringLiteral("No connection to \"%1\"").arg(remoteHost), m_session.errors());
            return;
        }
        m_awaiting = Awaiting::Greeting;
    }

    void quit() {
        if (!m_session.canQuit())
            return;
        // A retrieval under way ends as aborted. In the authorized state QUIT would also make the
        // server delete what was marked (RFC 1939), but nothing ever is.
        const bool awaitingNothing = m_awaiting == Awaiting::Nothing && m_nextMessage == 0;
        const bool retrieving = (m_awaiting == Awaiting::Retr && !m_dropping) || m_conversion != nullptr;
        stopRetrieval();
        stopConversion();
        m_awaiting = Awaiting::Nothing;
        m_session.quit(awaitingNothing);
        // Told once the session reads nothing more: a receiver may wait in a box while the rest of
        // the message arrives, and none of its lines is a reply.
        if (retrieving) {
            fail(ConnectionLost, QStringLiteral("The session was ended while a message was being retrieved"), {});
            finishDocument();
        }
    }

    void authenticate(const QString& user, const QString& secret) {
        if (protocolState != PopState::AwaitingAuthorization || busy() ||
            m_session.state() != ConnectionState::Connected)
            return;
        if (hasLineBreakOrNul(utf8Of(user)) || hasLineBreakOrNul(utf8Of(secret))) {
            fail(LocalRefusal, QStringLiteral("The user name or password holds a line break"),
                 {QStringLiteral("Nothing was sent")});
            quit(); // as after any refused login
            return;
        }
        // APOP keeps the password off an unencrypted wire; inside TLS the plain login is as safe
        // and works with every server.
        if (!m_timestamp.isEmpty() && !m_session.isEncrypted()) {
            const QByteArray digest =
                QCryptographicHash::hash(m_timestamp + secret.toUtf8(), QCryptographicHash::Md5).toHex();
            send("APOP " + user.toUtf8() + ' ' + digest, Awaiting::Apop);
            return;
        }
        if (!m_session.passwordMayGo()) {
            // Anyone on the way could read it, or has stripped STLS from the capabilities to make it so.
            fail(AuthFailed, QStringLiteral("The POP server offers no encryption: the password was not sent"),
                 {QStringLiteral("%1 offers neither STLS nor APOP").arg(m_session.host())});
            quit();
            return;
        }
        m_secret = secret.toUtf8();
        send("USER " + user.toUtf8(), Awaiting::User);
    }

    void retrieve(int number) {
        if (protocolState != PopState::Authorized || m_session.state() != ConnectionState::Connected)
            return;
        if (number < 1) {
            fail(LocalRefusal, QStringLiteral("There is no message %1").arg(number),
                 {QStringLiteral("Messages are numbered from 1")});
            return;
        }
        if (std::string why; findMessageModule(&why) == nullptr) {
            fail(LocalRefusal,
                 QStringLiteral("Messages cannot be read: zptmail's message module is missing or of another version"),
                 {QString::fromStdString(why)});
            return;
        }
        if (m_conversion != nullptr) {
            // The message asked for last is the one shown: the conversion of the one before ends here.
            stopConversion();
        } else if (m_awaiting != Awaiting::Nothing) {
            // Another command runs (a retrieval, or the count): this one follows when it is done,
            // and a retrieval still running is read off the wire and dropped.
            m_nextMessage = number;
            if (m_awaiting == Awaiting::Retr)
                m_dropping = true;
            return;
        }
        startRetrieval(number);
    }

private:
    void send(const QByteArray& command, Awaiting awaiting) {
        m_awaiting = awaiting;
        m_session.setMaxLineLength(MaxStatusLine);
        m_session.setLongLinesInPieces(false);
        m_session.setLinesReader({});
        m_session.sendLine(command);
    }

    // The session checks line lengths before the reader sees them; the reader's limits stand behind it.
    static PopReader::Limits readerLimits() {
        PopReader::Limits limits;
        limits.statusLine = MaxStatusLine + 2;
        limits.dataLine = MaxDataLine + 2;
        limits.multiLine = MaxMessage;
        return limits;
    }

    // The reply has been handled and nothing more is awaited from the server.
    void idle() {
        m_awaiting = Awaiting::Nothing;
        m_session.setMaxLineLength(MaxStatusLine);
        m_session.setLongLinesInPieces(false);
        m_session.setLinesReader({});
        m_session.stopTimeout();
    }

    // Reports an error through OnError, the connection staying as it is.
    void fail(int number, const QString& description, const QStringList& details) {
        errors = details;
        emit m_pop.OnError(number, description);
    }

    void onLine(const QByteArray& line) {
        // Each whole line of a long reply (a message, the capabilities) is progress: a slow but
        // steady server finishes; bytes without a line end never restart the timeout.
        if (m_awaiting != Awaiting::Nothing && m_reader.inMultiLine())
            m_session.restartTimeout();
        const std::string_view whole(line.constData(), static_cast<std::size_t>(line.size()));
        for (PopReader::Item item = m_reader.takeLine(whole); item != PopReader::Item::None; item = m_reader.next()) {
            if (m_session.state() == ConnectionState::Disconnected ||
                m_session.state() == ConnectionState::Disconnecting)
                return;
            handle(item);
        }
    }

    void onLinePiece(const QByteArray& piece) {
        if (m_session.state() == ConnectionState::Disconnected || m_session.state() == ConnectionState::Disconnecting)
            return;
        // A whole piece of a long line is progress as a whole line is.
        m_session.restartTimeout();
        handle(m_reader.takePiece(std::string_view(piece.constData(), static_cast<std::size_t>(piece.size()))));
    }

    void handle(PopReader::Item item) {
        using Item = PopReader::Item;
        const std::string_view text = m_reader.text();
        if (item == Item::TooLong) {
            m_session.drop(BadReply, QStringLiteral("The server sent a reply too long to be one"),
                           {QStringLiteral("A line or a message over the limit of this client")});
            return;
        }
        if (item == Item::BadStatus) {
            m_session.drop(BadReply, QStringLiteral("The server's reply does not follow POP3"), {textOf(text)});
            return;
        }
        if (m_awaiting == Awaiting::Nothing) {
            m_session.drop(BadReply, QStringLiteral("The server sent a reply to nothing"), {textOf(text)});
            return;
        }
        switch (m_awaiting) {
        case Awaiting::Greeting:
            if (item != Item::Ok) {
                m_session.drop(ServerRefused, QStringLiteral("The server refused the connection"), {textOf(text)});
                return;
            }
            m_greeted = true;
            m_timestamp = apopTimestamp(text);
            send("CAPA", Awaiting::Capa);
            return;
        case Awaiting::Capa:
            onCapa(item, text);
            return;
        case Awaiting::Stls:
            if (item != Item::Ok) {
                // It offered STLS: without it the password would cross the wire in the clear.
                m_session.drop(TlsFailed, QStringLiteral("The server offers STLS but refused it"),
                               {textOf(text), QStringLiteral("The password was not sent")});
                return;
            }
            m_awaiting = Awaiting::Capa; // asked again once TLS is up
            m_session.startTls();
            return;
        case Awaiting::User:
            if (item != Item::Ok) {
                m_secret.fill('\0');
                m_secret.clear();
                refuseLogin(text);
                return;
            }
            send("PASS " + m_secret, Awaiting::Pass);
            m_secret.fill('\0');
            m_secret.clear();
            return;
        case Awaiting::Pass:
        case Awaiting::Apop:
            if (item != Item::Ok) {
                refuseLogin(text);
                return;
            }
            protocolState = PopState::Authorized;
            send("STAT", Awaiting::Stat);
            emit m_pop.OnProtocolStateChanged(toNumber(PopState::Authorized));
            return;
        case Awaiting::Stat:
            onStat(item, text);
            return;
        case Awaiting::Retr:
            onRetr(item, text);
            return;
        case Awaiting::Nothing:
            return;
        }
    }

    void onCapa(PopReader::Item item, std::string_view text) {
        using Item = PopReader::Item;
        if (item == Item::Ok && !m_reader.inMultiLine()) {
            m_reader.expectMultiLine();
            return;
        }
        if (item == Item::DataLine) {
            const std::string_view word = text.substr(0, text.find(' '));
            m_capabilities << textOf(word).toUpper();
            return;
        }
        // The end of the list, or -ERR from a server that predates CAPA (it has no STLS then).
        if (m_capabilities.contains(QStringLiteral("STLS")) && !m_session.isEncrypted()) {
            send("STLS", Awaiting::Stls);
            return;
        }
        idle();
        m_session.setConnected();
        if (m_session.state() != ConnectionState::Connected)
            return;
        protocolState = PopState::AwaitingAuthorization;
        emit m_pop.OnProtocolStateChanged(toNumber(PopState::AwaitingAuthorization));
    }

    void refuseLogin(std::string_view text) {
        idle();
        fail(AuthFailed, QStringLiteral("The server refused the login of %1").arg(userId), {textOf(text)});
        // The server would keep the refused session open until its own timeout; ending it here lets
        // the user try again at once.
        quit();
    }

    void onStat(PopReader::Item item, std::string_view text) {
        idle();
        if (item != PopReader::Item::Ok) {
            fail(ServerRefused, QStringLiteral("The server did not tell the number of messages"), {textOf(text)});
            return;
        }
        const std::optional<int> count = popNumber(text.substr(0, text.find(' ')));
        if (!count) {
            fail(BadReply, QStringLiteral("The server's number of messages is not one"),
                 {QStringLiteral("+OK ") + textOf(text)});
            return;
        }
        emit m_pop.OnRefreshMessageCount(*count);
        startNext();
    }

    void startRetrieval(int number) {
        // The message asked for last is the one retrieved: one waiting from before goes.
        m_nextMessage = 0;
        m_message.clear();
        m_plain.reset();
        m_text.clear();
        m_octets = 0;
        m_headersDone = false;
        m_dropping = false;
        doc.Headers.Clear();
        doc.Data.clear();
        doc.BytesTransferred = 0;
        doc.State = MailDocument::Initiating;
        send("RETR " + QByteArray::number(number), Awaiting::Retr);
        emit m_pop.OnDocOutput(doc);
    }

    void startNext() {
        if (m_nextMessage > 0 && m_session.state() == ConnectionState::Connected && m_awaiting == Awaiting::Nothing &&
            m_conversion == nullptr) {
            const int number = m_nextMessage;
            m_nextMessage = 0;
            startRetrieval(number);
        }
    }

    void onRetr(PopReader::Item item, std::string_view text) {
        using Item = PopReader::Item;
        if (!m_reader.inMultiLine() && item != Item::DataEnd) {
            if (item == Item::Ok) {
                m_reader.expectMultiLine();
                // A message line may be of any length (one-line HTML, a base64 blob): longer ones
                // arrive in pieces.
                m_session.setMaxLineLength(MaxDataLine);
                m_session.setLongLinesInPieces(true);
                // The lines of a read come in one go: a message is many lines.
                m_session.setLinesReader([this](QByteArrayView lines) { return onLines(lines); });
                if (!m_dropping) {
                    // "+OK 1234 octets": room for the message once it is known to be held whole.
                    if (const auto octets = popNumber(text.substr(0, text.find(' '))))
                        m_octets = std::min(static_cast<std::size_t>(*octets), MaxMessage) + 2;
                    m_progress.start();
                    m_progressCheck = ProgressCheckBytes;
                }
                return;
            }
            idle();
            if (m_dropping) {
                startNext();
                return;
            }
            fail(ServerRefused, QStringLiteral("The server refused to hand out the message"), {textOf(text)});
            finishDocument();
            startNext();
            return;
        }
        if (item == Item::DataEnd) {
            idle();
            if (m_dropping) {
                m_message.clear();
                startNext();
                return;
            }
            if (m_plain != nullptr) {
                finishPlainText();
                return;
            }
            startConversion();
            return;
        }
        if (m_dropping)
            return;
        const std::size_t from = m_message.size();
        m_message.append(text);
        if (item != Item::DataPiece)
            m_message.append("\r\n");
        tookData(from);
    }

    // The whole lines of one read while a message comes in; returns the bytes taken.
    qsizetype onLines(QByteArrayView lines) {
        if (m_awaiting != Awaiting::Retr || !m_reader.inMultiLine())
            return 0;
        std::string& data = m_dropping ? m_discarded : m_message;
        const std::size_t from = data.size();
        std::size_t taken = 0;
        const PopReader::Item item =
            m_reader.takeLines(std::string_view(lines.data(), static_cast<std::size_t>(lines.size())), data, taken);
        // Whole lines are progress, as each line is.
        if (taken > 0)
            m_session.restartTimeout();
        if (m_dropping)
            m_discarded.clear();
        else if (data.size() > from)
            tookData(from);
        // The window may have ended the session, or asked for another message, on what it was told.
        if ((item == PopReader::Item::DataEnd || item == PopReader::Item::TooLong) && m_awaiting == Awaiting::Retr)
            handle(item);
        return static_cast<qsizetype>(taken);
    }

    // Message bytes from `from` on have been added to m_message, every line ending in CR LF.
    void tookData(std::size_t from) {
        doc.BytesTransferred += static_cast<qint64>(m_message.size() - from);
        if (!m_headersDone) {
            // The first empty line ends the head.
            const std::size_t end =
                m_message.starts_with("\r\n") ? 0 : m_message.find("\r\n\r\n", from >= 3 ? from - 3 : 0);
            if (end == std::string::npos) {
                checkProgress();
                return;
            }
            const std::size_t headEnd = end == 0 ? 2 : end + 4;
            const std::string_view head = std::string_view(m_message).substr(0, headEnd);
            emitHeaders(head);
            if (m_awaiting != Awaiting::Retr || m_dropping)
                return; // ended, or superseded, by what the window did with the headers
            // A text/plain message (the common case) is shown as it comes and not held; anything
            // else is taken apart once it is whole.
            m_plain = messageModule().plainTextFor(head);
            if (m_plain == nullptr) {
                m_message.reserve(std::max(m_octets, m_message.size()));
                checkProgress();
                return;
            }
            from = headEnd;
        }
        if (m_plain != nullptr) {
            m_plain->take(std::string_view(m_message).substr(from), m_text);
            m_message.clear();
            if (m_text.size() >= ConversionBlock) {
                emitText();
                m_progress.restart();
                m_progressCheck = static_cast<std::size_t>(doc.BytesTransferred) + ProgressCheckBytes;
                return;
            }
        }
        checkProgress();
    }

    void checkProgress() {
        const auto received = static_cast<std::size_t>(doc.BytesTransferred);
        if (received < m_progressCheck)
            return;
        // The clock is asked every so many bytes, not every line.
        m_progressCheck = received + ProgressCheckBytes;
        if (m_progress.elapsed() < ProgressIntervalMs)
            return;
        m_progress.restart();
        doc.Data.clear();
        doc.State = MailDocument::DataBlock;
        emit m_pop.OnDocOutput(doc);
    }

    // The readable text converted so far as a data block.
    void emitText() {
        m_utf8.mend(m_text);
        // The text goes out as it is; the room of the block before takes the next.
        doc.Data.swap(m_text);
        m_text.clear();
        if (doc.Data.empty())
            return;
        doc.State = MailDocument::DataBlock;
        emit m_pop.OnDocOutput(doc);
    }

    void finishPlainText() {
        m_plain->finish(m_text);
        m_plain.reset();
        emitText();
        finishDocument();
        startNext();
    }

    void emitHeaders(std::string_view head) {
        m_headersDone = true;
        // A new message's text: nothing of the one before is held.
        m_utf8.reset();
        doc.Headers.Clear();
        for (const auto& header : messageModule().headersOf(head))
            doc.Headers.Add(textOf(header.name), textOf(header.value));
        doc.Data.clear();
        doc.State = MailDocument::HeadersDone;
        emit m_pop.OnDocOutput(doc);
    }

    void startConversion() {
        if (!m_headersDone)
            emitHeaders(m_message);
        // The body alone becomes the text: the headers are shown as their own lines.
        m_conversion = messageModule().read(std::move(m_message));
        m_message = std::string();
        m_utf8.reset();
        m_conversionTimer.start();
    }

    void convertBlock() {
        if (m_conversion == nullptr) {
            m_conversionTimer.stop();
            return;
        }
        const bool more = m_conversion->convertSome(m_text, ConversionBlock);
        if (!more)
            stopConversion();
        emitText();
        if (!more) {
            finishDocument();
            startNext();
        }
    }

    void stopConversion() {
        m_conversionTimer.stop();
        m_conversion.reset();
    }

    // Ends what is under way on the wire. A message already received whole converts on: the server
    // closing the connection after it does not take it away.
    void stopRetrieval() {
        m_message.clear();
        m_plain.reset();
        m_text.clear();
        m_nextMessage = 0;
        m_dropping = false;
    }

    void finishDocument() {
        doc.Data.clear();
        doc.State = MailDocument::Finished;
        emit m_pop.OnDocOutput(doc);
    }

    void onDropped(int number, const QString& description) {
        const bool retrieving = m_awaiting == Awaiting::Retr && !m_dropping;
        stopRetrieval();
        m_awaiting = Awaiting::Nothing;
        errors = m_session.errors();
        emit m_pop.OnError(number, description);
        if (retrieving)
            finishDocument();
    }

    void onStateChanged(ConnectionState state) {
        if (state == ConnectionState::Disconnected) {
            // The password was for this connection only.
            password.fill(QChar(0));
            password.clear();
            m_secret.fill('\0');
            m_secret.clear();
            stopRetrieval();
            m_awaiting = Awaiting::Nothing;
            m_greeted = false;
            protocolState = PopState::None;
            m_reader.clear();
        }
        emit m_pop.OnStateChanged(toNumber(state));
    }

    TPOP& m_pop;
    MailSession m_session;
    PopReader m_reader;
    Awaiting m_awaiting = Awaiting::Nothing;
    bool m_greeted = false;
    QStringList m_capabilities;
    QByteArray m_timestamp;
    QByteArray m_secret;
    std::string m_message;
    std::string m_discarded;  // lines of a retrieval that was superseded, read off the wire
    std::size_t m_octets = 0; // the size the server gave for the message
    // The text of a text/plain message as it arrives.
    std::unique_ptr<PlainTextReading> m_plain;
    std::string m_text; // readable text converted and not yet out
    bool m_headersDone = false;
    bool m_dropping = false;
    int m_nextMessage = 0;
    QElapsedTimer m_progress;
    std::size_t m_progressCheck = 0;
    std::unique_ptr<MessageReading> m_conversion;
    Utf8Blocks m_utf8;
    QTimer m_conversionTimer;
};

TPOP::TPOP(QObject* parent)
    : QObject(parent)
    , m_session(std::make_unique<Session>(*this)) {}

TPOP::~TPOP() = default;

QString TPOP::RemoteHost() const {
    return m_session->remoteHost;
}
void TPOP::setRemoteHost(const QString& host) {
    m_session->remoteHost = host;
}
QString TPOP::UserId() const {
    return m_session->userId;
}
void TPOP::setUserId(const QString& userId) {
    m_session->userId = userId;
}
QString TPOP::Password() const {
    return m_session->password;
}
void TPOP::setPassword(const QString& password) {
    m_session->password = password;
}
int TPOP::State() const {
    return toNumber(m_session->state());
}
int TPOP::ProtocolState() const {
    return toNumber(m_session->protocolState);
}
ConnectionState TPOP::connectionState() const {
    return m_session->state();
}
PopState TPOP::popState() const {
    return m_session->protocolState;
}
bool TPOP::Busy() const {
    return m_session->busy();
}
const QStringList& TPOP::Errors() const {
    return m_session->errors;
}
MailDocument& TPOP::DocOutput() {
    return m_session->doc;
}
void TPOP::setTimeout(std::chrono::milliseconds timeout) {
    m_session->setTimeout(timeout);
}
void TPOP::setLoopbackTest(std::function<bool(const QHostAddress&)> test) {
    m_session->setLoopbackTest(std::move(test));
}
void TPOP::Connect() {
    m_session->connectToServer();
}
void TPOP::Quit() {
    m_session->quit();
}
void TPOP::Authenticate(const QString& userId, const QString& password) {
    m_session->authenticate(userId, password);
}
void TPOP::RetrieveMessage(int number) {
    m_session->retrieve(number);
}

} // namespace zeptora::mail
