/*
 * Tells whether a note's bytes are UTF-8 or have to be read as Latin-1, and turns its text back
 * into bytes. decodeNote asks isValidUtf8 first and returns the latin1 flag that encodeNote later
 * uses to choose the encoding. Nothing is kept between calls, so the caller has to carry that flag
 * along with the text.
 */
#include "NoteText.h"

#include "TextCuts.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace zeptora {

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Most of a note is ASCII: eight bytes at a time.
        if (std::uint64_t word = 0; i + sizeof word <= text.size()) {
            // memcpy because the position may not be aligned for a 64-bit read. The mask tests the
            // top bit of all eight bytes, so byte order does not matter.
            std::memcpy(&word, text.data() + i, sizeof word);
            if ((word & 0x8080808080808080) == 0) {
                i += sizeof word;
                continue;
            }
        }
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t minimum = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            // minimum is the lowest code point that needs this length: C0 80 decodes to 0, below
            // 0x80, and is refused below as overlong.
            length = 2, minimum = 0x80, code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, minimum = 0x800, code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, minimum = 0x10000, code = lead & 0x07;
        } else {
            return false;
        }
        // Checked before the loop, which would otherwise read past a text that ends inside a
        // character.
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if (!isContinuationByte(text[i + k]))
                return false;
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

NoteText decodeNote(std::string bytes) {
    if (isValidUtf8(bytes))
        return {std::move(bytes), false};
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            // E9 becomes C3 A9: its top two bits go into the lead byte, its low six into the
            // second.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return {std::move(text), true};
}

std::string encodeNote(std::string_view text, bool latin1) {
    if (!latin1)
        return std::string(text);
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            bytes += text[i];
        } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < text.size() && isContinuationByte(text[i + 1])) {
            // Leads C2 and C3 cover exactly U+0080 to U+00FF; C3 A9 gives E9 again. The ++i steps
            // over the second byte.
            bytes += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
        } else {
            // A character beyond Latin-1: the note can only be kept whole as UTF-8.
            return std::string(text);
        }
    }
    return bytes;
}

} // namespace zeptora
