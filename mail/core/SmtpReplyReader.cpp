/*
 * Gathers a reply one line per call: a line that passes the checks has its text cleaned and added
 * to m_reply, and the first one without a "-" after the code hands the whole reply out. A fault
 * drops what was gathered and sticks, so feed() returns nothing more until reset().
 */
#include "SmtpReplyReader.h"

namespace zeptora::mail {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Printable text and tabs only: a reply is shown to the user and put into the error list.
std::string cleanText(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        clean += (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f ? '?' : c;
    return clean;
}

} // namespace

std::optional<SmtpReply> SmtpReplyReader::feed(std::string_view line) {
    if (failed())
        return std::nullopt;
    if (line.size() > maxLineLength)
        return fail("a reply line longer than " + std::to_string(maxLineLength) + " bytes");
    if (line.size() < 3 || !isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2]) || line[0] < '2' ||
        line[0] > '5')
        return fail("not a reply line: \"" + cleanText(line.substr(0, 80)) + "\"");
    if (line.size() > 3 && line[3] != ' ' && line[3] != '-')
        return fail("not a reply line: \"" + cleanText(line.substr(0, 80)) + "\"");
    const int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    if (inReply() && code != m_reply.code)
        return fail("the code changes within a reply: \"" + cleanText(line.substr(0, 80)) + "\"");
    if (m_reply.lines.size() >= maxLines)
        return fail("a reply of more than " + std::to_string(maxLines) + " lines");
    m_reply.code = code;
    // A bare "250" still adds an empty entry, because inReply() and the limit on lines both go by
    // the number of entries.
    m_reply.lines.push_back(cleanText(line.size() > 4 ? line.substr(4) : std::string_view()));
    if (line.size() > 3 && line[3] == '-')
        return std::nullopt;
    SmtpReply whole = std::move(m_reply);
    m_reply = {};
    return whole;
}

void SmtpReplyReader::reset() {
    m_reply = {};
    m_error.clear();
}

std::optional<SmtpReply> SmtpReplyReader::fail(std::string error) {
    // failed() tests only whether this text is empty, so a fault must always come with words.
    m_error = std::move(error);
    m_reply = {};
    return std::nullopt;
}

} // namespace zeptora::mail
