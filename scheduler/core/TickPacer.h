#pragma once

#include <cstdint>

namespace zeptora {

// The pace of a periodic timer kept on absolute deadlines, so that late wake-ups do not add up:
// the n-th tick after a change of interval is due at change + n * interval, however late the ones
// before it came. Setting the interval it already has leaves the period alone; a new interval
// restarts the period from that moment. Times are milliseconds on a monotonic clock.
class TickPacer {
public:
    TickPacer(int intervalMs, std::int64_t nowMs)
        : m_interval(intervalMs)
        , m_deadline(nowMs + intervalMs) {}

    // Returns true when the period was restarted (the caller re-arms for deadline()).
    bool setInterval(int intervalMs, std::int64_t nowMs) {
        if (intervalMs == m_interval)
            return false;
        m_interval = intervalMs;
        m_deadline = nowMs + intervalMs;
        return true;
    }

    // The wait for the current deadline has run out: move on to the first deadline after now.
    // Ticks missed altogether (a suspended machine) are not made up.
    void fired(std::int64_t nowMs) {
        m_deadline += m_interval;
        if (m_deadline <= nowMs)
            m_deadline += ((nowMs - m_deadline) / m_interval + 1) * m_interval;
    }

    [[nodiscard]] int interval() const { return m_interval; }
    [[nodiscard]] std::int64_t deadline() const { return m_deadline; }
    // The wait from nowMs until the deadline, never negative.
    [[nodiscard]] std::int64_t delayFrom(std::int64_t nowMs) const {
        return m_deadline > nowMs ? m_deadline - nowMs : 0;
    }

private:
    int m_interval;
    std::int64_t m_deadline;
};

} // namespace zeptora
