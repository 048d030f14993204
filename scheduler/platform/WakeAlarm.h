#pragma once

#include <cstdint>
#include <functional>

namespace zeptora {

// A clock and one wake-up on it, for a timer that must notice time the machine spent asleep.
class WakeAlarm {
public:
    virtual ~WakeAlarm() = default;
    // Milliseconds on the clock.
    [[nodiscard]] virtual std::int64_t nowMs() const = 0;
    // Rings once, at deadlineMs or soon after; a new arming replaces the last one.
    virtual void armAt(std::int64_t deadlineMs) = 0;
    // What a ring calls.
    virtual void setRing(std::function<void()> ring) = 0;
};

} // namespace zeptora
