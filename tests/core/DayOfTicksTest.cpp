#include "Clockwork.h"
#include "TickPacer.h"

#include "FakeDesktop.h"
#include "TableSlots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>

using namespace zeptora;
using coretest::RecordingDesktop;
using testsupport::Slot;

namespace {

constexpr std::int64_t MinuteMs = 60000;
constexpr std::int64_t DayMs = 24 * 60 * MinuteMs;

// How a timer arms its next wait after a tick.
enum class Rearm {
    AgainstDeadline, // TickPacer: the n-th tick is due at n intervals after the last change
    FromNow,         // a plain timer: each wait is counted from the moment the last one ended
};

// How the tick keeps to the wall clock's minutes.
enum class Phase {
    Free,             // the minute period runs from the first tick on
    FollowsTheMinute, // as the main window does: each tick sets the minute period's phase by the clock
};

// The wall clock as the monotonic time since start-up plus the time of day at start-up, on
// 15 March 1998 and the days after. Read whole seconds may lag the true time by up to readLagMs,
// as time() does, which tells the seconds of the kernel's last timer interrupt.
class WallClock : public Clock {
public:
    WallClock(std::int64_t startOfDayMs, const std::int64_t& monotonicMs, int readLagMs = 0)
        : m_start(startOfDayMs)
        , m_monotonic(monotonicMs)
        , m_readLag(readLagMs) {}

    [[nodiscard]] std::int64_t wallMs() const { return m_start + m_monotonic; }

    [[nodiscard]] LocalTime now() const override {
        m_seed = m_seed * 1664525u + 1013904223u;
        const std::int64_t lag = m_readLag > 0 ? (m_seed >> 16) % static_cast<std::uint32_t>(m_readLag + 1) : 0;
        const std::int64_t wall = std::max<std::int64_t>(wallMs() - lag, 0);
        const std::int64_t ofDay = wall % DayMs;
        return {1998,
                3,
                static_cast<int>(15 + wall / DayMs),
                static_cast<int>(ofDay / 3600000),
                static_cast<int>(ofDay / MinuteMs % 60),
                static_cast<int>(ofDay / 1000 % 60)};
    }

private:
    std::int64_t m_start;
    const std::int64_t& m_monotonic;
    int m_readLag;
    mutable std::uint32_t m_seed = 19980315u;
};

// A single-shot timer whose every wait ends between earliest and latest ms after its deadline
// (30 to 60 ms late by default, a poll timeout's slack), by a fixed pseudo-random sequence.
class LateTimer {
public:
    LateTimer(int earliestMs = 30, int latestMs = 60)
        : m_earliest(earliestMs)
        , m_latest(latestMs) {}

    void arm(std::int64_t nowMs, std::int64_t waitMs) { m_fireAt = nowMs + waitMs + lateness(); }
    [[nodiscard]] std::int64_t fireAt() const { return m_fireAt; }

private:
    std::int64_t lateness() {
        m_seed = m_seed * 1664525u + 1013904223u;
        return m_earliest + static_cast<int>((m_seed >> 16) % static_cast<std::uint32_t>(m_latest - m_earliest + 1));
    }

    int m_earliest;
    int m_latest;
    std::uint32_t m_seed = 20240611u;
    std::int64_t m_fireAt = 0;
};

// The timer and clock of the running program: its boot-clock alarm rings within a millisecond or
// two of its deadline (PacedTimer takes a ring up to 1 ms early as on time), and the whole seconds
// it reads may lag by a few milliseconds.
struct ProgramTiming {
    int earliestRingMs = -1;
    int latestRingMs = 2;
    int readLagMs = 4;
};

// The scheduler's clock tick driven for a stretch of time: the timer starts at 2000 ms as at
// start-up, each tick runs DoTime and sets the interval DoTime asks for.
class TickDriver {
public:
    TickDriver(Rearm rearm, std::int64_t startOfDayMs, EventTable table)
        : m_rearm(rearm)
        , m_clock(startOfDayMs, m_monotonic)
        , m_table(std::move(table)) {}

    // The tick as the main window runs it, phase and all.
    TickDriver(std::int64_t startOfDayMs, EventTable table, ProgramTiming timing)
        : m_rearm(Rearm::AgainstDeadline)
        , m_phase(Phase::FollowsTheMinute)
        , m_clock(startOfDayMs, m_monotonic, timing.readLagMs)
        , m_timer(timing.earliestRingMs, timing.latestRingMs)
        , m_table(std::move(table)) {}

    void run(std::int64_t forMs) {
        setInterval(ShortInterval);
        while (m_timer.fireAt() < forMs) {
            m_monotonic = m_timer.fireAt();
            waitOver();
        }
    }

    // Ticks seen in each minute, by minutes since midnight of the first day.
    std::map<std::int64_t, int> m_ticksPerMinute;
    // What fired, as "hh:mm <what the desktop was asked>".
    std::vector<std::string> m_fired;
    // The second within the minute of each tick that ended a minute's wait.
    std::set<std::int64_t> m_minuteTickSeconds;
    // The true wall-clock time of each firing, in milliseconds since midnight of the first day.
    std::vector<std::int64_t> m_firingTimesMs;

private:
    void setInterval(int intervalMs) {
        if (m_rearm == Rearm::AgainstDeadline) {
            if (m_pacer.setInterval(intervalMs, m_monotonic))
                m_timer.arm(m_monotonic, m_pacer.delayFrom(m_monotonic));
        } else if (intervalMs != m_interval) {
            m_interval = intervalMs;
            m_timer.arm(m_monotonic, m_interval);
        }
    }

    void waitOver() {
        if ((m_rearm == Rearm::AgainstDeadline ? m_pacer.interval() : m_interval) == MinuteInterval)
            m_minuteTickSeconds.insert(m_clock.wallMs() / 1000 % 60);
        if (m_rearm == Rearm::AgainstDeadline) {
            m_pacer.fired(m_monotonic);
            m_timer.arm(m_monotonic, m_pacer.delayFrom(m_monotonic));
        } else {
            m_timer.arm(m_monotonic, m_interval);
        }
        const std::int64_t minute = m_clock.wallMs() / MinuteMs;
        ++m_ticksPerMinute[minute];
        Desktop desktop = m_recorder.desktop();
        const TickResult result = DoTime(m_table, m_event, m_countdown, m_clock, desktop, [] {});
        EXPECT_TRUE(result.errors.empty());
        for (const std::string& entry : m_recorder.m_log) {
            m_fired.push_back(formatHourMinute12(static_cast<int>(minute / 60 % 24), static_cast<int>(minute % 60)) +
                              " " + entry);
            m_firingTimesMs.push_back(m_clock.wallMs());
        }
        m_recorder.m_log.clear();
        setInterval(result.interval);
        if (m_phase == Phase::FollowsTheMinute &&
            m_pacer.setPhase(MinuteInterval, m_monotonic + untilMinuteTick(m_clock.now())))
            m_timer.arm(m_monotonic, m_pacer.delayFrom(m_monotonic));
    }

    Rearm m_rearm;
    Phase m_phase = Phase::Free;
    std::int64_t m_monotonic = 0;
    WallClock m_clock;
    TickPacer m_pacer{65535, 0};
    int m_interval = 65535;
    LateTimer m_timer;
    EventTable m_table;
    ParsedEvent m_event;
    Countdown m_countdown;
    RecordingDesktop m_recorder;
};

// The minutes from the first tick's to the last tick's that were not seen by exactly one tick, as
// "minute: ticks".
std::map<std::int64_t, int> minutesNotSeenOnce(const std::map<std::int64_t, int>& ticksPerMinute) {
    std::map<std::int64_t, int> odd;
    if (ticksPerMinute.empty())
        return odd;
    for (std::int64_t minute = ticksPerMinute.begin()->first; minute <= ticksPerMinute.rbegin()->first; ++minute) {
        const auto seen = ticksPerMinute.find(minute);
        const int ticks = seen == ticksPerMinute.end() ? 0 : seen->second;
        if (ticks != 1)
            odd[minute] = ticks;
    }
    return odd;
}

std::int64_t timeOfDayMs(int hour, int minute, int second, int ms) {
    return ((hour * 60 + minute) * 60 + second) * std::int64_t{1000} + ms;
}

} // namespace

TEST(TickPacer, KeepsItsPeriodOnAbsoluteDeadlines) {
    // Each step: set an interval (interval > 0) or report the wait over (interval 0) at a time.
    struct Step {
        int interval;
        std::int64_t now;
        bool restarted;
        std::int64_t deadline;
    } steps[] = {
        {60000, 10, true, 60010},      // a new interval restarts the period from now
        {0, 60055, false, 120010},     // late by 45 ms: the next deadline does not move
        {60000, 70000, false, 120010}, // the same interval leaves the period alone
        {0, 120040, false, 180010},
        {2000, 130000, true, 132000}, // a shorter one gives extra ticks; the minute period waits aside
        {0, 132031, false, 134000},
        {2000, 132031, false, 134000},
        {60000, 134040, true, 180010}, // the minute period goes on at its own phase
        {0, 180050, false, 240010},
        {2000, 239000, true, 241000},
        {0, 241030, false, 243000},
        {60000, 241030, true, 300010}, // its deadline passed during the extra ticks: the next one
        {0, 1000000, false, 1020010},  // after a suspend, missed ticks are not made up
        {0, 1020010, false, 1080010},  // a wait that ends exactly on time
        {65535, 1080020, true, 1145555},
        {2000, 1080030, true, 1082030},
        {60000, 1082040, true, 1142040}, // as at start-up: 65535, 2000, then 60000 from the first tick
    };
    TickPacer pacer(65535, 0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.now);
        if (step.interval > 0) {
            EXPECT_EQ(pacer.setInterval(step.interval, step.now), step.restarted);
            EXPECT_EQ(pacer.interval(), step.interval);
        } else {
            pacer.fired(step.now);
        }
        EXPECT_EQ(pacer.deadline(), step.deadline);
        EXPECT_EQ(pacer.delayFrom(step.now), step.deadline - step.now);
    }
    EXPECT_EQ(pacer.delayFrom(pacer.deadline() + 5), 0);
}

class DayOfTicks : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(DayOfTicks, EveryMinuteIsSeenByExactlyOneTick) {
    TickDriver driver(Rearm::AgainstDeadline, GetParam(), EventTable());
    driver.run(DayMs + 2 * MinuteMs);
    EXPECT_GE(driver.m_ticksPerMinute.size(), 1441u);
    EXPECT_EQ(minutesNotSeenOnce(driver.m_ticksPerMinute), (std::map<std::int64_t, int>{}));
}

INSTANTIATE_TEST_SUITE_P(StartTimes, DayOfTicks,
                         ::testing::Values(timeOfDayMs(0, 0, 0, 0), timeOfDayMs(6, 41, 17, 420),
                                           timeOfDayMs(12, 59, 57, 999), timeOfDayMs(23, 59, 58, 0)));

TEST(DayOfTicksFromNow, ATimerReArmedFromNowSkipsMinutes) {
    TickDriver driver(Rearm::FromNow, timeOfDayMs(6, 41, 17, 420), EventTable());
    driver.run(DayMs + 2 * MinuteMs);
    const std::map<std::int64_t, int> odd = minutesNotSeenOnce(driver.m_ticksPerMinute);
    ASSERT_FALSE(odd.empty());
    for (const auto& [minute, ticks] : odd)
        EXPECT_EQ(ticks, 0) << "minute " << minute;
}

TEST(DayOfTicksWithEvents, EachEventFiresOnceAtItsMinute) {
    const EventTable table = testsupport::tableWith({
        {1, " 07:00 AM    ,a.wav,0,", 700, 0},
        {2, "09:15 PM    ,b.wav,0,", 2115, 0},
        {3, "09:15 PM    ,c.wav,0,", 2115, 0},
        {4, "12:30 PM    ,d.wav,360,", 1230, 360},
        {5, " 06:00 AM    ,e.wav,-1,", 600, -1},
    });
    TickDriver driver(Rearm::AgainstDeadline, timeOfDayMs(6, 41, 17, 420), table);
    driver.run(DayMs);
    EXPECT_EQ(driver.m_fired, (std::vector<std::string>{
                                  "07:00 AM wave a.wav",
                                  "12:30 PM wave d.wav",
                                  "06:30 PM wave d.wav",
                                  "09:15 PM wave b.wav",
                                  "09:15 PM wave c.wav",
                                  "12:30 AM wave d.wav",
                                  "06:30 AM wave d.wav",
                              }));
    // Extra ticks follow the firings that moved the current event to another slot; every other
    // minute keeps its one tick.
    const auto minuteOf = [](int hour, int minute, int day) { return std::int64_t{day} * 1440 + hour * 60 + minute; };
    EXPECT_EQ(
        minutesNotSeenOnce(driver.m_ticksPerMinute),
        (std::map<std::int64_t, int>{{minuteOf(7, 0, 0), 2}, {minuteOf(18, 30, 0), 2}, {minuteOf(21, 15, 0), 3}}));
}

TEST(DayOfTicksWithEvents, TwoEveryMinuteEventsAtOneTimeBothFireEveryMinute) {
    // Started so that the minute tick falls in the minute's last second: every extra tick lands in
    // the next minute.
    const EventTable table =
        testsupport::tableWith({{1, " 09:00 AM    ,a.wav,1,", 900, 1}, {2, " 09:00 AM    ,b.wav,1,", 900, 1}});
    TickDriver driver(Rearm::AgainstDeadline, timeOfDayMs(8, 59, 57, 300), table);
    driver.run(40 * MinuteMs);
    const auto count = [&](const std::string& wave) {
        return std::count_if(driver.m_fired.begin(), driver.m_fired.end(),
                             [&](const std::string& entry) { return entry.ends_with(wave); });
    };
    EXPECT_GE(count("a.wav"), 39);
    EXPECT_GE(count("b.wav"), 39);
    EXPECT_LE(std::abs(count("a.wav") - count("b.wav")), 1);
    // The extra ticks leave the minute tick's second alone.
    EXPECT_EQ(driver.m_minuteTickSeconds, (std::set<std::int64_t>{59}));
}

TEST(DayOfTicksWithEvents, AnEventDueInTheStartMinuteFiresAtTheFirstTickOnlyWithinThatMinute) {
    struct Row {
        std::int64_t start;
        std::vector<std::string> fired;
    } rows[] = {
        {timeOfDayMs(7, 0, 0, 0), {"07:00 AM wave a.wav"}},
        {timeOfDayMs(7, 0, 57, 900), {"07:00 AM wave a.wav"}},
        {timeOfDayMs(7, 0, 58, 0), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.start);
        TickDriver driver(Rearm::AgainstDeadline, row.start,
                          testsupport::tableWith({{1, " 07:00 AM    ,a.wav,0,", 700, 0}}));
        driver.run(10 * MinuteMs);
        EXPECT_EQ(driver.m_fired, row.fired);
    }
}

TEST(DayOfTicksFollowingTheMinute, AnEventFiresWithinTwoSecondsOfItsMinuteWhateverSecondZeptoraStartedAt) {
    // An event every minute, and the program started at every second of the minute (each at another
    // millisecond): each minute is seen by one tick, and that tick comes within two seconds of the
    // minute's start, though the program's timer rings a hair early or late and the seconds it reads lag.
    for (int second = 0; second < 60; ++second) {
        const std::int64_t start = timeOfDayMs(8, 58, second, second * 137 % 1000);
        SCOPED_TRACE(start);
        TickDriver driver(start, testsupport::tableWith({{1, " 09:00 AM    ,a.wav,1,", 900, 1}}), ProgramTiming());
        driver.run(timeOfDayMs(9, 30, 30, 0) - start);
        EXPECT_EQ(driver.m_fired.size(), 31u);
        for (std::size_t firing = 0; firing < driver.m_firingTimesMs.size(); ++firing) {
            const std::int64_t delay = driver.m_firingTimesMs[firing] - timeOfDayMs(9, static_cast<int>(firing), 0, 0);
            EXPECT_GE(delay, 0) << "firing " << firing;
            EXPECT_LT(delay, 2000) << "firing " << firing;
        }
        EXPECT_EQ(minutesNotSeenOnce(driver.m_ticksPerMinute), (std::map<std::int64_t, int>{}));
    }
}
