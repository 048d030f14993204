#pragma once

#include <string>
#include <vector>

namespace zeptora::mail {

// One whole reply of an SMTP server: its three-digit code and the text of each of its lines.
struct SmtpReply {
    int code = 0;
    std::vector<std::string> lines; // the text after "250-" / "250 ", one entry a line

    [[nodiscard]] bool positive() const { return code >= 200 && code < 400; }
    // The reply as the server wrote it, lines joined by "\n", for the error list.
    [[nodiscard]] std::string text() const;
};

} // namespace zeptora::mail
