#include "TSMTP.h"

// Placeholder until the client lands: never connected, every operation does nothing.

namespace zeptora::mail {

class TSMTP::Session {
public:
    QString remoteHost;
    QStringList errors;
    MailDocument docInput;
};

TSMTP::TSMTP(QObject* parent)
    : QObject(parent)
    , m_session(std::make_unique<Session>()) {}

TSMTP::~TSMTP() = default;

QString TSMTP::RemoteHost() const {
    return m_session->remoteHost;
}
void TSMTP::setRemoteHost(const QString& host) {
    m_session->remoteHost = host;
}
void TSMTP::setUserId(const QString&) {}
void TSMTP::setPassword(const QString&) {}
int TSMTP::State() const {
    return 6;
}
bool TSMTP::Busy() const {
    return false;
}
const QStringList& TSMTP::Errors() const {
    return m_session->errors;
}
MailDocument& TSMTP::DocInput() {
    return m_session->docInput;
}
void TSMTP::Connect() {}
void TSMTP::Quit() {}
void TSMTP::Verify(const QString&) {}
void TSMTP::SendDoc(const MailHeaders&, const QString&, const QString&) {}

} // namespace zeptora::mail
