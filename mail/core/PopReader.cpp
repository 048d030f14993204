#include "PopReader.h"

#include "DotStuffing.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

namespace zeptora::mail {

PopReader::PopReader()
    : PopReader(Limits{}) {}

PopReader::PopReader(Limits limits)
    : m_limits(limits) {}

void PopReader::append(std::string_view bytes) {
    if (m_failed)
        return;
    // What has been handed out goes first, so the buffer holds no more than the unread rest.
    if (m_pos > 0) {
        m_buffer.erase(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(bytes);
    m_text = {};
}

void PopReader::expectMultiLine() {
    m_multiLine = true;
    m_inLine = false;
    m_multiLineBytes = 0;
}

void PopReader::clear() {
    m_buffer.clear();
    m_pos = 0;
    m_scanned = 0;
    m_text = {};
    m_multiLine = false;
    m_inLine = false;
    m_failed = false;
    m_multiLineBytes = 0;
}

PopReader::Item PopReader::fail() {
    m_failed = true;
    m_buffer.clear();
    m_pos = 0;
    m_scanned = 0;
    m_text = {};
    return Item::TooLong;
}

PopReader::Item PopReader::next() {
    if (m_failed)
        return Item::None;
    const std::size_t limit = m_multiLine ? m_limits.dataLine : m_limits.statusLine;
    const char* start = m_buffer.data() + m_pos;
    const std::size_t available = m_buffer.size() - m_pos;
    const void* found = std::memchr(start + m_scanned, '\n', available - m_scanned);
    if (found == nullptr) {
        m_scanned = available;
        // A line longer than the limit is an error as soon as it is known, not when it ends:
        // an endless line would otherwise fill the memory.
        if (available > limit)
            return fail();
        return Item::None;
    }
    const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - start) + 1;
    std::string_view line(start, length - 1);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    m_pos += length;
    m_scanned = 0;
    return classify(line, length);
}

PopReader::Item PopReader::takeLine(std::string_view line) {
    if (pending()) {
        // Bytes of an earlier piece come first.
        append(line);
        append("\r\n");
        return next();
    }
    if (m_failed)
        return Item::None;
    m_text = {};
    return classify(line, line.size() + 2);
}

PopReader::Item PopReader::takePiece(std::string_view piece) {
    if (m_failed)
        return Item::None;
    if (!m_multiLine || pending())
        return fail();
    m_multiLineBytes += piece.size();
    if (m_multiLineBytes > m_limits.multiLine)
        return fail();
    // Stuffing is at the start of a line only.
    m_text = m_inLine ? piece : dotUnstuffLine(piece);
    m_inLine = true;
    return Item::DataPiece;
}

PopReader::Item PopReader::takeLines(std::string_view lines, std::string& data, std::size_t& taken) {
    taken = 0;
    if (m_failed || !m_multiLine || pending())
        return Item::None;
    m_text = {};
    std::size_t run = 0; // the start of the lines copied as they stand, not yet appended
    std::size_t pos = 0;
    while (pos < lines.size()) {
        const void* found = std::memchr(lines.data() + pos, '\n', lines.size() - pos);
        if (found == nullptr)
            break;
        const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - lines.data()) + 1;
        std::string_view line = lines.substr(pos, end - pos - 1);
        const bool crlf = line.ends_with('\r');
        if (crlf)
            line.remove_suffix(1);
        // Counted as takeLine() counts a line, so that both ways reach a limit alike.
        if (!countDataLine(line.size() + 2)) {
            data.append(lines.substr(run, pos - run));
            taken = pos;
            return fail();
        }
        const bool pieceEnd = std::exchange(m_inLine, false);
        if (!pieceEnd && line == ".") {
            data.append(lines.substr(run, pos - run));
            m_multiLine = false;
            taken = end;
            return Item::DataEnd;
        }
        const std::string_view unstuffed = pieceEnd ? line : dotUnstuffLine(line);
        if (!crlf || unstuffed.size() != line.size()) {
            data.append(lines.substr(run, pos - run));
            data.append(unstuffed);
            data.append("\r\n");
            run = end;
        }
        pos = end;
    }
    data.append(lines.substr(run, pos - run));
    taken = pos;
    return pos > 0 ? Item::DataLine : Item::None;
}

bool PopReader::countDataLine(std::size_t length) {
    if (length > m_limits.dataLine)
        return false;
    m_multiLineBytes += length;
    return m_multiLineBytes <= m_limits.multiLine;
}

PopReader::Item PopReader::classify(std::string_view line, std::size_t length) {
    if (length > (m_multiLine ? m_limits.dataLine : m_limits.statusLine))
        return fail();
    if (!m_multiLine)
        return statusOf(line, m_text);

    if (!countDataLine(length))
        return fail();
    if (m_inLine) {
        // The end of a line that came in pieces: neither stuffed nor the terminator.
        m_inLine = false;
        m_text = line;
        return Item::DataLine;
    }
    if (line == ".") {
        m_multiLine = false;
        m_text = {};
        return Item::DataEnd;
    }
    m_text = dotUnstuffLine(line);
    return Item::DataLine;
}

PopReader::Item PopReader::statusOf(std::string_view line, std::string_view& text) {
    // RFC 1939: the indicator is followed by a blank and free text, or ends the line.
    const auto indicator = [&](std::string_view word) {
        if (!line.starts_with(word) || (line.size() > word.size() && line[word.size()] != ' '))
            return false;
        text = line.substr(std::min(line.size(), word.size() + 1));
        return true;
    };
    if (indicator("+OK"))
        return Item::Ok;
    if (indicator("-ERR"))
        return Item::Err;
    text = line;
    return Item::BadStatus;
}

std::optional<int> popNumber(std::string_view word) {
    // from_chars alone would take a leading "-".
    if (word.empty() || word.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int number = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
    if (error != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return number;
}

} // namespace zeptora::mail
