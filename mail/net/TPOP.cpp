#include "TPOP.h"

// Placeholder until the client lands: never connected, every operation does nothing.

namespace zeptora::mail {

class TPOP::Session {
public:
    QString remoteHost;
    QString userId;
    QString password;
    QStringList errors;
    MailDocument docOutput;
};

TPOP::TPOP(QObject* parent)
    : QObject(parent)
    , m_session(std::make_unique<Session>()) {}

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
    return 6;
}
int TPOP::ProtocolState() const {
    return 0;
}
bool TPOP::Busy() const {
    return false;
}
const QStringList& TPOP::Errors() const {
    return m_session->errors;
}
MailDocument& TPOP::DocOutput() {
    return m_session->docOutput;
}
void TPOP::Connect() {}
void TPOP::Quit() {}
void TPOP::Authenticate(const QString&, const QString&) {}
void TPOP::RetrieveMessage(int) {}

} // namespace zeptora::mail
