#pragma once

#include "ReadableMessage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zeptora::mail {

// A retrieved message being made readable, as the message module hands it out.
class MessageReading {
public:
    MessageReading() = default;
    MessageReading(const MessageReading&) = delete;
    MessageReading& operator=(const MessageReading&) = delete;
    virtual ~MessageReading() = default;
    // As ReadableMessage::convertSome.
    virtual bool convertSome(std::string& text, std::size_t budget) = 0;
};

// The body of a single text/plain message made readable as it arrives, as the module hands it out.
class PlainTextReading {
public:
    PlainTextReading() = default;
    PlainTextReading(const PlainTextReading&) = delete;
    PlainTextReading& operator=(const PlainTextReading&) = delete;
    virtual ~PlainTextReading() = default;
    // As PlainTextBody::take and PlainTextBody::finish.
    virtual void take(std::string_view bytes, std::string& text) = 0;
    virtual void finish(std::string& text) = 0;
};

// What the clients do through GMime (and libxml2) lives in a module of its own, zptmail-message.so,
// that the first message read or built loads: the window starts without those libraries and all
// they load.
struct MessageModule {
    // ReadableMessage's.
    std::vector<ReadableMessage::Header> (*headersOf)(std::string_view head);
    std::unique_ptr<MessageReading> (*read)(std::string message);
    // "Name: value" with its LF, folded, the value in RFC 2047 words (of an address list: its names).
    std::string (*encodedHeader)(const std::string& name, const std::string& value, bool addresses);
    // A Date header's value for a time in a zone so many seconds east of UTC.
    std::string (*dateValue)(std::int64_t secondsSinceEpoch, int offsetFromUtc);
    // GMime's quoted-printable encoder, a step at a time (state and save start at -1 and 0); the last
    // step ends the encoding. out has room for length * 3 + length / 70 * 2 + 16 octets.
    std::size_t (*quotedPrintable)(const unsigned char* in, std::size_t length, unsigned char* out, int* state,
                                   unsigned int* save, bool last);
    // PlainTextBody::forHead's: nothing when the message is not one plain text to read as it comes.
    std::unique_ptr<PlainTextReading> (*plainTextFor)(std::string_view head);
};

// What a module tells of its table before the table is read: a module from other sources (an
// update half installed, a build tree's stale copy) is refused instead of called through a table it
// does not have. The version goes up whenever the table or what it hands out changes; the sizes
// catch a table, or a header as headersOf hands it out, that changed without it.
struct MessageModuleLayout {
    std::uint32_t version;
    std::uint32_t size;
    std::uint32_t headerSize;
};
inline constexpr MessageModuleLayout OwnMessageModuleLayout{3, sizeof(MessageModule), sizeof(ReadableMessage::Header)};

// The module beside the program (the build tree) or where the package installs it, loaded at the
// first call; nothing when it cannot be loaded (a broken installation), why then says what failed.
[[nodiscard]] const MessageModule* findMessageModule(std::string* why = nullptr);
// The same for code that runs only once findMessageModule() found it; without it the program ends.
[[nodiscard]] const MessageModule& messageModule();

// The module in that file, or nothing; why says then what failed.
[[nodiscard]] const MessageModule* loadMessageModule(const std::string& path, std::string* why = nullptr);

} // namespace zeptora::mail

// The module's entries: its layout, then its table.
extern "C" zeptora::mail::MessageModuleLayout zptmail_message_module_layout();
extern "C" const zeptora::mail::MessageModule* zptmail_message_module();
