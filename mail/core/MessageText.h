#pragma once

#include <string>
#include <string_view>
#include <type_traits>

namespace zeptora::mail {

// True when every byte is 7-bit ASCII and none is a NUL.
[[nodiscard]] bool isPlainAscii(std::string_view text);

// True when a body can go on the wire as written, without a transfer encoding: plain ASCII, no
// CR other than in CR LF, and no line over 998 octets. For UTF-8 bytes or UTF-16 text alike.
template <typename Char> [[nodiscard]] bool travelsAsWritten(std::basic_string_view<Char> body) {
    std::size_t lineLength = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const auto c = static_cast<std::make_unsigned_t<Char>>(body[i]);
        if (c == 0 || c >= 0x80)
            return false;
        if (c == '\r') {
            if (i + 1 == body.size() || body[i + 1] != '\n')
                return false;
        } else if (c == '\n') {
            lineLength = 0;
        } else if (++lineLength > 998) {
            return false;
        }
    }
    return true;
}

// A valid msg-id, "<left@right>", made from a text such as "Zeptora Mail_12/22/26 5:30 PM_me@x.org":
// split at its last "@" (right side "localhost" when there is none), each character that may not
// stand in a dot-atom (a blank, a ":", a non-ASCII character, a stray ".") replaced by "_".
// A unique part, when given, follows the left side after a ".", so that messages made from the
// same text in the same second still differ.
[[nodiscard]] std::string messageIdFrom(std::string_view text, std::string_view unique = {});

} // namespace zeptora::mail
