#include "Snooze.h"

#include "Clockwork.h"
#include "EventLine.h"
#include "Text.h"

namespace zeptora {

int Delay(EventTable& table, const std::string& noteFileName, int minutes, const LocalTime& now) {
    // A note always has a name: a slot without a note reference is no match.
    if (noteFileName.empty())
        return 0;
    // The name as firing took it for the window (its first 20 characters); a name merely containing
    // it (1130900.txt holds 130900.txt) is another note.
    const auto showsTheNote = [&](int slot) {
        return cutChars(noteNameOf(table.EventLines[slot]), MaxNoteNameChars) == noteFileName;
    };
    int slot = 1;
    while (slot <= MaxEvents && !showsTheNote(slot))
        ++slot;
    if (slot > MaxEvents)
        return 0;

    const std::int64_t nowMinute = minuteSerial(now);
    const std::int64_t endOfToday = nowMinute - (now.hour * 60 + now.minute) + MinutesPerDay - 1;
    std::int64_t back = nowMinute + minutes;
    const SlotState oldState = table.EventStates[slot];
    if (table.isCandidate(slot)) {
        // A snooze never brings forward an occurrence still to come today.
        const std::int64_t pending = nextOccurrence(table, slot, nowMinute);
        if (pending > back && pending <= endOfToday)
            back = pending;
    }
    const int ofDay = static_cast<int>(back % MinutesPerDay);
    // Whatever the slot held, it is now in use: a fired, unreadable or never-firing event becomes due once.
    table.EventStates[slot] = SlotState::InUse;
    table.EventTimes[slot] = ofDay / 60 * 100 + ofDay % 60;
    // An event in use or retired keeps its repeat; an inactive or unreadable line fires once.
    if (oldState != SlotState::InUse && oldState != SlotState::Retired)
        table.EventRepeats[slot] = 0;
    // What was due up to now is done: a day's snooze comes back tomorrow, not in this minute.
    table.Ticks.fired[slot] = FiredMark{table.EventLines[slot], nowMinute};
    return slot;
}

} // namespace zeptora
