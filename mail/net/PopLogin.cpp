#include "PopLogin.h"

#include "AddressList.h"
#include "MailError.h"

#include <QCryptographicHash>

namespace zeptora::mail {

PopLogin::PopLogin(PopLink link, QString userId, const QString& password, QByteArray timestamp, Handlers handlers)
    : m_link(std::move(link))
    , m_userId(std::move(userId))
    , m_secret(password.toUtf8())
    , m_timestamp(std::move(timestamp))
    , m_handlers(std::move(handlers)) {}

PopLogin::~PopLogin() {
    forgetSecret();
}

void PopLogin::start() {
    if (hasLineBreakOrNul(utf8Of(m_userId)) ||
        hasLineBreakOrNul(std::string_view(m_secret.constData(), static_cast<std::size_t>(m_secret.size())))) {
        fail(LocalRefusal, QStringLiteral("The user name or password holds a line break"),
             {QStringLiteral("Nothing was sent")});
        return;
    }
    MailSession& session = m_link.session;
    // APOP keeps the password off an unencrypted wire; inside TLS the plain login is as safe and
    // works with every server.
    if (!m_timestamp.isEmpty() && !session.isEncrypted()) {
        const QByteArray digest = QCryptographicHash::hash(m_timestamp + m_secret, QCryptographicHash::Md5).toHex();
        forgetSecret();
        m_step = Step::Apop;
        m_link.send("APOP " + m_userId.toUtf8() + ' ' + digest);
        return;
    }
    if (!session.passwordMayGo()) {
        // Anyone on the way could read it, or has stripped STLS from the capabilities to make it so.
        fail(AuthFailed, QStringLiteral("The POP server offers no encryption: the password was not sent"),
             {QStringLiteral("%1 offers neither STLS nor APOP").arg(session.host())});
        return;
    }
    m_step = Step::User;
    m_link.send("USER " + m_userId.toUtf8());
}

void PopLogin::onReply(PopReader::Item item, std::string_view text) {
    if (!awaitsReply())
        return; // nothing was asked
    if (item != PopReader::Item::Ok) {
        fail(AuthFailed, QStringLiteral("The server refused the login of %1").arg(m_userId), {textOf(text)});
        return;
    }
    if (m_step == Step::User) {
        m_step = Step::Pass;
        m_link.send("PASS " + m_secret);
        forgetSecret();
        return;
    }
    m_step = Step::Done;
    m_handlers.succeeded();
}

void PopLogin::fail(int number, const QString& description, const QStringList& details) {
    forgetSecret();
    m_step = Step::Done;
    m_link.idle();
    m_handlers.failed(number, description, details);
}

void PopLogin::forgetSecret() {
    m_secret.fill('\0');
    m_secret.clear();
}

bool PopLogin::abandon() {
    forgetSecret();
    m_step = Step::Done;
    return false;
}

} // namespace zeptora::mail
