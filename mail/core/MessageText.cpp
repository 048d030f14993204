#include "MessageText.h"

#include <algorithm>
#include <cstring>

namespace zeptora::mail {

namespace {

bool isAtext(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr);
}

// text as dot-atom-text: one "_" for each character that may not stand there, a UTF-8 sequence
// counting as one character; dots only between other characters.
std::string dotAtom(std::string_view text) {
    std::string atom;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && byte < 0xc0)
            continue; // the rest of a UTF-8 sequence already replaced
        const bool dotFits = c == '.' && !atom.empty() && atom.back() != '.';
        atom += isAtext(c) || dotFits ? c : '_';
    }
    if (!atom.empty() && atom.back() == '.')
        atom.back() = '_';
    return atom.empty() ? std::string("_") : atom;
}

} // namespace

bool isPlainAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c != '\0' && static_cast<unsigned char>(c) < 0x80; });
}

bool travelsAsWritten(std::string_view body) {
    if (!isPlainAscii(body))
        return false;
    std::size_t lineLength = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\r') {
            if (i + 1 == body.size() || body[i + 1] != '\n')
                return false;
        } else if (c == '\n') {
            lineLength = 0;
        } else if (++lineLength > 998) {
            return false;
        }
    }
    return true;
}

std::string messageIdFrom(std::string_view text) {
    const std::size_t at = text.rfind('@');
    const std::string_view left = at == std::string_view::npos ? text : text.substr(0, at);
    const std::string_view right = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
    return "<" + dotAtom(left) + "@" + (right.empty() ? std::string("localhost") : dotAtom(right)) + ">";
}

} // namespace zeptora::mail
