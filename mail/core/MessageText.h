#pragma once

#include <string>
#include <string_view>

namespace zeptora::mail {

// True when every byte is 7-bit ASCII and none is a NUL.
[[nodiscard]] bool isPlainAscii(std::string_view text);

// The transfer encoding a message body needs. SevenBit: it goes as written (plain ASCII, no NUL,
// no CR other than in CR LF, no line over 998 octets). EightBit: the same but for characters
// beyond ASCII in UTF-8, which a server that offers 8BITMIME takes as they are (RFC 6152).
// QuotedPrintable: anything else.
enum class BodyEncoding { SevenBit, EightBit, QuotedPrintable };

// For bytes (which must be UTF-8 to go 8bit) and for UTF-16 text (its lines counted in the octets
// of its UTF-8 form).
[[nodiscard]] BodyEncoding bodyEncoding(std::string_view body);
[[nodiscard]] BodyEncoding bodyEncoding(std::u16string_view body);

// The octets of a body on the wire before dot-stuffing: in UTF-8, each lone LF going as CR LF.
[[nodiscard]] std::size_t wireLength(std::string_view body);
[[nodiscard]] std::size_t wireLength(std::u16string_view body);

// A valid msg-id, "<left@right>", made from a text such as "Zeptora Mail_12/22/26 5:30 PM_me@x.org":
// split at its last "@" (right side "localhost" when there is none), each character that may not
// stand in a dot-atom (a blank, a ":", a non-ASCII character, a stray ".") replaced by "_".
[[nodiscard]] std::string messageIdFrom(std::string_view text);

} // namespace zeptora::mail
