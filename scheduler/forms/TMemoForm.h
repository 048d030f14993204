#pragma once

#include "Desktop.h"
#include "EventTable.h"
#include "Text.h"
#include "TimeOfDay.h"

#include <QAction>
#include <QWidget>

#include <memory>

namespace Ui {
class MemoForm;
}

namespace zeptora {

// The one always-on-top note window: shows a fired note, edits and saves it, snoozes its event.
class TypingLimit;

class TMemoForm : public QWidget, public NoteDisplay {
    Q_OBJECT
public:
    TMemoForm(EventTable& table, const Clock& clock, QWidget* parent = nullptr);
    ~TMemoForm() override;

    // Shows text (the note file's bytes, lines separated by CR LF; Latin-1 when they are not UTF-8) from the
    // note file at path, labelled with timeLabel. Unsaved typing of the note shown is saved to its file first.
    void showNote(const std::string& text, const std::string& path, const std::string& timeLabel) override;

    // The window's parts, built on first use: a text box loads the fonts, which an idle scheduler
    // that never shows a note should not carry. Building labels the window with the time it was made.
    Ui::MemoForm& ui();

    // Labels the window with the time it was made.
    void CreateNote();
    // Opens the note's menu beside its picture, wherever the mouse is.
    void ShowMenu();
    // Makes the note writable.
    void EditMenu();
    // Writes the note back to its file, as it was encoded, unless it is unchanged, and makes it read-only;
    // on failure says why, stays writable and returns false.
    bool SaveClick();
    // True while the note is being edited and differs from its file.
    [[nodiscard]] bool hasUnsavedTyping();
    // Hides the window; its contents stay until the next note.
    void CloseIt();
    // Snoozes the event that showed the note by the length of the clicked snooze item.
    void Delay(QAction* item);

    // Typing stops at this many characters; a longer note is still shown whole.
    static constexpr int MaxTyped = 512;

protected:
    // The keyboard's way to the menu (the Menu key, Shift+F10) and out (Escape), wherever the focus is.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A snooze changed the table: the scheduler chooses the next event.
    void snoozed();

private:
    std::unique_ptr<Ui::MemoForm> m_ui;
    EventTable& m_table;
    const Clock& m_clock;
    TypingLimit* m_typingLimit = nullptr; // a child of the note's text box
    // The note as its file holds it (LF line breaks) and how its bytes were read.
    NoteText m_shown;
};

} // namespace zeptora
