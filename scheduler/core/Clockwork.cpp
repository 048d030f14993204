#include "Clockwork.h"

#include "Firing.h"

namespace zeptora {

namespace {

int minutesOfDay(int hhmm) {
    return hhmm / 100 * 60 + hhmm % 100;
}

} // namespace

void NextTime(EventTable& table, const LocalTime& now, Countdown& countdown) {
    const int nowTime = now.hhmm();
    int best = 2400;
    table.CurrentEvent = 0;
    if (table.EventCount > 0) {
        for (int slot = 1; slot <= MaxEvents; ++slot) {
            if (table.isCandidate(slot) && table.EventTimes[slot] >= nowTime &&
                table.EventTimes[slot] - nowTime < best) {
                table.CurrentEvent = slot;
                best = table.EventTimes[slot] - nowTime;
            }
        }
    }
    countdown.NowLbl = formatClockLabel(now);
    countdown.NowMinute = now.minute;
    if (table.CurrentEvent == 0) {
        table.CurrentEvent = 1;
        countdown.TimeLbl = "No events...";
        countdown.Hint = "No events...";
        countdown.HoursLeft = 24;
        return;
    }
    const int wait = minutesOfDay(table.EventTimes[table.CurrentEvent]) - minutesOfDay(nowTime);
    countdown.HoursLeft = wait / 60;
    countdown.MinsLeft = wait % 60;
    std::string hours;
    if (countdown.HoursLeft > 0)
        hours = std::to_string(countdown.HoursLeft) + (countdown.HoursLeft >= 2 ? "hrs" : "hr");
    const std::string text = hours + " " + std::to_string(countdown.MinsLeft) + "min";
    countdown.Hint = "Zeptora: " + text;
    countdown.TimeLbl = countdown.due() ? "Running..." : text + "...";
}

void RerunTime(EventTable& table) {
    const int slot = table.CurrentEvent;
    const int repeat = table.EventRepeats[slot];
    if (repeat <= 0)
        return;
    int hour = table.EventTimes[slot] / 100 + repeat / 60;
    int minute = table.EventTimes[slot] % 100 + repeat % 60;
    if (minute >= 60) {
        minute -= 60;
        hour += 1;
    }
    // Repeats the editor writes (up to a day) wrap at most once; longer hand-edited ones wrap whole days.
    hour %= 24;
    table.EventTimes[slot] = hour * 100 + minute;
}

void ChimeTime(Sound& sound) {
    sound.beep();
    sound.playWave("Zeptora.wav");
}

TickResult DoTime(EventTable& table, ParsedEvent& event, Countdown& countdown, const Clock& clock, Desktop& desktop,
                  const std::function<void()>& refreshIcon) {
    TickResult result;
    NextTime(table, clock.now(), countdown);
    refreshIcon();
    if (table.ChimeOn && countdown.NowMinute == 0)
        ChimeTime(desktop.sound);
    if (!countdown.due())
        return result;
    countdown.TimeLbl = "Running... ";
    if (std::optional<std::string> error = RunIt(table, event, clock.now(), desktop))
        result.errors.push_back(std::move(*error));
    const int fired = table.CurrentEvent;
    NextTime(table, clock.now(), countdown);
    result.interval = table.CurrentEvent == fired ? MinuteInterval : ShortInterval;
    return result;
}

} // namespace zeptora
