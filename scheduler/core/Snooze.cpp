#include "Snooze.h"

#include "Clockwork.h"

#include <algorithm>

namespace zeptora {

int Delay(EventTable& table, const std::string& noteFileName, int minutes, const LocalTime& now) {
    // Every line contains the empty text; a note always has a name, so that is no match.
    if (noteFileName.empty())
        return 0;
    int slot = 1;
    while (slot <= MaxEvents && table.EventLines[slot].find(noteFileName) == std::string::npos)
        ++slot;
    if (slot > MaxEvents)
        return 0;

    const int oldRepeat = table.EventRepeats[slot];
    const int oldTime = table.EventTimes[slot];
    table.EventRepeats[slot] = minutes;
    table.EventTimes[slot] = now.hhmm();
    // RerunTime adds a slot's repeat to its due time; it works on the current slot only.
    const int current = table.CurrentEvent;
    table.CurrentEvent = slot;
    RerunTime(table);
    table.CurrentEvent = current;
    // A snooze never brings a due time forward.
    table.EventTimes[slot] = std::max(table.EventTimes[slot], oldTime);
    table.EventRepeats[slot] = std::max(oldRepeat, 0);
    return slot;
}

} // namespace zeptora
