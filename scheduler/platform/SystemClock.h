#pragma once

#include "TimeOfDay.h"

namespace zeptora {

// The machine's local wall clock.
class SystemClock : public Clock {
public:
    [[nodiscard]] LocalTime now() const override;
};

} // namespace zeptora
