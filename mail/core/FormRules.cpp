/*
 * Holds the decisions behind the mail window's pages as functions of plain values, with no widget
 * touched: which buttons work, what a click does, what text is composed and where controls sit.
 * Most keep no state. LineEndFolder is the exception: it carries a CR from one block to the next,
 * so blocks must reach it in order.
 */
#include "FormRules.h"

#include <utility>

namespace zeptora::mail {

namespace {

constexpr int Margin = 10; // between the Send page's buttons and the window's edge, and before them

// The UTF-8 bytes of a character of the Basic Multilingual Plane beyond U+07FF.
std::string utf8Of(char32_t c) {
    // U+20AC gives e2 82 ac. A smaller character would come out overlong, and one past U+FFFF
    // would not fit the first byte.
    return {static_cast<char>(0xe0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3f)),
            static_cast<char>(0x80 | (c & 0x3f))};
}

} // namespace

bool smtpConnectEnabled(std::string_view host, std::string_view homeAddr) {
    return !host.empty() && !homeAddr.empty();
}

bool popConnectEnabled(std::string_view host, std::string_view userName, std::string_view password) {
    return !host.empty() && !userName.empty() && !password.empty();
}

ConnectClick connectClick(ConnectionState state) {
    switch (state) {
    case ConnectionState::Disconnected:
        return ConnectClick::Connect;
    case ConnectionState::Connected:
    case ConnectionState::Disconnecting:
        return ConnectClick::Quit;
    // Connecting, Resolving and Resolved end here: an attempt is under way, but there is no
    // session to quit yet.
    default:
        return ConnectClick::Reconnect;
    }
}

bool canRetrieve(ConnectionState state, PopState protocolState) {
    return state == ConnectionState::Connected && protocolState == PopState::Authorized;
}

std::string recipientList(std::string_view to, std::string_view cc) {
    std::string list(to);
    // An empty to still leaves the leading comma, an empty entry that parseAddressList passes
    // over.
    if (!cc.empty())
        list.append(", ").append(cc);
    return list;
}

std::string messageIdText(std::string_view title, std::string_view dateTime, std::string_view homeAddr) {
    return std::string(title) + "_" + std::string(dateTime) + "_" + std::string(homeAddr);
}

std::vector<HeaderField> composeHeaders(const SendFields& fields) {
    return {
        {"To", std::string(fields.to)},
        {"From", std::string(fields.from)},
        {"CC", std::string(fields.cc)},
        {"Subject", std::string(fields.subject)},
        {"Message-Id", messageIdText(fields.title, fields.dateTime, fields.from)},
        {"Content-Type", "TEXT/PLAIN; charset=US-ASCII"},
    };
}

std::string headerLinesText(const std::vector<HeaderField>& headers, bool pageEndsMidLine) {
    if (headers.empty())
        return {};
    // The first line feed ends the page's unfinished line, so the first header starts on its own
    // line; the one added at the end leaves an empty line after the headers.
    std::string lines = pageEndsMidLine ? "\n" : "";
    for (const HeaderField& header : headers)
        lines.append(header.name).append(": ").append(header.value).append("\n");
    return lines + "\n";
}

std::string_view LineEndFolder::fold(std::string_view block) {
    // A CR at the end of a block is held back, since the next block may start with its LF. "a\r"
    // then "\nb" gives "a" and "\nb"; "a\r" then "b" gives "a" and "\nb" as well. An empty block
    // releases a held CR as a line feed.
    const bool lineEndHeld = std::exchange(m_heldCr, block.ends_with('\r'));
    if (m_heldCr)
        block.remove_suffix(1);
    const bool breakFirst = lineEndHeld && !block.starts_with('\n');
    // find(char) is memchr: a block of a megabyte is looked over at once.
    std::size_t cr = block.find('\r');
    // With nothing to change, the result is a view of the caller's own block; otherwise it views
    // m_folded, which a later call overwrites.
    if (!breakFirst && cr == std::string_view::npos)
        return block;
    m_folded.assign(breakFirst ? "\n" : "");
    for (std::size_t from = 0;; cr = block.find('\r', from)) {
        m_folded.append(block.substr(from, cr - from));
        if (cr == std::string_view::npos)
            break;
        m_folded += '\n';
        // Steps over two bytes for CR LF and one for a lone CR: "a\r\nb\rc" continues at 3, then
        // at 5, and gives "a\nb\nc".
        from = cr + (cr + 1 < block.size() && block[cr + 1] == '\n' ? 2 : 1);
    }
    return m_folded;
}

// True only without a byte order mark, a CR lacking its LF, or a character from BoxLineBreaks. A
// lone LF does not count against the note.
bool noteGoesAsRead(std::string_view note) {
    if (note.starts_with("\xef\xbb\xbf"))
        return false;
    // Each search goes through find(), which is memchr: a note of many megabytes is looked over at once.
    for (std::size_t at = note.find('\r'); at != std::string_view::npos; at = note.find('\r', at + 1))
        if (at + 1 == note.size() || note[at + 1] != '\n')
            return false;
    return std::none_of(std::begin(BoxLineBreaks), std::end(BoxLineBreaks),
                        [note](char32_t c) { return note.find(utf8Of(c)) != std::string_view::npos; });
}

std::string attachedCaption(std::string_view caption, std::string_view path) {
    return std::string(caption) + ": " + std::string(path);
}

int buttonLeft(int clientWidth, int buttonWidth) {
    return clientWidth - buttonWidth - Margin;
}

// With a client width of 400 and a button of 80, the button starts at 310; an edit at 60 is then
// 240 wide.
int editWidth(int sendButtonLeft, int editLeft) {
    return sendButtonLeft - editLeft - Margin;
}

} // namespace zeptora::mail
