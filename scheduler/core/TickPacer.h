#pragma once

#include <cstdint>

namespace zeptora {

// The pace of a periodic timer kept on absolute deadlines, so that late wake-ups do not add up:
// the n-th tick after a change of interval is due at change + n * interval, however late the ones
// before it came. Setting the interval it already has leaves the period alone. A shorter interval
// puts the running period aside: its ticks are extra ticks, and setting the interval put aside
// again takes its period up where it stands (its first deadline after now), so a burst of short
// ticks does not move the long period's phase. Any other new interval restarts the period from
// that moment. Times are milliseconds on a clock that counts time asleep.
class TickPacer {
public:
    TickPacer(int intervalMs, std::int64_t nowMs)
        : m_interval(intervalMs)
        , m_deadline(nowMs + intervalMs) {}

    // Returns true when the deadline changed (the caller re-arms for deadline()).
    bool setInterval(int intervalMs, std::int64_t nowMs) {
        if (intervalMs == m_interval)
            return false;
        if (intervalMs == m_asideInterval) {
            m_interval = intervalMs;
            m_deadline = m_asideDeadline;
            m_asideInterval = 0;
            skipPast(nowMs);
            return true;
        }
        if (intervalMs < m_interval) {
            m_asideInterval = m_interval;
            m_asideDeadline = m_deadline;
        } else {
            m_asideInterval = 0;
        }
        m_interval = intervalMs;
        m_deadline = nowMs + intervalMs;
        return true;
    }

    // Sets the phase of the period of intervalMs, running or put aside: its next tick is due at
    // deadlineMs. Returns true when the running deadline changed.
    bool setPhase(int intervalMs, std::int64_t deadlineMs) {
        if (intervalMs == m_asideInterval) {
            m_asideDeadline = deadlineMs;
            return false;
        }
        if (intervalMs != m_interval || deadlineMs == m_deadline)
            return false;
        m_deadline = deadlineMs;
        return true;
    }

    // The wait for the current deadline has run out: move on to the first deadline after now.
    // Ticks missed altogether (a suspended machine) are not made up.
    void fired(std::int64_t nowMs) {
        m_deadline += m_interval;
        skipPast(nowMs);
    }

    [[nodiscard]] int interval() const { return m_interval; }
    [[nodiscard]] std::int64_t deadline() const { return m_deadline; }
    // The wait from nowMs until the deadline, never negative.
    [[nodiscard]] std::int64_t delayFrom(std::int64_t nowMs) const {
        return m_deadline > nowMs ? m_deadline - nowMs : 0;
    }

private:
    void skipPast(std::int64_t nowMs) {
        if (m_deadline <= nowMs)
            m_deadline += ((nowMs - m_deadline) / m_interval + 1) * m_interval;
    }

    int m_interval;
    std::int64_t m_deadline;
    int m_asideInterval = 0; // 0: no period put aside
    std::int64_t m_asideDeadline = 0;
};

} // namespace zeptora
