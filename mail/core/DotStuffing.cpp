/*
 * Escapes and restores the leading dot of message lines: "." becomes ".." and back, while "a."
 * passes both ways unchanged.
 */
#include "DotStuffing.h"

namespace zeptora::mail {

std::string dotStuffLine(std::string_view line) {
    std::string stuffed;
    stuffed.reserve(line.size() + 1);
    if (line.starts_with('.'))
        stuffed += '.';
    stuffed += line;
    return stuffed;
}

std::string_view dotUnstuffLine(std::string_view line) {
    if (line.starts_with('.'))
        line.remove_prefix(1);
    return line;
}

} // namespace zeptora::mail
