#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zeptora::mail {

// GMime and libxml2 set up, once a process: at the first message read or built, not at start.
void setUpMessageLibraries();

// A retrieved message made readable, through GMime: its headers as name and text, and its readable
// text (the plain text part, or the text of its HTML when there is nothing else), with transfer
// encodings undone, the charset converted to UTF-8 and LF line ends; every attachment is one line
// with its file name, type and size instead of its bytes. A message GMime cannot take apart is shown
// as it came. Standard C++ over GMime and libxml2: no Qt here.
class ReadableMessage {
public:
    struct Header {
        std::string name;
        std::string value; // one line: unfolded, encoded words decoded
    };

    // The headers at the top of a message, in order; head is the message up to (and with) the
    // empty line that ends them, or more of it.
    [[nodiscard]] static std::vector<Header> headersOf(std::string_view head);

    // Takes the whole message as it came from the server, CR LF line ends and all.
    explicit ReadableMessage(std::string message);
    ~ReadableMessage();
    ReadableMessage(const ReadableMessage&) = delete;
    ReadableMessage& operator=(const ReadableMessage&) = delete;

    // Appends the next piece of the readable text, about `budget` bytes, to text; false once it
    // is all out. A big message thus converts a block at a time, and the caller decides when.
    bool convertSome(std::string& text, std::size_t budget);

private:
    class Conversion;
    std::unique_ptr<Conversion> m_conversion;
};

// The readable text of the common message whose body is one text/plain part, made while the body
// arrives: the text ReadableMessage gives for the whole message (transfer encoding undone, charset
// converted), without the message being held.
class PlainTextBody {
public:
    // For the head of a message, up to and with the empty line that ends it: a conversion when its
    // body is such a part, else nothing (the message is then for ReadableMessage).
    [[nodiscard]] static std::unique_ptr<PlainTextBody> forHead(std::string_view head);
    ~PlainTextBody();
    PlainTextBody(const PlainTextBody&) = delete;
    PlainTextBody& operator=(const PlainTextBody&) = delete;

    // Appends the text of the next bytes of the body, which may end anywhere.
    void take(std::string_view bytes, std::string& text);
    // Appends what the last bytes held back, once the body has ended.
    void finish(std::string& text);

private:
    PlainTextBody();
    class Lines;
    std::unique_ptr<Lines> m_lines;
};

} // namespace zeptora::mail
