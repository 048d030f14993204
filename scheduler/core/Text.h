#pragma once

#include "NoteText.h"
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

// The file name part of a path: what follows its last '/'.
[[nodiscard]] std::string fileNamePart(std::string_view path);

// Splits an event's parameters into a program's arguments: blanks separate them; a pair of matching
// quotes ('...' or "...") groups words and is removed; everything else stays as written: a quote without
// its pair, and a backslash unless it stands before a quote or a backslash, which it then stands for.
// Nothing is expanded and nothing is run.
[[nodiscard]] std::vector<std::string> splitParameters(std::string_view text);

} // namespace zeptora
