#include "TextCuts.h"

namespace zeptora {

namespace {

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

std::string cutChars(std::string_view text, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isContinuationByte(text[i]))
            continue;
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

} // namespace zeptora
