#include "Clockwork.h"

#include "FakeClock.h"
#include "FakeDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace zeptora;

// The clock tick against a small model of the world, over random sequences of minutes, sleeps and
// clock changes (summer time, a new zone, the clock set either way). Real time only goes on; the
// clock shows real time plus an offset that the changes move. After every tick it checks what must
// always hold: no event fires twice in one tick, a one-time event fires once, a series fires again
// no sooner than its repeat of real time after an occurrence it fired on time (unless the clock went
// forward in between, when missed occurrences are made up), and a series that has fired is never
// silent longer than its repeat, plus the time the clock jumped forward or the machine slept, plus
// at most a repeat for the clock going back.

namespace {

struct Event {
    int time; // hhmm
    int repeat;
};

// One step of the world, ending in a tick: real time goes on by realMinutes (1 for the next minute's
// tick, more after a sleep) and the clock moves by clockMinutes besides.
struct Step {
    int realMinutes;
    int clockMinutes;
};

struct Scenario {
    std::vector<Event> events;
    std::int64_t startMinute; // minuteSerial of the clock at the start
    std::vector<Step> steps;
};

std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}

// The clock's reading at minute (minuteSerial) and second.
LocalTime localTimeOf(std::int64_t minute, int second) {
    const std::int64_t days = floorDiv(minute, MinutesPerDay);
    const std::int64_t ofDay = minute - days * MinutesPerDay;
    // The civil date of a day count from 1970-01-01 (proleptic Gregorian).
    const std::int64_t shifted = days + 719468;
    const std::int64_t era = floorDiv(shifted, 146097);
    const std::int64_t dayOfEra = shifted - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day, static_cast<int>(ofDay / 60), static_cast<int>(ofDay % 60), second};
}

std::string describe(const Scenario& scenario) {
    std::ostringstream text;
    text << "start " << formatClockLabel(localTimeOf(scenario.startMinute, 0)) << ", events:";
    for (std::size_t slot = 0; slot < scenario.events.size(); ++slot)
        text << " s" << slot + 1 << "=" << scenario.events[slot].time << "/" << scenario.events[slot].repeat;
    text << "; steps:";
    for (const Step& step : scenario.steps) {
        text << " " << step.realMinutes;
        if (step.clockMinutes != 0)
            text << (step.clockMinutes > 0 ? "+" : "") << step.clockMinutes;
    }
    return text.str();
}

// What the model remembers of a slot's firings.
struct Track {
    std::optional<std::int64_t> lastFired; // real minute
    bool lastOnTime = false;               // it fired in the minute it was due
    std::int64_t forwardSince = 0;         // minutes slept or jumped forward since
    std::int64_t backSince = 0;            // minutes the clock went back since
    int backStepsSince = 0;
    int firings = 0;
};

// The first rule the scenario breaks, or nullopt.
std::optional<std::string> violation(const Scenario& scenario) {
    EventTable table;
    const int count = static_cast<int>(scenario.events.size());
    for (int slot = 1; slot <= count; ++slot) {
        const Event& event = scenario.events[static_cast<std::size_t>(slot - 1)];
        table.fillSlot(slot,
                       std::to_string(event.time) + ",s" + std::to_string(slot) + ".wav," +
                           std::to_string(event.repeat) + ",",
                       event.time, event.repeat);
    }
    table.EventCount = count;
    ParsedEvent event;
    Countdown countdown;
    testsupport::FakeClock clock(localTimeOf(scenario.startMinute, 0));
    coretest::RecordingDesktop recorder;
    Desktop desktop = recorder.desktop();
    ContinueSeries(table, clock.m_now);
    std::vector<Track> tracks(static_cast<std::size_t>(count) + 1);

    std::int64_t real = 0;
    std::int64_t offset = scenario.startMinute;
    for (std::size_t index = 0; index < scenario.steps.size(); ++index) {
        const Step& step = scenario.steps[index];
        real += step.realMinutes;
        offset += step.clockMinutes;
        for (Track& track : tracks) {
            track.forwardSince += (step.realMinutes - 1) + std::max(step.clockMinutes, 0);
            if (step.clockMinutes < 0) {
                track.backSince -= step.clockMinutes;
                ++track.backStepsSince;
            }
        }
        const std::string at = "step " + std::to_string(index + 1) + ": ";
        // The minute's tick, then the extra ticks two seconds apart that it asks for.
        for (int second = 1; second < 60; second += 2) {
            clock.m_now = localTimeOf(real + offset, second);
            recorder.m_log.clear();
            const TickResult result = DoTime(table, event, countdown, clock, desktop, [] {});
            if (!result.errors.empty())
                return at + result.errors.front();
            std::vector<int> firings(static_cast<std::size_t>(count) + 1);
            for (const std::string& entry : recorder.m_log)
                if (entry.starts_with("wave s"))
                    ++firings[static_cast<std::size_t>(std::stoi(entry.substr(6)))];
            for (int slot = 1; slot <= count; ++slot) {
                const int fired = firings[static_cast<std::size_t>(slot)];
                if (fired == 0)
                    continue;
                const int repeat = std::min(scenario.events[static_cast<std::size_t>(slot - 1)].repeat, MinutesPerDay);
                Track& track = tracks[static_cast<std::size_t>(slot)];
                const std::string which = at + "s" + std::to_string(slot) + " ";
                if (fired > 1)
                    return which + "fired " + std::to_string(fired) + " times in one tick";
                if (repeat == 0 && track.firings > 0)
                    return which + "fired once more";
                if (repeat > 0 && track.lastFired && track.lastOnTime && track.forwardSince == 0 &&
                    real - *track.lastFired < repeat)
                    return which + "fired again after " + std::to_string(real - *track.lastFired) + " minutes";
                track = Track{
                    real, table.Ticks.fired[slot]->minute == minuteSerial(clock.m_now), 0, 0, 0, track.firings + 1};
            }
            if (result.interval != ShortInterval)
                break;
        }
        for (int slot = 1; slot <= count; ++slot) {
            const int repeat = std::min(scenario.events[static_cast<std::size_t>(slot - 1)].repeat, MinutesPerDay);
            const Track& track = tracks[static_cast<std::size_t>(slot)];
            if (repeat <= 0 || !track.lastFired)
                continue;
            const std::int64_t bound = repeat + track.forwardSince + 1 +
                                       std::min<std::int64_t>(track.backSince, track.backStepsSince * (repeat - 1));
            if (real - *track.lastFired > bound)
                return at + "s" + std::to_string(slot) + " silent for " + std::to_string(real - *track.lastFired) +
                       " minutes";
        }
    }
    return std::nullopt;
}

Scenario randomScenario(std::mt19937& random) {
    static constexpr int repeats[] = {0, 1, 5, 15, 45, 60, 90, 1440};
    const auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    Scenario scenario;
    const int events = uniform(1, 4);
    for (int index = 0; index < events; ++index)
        scenario.events.push_back({uniform(0, 23) * 100 + uniform(0, 59), repeats[uniform(0, 7)]});
    scenario.startMinute = minuteSerial({1998, 3, 15, 0, 0, 0}) + uniform(0, MinutesPerDay - 1);
    for (int index = 0; index < 300; ++index) {
        const int kind = uniform(0, 99);
        if (kind < 70)
            scenario.steps.push_back({1, 0}); // the next minute
        else if (kind < 78)
            scenario.steps.push_back({uniform(2, 300), 0}); // a sleep
        else if (kind < 84)
            scenario.steps.push_back({1, -60}); // summer time ends
        else if (kind < 88)
            scenario.steps.push_back({1, 60}); // summer time begins
        else if (kind < 91)
            scenario.steps.push_back({1, -60 * uniform(2, 9)}); // a zone further west
        else if (kind < 97)
            scenario.steps.push_back({1, -uniform(1, 2000)}); // the clock set back
        else
            scenario.steps.push_back({1, uniform(2, 600)}); // the clock set forward
    }
    return scenario;
}

// The scenario with as many steps and events left out as can be while it still breaks a rule: runs of
// steps first, halving their length, then single events.
Scenario shortened(Scenario scenario) {
    for (std::size_t run = std::max<std::size_t>(scenario.steps.size() / 2, 1); run >= 1; run /= 2) {
        for (std::size_t from = 0; from + run <= scenario.steps.size();) {
            Scenario shorter = scenario;
            shorter.steps.clear();
            for (std::size_t kept = 0; kept < scenario.steps.size(); ++kept)
                if (kept < from || kept >= from + run)
                    shorter.steps.push_back(scenario.steps[kept]);
            if (violation(shorter))
                scenario = shorter;
            else
                from += run;
        }
    }
    // Events can go only from the end: the others keep their slots, and so the rule they break.
    while (scenario.events.size() > 1) {
        Scenario fewer = scenario;
        fewer.events.resize(scenario.events.size() - 1);
        if (!violation(fewer))
            break;
        scenario = fewer;
    }
    return scenario;
}

} // namespace

TEST(ClockSteps, RandomMinutesSleepsAndClockChangesKeepTheFiringRules) {
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        std::mt19937 random(seed);
        const Scenario scenario = randomScenario(random);
        if (const std::optional<std::string> broken = violation(scenario)) {
            const Scenario shortest = shortened(scenario);
            ADD_FAILURE() << "seed " << seed << ": " << *broken << "\nshortest: " << describe(shortest) << "\n  "
                          << violation(shortest).value_or("");
            return;
        }
    }
}
