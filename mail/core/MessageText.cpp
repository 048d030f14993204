#include "MessageText.h"

#include "AddressList.h"
#include "TextCuts.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace zeptora::mail {

namespace {

// text as dot-atom-text: one "_" for each character that may not stand there, a UTF-8 sequence
// counting as one character; dots only between other characters.
std::string dotAtom(std::string_view text) {
    std::string atom;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && byte < 0xc0)
            continue; // the rest of a UTF-8 sequence already replaced
        const bool dotFits = c == '.' && !atom.empty() && atom.back() != '.';
        atom += isAtext(c) || dotFits ? c : '_';
    }
    if (!atom.empty() && atom.back() == '.')
        atom.back() = '_';
    return atom.empty() ? std::string("_") : atom;
}

// The length of the UTF-8 sequence that starts at text[at], or 0 when none does (a stray or
// overlong byte, a surrogate, a sequence cut short).
std::size_t utf8Sequence(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = at + 2; i < at + length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xbf)
            return 0;
    return length;
}

// Where the run of printable ASCII (0x20 to 0x7f) that starts at `at` ends. Eight octets or four
// UTF-16 units are looked at together: in each lane, a unit below 0x20 borrows into its top bits
// and one from 0x80 has them set; a lane's borrow reaches only the lanes above it, so the lowest
// lane that shows is the first unit of the run's end.
template <typename View> std::size_t printableEnd(View text, std::size_t at) {
    using Unit = typename View::value_type;
    constexpr std::size_t lanes = sizeof(std::uint64_t) / sizeof(Unit);
    constexpr std::uint64_t low = sizeof(Unit) == 1 ? 0x0101010101010101 : 0x0001000100010001;
    constexpr std::uint64_t stopBits = sizeof(Unit) == 1 ? 0x8080808080808080 : 0xff80ff80ff80ff80;
    if constexpr (std::endian::native == std::endian::little) {
        for (; at + lanes <= text.size(); at += lanes) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + at, sizeof word);
            const std::uint64_t stops = ((word - 0x20 * low) | word) & stopBits;
            if (stops != 0)
                return at + static_cast<std::size_t>(std::countr_zero(stops)) / (8 * sizeof(Unit));
        }
    }
    while (at < text.size() && static_cast<std::uint32_t>(text[at]) - 0x20 < 0x60)
        ++at;
    return at;
}

// Where the run that starts at `at` ends: printable ASCII and, in bytes, whole UTF-8 sequences
// (which set eightBit). Each unit of such a run is one octet on the line and on the wire.
std::size_t runEnd(std::string_view text, std::size_t at, bool& eightBit) {
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0U; };
    const auto continues = [&](std::size_t i) { return i < text.size() && isContinuationByte(text[i]); };
    for (;;) {
        at = printableEnd(text, at);
        const unsigned lead = byte(at);
        if (lead < 0x80)
            return at; // the end, or a control character
        std::size_t length = 0;
        // The common leads first: two octets from U+0080, three from U+1000 outside the surrogates.
        if (lead >= 0xc2 && lead <= 0xdf && continues(at + 1))
            length = 2;
        else if (((lead >= 0xe1 && lead <= 0xec) || lead == 0xee || lead == 0xef) && continues(at + 1) &&
                 continues(at + 2))
            length = 3;
        else
            length = utf8Sequence(text, at);
        if (length == 0)
            return at;
        eightBit = true;
        at += length;
    }
}

std::size_t runEnd(std::u16string_view text, std::size_t at, bool&) {
    return printableEnd(text, at);
}

} // namespace

template <typename View, typename Measure> void BodyScan::scan(View piece, Measure measure) {
    // The state in locals, so that the loop keeps it in registers.
    bool eightBit = m_eightBit;
    bool quoted = m_quoted;
    bool pendingCr = m_pendingCr;
    std::size_t lineLength = m_lineLength;
    std::size_t wire = m_wire;
    const std::size_t size = piece.size();
    for (std::size_t i = 0; i < size;) {
        std::size_t octets = 0; // that the unit or run adds to the line
        // Most of a note is runs of printable text: counted in a tight loop.
        const std::size_t run = runEnd(piece, i, eightBit);
        if (run > i) {
            quoted = quoted || pendingCr; // a CR that ends no line
            pendingCr = false;
            octets = run - i;
            wire += octets;
            i = run;
        } else {
            const auto unit = static_cast<std::uint32_t>(piece[i]);
            const bool afterCr = std::exchange(pendingCr, unit == '\r');
            quoted = quoted || (afterCr && unit != '\n');
            if (unit == '\r' || unit == '\n') {
                wire += unit == '\n' && !afterCr ? 2 : 1; // a lone LF goes as CR LF
                if (unit == '\n')
                    lineLength = 0;
                ++i;
                continue;
            }
            octets = 1;
            std::size_t step = 1;
            std::size_t unitWire = 1;
            if (unit == 0) {
                quoted = true;
            } else if (unit >= 0x80) {
                eightBit = true;
                measure(piece, i, octets, step, unitWire);
                if (octets == 0) {
                    quoted = true;
                    octets = unitWire;
                }
            }
            wire += unitWire;
            i += step;
        }
        lineLength += octets;
        quoted = quoted || lineLength > maxLineOctets;
    }
    m_eightBit = eightBit;
    m_quoted = quoted;
    m_pendingCr = pendingCr;
    m_lineLength = lineLength;
    m_wire = wire;
}

void BodyScan::feed(std::string_view piece) {
    scan(piece, [](std::string_view text, std::size_t at, std::size_t& octets, std::size_t& step, std::size_t& wire) {
        octets = utf8Sequence(text, at);
        step = wire = octets == 0 ? 1 : octets;
    });
}

void BodyScan::feed(std::u16string_view piece) {
    scan(piece,
         [](std::u16string_view text, std::size_t at, std::size_t& octets, std::size_t& step, std::size_t& wire) {
             const char16_t unit = text[at];
             if (unit < 0x800) {
                 octets = 2;
             } else if (unit < 0xd800 || unit > 0xdfff) {
                 octets = 3;
             } else if (unit <= 0xdbff && at + 1 < text.size() && text[at + 1] >= 0xdc00 && text[at + 1] <= 0xdfff) {
                 octets = 4;
                 step = 2;
             } else {
                 octets = 0; // a lone surrogate: no character at all
                 wire = 2;
                 return;
             }
             wire = octets;
         });
}

BodyEncoding BodyScan::encoding() const {
    if (m_quoted || m_pendingCr)
        return BodyEncoding::QuotedPrintable;
    return m_eightBit ? BodyEncoding::EightBit : BodyEncoding::SevenBit;
}

BodyEncoding bodyEncoding(std::string_view body) {
    BodyScan scan;
    scan.feed(body);
    return scan.encoding();
}

BodyEncoding bodyEncoding(std::u16string_view body) {
    BodyScan scan;
    scan.feed(body);
    return scan.encoding();
}

std::size_t wireLength(std::string_view body) {
    BodyScan scan;
    scan.feed(body);
    return scan.wireLength();
}

std::size_t wireLength(std::u16string_view body) {
    BodyScan scan;
    scan.feed(body);
    return scan.wireLength();
}

bool isPlainAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c != '\0' && static_cast<unsigned char>(c) < 0x80; });
}

std::string messageIdFrom(std::string_view text, std::string_view unique) {
    const std::size_t at = text.rfind('@');
    const std::string_view left = at == std::string_view::npos ? text : text.substr(0, at);
    const std::string_view right = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
    const std::string tail = unique.empty() ? std::string() : "." + dotAtom(unique);
    return "<" + dotAtom(left) + tail + "@" + (right.empty() ? std::string("localhost") : dotAtom(right)) + ">";
}

} // namespace zeptora::mail
