// The message module's entries: ReadableMessage, and the GMime work of building a message to send.
#include <gmime/gmime.h>

#include "MessageModule.h"
#include "TextCuts.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace zeptora::mail {

namespace {

// Puts ReadableMessage behind the virtual interface, so the program reaches the module's code
// through the object alone. It owns the message, and the base's virtual destructor lets the
// program delete it without knowing this class.
class Reading final : public MessageReading {
public:
    explicit Reading(std::string message)
        : m_message(std::move(message)) {}
    bool convertSome(std::string& text, std::size_t budget) override { return m_message.convertSome(text, budget); }

private:
    ReadableMessage m_message;
};

std::unique_ptr<MessageReading> read(std::string message) {
    return std::make_unique<Reading>(std::move(message));
}

class PlainReading final : public PlainTextReading {
public:
    explicit PlainReading(std::unique_ptr<PlainTextBody> body)
        : m_body(std::move(body)) {}
    void take(std::string_view bytes, std::string& text) override { m_body->take(bytes, text); }
    void finish(std::string& text) override { m_body->finish(text); }

private:
    std::unique_ptr<PlainTextBody> m_body;
};

std::unique_ptr<PlainTextReading> plainTextFor(std::string_view head) {
    std::unique_ptr<PlainTextBody> body = PlainTextBody::forHead(head);
    // Nothing must stay nothing: a PlainReading around a null body would look usable to the caller
    // and fail at its first take().
    if (body == nullptr)
        return nullptr;
    return std::make_unique<PlainReading>(std::move(body));
}

// The static's initializer runs g_mime_init() at the first call only, so each function that needs
// it can call this first at no cost.
void initGMime() {
    static const bool done = [] {
        g_mime_init();
        return true;
    }();
    (void)done;
}

// GLib's strings go back through g_free(), not delete; unique_ptr leaves a null pointer alone.
struct GFree {
    void operator()(char* text) const { g_free(text); }
};
using GText = std::unique_ptr<char, GFree>;

// A text that holds what looks like an encoded word ("=?utf-8?q?...?=") would be decoded by its
// readers; GMime leaves such a word as it is, so the whole text goes as encoded words of its own
// (RFC 2047, 5), base64 of whole UTF-8 characters, each word within the 75 characters allowed.
std::string encodedWords(const std::string& value) {
    // 52 of base64 within "=?UTF-8?B?" and "?=": a word and "Subject: " fit a line of 78.
    constexpr std::size_t octetsPerWord = 39;
    std::string words;
    for (std::size_t at = 0; at < value.size();) {
        std::size_t end = std::min(value.size(), at + octetsPerWord);
        // Steps back to the start of the character that the cut would split: with a two-octet
        // character at 38 and 39, end goes from 39 to 38 and the next word starts with it.
        // Stopping at at + 1 keeps the outer loop moving when the octets are no valid UTF-8.
        while (end > at + 1 && end < value.size() && isContinuationByte(value[end]))
            --end;
        const GText base64(g_base64_encode(reinterpret_cast<const guchar*>(value.data() + at), end - at));
        // Readers drop the space between two encoded words, so the text joins up again without a
        // gap; it also gives the folding a place to break.
        words += (words.empty() ? "=?UTF-8?B?" : " =?UTF-8?B?") + std::string(base64.get()) + "?=";
        at = end;
    }
    return words;
}

// Addresses are parsed first, so that only their names are encoded and the addresses themselves
// stay readable to servers. A value that gives no list falls through and is encoded as plain text.
std::string encodedHeader(const std::string& name, const std::string& value, bool addresses) {
    initGMime();
    if (addresses) {
        InternetAddressList* list = internet_address_list_parse(nullptr, value.c_str());
        if (list) {
            GString* line = g_string_new((name + ": ").c_str());
            internet_address_list_encode(list, nullptr, line);
            std::string encoded(line->str, line->len);
            g_string_free(line, TRUE);
            g_object_unref(list);
            return encoded;
        }
    }
    // The conditional's result is a std::string, copied before the temporary GText frees its
    // buffer at the end of the statement; keeping the bare pointer would leave it dangling.
    const std::string words = value.find("=?") != std::string::npos
                                  ? encodedWords(value)
                                  : GText(g_mime_utils_header_encode_text(nullptr, value.c_str(), "UTF-8")).get();
    // The name is joined on before folding because it takes up room on the first line.
    const std::string unfolded = name + ": " + words;
    const GText folded(g_mime_utils_unstructured_header_fold(nullptr, nullptr, unfolded.c_str()));
    std::string line(folded.get());
    if (line.empty() || line.back() != '\n')
        line += '\n';
    return line;
}

std::string dateValue(std::int64_t secondsSinceEpoch, int offsetFromUtc) {
    initGMime();
    // The zone changes only the clock shown, not the instant: 0 seconds with an offset of 7200
    // reads 02:00:00 +0200. The local zone that date starts in therefore leaves no trace.
    GTimeZone* zone = g_time_zone_new_offset(offsetFromUtc);
    GDateTime* date = g_date_time_new_from_unix_local(secondsSinceEpoch);
    GDateTime* zoned = g_date_time_to_timezone(date, zone);
    const GText text(g_mime_utils_header_format_date(zoned));
    std::string value(text.get());
    g_date_time_unref(zoned);
    g_date_time_unref(date);
    g_time_zone_unref(zone);
    return value;
}

// What a step cannot finish yet waits in state and save, so a caller passes the same two through
// all pieces of one body, in order. The closing call encodes its own input as well, then flushes
// what waits.
std::size_t quotedPrintable(const unsigned char* in, std::size_t length, unsigned char* out, int* state,
                            unsigned int* save, bool last) {
    return last ? g_mime_encoding_quoted_encode_close(in, length, out, state, save)
                : g_mime_encoding_quoted_encode_step(in, length, out, state, save);
}

// Filled by position, in the order of MessageModule's members. A member added at the end of the
// struct but not here would still compile, as a null pointer.
constexpr MessageModule Module{
    &ReadableMessage::headersOf, &read, &encodedHeader, &dateValue, &quotedPrintable, &plainTextFor};

} // namespace

} // namespace zeptora::mail

// The C linkage keeps the name as loadMessageModule() looks it up, and the default visibility
// exports it even from a build that hides its symbols. The sizes are those this module was
// compiled with, which is what makes the comparison tell anything.
extern "C" __attribute__((visibility("default"))) zeptora::mail::MessageModuleLayout zptmail_message_module_layout() {
    return zeptora::mail::OwnMessageModuleLayout;
}

// The table is a constant of the module, so the pointer needs no freeing and holds as long as the
// module stays loaded.
extern "C" __attribute__((visibility("default"))) const zeptora::mail::MessageModule* zptmail_message_module() {
    return &zeptora::mail::Module;
}
