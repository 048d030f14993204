#include "Snooze.h"

#include <gtest/gtest.h>

using namespace zeptora;

namespace {

struct Slot {
    int slot;
    std::string line;
    int time;
    int repeat;
};

struct SnoozeCase {
    const char* what;
    std::vector<Slot> slots;
    int nowHhmm;
    int minutes;
    int matchedSlot; // 0: no slot matches
    int timeAfter;
    int repeatAfter;
};

EventTable tableWith(const std::vector<Slot>& slots) {
    EventTable table;
    for (const Slot& s : slots) {
        table.EventLines[s.slot] = s.line;
        table.EventTimes[s.slot] = s.time;
        table.EventRepeats[s.slot] = s.repeat;
        ++table.EventCount;
    }
    table.CurrentEvent = 7;
    return table;
}

LocalTime at(int hhmm) {
    return LocalTime{2026, 6, 19, hhmm / 100, hhmm % 100, 30};
}

const std::string Note = "Note0001.txt";
const std::string NoteLine = " 09:00 AM,,0,[Note0001.txt]";

} // namespace

TEST(Delay, SnoozesTheFirstSlotHoldingTheNote) {
    const std::vector<SnoozeCase> cases = {
        {"fired one-time event is armed again", {{3, NoteLine, 900, -1}}, 910, 15, 3, 925, 0},
        {"pending one-time event stays one-time", {{3, NoteLine, 900, 0}}, 905, 5, 3, 910, 0},
        {"shorter than the repeat: due time kept", {{2, NoteLine, 930, 30}}, 902, 5, 2, 930, 30},
        {"longer than the repeat: moved, interval kept", {{2, NoteLine, 930, 30}}, 902, 60, 2, 1002, 30},
        {"minutes carry into the hour", {{1, NoteLine, 900, -1}}, 950, 15, 1, 1005, 0},
        {"wrap past midnight loses against the old time", {{5, NoteLine, 2200, -1}}, 2350, 60, 5, 2200, 0},
        {"wrap past midnight beats an earlier old time", {{5, NoteLine, 5, -1}}, 2350, 30, 5, 20, 0},
        {"a day gives back the current minute", {{4, NoteLine, 800, -1}}, 1234, 1440, 4, 1234, 0},
        {"eight hours", {{4, NoteLine, 800, -1}}, 1000, 480, 4, 1800, 0},
        {"lower of two matching slots",
         {{6, NoteLine, 900, -1}, {9, " 10:00 AM,,0,again [Note0001.txt]", 1000, -1}},
         910,
         15,
         6,
         925,
         0},
        {"match is case-sensitive", {{3, " 09:00 AM,,0,[NOTE0001.TXT]", 900, -1}}, 910, 15, 0, 900, -1},
        {"no line holds the name", {{3, " 09:00 AM,,0,[Other.txt]", 900, -1}}, 910, 15, 0, 900, -1},
    };
    for (const SnoozeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EventTable table = tableWith(c.slots);
        EXPECT_EQ(Delay(table, Note, c.minutes, at(c.nowHhmm)), c.matchedSlot);
        const Slot& watched = c.slots.front();
        EXPECT_EQ(table.EventTimes[watched.slot], c.matchedSlot ? c.timeAfter : watched.time);
        EXPECT_EQ(table.EventRepeats[watched.slot], c.matchedSlot ? c.repeatAfter : watched.repeat);
        EXPECT_EQ(table.CurrentEvent, 7);
        for (const Slot& other : c.slots) {
            if (other.slot == c.matchedSlot)
                continue;
            EXPECT_EQ(table.EventTimes[other.slot], other.time);
            EXPECT_EQ(table.EventRepeats[other.slot], other.repeat);
        }
    }
}

TEST(Delay, LeavesUnusedSlotsAloneWhenNothingMatches) {
    EventTable table;
    EXPECT_EQ(Delay(table, Note, 5, at(900)), 0);
    for (int slot = 1; slot <= MaxEvents; ++slot) {
        EXPECT_EQ(table.EventTimes[slot], NotInUse);
        EXPECT_EQ(table.EventRepeats[slot], NotInUse);
    }
}
