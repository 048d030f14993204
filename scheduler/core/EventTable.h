#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace zeptora {

inline constexpr int MaxEvents = 24;
// The due time and repeat a slot holds while it is not in use.
inline constexpr int NotInUse = -1;

// Slots are numbered 1..MaxEvents, as in the schedule file; there is no slot 0. Every caller
// keeps its slot numbers in range, so one out of range is a fault in the program: it throws
// std::out_of_range in every build rather than reach past the table.
template <typename T> class SlotArray {
public:
    T& operator[](int slot) { return m_items[index(slot)]; }
    const T& operator[](int slot) const { return m_items[index(slot)]; }
    void fill(const T& value) { m_items.fill(value); }

private:
    static std::size_t index(int slot) {
        if (slot < 1 || slot > MaxEvents)
            throw std::out_of_range("event slot " + std::to_string(slot) + " is not in 1.." +
                                    std::to_string(MaxEvents));
        return static_cast<std::size_t>(slot - 1);
    }

    std::array<T, MaxEvents> m_items{};
};

// The occurrence a slot last fired for (or was snoozed at, or, for a series that the clock going
// back moved, one repeat before its next time), with the line it held then: a slot that holds
// another line since counts as unmarked.
struct FiredMark {
    std::string line;
    std::int64_t minute = 0; // minuteSerial of the occurrence
};

// What the clock tick remembers between ticks, in minutes on the local calendar (minuteSerial).
struct TickMemory {
    // The minute of the last tick.
    std::optional<std::int64_t> lastTick;
    // The earliest minute whose events may still be due: the minute of the last tick that left
    // nothing due, so that events of a minute whose follow-up tick lands past its end still fire.
    std::optional<std::int64_t> windowStart;
    SlotArray<std::optional<FiredMark>> fired; // none for a slot that has not fired in this run
    // The hour (minuteSerial / 60) the hourly chime last sounded in.
    std::optional<std::int64_t> chimedHour;
};

// What a slot holds. Only a slot in use is ever chosen to fire, and then by its repeat.
enum class SlotState {
    Unused,     // no event: an empty line, due time and repeat NotInUse
    InUse,      // an event with its due time and repeat
    Retired,    // a one-time event that has fired (or the default event of a run without a file):
                // it keeps its due time and waits for a snooze or the next start
    Inactive,   // an event whose line gives a repeat below 0: kept with its numbers, never chosen
    Unreadable, // a line whose time or repeat does not convert: kept, never chosen
};

// The day's events, one instance for the whole run.
struct EventTable {
    SlotArray<std::string> EventLines;
    SlotArray<SlotState> EventStates;
    SlotArray<int> EventTimes; // hours * 100 + minutes
    // The repeat in minutes as the line has it. In use: 0 fires once, above 0 repeats every so many
    // minutes; the state, not the number, tells whether a slot fires at all.
    SlotArray<int> EventRepeats;
    int EventCount = 0;
    // The slot that is next due, or is being fired; none while no event is pending.
    std::optional<int> CurrentEvent;
    bool ChimeOn = false;
    std::string StartDir;
    std::string CfgFile;      // StartDir + "/Zeptora.cfg"
    std::string ReservedLine; // line 1 of the schedule file, written back unchanged
    TickMemory Ticks;

    EventTable() { clearSlots(); }

    void clearSlots() {
        EventLines.fill(std::string());
        EventStates.fill(SlotState::Unused);
        EventTimes.fill(NotInUse);
        EventRepeats.fill(NotInUse);
        EventCount = 0;
    }

    // Puts an event in a slot with the due time and repeat its line gives: in use, or inactive when
    // the repeat is below 0.
    void fillSlot(int slot, std::string line, int time, int repeat) {
        EventLines[slot] = std::move(line);
        EventStates[slot] = repeat < 0 ? SlotState::Inactive : SlotState::InUse;
        EventTimes[slot] = time;
        EventRepeats[slot] = repeat;
    }

    // Keeps a line whose time or repeat does not convert, so that the next save writes it back.
    void keepUnreadable(int slot, std::string line) {
        EventLines[slot] = std::move(line);
        EventStates[slot] = SlotState::Unreadable;
        EventTimes[slot] = NotInUse;
        EventRepeats[slot] = NotInUse;
    }

    [[nodiscard]] bool isCandidate(int slot) const { return EventStates[slot] == SlotState::InUse; }

    // An event in use that repeats: after it fires it moves on rather than retire.
    [[nodiscard]] bool isSeries(int slot) const { return isCandidate(slot) && EventRepeats[slot] > 0; }

    // The slot the setup dialog shows first and a firing is measured against: the current event, or
    // the first slot while none is pending.
    [[nodiscard]] int shownSlot() const { return CurrentEvent.value_or(1); }
};

// The working record of the line splitter: the fields of the event line parsed last.
struct ParsedEvent {
    std::string LineBuf; // the event line to split; the splitter leaves it whole
    std::string EventTimeText;
    std::string EventProgram;
    std::string EventParams;
    int EventRepeat = 0;
    std::string NoteName;
};

inline constexpr std::size_t MaxLineChars = 255;
inline constexpr std::size_t MaxTimeTextChars = 12;
inline constexpr std::size_t MaxNoteNameChars = 20;

} // namespace zeptora
