// libFuzzer target over the POP3 reader and the dot-unstuffing. Two properties besides crashes and
// sanitizer findings: a body stuffed line by line comes back whole however the bytes are split
// (also when the whole lines of each read are taken at once),
// and arbitrary server bytes never give a line over its limit; so does one whose long lines come in pieces.

#include "DotStuffing.h"
#include "PopReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace zeptora::mail;

namespace {

void check(bool promise) {
    if (!promise)
        std::abort();
}

// The body lines of the input: split at LF, a CR taken out so that no line holds a line end.
std::vector<std::string> linesOf(std::string_view input) {
    std::vector<std::string> lines(1);
    for (char c : input) {
        if (c == '\n')
            lines.emplace_back();
        else if (c != '\r')
            lines.back() += c;
    }
    return lines;
}

void roundTrip(std::string_view input, std::size_t piece) {
    const std::vector<std::string> lines = linesOf(input);
    std::string wire = "+OK message follows\r\n";
    for (const std::string& line : lines)
        wire += dotStuffLine(line) + "\r\n";
    wire += ".\r\n";

    PopReader reader;
    std::vector<std::string> got;
    bool ended = false;
    // Piece 0: whole lines through takeLine, as the client's session hands them over.
    std::vector<std::string_view> chunks;
    std::string_view rest(wire);
    while (!rest.empty()) {
        const std::size_t size = piece > 0 ? std::min(piece, rest.size()) : rest.find("\r\n") + 2;
        chunks.push_back(rest.substr(0, size));
        rest.remove_prefix(size);
    }
    for (std::string_view chunk : chunks) {
        PopReader::Item first;
        if (piece > 0) {
            reader.append(chunk);
            first = reader.next();
        } else {
            first = reader.takeLine(chunk.substr(0, chunk.size() - 2));
        }
        for (auto item = first; item != PopReader::Item::None; item = reader.next()) {
            if (item == PopReader::Item::Ok) {
                check(!reader.inMultiLine() && got.empty());
                reader.expectMultiLine();
            } else if (item == PopReader::Item::DataLine) {
                check(!ended);
                got.emplace_back(reader.text());
            } else if (item == PopReader::Item::DataEnd) {
                ended = true;
            } else {
                check(false);
            }
        }
    }
    check(ended && got == lines && !reader.pending());
}

// Whole lines as a session hands them over that gives lines longer than longest in pieces of it.
void roundTripLongLines(std::string_view input, std::size_t longest) {
    const std::vector<std::string> lines = linesOf(input);
    PopReader reader;
    check(reader.takeLine("+OK") == PopReader::Item::Ok);
    reader.expectMultiLine();
    std::vector<std::string> got;
    for (const std::string& line : lines) {
        const std::string stuffed = dotStuffLine(line);
        std::string_view wire = stuffed;
        std::string joined;
        while (wire.size() > longest) {
            check(reader.takePiece(wire.substr(0, longest)) == PopReader::Item::DataPiece);
            joined += reader.text();
            wire.remove_prefix(longest);
        }
        check(reader.takeLine(wire) == PopReader::Item::DataLine);
        got.push_back(joined + std::string(reader.text()));
    }
    check(reader.takeLine(".") == PopReader::Item::DataEnd && got == lines);
}

// The whole lines of each read at once through takeLines, as the client's session hands a message
// over: the read in pieces of the given size. Arbitrary bytes after the body must not upset it.
void roundTripInReads(std::string_view input, std::size_t piece) {
    const std::vector<std::string> lines = linesOf(input);
    std::string wire;
    std::string expected;
    for (const std::string& line : lines) {
        wire += dotStuffLine(line) + "\r\n";
        expected += line + "\r\n";
    }
    wire += ".\r\n";
    const std::size_t end = wire.size();
    wire += input;
    PopReader reader;
    check(reader.takeLine("+OK") == PopReader::Item::Ok);
    reader.expectMultiLine();
    std::string data;
    std::string buffer;
    std::size_t read = 0; // bytes of wire given to the reader
    bool ended = false;
    for (std::size_t at = 0; at < wire.size() && !ended; at += piece) {
        buffer += wire.substr(at, piece);
        const auto last = buffer.rfind('\n');
        if (last == std::string::npos)
            continue;
        std::size_t taken = 0;
        const PopReader::Item item = reader.takeLines(std::string_view(buffer).substr(0, last + 1), data, taken);
        check(item == PopReader::Item::DataLine || item == PopReader::Item::DataEnd);
        check(taken <= last + 1 && (item == PopReader::Item::DataEnd || taken == last + 1));
        ended = item == PopReader::Item::DataEnd;
        read += taken;
        buffer.erase(0, taken);
    }
    check(ended && read == end && data == expected && !reader.inMultiLine());
}

// Arbitrary bytes as lines of a response, with small limits: never more than the limit.
void anyLines(std::string_view input, std::size_t piece) {
    PopReader::Limits limits;
    limits.dataLine = 128;
    limits.multiLine = 4096;
    PopReader reader(limits);
    check(reader.takeLine("+OK") == PopReader::Item::Ok);
    reader.expectMultiLine();
    std::string data;
    std::string buffer;
    for (std::size_t at = 0; at < input.size(); at += piece) {
        buffer += input.substr(at, piece);
        const auto last = buffer.rfind('\n');
        if (last == std::string::npos)
            continue;
        std::size_t taken = 0;
        const PopReader::Item item = reader.takeLines(std::string_view(buffer).substr(0, last + 1), data, taken);
        check(taken <= last + 1 && reader.multiLineBytes() <= limits.multiLine);
        if (item != PopReader::Item::DataLine && item != PopReader::Item::None)
            return;
        buffer.erase(0, taken);
    }
}

void anyBytes(std::string_view input, std::size_t piece) {
    PopReader::Limits limits;
    limits.statusLine = 64;
    limits.dataLine = 128;
    limits.multiLine = 4096;
    PopReader reader(limits);
    bool failed = false;
    for (std::size_t at = 0; at < input.size(); at += piece) {
        reader.append(input.substr(at, piece));
        for (auto item = reader.next(); item != PopReader::Item::None; item = reader.next()) {
            check(!failed);
            const std::size_t limit = reader.inMultiLine() ? limits.dataLine : limits.statusLine;
            check(reader.text().size() <= limit);
            check(reader.text().find('\n') == std::string_view::npos);
            check(reader.multiLineBytes() <= limits.multiLine);
            if (item == PopReader::Item::TooLong)
                failed = true;
            else if (item == PopReader::Item::Ok && (reader.text().size() % 2) == 0)
                reader.expectMultiLine();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the size of the pieces the bytes arrive in.
    const std::size_t piece = 1 + data[0] % 17;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    roundTrip(input, piece);
    roundTrip(input, 0);
    roundTripLongLines(input, piece);
    roundTripInReads(input, piece);
    anyLines(input, piece);
    anyBytes(input, piece);
    return 0;
}
