#pragma once

#include "TickPacer.h"
#include "WakeAlarm.h"

#include <QObject>

#include <memory>

namespace zeptora {

// A periodic timer with the classic rule that setting the interval it already has leaves the
// running period alone and a new interval restarts it, except that a shorter interval only adds
// extra ticks and the longer one set again takes up its old phase (TickPacer). Each tick is armed
// against its own deadline, so the kernel's lateness on long waits does not drift the tick through
// the minute, on a clock that counts time asleep, so the first tick after a wake-up comes at once.
class PacedTimer : public QObject {
    Q_OBJECT
public:
    explicit PacedTimer(int intervalMs, QObject* parent = nullptr);
    PacedTimer(int intervalMs, std::unique_ptr<WakeAlarm> alarm, QObject* parent = nullptr);

    // Sets the interval (see TickPacer).
    void setInterval(int intervalMs);
    // The next tick of the period of intervalMs (running or put aside) comes delayMs from now.
    void setPhase(int intervalMs, int delayMs);
    [[nodiscard]] int interval() const { return m_pacer.interval(); }

signals:
    void timeout();

private:
    void arm();
    void onRing();

    std::unique_ptr<WakeAlarm> m_alarm;
    TickPacer m_pacer;
};

} // namespace zeptora
