#pragma once

#include "EventTable.h"

#include <string>
#include <vector>

namespace testsupport {

// One slot of the event table as a test sets it up.
struct Slot {
    int slot;
    std::string line;
    int time;
    int repeat;
};

// A table holding the given slots; EventCount counts them.
inline zeptora::EventTable tableWith(const std::vector<Slot>& filled) {
    zeptora::EventTable table;
    for (const Slot& slot : filled) {
        table.EventLines[slot.slot] = slot.line;
        table.EventTimes[slot.slot] = slot.time;
        table.EventRepeats[slot.slot] = slot.repeat;
    }
    table.EventCount = static_cast<int>(filled.size());
    return table;
}

} // namespace testsupport
