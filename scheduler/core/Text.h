#pragma once

#include "TextCuts.h"

#include <string>
#include <string_view>
#include <vector>

namespace zeptora {

[[nodiscard]] std::string toUpperAscii(std::string_view text);
[[nodiscard]] std::string toLowerAscii(std::string_view text);
[[nodiscard]] bool equalsIgnoreCase(std::string_view a, std::string_view b);
// Compares as the editor's list sorts: letter case ignored, then byte order.
[[nodiscard]] int compareIgnoreCase(std::string_view a, std::string_view b);

// Reads a whole decimal number: leading blanks and a sign allowed, nothing after the digits.
// Throws ConvertError "'%s' is not a valid integer value".
[[nodiscard]] int StrToInt(std::string_view text);

// Makes every line break (CR, LF or CR LF) a CR LF, as files hold them.
[[nodiscard]] std::string toCrLf(std::string_view text);
// Makes every line break (CR, LF or CR LF) an LF, as the editors hold them.
[[nodiscard]] std::string toLf(std::string_view text);

// True when text is well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF).
[[nodiscard]] bool isValidUtf8(std::string_view text);

// A note file's text: UTF-8 when its bytes are, else Latin-1, each byte a character.
struct NoteText {
    std::string text; // UTF-8
    bool latin1 = false;
};
[[nodiscard]] NoteText decodeNote(std::string_view bytes);
// The bytes of a note's UTF-8 text: Latin-1 for a note read as Latin-1 while every character fits,
// else UTF-8.
[[nodiscard]] std::string encodeNote(std::string_view text, bool latin1);

// The file name part of a path: what follows its last '/'.
[[nodiscard]] std::string fileNamePart(std::string_view path);

// Splits an event's parameters into a program's arguments: blanks separate them; a pair of matching
// quotes ('...' or "...") groups words and is removed; everything else stays as written: a quote without
// its pair, and a backslash unless it stands before a quote or a backslash, which it then stands for.
// Nothing is expanded and nothing is run.
[[nodiscard]] std::vector<std::string> splitParameters(std::string_view text);

} // namespace zeptora
