#include "SystemClock.h"

namespace zeptora {

LocalTime SystemClock::now() const {
    const std::time_t seconds = std::time(nullptr);
    // localtime_r takes the zone as it was read first; tzset looks again. Once a minute is cheap:
    // without TZ the C library stats /etc/localtime and reads it only when it changed.
    if (seconds / 60 != m_zoneCheckedMinute) {
        m_zoneCheckedMinute = seconds / 60;
        tzset();
    }
    std::tm local{};
    localtime_r(&seconds, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

} // namespace zeptora
