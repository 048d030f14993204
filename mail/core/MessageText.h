#pragma once

#include <string>
#include <string_view>

namespace zeptora::mail {

// True when every byte is 7-bit ASCII and none is a NUL.
[[nodiscard]] bool isPlainAscii(std::string_view text);

// True when a body can go on the wire as written, without a transfer encoding: plain ASCII, no
// CR other than in CR LF, and no line over 998 octets.
[[nodiscard]] bool travelsAsWritten(std::string_view body);

// A valid msg-id, "<left@right>", made from a text such as "Zeptora Mail_12/22/26 5:30 PM_me@x.org":
// split at its last "@" (right side "localhost" when there is none), each character that may not
// stand in a dot-atom (a blank, a ":", a non-ASCII character, a stray ".") replaced by "_".
[[nodiscard]] std::string messageIdFrom(std::string_view text);

} // namespace zeptora::mail
