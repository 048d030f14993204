#pragma once

#include "ConnectionState.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeptora::mail {

// The window's texts for what the two clients report. A nullopt leaves the text as it is.

// ConnectStatus for a client's State: server is "SMTP" or "POP", host the client's RemoteHost now.
[[nodiscard]] std::optional<std::string> connectionText(std::string_view server, ConnectionState state,
                                                        std::string_view host);

// The Connect button's caption for a State: "Disconnect" when connected, "Connect" when disconnected.
[[nodiscard]] std::optional<std::string> connectCaption(ConnectionState state);

// SMTPStatus for a transfer state of the document being sent; to is the To field now.
[[nodiscard]] std::optional<std::string> sendingText(int transferState, std::int64_t total, std::int64_t transferred,
                                                     bool failed, std::string_view to);

// POPStatus for a transfer state of the message being retrieved.
[[nodiscard]] std::optional<std::string> retrievingText(int transferState, std::int64_t transferred, bool failed);

// ConnectStatus once the POP server has authorized the user.
[[nodiscard]] std::string authorizedText(std::string_view user, std::string_view server);

inline constexpr const char* AuthorizationErrorText = "Authorization error";
inline constexpr const char* NotConnectedText = "Not connected to SMTP server";
inline constexpr const char* IncorrectAddressText = "Incorrect address format";
inline constexpr const char* DialUpText = "Could not establish a connection: Check for dial-up errors.";

// Why a file was not read: it is larger than maxBytes, the most it may hold.
[[nodiscard]] std::string tooLargeText(std::size_t maxBytes);

// What Send says when the note handed over could not be read; reason says why.
[[nodiscard]] std::string noteUnreadText(std::string_view noteFile, std::string_view reason);

// The error box of a client's error: "number - description" followed by the error list, the first
// entry in parentheses right after the description and each further one on a line of its own.
[[nodiscard]] std::string errorBoxText(int number, std::string_view description,
                                       const std::vector<std::string>& errors);

// The same for the SMTP client, which says the dial-up text when no connection could be made and,
// on the next line, the description and the reasons ("Could not connect to h port 25: Connection refused").
[[nodiscard]] std::string smtpErrorBoxText(int number, std::string_view description,
                                           const std::vector<std::string>& errors);

} // namespace zeptora::mail
