/*
 * Builds a reply's text by repeating the code before each line: code 250 with "a" and "" gives
 * "250 a\n250".
 */
#include "SmtpReply.h"

namespace zeptora::mail {

std::string SmtpReply::text() const {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += std::to_string(code);
        text += lines[i].empty() ? "" : " ";
        text += lines[i];
    }
    if (lines.empty())
        text = std::to_string(code);
    return text;
}

} // namespace zeptora::mail
