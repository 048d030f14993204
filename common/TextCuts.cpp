/*
 * Finds character boundaries by looking for bytes that are not continuation bytes, without
 * decoding the text. cutChars returns a copy of its own, while the other functions return views
 * into the caller's bytes, which must outlive them.
 */
#include "TextCuts.h"

namespace zeptora {

std::string cutChars(std::string_view text, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isContinuationByte(text[i]))
            continue;
        // Tested only at a lead byte, so the last character kept has all its bytes: with a limit
        // of 1, a two-byte character followed by "a" is cut at i = 2.
        if (chars == maxChars)
            return std::string(text.substr(0, i));
        ++chars;
    }
    return std::string(text);
}

std::string_view withoutLastChar(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && isContinuationByte(text[end - 1]))
        --end;
    // end now stands after the lead byte of the last character, or at 0 for stray continuation bytes.
    return text.substr(0, end == 0 ? 0 : end - 1);
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

std::string_view takeLine(std::string_view& bytes) {
    const std::size_t end = bytes.find_first_of("\r\n");
    const std::string_view line = bytes.substr(0, end);
    if (end == std::string_view::npos) {
        bytes = {};
        return line;
    }
    // A CR that is the very last byte compares unequal here and is taken off alone.
    const std::size_t next = bytes.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
    bytes.remove_prefix(next);
    return line;
}

} // namespace zeptora
