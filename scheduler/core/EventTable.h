#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace zeptora {

inline constexpr int MaxEvents = 24;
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

// The occurrence a slot last fired for (or was snoozed at), with the line it held then: a slot
// that holds another line since has no mark.
struct FiredMark {
    std::string line;
    std::int64_t minute = -1; // minuteSerial of the occurrence
};

// What the clock tick remembers between ticks, in minutes on the local calendar (minuteSerial).
struct TickMemory {
    // The minute of the last tick.
    std::optional<std::int64_t> lastTick;
    // The earliest minute whose events may still be due: the minute of the last tick that left
    // nothing due, so that events of a minute whose follow-up tick lands past its end still fire.
    std::optional<std::int64_t> windowStart;
    SlotArray<FiredMark> fired;
    // The hour (minuteSerial / 60) the hourly chime last sounded in.
    std::optional<std::int64_t> chimedHour;
};

// The day's events, one instance for the whole run. A slot's state follows from its numbers:
// time -1 / repeat -1 not in use; repeat 0 pending once; repeat > 0 repeating every so many minutes;
// repeat -1 with a time: fired and retired; other negative repeats: inactive, as read.
struct EventTable {
    SlotArray<std::string> EventLines;
    SlotArray<int> EventTimes; // hours * 100 + minutes, or -1
    SlotArray<int> EventRepeats;
    int EventCount = 0;
    int CurrentEvent = 1;
    bool ChimeOn = false;
    std::string StartDir;
    std::string CfgFile;      // StartDir + "/Zeptora.cfg"
    std::string ReservedLine; // line 1 of the schedule file, written back unchanged
    TickMemory Ticks;

    EventTable() { clearSlots(); }

    void clearSlots() {
        EventLines.fill(std::string());
        EventTimes.fill(NotInUse);
        EventRepeats.fill(NotInUse);
        EventCount = 0;
    }

    [[nodiscard]] bool isCandidate(int slot) const { return EventTimes[slot] >= 0 && EventRepeats[slot] >= 0; }
};

// The working record of the line splitter: the fields of the event line parsed last.
struct ParsedEvent {
    std::string LineBuf;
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
