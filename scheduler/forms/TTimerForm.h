#pragma once

#include "Clockwork.h"
#include "Desktop.h"
#include "ErrorBoxes.h"
#include "EventTable.h"
#include "HelpViewer.h"
#include "PacedTimer.h"
#include "ScheduleFile.h"
#include "TrayHost.h"

#include <QAction>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>

#include <memory>

namespace Ui {
class TimerForm;
}

namespace zeptora {

class TAboutBox;
class TMemoForm;
class TTimerSet;

// The scheduler's main window: never shown, it owns the event table, the clock tick, the
// notification icon with its menu, and the note window.
class TTimerForm : public QWidget {
    Q_OBJECT
public:
    TTimerForm(const Clock& clock, Sound& sound, Clipboard& clipboard, Launcher& launcher, HelpViewer& help,
               QString startDir, QWidget* parent = nullptr);
    ~TTimerForm() override;

    // Loads the schedule (or the default one), chooses the first event, arms the first tick and
    // adds the notification icon. Returns the message to show when the schedule could not be read whole.
    QString TimeInit();
    // One clock tick.
    void DoTime();
    // Chooses the next event and refreshes the countdown texts.
    void NextTime();

    // Adds the notification icon with the current countdown as its tip.
    void SetTrayIcon();
    // What a click on the notification icon does: setup for a double click, and for a
    // StatusNotifierItem host's activation (a left click), since those hosts know no double click.
    // The icon itself shows the menu (see TrayHost).
    void IconNotify(QSystemTrayIcon::ActivationReason reason);
    // Opens the setup dialog on the existing events, as a double click on the icon does; a second
    // start of the program in this folder asks for the same.
    void openSetup();
    // Says once, when no notification area of either kind has come since the start, that the
    // program runs without an icon and how to reach it; true when it did. The box goes when a host comes.
    bool reportMissingTray();
    // Opens the menu beside the window's picture, wherever the mouse is.
    void ShowMenu();
    // "&New" opens the setup dialog in New mode, any other item in setup mode.
    void SetupClick(QAction* item);
    // Opens the setup dialog; NextTime runs once it has closed.
    void SetupIni();
    // The setup dialog while it is open, else null.
    [[nodiscard]] TTimerSet* setupDialog() const;
    // Opens the help's contents page, or says why it cannot.
    void HelpIt();
    // Opens the About box, or brings the open one to the front.
    void ShowAbout();
    void AboutUs();
    // Ends the program; nothing is saved.
    void CloseIt();
    // Removes the notification icon; runs however the program ends in order.
    void TimerEnd();
    // Shows an error in a box that leaves the clock ticking; the same message once at a time.
    void showError(const QString& text);
    [[nodiscard]] const ErrorBoxes& errorBoxes() const { return m_errors; }

    [[nodiscard]] EventTable& table() { return m_table; }
    [[nodiscard]] const Countdown& countdown() const { return m_countdown; }
    [[nodiscard]] PacedTimer& timer() { return m_timer1; }
    [[nodiscard]] TMemoForm& memoForm() { return *m_memoForm; }
    [[nodiscard]] TrayHost& trayIcon() { return m_trayIcon; }
    // The About box while it is open, else null.
    [[nodiscard]] TAboutBox* aboutBox() const;
    // The window's parts and its menu, built on first use; the icon, which holds the menu, asks for them.
    Ui::TimerForm& ui();

    // The mode the setup dialog opens in: New for a new event, else setup on the existing ones. The
    // open dialog keeps its own mode.
    bool NewMode = false;

signals:
    // The countdown texts changed at a tick, before any firing.
    void countdownRefreshed(const QString& hint);

private:
    void showErrors(const std::vector<std::string>& errors);
    void showCountdown();
    // The tip, and the label beside the icon, say the countdown.
    void showCountdownOnIcon();
    void hostChanged();
    [[nodiscard]] QString missingTrayText() const;

    std::unique_ptr<Ui::TimerForm> m_ui;
    const Clock& m_clock;
    HelpViewer& m_help;
    QString m_startDir;
    EventTable m_table;
    ScheduleFile m_scheduleFile;
    // Parentless: a window transient for this one would be in the setup dialog's group, which window
    // managers keep below the modal dialog, and Qt would block it while the dialog is open.
    TMemoForm* m_memoForm;
    Desktop m_desktop;
    ParsedEvent m_event;
    Countdown m_countdown;
    PacedTimer m_timer1;
    TrayHost m_trayIcon;
    QPointer<TAboutBox> m_aboutBox;
    QPointer<TTimerSet> m_setup;
    ErrorBoxes m_errors;
    bool m_missingTrayReported = false;
    // A host has shown the icon since the start.
    bool m_hostCame = false;
};

} // namespace zeptora
