// libFuzzer target over the conversion of a retrieved message into header lines and readable text
// (GMime and libxml2 underneath). Besides crashes and sanitizer findings: every header is one
// line, the conversion ends, and a plain text body read as it arrives, in pieces of any size,
// gives the text of the whole message.

#include "ReadableMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

using namespace zeptora::mail;

namespace {

void check(bool promise) {
    if (!promise)
        std::abort();
}

// The message as the POP client holds it, every line ending in CR LF; compared with the whole
// message when its body can be read as it arrives.
void plainAsWhole(std::string_view input, std::size_t piece) {
    std::string message;
    for (std::size_t pos = 0; pos < input.size();) {
        const auto end = input.find('\n', pos);
        std::string_view line = input.substr(pos, end == std::string_view::npos ? input.size() - pos : end - pos);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        message.append(line).append("\r\n");
        pos = end == std::string_view::npos ? input.size() : end + 1;
    }
    // The head ends at the first empty line, which may be the first line.
    const auto headEnd = message.starts_with("\r\n") ? 0 : message.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return;
    const std::string_view head = std::string_view(message).substr(0, headEnd == 0 ? 2 : headEnd + 4);
    const std::unique_ptr<PlainTextBody> plain = PlainTextBody::forHead(head);
    if (!plain)
        return;
    std::string text;
    for (std::size_t at = head.size(); at < message.size(); at += piece)
        plain->take(std::string_view(message).substr(at, piece), text);
    plain->finish(text);
    ReadableMessage readable(message);
    std::string whole;
    while (readable.convertSome(whole, std::size_t{1} << 30)) {
    }
    check(text == whole);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string message(reinterpret_cast<const char*>(data), size);
    for (const auto& header : ReadableMessage::headersOf(message)) {
        check(header.name.find_first_of("\r\n") == std::string::npos);
        check(header.value.find_first_of("\r\n") == std::string::npos);
    }
    ReadableMessage readable(message);
    std::string text;
    // Each call gives out something or ends; a few blocks per input byte are more than enough.
    std::size_t calls = 0;
    while (readable.convertSome(text, 64))
        check(++calls < 64 + size * 4);
    if (size > 0)
        plainAsWhole(message.substr(1), 1 + static_cast<std::size_t>(data[0]) % 17);
    return 0;
}
