/*
 * Checks that Delay() puts off the slot whose line refers to a given note file, and that a snoozed
 * note then stays quiet until its new time. A first table of cases calls Delay() on a prepared
 * EventTable and compares the slot's time, repeat and state, along with the slots that must stay
 * untouched. Another test uses an empty table. The last one drives DoTime() with a fake clock and
 * a recording desktop: the event fires, is snoozed, and must come back only at the end of the
 * snooze, midnight included.
 */
#include "Snooze.h"

#include "Clockwork.h"
#include "FakeClock.h"
#include "FakeDesktop.h"
#include "TableSlots.h"

#include <gtest/gtest.h>

using namespace zeptora;

namespace {

using testsupport::Slot;

struct SnoozeCase {
    const char* what;
    std::vector<Slot> slots;
    // Clock times are hours times 100 plus minutes, so 925 is 09:25 and 50 is 00:50.
    int nowHhmm;
    int minutes;
    int matchedSlot; // 0: no slot matches
    int timeAfter;
    // In minutes; 0 means the event fires once. Slots that start with -5 or NotInUse are expected
    // to end up with 0 here.
    int repeatAfter;
};

// A table holding slots, whose current event is none of them: the snooze finds its slot by the note.
EventTable snoozeTable(const std::vector<Slot>& slots) {
    EventTable table = testsupport::tableWith(slots);
    // No row uses slot 7, so a Delay() that went by the current event would miss the expected
    // slot.
    table.CurrentEvent = 7;
    return table;
}

LocalTime at(int hhmm) {
    // 2350 splits into hour 23 and minute 50. The seconds are fixed at 30 and play no part in the
    // expected times.
    return LocalTime{2026, 6, 19, hhmm / 100, hhmm % 100, 30};
}

const std::string Note = "Note0001.txt";
// Rows reuse this line with slot times such as 2330, so its 09:00 AM has no bearing on the
// expected results.
const std::string NoteLine = " 09:00 AM,,0,[Note0001.txt]";

} // namespace

TEST(Delay, SnoozesTheFirstSlotWhoseNoteIsTheFile) {
    // A due time survives only if it falls later today than the snooze's end: at 23:50 a daily
    // 23:59 event stays put for 5 minutes (23:55), but moves to 00:20 for 30. One due at 23:30 has
    // passed for today and moves to 00:20 too.
    const std::vector<SnoozeCase> cases = {
        {"fired one-time event is armed again", {{3, NoteLine, 900, 0, SlotState::Retired}}, 910, 15, 3, 925, 0},
        {"an event that never fires is armed once", {{3, NoteLine, 900, -5}}, 910, 15, 3, 925, 0},
        {"an unreadable line is armed once",
         {{3, NoteLine, NotInUse, NotInUse, SlotState::Unreadable}},
         910,
         15,
         3,
         925,
         0},
        {"pending one-time event stays one-time", {{3, NoteLine, 900, 0}}, 905, 5, 3, 910, 0},
        {"shorter than the repeat: due time kept", {{2, NoteLine, 930, 30}}, 902, 5, 2, 930, 30},
        {"longer than the repeat: moved, interval kept", {{2, NoteLine, 930, 30}}, 902, 60, 2, 1002, 30},
        {"minutes carry into the hour", {{1, NoteLine, 900, 0, SlotState::Retired}}, 950, 15, 1, 1005, 0},
        {"past midnight: back after its length", {{5, NoteLine, 2200, 0, SlotState::Retired}}, 2350, 60, 5, 50, 0},
        {"past midnight from 23:58", {{5, NoteLine, 2358, 0, SlotState::Retired}}, 2358, 5, 5, 3, 0},
        {"a repeat due later today than the snooze's end is kept", {{5, NoteLine, 2359, 1440}}, 2350, 5, 5, 2359, 1440},
        {"past midnight, later than a repeat due today", {{5, NoteLine, 2359, 1440}}, 2350, 30, 5, 20, 1440},
        {"past midnight, a repeat due tomorrow", {{5, NoteLine, 2330, 1440}}, 2350, 30, 5, 20, 1440},
        {"a pending event whose time has passed", {{5, NoteLine, 800, 0}}, 2350, 15, 5, 5, 0},
        {"a day gives back the current minute", {{4, NoteLine, 800, 0, SlotState::Retired}}, 1234, 1440, 4, 1234, 0},
        {"eight hours", {{4, NoteLine, 800, 0, SlotState::Retired}}, 1000, 480, 4, 1800, 0},
        {"lower of two matching slots",
         {{6, NoteLine, 900, 0, SlotState::Retired},
          {9, " 10:00 AM,,0,again [Note0001.txt]", 1000, 0, SlotState::Retired}},
         910,
         15,
         6,
         925,
         0},
        {"a name that holds the note's name is another note (1130900.txt holds 130900.txt)",
         {{6, NoteLine, 900, 0, SlotState::Retired},
          {2, " 08:00 AM,,0,[1Note0001.txt]", 800, 0, SlotState::Retired},
          {3, " 08:30 AM,,0,[Note0001.txt.txt]", 830, 0, SlotState::Retired},
          {4, " 08:40 AM,notepad,0,Note0001.txt", 840, 0, SlotState::Retired}},
         910,
         15,
         6,
         925,
         0},
        {"an unreadable repeat still names its note",
         {{3, " 09:00 AM,,x,[Note0001.txt]", NotInUse, NotInUse, SlotState::Unreadable}},
         910,
         15,
         3,
         925,
         0},
        {"a reference cut to 20 characters when it fired",
         {{3, " 09:00 AM,,0,[Note0001.txtandmorestuff.txt]", 900, 0, SlotState::Retired}},
         910,
         15,
         0,
         900,
         0},
        {"match is case-sensitive",
         {{3, " 09:00 AM,,0,[NOTE0001.TXT]", 900, 0, SlotState::Retired}},
         910,
         15,
         0,
         900,
         0},
        {"no line holds the name", {{3, " 09:00 AM,,0,[Other.txt]", 900, 0, SlotState::Retired}}, 910, 15, 0, 900, 0},
    };
    for (const SnoozeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EventTable table = snoozeTable(c.slots);
        const EventTable before = table;
        EXPECT_EQ(Delay(table, Note, c.minutes, at(c.nowHhmm)), c.matchedSlot);
        // The expected values belong to the first slot listed, so a row must list its matching
        // slot first.
        const Slot& watched = c.slots.front();
        EXPECT_EQ(table.EventTimes[watched.slot], c.matchedSlot ? c.timeAfter : watched.time);
        EXPECT_EQ(table.EventRepeats[watched.slot], c.matchedSlot ? c.repeatAfter : watched.repeat);
        EXPECT_EQ(table.EventStates[watched.slot], c.matchedSlot ? SlotState::InUse : before.EventStates[watched.slot]);
        EXPECT_EQ(table.CurrentEvent, 7);
        for (const Slot& other : c.slots) {
            // With matchedSlot 0 nothing is skipped, and every slot of the row must be unchanged.
            if (other.slot == c.matchedSlot)
                continue;
            EXPECT_EQ(table.EventStates[other.slot], before.EventStates[other.slot]);
            EXPECT_EQ(table.EventTimes[other.slot], other.time);
            EXPECT_EQ(table.EventRepeats[other.slot], other.repeat);
        }
    }
}

TEST(Delay, LeavesUnusedSlotsAloneWhenNothingMatches) {
    EventTable table;
    EXPECT_EQ(Delay(table, Note, 5, at(900)), 0);
    // Slots count from 1, which leaves 0 free to mean that nothing matched.
    for (int slot = 1; slot <= MaxEvents; ++slot) {
        EXPECT_EQ(table.EventStates[slot], SlotState::Unused);
        EXPECT_EQ(table.EventTimes[slot], NotInUse);
        EXPECT_EQ(table.EventRepeats[slot], NotInUse);
    }
}

TEST(Delay, TheSnoozedNoteComesBackAfterItsLengthAcrossMidnightToo) {
    struct Row {
        const char* what;
        LocalTime firedAt;
        int minutes;
        // Listed in time order, since the ticks of a row share one table and one clock.
        std::vector<LocalTime> quietAt;
        LocalTime backAt;
    } rows[] = {
        {"five minutes at 10:00", {2026, 6, 19, 10, 0, 5}, 5, {{2026, 6, 19, 10, 4, 5}}, {2026, 6, 19, 10, 5, 5}},
        {"five minutes at 23:58",
         {2026, 6, 19, 23, 58, 5},
         5,
         {{2026, 6, 19, 23, 59, 5}, {2026, 6, 20, 0, 0, 5}, {2026, 6, 20, 0, 2, 5}},
         {2026, 6, 20, 0, 3, 5}},
        {"a day: not again in this minute, but tomorrow",
         {2026, 6, 19, 10, 0, 5},
         1440,
         {{2026, 6, 19, 10, 0, 7}, {2026, 6, 19, 10, 1, 7}},
         {2026, 6, 20, 10, 0, 7}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EventTable table = testsupport::tableWith({{3, "x,sound.wav,0,[Note0001.txt]", row.firedAt.hhmm(), 0}});
        table.CurrentEvent = 1;
        // These live through all ticks of a row, so what DoTime() keeps from one tick reaches the
        // next.
        ParsedEvent event;
        Countdown countdown;
        testsupport::FakeClock clock;
        coretest::RecordingDesktop recorder;
        Desktop desktop = recorder.desktop();
        const auto tick = [&](const LocalTime& now) {
            clock.m_now = now;
            // Cleared before each tick, so the returned copy holds only what this tick did.
            recorder.m_log.clear();
            (void)DoTime(table, event, countdown, clock, desktop, [] {});
            return recorder.m_log;
        };
        // Without this first firing, the quiet ticks below would prove nothing.
        ASSERT_EQ(tick(row.firedAt), std::vector<std::string>{"wave sound.wav"});
        ASSERT_EQ(Delay(table, Note, row.minutes, row.firedAt), 3);
        // A snooze from 23:58 is due at 3 (00:03), a smaller number than 2359: comparing the two
        // alone would fire it at 23:59. A day's snooze at 10:00 is due at 1000 again, yet must not
        // fire two seconds later.
        for (const LocalTime& quiet : row.quietAt)
            EXPECT_EQ(tick(quiet), std::vector<std::string>{}) << quiet.hour << ":" << quiet.minute;
        EXPECT_EQ(tick(row.backAt), std::vector<std::string>{"wave sound.wav"});
    }
}
