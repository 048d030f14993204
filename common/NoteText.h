#pragma once

// How both programs read a note file: the one rule, so that the mail companion shows and sends
// what the note window shows.

#include <string>
#include <string_view>

namespace zeptora {

// True when text is well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF).
[[nodiscard]] bool isValidUtf8(std::string_view text);

// A note file's text: UTF-8 when its bytes are, else Latin-1, each byte a character.
struct NoteText {
    std::string text; // UTF-8
    bool latin1 = false;
};
// Bytes that are UTF-8 are kept as they are, not copied.
[[nodiscard]] NoteText decodeNote(std::string bytes);
// The bytes of a note's UTF-8 text: Latin-1 for a note read as Latin-1 while every character fits,
// else UTF-8.
[[nodiscard]] std::string encodeNote(std::string_view text, bool latin1);

} // namespace zeptora
