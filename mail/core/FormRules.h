#pragma once

#include "ConnectionState.h"

#include <string>
#include <string_view>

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

inline constexpr const char* AttachCaption = "&Attach Text File";
// The attach box's caption once a file is chosen.
[[nodiscard]] std::string attachedCaption(std::string_view caption, std::string_view path);

// The Send page's resize rule: buttons keep 10 pixels from the right edge, the edits end 10 pixels
// before the Send button.
[[nodiscard]] int buttonLeft(int clientWidth, int buttonWidth);
[[nodiscard]] int editWidth(int sendButtonLeft, int editLeft);

} // namespace zeptora::mail
