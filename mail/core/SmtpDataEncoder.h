#pragma once

#include "MessageText.h"

#include <string>
#include <string_view>

namespace zeptora::mail {

// Turns a message into what goes on the wire between DATA and the server's final reply, in
// chunks of any size: every line end (CR LF, a lone LF, a lone CR) becomes CR LF, a line that
// starts with "." gets another in front, a line longer than maxLineOctets (MessageText.h) on the wire is
// broken (between UTF-8 characters), and finish() adds the missing last line end and the final ".".
class SmtpDataEncoder {
public:
    // Appends the wire form of the next piece of the message to out.
    void encode(std::string_view chunk, std::string& out);
    // Appends the end of the message: the last line end if missing, then ".\r\n".
    void finish(std::string& out);

private:
    void breakLine(std::string& out, bool insideCharacter);
    void endLine(std::string& out);

    std::string m_line;       // the current line, not yet stuffed
    bool m_pendingCr = false; // a CR ended the last chunk: an LF next belongs to it
};

} // namespace zeptora::mail
