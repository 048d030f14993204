#pragma once

#include "Clockwork.h"
#include "Desktop.h"
#include "EventTable.h"
#include "PacedTimer.h"

#include <QLabel>
#include <QString>
#include <QWidget>

namespace zeptora {

// The scheduler's main window: never shown, it owns the event table and the clock tick.
class TTimerForm : public QWidget {
    Q_OBJECT
public:
    TTimerForm(const Clock& clock, Desktop desktop, QString startDir, QWidget* parent = nullptr);

    // Loads the schedule (or the default one), chooses the first event, arms the first tick.
    // Returns the message to show when the schedule file could not be read whole.
    QString TimeInit();
    // One clock tick.
    void DoTime();
    // Chooses the next event and refreshes the countdown texts.
    void NextTime();

    [[nodiscard]] EventTable& table() { return m_table; }
    [[nodiscard]] const Countdown& countdown() const { return m_countdown; }
    [[nodiscard]] PacedTimer& timer() { return m_timer1; }

signals:
    // The countdown texts changed at a tick, before any firing.
    void countdownRefreshed(const QString& hint);

private:
    void showErrors(const std::vector<std::string>& errors);
    void showCountdown();

    const Clock& m_clock;
    Desktop m_desktop;
    QString m_startDir;
    EventTable m_table;
    ParsedEvent m_event;
    Countdown m_countdown;
    PacedTimer m_timer1;
    QLabel* m_timeLbl;
    QLabel* m_nowLbl;
};

} // namespace zeptora
