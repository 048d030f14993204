#pragma once

#include <string>
#include <string_view>

namespace zeptora::mail {

// A line of a message body as it goes on the wire between DATA (or RETR) and the final ".":
// a line that starts with "." gets one more in front, so that no line can be taken for the end.
[[nodiscard]] std::string dotStuffLine(std::string_view line);

// The line as it was before stuffing: one leading "." taken off.
[[nodiscard]] std::string_view dotUnstuffLine(std::string_view line);

} // namespace zeptora::mail
