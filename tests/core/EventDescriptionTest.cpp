/*
 * Feeds whole event lines to describeEvent and compares the sentence it returns, word for word.
 * The wording turns on the program field: a wave file is played, the mail program mails, any other
 * name is run with its parameters, and an empty field leaves just the bracketed note, if there is
 * one.
 */
#include "EventDescription.h"

#include <gtest/gtest.h>

using namespace zeptora;

// Each kind of event as the setup dialog writes its line, and what a screen reader reads of it.
TEST(DescribeEvent, SaysTheTimeWhatFiresAndHowOften) {
    // A repeat of 60 reads "every hour" and 120 "every 2 hours", while 0 and -1 add no phrase.
    // With the repeat "x", which is no number, the line comes back unchanged, leading blank
    // included.
    struct Row {
        const char* line;
        const char* description;
    } rows[] = {
        {" 02:03 PM    ,,0,[N1.txt]", "02:03 PM, shows the note N1.txt"},
        {" 09:00 AM    ,,30,[N1.txt]", "09:00 AM, shows the note N1.txt, every 30 minutes"},
        {" 09:00 AM    ,,1,[N1.txt]", "09:00 AM, shows the note N1.txt, every minute"},
        {" 09:00 AM    ,,60,[N1.txt]", "09:00 AM, shows the note N1.txt, every hour"},
        {" 09:00 AM    ,,120,[N1.txt]", "09:00 AM, shows the note N1.txt, every 2 hours"},
        {" 07:15 AM    ,/usr/bin/gedit,0,-n report-mm-dd-yy.txt",
         "07:15 AM, runs /usr/bin/gedit -n report-mm-dd-yy.txt"},
        {" 07:15 AM    ,calc,0,", "07:15 AM, runs calc"},
        {" 07:15 AM    ,gedit,0,-s [N2.txt]", "07:15 AM, runs gedit -s, shows the note N2.txt"},
        {" 12:00 PM    ,Zeptora.wav,0,", "12:00 PM, plays Zeptora.wav"},
        {" 12:00 PM    ,CHIME.WAV,15,", "12:00 PM, plays CHIME.WAV, every 15 minutes"},
        {" 06:00 PM    ,ZPTMAIL.EXE,0,ann@example.org, bob@example.org[N3.txt]",
         "06:00 PM, mails the note N3.txt to ann@example.org, bob@example.org"},
        {" 06:00 PM    ,zptmail.exe,0,[N3.txt]", "06:00 PM, mails the note N3.txt"},
        {" 08:30 AM    ,DIALER.EXE,0,555-0100", "08:30 AM, runs DIALER.EXE 555-0100"},
        {" 08:30 AM    ,,0,", "08:30 AM, does nothing"},
        {" 08:30 AM    ,,-1,[N1.txt]", "08:30 AM, shows the note N1.txt"},
        {" 08:30 AM    ,,x,[N1.txt]", " 08:30 AM    ,,x,[N1.txt]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(describeEvent(row.line), row.description);
    }
}
