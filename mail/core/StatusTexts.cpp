/*
 * Makes the texts the window shows from plain values: states, byte counts, names and error lists
 * go in, and a finished string comes out. The functions for states and transfers return nullopt
 * for a value they have no words for, so the caller can keep the text it shows. Nothing is stored
 * between calls, so they can be called in any order. The two error box functions share one layout,
 * except for a failed SMTP connection.
 */
#include "StatusTexts.h"

#include "MailError.h"
#include "TextCuts.h"

namespace zeptora::mail {

std::optional<std::string> connectionText(std::string_view server, ConnectionState state, std::string_view host) {
    const std::string name(server);
    const std::string at(host);
    switch (state) {
    case ConnectionState::Connecting:
        return "Connecting to " + name + " server: " + at + "...";
    case ConnectionState::Resolving:
        return "Resolving Host";
    case ConnectionState::Resolved:
        return "Host Resolved";
    case ConnectionState::Connected:
        return "Connected to " + name + " server: " + at;
    case ConnectionState::Disconnecting:
        return "Disconnecting from " + name + " server: " + at + "...";
    case ConnectionState::Disconnected:
        return "Disconnected from " + name + " server: " + at;
    // Any further state has no text of its own, and the one shown before stays.
    default:
        return std::nullopt;
    }
}

std::optional<std::string> connectCaption(ConnectionState state) {
    if (state == ConnectionState::Connected)
        return "Disconnect";
    if (state == ConnectionState::Disconnected)
        return "Connect";
    // States between the two leave the caption alone, so it changes only once the connection is up
    // or down.
    return std::nullopt;
}

std::optional<std::string> sendingText(int transferState, std::int64_t total, std::int64_t transferred, bool failed,
                                       std::string_view to) {
    switch (transferState) {
    case 1:
        return "Initiating document transfer";
    case 2:
        return "Sending headers";
    case 3: {
        // Without a known size there is no percentage to give, and a total of 0 must not reach the
        // division below.
        if (total < 1)
            return "Sending...";
        // Integer division cuts towards zero: 2 of 3 bytes is 66 %.
        const std::int64_t percent = transferred * 100 / total;
        return "Sending data: " + std::to_string(transferred) + " of " + std::to_string(total) + " bytes (" +
               std::to_string(percent) + "%)";
    }
    case 5:
        // A failure is told only here, in state 5; the earlier states give the same text whether
        // failed is set or not.
        if (failed)
            return "Transfer aborted";
        return "Mail sent to " + std::string(to) + " (" + std::to_string(transferred) + " bytes data)";
    default:
        return std::nullopt;
    }
}

std::optional<std::string> retrievingText(int transferState, std::int64_t transferred, bool failed) {
    switch (transferState) {
    case 1:
        return "Initiating document transfer";
    case 2:
        return "Retrieving headers";
    case 3:
        return "Retrieving data - " + std::to_string(transferred) + " bytes";
    case 5:
        if (failed)
            return "Transfer aborted";
        return "Retrieval complete (" + std::to_string(transferred) + " bytes data)";
    default:
        return std::nullopt;
    }
}

std::string authorizedText(std::string_view user, std::string_view server) {
    return "User " + std::string(user) + " authorized on server " + std::string(server);
}

std::string tooLargeText(std::size_t maxBytes) {
    constexpr std::size_t MiB = 1024 * 1024;
    // Only whole multiples are put in MiB, so the limit named is exact: 2097152 gives "2 MiB",
    // 1500000 gives "1500000 bytes".
    const std::string size =
        maxBytes % MiB == 0 ? std::to_string(maxBytes / MiB) + " MiB" : std::to_string(maxBytes) + " bytes";
    return "It is larger than the " + size + " it may hold";
}

std::string noteUnreadText(std::string_view noteFile, std::string_view reason) {
    return "The note \"" + std::string(noteFile) + "\" could not be read (" + std::string(reason) +
           "), so nothing was sent.";
}

std::string errorBoxText(int number, std::string_view description, const std::vector<std::string>& errors) {
    // Each entry starts a line; trimming then takes the first line break off, so the first entry
    // follows the description directly.
    std::string details;
    // With number 5, description "Bad" and the errors "a" and "b" the result is "5 - Bad(a)\n(b)".
    // An empty list leaves just "5 - Bad".
    for (const std::string& entry : errors)
        details.append("\n(").append(entry).append(")");
    return std::to_string(number) + " - " + std::string(description) + std::string(trimBlanks(details));
}

std::string smtpErrorBoxText(int number, std::string_view description, const std::vector<std::string>& errors) {
    // Only ConnectFailed gets the dial-up text, and the number is then left out of the box.
    if (number != ConnectFailed)
        return errorBoxText(number, description, errors);
    // The host and the reason on a line of their own: the dial-up text alone says neither.
    std::string text = std::string(DialUpText) + "\n" + std::string(description);
    // The first reason follows a colon and later ones a semicolon, as in "Failed: a; b"; with no
    // reasons the description stands alone.
    for (std::size_t i = 0; i < errors.size(); ++i)
        text.append(i == 0 ? ": " : "; ").append(errors[i]);
    return text;
}

} // namespace zeptora::mail
