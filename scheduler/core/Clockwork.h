#pragma once

#include "Desktop.h"
#include "EventTable.h"
#include "TimeOfDay.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zeptora {

inline constexpr int MinuteInterval = 60000;
inline constexpr int ShortInterval = 2000;

// The countdown to the current event and the texts shown for it.
struct Countdown {
    int HoursLeft = 24;
    int MinsLeft = 0;
    int NowMinute = 0;
    std::string TimeLbl = "TimeLbl";
    std::string NowLbl = "12:00";
    std::string Hint = "Next event in...";
    // The minute (minuteSerial) of the current event's occurrence, while one is pending.
    std::optional<std::int64_t> DueMinute;

    [[nodiscard]] bool due() const { return HoursLeft == 0 && MinsLeft == 0; }
};

// The first minute (minuteSerial) at or after from at which slot is due and that it has not already
// fired for.
[[nodiscard]] std::int64_t nextOccurrence(const EventTable& table, int slot, std::int64_t from);

// The first minute whose events may still be due at now: the tick window's start, never after now.
[[nodiscard]] std::int64_t windowStart(const EventTable& table, std::int64_t nowMinute);

// Chooses the pending event due soonest (lowest slot on a tie) and builds the countdown texts. An
// event still unfired from the tick window's earlier minutes is due now; the choice never looks
// past midnight.
void NextTime(EventTable& table, const LocalTime& now, Countdown& countdown);

// Moves the current slot's due time on by its repeat (at most a day), wrapping past midnight.
void RerunTime(EventTable& table);

// A start is a long sleep before the program ran: each repeating event whose due time lies
// before now today moves on to the first time of its series at or after now. One-time events wait.
void ContinueSeries(EventTable& table, const LocalTime& now);

// The milliseconds from now until the minute period's tick should come: just after the next
// wall-clock minute begins, so that an event fires within two seconds of its minute.
[[nodiscard]] int untilMinuteTick(const LocalTime& now);

// The hourly chime: a beep, then "Zeptora.wav" from the current directory.
void ChimeTime(Sound& sound);

// What one tick leaves to its caller.
struct TickResult {
    int interval = MinuteInterval; // the clock timer's next interval
    std::vector<std::string> errors;
};

// One clock tick: next event, icon refresh (refreshIcon, with the countdown before firing), the
// chime at the full hour, and firing the current event when it is due. After minutes that no tick
// saw (a sleep, the clock set forward, daylight saving), the events due in them fire first, once
// each and in time order, and a repeating one moves on to its first due time after now. When the
// clock goes back nothing that fired fires again, and a repeating series goes on at its repeat of
// real time from its next time after now.
[[nodiscard]] TickResult DoTime(EventTable& table, ParsedEvent& event, Countdown& countdown, const Clock& clock,
                                Desktop& desktop, const std::function<void()>& refreshIcon);

} // namespace zeptora
