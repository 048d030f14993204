/*
 * Calls a callback once the clock that nowMs reads reaches a deadline. A timer descriptor watched
 * by the Qt event loop does the waiting; where none can be created, a single-shot QTimer does.
 * Either way a wait rings once and a new arming replaces the pending one, so further rings need
 * another armAt.
 */
#include "BootClockAlarm.h"

#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace zeptora {

BootClockAlarm::BootClockAlarm() {
    m_fallback.setSingleShot(true);
    m_fallback.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_fallback, &QTimer::timeout, [this] {
        if (m_ring)
            m_ring();
    });
    m_fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { onReadable(); });
}

BootClockAlarm::~BootClockAlarm() {
    // The notifier must go before the descriptor is closed, or the event loop would still watch a
    // closed number.
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

std::int64_t BootClockAlarm::nowMs() const {
    timespec now{};
    ::clock_gettime(m_fd >= 0 ? CLOCK_BOOTTIME : CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

void BootClockAlarm::armAt(std::int64_t deadlineMs) {
    const std::int64_t waitMs = deadlineMs - nowMs();
    if (m_fd < 0) {
        m_fallback.start(static_cast<int>(waitMs > 0 ? waitMs : 0));
        return;
    }
    // A relative wait on CLOCK_BOOTTIME runs on through a suspend. (It also keeps a faked clock
    // in tests working: libfaketime translates relative waits only.) A zero wait would disarm.
    itimerspec wait{};
    // The nanosecond part must stay below one second, hence the split: 1500 ms becomes 1 s and
    // 500000000 ns.
    if (waitMs > 0) {
        wait.it_value.tv_sec = static_cast<time_t>(waitMs / 1000);
        wait.it_value.tv_nsec = static_cast<long>(waitMs % 1000 * 1000000);
    } else {
        wait.it_value.tv_nsec = 1;
    }
    ::timerfd_settime(m_fd, 0, &wait, nullptr);
}

void BootClockAlarm::onReadable() {
    std::uint64_t expirations = 0;
    // Reading resets the descriptor; left unread, it would stay readable and wake the event loop
    // again and again. If a new arming came first, the read fails and nothing rings.
    if (::read(m_fd, &expirations, sizeof expirations) != sizeof expirations)
        return;
    if (m_ring)
        m_ring();
}

} // namespace zeptora
