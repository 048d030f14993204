#pragma once

#include "Desktop.h"
#include "EventTable.h"
#include "TimeOfDay.h"

#include <functional>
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

    [[nodiscard]] bool due() const { return HoursLeft == 0 && MinsLeft == 0; }
};

// Chooses the pending event due soonest today (lowest slot on a tie) and builds the countdown texts.
void NextTime(EventTable& table, const LocalTime& now, Countdown& countdown);

// Moves the current slot's due time on by its repeat, wrapping past midnight.
void RerunTime(EventTable& table);

// The hourly chime: a beep, then "Zeptora.wav" from the current directory.
void ChimeTime(Sound& sound);

// What one tick leaves to its caller.
struct TickResult {
    int interval = MinuteInterval; // the clock timer's next interval
    std::vector<std::string> errors;
};

// One clock tick: next event, icon refresh (refreshIcon, with the countdown before firing), the
// chime at the full hour, and firing the current event when it is due.
TickResult DoTime(EventTable& table, ParsedEvent& event, Countdown& countdown, const Clock& clock, Desktop& desktop,
                  const std::function<void()>& refreshIcon);

} // namespace zeptora
