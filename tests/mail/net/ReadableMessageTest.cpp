#include "ReadableMessage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

using namespace zeptora::mail;

namespace {

std::string sample(const std::string& name) {
    std::ifstream file(std::string(MAIL_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string readableText(std::string message, std::size_t budget = 1 << 20) {
    ReadableMessage readable(std::move(message));
    std::string text;
    int calls = 0;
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
    const std::string head = message.substr(0, message.find("\r\n\r\n") + 4);
    const auto fromHead = ReadableMessage::headersOf(head);
    const auto fromAll = ReadableMessage::headersOf(message);
    ASSERT_EQ(fromHead.size(), 7u);
    ASSERT_EQ(fromAll.size(), fromHead.size());
    for (std::size_t i = 0; i < fromHead.size(); ++i)
        EXPECT_EQ(fromHead[i].value, fromAll[i].value);
}

TEST(ReadableMessage, ControlCharactersInHeadersDoNotBreakTheLine) {
    const auto headers = ReadableMessage::headersOf("Subject: =?UTF-8?Q?one=0D=0Atwo?=\r\nX-Tab: a\tb\r\n\r\n");
    EXPECT_EQ(headerValue(headers, "Subject"), "one  two");
    EXPECT_EQ(headerValue(headers, "X-Tab"), "a b");
}

TEST(ReadableMessage, WhatCannotBeTakenApartIsShownAsItCame) {
    const struct {
        std::string message;
        std::string text;
    } cases[] = {
        {"no headers at all\r\njust text\r\n", "no headers at all\njust text\n"},
        {"Subject: x\r\n\r\nbody without line end", "body without line end"},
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
        largest = std::max(largest, text.size() - before);
        ++blocks;
    }
    EXPECT_GT(blocks, 5);
    EXPECT_LE(largest, 64u * 1024);
    EXPECT_EQ(text.size(), body.size() - 20000);
    EXPECT_TRUE(text.starts_with("line 0 of a long message\nline 1 "));
}
