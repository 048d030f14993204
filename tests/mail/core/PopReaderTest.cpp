/*
 * Runs hand-written server bytes through PopReader and compares the items that come out with fixed
 * lists. Bytes go in through append() with next(), through takeLine() for one line without its
 * end, through takePiece() for part of a long line, or through takeLines() for a block of whole
 * lines. A line is read as a status until expectMultiLine() follows an +OK; then lines are data up
 * to the lone dot, after which statuses come again. Several tests repeat one input with different
 * cuts, because the items must not depend on where a read ends.
 */
#include "PopReader.h"
#include "DotStuffing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zeptora::mail;

namespace {

// Feeds bytes in pieces of the given size (0: line by line through takeLine, as from a session
// that splits lines itself) and writes down every item as "ok:text", "err:text", "bad:line",
// "line:text", "end" or "toolong". The status line that opens a multi-line response is followed
// by expectMultiLine() when multiLine says so, as a client does after RETR or CAPA; later status
// lines are taken as single lines.
std::vector<std::string> readAll(PopReader& reader, std::string_view bytes, std::size_t piece, bool multiLine) {
    std::vector<std::string> items;
    const auto note = [&](PopReader::Item item) {
        // Copied before the reader is asked for its next item, so the list does not depend on how
        // long text() stays valid.
        const std::string text(reader.text());
        switch (item) {
        case PopReader::Item::Ok:
            items.push_back("ok:" + text);
            // Has to be said before drain asks for the next item: with large pieces the first data
            // line is already waiting and would be read as a status line. The size test limits
            // this to the very first item, so an +OK after the end of the response stays a single
            // line.
            if (multiLine && items.size() == 1)
                reader.expectMultiLine();
            break;
        case PopReader::Item::Err:
            items.push_back("err:" + text);
            break;
        case PopReader::Item::BadStatus:
            items.push_back("bad:" + text);
            break;
        case PopReader::Item::DataLine:
            items.push_back("line:" + text);
            break;
        // No expected list of readAll holds a "piece:" entry, so a line that is merely cut between
        // two appends must still come out as one whole item.
        case PopReader::Item::DataPiece:
            items.push_back("piece:" + text);
            break;
        case PopReader::Item::DataEnd:
            items.push_back("end");
            break;
        case PopReader::Item::TooLong:
            items.push_back("toolong");
            break;
        case PopReader::Item::None:
            break;
        }
    };
    // The first item is handed in because takeLine gives it as its result, while after append it
    // has to be fetched with next(). One append can complete several lines, hence the loop until
    // None.
    const auto drain = [&](PopReader::Item first) {
        for (PopReader::Item item = first; item != PopReader::Item::None; item = reader.next())
            note(item);
    };
    if (piece == 0) {
        std::size_t end = 0;
        while ((end = bytes.find('\n')) != std::string_view::npos) {
            std::string_view line = bytes.substr(0, end);
            // Only one CR belongs to the line end; a second one before it would be part of the
            // text.
            if (line.ends_with('\r'))
                line.remove_suffix(1);
            drain(reader.takeLine(line));
            bytes.remove_prefix(end + 1);
        }
        // What follows the last line feed is no line yet, so it cannot go through takeLine. It is
        // appended last, so that an unfinished line over the limit is still noticed and an
        // unfinished one within it gives no item.
        reader.append(bytes);
        drain(reader.next());
        return items;
    }
    // substr shortens the last piece by itself. Draining after each append also asks next() in the
    // middle of lines, where it has to answer None and keep the bytes. A piece of 0 would never
    // end this loop, which is why it is handled above.
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        reader.append(bytes.substr(at, piece));
        drain(reader.next());
    }
    return items;
}

} // namespace

// The status word must be followed by a blank or the line end: "+OK 3 1200" gives "3 1200", while
// "+OKAY" is a bad status and keeps its whole line as text. A last line without its end, such as
// "+OK c", gives nothing.
TEST(PopReader, StatusLinesAreTakenApartAlikeHoweverTheBytesArrive) {
    const struct {
        const char* bytes;
        std::vector<std::string> items;
    } cases[] = {
        {"+OK POP3 ready\r\n", {"ok:POP3 ready"}},
        {"+OK\r\n", {"ok:"}},
        {"-ERR [AUTH] Authentication failed.\r\n", {"err:[AUTH] Authentication failed."}},
        {"+OK 3 1200\n", {"ok:3 1200"}},
        {"+OKAY\r\n", {"bad:+OKAY"}},
        {"* OK IMAP4rev1\r\n", {"bad:* OK IMAP4rev1"}},
        {"\r\n", {"bad:"}},
        {"+OK a\r\n-ERR b\r\n+OK c", {"ok:a", "err:b"}},
    };
    for (const auto& c : cases) {
        // Pieces of 1 part every CR from its LF, pieces of 2 do so depending on where the line
        // starts, and 1000 brings all lines in one append.
        for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{1000}}) {
            SCOPED_TRACE(std::string(c.bytes) + " in pieces of " + std::to_string(piece));
            PopReader reader;
            EXPECT_EQ(readAll(reader, c.bytes, piece, false), c.items);
        }
    }
}

// A dot that opens a line decides nothing until the line end is there, since "." may still become
// ".x". One leading dot is dropped from a data line even when it was not doubled, so ".a" gives
// "a" and "...x" gives "..x".
TEST(PopReader, AMultiLineResponseEndsOnlyAtTheWholeTerminatingLine) {
    const struct {
        const char* bytes;
        std::vector<std::string> items;
        bool open; // still inside the response at the end: the server has not finished it
    } cases[] = {
        {"+OK 2 octets\r\nSubject: x\r\n\r\nbody\r\n.\r\n",
         {"ok:2 octets", "line:Subject: x", "line:", "line:body", "end"},
         false},
        {"+OK\r\n..\r\n...x\r\n.a\r\n.\r\n", {"ok:", "line:.", "line:..x", "line:a", "end"}, false},
        {"+OK\r\nlast\r\n.", {"ok:", "line:last"}, true},
        {"+OK\r\nlast\r\n.\r", {"ok:", "line:last"}, true},
        {"+OK\r\nlast\r\n", {"ok:", "line:last"}, true},
        {"+OK\r\n.x\r\n", {"ok:", "line:x"}, true},
        {"+OK\r\na\nb\n.\n+OK next\r\n", {"ok:", "line:a", "line:b", "end", "ok:next"}, false},
    };
    for (const auto& c : cases) {
        for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
            SCOPED_TRACE(std::string(c.bytes) + " in pieces of " + std::to_string(piece));
            PopReader reader;
            std::vector<std::string> items = readAll(reader, c.bytes, piece, true);
            EXPECT_EQ(items, c.items);
            // In the last case the status line after "end" must leave the reader outside a
            // response, since nobody called expectMultiLine() for it.
            EXPECT_EQ(reader.inMultiLine(), c.open);
        }
    }
}

TEST(PopReader, LinesOverTheLimitAreAnErrorBeforeTheyEnd) {
    // The line limits include the CR LF: "+OK " and ten characters make 14 + 2 = 16 and pass,
    // eleven make 17. In the same way 30 data characters fill the 32 exactly. This holds for
    // takeLine too, although it is given the line without its end.
    PopReader::Limits limits;
    limits.statusLine = 16;
    limits.dataLine = 32;
    limits.multiLine = 100;
    // "toolong" is the last item each time it appears: the terminator that follows the 31
    // characters is not reported. The inputs of 5000 characters have no line end, so the error
    // cannot wait for one.
    const struct {
        std::string bytes;
        std::vector<std::string> items;
    } cases[] = {
        {"+OK " + std::string(10, 'x') + "\r\n", {"ok:" + std::string(10, 'x')}},
        {"+OK " + std::string(11, 'x') + "\r\n", {"toolong"}},
        {"+OK " + std::string(5000, 'x'), {"toolong"}},
        {"+OK\r\n" + std::string(30, 'y') + "\r\n.\r\n", {"ok:", "line:" + std::string(30, 'y'), "end"}},
        {"+OK\r\n" + std::string(31, 'y') + "\r\n.\r\n", {"ok:", "toolong"}},
        {"+OK\r\n" + std::string(5000, 'y'), {"ok:", "toolong"}},
        {"+OK\r\n" + std::string(4, 'z') + "\r\n" + std::string(4, 'z') + "\r\n.\r\n",
         {"ok:", "line:zzzz", "line:zzzz", "end"}},
    };
    for (const auto& c : cases) {
        for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{10000}}) {
            SCOPED_TRACE(c.bytes.substr(0, 40) + " in pieces of " + std::to_string(piece));
            PopReader reader(limits);
            EXPECT_EQ(readAll(reader, c.bytes, piece, true), c.items);
        }
    }

    SCOPED_TRACE("a whole response over its limit");
    PopReader reader(limits);
    std::string many = "+OK\r\n";
    // Each line takes 6 bytes, so sixteen make 96 and the seventeenth would make 102, over the
    // limit of 100.
    for (int i = 0; i < 20; ++i)
        many += "line\r\n";
    const std::vector<std::string> items = readAll(reader, many + ".\r\n", 5, true);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back(), "toolong");
    // All twenty lines with the "ok" before them would be more than 20 items, so a short list
    // shows that the reader stopped early.
    EXPECT_LT(items.size(), 20u);
}

// The reader has to remember that it is inside a line. Only the first piece of a line loses a
// stuffed dot, and only a "." that stands at the start of a line can be the terminator.
TEST(PopReader, ALongLineInPiecesIsUnstuffedAtItsStartAndEndsOnlyWithItsLineEnd) {
    PopReader::Limits limits;
    limits.multiLine = 40;
    PopReader reader(limits);
    ASSERT_EQ(reader.takeLine("+OK"), PopReader::Item::Ok);
    reader.expectMultiLine();
    const struct {
        bool piece;
        const char* bytes;
        PopReader::Item item;
        const char* text;
    } steps[] = {
        {true, "..ab", PopReader::Item::DataPiece, ".ab"},
        {true, ".cd", PopReader::Item::DataPiece, ".cd"},
        // The end of a line that came in pieces, not the terminator.
        {false, ".", PopReader::Item::DataLine, "."},
        {false, "..x", PopReader::Item::DataLine, ".x"},
        {true, "yy", PopReader::Item::DataPiece, "yy"},
        {false, "", PopReader::Item::DataLine, ""},
        {false, ".", PopReader::Item::DataEnd, ""},
    };
    // The steps share one reader and depend on their order: the same "." is data after the piece
    // ".cd" but the terminator once the empty line has ended "yy".
    for (const auto& step : steps) {
        SCOPED_TRACE(step.bytes);
        EXPECT_EQ(step.piece ? reader.takePiece(step.bytes) : reader.takeLine(step.bytes), step.item);
        EXPECT_EQ(reader.text(), step.text);
    }
    EXPECT_FALSE(reader.inMultiLine());

    // Pieces count towards the limit of the response; outside one a piece is a line over the limit.
    ASSERT_EQ(reader.takeLine("+OK"), PopReader::Item::Ok);
    reader.expectMultiLine();
    // The count starts anew with each response: the lines above used at least 14 of the 40 bytes,
    // so 30 more would not have fitted. The second piece then brings 60.
    EXPECT_EQ(reader.takePiece(std::string(30, 'z')), PopReader::Item::DataPiece);
    EXPECT_EQ(reader.takePiece(std::string(30, 'z')), PopReader::Item::TooLong);
    PopReader single;
    EXPECT_EQ(single.takePiece("+OK and more"), PopReader::Item::TooLong);
}

// Runs the sender's dotStuffLine against the reader, one byte at a time. The body has lines that
// would be taken for the terminator or lose a dot if either side left out its step.
TEST(PopReader, UnstuffingGivesBackWhatTheSenderStuffed) {
    const std::vector<std::string> body = {".", "..", ".hidden", "", "text", ". and more", "...."};
    std::string wire = "+OK\r\n";
    for (const std::string& line : body)
        wire += dotStuffLine(line) + "\r\n";
    wire += ".\r\n";
    PopReader reader;
    std::vector<std::string> expected = {"ok:"};
    for (const std::string& line : body)
        expected.push_back("line:" + line);
    expected.push_back("end");
    EXPECT_EQ(readAll(reader, wire, 1, true), expected);
    // The 5 bytes of "+OK\r\n" do not count, but the doubled dots and the terminator do: 47 bytes
    // of stuffed lines and 3 for ".\r\n" make 50 of the 55 on the wire.
    EXPECT_EQ(reader.multiLineBytes(), wire.size() - 5);
}

namespace {

// What a multi-line response gives: its data, every line ending in CR LF, the item that ended it
// (DataEnd, TooLong, or None while it goes on) and the bytes left after it.
struct Response {
    std::string data;
    PopReader::Item end = PopReader::Item::None;
    std::string rest;
};

// Takes the reads as a session does that hands over the whole lines of each read at once: the
// lines so far to takeLines, a line not yet ended waiting for the next read.
Response inReads(PopReader& reader, const std::vector<std::string_view>& reads) {
    Response response;
    std::string buffer;
    for (std::string_view read : reads) {
        buffer += read;
        // The last line feed bounds what may be handed over. When a read ends between CR and LF,
        // the CR waits in the buffer with its line.
        const auto lastEnd = buffer.rfind('\n');
        // Once the response has ended, later reads only pile up in the buffer and become the rest.
        if (response.end != PopReader::Item::None || lastEnd == std::string::npos)
            continue;
        std::size_t taken = 0;
        const PopReader::Item item =
            reader.takeLines(std::string_view(buffer).substr(0, lastEnd + 1), response.data, taken);
        EXPECT_LE(taken, lastEnd + 1);
        // Takes off just what the reader used, so that a reply standing behind the terminator in
        // the same read is kept.
        buffer.erase(0, taken);
        if (item == PopReader::Item::DataEnd || item == PopReader::Item::TooLong)
            response.end = item;
        else
            EXPECT_EQ(taken, lastEnd + 1) << "whole lines are all taken while the response goes on";
    }
    response.rest = buffer;
    return response;
}

// The same bytes a line at a time through takeLine.
Response lineByLine(PopReader& reader, std::string_view bytes) {
    Response response;
    std::size_t end = 0;
    while (response.end == PopReader::Item::None && (end = bytes.find('\n')) != std::string_view::npos) {
        std::string_view line = bytes.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const PopReader::Item item = reader.takeLine(line);
        // The data gets CR LF even where the input had a bare LF, as takeLines is expected to
        // write it too.
        if (item == PopReader::Item::DataLine)
            response.data += std::string(reader.text()) + "\r\n";
        else
            response.end = item;
        // The line that ended the response is removed as well, so the rest begins right after the
        // terminator.
        bytes.remove_prefix(end + 1);
    }
    response.rest = bytes;
    return response;
}

// Gives a reader that already stands inside a response, so its byte count covers only what the
// test feeds. EXPECT is used because ASSERT needs a function that returns nothing.
PopReader multiLineReader(PopReader::Limits limits = {}) {
    PopReader reader(limits);
    EXPECT_EQ(reader.takeLine("+OK"), PopReader::Item::Ok);
    reader.expectMultiLine();
    return reader;
}

} // namespace

TEST(PopReader, TheWholeLinesOfAReadGiveWhatTheyGiveOneByOneHoweverTheReadsAreSplit) {
    using Item = PopReader::Item;
    // A line of ten characters and its CR LF fills the 12 exactly, eleven are over. Three such
    // lines make 36 bytes, and the fourth would bring 48, over the 40 of the response.
    PopReader::Limits small;
    small.dataLine = 12;
    small.multiLine = 40;
    const struct {
        const char* name;
        std::string bytes; // after the +OK of the response
        PopReader::Limits limits;
        std::string data;
        Item end;
        std::string rest;
    } cases[] = {
        {"a message", "Subject: x\r\n\r\nbody\r\n.\r\n", {}, "Subject: x\r\n\r\nbody\r\n", Item::DataEnd, ""},
        {"stuffed lines and the reply after the terminator",
         "..\r\n...x\r\n.a\r\n. \r\nplain\r\n.\r\n+OK next\r\n",
         {},
         ".\r\n..x\r\na\r\n \r\nplain\r\n",
         Item::DataEnd,
         "+OK next\r\n"},
        {"bare line feeds", "a\nb\r\n\n.\n-ERR after\r\n", {}, "a\r\nb\r\n\r\n", Item::DataEnd, "-ERR after\r\n"},
        {"a CR before the line end stays", "cr\r\r\n\r\r\n.\r\n", {}, "cr\r\r\n\r\r\n", Item::DataEnd, ""},
        {"a terminator not yet ended", "last\r\n.\r", {}, "last\r\n", Item::None, ".\r"},
        {"a line not yet ended", "one\r\ntw", {}, "one\r\n", Item::None, "tw"},
        {"a line over the limit", "short\r\n" + std::string(11, 'x') + "\r\n.\r\n", small, "short\r\n", Item::TooLong,
         ""},
        {"a response over the limit", "0123456789\r\n0123456789\r\n0123456789\r\n0123456789\r\n.\r\n", small,
         "0123456789\r\n0123456789\r\n0123456789\r\n", Item::TooLong, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The line by line result is checked against the table first, so it can then serve as the
        // measure for the byte count of takeLines.
        PopReader reference = multiLineReader(c.limits);
        const Response expected = lineByLine(reference, c.bytes);
        EXPECT_EQ(expected.data, c.data);
        EXPECT_EQ(expected.end, c.end);
        const std::string_view bytes = c.bytes;
        std::vector<std::vector<std::string_view>> splits;
        // Cuts at every position including both ends, so one of the two reads may be empty and a
        // CR may arrive without its LF.
        for (std::size_t at = 0; at <= bytes.size(); ++at)
            splits.push_back({bytes.substr(0, at), bytes.substr(at)});
        std::vector<std::string_view> bytewise;
        for (std::size_t at = 0; at < bytes.size(); ++at)
            bytewise.push_back(bytes.substr(at, 1));
        splits.push_back(bytewise);
        for (const auto& reads : splits) {
            SCOPED_TRACE("first read " + std::string(reads.front()));
            PopReader reader = multiLineReader(c.limits);
            const Response got = inReads(reader, reads);
            EXPECT_EQ(got.data, c.data);
            EXPECT_EQ(got.end, c.end);
            if (c.end == Item::TooLong)
                continue; // the reader takes nothing more
            EXPECT_EQ(got.rest, c.rest);
            EXPECT_EQ(reader.inMultiLine(), c.end == Item::None);
            // takeLine never sees which line end there was, so a bare LF has to count the same as
            // CR LF in takeLines for the two to agree.
            EXPECT_EQ(reader.multiLineBytes(), reference.multiLineBytes());
        }
    }
}

// takeLines must go on from the state takePiece left behind, and it appends to data: ".ab" from
// the piece and "." from the block join into one line.
TEST(PopReader, TheLinesOfAReadAfterALongLineInPiecesEndItFirst) {
    PopReader reader = multiLineReader();
    ASSERT_EQ(reader.takePiece("..ab"), PopReader::Item::DataPiece);
    std::string data(reader.text());
    std::size_t taken = 0;
    // The "." ends the line of the pieces; it is neither stuffed nor the terminator.
    const std::string lines = ".\r\n..x\r\n.\r\nafter\r\n";
    EXPECT_EQ(reader.takeLines(lines, data, taken), PopReader::Item::DataEnd);
    EXPECT_EQ(data, ".ab.\r\n.x\r\n");
    // The 7 bytes of "after\r\n" stay with the caller, so 11 of the 18 are taken.
    EXPECT_EQ(taken, lines.size() - 7);
    EXPECT_FALSE(reader.inMultiLine());

    SCOPED_TRACE("outside a response, and with bytes of append() waiting, nothing is taken");
    // taken still holds 11 from the call before, so the zero shows that takeLines sets it even
    // when it refuses.
    EXPECT_EQ(reader.takeLines("line\r\n", data, taken), PopReader::Item::None);
    EXPECT_EQ(taken, 0u);
    PopReader waiting = multiLineReader();
    // "par" is the start of a line inside the reader; taking a block now would put later bytes
    // before it.
    waiting.append("par");
    EXPECT_EQ(waiting.takeLines("line\r\n", data, taken), PopReader::Item::None);
    EXPECT_EQ(taken, 0u);
}

TEST(PopReader, PendingTellsOfBytesNotYetHandedOut) {
    PopReader reader;
    reader.append("+OK go ahead\r\n");
    EXPECT_TRUE(reader.pending());
    EXPECT_EQ(reader.next(), PopReader::Item::Ok);
    EXPECT_FALSE(reader.pending());
    reader.append("\x16\x03");
    // None does not mean empty: without a line end the two bytes give no item, yet pending() goes
    // on reporting them until clear() drops them.
    EXPECT_EQ(reader.next(), PopReader::Item::None);
    EXPECT_TRUE(reader.pending());
    reader.clear();
    EXPECT_FALSE(reader.pending());
}

// The whole word must be digits: a sign, a blank, a trailing letter or an empty word gives no
// number instead of a partial one. Leading zeros are allowed, and 2147483647 is the last value
// that fits, so one more gives nothing.
TEST(PopReader, NumbersFromTheServerAreDigitsThatFitAnInt) {
    const struct {
        const char* word;
        std::optional<int> number;
    } cases[] = {
        {"0", 0},           {"3", 3},
        {"007", 7},         {"2147483647", 2147483647},
        {"2147483648", {}}, {"99999999999999999999", {}},
        {"-1", {}},         {"+1", {}},
        {"", {}},           {"12a", {}},
        {" 1", {}},         {"1.5", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(popNumber(c.word), c.number);
    }
}
