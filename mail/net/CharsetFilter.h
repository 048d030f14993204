#pragma once

#include <gmime/gmime.h>

namespace zeptora::mail {

// A GMime filter that converts text from a charset of one byte a character (windows-1252,
// ISO-8859-3, KOI8-R) to UTF-8 as GMime's own charset filter does, but marks each byte that is no
// character there (0x81 in windows-1252) with U+FFFD, where GMime's filter drops it without a
// trace. Returns nullptr for any other charset, and for one iconv does not know.
[[nodiscard]] GMimeFilter* newCharsetFilter(const char* charset);

} // namespace zeptora::mail
