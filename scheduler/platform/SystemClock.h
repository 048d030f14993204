#pragma once

#include "TimeOfDay.h"

#include <ctime>

namespace zeptora {

// The machine's local wall clock. It follows a new time zone (the desktop putting another
// /etc/localtime in place) from the first reading of the next minute on.
class SystemClock : public Clock {
public:
    [[nodiscard]] LocalTime now() const override;

private:
    // The minute (seconds since the epoch / 60) of the last look at the time zone.
    mutable std::time_t m_zoneCheckedMinute = -1;
};

} // namespace zeptora
