#include "Utf8Blocks.h"

#include "NoteText.h"
#include "TextCuts.h"

#include <string_view>

namespace zeptora::mail {

namespace {

constexpr std::string_view Replacement = "\xef\xbf\xbd"; // U+FFFD
constexpr std::string_view ByteOrderMark = "\xef\xbb\xbf";

// The bytes a character starting with lead takes, or 0 when no character starts with it.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead < 0xC2)
        return 0; // a continuation byte, or the start of an overlong form
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return lead < 0xF5 ? 4 : 0;
}

} // namespace

void Utf8Blocks::mend(std::string& block) {
    if (!m_held.empty()) {
        block.insert(0, m_held);
        m_held.clear();
    }
    if (!isValidUtf8(block)) {
        // Character by character: a bad one gives U+FFFD for its first byte and the rest is read
        // again, as Qt does.
        std::string mended;
        mended.reserve(block.size() + block.size() / 2);
        const std::string_view bytes = block;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t length = sequenceLength(static_cast<unsigned char>(bytes[at]));
            if (length == 0) {
                mended += Replacement;
                ++at;
                continue;
            }
            std::size_t whole = 1;
            while (whole < length && at + whole < bytes.size() && isContinuationByte(bytes[at + whole]))
                ++whole;
            if (whole < length && at + whole == bytes.size()) {
                m_held = bytes.substr(at);
                break;
            }
            const std::string_view character = bytes.substr(at, length);
            if (whole == length && isValidUtf8(character)) {
                mended += character;
                at += length;
            } else {
                mended += Replacement;
                ++at;
            }
        }
        block = std::move(mended);
    }
    if (!m_started && !block.empty()) {
        m_started = true;
        if (block.starts_with(ByteOrderMark))
            block.erase(0, ByteOrderMark.size());
    }
}

void Utf8Blocks::reset() {
    m_held.clear();
    m_started = false;
}

} // namespace zeptora::mail
