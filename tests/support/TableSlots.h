#pragma once

#include "EventTable.h"

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// One slot of the event table as a test sets it up.
struct Slot {
    int slot;
    std::string line;
    int time;
    int repeat;
    // None: as the line's numbers give it (in use, or inactive for a repeat below 0).
    std::optional<zeptora::SlotState> state = std::nullopt;
};

// A table holding the given slots; EventCount counts them.
inline zeptora::EventTable tableWith(const std::vector<Slot>& filled) {
    zeptora::EventTable table;
    for (const Slot& slot : filled) {
        table.fillSlot(slot.slot, slot.line, slot.time, slot.repeat);
        if (slot.state)
            table.EventStates[slot.slot] = *slot.state;
    }
    table.EventCount = static_cast<int>(filled.size());
    return table;
}

} // namespace testsupport
