#include "TPOP.h"

#include "MailError.h"
#include "MailSession.h"
#include "PopLogin.h"
#include "PopOpening.h"
#include "PopQuit.h"
#include "PopReader.h"
#include "PopRetrieval.h"
#include "PopStat.h"
#include "Utf8Text.h"

#include <QTimer>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace zeptora::mail {

namespace {

constexpr quint16 PopPort = 110;
constexpr quint16 PopsPort = 995;

} // namespace

// The connection, the protocol state, the greeting's APOP timestamp and the queue of jobs, run one
// at a time: the opening, the login, the count, and each retrieval. A message asked for while
// another command runs waits in the queue; only the one asked for last does. The goodbye ends the
// queue: it stands alone until the session has ended.
class TPOP::Session : public QObject {
public:
    explicit Session(TPOP& pop)
        : m_pop(pop)
        , m_session(PopPort, PopsPort)
        , m_reader(readerLimits()) {
        m_session.setMaxLineLength(PopLink::MaxStatusLine);
        m_turns.setInterval(0);
        connect(&m_turns, &QTimer::timeout, this, [this] { toCurrent([](PopJob& job) { job.onTurn(); }); });
        connect(&m_session, &MailSession::established, this, [this] { m_session.restartTimeout(); });
        connect(&m_session, &MailSession::lineReceived, this, &Session::onLine);
        connect(&m_session, &MailSession::linePieceReceived, this, &Session::onLinePiece);
        connect(&m_session, &MailSession::tlsEstablished, this,
                [this] { toCurrent([](PopJob& job) { job.onEncrypted(); }); });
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
    // A job queued or under way, a message converting included.
    [[nodiscard]] bool busy() const {
        return std::ranges::any_of(m_jobs, [](const auto& job) { return job->active(); });
    }
    void setTimeout(std::chrono::milliseconds timeout) { m_session.setTimeout(timeout); }
    void setLoopbackTest(std::function<bool(const QHostAddress&)> test) { m_session.setLoopbackTest(std::move(test)); }

    void connectToServer() {
        if (m_session.state() != ConnectionState::Disconnected)
            return;
        // A message of the session before may still be converting: it ends unseen.
        for (const auto& job : m_jobs)
            job->abandon();
        m_jobs.clear();
        m_reader.clear();
        m_timestamp.clear();
        protocolState = PopState::None;
        if (!m_session.open(remoteHost)) {
            fail(ConnectFailed, QStringLiteral("No connection to \"%1\"").arg(remoteHost), m_session.errors());
            return;
        }
        run(std::make_shared<PopOpening>(
            link(), PopOpening::Handlers{.opened = [this](const QByteArray& timestamp, const QStringList&) {
                // What the server offers served the opening (STLS); nothing after it asks.
                onOpened(timestamp);
            }}));
    }

    void quit() {
        if (!m_session.canQuit())
            return;
        // A retrieval under way ends as aborted. In the authorized state QUIT would also make the
        // server delete what was marked (RFC 1939), but nothing ever is.
        const bool awaitingNothing = !awaitingReply();
        bool retrieving = false;
        for (const auto& job : m_jobs)
            retrieving = job->abandon() || retrieving;
        m_jobs.clear();
        m_session.quit(awaitingNothing, [this] { sayGoodbye(); });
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
        run(std::make_shared<PopLogin>(
            link(), user, secret, m_timestamp,
            PopLogin::Handlers{
                .succeeded = [this] { onLoggedIn(); },
                .failed =
                    [this](int number, const QString& description, const QStringList& details) {
                        fail(number, description, details);
                        // The server would keep the refused session open until its own timeout;
                        // ending it here lets the user try again at once.
                        quit();
                    },
            }));
    }

    void retrieve(int number) {
        if (protocolState != PopState::Authorized || m_session.state() != ConnectionState::Connected)
            return;
        if (number < 1) {
            fail(LocalRefusal, QStringLiteral("There is no message %1").arg(number),
                 {QStringLiteral("Messages are numbered from 1")});
            return;
        }
        // The message asked for last is the one shown: one waiting goes, one converting stops, one
        // on the wire is read off it and dropped, and this one follows.
        for (const auto& job : m_jobs)
            job->giveWay();
        run(std::make_shared<PopRetrieval>(
            link(), number, doc,
            PopRetrieval::Handlers{
                .reported = [this] { emit m_pop.OnDocOutput(doc); },
                .shown = [this] { finished(true); },
                .refused =
                    [this](int error, const QString& description, const QStringList& details) {
                        fail(error, description, details);
                        finished(true);
                    },
                .setAside = [this] { finished(false); },
            }));
    }

private:
    // The session checks line lengths before the reader sees them; the reader's limits stand behind it.
    static PopReader::Limits readerLimits() {
        PopReader::Limits limits;
        limits.statusLine = PopLink::MaxStatusLine + 2;
        limits.dataLine = PopRetrieval::MaxDataLine + 2;
        limits.multiLine = PopRetrieval::MaxMessage;
        return limits;
    }

    PopLink link() {
        return {m_session, m_reader, [this](QByteArrayView lines) { return onLines(lines); }, m_turns};
    }

    // Queues a job, and starts it unless another one is under way.
    void run(std::shared_ptr<PopJob> job) {
        m_jobs.push_back(std::move(job));
        startNext();
    }

    void startNext() {
        std::erase_if(m_jobs, [](const auto& job) { return !job->active(); });
        if (m_jobs.empty() || !m_jobs.front()->waiting() || m_session.state() == ConnectionState::Disconnected)
            return;
        // A copy: what the job reports may end it and empty the queue.
        const std::shared_ptr<PopJob> job = m_jobs.front();
        job->start();
    }

    // QUIT, on a session that awaits nothing. Whatever the server answers, the session ends: a
    // -ERR would tell that what was marked stays on the server, and nothing ever is.
    void sayGoodbye() {
        m_reader.clear(); // nothing read before it is part of the answer
        m_goodbye = std::make_shared<PopQuit>(
            link(), PopQuit::Handlers{.ended = [this](PopQuit::Answer) { m_goodbye.reset(); }});
        const std::shared_ptr<PopQuit> goodbye = m_goodbye;
        goodbye->start();
    }

    // The job the server's replies are for: the first one not ended. Called through a copy of it,
    // as what it reports may end it, and the queue moves on after.
    template <class Call> void toCurrent(Call call) {
        const auto current = std::ranges::find_if(m_jobs, [](const auto& job) { return job->active(); });
        if (current != m_jobs.end()) {
            const std::shared_ptr<PopJob> job = *current;
            call(*job);
        }
        startNext();
    }

    [[nodiscard]] bool awaitingReply() const {
        return std::ranges::any_of(m_jobs, [](const auto& job) { return job->awaitsReply(); });
    }

    // Reports an error through OnError, the connection staying as it is.
    void fail(int number, const QString& description, const QStringList& details) {
        errors = details;
        emit m_pop.OnError(number, description);
    }

    void onOpened(const QByteArray& timestamp) {
        m_timestamp = timestamp;
        m_session.setConnected();
        if (m_session.state() != ConnectionState::Connected)
            return;
        protocolState = PopState::AwaitingAuthorization;
        emit m_pop.OnProtocolStateChanged(toNumber(PopState::AwaitingAuthorization));
    }

    void onLoggedIn() {
        protocolState = PopState::Authorized;
        // Counted at once; a message asked for on the news waits for the count.
        run(std::make_shared<PopStat>(
            link(), PopStat::Handlers{
                        .counted =
                            [this](int count) {
                                emit m_pop.OnRefreshMessageCount(count);
                                startNext();
                            },
                        .failed =
                            [this](int number, const QString& description, const QStringList& details) {
                                fail(number, description, details);
                                startNext();
                            },
                    }));
        emit m_pop.OnProtocolStateChanged(toNumber(PopState::Authorized));
    }

    // A retrieval ended; shown tells whether the window saw it.
    void finished(bool shown) {
        if (shown)
            finishDocument();
        startNext();
    }

    void finishDocument() {
        doc.Data.clear();
        doc.State = MailDocument::Finished;
        emit m_pop.OnDocOutput(doc);
    }

    void onLine(const QByteArray& line) {
        const std::string_view whole(line.constData(), static_cast<std::size_t>(line.size()));
        if (m_session.state() == ConnectionState::Disconnecting) {
            // The one line the session hands out after the goodbye: its answer, whatever it reads.
            if (const std::shared_ptr<PopQuit> goodbye = m_goodbye)
                goodbye->onReply(m_reader.takeLine(whole), m_reader.text());
            return;
        }
        // Each whole line of a long reply (a message, the capabilities) is progress: a slow but
        // steady server finishes; bytes without a line end never restart the timeout.
        if (m_reader.inMultiLine() && awaitingReply())
            m_session.restartTimeout();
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

    // The whole lines of one read while a message comes in; returns the bytes taken.
    qsizetype onLines(QByteArrayView lines) {
        std::size_t taken = 0;
        PopReader::Item last = PopReader::Item::None;
        toCurrent([&](PopJob& job) {
            taken = job.takeLines(std::string_view(lines.data(), static_cast<std::size_t>(lines.size())), last);
        });
        // The window may have ended the session, or asked for another message, on what it was told.
        if ((last == PopReader::Item::DataEnd || last == PopReader::Item::TooLong) && awaitingReply())
            handle(last);
        return static_cast<qsizetype>(taken);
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
        if (!awaitingReply()) {
            m_session.drop(BadReply, QStringLiteral("The server sent a reply to nothing"), {textOf(text)});
            return;
        }
        toCurrent([&](PopJob& job) { job.onReply(item, text); });
    }

    void onDropped(int number, const QString& description) {
        bool retrieving = false;
        for (const auto& job : m_jobs)
            retrieving = job->connectionLost() || retrieving;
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
            for (const auto& job : m_jobs)
                job->connectionLost();
            if (const std::shared_ptr<PopQuit> goodbye = m_goodbye)
                goodbye->connectionLost();
            std::erase_if(m_jobs, [](const auto& job) { return !job->active(); });
            protocolState = PopState::None;
            m_reader.clear();
        }
        emit m_pop.OnStateChanged(toNumber(state));
    }

    TPOP& m_pop;
    MailSession m_session;
    PopReader m_reader;
    QByteArray m_timestamp;
    // The jobs in the order they run; the first one still active is under way, a message being
    // converted included. Shared: a job lives on until the call the session made into it returns.
    std::deque<std::shared_ptr<PopJob>> m_jobs;
    std::shared_ptr<PopQuit> m_goodbye; // from Quit until the session has ended
    QTimer m_turns;                     // runs the current job's onTurn() while it asks for it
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
