/*
 * Checks the conversion between time texts and the packed hour-times-100-plus-minute number, and
 * the labels made from a local time. DueTime is tested with accepted and rejected texts, then with
 * the output of formatHourMinute12, so that what is formatted can be read back.
 */
#include "TimeOfDay.h"
#include "ConvertError.h"

#include "FakeDesktop.h"

#include <gtest/gtest.h>

using namespace zeptora;
using coretest::at;

// Twelve o'clock is the special hour: 12:05 AM gives 5 and 12:30 PM stays 1230. Seconds may be
// present but are dropped, and a missing minute counts as zero, so "9" gives 900.
TEST(DueTime, ReadsTheTimeTextsOfTheScheduleFile) {
    struct Row {
        const char* text;
        int due;
    } rows[] = {
        {"05:30 PM", 1730}, {" 09:15 AM    ", 915}, {"05:30 PM    ", 1730}, {"12:05 AM", 5},
        {"12:30 PM", 1230}, {"12 AM", 0},           {"17:30", 1730},        {"0:00", 0},
        {"23:59", 2359},    {"5:30:45 PM", 1730},   {"5:30 pm", 1730},      {"5:30Pm", 1730},
        {"PM 5:30", 1730},  {"am 11:59", 1159},     {"5 PM", 1700},         {"9", 900},
        {" 7 : 05 ", 705},  {"23:59:59", 2359},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(DueTime(row.text), row.due);
    }
}

// With AM or PM the hour must be 1 to 12, which rules out both 13:00 PM and 0:30 AM.
TEST(DueTime, RejectsWhatIsNotATimeOfDay) {
    for (const char* text : {"", "   ", "9.15", "13:00 PM", "0:30 AM", "24:00", "12:60", "5:30:60", "5:", "5:30:",
                             ":30", "AM", "5:30 XM", "5:30 PMX", "AM 5:30 PM", "-5:30", "5:30,", "5,30"}) {
        SCOPED_TRACE(text);
        try {
            (void)DueTime(text);
            ADD_FAILURE() << "accepted";
        } catch (const ConvertError& error) {
            EXPECT_EQ(std::string(error.what()), "'" + std::string(text) + "' is not a valid time");
        }
    }
}

TEST(TimeFormats, FollowTheTwelveHourPatterns) {
    struct Row {
        LocalTime time;
        const char* editorText;
        const char* clockLabel;
        const char* noteLabel;
    } rows[] = {
        {at(0, 0), "12:00 AM", "12:00a", "12:00 am"},   {at(0, 5), "12:05 AM", "12:05a", "12:05 am"},
        {at(9, 5), "09:05 AM", "9:05a", "9:05 am"},     {at(11, 59), "11:59 AM", "11:59a", "11:59 am"},
        {at(12, 0), "12:00 PM", "12:00p", "12:00 pm"},  {at(17, 30), "05:30 PM", "5:30p", "5:30 pm"},
        {at(23, 59), "11:59 PM", "11:59p", "11:59 pm"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.editorText);
        EXPECT_EQ(formatHourMinute12(row.time.hour, row.time.minute), row.editorText);
        EXPECT_EQ(formatClockLabel(row.time), row.clockLabel);
        EXPECT_EQ(formatNoteLabel(row.time), row.noteLabel);
        // Round trip: 17:30 is written as 05:30 PM and must be read as 1730.
        EXPECT_EQ(DueTime(row.editorText), row.time.hhmm());
    }
}

// Each part has two digits, so 2000 ends in 00 and 2009 in 09.
TEST(TimeFormats, DateTokenIsMonthDayTwoDigitYear) {
    struct Row {
        LocalTime time;
        const char* token;
    } rows[] = {
        {{1998, 3, 15, 9, 0, 0}, "03-15-98"},
        {{2000, 12, 1, 0, 0, 0}, "12-01-00"},
        {{2009, 1, 31, 23, 59, 59}, "01-31-09"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.token);
        EXPECT_EQ(formatDateToken(row.time), row.token);
    }
}
