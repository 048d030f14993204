/*
 * Checks the text side of editing events: BuildEventLine joins the fields into one comma-separated
 * line, and readEventView takes such a line apart again, so the two must agree on the layout.
 * Repeats stand in the line as minutes, and repeatMinutes, showRepeat and chooseRepeatUnit convert
 * between that and a view in hours or minutes. chooseNoteName asks a callback whether a name is
 * taken, so its search runs here without a file. The tests share no state.
 */
#include "EventEditing.h"

#include <gtest/gtest.h>

#include <set>

using namespace zeptora;

// The time is written on a 12-hour clock, padded with four blanks; AM times get a leading blank
// and PM times none, so midnight counts as AM and noon as PM. A note goes in square brackets
// straight after the parameters, stripped of its folder: "sub/6192359.txt" ends up as
// "[6192359.txt]". In the last row 17 characters come before the parameters, so 238 of the 300
// remain.
TEST(BuildEventLine, LaysOutTheFields) {
    const std::string longParams(300, 'p');
    struct Row {
        const char* name;
        EventFields fields;
        std::string line;
    } rows[] = {
        {"morning with a leading blank", {8, 30, "C:\\APP.EXE", 120, "-x", ""}, " 08:30 AM    ,C:\\APP.EXE,120,-x"},
        {"evening with a note",
         {20, 30, "C:\\APP.EXE", 120, "-x", "6192030.txt"},
         "08:30 PM    ,C:\\APP.EXE,120,-x[6192030.txt]"},
        {"just past midnight", {0, 5, "", 0, "", ""}, " 12:05 AM    ,,0,"},
        {"noon", {12, 0, "", 0, "", ""}, "12:00 PM    ,,0,"},
        {"a note and no program", {9, 0, "", 0, "", "6190900.txt"}, " 09:00 AM    ,,0,[6190900.txt]"},
        {"mail with commas in the recipients",
         {9, 0, MailProgram, 0, "a@b.c,d@e.f", "6190900.txt"},
         " 09:00 AM    ,ZPTMAIL.EXE,0,a@b.c,d@e.f[6190900.txt]"},
        {"only the note's file name", {23, 59, "x", 1440, "", "sub/6192359.txt"}, "11:59 PM    ,x,1440,[6192359.txt]"},
        {"cut to 255 characters", {13, 0, "x", 0, longParams, ""}, ("01:00 PM    ,x,0," + longParams).substr(0, 255)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(BuildEventLine(row.fields), row.line);
    }
}

// The limit of 255 counts UTF-8 characters, not bytes, so a line may be longer than 255 bytes:
// here it has 17 + 476 = 493.
TEST(BuildEventLine, CutsWithoutSplittingACharacter) {
    std::string params;
    for (int i = 0; i < 250; ++i)
        params += "\xc3\xa9"; // é
    const std::string line = BuildEventLine({7, 0, "", 0, params, ""});
    // 17 characters before the parameters, then 238 two-byte characters.
    EXPECT_EQ(line.size(), 17u + 238u * 2u);
    // A cut in the middle of a character would leave a lone lead byte at the end. The size above
    // is what tells a count of characters from a count of bytes.
    EXPECT_EQ(line.substr(line.size() - 2), "\xc3\xa9");
}

// The repeat field of EventFields is in minutes, so a value entered in hours has to go through
// repeatMinutes first: 2 hours become 120, while 90 minutes pass unchanged.
TEST(BuildEventLine, RepeatInHoursIsWrittenInMinutes) {
    EXPECT_EQ(BuildEventLine({8, 30, "a", repeatMinutes(2, true), "", ""}), " 08:30 AM    ,a,120,");
    EXPECT_EQ(BuildEventLine({8, 30, "a", repeatMinutes(24, true), "", ""}), " 08:30 AM    ,a,1440,");
    EXPECT_EQ(BuildEventLine({8, 30, "a", repeatMinutes(90, false), "", ""}), " 08:30 AM    ,a,90,");
}

// A view holds the hours flag, then 24 or 1440 depending on the unit, then the value. Only whole
// hours above 60 minutes switch to hours, so 60 and 61 stay in minutes. Out-of-range values are
// pulled in: 1500 minutes would be 25 hours and shows as 24, and -5 shows as 0.
TEST(Repeat, ShowsWholeHoursAboveAnHourInHours) {
    struct Row {
        int minutes;
        RepeatView view;
    } rows[] = {
        {120, {true, 24, 2}},    {90, {false, 1440, 90}}, {60, {false, 1440, 60}},
        {0, {false, 1440, 0}},   {1500, {true, 24, 24}},  {1440, {true, 24, 24}},
        {61, {false, 1440, 61}}, {-5, {false, 1440, 0}},  {30, {false, 1440, 30}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.minutes);
        EXPECT_EQ(showRepeat(row.minutes), row.view);
    }
}

// Going to hours divides by 60 and drops the remainder, so 90 gives 1 and 30 gives 0, but 24 is
// kept because it already fits the range of hours. Going to minutes never multiplies: 2 stays 2.
TEST(Repeat, ChoosingAUnitKeepsOrDividesTheValue) {
    struct Row {
        int value;
        bool hours;
        RepeatView view;
    } rows[] = {
        {30, true, {true, 24, 0}},          {90, true, {true, 24, 1}},    {1440, true, {true, 24, 24}},
        {24, true, {true, 24, 24}},         {2, false, {false, 1440, 2}}, {0, false, {false, 1440, 0}},
        {1440, false, {false, 1440, 1440}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.value) + (row.hours ? " to hours" : " to minutes"));
        EXPECT_EQ(chooseRepeatUnit(row.value, row.hours), row.view);
    }
}

// The name is the first three digits of month and day written without padding, then the time as
// four digits: 19 June at 08:30 gives 619 and 0830. When a name is taken the number goes up by
// one, not the date, so 619 becomes 620. With a two-digit month the cut can hide the step, which
// is why one taken name may cost several tries.
TEST(NoteName, TakesTheDateDigitsAndCountsOnWhileTaken) {
    struct Row {
        const char* name;
        int month, day, hour, minute;
        std::set<std::string> taken;
        std::string chosen;
        int tests; // how many names were tried
    } rows[] = {
        {"19 June", 6, 19, 8, 30, {}, "6190830.txt", 1},
        {"19 June, second note", 6, 19, 8, 30, {"6190830.txt"}, "6200830.txt", 2},
        {"25 December", 12, 25, 17, 5, {}, "1221705.txt", 1},
        // 1225 to 1229 all begin with 122: five tries of the taken name, then 1230 gives 123.
        {"25 December, second note", 12, 25, 17, 5, {"1221705.txt"}, "1231705.txt", 6},
        {"5 January", 1, 5, 0, 0, {}, "150000.txt", 1},
        {"1 December", 12, 1, 23, 59, {}, "1212359.txt", 1},
        {"another time is another name", 6, 19, 8, 31, {"6190830.txt"}, "6190831.txt", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LocalTime today;
        today.month = row.month;
        today.day = row.day;
        int tests = 0;
        const std::optional<std::string> name =
            chooseNoteName(today, row.hour, row.minute, [&](const std::string& candidate) {
                // Each call is one candidate tried, so the count also shows that the search stops
                // at the first free name and doesn't skip repeated ones.
                ++tests;
                return row.taken.count(candidate) > 0;
            });
        EXPECT_EQ(name, row.chosen);
        EXPECT_EQ(tests, row.tests);
    }
}

// The search has to be bounded: with a callback that calls every name taken, it must end with
// nullopt instead of looping on.
TEST(NoteName, GivesUpWhenEveryNameIsTaken) {
    LocalTime today;
    today.month = 6;
    today.day = 19;
    EXPECT_EQ(chooseNoteName(today, 8, 30, [](const std::string&) { return true; }), std::nullopt);
}

// Due times are numbers of the form hhmm on a 24-hour clock, so 08:30 PM reads as 2030 and 12:15
// AM as 15. A note is split off only when the parameters end in a bracketed .txt name; "A[B]"
// stays whole. The repeat goes through the same limits as showRepeat, so 1500 gives 24 hours, and
// an empty repeat field reads as 0.
TEST(ReadEventView, SplitsALineIntoTheFields) {
    struct Row {
        const char* line;
        int dueTime;
        std::string program;
        RepeatView repeat;
        std::string params;
        std::string noteName;
        bool email;
    } rows[] = {
        {" 08:30 AM    ,C:\\APP.EXE,120,-x", 830, "C:\\APP.EXE", {true, 24, 2}, "-x", "", false},
        {"08:30 PM    ,,0,A[B.txt]", 2030, "", {false, 1440, 0}, "A", "B.txt", false},
        {"08:30 PM    ,,0,A[B]", 2030, "", {false, 1440, 0}, "A[B]", "", false},
        {"08:30 PM    ,,0,a.txt]b[c.txt]", 2030, "", {false, 1440, 0}, "a.txt]b", "c.txt", false},
        {"08:30 PM    ,,0,--log=[out.txt] -v", 2030, "", {false, 1440, 0}, "--log=[out.txt] -v", "", false},
        {" 09:00 AM    ,ZPTMAIL.EXE,0,a@b.c,d@e.f[6190900.txt]",
         900,
         "ZPTMAIL.EXE",
         {false, 1440, 0},
         "a@b.c,d@e.f",
         "6190900.txt",
         true},
        {" 09:00 AM    ,zptmail.exe,90,x", 900, "zptmail.exe", {false, 1440, 90}, "x", "", false},
        {"17:30,calc.exe,,", 1730, "calc.exe", {false, 1440, 0}, "", "", false},
        {"12:15 AM,a,1500,", 15, "a", {true, 24, 24}, "", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const EventView view = readEventView(row.line);
        EXPECT_EQ(view.error, std::nullopt);
        EXPECT_EQ(view.dueTime, row.dueTime);
        EXPECT_EQ(view.program, row.program);
        EXPECT_EQ(view.repeat, row.repeat);
        EXPECT_EQ(view.params, row.params);
        EXPECT_EQ(view.noteName, row.noteName);
        EXPECT_EQ(view.email, row.email);
    }
}

// Fields are converted from left to right, and the first failure ends the work: those already read
// keep their values, the later ones stay unset.
TEST(ReadEventView, StopsAtTheFieldThatDoesNotConvert) {
    const EventView badTime = readEventView("abc,x,0,");
    EXPECT_EQ(badTime.error, "'abc' is not a valid time");
    EXPECT_FALSE(badTime.dueTime);
    EXPECT_FALSE(badTime.program);

    // Without a comma there is no time field at all, so the message quotes an empty text and not
    // "08:30 PM".
    const EventView noComma = readEventView("08:30 PM");
    EXPECT_EQ(noComma.error, "'' is not a valid time");

    const EventView badRepeat = readEventView(" 08:30 AM    ,prog,x1,");
    EXPECT_EQ(badRepeat.error, "'x1' is not a valid integer value");
    EXPECT_EQ(badRepeat.dueTime, 830);
    EXPECT_EQ(badRepeat.program, "prog");
    EXPECT_FALSE(badRepeat.repeat);
}

// Either one is enough, as an event may do no more than show its note.
TEST(AddsAnEvent, NeedsAProgramOrANote) {
    EXPECT_FALSE(addsAnEvent("", ""));
    EXPECT_TRUE(addsAnEvent("x", ""));
    EXPECT_TRUE(addsAnEvent("", "note"));
}
