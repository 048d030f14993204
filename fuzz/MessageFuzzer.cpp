// libFuzzer target over the conversion of a retrieved message into header lines and readable text
// (GMime and libxml2 underneath). Besides crashes and sanitizer findings: every header is one
// line, and the conversion ends.

#include "ReadableMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace zeptora::mail;

namespace {

void check(bool promise) {
    if (!promise)
        std::abort();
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
    return 0;
}
