#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeptora::mail {

// One address of a recipient list: the name shown (may be empty) and the mailbox itself.
struct Mailbox {
    std::string name;
    std::string address; // local@domain, as it goes into MAIL FROM / RCPT TO
};

// True for a character that may stand in an atom of an address or a msg-id (RFC 5322 atext).
[[nodiscard]] bool isAtext(char c);

// True when text holds a CR, an LF or a NUL: such a text would end a command or a header early.
[[nodiscard]] bool hasLineBreakOrNul(std::string_view text);

// True for an address "local@domain" that can stand in an SMTP command as it is: a dot-atom or
// quoted local part of at most 64 octets, a domain of letters, digits and hyphens (or an address
// literal in brackets), ASCII only.
[[nodiscard]] bool isMailboxAddress(std::string_view address);

// Splits a comma-separated list ("a@b.c, Name <d@e.f>, \"Doe, J.\" <j@d.org>") and checks each
// entry: a mailbox, or a name with a mailbox in angle brackets. Empty entries are passed over.
// Returns nothing, with the reason in error, when an entry is neither or none is there at all.
[[nodiscard]] std::optional<std::vector<Mailbox>> parseAddressList(std::string_view text, std::string* error);

} // namespace zeptora::mail
