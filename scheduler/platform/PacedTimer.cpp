#include "PacedTimer.h"

namespace zeptora {

PacedTimer::PacedTimer(int intervalMs, QObject* parent)
    : QObject(parent)
    , m_pacer(intervalMs, 0) {
    m_monotonic.start();
    m_wait.setSingleShot(true);
    m_wait.setTimerType(Qt::PreciseTimer);
    connect(&m_wait, &QTimer::timeout, this, &PacedTimer::onWaitOver);
    arm();
}

void PacedTimer::setInterval(int intervalMs) {
    if (m_pacer.setInterval(intervalMs, m_monotonic.elapsed()))
        arm();
}

void PacedTimer::arm() {
    m_wait.start(static_cast<int>(m_pacer.delayFrom(m_monotonic.elapsed())));
}

void PacedTimer::onWaitOver() {
    const qint64 now = m_monotonic.elapsed();
    // A wait rounded to whole milliseconds may end a hair early: wait out the rest first.
    if (now + 1 < m_pacer.deadline()) {
        arm();
        return;
    }
    m_pacer.fired(now);
    // Armed before the tick's work, so a tick that opens a message box does not hold up the next.
    arm();
    emit timeout();
}

} // namespace zeptora
