/*
 * Runs the clock functions on small event tables at chosen clock readings and compares the
 * countdown, the due times and the sounds with worked-out results. Simple functions are called
 * once per row on a new table. For the tick, a row holds one table and a series of clock readings;
 * the table keeps what has fired and where each series stands, so the expected sounds of a tick
 * depend on the ticks before it. A fake clock supplies the time and a recording desktop turns each
 * sound into a line of text. Due times are hhmm numbers, while repeats are plain minutes.
 */
#include "Clockwork.h"

#include "FakeClock.h"
#include "FakeDesktop.h"
#include "TableSlots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace zeptora;
using coretest::at;
using coretest::RecordingDesktop;
using testsupport::Slot;
using testsupport::tableWith;

namespace {

// An event at 17:30 in slot 1 that fires once.
const Slot halfPastFive = {1, "05:30 PM    ,x,0,", 1730, 0};

} // namespace

// The next event is the one with the smallest due time at or after the current minute of today.
// Seconds don't count: 17:30 seen from 09:00:59 is still 8 hours 30 minutes away. Once the last
// event of the day has passed nothing is pending until midnight, even if a slot holds an earlier
// time for the morning.
TEST(NextTime, ChoosesTheNextEventAndBuildsTheCountdownTexts) {
    struct Row {
        const char* name;
        // The order in this list has no bearing on the choice; the slot number does. In the tie
        // row slots 5, 3 and 4 are due at 08:00 and slot 3 wins, though 5 is listed first. A
        // negative repeat marks an inactive slot.
        std::vector<Slot> slots;
        LocalTime now;
        std::optional<int> current; // none while no event is pending
        // 24 stands for no pending event. It can't be mistaken for a real distance, because an
        // event still to come today is at most 23 hours and 59 minutes away.
        int hoursLeft;
        int minsLeft;
        // Without full hours the text starts with a blank where the hours would be, and at zero
        // minutes it becomes "Running...".
        const char* timeLbl;
        // The hint has no text of its own for an event that is due: it shows " 0min" while the
        // label says "Running...".
        const char* hint;
        // A 12-hour clock with a or p for the half of the day: 00:00 reads 12:00a and 12:00 reads
        // 12:00p.
        const char* nowLbl;
    } rows[] = {
        {"hours and minutes", {halfPastFive}, at(15, 40), 1, 1, 50, "1hr 50min...", "Zeptora: 1hr 50min", "3:40p"},
        {"plural hours", {halfPastFive}, at(9, 0, 59), 1, 8, 30, "8hrs 30min...", "Zeptora: 8hrs 30min", "9:00a"},
        {"minutes only keep a leading blank",
         {halfPastFive},
         at(17, 5),
         1,
         0,
         25,
         " 25min...",
         "Zeptora:  25min",
         "5:05p"},
        {"59 minutes ahead", {halfPastFive}, at(16, 31), 1, 0, 59, " 59min...", "Zeptora:  59min", "4:31p"},
        {"one hour ahead", {halfPastFive}, at(16, 30), 1, 1, 0, "1hr 0min...", "Zeptora: 1hr 0min", "4:30p"},
        {"due now", {halfPastFive}, at(17, 30, 45), 1, 0, 0, "Running...", "Zeptora:  0min", "5:30p"},
        {"passed: no events", {halfPastFive}, at(17, 31), std::nullopt, 24, 0, "No events...", "No events...", "5:31p"},
        {"an empty table", {}, at(12, 0), std::nullopt, 24, 0, "No events...", "No events...", "12:00p"},
        {"a tie goes to the lowest slot",
         {{2, "x", 900, 0}, {5, "y", 800, 0}, {3, "z", 800, 30}, {4, "w", 800, 0}},
         at(7, 0),
         3,
         1,
         0,
         "1hr 0min...",
         "Zeptora: 1hr 0min",
         "7:00a"},
        {"the soonest wins whatever its slot",
         {{1, "x", 2300, 0}, {24, "y", 1200, 0}},
         at(11, 15),
         24,
         0,
         45,
         " 45min...",
         "Zeptora:  45min",
         "11:15a"},
        {"retired, unreadable and inactive slots are passed over",
         {{1, "x", 1000, 0, SlotState::Retired},
          {2, "y", 1001, -7},
          {4, "w", 1001, 0, SlotState::Unreadable},
          {3, "z", 1002, 0}},
         at(10, 0),
         3,
         0,
         2,
         " 2min...",
         "Zeptora:  2min",
         "10:00a"},
        {"earlier events are not looked at past midnight",
         {{1, "x", 800, 0}, {2, "y", 2300, 0, SlotState::Retired}},
         at(23, 10),
         std::nullopt,
         24,
         0,
         "No events...",
         "No events...",
         "11:10p"},
        {"at midnight the morning comes back",
         {{2, "y", 2300, 0, SlotState::Retired}, {3, "x", 800, 0}},
         at(0, 0),
         3,
         8,
         0,
         "8hrs 0min...",
         "Zeptora: 8hrs 0min",
         "12:00a"},
        {"a repeat wrapped past midnight waits",
         {{1, "x", 30, 60}},
         at(23, 31),
         std::nullopt,
         24,
         0,
         "No events...",
         "No events...",
         "11:31p"},
        {"23 hours ahead",
         {{1, "x", 2359, 0}},
         at(0, 0),
         1,
         23,
         59,
         "23hrs 59min...",
         "Zeptora: 23hrs 59min",
         "12:00a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EventTable table = tableWith(row.slots);
        // A leftover choice that no row expects. The rows without a pending event pass only if
        // NextTime clears it, and the others only if NextTime sets the slot itself.
        table.CurrentEvent = 7;
        Countdown countdown;
        NextTime(table, row.now, countdown);
        EXPECT_EQ(table.CurrentEvent, row.current);
        EXPECT_EQ(countdown.HoursLeft, row.hoursLeft);
        // The minutes have a meaning only beside a real number of hours, so they are not compared
        // when the hours are 24.
        if (row.hoursLeft < 24) {
            EXPECT_EQ(countdown.MinsLeft, row.minsLeft);
        }
        // This is the minute within the hour, 40 for 15:40, and not a running count of minutes.
        EXPECT_EQ(countdown.NowMinute, row.now.minute);
        EXPECT_EQ(countdown.TimeLbl, row.timeLbl);
        EXPECT_EQ(countdown.Hint, row.hint);
        EXPECT_EQ(countdown.NowLbl, row.nowLbl);
        // due() has to agree with the label: true at zero hours and zero minutes, false with 24
        // hours and 0 minutes, where nothing is pending.
        EXPECT_EQ(countdown.due(), std::string(row.timeLbl) == "Running...");
    }
}

TEST(NextTime, ATableWithoutEventsChoosesNothingWhateverItsSlotsHold) {
    EventTable table = tableWith({halfPastFive});
    // Slot 1 still holds the 17:30 event, which at 17:00 would be 30 minutes away. The count of
    // zero has to win over what the slots contain.
    table.EventCount = 0;
    Countdown countdown;
    NextTime(table, at(17, 0), countdown);
    EXPECT_EQ(countdown.Hint, "No events...");
    EXPECT_EQ(countdown.HoursLeft, 24);
}

// The move is done in minutes of the day and turned back into hhmm: 1745 plus 30 is 1065 + 30 =
// 1095 minutes, so 1815. Past midnight a day is taken off: 2330 plus 60 is 1470 - 1440 = 30
// minutes, so 30. A repeat of zero or less leaves the time alone, and one over 1440 moves it by
// exactly a day, back to the same hhmm.
TEST(RerunTime, MovesTheDueTimeOnByTheRepeat) {
    struct Row {
        int time;
        int repeat;
        int moved;
    } rows[] = {
        {1730, 0, 1730},
        {1730, -1, 1730},
        {1730, -30, 1730},
        {1730, 30, 1800},
        {1745, 30, 1815},
        {1730, 90, 1900},
        {1759, 61, 1900},
        {2330, 60, 30},
        {2359, 1, 0},
        {2300, 75, 15},
        {1730, 1440, 1730},
        {0, 1439, 2359},
        // A repeat over a day, found only in a hand-edited file, repeats once a day.
        {1730, 1441, 1730},
        {1730, 3000, 1730},
        {2359, 4381, 2359},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.time) + " + " + std::to_string(row.repeat));
        EventTable table = tableWith({{3, "x", row.time, row.repeat}});
        // RerunTime takes no slot number; it moves the slot that CurrentEvent names, so this must
        // be set first.
        table.CurrentEvent = 3;
        RerunTime(table);
        EXPECT_EQ(table.EventTimes[3], row.moved);
        // The cap of one day applies to the move alone. A repeat of 3000 stays 3000 in the table.
        EXPECT_EQ(table.EventRepeats[3], row.repeat);
    }
}

TEST(RerunTime, AlwaysLeavesAValidDueTime) {
    for (int time : {0, 59, 1200, 2359}) {
        // Three days of repeats go well past the cap of 1440, so both the plain range and the
        // capped one are run through for each starting time.
        for (int repeat = 1; repeat <= 3 * 1440; ++repeat) {
            EventTable table = tableWith({{1, "x", time, repeat}});
            table.CurrentEvent = 1;
            RerunTime(table);
            const int moved = table.EventTimes[1];
            // An hhmm number can be in range and still be no time of day: 2359 plus 1 must give 0,
            // not 2360 or 2400. The assertion ends the test at the first bad pair, which keeps
            // thousands of like failures out of the output.
            ASSERT_TRUE(moved >= 0 && moved / 100 < 24 && moved % 100 < 60)
                << time << " + " << repeat << " = " << moved;
            // Both sides are compared as minutes of the day, so a wrap past midnight counts as
            // equal. For 1200 and a repeat of 1500 the right side is (720 + 1440) % 1440 = 720,
            // which is 1200 again.
            ASSERT_EQ((moved / 100 * 60 + moved % 100) % 1440,
                      (time / 100 * 60 + time % 100 + std::min(repeat, 1440)) % 1440);
        }
    }
}

// One tick of a sequence: the clock, and what the tick should do.
struct Tick {
    LocalTime now;
    // ShortInterval asks for another tick soon, within the same round of firings; MinuteInterval
    // means that nothing more is to be done until the next minute.
    int interval;
    // What this one tick did, in order: "beep" or "wave" with the sound file, which is the second
    // field of the slot's text. Empty means the tick must stay silent.
    std::vector<std::string> log;
};

// A table and the ticks run on it, one after the other.
struct TickRow {
    const char* name;
    std::vector<Slot> slots;
    bool chimeOn;
    // The ticks share the row's table, so their order matters: taking one out or moving it changes
    // what the later ones should do.
    std::vector<Tick> ticks;
};

// Table, countdown, clock and recorder are made new for each row but kept through its ticks. A new
// table per tick would forget which events have fired and where a series has moved to.
// ContinueSeries is not called here, so each slot starts from exactly the time its row gives.
void expectTicks(const std::vector<TickRow>& rows) {
    for (const TickRow& row : rows) {
        SCOPED_TRACE(row.name);
        EventTable table = tableWith(row.slots);
        table.ChimeOn = row.chimeOn;
        ParsedEvent event;
        Countdown countdown;
        testsupport::FakeClock clock;
        RecordingDesktop recorder;
        Desktop desktop = recorder.desktop();
        for (const Tick& tick : row.ticks) {
            // The day belongs in the trace because several rows reach the same time of day on two
            // dates.
            SCOPED_TRACE(formatClockLabel(tick.now) + ":" + std::to_string(tick.now.second) + " day " +
                         std::to_string(tick.now.day));
            clock.m_now = tick.now;
            // Without clearing, the sounds of the earlier ticks would still be in the log and the
            // comparison would no longer be about this tick.
            recorder.m_log.clear();
            const TickResult result = DoTime(table, event, countdown, clock, desktop, [] {});
            EXPECT_EQ(result.interval, tick.interval);
            EXPECT_EQ(recorder.m_log, tick.log);
            EXPECT_TRUE(result.errors.empty());
        }
    }
}

// For rows that cross midnight or set the clock back by a day, where the time of day alone would
// not tell the ticks apart.
LocalTime onDay(int day, int hour, int minute, int second) {
    return {1998, 3, day, hour, minute, second};
}

// A single event in slot 1 needs no extra tick after it fires, but the same event in slot 2 does,
// since the current event then moves. The extra tick is harmless when nothing is left: it fires
// nothing and returns to MinuteInterval.
TEST(DoTime, FiresWhatIsDueAndAsksForTheExtraTickOnlyWhenTheCurrentEventMoved) {
    // The daily row shows why the due time alone can't tell what has fired: 1730 plus 1440 minutes
    // is 1730 again, yet the extra ticks at 17:30:12 and 17:30:14 must not repeat it. The chime
    // comes before the events of its minute and once per full hour, so the ticks at 10:00:07 and
    // 10:00:09 leave it out.
    expectTicks({
        {"nothing due", {{1, "x,one.wav,0,", 1730, 0}}, false, {{at(17, 29, 59), MinuteInterval, {}}}},
        {"the only event, in slot 1, fires once, not the next day",
         {{1, "x,one.wav,0,", 1730, 0}},
         false,
         {{at(17, 30, 2), MinuteInterval, {"wave one.wav"}},
          {at(17, 31, 2), MinuteInterval, {}},
          {{1998, 3, 16, 17, 30, 2}, MinuteInterval, {}}}},
        {"the only event, in slot 2: the current event moves back to 1",
         {{1, "x,one.wav,0,", 1200, 0, SlotState::Retired}, {2, "x,two.wav,0,", 1730, 0}},
         false,
         {{at(17, 30, 2), ShortInterval, {"wave two.wav"}}, {at(17, 30, 4), MinuteInterval, {}}}},
        {"two at the same time: the lower slot first, the other at the extra tick",
         {{1, "x,one.wav,0,", 1730, 0}, {2, "x,two.wav,0,", 1730, 0}, {3, "x,three.wav,0,", 1800, 0}},
         false,
         {{at(17, 30, 10), ShortInterval, {"wave one.wav"}},
          {at(17, 30, 12), ShortInterval, {"wave two.wav"}},
          {at(17, 30, 14), MinuteInterval, {}},
          {at(17, 31, 14), MinuteInterval, {}}}},
        {"a daily repeat in the lower slot and its twin both fire, the repeat again the next day",
         {{1, "x,one.wav,1440,", 1730, 1440}, {2, "x,two.wav,0,", 1730, 0}},
         false,
         {{at(17, 30, 10), ShortInterval, {"wave one.wav"}},
          {at(17, 30, 12), ShortInterval, {"wave two.wav"}},
          {at(17, 30, 14), MinuteInterval, {}},
          {at(17, 31, 14), MinuteInterval, {}},
          {{1998, 3, 16, 17, 30, 14}, MinuteInterval, {"wave one.wav"}}}},
        {"a repeat over a day repeats once a day",
         {{1, "x,one.wav,1441,", 1000, 1441}},
         false,
         {{at(10, 0, 5), MinuteInterval, {"wave one.wav"}},
          {at(10, 1, 5), MinuteInterval, {}},
          {{1998, 3, 16, 10, 0, 5}, MinuteInterval, {"wave one.wav"}},
          {{1998, 3, 16, 10, 1, 5}, MinuteInterval, {}}}},
        {"a repeat wrapped past midnight fires after midnight",
         {{1, "x,one.wav,60,", 2330, 60}},
         false,
         {{at(23, 30, 0), MinuteInterval, {"wave one.wav"}},
          {at(23, 31, 0), MinuteInterval, {}},
          {{1998, 3, 16, 0, 30, 0}, MinuteInterval, {"wave one.wav"}},
          {{1998, 3, 16, 1, 30, 0}, MinuteInterval, {"wave one.wav"}}}},
        {"a minute without a tick is made up at the next tick, once",
         {{1, "x,one.wav,0,", 1730, 0}},
         false,
         {{at(17, 29, 30), MinuteInterval, {}},
          {at(17, 31, 30), MinuteInterval, {"wave one.wav"}},
          {at(17, 32, 30), MinuteInterval, {}},
          {{1998, 3, 16, 17, 30, 30}, MinuteInterval, {}}}},
        {"the chime sounds at every full hour, pending or not",
         {},
         true,
         {{at(10, 0, 30), MinuteInterval, {"beep", "wave Zeptora.wav"}},
          {at(10, 1, 30), MinuteInterval, {}},
          {at(0, 0, 0), MinuteInterval, {"beep", "wave Zeptora.wav"}}}},
        {"no chime when it is off", {}, false, {{at(10, 0, 30), MinuteInterval, {}}}},
        {"the extra ticks at the full hour do not chime again",
         {{1, "x,one.wav,0,", 1000, 0}, {2, "x,two.wav,0,", 1000, 0}, {3, "x,three.wav,0,", 1000, 0}},
         true,
         {{at(10, 0, 5), ShortInterval, {"beep", "wave Zeptora.wav", "wave one.wav"}},
          {at(10, 0, 7), ShortInterval, {"wave two.wav"}},
          {at(10, 0, 9), ShortInterval, {"wave three.wav"}},
          {at(10, 0, 11), MinuteInterval, {}},
          {at(11, 0, 11), MinuteInterval, {"beep", "wave Zeptora.wav"}}}},
    });
}

// Ticks two seconds apart can leave the minute they began in: after 08:59:59 comes 09:00:01. The
// second 08:59 event is then a minute old, but it must still fire, and before the one due at
// 09:00.
TEST(DoTime, EveryEventDueInAMinuteFiresInSlotOrderEvenWhenTheExtraTickLandsInTheNext) {
    // In the midnight row the second event, due at 2359, is fired by a tick at 00:00:01. Compared
    // by time of day alone it would seem to lie almost a day ahead, so the date has to count as
    // well.
    expectTicks({
        {"two at 8:59 with the tick late in the minute, then 9:00",
         {{1, "a,a.wav,0,", 859, 0}, {2, "b,b.wav,0,", 859, 0}, {3, "c,c.wav,0,", 900, 0}},
         false,
         {{at(8, 59, 59), ShortInterval, {"wave a.wav"}},
          {at(9, 0, 1), ShortInterval, {"wave b.wav"}},
          {at(9, 0, 3), ShortInterval, {"wave c.wav"}},
          {at(9, 0, 5), MinuteInterval, {}},
          {at(9, 0, 59), MinuteInterval, {}}}},
        {"two every minute from 9:00, the tick at second 59: each fires for every minute",
         {{1, "a,a.wav,1,", 900, 1}, {2, "b,b.wav,1,", 900, 1}},
         false,
         {{at(9, 0, 59), ShortInterval, {"wave a.wav"}},
          {at(9, 1, 1), ShortInterval, {"wave b.wav"}}, // b's 9:00
          {at(9, 1, 3), ShortInterval, {"wave a.wav"}}, // a's 9:01
          {at(9, 1, 5), ShortInterval, {"wave b.wav"}}, // b's 9:01
          {at(9, 1, 7), MinuteInterval, {}},
          {at(9, 1, 59), MinuteInterval, {}},
          {at(9, 2, 59), ShortInterval, {"wave a.wav"}},
          {at(9, 3, 1), ShortInterval, {"wave b.wav"}}}},
        {"two at 23:59: the extra tick after midnight fires the second",
         {{1, "a,a.wav,0,", 2359, 0}, {2, "b,b.wav,0,", 2359, 0}, {3, "c,c.wav,0,", 800, 0}},
         false,
         {{at(23, 59, 59), ShortInterval, {"wave a.wav"}},
          {onDay(16, 0, 0, 1), ShortInterval, {"wave b.wav"}},
          {onDay(16, 0, 0, 3), MinuteInterval, {}},
          {onDay(16, 8, 0, 3), ShortInterval, {"wave c.wav"}}}},
    });
}

// After a jump forward one tick fires all that was missed, sorted by due time and not by slot. A
// series fires once however many of its times were skipped, and then goes on from its first time
// after now.
TEST(DoTime, AfterTheClockJumpsEachMissedEventFiresOnceAndNothingFiresTwice) {
    // In the first row the clock goes from 01:59 to 03:00. The five-minute series was next due at
    // 02:00, so it comes first, then 02:10, 02:30 and 03:00; its next time is 03:05, not 02:05. In
    // the last row the clock goes from 02:59 back to 02:00, five minutes after the series fired at
    // 02:55, so it fires there instead of waiting for 03:00 to come round.
    expectTicks({
        {"forward (a sleep, daylight saving): the missed ones in time order, repeats move past now",
         {{1, "f,five.wav,5,", 155, 5},
          {2, "d,daily.wav,1440,", 230, 1440},
          {3, "o,once.wav,0,", 210, 0},
          {4, "n,now.wav,0,", 300, 0}},
         false,
         {{at(1, 55, 30), MinuteInterval, {"wave five.wav"}},
          {at(1, 59, 30), MinuteInterval, {}},
          {at(3, 0, 30), ShortInterval, {"wave five.wav", "wave once.wav", "wave daily.wav", "wave now.wav"}},
          {at(3, 0, 32), MinuteInterval, {}},
          {at(3, 1, 32), MinuteInterval, {}},
          {at(3, 5, 32), MinuteInterval, {"wave five.wav"}},
          {at(3, 6, 32), MinuteInterval, {}}}},
        {"a wake exactly on a series' next minute fires it once, then the series goes on",
         {{1, "q,quarter.wav,15,", 1000, 15}},
         false,
         {{at(9, 59, 30), MinuteInterval, {}},
          {at(10, 15, 30), MinuteInterval, {"wave quarter.wav"}},
          {at(10, 16, 30), MinuteInterval, {}},
          {at(10, 30, 30), MinuteInterval, {"wave quarter.wav"}}}},
        {"forward over midnight: yesterday's evening event fires once",
         {{1, "e,evening.wav,0,", 2300, 0}, {2, "h,hourly.wav,60,", 2230, 60}},
         false,
         {{at(22, 0, 10), MinuteInterval, {}},
          {onDay(16, 7, 0, 10), MinuteInterval, {"wave hourly.wav", "wave evening.wav"}},
          {onDay(16, 7, 30, 10), MinuteInterval, {"wave hourly.wav"}},
          {onDay(16, 8, 30, 10), MinuteInterval, {"wave hourly.wav"}}}},
        {"back (daylight saving ends): what fired does not fire again, the repeat goes on",
         {{1, "d,daily.wav,1440,", 230, 1440}, {2, "f,five.wav,5,", 255, 5}, {3, "o,once.wav,0,", 240, 0}},
         false,
         {{at(2, 30, 10), ShortInterval, {"wave daily.wav"}},
          {at(2, 40, 10), ShortInterval, {"wave once.wav"}},
          {at(2, 55, 10), MinuteInterval, {"wave five.wav"}},
          {at(2, 59, 10), MinuteInterval, {}},
          {at(2, 0, 10), MinuteInterval, {"wave five.wav"}},
          {at(2, 30, 10), MinuteInterval, {"wave five.wav"}},
          {at(2, 40, 10), MinuteInterval, {"wave five.wav"}},
          {at(3, 0, 10), MinuteInterval, {"wave five.wav"}},
          {onDay(16, 2, 30, 10), ShortInterval, {"wave five.wav", "wave daily.wav"}}}},
    });
}

// A due time kept as it was would silence a series while the clock catches up: after 02:45 summer
// time, the next quarter at 03:00 is 75 real minutes away once the clock has gone back an hour.
TEST(DoTime, WhenTheClockGoesBackASeriesGoesOnAtItsRepeatOfRealTimeAndNothingFiresTwice) {
    // A series also keeps to its own minutes. In the row set back from 10:05 to 09:50, taking the
    // jump as one minute of real time, 15 minutes after the firing would be 09:59; it fires at
    // 10:00 instead, a minute late but on its quarter. The daily event that fired on the 16th
    // stays silent at 10:00 on the 15th and fires when the 16th comes again.
    expectTicks({
        {"summer time ends: a quarter-hourly series goes on through the hour that comes twice",
         {{1, " 02:00 AM    ,q.wav,15,", 245, 15}, {2, " 02:50 AM    ,once.wav,0,", 250, 0}},
         false,
         {{at(2, 45, 1), ShortInterval, {"wave q.wav"}},
          {at(2, 45, 3), MinuteInterval, {}},
          {at(2, 50, 1), ShortInterval, {"wave once.wav"}},
          {at(2, 50, 3), MinuteInterval, {}},
          {at(2, 59, 3), MinuteInterval, {}},
          {at(2, 0, 3), MinuteInterval, {"wave q.wav"}}, // 15 minutes after 02:45 summer time
          {at(2, 15, 3), MinuteInterval, {"wave q.wav"}},
          {at(2, 30, 3), MinuteInterval, {"wave q.wav"}},
          {at(2, 45, 3), MinuteInterval, {"wave q.wav"}},
          {at(2, 50, 3), MinuteInterval, {}}, // a one-time event whose time comes twice fires once
          {at(3, 0, 3), MinuteInterval, {"wave q.wav"}}}},
        {"the clock set back a day: the series goes on from its next time, the daily event a day after it fired",
         {{1, "q,q.wav,15,", 1000, 15}, {2, "d,d.wav,1440,", 1000, 1440}},
         false,
         {{onDay(16, 10, 0, 1), ShortInterval, {"wave q.wav"}},
          {onDay(16, 10, 0, 3), ShortInterval, {"wave d.wav"}},
          {onDay(16, 10, 0, 5), MinuteInterval, {}},
          {onDay(16, 10, 14, 5), MinuteInterval, {}},
          {onDay(15, 9, 50, 5), MinuteInterval, {}},
          {onDay(15, 10, 0, 5), MinuteInterval, {"wave q.wav"}},
          {onDay(15, 10, 15, 5), MinuteInterval, {"wave q.wav"}},
          {onDay(16, 10, 0, 5), ShortInterval, {"wave q.wav", "wave d.wav"}}}},
        {"set back by minutes: the series keeps to its times, a repeat after it fired",
         {{1, "q,q.wav,15,", 1000, 15}},
         false,
         {{at(10, 0, 1), MinuteInterval, {"wave q.wav"}},
          {at(10, 5, 1), MinuteInterval, {}},
          {at(9, 50, 1), MinuteInterval, {}},
          {at(9, 59, 1), MinuteInterval, {}},
          {at(10, 0, 1), MinuteInterval, {"wave q.wav"}},
          {at(10, 15, 1), MinuteInterval, {"wave q.wav"}}}},
        {"a series that has not begun keeps its first time",
         {{1, "q,q.wav,15,", 1800, 15}},
         false,
         {{at(10, 0, 1), MinuteInterval, {}},
          {at(9, 0, 1), MinuteInterval, {}},
          {at(17, 59, 1), MinuteInterval, {}},
          {at(18, 0, 1), MinuteInterval, {"wave q.wav"}}}},
    });
}

// DoTime works the countdown out twice: before firing, for the event that is due, and after it,
// for the one that follows. The refresh has to fall between the two, or the icon would never show
// the event as due.
TEST(DoTime, RefreshesTheIconOnceWithTheCountdownBeforeFiring) {
    EventTable table = tableWith({{1, "x,one.wav,0,", 1730, 0}, {2, "x,two.wav,0,", 1800, 0}});
    ParsedEvent event;
    Countdown countdown;
    testsupport::FakeClock clock;
    clock.m_now = at(17, 30);
    RecordingDesktop recorder;
    Desktop desktop = recorder.desktop();
    std::vector<std::string> hints;
    (void)DoTime(table, event, countdown, clock, desktop, [&] {
        // The hint must be copied during the call, because by the time DoTime returns the
        // countdown already tells of the 18:00 event.
        hints.push_back(countdown.Hint);
        EXPECT_TRUE(recorder.m_log.empty()) << "fired before the refresh";
    });
    // Comparing the whole list checks two things at once, the text and that the refresh ran
    // exactly once.
    EXPECT_EQ(hints, std::vector<std::string>{"Zeptora:  0min"});
    // Slot 1 has fired, so the countdown is now for slot 2: from 17:30 to 18:00 is 30 minutes.
    EXPECT_EQ(countdown.Hint, "Zeptora:  30min");
    EXPECT_EQ(countdown.TimeLbl, " 30min...");
    EXPECT_EQ(table.CurrentEvent, 2);
}

// The time moves on in whole repeats until it reaches the starting minute: 09:10 by 15 gives
// 09:25, then 09:40, the first not before 09:39. Seconds are left out, so a start at 09:10:30
// still keeps 09:10. Without a positive repeat there is nothing to step by and the time stays.
TEST(ContinueSeries, MovesARepeatingEventOnToItsFirstTimeAtOrAfterAStart) {
    struct Row {
        const char* name;
        Slot slot;
        LocalTime start;
        int timeAfter;
    } rows[] = {
        {"09:10 every 15 minutes, started at 09:39", {1, "a", 910, 15}, at(9, 39, 20), 940},
        {"a start in its minute keeps that minute", {1, "a", 910, 15}, at(9, 40), 940},
        {"a series not begun yet stays", {1, "a", 910, 15}, at(9, 0), 910},
        {"due this very minute stays", {1, "a", 910, 15}, at(9, 10, 30), 910},
        {"hours: 08:00 every 2 hours at 13:01", {1, "a", 800, 120}, at(13, 1), 1400},
        {"past the day's end it wraps and waits for midnight", {1, "a", 2300, 90}, at(23, 45), 30},
        {"a once-a-day repeat is due tomorrow at its time", {1, "a", 700, 1440}, at(8, 0), 700},
        {"a one-time event already past waits for tomorrow", {1, "a", 910, 0}, at(9, 39), 910},
        {"an inactive event stays", {1, "a", 910, -5}, at(9, 39), 910},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EventTable table = tableWith({row.slot});
        ContinueSeries(table, row.start);
        EXPECT_EQ(table.EventTimes[1], row.timeAfter);
        // The repeat must come through unchanged, as later firings move the due time on by it.
        EXPECT_EQ(table.EventRepeats[1], row.slot.repeat);
    }
}

TEST(UntilMinuteTick, LandsTheTickJustAfterTheNextMinuteBegins) {
    // The clock tells whole seconds; the tick comes 0.5 to 1.5 s into the next minute.
    const struct {
        int second;
        // The seconds left in the minute plus half a second: at second 45 that is 15000 + 500. The
        // half second keeps the tick off the very edge of the minute, where a timer that runs
        // slightly early would still read the old one.
        int waitMs;
    } rows[] = {{0, 60500}, {45, 15500}, {59, 1500}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.second);
        EXPECT_EQ(untilMinuteTick(at(8, 59, row.second)), row.waitMs);
    }
}
