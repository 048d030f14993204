/*
 * Checks that a repeating timer keeps to a fixed grid of deadlines however late or early its alarm
 * rings. A hand-moved clock stands in for the real one: the test sets the time, rings the alarm or
 * changes the interval, and compares the deadlines armed and the timeouts counted. The minute
 * period keeps its own phase while a short interval runs in its place. Two further tests run the
 * timer on the boot clock and watch the interval the timer form chooses.
 */
#include "PacedTimer.h"
#include "BootClockAlarm.h"
#include "Clockwork.h"
#include "FormTestSupport.h"
#include "TTimerForm.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zeptora;

namespace {

// A clock the test moves by hand, keeping every deadline armed on it; ring() ends the wait.
class FakeAlarm : public WakeAlarm {
public:
    // Holds references to the fixture's values, so the test can still move the clock and read the
    // deadlines after the timer has taken ownership of the alarm.
    explicit FakeAlarm(std::int64_t& now, std::vector<std::int64_t>& armed)
        : m_now(now)
        , m_armed(armed) {}
    [[nodiscard]] std::int64_t nowMs() const override { return m_now; }
    // Records the deadline and starts no wait; nothing happens until ring is called.
    void armAt(std::int64_t deadlineMs) override { m_armed.push_back(deadlineMs); }
    void setRing(std::function<void()> ring) override { m_ring = std::move(ring); }
    void ring() const { m_ring(); }

private:
    std::int64_t& m_now;
    std::vector<std::int64_t>& m_armed;
    std::function<void()> m_ring;
};

class PacedTimerDeadlines : public ::testing::Test {
protected:
    PacedTimerDeadlines() {
        auto alarm = std::make_unique<FakeAlarm>(m_now, m_armed);
        // The plain pointer is taken before the move, while the unique_ptr still holds the alarm.
        m_alarm = alarm.get();
        // Built at time 1000, so the first minute deadline is 61000. The runs clear the list
        // before each step and do not see that first arming.
        m_timer = std::make_unique<PacedTimer>(MinuteInterval, std::move(alarm));
    }

    // Steps: ring at a time (interval 0) or set an interval at a time; each arms a deadline or not.
    struct Step {
        const char* what;
        std::int64_t now;
        int interval;
        int ticks; // timeouts so far
        std::vector<std::int64_t> armed;
    };

    void run(const std::vector<Step>& steps) {
        QSignalSpy ticks(m_timer.get(), &PacedTimer::timeout);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            m_now = step.now;
            m_armed.clear();
            if (step.interval == 0)
                m_alarm->ring();
            else
                m_timer->setInterval(step.interval);
            EXPECT_EQ(ticks.count(), step.ticks);
            EXPECT_EQ(m_armed, step.armed);
        }
    }

    std::int64_t m_now = 1000;
    std::vector<std::int64_t> m_armed;
    FakeAlarm* m_alarm = nullptr;
    std::unique_ptr<PacedTimer> m_timer;
};

} // namespace

TEST_F(PacedTimerDeadlines, ArmsEachTickAgainstItsOwnDeadline) {
    // Deadlines lie at 1000 plus multiples of 60000. A ring at 61045 arms 121000, not 121045. A
    // ring at 180990 is 10 ms early, so it re-arms 181000 without a tick. A ring at 1000500 gives
    // one tick and arms the next point on the grid, 1000 + 17 * 60000 = 1021000.
    run({
        {"late by 45 ms: the next deadline does not move", 61045, 0, 1, {121000}},
        {"late again", 121060, 0, 2, {181000}},
        {"the same interval leaves the period alone", 130000, MinuteInterval, 2, {}},
        {"a ring a little early waits out the rest", 180990, 0, 2, {181000}},
        {"then ticks", 181000, 0, 3, {241000}},
        {"after a sleep the missed ticks are not made up", 1000500, 0, 4, {1021000}},
    });
}

TEST_F(PacedTimerDeadlines, ExtraShortTicksLeaveTheMinutePhaseAlone) {
    // The short interval counts from when it is set: 61040 gives 63040, then 65040. Going back to
    // the minute at 63060 arms the 121000 that was already due, not 123060.
    run({
        {"the minute tick", 61030, 0, 1, {121000}},
        {"an extra tick asked for", 61040, ShortInterval, 1, {63040}},
        {"it comes", 63050, 0, 2, {65040}},
        {"the minute again: its own deadline", 63060, MinuteInterval, 2, {121000}},
        {"the minute tick keeps its second", 121040, 0, 3, {181000}},
    });
}

TEST_F(PacedTimerDeadlines, ThePhaseOfTheMinutePeriodCanBeSetRunningOrPutAside) {
    QSignalSpy ticks(m_timer.get(), &PacedTimer::timeout);
    const auto armedAfter = [&](std::int64_t now, const std::function<void()>& step) {
        m_now = now;
        m_armed.clear();
        step();
        return m_armed;
    };
    using Armed = std::vector<std::int64_t>;
    EXPECT_EQ(armedAfter(1000, [&] { m_timer->setPhase(MinuteInterval, 30500); }), Armed{31500});
    EXPECT_EQ(armedAfter(31500, [&] { m_alarm->ring(); }), Armed{91500});
    EXPECT_EQ(ticks.count(), 1);
    EXPECT_EQ(armedAfter(31600, [&] { m_timer->setInterval(ShortInterval); }), Armed{33600});
    // The minute period is not the running one here, so nothing is armed; the new deadline 31700 +
    // 59000 = 90700 is kept until the minute interval returns.
    EXPECT_EQ(armedAfter(31700, [&] { m_timer->setPhase(MinuteInterval, 59000); }), Armed{})
        << "the extra tick stays armed";
    EXPECT_EQ(armedAfter(33600, [&] { m_alarm->ring(); }), Armed{35600});
    EXPECT_EQ(ticks.count(), 2);
    EXPECT_EQ(armedAfter(33700, [&] { m_timer->setInterval(MinuteInterval); }), Armed{90700})
        << "the minute period at the phase set while it was put aside";
}

TEST(PacedTimer, TicksOnTheBootClock) {
    PacedTimer timer(50);
    QSignalSpy ticks(&timer, &PacedTimer::timeout);
    BootClockAlarm clock;
    const std::int64_t start = clock.nowMs();
    ASSERT_TRUE(ticks.wait(5000));
    // The start is read after the timer began and in whole milliseconds, so a wait of 50 may
    // measure as 49.
    EXPECT_GE(clock.nowMs() - start, 49);
    ASSERT_TRUE(ticks.wait(5000));
}

TEST(TimerFormTick, AsksForTheExtraTickAfterAFiringThatMovedTheEventAndTheMinuteAfterIt) {
    // Two events share 09:00. DoTime is called directly, with no waiting, and the interval stays
    // short after the first two calls and returns to the minute after the third.
    formtest::TimerFormOnSchedule setup(" 09:00 AM    ,a.wav,0,\r\n 09:00 AM    ,b.wav,0,\r\n");
    TTimerForm& form = setup.start();
    EXPECT_EQ(form.timer().interval(), ShortInterval);
    const int intervals[] = {ShortInterval, ShortInterval, MinuteInterval};
    for (int interval : intervals) {
        form.DoTime();
        EXPECT_EQ(form.timer().interval(), interval);
    }
}
