// libFuzzer target over the SMTP reply reader: the input is cut into lines at LF (a CR before it
// dropped, as the session does) and fed line by line. Besides crashes and sanitizer findings it
// checks what the reader promises about the replies it hands out.

#include "SmtpReplyReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool promise) {
    if (!promise)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    zeptora::mail::SmtpReplyReader reader;
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const auto reply = reader.feed(line);
        if (reader.failed()) {
            check(!reply && !reader.error().empty());
            reader.reset();
            continue;
        }
        if (!reply)
            continue;
        // A whole reply: a code from 200 to 599, at least one line, each within the limits and
        // free of control characters other than tabs, so that it can be shown as it is.
        check(reply->code >= 200 && reply->code <= 599);
        check(!reply->lines.empty() && reply->lines.size() <= zeptora::mail::SmtpReplyReader::maxLines);
        for (const std::string& text : reply->lines) {
            check(text.size() <= zeptora::mail::SmtpReplyReader::maxLineLength);
            for (char c : text)
                check(static_cast<unsigned char>(c) >= 0x20 || c == '\t');
        }
        check(!reader.inReply());
    }
    return 0;
}
