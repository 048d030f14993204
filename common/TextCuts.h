#pragma once

// Cuts of UTF-8 text that never split a character, as both programs make them.

#include <string>
#include <string_view>

namespace zeptora {

// Cuts to the first maxChars characters of UTF-8 text without splitting a multi-byte character.
[[nodiscard]] std::string cutChars(std::string_view text, std::size_t maxChars);

// The text without its last character (a whole UTF-8 sequence); empty stays empty.
[[nodiscard]] std::string_view withoutLastChar(std::string_view text);

// Trims characters of code 32 or below from both ends.
[[nodiscard]] std::string_view trimBlanks(std::string_view text);

} // namespace zeptora
