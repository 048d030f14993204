#include "PacedTimer.h"

#include "BootClockAlarm.h"

namespace zeptora {

PacedTimer::PacedTimer(int intervalMs, QObject* parent)
    : PacedTimer(intervalMs, std::make_unique<BootClockAlarm>(), parent) {}

PacedTimer::PacedTimer(int intervalMs, std::unique_ptr<WakeAlarm> alarm, QObject* parent)
    : QObject(parent)
    , m_alarm(std::move(alarm))
    , m_pacer(intervalMs, m_alarm->nowMs()) {
    m_alarm->setRing([this] { onRing(); });
    arm();
}

void PacedTimer::setInterval(int intervalMs) {
    if (m_pacer.setInterval(intervalMs, m_alarm->nowMs()))
        arm();
}

void PacedTimer::setPhase(int intervalMs, int delayMs) {
    if (m_pacer.setPhase(intervalMs, m_alarm->nowMs() + delayMs))
        arm();
}

void PacedTimer::arm() {
    m_alarm->armAt(m_pacer.deadline());
}

void PacedTimer::onRing() {
    const std::int64_t now = m_alarm->nowMs();
    // A wait may end a hair early: wait out the rest first.
    if (now + 1 < m_pacer.deadline()) {
        arm();
        return;
    }
    m_pacer.fired(now);
    // Armed before the tick's work, so a tick that takes long does not hold up the next.
    arm();
    emit timeout();
}

} // namespace zeptora
