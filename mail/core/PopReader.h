#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zeptora::mail {

// What a POP3 server sends, taken apart as it arrives: status lines ("+OK ...", "-ERR ...") and the
// lines of a multi-line response up to its terminating ".". Bytes may arrive in pieces of any size;
// an item is handed out only once its line is complete. Lines and multi-line responses are bounded:
// a server that sends more is in error, and the reader then hands out nothing further.
class PopReader {
public:
    enum class Item {
        None,      // nothing complete yet: append more bytes
        Ok,        // a "+OK" status line; text() is what follows "+OK" and one blank
        Err,       // a "-ERR" status line; text() as for Ok
        BadStatus, // a status line that is neither; text() is the whole line
        DataLine,  // a line of a multi-line response, its leading "." of stuffing taken off
        DataPiece, // the start of such a line, which goes on in the next piece or line
        DataEnd,   // the terminating "." of a multi-line response
        TooLong,   // a line or a multi-line response over its limit
    };

    struct Limits {
        std::size_t statusLine = 4096;                // a status line, line end included
        std::size_t dataLine = 1024 * 1024;           // a line of a multi-line response
        std::size_t multiLine = std::size_t{1} << 30; // a whole multi-line response
    };

    PopReader();
    explicit PopReader(Limits limits);

    // Takes bytes as they came from the server.
    void append(std::string_view bytes);
    // Takes one line that arrived whole, without its line end (as from a session that splits
    // lines itself), and returns its item; further items, if any, come from next().
    [[nodiscard]] Item takeLine(std::string_view line);
    // Takes the next piece of a line of a multi-line response that arrives in pieces (from a session
    // that hands out long lines so); the line's end comes with takeLine(). Anywhere else a piece is
    // a line over the limit.
    [[nodiscard]] Item takePiece(std::string_view piece);
    // Takes the whole lines of a multi-line response that came in one read, each with its line end,
    // and appends what they hold to data: stuffing taken off, every line ending in CR LF (a line
    // that already does is copied as it stands, in one run with its neighbours). Stops after the
    // terminating "." (DataEnd) or at a line over a limit (TooLong); otherwise takes every whole
    // line (DataLine, or None when there was none). taken tells how many bytes of lines it used.
    // Outside a multi-line response, or with bytes of append() waiting, it takes nothing.
    [[nodiscard]] Item takeLines(std::string_view lines, std::string& data, std::size_t& taken);
    // The lines after the status line just read belong to a multi-line response (the +OK of RETR,
    // CAPA, ...), up to the line ".".
    void expectMultiLine();
    // The next complete item, or None.
    [[nodiscard]] Item next();
    // The text of the item returned last; valid until the next call of append() or next().
    [[nodiscard]] std::string_view text() const { return m_text; }

    // True between expectMultiLine() and the DataEnd of that response.
    [[nodiscard]] bool inMultiLine() const { return m_multiLine; }
    // True when bytes are waiting that next() has not handed out (a line not yet complete, or
    // complete lines not yet asked for).
    [[nodiscard]] bool pending() const { return m_pos < m_buffer.size(); }
    // The bytes of the current multi-line response so far, line ends and stuffing included.
    [[nodiscard]] std::size_t multiLineBytes() const { return m_multiLineBytes; }
    // Drops everything waiting, as after the connection was reset.
    void clear();

private:
    [[nodiscard]] Item fail();
    // The item of a complete line; length is its size on the wire, line end included.
    [[nodiscard]] Item classify(std::string_view line, std::size_t length);
    // Counts a line of a multi-line response towards the limits; false when it is over one.
    [[nodiscard]] bool countDataLine(std::size_t length);
    [[nodiscard]] static Item statusOf(std::string_view line, std::string_view& text);

    Limits m_limits;
    std::string m_buffer;
    std::size_t m_pos = 0;     // the first byte not handed out
    std::size_t m_scanned = 0; // bytes from m_pos already known to hold no line end
    std::string_view m_text;
    bool m_multiLine = false;
    bool m_inLine = false; // pieces of the current line have been handed out
    bool m_failed = false;
    std::size_t m_multiLineBytes = 0;
};

// A number in a server's reply (a message count, a size in octets): decimal digits only, and no more
// than an int holds; nothing otherwise.
[[nodiscard]] std::optional<int> popNumber(std::string_view word);

} // namespace zeptora::mail
