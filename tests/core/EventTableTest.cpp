#include "EventTable.h"
#include "Firing.h"

#include "FakeDesktop.h"
#include "TableSlots.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>

using namespace zeptora;

TEST(SlotArray, EachSlotFromOneToTheLastIsItsOwn) {
    SlotArray<int> slots;
    for (int slot = 1; slot <= MaxEvents; ++slot)
        slots[slot] = slot * 10;
    const SlotArray<int>& read = slots;
    for (int slot = 1; slot <= MaxEvents; ++slot)
        EXPECT_EQ(read[slot], slot * 10) << "slot " << slot;
}

// The default build compiles without assertions: these run there, so the check is the program's
// own and not the debug build's.
TEST(SlotArray, ASlotNumberOutOfRangeIsRefusedAndTouchesNothing) {
    for (const int slot : {0, NotInUse, MaxEvents + 1, MaxEvents + 2, -MaxEvents, INT_MIN, INT_MAX}) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        SlotArray<int> slots;
        slots.fill(7);
        EXPECT_THROW(slots[slot] = 1, std::out_of_range);
        const SlotArray<int>& read = slots;
        EXPECT_THROW(static_cast<void>(read[slot]), std::out_of_range);
        for (int inRange = 1; inRange <= MaxEvents; ++inRange)
            EXPECT_EQ(read[inRange], 7) << "slot " << inRange;
    }
}

// The one slot number that travels between routines: firing with it out of range stops before a
// line is read or anything is done on the desktop.
TEST(SlotArray, FiringACurrentEventOutOfRangeIsRefused) {
    for (const int current : {0, MaxEvents + 1}) {
        SCOPED_TRACE("CurrentEvent " + std::to_string(current));
        EventTable table = testsupport::tableWith({{1, "09:15    ,Bell,0,", 915, 0}});
        table.CurrentEvent = current;
        ParsedEvent event;
        coretest::RecordingDesktop recorder;
        Desktop desktop = recorder.desktop();
        EXPECT_THROW(RunIt(table, event, coretest::at(9, 15), desktop), std::out_of_range);
        EXPECT_TRUE(recorder.m_log.empty());
        EXPECT_EQ(table.EventRepeats[1], 0);
    }
}
