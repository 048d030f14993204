#pragma once

#include "TimeOfDay.h"

namespace testsupport {

// A clock that shows whatever time the test sets.
class FakeClock : public zeptora::Clock {
public:
    FakeClock() = default;
    explicit FakeClock(const zeptora::LocalTime& now)
        : m_now(now) {}

    [[nodiscard]] zeptora::LocalTime now() const override { return m_now; }

    zeptora::LocalTime m_now;
};

} // namespace testsupport
