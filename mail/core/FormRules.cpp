#include "FormRules.h"

#include <algorithm>

namespace zeptora::mail {

namespace {
constexpr int Margin = 10; // between the Send page's buttons and the window's edge, and before them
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
    default:
        return ConnectClick::Reconnect;
    }
}

bool canRetrieve(ConnectionState state, PopState protocolState) {
    return state == ConnectionState::Connected && protocolState == PopState::Authorized;
}

std::string recipientList(std::string_view to, std::string_view cc) {
    std::string list(to);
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
    std::string lines = pageEndsMidLine ? "\n" : "";
    for (const HeaderField& header : headers)
        lines.append(header.name).append(": ").append(header.value).append("\n");
    return lines + "\n";
}

std::string LineEndFolder::fold(std::string block) {
    if (m_heldCr && !block.starts_with('\n'))
        block.insert(block.begin(), '\n');
    m_heldCr = block.ends_with('\r');
    if (m_heldCr)
        block.pop_back();
    // In place, from the first CR on: most text has none, and then nothing moves.
    auto out = std::find(block.begin(), block.end(), '\r');
    for (auto in = out; in != block.end(); ++in) {
        if (*in != '\r') {
            *out++ = *in;
            continue;
        }
        *out++ = '\n';
        if (in + 1 != block.end() && in[1] == '\n')
            ++in;
    }
    block.erase(out, block.end());
    return block;
}

std::string attachedCaption(std::string_view caption, std::string_view path) {
    return std::string(caption) + ": " + std::string(path);
}

int buttonLeft(int clientWidth, int buttonWidth) {
    return clientWidth - buttonWidth - Margin;
}

int editWidth(int sendButtonLeft, int editLeft) {
    return sendButtonLeft - editLeft - Margin;
}

} // namespace zeptora::mail
