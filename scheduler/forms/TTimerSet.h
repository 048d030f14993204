#pragma once

#include "EventTable.h"
#include "ScheduleEditor.h"
#include "SetupButtons.h"
#include "TimeOfDay.h"

#include <QDialog>
#include <QString>

#include <memory>

class QFileDialog;
class QListWidgetItem;

namespace Ui {
class TTimerSet;
}

namespace zeptora {

class TypingLimit;

// The setup dialog: lists the events of the one event table, shows the selected one in its fields, and
// adds, updates and deletes events. The editor makes each change whole (note file, schedule file,
// table, the event shown next); the dialog passes it the fields and shows what it returns.
class TTimerSet : public QDialog {
    Q_OBJECT
public:
    // The dialog opens in New mode when newMode is set; the table is the run's one table and file its
    // schedule file.
    TTimerSet(EventTable& table, ScheduleFile& file, bool newMode, const Clock& clock, QWidget* parent = nullptr);
    ~TTimerSet() override;

    // Fills the list from the table, selects entry CurrentEvent, shows it and sets the chime box.
    void FillFromTable();

    // Shows the selected entry (the first when none is) in the fields; an empty list means New mode.
    // Returns false when a field of the line did not convert (the fields after it are left as they were).
    bool SetEvent();
    // The buttons for an event just shown.
    void SetButtons();
    // The buttons for an edited field.
    void UpdateOK();

    void EventClick();
    void DoUpdate();
    void NewTime();
    void SetNow();
    void RepeatGrpClick();
    void EmailClick();
    void BrowseClick();
    void HelpClick();
    void AddClick();
    void UpdateClick();
    void DeleteClick();

    // True while the dialog is in New mode: Add makes a new event, Update is off.
    [[nodiscard]] bool newMode() const { return m_newMode; }

    // The file dialog of the Browse button.
    [[nodiscard]] QFileDialog* openDialog() const { return m_openDialog; }

signals:
    // The user asked for the help's contents page.
    void helpAsked();
    // A change was saved and the table rebuilt: the clock ticks within two seconds to choose from it.
    void scheduleSaved();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows what an Add, Update or Delete ended with: its messages, the list and the event shown again.
    void showOutcome(const EditOutcome& outcome);
    // Shows an entry the editor chose; false when a field of its line did not convert.
    bool showEvent(const ShownEvent& shown);
    [[nodiscard]] EditContext editContext() const;

    void showList();
    void showFields(const EventView& view);
    void showRepeat(const RepeatView& view);
    void clearFields();
    [[nodiscard]] EventFields fields() const;
    [[nodiscard]] std::string noteText() const;
    void applyButtons();
    void listRowClicked(QListWidgetItem* item);
    void showError(const std::string& message);
    void showLook();
    void showTimesInFull();

    std::unique_ptr<Ui::TTimerSet> m_ui;
    EventTable& m_table;
    bool m_newMode;
    const Clock& m_clock;
    ScheduleEditor m_editor;
    SetupButtons m_buttons;
    QFileDialog* m_openDialog;
    // True while the dialog itself fills its fields: the change handlers then do nothing.
    bool m_filling = false;
    // The list's current row when a mouse button last went down on it.
    int m_rowAtPress = -1;
    TypingLimit* m_noteLimit; // a child of the note field
};

} // namespace zeptora
