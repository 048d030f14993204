#pragma once

#include "WakeAlarm.h"

#include <QSocketNotifier>
#include <QTimer>

#include <memory>

namespace zeptora {

// A wake-up on the kernel's CLOCK_BOOTTIME, which counts time asleep: after a suspend the alarm
// rings as soon as the machine wakes past its deadline. (A Qt timer runs on the monotonic clock,
// which stands still during a suspend, and would ring a whole wait of awake time later.)
class BootClockAlarm : public WakeAlarm {
public:
    BootClockAlarm();
    ~BootClockAlarm() override;
    BootClockAlarm(const BootClockAlarm&) = delete;
    BootClockAlarm& operator=(const BootClockAlarm&) = delete;

    [[nodiscard]] std::int64_t nowMs() const override;
    void armAt(std::int64_t deadlineMs) override;
    void setRing(std::function<void()> ring) override { m_ring = std::move(ring); }

private:
    void onReadable();

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // Used only when no timer descriptor can be had.
    QTimer m_fallback;
    std::function<void()> m_ring;
};

} // namespace zeptora
