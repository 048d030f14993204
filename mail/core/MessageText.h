#pragma once

#include <string>
#include <string_view>

namespace zeptora::mail {

// The longest line a message may hold, in octets without its CR LF (RFC 5322, 2.1.1).
inline constexpr std::size_t maxLineOctets = 998;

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

// Both answers for a body fed in pieces, so that a long one is looked at a bit at a time. A piece
// ends between characters: no UTF-8 sequence or surrogate pair is cut.
class BodyScan {
public:
    void feed(std::string_view piece);
    void feed(std::u16string_view piece);
    // For what was fed, taken as the whole body.
    [[nodiscard]] BodyEncoding encoding() const;
    [[nodiscard]] std::size_t wireLength() const { return m_wire; }

private:
    template <typename View, typename Measure> void scan(View piece, Measure measure);

    bool m_eightBit = false;
    bool m_quoted = false;    // quoted-printable it must be
    bool m_pendingCr = false; // the last unit was a CR: an LF must come next
    std::size_t m_lineLength = 0;
    std::size_t m_wire = 0;
};

// A valid msg-id, "<left@right>", made from a text such as "Zeptora Mail_12/22/26 5:30 PM_me@x.org":
// split at its last "@" (right side "localhost" when there is none), each character that may not
// stand in a dot-atom (a blank, a ":", a non-ASCII character, a stray ".") replaced by "_".
// A unique part, when given, follows the left side after a ".", so that messages made from the
// same text in the same second still differ.
[[nodiscard]] std::string messageIdFrom(std::string_view text, std::string_view unique = {});

} // namespace zeptora::mail
