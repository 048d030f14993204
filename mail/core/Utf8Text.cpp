/*
 * Cuts UTF-8 text by looking at single bytes and returns views into the caller's text, which must
 * outlive them. Characters are counted by the bytes that are not continuation bytes.
 */
#include "Utf8Text.h"

namespace zeptora::mail {

namespace {

bool continuesCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

bool isBlankOrControl(char byte) {
    // Without the cast, bytes from 0x80 up could be negative and be trimmed as blanks.
    return static_cast<unsigned char>(byte) <= ' ';
}

} // namespace

std::string_view firstChars(std::string_view text, std::size_t maxChars) {
    std::size_t seen = 0;
    std::size_t end = 0;
    while (end < text.size()) {
        // Stops at the first byte of the character after the last one wanted, so that one keeps
        // all its bytes.
        if (!continuesCharacter(text[end]) && seen++ == maxChars)
            break;
        ++end;
    }
    return text.substr(0, end);
}

std::string_view withoutLastChar(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && continuesCharacter(text[end - 1]))
        --end;
    // end now stands after the lead byte of the last character, or at 0 for stray continuation bytes.
    return text.substr(0, end == 0 ? 0 : end - 1);
}

std::string_view trimControlsAndBlanks(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlankOrControl(text[begin]))
        ++begin;
    while (end > begin && isBlankOrControl(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace zeptora::mail
