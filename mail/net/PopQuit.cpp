#include "PopQuit.h"

namespace zeptora::mail {

PopQuit::PopQuit(PopLink link, Handlers handlers)
    : m_link(std::move(link))
    , m_handlers(std::move(handlers)) {}

void PopQuit::start() {
    m_step = Step::Quit;
    m_link.send("QUIT");
    m_link.session.awaitGoodbyeAnswer();
}

void PopQuit::onReply(PopReader::Item item, std::string_view text) {
    (void)text;
    if (!awaitsReply())
        return;
    m_step = Step::Done;
    m_link.session.close();
    m_handlers.ended(item == PopReader::Item::Ok    ? Answer::Agreed
                     : item == PopReader::Item::Err ? Answer::Refused
                                                    : Answer::Garbled);
}

bool PopQuit::abandon() {
    m_step = Step::Done;
    return false;
}

bool PopQuit::connectionLost() {
    const bool answerAwaited = awaitsReply();
    m_step = Step::Done;
    if (answerAwaited)
        m_handlers.ended(Answer::None);
    return false;
}

} // namespace zeptora::mail
