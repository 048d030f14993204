#pragma once

#include <gmime/gmime.h>

namespace zeptora::mail {

// A GMime filter that converts text from a charset to UTF-8 as GMime's own charset filter does,
// but marks each byte that is no character there (0x81 in windows-1252, half a character in
// UTF-7) with U+FFFD and reads on after it, where GMime's filter drops it without a trace or,
// depending on where a piece of the text ends, loses the rest. Returns nullptr for a charset
// iconv does not know.
[[nodiscard]] GMimeFilter* newCharsetFilter(const char* charset);

} // namespace zeptora::mail
