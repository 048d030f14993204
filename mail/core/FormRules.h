#pragma once

#include "ConnectionState.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace zeptora::mail {

// The mail window's rules, apart from its widgets.

// SMTPConnectBtn is enabled exactly when the host and the return address are both filled in.
[[nodiscard]] bool smtpConnectEnabled(std::string_view host, std::string_view homeAddr);
// POPConnectBtn is enabled exactly when the host, the user name and the password are all filled in.
[[nodiscard]] bool popConnectEnabled(std::string_view host, std::string_view userName, std::string_view password);

// What a Connect button's click does.
enum class ConnectClick { Quit, Connect, Reconnect };

// Either client, busy or not: connect when disconnected; quit when connected or saying goodbye
// (the caption reads "Disconnect"); while a connection is being set up, drop it and connect anew,
// so that a server that never answers never holds the button.
[[nodiscard]] ConnectClick connectClick(ConnectionState state);
// The arrows retrieve only while connected and authorized.
[[nodiscard]] bool canRetrieve(ConnectionState state, PopState protocolState);

// The recipients to verify: To, and ", " and cc when cc is filled in.
[[nodiscard]] std::string recipientList(std::string_view to, std::string_view cc);

// The Message-Id's text: application title, date and time, return address joined by "_".
[[nodiscard]] std::string messageIdText(std::string_view title, std::string_view dateTime, std::string_view homeAddr);

struct HeaderField {
    std::string name;
    std::string value;
    bool operator==(const HeaderField&) const = default;
};

// What the Send page's headers are made of.
struct SendFields {
    std::string_view to;
    std::string_view from; // the return address
    std::string_view cc;
    std::string_view subject;
    std::string_view title;    // the application's
    std::string_view dateTime; // now, as the desktop writes it
};

// The headers of a message sent from the Send page, in the order they go out; an empty field
// still has its header.
[[nodiscard]] std::vector<HeaderField> composeHeaders(const SendFields& fields);

// The header lines of a message being read, as the reading page shows them: "Name: value" each
// on a line, then an empty line before the text. pageEndsMidLine: the page's last line holds text,
// so the first header line starts on a new one. Nothing when there are no headers.
[[nodiscard]] std::string headerLinesText(const std::vector<HeaderField>& headers, bool pageEndsMidLine);

// Turns the blocks of a message's text into the reading page's line ends: CR LF, a lone CR and a
// lone LF are each one "\n", also when a block ends between the CR and the LF.
class LineEndFolder {
public:
    // The block itself when it has no CR to fold (as a message's text mostly has not), else a
    // folded copy that lasts until the next call.
    [[nodiscard]] std::string_view fold(std::string_view block);
    // For the first block of a new message.
    void reset() { m_heldCr = false; }

private:
    bool m_heldCr = false; // the last block ended in CR: an LF may open the next
    std::string m_folded;
};

// The characters the Send page's edit box (a QTextDocument) holds as line breaks: U+2029 between
// its blocks (what LF, CR and CR LF become as text goes in), U+2028 (Shift+Enter, and kept as it
// is in text put in), U+FDD0 and U+FDD1 (a frame's start and end, which text put in also turns
// into block breaks).
inline constexpr char32_t BoxLineBreaks[] = {0x2029, 0x2028, 0xfdd0, 0xfdd1};
[[nodiscard]] constexpr bool isBoxLineBreak(char32_t c) {
    return std::find(std::begin(BoxLineBreaks), std::end(BoxLineBreaks), c) != std::end(BoxLineBreaks);
}

// Whether a note of valid UTF-8 can go out as the bytes read from its file, giving the same
// message as the Send page's edit box holding it: not when it holds a line break that the box
// holds otherwise than as one "\n" of the message (a CR without its LF, one of BoxLineBreaks) or a
// byte order mark at its start, which the box does not hold.
[[nodiscard]] bool noteGoesAsRead(std::string_view note);

inline constexpr const char* AttachCaption = "&Attach Text File";
// The attach box's caption once a file is chosen.
[[nodiscard]] std::string attachedCaption(std::string_view caption, std::string_view path);

// The Send page's resize rule: buttons keep 10 pixels from the right edge, the edits end 10 pixels
// before the Send button.
[[nodiscard]] int buttonLeft(int clientWidth, int buttonWidth);
[[nodiscard]] int editWidth(int sendButtonLeft, int editLeft);

} // namespace zeptora::mail
