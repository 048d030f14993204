/*
 * Sends STAT once started and turns the one reply into a message count or a failure, moving from
 * Waiting through Stat to Done.
 */
#include "PopStat.h"

#include "MailError.h"

namespace zeptora::mail {

PopStat::PopStat(PopLink link, Handlers handlers)
    : m_link(std::move(link))
    , m_handlers(std::move(handlers)) {}

void PopStat::start() {
    m_step = Step::Stat;
    m_link.send("STAT");
}

void PopStat::onReply(PopReader::Item item, std::string_view text) {
    if (!awaitsReply())
        return; // nothing was asked
    // Done comes first, so active() is already false in whatever idle() or a handler calls.
    m_step = Step::Done;
    m_link.idle();
    if (item != PopReader::Item::Ok) {
        m_handlers.failed(ServerRefused, QStringLiteral("The server did not tell the number of messages"),
                          {textOf(text)});
        return;
    }
    // "+OK count size"
    const std::optional<int> count = popNumber(text.substr(0, text.find(' ')));
    // For "3 1200" only "3" is parsed; without a blank, the whole text is.
    if (!count) {
        m_handlers.failed(BadReply, QStringLiteral("The server's number of messages is not one"),
                          {QStringLiteral("+OK ") + textOf(text)});
        return;
    }
    m_handlers.counted(*count);
}

// Neither handler is called and nothing is sent.
bool PopStat::abandon() {
    m_step = Step::Done;
    return false;
}

} // namespace zeptora::mail
