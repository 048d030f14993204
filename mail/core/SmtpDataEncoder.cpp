#include "SmtpDataEncoder.h"

#include "DotStuffing.h"
#include "TextCuts.h"

#include <cstring>

namespace zeptora::mail {

namespace {

// Where the first CR or LF stands, or npos; through memchr, which is quick on long lines.
std::size_t lineEndIn(std::string_view chunk) {
    const void* lf = std::memchr(chunk.data(), '\n', chunk.size());
    const std::size_t searched =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - chunk.data()) : chunk.size();
    const void* cr = std::memchr(chunk.data(), '\r', searched);
    if (cr)
        return static_cast<std::size_t>(static_cast<const char*>(cr) - chunk.data());
    return lf ? searched : std::string_view::npos;
}

// How much of the chunk is whole lines that go on the wire as they stand: each ends in CR LF, holds
// no other CR, does not start with "." and fits the wire.
std::size_t unchangedLines(std::string_view chunk) {
    std::size_t end = 0;
    while (end < chunk.size() && chunk[end] != '.') {
        const void* lf = std::memchr(chunk.data() + end, '\n', chunk.size() - end);
        if (lf == nullptr)
            break;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(lf) - chunk.data());
        const std::size_t length = at - end; // with its CR
        if (length == 0 || length > maxLineOctets + 1 || chunk[at - 1] != '\r' ||
            std::memchr(chunk.data() + end, '\r', length - 1) != nullptr)
            break;
        end = at + 1;
    }
    return end;
}

} // namespace

void SmtpDataEncoder::encode(std::string_view chunk, std::string& out) {
    if (chunk.empty())
        return;
    if (m_pendingCr && chunk.front() == '\n')
        chunk.remove_prefix(1);
    m_pendingCr = false;
    while (!chunk.empty()) {
        if (m_line.empty()) {
            // Most of a message: appended in one go.
            const std::size_t same = unchangedLines(chunk);
            out.append(chunk.substr(0, same));
            chunk.remove_prefix(same);
            if (chunk.empty())
                return;
        }
        const std::size_t lineEnd = lineEndIn(chunk);
        const std::string_view text = chunk.substr(0, lineEnd);
        const bool stuffed = !text.empty() && text.front() == '.';
        if (m_line.empty() && lineEnd != std::string_view::npos && text.size() + (stuffed ? 1 : 0) <= maxLineOctets) {
            // The common line, whole in this chunk and short enough, goes straight out.
            if (stuffed)
                out += '.';
            out += text;
            out += "\r\n";
        } else {
            // Room left on this wire line: a leading "." costs one octet more.
            for (std::string_view rest = text; !rest.empty();) {
                const bool dot = (m_line.empty() ? rest.front() : m_line.front()) == '.';
                const std::size_t room = maxLineOctets - (dot ? 1 : 0) - m_line.size();
                const std::size_t take = std::min(room, rest.size());
                m_line.append(rest.substr(0, take));
                rest.remove_prefix(take);
                if (!rest.empty())
                    breakLine(out, isContinuationByte(rest.front()));
            }
            if (lineEnd == std::string_view::npos)
                return;
            endLine(out);
        }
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

void SmtpDataEncoder::breakLine(std::string& out, bool insideCharacter) {
    // A line too long for the wire goes on in the next one, a UTF-8 character cut in two going
    // whole to the next.
    std::size_t keep = m_line.size();
    if (insideCharacter) {
        std::size_t lead = keep;
        while (lead > 0 && keep - lead < 3 && isContinuationByte(m_line[lead - 1]))
            --lead;
        if (lead > 1 && static_cast<unsigned char>(m_line[lead - 1]) >= 0xc0)
            keep = lead - 1;
    }
    std::string rest = m_line.substr(keep);
    m_line.resize(keep);
    endLine(out);
    m_line = std::move(rest);
}

void SmtpDataEncoder::endLine(std::string& out) {
    out += dotStuffLine(m_line);
    out += "\r\n";
    m_line.clear();
}

} // namespace zeptora::mail
