#pragma once

#include <string>
#include <string_view>

namespace zeptora::mail {

// The first maxChars characters of UTF-8 text, never ending inside a character.
[[nodiscard]] std::string_view firstChars(std::string_view text, std::size_t maxChars);

// The text without its last character (a whole UTF-8 sequence); empty stays empty.
[[nodiscard]] std::string_view withoutLastChar(std::string_view text);

// The text without characters of code 32 or below at either end.
[[nodiscard]] std::string_view trimControlsAndBlanks(std::string_view text);

} // namespace zeptora::mail
