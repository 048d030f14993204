#include "Clockwork.h"

#include "Firing.h"

#include <algorithm>
#include <limits>

namespace zeptora {

namespace {

// 1430 gives 14 * 60 + 30 = 870.
int minutesOfDay(int hhmm) {
    return hhmm / 100 * 60 + hhmm % 100;
}

int hhmmOf(std::int64_t minute) {
    // The remainder is taken twice so that a negative minute also lands within the day. Minute
    // 1510 is 70 past midnight and gives 110, that is 01:10.
    const int ofDay = static_cast<int>((minute % MinutesPerDay + MinutesPerDay) % MinutesPerDay);
    return ofDay / 60 * 100 + ofDay % 60;
}

// A repeat over a day (only a hand-edited file has one) repeats once a day.
int effectiveRepeat(int repeat) {
    return std::min(repeat, MinutesPerDay);
}

std::int64_t startOfDay(std::int64_t minute) {
    return minute - (minute % MinutesPerDay + MinutesPerDay) % MinutesPerDay;
}

// Fires the current event for its occurrence countdown.DueMinute and marks it fired. When the
// occurrence lay in minutes no tick saw, a repeating event moves on to its first due time after now.
void fireCurrent(EventTable& table, ParsedEvent& event, Countdown& countdown, const LocalTime& now, Desktop& desktop,
                 TickResult& result, bool catchingUp) {
    if (!table.CurrentEvent || !countdown.DueMinute)
        return;
    const int slot = *table.CurrentEvent;
    const std::int64_t occurrence = *countdown.DueMinute;
    const std::string line = table.EventLines[slot];
    countdown.TimeLbl = "Running... ";
    for (std::string& message : RunIt(table, event, now, desktop))
        result.errors.push_back(std::move(message));
    table.Ticks.fired[slot] = FiredMark{line, occurrence};
    if (!catchingUp || !table.isSeries(slot))
        return;
    const int repeat = effectiveRepeat(table.EventRepeats[slot]);
    const std::int64_t nowMinute = minuteSerial(now);
    std::int64_t next = occurrence + repeat;
    if (next <= nowMinute)
        next += ((nowMinute - next) / repeat + 1) * repeat;
    table.EventTimes[slot] = hhmmOf(next);
}

// The clock went back (summer time ended, the zone moved west, the clock was set back) while real
// time went on by the minute between two ticks. Each repeating series that has fired goes on from
// its first time after now that lies at least its repeat of real time after the occurrence it last
// fired for, and never later than it was due: a series is not silenced by the hour that comes twice,
// nor by a day that comes again, and what has just fired does not fire again.
void resumeSeriesAfterClockWentBack(EventTable& table, std::int64_t nowMinute) {
    TickMemory& memory = table.Ticks;
    const std::int64_t lastTick = *memory.lastTick;
    const std::int64_t from = windowStart(table, lastTick);
    // What the clock now shows minus what it would show had it only gone on by a minute.
    const std::int64_t shift = nowMinute - (lastTick + 1);
    for (int slot = 1; slot <= MaxEvents; ++slot) {
        std::optional<FiredMark>& fired = memory.fired[slot];
        if (!table.isSeries(slot) || !fired || fired->line != table.EventLines[slot])
            continue;
        const int repeat = effectiveRepeat(table.EventRepeats[slot]);
        const std::int64_t due = nextOccurrence(table, slot, from);
        const std::int64_t earliest = std::max(nowMinute, std::min(due, fired->minute + shift + repeat));
        const std::int64_t next = earliest + ((due - earliest) % repeat + repeat) % repeat;
        table.EventTimes[slot] = hhmmOf(next);
        // As if it had last fired one repeat before, in the clock's new minutes.
        fired->minute = next - repeat;
    }
}

} // namespace

std::int64_t nextOccurrence(const EventTable& table, int slot, std::int64_t from) {
    std::int64_t minute = startOfDay(from) + minutesOfDay(table.EventTimes[slot]);
    if (minute < from)
        minute += MinutesPerDay;
    // An occurrence already fired is skipped by whole days. A mark counts only while the slot's
    // line is unchanged, so an edited event can fire again on the same day.
    const std::optional<FiredMark>& fired = table.Ticks.fired[slot];
    if (fired && fired->minute >= minute && fired->line == table.EventLines[slot])
        minute += ((fired->minute - minute) / MinutesPerDay + 1) * MinutesPerDay;
    return minute;
}

std::int64_t windowStart(const EventTable& table, std::int64_t nowMinute) {
    const std::optional<std::int64_t>& start = table.Ticks.windowStart;
    // If the clock was set back, the stored start lies ahead and now is used.
    return start && *start < nowMinute ? *start : nowMinute;
}

void NextTime(EventTable& table, const LocalTime& now, Countdown& countdown) {
    const std::int64_t nowMinute = minuteSerial(now);
    const std::int64_t from = windowStart(table, nowMinute);
    const std::int64_t endOfToday = startOfDay(nowMinute) + MinutesPerDay - 1;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    std::optional<int> chosen;
    if (table.EventCount > 0) {
        for (int slot = 1; slot <= MaxEvents; ++slot) {
            if (!table.isCandidate(slot))
                continue;
            const std::int64_t occurrence = nextOccurrence(table, slot, from);
            // Occurrences after midnight are left for the next day's ticks. On equal times the
            // lower slot wins, as only an earlier one replaces it.
            if (occurrence <= endOfToday && occurrence < best) {
                chosen = slot;
                best = occurrence;
            }
        }
    }
    table.CurrentEvent = chosen;
    countdown.NowLbl = formatClockLabel(now);
    countdown.NowMinute = now.minute;
    if (!chosen) {
        countdown.TimeLbl = "No events...";
        countdown.Hint = "No events...";
        countdown.HoursLeft = 24;
        countdown.DueMinute.reset();
        return;
    }
    countdown.DueMinute = best;
    // An occurrence from a missed minute lies before now and counts as no wait. A wait of 135
    // minutes gives 2hrs 15min.
    const std::int64_t wait = std::max<std::int64_t>(best - nowMinute, 0);
    countdown.HoursLeft = static_cast<int>(wait / 60);
    countdown.MinsLeft = static_cast<int>(wait % 60);
    std::string hours;
    if (countdown.HoursLeft > 0)
        hours = std::to_string(countdown.HoursLeft) + (countdown.HoursLeft >= 2 ? "hrs" : "hr");
    const std::string text = hours + " " + std::to_string(countdown.MinsLeft) + "min";
    countdown.Hint = "Zeptora: " + text;
    countdown.TimeLbl = countdown.due() ? "Running..." : text + "...";
}

void RerunTime(EventTable& table) {
    if (!table.CurrentEvent)
        return;
    const int slot = *table.CurrentEvent;
    if (!table.isSeries(slot))
        return;
    const int repeat = effectiveRepeat(table.EventRepeats[slot]);
    int hour = table.EventTimes[slot] / 100 + repeat / 60;
    int minute = table.EventTimes[slot] % 100 + repeat % 60;
    if (minute >= 60) {
        minute -= 60;
        hour += 1;
    }
    if (hour >= 24)
        hour -= 24;
    table.EventTimes[slot] = hour * 100 + minute;
}

void ContinueSeries(EventTable& table, const LocalTime& now) {
    const int nowOfDay = now.hour * 60 + now.minute;
    for (int slot = 1; slot <= MaxEvents; ++slot) {
        if (!table.isSeries(slot))
            continue;
        const int repeat = effectiveRepeat(table.EventRepeats[slot]);
        const int due = minutesOfDay(table.EventTimes[slot]);
        if (due >= nowOfDay)
            continue;
        const int next = due + (nowOfDay - due + repeat - 1) / repeat * repeat;
        table.EventTimes[slot] = hhmmOf(next);
    }
}

int untilMinuteTick(const LocalTime& now) {
    // The clock tells whole seconds: half a second past the minute's start lands the tick within
    // 0.5 to 1.5 s of it, clear of the minute before.
    constexpr int pastTheMinuteMs = 500;
    // The clamp covers a leap second of 60, so the wait stays between 1500 and 60500 ms.
    return (60 - std::clamp(now.second, 0, 59)) * 1000 + pastTheMinuteMs;
}

void ChimeTime(Sound& sound) {
    sound.beep();
    sound.playWave("Zeptora.wav");
}

TickResult DoTime(EventTable& table, ParsedEvent& event, Countdown& countdown, const Clock& clock, Desktop& desktop,
                  const std::function<void()>& refreshIcon) {
    TickResult result;
    const LocalTime now = clock.now();
    const std::int64_t nowMinute = minuteSerial(now);
    TickMemory& memory = table.Ticks;
    const bool unseenMinutes = memory.lastTick && nowMinute > *memory.lastTick + 1;
    if (memory.lastTick && nowMinute < *memory.lastTick)
        resumeSeriesAfterClockWentBack(table, nowMinute);
    memory.windowStart = windowStart(table, nowMinute);
    memory.lastTick = nowMinute;

    NextTime(table, now, countdown);
    refreshIcon();
    // Once an hour, however many ticks the full hour's events ask for.
    if (table.ChimeOn && countdown.NowMinute == 0 && memory.chimedHour != nowMinute / 60) {
        memory.chimedHour = nowMinute / 60;
        ChimeTime(desktop.sound);
    }
    if (unseenMinutes) {
        // Each pass fires one slot and moves it past now (or retires it), so this ends.
        for (int pass = 0; pass < MaxEvents && countdown.due() && countdown.DueMinute.value_or(nowMinute) < nowMinute;
             ++pass) {
            fireCurrent(table, event, countdown, now, desktop, result, true);
            NextTime(table, now, countdown);
        }
    }
    if (countdown.due()) {
        fireCurrent(table, event, countdown, now, desktop, result, false);
        const int fired = table.shownSlot();
        NextTime(table, now, countdown);
        result.interval = table.shownSlot() == fired ? MinuteInterval : ShortInterval;
    }
    // Once nothing is left due, the window moves up to this tick's minute.
    if (!countdown.due())
        memory.windowStart = nowMinute;
    return result;
}

} // namespace zeptora
