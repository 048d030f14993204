#pragma once

#include "Clockwork.h"
#include "Desktop.h"
#include "EventTable.h"
#include "HelpViewer.h"
#include "PacedTimer.h"

#include <QAction>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class TimerForm;
}

namespace zeptora {

class TTimerSet;

// The scheduler's main window: never shown, it owns the event table, the clock tick and the menu.
class TTimerForm : public QWidget {
    Q_OBJECT
public:
    TTimerForm(const Clock& clock, Sound& sound, Clipboard& clipboard, Launcher& launcher, HelpViewer& help,
               QString startDir, QWidget* parent = nullptr);
    ~TTimerForm() override;

    // Loads the schedule (or the default one), chooses the first event, arms the first tick.
    // Returns the message to show when the schedule file could not be read whole.
    QString TimeInit();
    // One clock tick.
    void DoTime();
    // Chooses the next event and refreshes the countdown texts.
    void NextTime();

    // "&New" (the menu's first item) opens the setup dialog in New mode, any other item in setup mode.
    void SetupClick(QAction* item);
    // Opens the setup dialog; NextTime runs once it has closed.
    void SetupIni();
    // The setup dialog while it is open, else null.
    [[nodiscard]] TTimerSet* setupDialog() const;

    [[nodiscard]] EventTable& table() { return m_table; }
    [[nodiscard]] const Countdown& countdown() const { return m_countdown; }
    [[nodiscard]] PacedTimer& timer() { return m_timer1; }

    // True while the setup dialog is to start on a new event; kept between openings.
    bool NewMode = false;

signals:
    // The countdown texts changed at a tick, before any firing.
    void countdownRefreshed(const QString& hint);

private:
    // Until the note window is wired, a fired note goes nowhere.
    class NoNoteDisplay : public NoteDisplay {
    public:
        void showNote(const std::string&, const std::string&, const std::string&) override {}
    };

    void showErrors(const std::vector<std::string>& errors);
    void showCountdown();

    std::unique_ptr<Ui::TimerForm> m_ui;
    const Clock& m_clock;
    HelpViewer& m_help;
    QString m_startDir;
    NoNoteDisplay m_notes;
    Desktop m_desktop;
    EventTable m_table;
    ParsedEvent m_event;
    Countdown m_countdown;
    PacedTimer m_timer1;
    QPointer<TTimerSet> m_setup;
};

} // namespace zeptora
