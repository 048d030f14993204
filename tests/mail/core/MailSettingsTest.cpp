/*
 * Checks the settings file: two lines, the first for SMTP and the second for POP, each holding two
 * fields split at a comma. Reading stops at an empty line or after the second line, so either
 * setting may be absent. Writing adds no quoting, and therefore only a first field without a comma
 * comes back as it was.
 */
#include "MailSettings.h"

#include <gtest/gtest.h>

using namespace zeptora::mail;

TEST(MailSettings, SplitsALineAtItsFirstCommaAndCutsTheSecondFieldTo80Characters) {
    const std::string eighty(80, 'a');
    // 80 characters but 160 bytes: a cut that counted bytes would keep only 40 of them.
    const std::string umlauts80 = [] {
        std::string text;
        for (int i = 0; i < 80; ++i)
            text += "\xC3\xA4"; // ä
        return text;
    }();
    // Without a comma the first field is empty and the text goes to the second, where the cut
    // applies. The first field has no such cut, as the 100 characters show.
    const struct {
        const char* name;
        std::string line;
        SettingsLine split;
    } cases[] = {
        {"host and address", "mail.example.org,me@example.org", {"mail.example.org", "me@example.org"}},
        {"only the first comma splits", "a,b,c", {"a", "b,c"}},
        {"no comma: the line is the second field", "mail.example.org", {"", "mail.example.org"}},
        {"no comma, cut", eighty + "bc", {"", eighty}},
        {"second field cut to 80", "h," + eighty + "xyz", {"h", eighty}},
        {"the host is not cut", std::string(100, 'h') + ",x", {std::string(100, 'h'), "x"}},
        {"cut counts characters, not bytes", "h," + umlauts80 + "\xC3\xA4", {"h", umlauts80}},
        {"empty fields", ",", {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitSettingsLine(c.line), c.split);
    }
}

TEST(MailSettings, ReadingStopsAtTheFirstEmptyLine) {
    // The rows that have a line use the same fields for it, so one pair of expected values below
    // serves the whole table. An empty first line hides a good second one.
    const struct {
        const char* name;
        std::string bytes;
        bool smtp;
        bool pop;
    } cases[] = {
        {"both lines", "s,me@x\r\np,user\r\n", true, true},
        {"empty file", "", false, false},
        {"empty first line", "\r\np,user\r\n", false, false},
        {"one line", "s,me@x\r\n", true, false},
        {"one line without its line end", "s,me@x", true, false},
        {"empty second line", "s,me@x\r\n\r\nmore\r\n", true, false},
        {"lone LF line ends", "s,me@x\np,user\n", true, true},
        {"lone CR line ends", "s,me@x\rp,user\r", true, true},
        {"lines after the second are not read", "s,me@x\r\np,user\r\n\r\ngarbage", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MailSettings settings = readSettings(c.bytes);
        EXPECT_EQ(settings.smtp.has_value(), c.smtp);
        EXPECT_EQ(settings.pop.has_value(), c.pop);
        // Complete means that both lines were there; one alone is not enough.
        EXPECT_EQ(settings.complete(), c.smtp && c.pop);
        if (settings.smtp) {
            EXPECT_EQ(*settings.smtp, (SettingsLine{"s", "me@x"}));
        }
        if (settings.pop) {
            EXPECT_EQ(*settings.pop, (SettingsLine{"p", "user"}));
        }
    }
}

TEST(MailSettings, WritesTwoLinesAsTheFieldsAreAndReadsThemBack) {
    // Empty fields still give their comma, so the lines are not empty ones, at which reading would
    // stop.
    EXPECT_EQ(settingsFileBytes("", "", "", ""), ",\r\n,\r\n");
    const std::string bytes = settingsFileBytes("smtp.example.org:587", "Me <me@example.org>", "pop.example.org", "me");
    EXPECT_EQ(bytes, "smtp.example.org:587,Me <me@example.org>\r\npop.example.org,me\r\n");
    const MailSettings back = readSettings(bytes);
    EXPECT_EQ(back.smtp, (SettingsLine{"smtp.example.org:587", "Me <me@example.org>"}));
    EXPECT_EQ(back.pop, (SettingsLine{"pop.example.org", "me"}));
    // A comma in a field is written unchanged and splits there when read.
    EXPECT_EQ(readSettings(settingsFileBytes("a,b", "c", "p", "u")).smtp, (SettingsLine{"a", "b,c"}));
}
