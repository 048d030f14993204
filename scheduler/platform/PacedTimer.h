#pragma once

#include "TickPacer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace zeptora {

// A periodic timer with the classic rule that setting the interval it already has leaves the
// running period alone and a new interval restarts it; each tick is armed against its own
// deadline, so the kernel's lateness on long waits does not drift the tick through the minute.
class PacedTimer : public QObject {
    Q_OBJECT
public:
    explicit PacedTimer(int intervalMs, QObject* parent = nullptr);

    // Sets the interval; restarts the period only when the interval changes.
    void setInterval(int intervalMs);
    [[nodiscard]] int interval() const { return m_pacer.interval(); }

signals:
    void timeout();

private:
    void arm();
    void onWaitOver();

    QElapsedTimer m_monotonic;
    TickPacer m_pacer;
    QTimer m_wait;
};

} // namespace zeptora
