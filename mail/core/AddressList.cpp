/*
 * Splits a recipient list into entries and admits only those whose address fits an SMTP command
 * unchanged. parseAddressList refuses line breaks and NULs first, cuts the text at its separating
 * commas, trims each entry, takes a name and its bracketed address apart, and passes the address
 * to isMailboxAddress, which judges local part and domain separately. The helpers work on views
 * into the caller's text; the resulting mailboxes hold copies and can outlive it. One bad entry
 * fails the whole list.
 */
#include "AddressList.h"

#include <algorithm>
#include <cstring>

namespace zeptora::mail {

namespace {

// Refusing a dot at either end and two in a row leaves no empty part between dots; isDomain relies
// on this when it calls front() and back() on a label.
bool isDotAtom(std::string_view text, bool (*allowed)(char)) {
    if (text.empty() || text.front() == '.' || text.back() == '.' || text.find("..") != std::string_view::npos)
        return false;
    return std::all_of(text.begin(), text.end(), [allowed](char c) { return c == '.' || allowed(c); });
}

bool isLabelChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool isDomain(std::string_view domain) {
    if (domain.size() > 255)
        return false;
    if (domain.starts_with('[')) {
        if (domain.size() < 3 || !domain.ends_with(']'))
            return false;
        const std::string_view inside = domain.substr(1, domain.size() - 2);
        // Bytes from 0x80 up fail whether char is signed or not: as negative values they miss the
        // first bound, as positive ones the second.
        return std::all_of(inside.begin(), inside.end(),
                           [](char c) { return c > ' ' && c < 0x7f && c != '[' && c != ']' && c != '\\'; });
    }
    if (!isDotAtom(domain, isLabelChar))
        return false;
    // For "b.org" the labels are "b" and "org"; at the last one dot is domain.size(), so start
    // ends one past it and the loop stops.
    for (std::size_t start = 0; start <= domain.size();) {
        const std::size_t dot = std::min(domain.find('.', start), domain.size());
        const std::string_view label = domain.substr(start, dot - start);
        if (label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        start = dot + 1;
    }
    return true;
}

// The end of a quoted string that starts at text[0] == '"', or npos.
std::size_t quotedEnd(std::string_view text) {
    for (std::size_t i = 1; i < text.size(); ++i) {
        // The character after a backslash is skipped: in "a\"b" the quote at index 3 is escaped,
        // so the result is 5.
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i;
    }
    return std::string_view::npos;
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Splits at commas outside quotes and angle brackets.
std::vector<std::string_view> splitEntries(std::string_view text) {
    std::vector<std::string_view> entries;
    std::size_t start = 0;
    bool quoted = false;
    // Depth inside angle brackets. A stray ">" leaves it at 0, since a negative depth would keep
    // later commas from splitting.
    int angle = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted && c == '\\')
            ++i;
        else if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '<')
            ++angle;
        else if (!quoted && c == '>')
            angle = std::max(0, angle - 1);
        else if (!quoted && angle == 0 && c == ',') {
            entries.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    entries.push_back(text.substr(start));
    return entries;
}

} // namespace

bool isAtext(char c) {
    // strchr also finds the terminating NUL, so '\0' has to be ruled out first.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr);
}

bool hasLineBreakOrNul(std::string_view text) {
    // The length is given because the literal would otherwise end at its NUL.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool isMailboxAddress(std::string_view address) {
    std::size_t at = std::string_view::npos;
    if (address.starts_with('"')) {
        const std::size_t end = quotedEnd(address);
        if (end == std::string_view::npos || end + 1 >= address.size() || address[end + 1] != '@')
            return false;
        const std::string_view inside = address.substr(1, end - 1);
        if (!std::all_of(inside.begin(), inside.end(), [](char c) { return c >= ' ' && c < 0x7f; }))
            return false;
        at = end + 1;
    } else {
        at = address.find('@');
        if (at == std::string_view::npos || !isDotAtom(address.substr(0, at), isAtext))
            return false;
    }
    // Here at is also the local part's length, quotes included: "a b"@c.de has it at 5.
    return at <= 64 && isDomain(address.substr(at + 1));
}

std::optional<std::vector<Mailbox>> parseAddressList(std::string_view text, std::string* error) {
    if (hasLineBreakOrNul(text)) {
        *error = "an address list holds a line break or a NUL";
        return std::nullopt;
    }
    std::vector<Mailbox> mailboxes;
    for (std::string_view entry : splitEntries(text)) {
        entry = trimmed(entry);
        if (entry.empty())
            continue;
        Mailbox mailbox;
        const std::size_t open = entry.rfind('<');
        if (open != std::string_view::npos && entry.ends_with('>')) {
            mailbox.address = std::string(trimmed(entry.substr(open + 1, entry.size() - open - 2)));
            std::string_view name = trimmed(entry.substr(0, open));
            // The quotes come off only when the first one closes at the very end; "A" "B" stays as
            // written.
            if (name.size() >= 2 && name.starts_with('"') && quotedEnd(name) == name.size() - 1)
                name = name.substr(1, name.size() - 2);
            mailbox.name = std::string(name);
        } else {
            mailbox.address = std::string(entry);
        }
        if (!isMailboxAddress(mailbox.address)) {
            *error = "\"" + std::string(entry) + "\" is not an address";
            return std::nullopt;
        }
        mailboxes.push_back(std::move(mailbox));
    }
    if (mailboxes.empty()) {
        *error = "no address given";
        return std::nullopt;
    }
    return mailboxes;
}

} // namespace zeptora::mail
