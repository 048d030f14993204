#include "PopOpening.h"

#include "MailError.h"

namespace zeptora::mail {

QByteArray apopTimestamp(std::string_view greeting) {
    const auto open = greeting.find('<');
    const auto close = greeting.find('>', open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || close == std::string_view::npos ||
        greeting.substr(open, close - open).find('@') == std::string_view::npos)
        return {};
    return QByteArray(greeting.data() + open, static_cast<qsizetype>(close - open + 1));
}

PopOpening::PopOpening(PopLink link, Handlers handlers)
    : m_link(std::move(link))
    , m_handlers(std::move(handlers)) {}

void PopOpening::start() {
    m_step = Step::Greeting;
}

void PopOpening::onReply(PopReader::Item item, std::string_view text) {
    using Item = PopReader::Item;
    switch (m_step) {
    case Step::Greeting:
        if (item != Item::Ok) {
            m_step = Step::Done;
            m_link.session.drop(ServerRefused, QStringLiteral("The server refused the connection"), {textOf(text)});
            return;
        }
        m_timestamp = apopTimestamp(text);
        m_step = Step::Capa;
        m_link.send("CAPA");
        return;
    case Step::Capa:
        onCapa(item, text);
        return;
    case Step::Stls:
        if (item != Item::Ok) {
            // It offered STLS: without it the password would cross the wire in the clear.
            m_step = Step::Done;
            m_link.session.drop(TlsFailed, QStringLiteral("The server offers STLS but refused it"),
                                {textOf(text), QStringLiteral("The password was not sent")});
            return;
        }
        m_step = Step::Handshake;
        m_link.session.startTls();
        return;
    case Step::Handshake: // the session drops a connection that sends anything now
    case Step::Waiting:
    case Step::Done:
        return;
    }
}

void PopOpening::onCapa(PopReader::Item item, std::string_view text) {
    using Item = PopReader::Item;
    if (item == Item::Ok && !m_link.reader.inMultiLine()) {
        m_link.reader.expectMultiLine();
        return;
    }
    if (item == Item::DataLine) {
        m_capabilities << textOf(text.substr(0, text.find(' '))).toUpper();
        return;
    }
    // The end of the list, or -ERR from a server that predates CAPA (it has no STLS then).
    if (m_capabilities.contains(QStringLiteral("STLS")) && !m_link.session.isEncrypted()) {
        m_step = Step::Stls;
        m_link.send("STLS");
        return;
    }
    m_step = Step::Done;
    m_link.idle();
    m_handlers.opened(m_timestamp, m_capabilities);
}

void PopOpening::onEncrypted() {
    if (m_step != Step::Handshake)
        return;
    // What the server offered outside TLS may have been changed on the way: asked again.
    m_capabilities.clear();
    m_step = Step::Capa;
    m_link.send("CAPA");
}

bool PopOpening::abandon() {
    m_step = Step::Done;
    return false;
}

} // namespace zeptora::mail
