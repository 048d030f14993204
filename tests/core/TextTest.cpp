/*
 * Pins down the text helpers: cutting by characters, taking lines, reading integers, splitting
 * parameters, converting line breaks and decoding notes. Most tests run a table of inputs through
 * one function and name the failing row by a scoped trace. The line functions share one rule for
 * what counts as a single break, and the note functions are tested as a pair, since the flag from
 * decoding steers the encoding.
 */
#include "Text.h"
#include "ConvertError.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

using namespace zeptora;

// The limit counts code points, not bytes: "ab" plus a three-byte character fits a limit of 3
// although it takes five bytes. With a limit of 2 that character is dropped whole, as half of it
// would be invalid UTF-8.
TEST(CutChars, CountsCodePointsAndNeverSplitsOne) {
    struct Row {
        const char* name;
        std::string text;
        std::size_t maxChars;
        std::string cut;
    } rows[] = {
        {"shorter than the limit", "abc", 5, "abc"},
        {"exactly the limit", "abcde", 5, "abcde"},
        {"plain text cut", "abcdef", 3, "abc"},
        {"nothing kept", "abc", 0, ""},
        {"empty text", "", 3, ""},
        {"two-byte characters count once", "\xc3\xa9t\xc3\xa9s", 3, "\xc3\xa9t\xc3\xa9"},
        {"three-byte character kept whole", "ab\xe2\x82\xac", 3, "ab\xe2\x82\xac"},
        {"three-byte character left out whole", "ab\xe2\x82\xac", 2, "ab"},
        {"four-byte character left out whole", "a\xf0\x9f\x94\x94z", 1, "a"},
        {"four-byte character kept whole", "a\xf0\x9f\x94\x94z", 2, "a\xf0\x9f\x94\x94"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cutChars(row.text, row.maxChars), row.cut);
    }
}

// CR directly followed by LF is one line end; in other orders each counts alone. In "a\r\r\nb" the
// first CR ends "a", the CR LF pair ends an empty line, and "b" remains.
TEST(TakeLine, EndsALineAtCrLfOrCrLfAndLeavesTheRest) {
    struct Row {
        const char* name;
        std::string_view bytes;
        std::vector<std::string_view> lines; // taken until no bytes are left
    } rows[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"CR alone", "a\rb", {"a", "b"}},
        {"LF alone", "a\nb", {"a", "b"}},
        {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
        {"CR CR LF is two line ends", "a\r\r\nb", {"a", "", "b"}},
        {"an empty line between", "a\r\n\r\nb", {"a", "", "b"}},
        {"the last line needs no line end", "a\r\nlast", {"a", "last"}},
        {"a final line end starts no line", "a\n", {"a"}},
        {"a line end alone", "\r\n", {""}},
        {"blanks stay", " a \r\n", {" a "}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string_view rest = row.bytes;
        std::vector<std::string_view> lines;
        // One line more than expected is allowed, so a takeLine that failed to shorten rest would
        // end in a mismatch instead of an endless loop.
        while (!rest.empty() && lines.size() <= row.lines.size())
            lines.push_back(takeLine(rest));
        EXPECT_EQ(lines, row.lines);
    }
    // Taking from an empty view gives an empty line, so callers have to test for remaining bytes
    // to tell the end from a blank line.
    std::string_view none;
    EXPECT_EQ(takeLine(none), "");
    EXPECT_TRUE(none.empty());
}

// Leading blanks and a sign are accepted, and both ends of the int range must be reached without
// overflow.
TEST(StrToInt, ReadsWholeDecimalNumbers) {
    struct Row {
        const char* text;
        int value;
    } rows[] = {
        {"0", 0},
        {"1440", 1440},
        {"  60", 60},
        {"-1", -1},
        {"+15", 15},
        {"007", 7},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(StrToInt(row.text), row.value);
    }
}

// Blanks are tolerated only in front, so "12 " fails while "  60" is read. One past either limit,
// such as 2147483648, must throw rather than wrap round.
TEST(StrToInt, RejectsAnythingElseWithTheConversionMessage) {
    for (const char* text :
         {"", " ", "-", "+", "12 ", "1x", "x1", "1.5", "- 1", "2147483648", "-2147483649", "99999999999999999999"}) {
        SCOPED_TRACE(text);
        try {
            (void)StrToInt(text);
            ADD_FAILURE() << "accepted";
        } catch (const ConvertError& error) {
            // The message quotes the input unchanged, blanks included.
            EXPECT_EQ(std::string(error.what()), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

// A quote groups words only if it is closed later; otherwise it is an ordinary character, which
// keeps the apostrophe in Don't. Quotes may open inside a word, so x"y z"w becomes the one word xy
// zw, and an empty pair yields an empty word. A backslash is dropped only before a quote or
// another backslash, so C:\path\file stays whole.
TEST(SplitParameters, QuotesGroupWordsAndEverythingElseStaysAsWritten) {
    using Words = std::vector<std::string>;
    struct Row {
        const char* text;
        Words words;
    } rows[] = {
        {"", {}},
        {"   ", {}},
        {"one", {"one"}},
        {"  one   two\tthree ", {"one", "two", "three"}},
        {"'my file.txt' -n", {"my file.txt", "-n"}},
        {"\"two words\" x", {"two words", "x"}},
        {"x\"y z\"w", {"xy zw"}},
        {"'' \"\"", {"", ""}},
        {"'a\"b' \"c'd\"", {"a\"b", "c'd"}},
        {"Don't forget", {"Don't", "forget"}},
        {"'unclosed quote", {"'unclosed", "quote"}},
        {"say \"hi", {"say", "\"hi"}},
        {"C:\\path\\file", {"C:\\path\\file"}},
        {"a\\ b", {"a\\", "b"}},
        {"\\\"quoted\\\"", {"\"quoted\""}},
        {"\\\\server\\share", {"\\server\\share"}},
        {"'it\\'s here'", {"it's here"}},
        {"\"a \\\" b\" c", {"a \" b", "c"}},
        {"$HOME *.txt ; rm", {"$HOME", "*.txt", ";", "rm"}},
        {"555-1234", {"555-1234"}},
        // The help page's example.
        {"Don't forget \"C:\\path\\my file\" \\\"x\\\"", {"Don't", "forget", "C:\\path\\my file", "\"x\""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(splitParameters(row.text), row.words);
    }
}

// A path ending in a slash has an empty name, and one without a slash is returned whole.
TEST(FileNamePart, DropsTheFolder) {
    const std::pair<const char*, const char*> rows[] = {
        {"/home/u/Zeptora/Note0001.txt", "Note0001.txt"},
        {"Note0001.txt", "Note0001.txt"},
        {"/dir/", ""},
    };
    for (const auto& [path, name] : rows) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fileNamePart(path), name);
    }
}

// An existing CR LF must not be doubled, so converting twice changes nothing more. "\n\r" is two
// breaks and becomes two pairs.
TEST(ToCrLf, MakesEveryLineBreakCrLf) {
    struct Row {
        const char* text;
        const char* converted;
    } rows[] = {
        {"", ""},
        {"a", "a"},
        {"a\rb", "a\r\nb"},
        {"a\nb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"\n\r", "\r\n\r\n"},
        {"a\r\r\n", "a\r\n\r\n"},
        {"\r\n\r\n", "\r\n\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(toCrLf(row.text), row.converted);
    }
}

TEST(ToLf, MakesEveryLineBreakLf) {
    EXPECT_EQ(toLf("a\r\nb\rc\nd"), "a\nb\nc\nd");
    EXPECT_EQ(toLf("x\r\n"), "x\n");
}

// A single invalid sequence makes the whole note Latin-1, with each byte turned into one
// character. The cut sequence e2 82 thus becomes c3 a2 c2 82. Overlong forms and surrogates count
// as invalid too.
TEST(NoteText, ReadsUtf8AsItIsAndAnythingElseAsLatin1) {
    struct Row {
        const char* name;
        std::string bytes;
        std::string text;
        bool latin1;
    } rows[] = {
        {"plain ASCII", "call Ann", "call Ann", false},
        {"UTF-8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x94", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x94", false},
        {"Latin-1", "caf\xe9", "caf\xc3\xa9", true},
        {"a cut UTF-8 sequence", "ab\xe2\x82", "ab\xc3\xa2\xc2\x82", true},
        {"an overlong form", "\xc0\xaf", "\xc3\x80\xc2\xaf", true},
        {"a surrogate", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const NoteText note = decodeNote(row.bytes);
        EXPECT_EQ(note.text, row.text);
        EXPECT_EQ(note.latin1, row.latin1);
        // Passing the flag back is what restores the original bytes: e9 is read as c3 a9 and
        // written as e9 again.
        EXPECT_EQ(encodeNote(note.text, note.latin1), row.bytes) << "written back as it was read";
    }
}

// One character that Latin-1 lacks switches the whole note to UTF-8, so the accented letter keeps
// its two bytes as well and encodings are never mixed.
TEST(NoteText, ALatin1NoteWithACharacterBeyondLatin1IsWrittenAsUtf8) {
    EXPECT_EQ(encodeNote("caf\xc3\xa9 \xe2\x82\xac", true), "caf\xc3\xa9 \xe2\x82\xac");
    EXPECT_EQ(encodeNote("caf\xc3\xa9!", true), "caf\xe9!");
}
