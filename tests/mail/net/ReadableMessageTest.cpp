// GLib before Qt, whose "signals" keyword would clash with a GLib field name.
#include <glib.h>

#include "QtPrinting.h"
#include "ReadableMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace zeptora::mail;

namespace {

// Reads the file in binary, so that its line ends and NUL bytes reach the test unchanged. A file
// that cannot be opened fails the test but does not stop it: the caller goes on with an empty
// string.
std::string sample(const std::string& name) {
    std::ifstream file(std::string(MAIL_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Converts a whole message by calling convertSome until it returns false; each call adds its block
// to the end of text. The budget is the size asked for per block, 1 MiB unless a test wants
// smaller ones.
std::string readableText(std::string message, std::size_t budget = 1 << 20) {
    ReadableMessage readable(std::move(message));
    std::string text;
    int calls = 0;
    // The limit on calls turns a conversion that never reports its end into a wrong text, which
    // the caller's comparison shows, instead of a test that hangs.
    while (readable.convertSome(text, budget) && ++calls < 1000000) {
    }
    return text;
}

std::string headerValue(const std::vector<ReadableMessage::Header>& headers, const std::string& name) {
    for (const auto& header : headers) {
        if (header.name == name)
            return header.value;
    }
    return "<none>";
}

} // namespace

TEST(ReadableMessage, TheTextOfRealMessagesIsDecodedAndInUtf8) {
    const struct {
        const char* file;
        const char* text;
    } cases[] = {
        {"alternative.eml", "Hallo Anna,\n\ndie Grüße aus Köln kommen an: 20 € für das Café.\nBis bald!\n"},
        {"latin1-qp.eml", "Lieber Herr Weiß,\n\nder Termin für die Prüfung ist am Donnerstag um 10 Uhr. Bitte "
                          "bringen Sie Ihren Ausweis mit, damit wir Sie am Empfang anmelden können.\nMit "
                          "freundlichen Grüßen\nSekretariat\n"},
        {"attachment.eml", "Please find the invoice attached.\nAttachment: Rechnung März.pdf (application/pdf, "
                           "3072 bytes)\n"},
        {"dotline.eml", "The next lines start with dots:\n.\n..\n.hidden file\nEnd.\n"},
        {"html-only.eml", "December news\nFirst\u00a0item: bold and italic.\nLine one\nLine two\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(readableText(sample(c.file)), c.text);
        // In small blocks the text comes out the same.
        EXPECT_EQ(readableText(sample(c.file), 7), c.text);
    }
}

TEST(ReadableMessage, HeadersComeInOrderOnOneLineWithEncodedWordsDecoded) {
    const std::string message = sample("alternative.eml");
    const auto headers = ReadableMessage::headersOf(message);
    std::vector<std::string> names;
    for (const auto& header : headers)
        names.push_back(header.name);
    // Comparing the whole list checks the order and also that no header is missing or added.
    EXPECT_EQ(names, (std::vector<std::string>{"Return-Path", "Received", "From", "To", "Subject", "Date", "Message-ID",
                                               "MIME-Version", "Content-Type"}));
    EXPECT_EQ(headerValue(headers, "Subject"), "Grüße aus Köln");
    EXPECT_EQ(headerValue(headers, "From"), "Jonas Müller <jonas@example.org>");
    EXPECT_EQ(headerValue(headers, "Received").find('\n'), std::string::npos);
    EXPECT_NE(headerValue(headers, "Received").find("by pop.example.net"), std::string::npos);

    const auto folded = ReadableMessage::headersOf(sample("latin1-qp.eml"));
    EXPECT_EQ(headerValue(folded, "Subject"), "Termin für die Prüfung am Donnerstag");
}

TEST(ReadableMessage, HeadersAreReadFromTheHeadAlone) {
    const std::string message = sample("latin1-qp.eml");
    // The 4 takes in the line end of the last header and the empty line after it, so the head is
    // complete but holds nothing of the body.
    const std::string head = message.substr(0, message.find("\r\n\r\n") + 4);
    const auto fromHead = ReadableMessage::headersOf(head);
    const auto fromAll = ReadableMessage::headersOf(message);
    // An assertion that stops the test, because the loop below uses one index for both lists.
    ASSERT_EQ(fromHead.size(), 7u);
    ASSERT_EQ(fromAll.size(), fromHead.size());
    for (std::size_t i = 0; i < fromHead.size(); ++i)
        EXPECT_EQ(fromHead[i].value, fromAll[i].value);
}

TEST(ReadableMessage, ControlCharactersInHeadersDoNotBreakTheLine) {
    // =0D=0A decodes to CR and LF, and each becomes a blank of its own, hence the two blanks in
    // "one  two". The tab likewise becomes one blank.
    const auto headers = ReadableMessage::headersOf("Subject: =?UTF-8?Q?one=0D=0Atwo?=\r\nX-Tab: a\tb\r\n\r\n");
    EXPECT_EQ(headerValue(headers, "Subject"), "one  two");
    EXPECT_EQ(headerValue(headers, "X-Tab"), "a b");
}

TEST(ReadableMessage, WhatCannotBeTakenApartIsShownAsItCame) {
    // Input without a header section is all text, an unknown charset leaves the ASCII text
    // readable, and a part whose closing boundary never comes is still shown. CR LF becomes LF,
    // but a CR without LF stays. The Latin-1 literal is split before the "e" because a \x escape
    // takes in every hex digit that follows it.
    const struct {
        std::string message;
        std::string text;
    } cases[] = {
        {"no headers at all\r\njust text\r\n", "no headers at all\njust text\n"},
        {"Subject: x\r\n\r\nbody without line end", "body without line end"},
        {"Content-Type: text/plain; charset=iso-8859-1\r\n\r\nGr\xfc\xdf"
         "e without line end",
         "Grüße without line end"},
        {"Content-Type: text/plain; charset=x-no-such-charset\r\n\r\nabc\r\n", "abc\n"},
        {"Content-Type: multipart/mixed; boundary=never\r\n\r\n--never\r\n\r\nopen part\r\n", "open part\n"},
        {"Subject: x\r\n\r\na lone\rCR stays\r\n", "a lone\rCR stays\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(readableText(c.message), c.text);
    }
}

// A byte that is no character of its charset shows as U+FFFD, where it would vanish, and the text
// after it is read on (in UTF-7 too, whose shifted run iconv would refuse from there on).
TEST(ReadableMessage, AByteThatIsNoCharacterOfItsCharsetShowsAsTheReplacementCharacter) {
    // In windows-1252 the bytes 81, 8D, 8F, 90 and 9D stand for nothing, while iso-8859-1 has a
    // control character at 81, which therefore stays as U+0081. In UTF-7, "AGEA" carries 24 bits:
    // 0061 is "a" and the 8 bits left over are half a unit, shown as U+FFFD. "000lrt/" carries 42
    // bits: D34D, 25AE and 10 bits too many, which again become one U+FFFD.
    const struct {
        const char* charset;
        std::string body;
        std::string text;
    } cases[] = {
        {"windows-1252",
         "\x80 \x93q\x94 a\x81"
         "b\x8d"
         "c\x8f"
         "d\x90"
         "e\x9d"
         "f\r\n",
         "€ “q” a\ufffdb\ufffdc\ufffdd\ufffde\ufffdf\n"},
        {"cp1252", "\x85\x90\r\n", "…\ufffd\n"},
        {"iso-8859-1",
         "Gr\xfc\xdf"
         "e \x81\r\n",
         "Grüße \u0081\n"},
        {"iso-8859-3", "\xa5\xe7\r\n", "\ufffdç\n"},
        {"koi8-r", "\xf0\xd2\xc9\xd7\xc5\xd4\r\n", "Привет\n"},
        {"shift_jis", "\x93\xfa\x96\x7b\r\n", "日本\n"},
        {"utf-7", "Hi +ZeVnLIqe-\r\n", "Hi 日本語\n"},
        {"utf-7", "Hi +AGEA-cd\r\nafter\r\n", "Hi a\ufffdcd\nafter\n"},
        {"utf-7", " +000lrt/\r\nafter\r\n", " 퍍▮\ufffd\nafter\n"},
    };
    // g_base64_encode returns memory that the caller has to release with g_free, so the result is
    // copied into a string first. It puts everything on one line without a line end; the message
    // below adds that.
    const auto base64 = [](const std::string& bytes) {
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
        std::string text(encoded);
        g_free(encoded);
        return text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        // The same bytes are sent once as they are and once in base64. Both must give the same
        // text, since the charset is applied to the bytes that remain after the transfer encoding
        // is undone.
        EXPECT_EQ(readableText("Content-Type: text/plain; charset=" + std::string(c.charset) + "\r\n\r\n" + c.body),
                  c.text);
        EXPECT_EQ(readableText("Content-Type: text/plain; charset=" + std::string(c.charset) +
                               "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64(c.body) + "\r\n"),
                  c.text)
            << "in base64";
    }
}

TEST(ReadableMessage, ABigMessageComesOutInBlocksOfAboutTheBudget) {
    std::string body;
    for (int i = 0; i < 20000; ++i)
        body += "line " + std::to_string(i) + " of a long message\r\n";
    ReadableMessage readable("Subject: big\r\n\r\n" + body);
    std::string text;
    std::size_t largest = 0;
    int blocks = 0;
    bool more = true;
    while (more) {
        const std::size_t before = text.size();
        more = readable.convertSome(text, 64 * 1024);
        // Measures how much this call added, because text keeps growing over all the calls.
        largest = std::max(largest, text.size() - before);
        ++blocks;
    }
    // The text is 568890 bytes long, so blocks of at most 65536 bytes need at least 9 calls. More
    // than 5 is a loose bound that still fails if the text comes out in a few huge blocks.
    EXPECT_GT(blocks, 5);
    EXPECT_LE(largest, 64u * 1024);
    // Each of the 20000 lines loses one byte when its CR LF becomes LF.
    EXPECT_EQ(text.size(), body.size() - 20000);
    EXPECT_TRUE(text.starts_with("line 0 of a long message\nline 1 "));
}

TEST(ReadableMessage, EveryEncodedWordOfAHeaderIsDecoded) {
    const auto headers = ReadableMessage::headersOf(sample("adjacent-words.eml"));
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        // After a word that ends in "=" padding.
        {"Subject", "Grüße aus Köln – € test"},
        {"From", "Jörg Müller – Redaktion <joerg@example.org>"},
        // Two words of ISO-2022-JP: the blank between adjacent words goes.
        {"To", "とめやま <tome@example.jp>"},
        // A character split between two words joins up.
        {"Cc", "Café € <cafe@example.net>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(headerValue(headers, c.name), c.value);
    }
    // Blanks and a folded line end vanish only between two encoded words: "and" keeps the blanks
    // around it, and so does the plain "x" after the third word. The letter for the encoding may
    // be small or capital. A word without its closing "?=" and marks that enclose no word are
    // shown as they came.
    const struct {
        const char* header;
        const char* value;
    } words[] = {
        {"Subject: =?utf-8?b?4oKs?= and =?utf-8?Q?=E2=82=AC?=\r\n\r\n", "€ and €"},
        {"Subject: =?utf-8?B?4oKs?= =?utf-8?B?4oKs?=\r\n =?utf-8?B?4oKs?= x\r\n\r\n", "€€€ x"},
        {"Subject: =?utf-8?B?4oKs\r\n\r\n", "=?utf-8?B?4oKs"},
        {"Subject: a =? b ?= c\r\n\r\n", "a =? b ?= c"},
    };
    for (const auto& c : words) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(headerValue(ReadableMessage::headersOf(c.header), "Subject"), c.value);
    }
}

TEST(ReadableMessage, BrokenButCommonMessagesShowTheirText) {
    // When the parts cannot be found by the stated boundary, the body is shown as plain text,
    // delimiter lines and all, so that nothing is lost. Being text/plain does not alone decide
    // that a part is shown: kept.txt has that type and still appears as an attachment line.
    const struct {
        const char* file;
        const char* text;
    } cases[] = {
        {"no-boundary.eml", "The mailer forgot the boundary.\nThis text must still show.\n"},
        {"lost-boundary.eml", "--some-other-boundary\nContent-Type: text/plain\n\nThe parts are marked with another "
                              "boundary.\n--some-other-boundary--\n"},
        {"no-separator.eml", "This first line of the text follows the header at once.\nAnd the second one.\n"},
        {"text-no-subtype.eml", "Plain text, whatever the header says.\n"},
        {"inline-named-text.eml", "The first text carries a name.\nThe second text is inline with a file name.\n"
                                  "Attachment: kept.txt (text/plain, 26 bytes)\n"},
        {"nul-header.eml", "The text after a header with a NUL.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(readableText(sample(c.file)), c.text);
        EXPECT_EQ(readableText(sample(c.file), 7), c.text);
    }
}

TEST(ReadableMessage, TheHeaderOfABrokenMessageEndsWhereItsTextBegins) {
    const auto withoutSeparator = ReadableMessage::headersOf(sample("no-separator.eml"));
    // Stops the test if the number is wrong, since back() must not be called on an empty list.
    ASSERT_EQ(withoutSeparator.size(), 4u);
    EXPECT_EQ(withoutSeparator.back().name, "Date");
    // The sentence that follows the header directly must not be taken for the name of a header.
    EXPECT_EQ(headerValue(withoutSeparator, "This first line of the text follows the header at once."), "<none>");
    // A NUL does not end the header: the rest of it shows.
    EXPECT_EQ(headerValue(ReadableMessage::headersOf(sample("nul-header.eml")), "Received"),
              "from relay.example.com (hidden part) by pop.example.net; Wed, 23 Dec 2026 12:30:00 +0000");
}

TEST(ReadableMessage, EnclosedMessagesShowWhoseTheyAreAndTheirText) {
    // Each enclosed message starts with a marker line, then From, Date and Subject, an empty line
    // and its text. An empty line comes before the marker only when something has been shown
    // already, which is why the digest begins with the marker itself. These texts end without a
    // line end.
    const struct {
        const char* file;
        const char* text;
    } cases[] = {
        {"forwarded.eml", "See below.\n\n-------- Enclosed message --------\nFrom: Carla <carla@example.org>\n"
                          "Date: Tue, 22 Dec 2026 16:45:00 +0100\nSubject: Meeting moved to München\n\n"
                          "The meeting is on Friday in München."},
        {"digest.eml", "-------- Enclosed message --------\nFrom: Dan <dan@example.com>\n"
                       "Date: Mon, 21 Dec 2026 08:00:00 +0000\nSubject: Tomatoes\n\nMine are still green.\n\n"
                       "-------- Enclosed message --------\nFrom: Eve <eve@example.com>\n"
                       "Date: Mon, 21 Dec 2026 09:30:00 +0000\nSubject: Re: Tomatoes\n\nPut a banana next to them."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(readableText(sample(c.file)), c.text);
        EXPECT_EQ(readableText(sample(c.file), 7), c.text);
    }
}

TEST(ReadableMessage, AMessageOfManyPartsShowsAStatedNumberOfAttachmentLines) {
    std::string message = "Subject: many\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                          "--b\r\nContent-Type: text/plain\r\n\r\nThe text first.\r\n";
    // With the text part there are 5001 parts. If only the first 1000 are taken apart, as the next
    // test expects, 999 of them are attachments: 100 get a line, and the other 899 and the 4001
    // parts never taken apart make up the 4900 of the last line.
    for (int i = 0; i < 5000; ++i)
        message += "--b\r\nContent-Type: application/octet-stream\r\n\r\nxy\r\n";
    message += "--b--\r\n";
    const std::string text = readableText(message);
    EXPECT_TRUE(text.starts_with("The text first.\nAttachment: unnamed (application/octet-stream, 2 bytes)\n"));
    std::size_t lines = 0;
    for (auto at = text.find("Attachment: "); at != std::string::npos; at = text.find("Attachment: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 100u);
    EXPECT_TRUE(text.ends_with("\n... and 4900 more parts not shown\n")) << text.substr(text.size() - 100);
}

TEST(ReadableMessage, OnlyTheFirstThousandPartsAreTakenApart) {
    std::string message = "Subject: many\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n";
    // 200 more than the limit of 1000. Here each part is text, so the limit on attachment lines
    // plays no role and the last line counts only the parts beyond the thousandth.
    for (int i = 0; i < 1200; ++i)
        message += "--b\r\nContent-Type: text/plain\r\n\r\npart " + std::to_string(i + 1) + "\r\n";
    message += "--b--\r\n";
    const std::string text = readableText(message);
    EXPECT_TRUE(text.starts_with("part 1\npart 2\n"));
    EXPECT_TRUE(text.ends_with("\npart 1000\n... and 200 more parts not shown\n")) << text.substr(text.size() - 100);

    // A text that is no multipart is shown whole, however many of its lines start with "--".
    std::string plain = "Subject: dashes\r\n\r\n";
    std::string shown;
    // Also more than 1000 lines, so that counting these dashes as delimiters of parts would cut
    // the text short and show.
    for (int i = 0; i < 1200; ++i) {
        plain += "--- line " + std::to_string(i) + "\r\n";
        shown += "--- line " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(readableText(plain), shown);
}

TEST(ReadableMessage, ALineOfThousandsOfCharactersShowsAsLinesOfAtMost4096Bytes) {
    // All three lines need three pieces. 10000 bytes break into 4096, 4096 and 1808; 5001
    // characters of two bytes into 4096, 4096 and 1810. The line with the "a" has 9001 bytes: its
    // first piece holds the "a" and 1365 characters, exactly 4096 bytes, but the second can only
    // hold 1365 characters, 4095 bytes, and 810 remain.
    const struct {
        const char* name;
        std::string line;
    } cases[] = {
        {"ASCII", std::string(10000, 'x')},
        {"two-byte characters",
         [] {
             std::string umlauts;
             for (int i = 0; i < 5001; ++i)
                 umlauts += "ü";
             return umlauts;
         }()},
        {"three-byte characters after one byte", "a" +
                                                     [] {
                                                         std::string euros;
                                                         for (int i = 0; i < 3000; ++i)
                                                             euros += "€";
                                                         return euros;
                                                     }()},
    };
    for (const auto& c : cases) {
        // 2733: the third block ends where the ASCII line is broken for the second time ("short" and
        // its line end are 7 bytes), and the rest of the line comes in one block.
        for (std::size_t budget : {std::size_t{1} << 20, std::size_t{1000}, std::size_t{7}, std::size_t{2733}}) {
            SCOPED_TRACE(std::string(c.name) + " in blocks of " + std::to_string(budget));
            const std::string text = readableText(
                "Content-Type: text/plain; charset=utf-8\r\n\r\nshort\r\n" + c.line + "\r\nend\r\n", budget);
            // The loop below relies on this frame: it starts at 6, after "short" and its line end,
            // and stops 4 bytes before the end, where "end" begins. The line end before "end"
            // closes the last piece, so the search for one succeeds.
            ASSERT_TRUE(text.starts_with("short\n") && text.ends_with("\nend\n"));
            std::string joined;
            std::size_t lines = 0;
            for (std::size_t pos = 6; pos < text.size() - 4;) {
                const std::size_t end = text.find('\n', pos);
                const std::string_view piece(text.data() + pos, end - pos);
                EXPECT_LE(piece.size(), 4096u);
                // Broken as late as a whole character allows.
                if (end + 1 < text.size() - 4) {
                    // Only the last piece may be shorter. A character of three bytes that does not
                    // fit leaves at most two bytes unused, hence 4094.
                    EXPECT_GE(piece.size(), 4094u);
                }
                // Each piece is whole characters.
                EXPECT_TRUE(piece.empty() || (static_cast<unsigned char>(piece.front()) & 0xc0) != 0x80);
                joined += piece;
                ++lines;
                pos = end + 1;
            }
            EXPECT_EQ(joined, c.line);
            // The length divided by 4096, rounded up: (9001 + 4095) / 4096 gives 3. The bytes lost
            // by breaking before a whole character are too few here to need a fourth piece.
            EXPECT_EQ(lines, (c.line.size() + 4095) / 4096);
        }
    }
}

namespace {

// The message as the POP client holds it: every line ending in CR LF.
std::string withCrLf(std::string_view message) {
    std::string lines;
    for (std::size_t pos = 0; pos < message.size();) {
        const auto end = message.find('\n', pos);
        // A last line without LF runs to the end of the message and gets its CR LF too. One CR at
        // the end of a line is taken off before CR LF is added, so CR LF is not doubled, while CR
        // CR LF keeps its first CR. An empty message stays empty.
        std::string_view line = message.substr(pos, end == std::string_view::npos ? message.size() - pos : end - pos);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines += line;
        lines += "\r\n";
        pos = end == std::string_view::npos ? message.size() : end + 1;
    }
    return lines;
}

// Where two texts first differ, or npos: a long text is not printed whole.
std::size_t firstDifference(std::string_view a, std::string_view b) {
    // This form of mismatch stops at the end of the shorter text. "ab" and "abc" therefore differ
    // at 2, and only two texts that end together give npos.
    const auto [left, right] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return left == a.end() && right == b.end() ? std::string_view::npos : static_cast<std::size_t>(left - a.begin());
}

std::string_view headOf(std::string_view message) {
    return message.substr(0, message.find("\r\n\r\n") + 4);
}

// The text PlainTextBody makes of the body, which arrives in reads that end at the cuts.
std::string plainText(PlainTextBody& plain, std::string_view body, const std::vector<std::size_t>& cuts) {
    std::string text;
    std::size_t from = 0;
    // The cuts have to ascend and lie within the body; n cuts make n + 1 reads. For "abcdef", cuts
    // at 2 and 5 give the reads "ab", "cde" and "f". A cut at 0 or at the very end makes one read
    // empty.
    for (const std::size_t cut : cuts) {
        plain.take(body.substr(from, cut - from), text);
        from = cut;
    }
    plain.take(body.substr(from), text);
    // Comes after the last read, because only then is it known that no byte follows to complete
    // what a read left open.
    plain.finish(text);
    return text;
}

} // namespace

// Compares two ways to the same text: readableText converts the complete message, PlainTextBody
// takes the body in reads and knows only the head. forHead returns null where the body is not to
// be read as it arrives, such as for an attachment, HTML, a multipart or an enclosed message;
// those rows check only that.
TEST(ReadableMessage, APlainTextBodyReadAsItArrivesShowsAsTheWholeMessageDoes) {
    const std::string euros = [] {
        std::string line = "a";
        for (int i = 0; i < 3000; ++i)
            line += "€";
        return line;
    }();
    const struct {
        const char* name;
        std::string message;
        bool plain; // whether its body is read as it arrives
    } cases[] = {
        {"adjacent-words.eml", sample("adjacent-words.eml"), true},
        {"dotline.eml", sample("dotline.eml"), true},
        {"nul-header.eml", sample("nul-header.eml"), true},
        {"text-no-subtype.eml", sample("text-no-subtype.eml"), true},
        {"no type, no encoding", "Subject: bare\r\n\r\nline\r\n\r\nlast", true},
        {"US-ASCII in 7bit",
         "Content-Type: text/plain; charset=US-ASCII\r\nContent-Transfer-Encoding: 7bit\r\n\r\nok\r\n", true},
        {"a folded header and an mbox line first",
         "From someone Wed Dec 23 12:30:00 2026\r\nSubject: a\r\n  folded one\r\n\r\ntext\r\n", true},
        {"lone CRs, and one last", "Subject: cr\r\n\r\na\rb\r\n\r\r\nend\r", true},
        {"lone CRs beside bytes that start a character", "Subject: cr\r\n\r\na\r\xdb\rb\xe2\x82\r\xf0\r\n", true},
        {"a long line of three-byte characters",
         "Content-Type: text/plain; charset=utf-8\r\n\r\nshort\r\n" + euros + "\r\nend\r\n", true},
        {"Latin-1",
         "Content-Type: text/plain; charset=iso-8859-1\r\n\r\nGr\xfc\xdf"
         "e\r\n",
         true},
        {"quoted-printable, a soft line break split anywhere",
         "Content-Transfer-Encoding: quoted-printable\r\n\r\nGr=C3=BC=C3=9Fe, a long=\r\n line=3D\r\n", true},
        {"base64 in lines", "Content-Transfer-Encoding: base64\r\n\r\nR3LDvMOfZSBh\r\ndXMgS8O2bG4K\r\n", true},
        {"Latin-1 in quoted-printable", sample("latin1-qp.eml"), true},
        {"a charset nobody knows", "Content-Type: text/plain; charset=x-unknown\r\n\r\nas it came \xe4\r\n", true},
        {"windows-1252 with bytes it leaves undefined",
         "Content-Type: text/plain; charset=windows-1252\r\n\r\n\x93q\x94 a\x81"
         "b\x8d"
         "c\x90"
         "d\r\n",
         true},
        {"Shift_JIS, its characters cut anywhere, the last one short",
         "Content-Type: text/plain; charset=shift_jis\r\n\r\n\x93\xfa\x96\x7b\r\n\x93\xfa\x82", true},
        {"UTF-7 whose shifted run ends in half a character",
         "Content-Type:text/plain;charset=utf7\r\n\r\n +000lrt/db\r\n", true},
        {"an attachment", "Content-Type: text/plain\r\nContent-Disposition: attachment; filename=a.txt\r\n\r\nx\r\n",
         false},
        {"HTML", sample("html-only.eml"), false},
        {"multipart", sample("alternative.eml"), false},
        {"a message in a message", "Content-Type: message/rfc822\r\n\r\nSubject: inner\r\n\r\ntext\r\n", false},
        {"a header without its empty line", sample("no-separator.eml"), false},
        {"an empty head", "\r\nonly text\r\n", false},
        {"an empty head and an empty line", "\r\n\r\nSubject: not a header\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = withCrLf(c.message);
        // A view into message, as is body below, so message has to stay unchanged while the row
        // runs.
        const std::string_view head = headOf(message);
        std::unique_ptr<PlainTextBody> plain = PlainTextBody::forHead(head);
        // Stops the test when forHead decides otherwise than the row says; past this point, plain
        // is null only in rows that expect it.
        ASSERT_EQ(plain != nullptr, c.plain);
        if (!plain)
            continue;
        const std::string whole = readableText(message);
        const std::string_view body = std::string_view(message).substr(head.size());
        EXPECT_EQ(firstDifference(plainText(*plain, body, {}), whole), std::string_view::npos);
        // A cut after each byte but the last, so that no read brings more than one byte and every
        // character or escape longer than that is split.
        std::vector<std::size_t> bytewise;
        for (std::size_t at = 1; at < body.size(); ++at)
            bytewise.push_back(at);
        // Short bodies are cut at every position. Each cut converts the body anew, so long ones
        // are cut only at every 97th: 93 cuts for the 9015 bytes of the line of three-byte
        // characters. As 97 is no multiple of 3, these cuts still fall before, and at both places
        // within, a character.
        const std::size_t step = body.size() > 1000 ? 97 : 1;
        for (std::size_t at = 0; at <= body.size(); at += step) {
            SCOPED_TRACE("cut at " + std::to_string(at));
            // Each run needs a new PlainTextBody, since the one before has already been given its
            // whole body and finished.
            plain = PlainTextBody::forHead(head);
            // Ends the test at the first cut that goes wrong instead of reporting each of the many
            // that may follow.
            ASSERT_EQ(firstDifference(plainText(*plain, body, {at}), whole), std::string_view::npos);
        }
        plain = PlainTextBody::forHead(head);
        EXPECT_EQ(firstDifference(plainText(*plain, body, bytewise), whole), std::string_view::npos)
            << "a byte at a time";
    }
}
