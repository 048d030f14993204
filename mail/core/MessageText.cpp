#include "MessageText.h"

#include "AddressList.h"

#include <algorithm>

namespace zeptora::mail {

namespace {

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

std::string messageIdFrom(std::string_view text, std::string_view unique) {
    const std::size_t at = text.rfind('@');
    const std::string_view left = at == std::string_view::npos ? text : text.substr(0, at);
    const std::string_view right = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
    const std::string tail = unique.empty() ? std::string() : "." + dotAtom(unique);
    return "<" + dotAtom(left) + tail + "@" + (right.empty() ? std::string("localhost") : dotAtom(right)) + ">";
}

} // namespace zeptora::mail
