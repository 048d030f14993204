#pragma once

// Cuts of UTF-8 text that never split a character, and the lines of a text file, as both programs
// make them.

#include <string>
#include <string_view>

namespace zeptora {

// True for the second and later bytes of a multi-byte UTF-8 character.
[[nodiscard]] constexpr bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Cuts to the first maxChars characters of UTF-8 text without splitting a multi-byte character.
[[nodiscard]] std::string cutChars(std::string_view text, std::size_t maxChars);

// The text without its last character (a whole UTF-8 sequence); empty stays empty.
[[nodiscard]] std::string_view withoutLastChar(std::string_view text);

// Trims characters of code 32 or below from both ends.
[[nodiscard]] std::string_view trimBlanks(std::string_view text);

// Takes the next line off bytes and returns it without its line end: a line ends at CR, LF or
// CR LF. The last line needs no line end; empty bytes give an empty line.
[[nodiscard]] std::string_view takeLine(std::string_view& bytes);

} // namespace zeptora
