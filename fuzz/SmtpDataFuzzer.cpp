// libFuzzer target over the DATA encoder, with its round trip: the input, fed in pieces whose
// sizes come from the input's first byte, must come out as lines of at most 998 octets ended by
// CR LF (never a bare CR or LF), no line a lone "." before the final one, and unstuffing the lines
// must give the input back with its line ends made CR LF (lines broken for length aside).

#include "DotStuffing.h"
#include "MessageText.h"
#include "SmtpDataEncoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool promise) {
    if (!promise)
        std::abort();
}

// The input as the wire should carry it, before stuffing: each CR LF, lone CR or lone LF one
// CR LF, and the last line ended.
std::string normalised(std::string_view input) {
    std::string lines;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '\r' || input[i] == '\n') {
            if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n')
                ++i;
            lines += "\r\n";
        } else {
            lines += input[i];
        }
    }
    if (!lines.empty() && !lines.ends_with("\r\n"))
        lines += "\r\n";
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t piece = data[0] % 17 + 1;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    zeptora::mail::SmtpDataEncoder encoder;
    std::string wire;
    for (std::size_t i = 0; i < input.size(); i += piece)
        encoder.encode(input.substr(i, piece), wire);
    encoder.finish(wire);

    check(wire.ends_with(".\r\n"));
    std::string unstuffed; // the lines as the receiver takes them, each with CR LF
    bool brokenForLength = false;
    std::size_t start = 0;
    while (start < wire.size()) {
        const std::size_t end = wire.find("\r\n", start);
        check(end != std::string::npos);
        const std::string_view line(wire.data() + start, end - start);
        check(line.find_first_of("\r\n") == std::string_view::npos);
        check(line.size() <= zeptora::mail::maxLineOctets);
        start = end + 2;
        if (line == ".") {
            check(start == wire.size()); // only the last line ends the message
            break;
        }
        // A line broken for length is full, but for a stuffed dot and a UTF-8 character moved on.
        brokenForLength = brokenForLength || line.size() >= zeptora::mail::maxLineOctets - 4;
        unstuffed += zeptora::mail::dotUnstuffLine(line);
        unstuffed += "\r\n";
    }
    const std::string expected = normalised(input);
    if (!brokenForLength) {
        check(unstuffed == expected);
    } else {
        // Broken lines join up again: the text is the same, only line ends were added.
        std::string a, b;
        for (char c : unstuffed)
            if (c != '\r' && c != '\n')
                a += c;
        for (char c : expected)
            if (c != '\r' && c != '\n')
                b += c;
        check(a == b);
    }
    return 0;
}
