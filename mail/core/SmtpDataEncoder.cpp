#include "SmtpDataEncoder.h"

#include "DotStuffing.h"

namespace zeptora::mail {

void SmtpDataEncoder::encode(std::string_view chunk, std::string& out) {
    if (chunk.empty())
        return;
    if (m_pendingCr && chunk.front() == '\n')
        chunk.remove_prefix(1);
    m_pendingCr = false;
    while (!chunk.empty()) {
        const std::size_t lineEnd = chunk.find_first_of("\r\n");
        const std::string_view text = chunk.substr(0, lineEnd);
        // Room left on this wire line: a leading "." costs one octet more.
        for (std::string_view rest = text; !rest.empty();) {
            const bool stuffed = (m_line.empty() ? rest.front() : m_line.front()) == '.';
            const std::size_t room = maxLineLength - (stuffed ? 1 : 0) - m_line.size();
            const std::size_t take = std::min(room, rest.size());
            m_line.append(rest.substr(0, take));
            rest.remove_prefix(take);
            if (!rest.empty())
                endLine(out); // a line too long for the wire goes on in the next one
        }
        if (lineEnd == std::string_view::npos)
            return;
        endLine(out);
        if (chunk[lineEnd] == '\r') {
            if (lineEnd + 1 == chunk.size()) {
                m_pendingCr = true;
                return;
            }
            chunk.remove_prefix(chunk[lineEnd + 1] == '\n' ? lineEnd + 2 : lineEnd + 1);
        } else {
            chunk.remove_prefix(lineEnd + 1);
        }
    }
}

void SmtpDataEncoder::finish(std::string& out) {
    if (!m_line.empty())
        endLine(out);
    out += ".\r\n";
    m_line.clear();
    m_pendingCr = false;
}

void SmtpDataEncoder::endLine(std::string& out) {
    out += dotStuffLine(m_line);
    out += "\r\n";
    m_line.clear();
}

} // namespace zeptora::mail
