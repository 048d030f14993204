#pragma once

#include "SmtpReply.h"

#include <optional>
#include <string>
#include <string_view>

namespace zeptora::mail {

// Puts an SMTP reply together from the lines it comes in ("250-first", "250 last"). A reply is
// whole at the line whose fourth character is a blank (or that is the code alone). Lines that do
// not follow the form, a code that changes within a reply, and replies of too many lines are faults.
class SmtpReplyReader {
public:
    static constexpr std::size_t maxLines = 200;
    static constexpr std::size_t maxLineLength = 2048;

    // Takes one line without its line end. Returns the reply when the line completed one.
    // After a fault, failed() is true and error() says why; reset() starts over.
    [[nodiscard]] std::optional<SmtpReply> feed(std::string_view line);
    [[nodiscard]] bool failed() const { return !m_error.empty(); }
    [[nodiscard]] const std::string& error() const { return m_error; }
    // True while a multi-line reply is half read.
    [[nodiscard]] bool inReply() const { return !m_reply.lines.empty(); }
    void reset();

private:
    std::optional<SmtpReply> fail(std::string error);

    SmtpReply m_reply;
    std::string m_error;
};

} // namespace zeptora::mail
