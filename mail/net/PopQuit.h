#pragma once

#include "PopJob.h"

#include <functional>

namespace zeptora::mail {

// QUIT on a session that awaits nothing (MailSession::quit() decides when): the session reads
// Disconnecting at once, the server's answer is read, whatever it says, and the session then closes
// in order. It ends with its one handler, once.
class PopQuit : public PopJob {
public:
    enum class Answer {
        Agreed,  // +OK
        Refused, // -ERR: the server could not remove what was marked; nothing ever is
        Garbled, // a line that is neither
        None,    // no whole line came: the server closed, the timeout passed, or the line was too long
    };
    struct Handlers {
        std::function<void(Answer answer)> ended;
    };

    PopQuit(PopLink link, Handlers handlers);

    void start() override;
    void onReply(PopReader::Item item, std::string_view text) override;
    bool abandon() override;
    bool connectionLost() override;

    [[nodiscard]] bool active() const override { return m_step != Step::Done; }
    [[nodiscard]] bool waiting() const override { return m_step == Step::Waiting; }

private:
    enum class Step { Waiting, Quit, Done };

    PopLink m_link;
    Handlers m_handlers;
    Step m_step = Step::Waiting;
};

} // namespace zeptora::mail
