#pragma once

#include "Desktop.h"
#include "EventTable.h"
#include "NoteQueue.h"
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

    // Shows text (the note file's bytes as just read, lines separated by CR LF; Latin-1 when they are not
    // UTF-8) from the note file at path, labelled with timeLabel, to be read: typing of an earlier showing
    // is gone. While a note is on screen the new one waits behind it, read again from its file when it
    // takes the window, and the label counts the notes waiting; a note whose file is shown or waits
    // already is not queued again.
    void showNote(const std::string& text, const std::string& path, const std::string& timeLabel) override;
    // The notes waiting behind the one shown.
    [[nodiscard]] std::size_t notesWaiting() const { return m_queue.waiting(); }

    // The window's parts, built on first use: a text box loads the fonts, which an idle scheduler
    // that never shows a note should not carry. Building labels the window with the time it was made.
    Ui::MemoForm& ui();

    // Labels the window with the time it was made.
    void CreateNote();
    // Opens the note's menu beside its picture, wherever the mouse is.
    void ShowMenu();
    // Makes the note writable.
    void EditMenu();
    // Writes the note back to its file, as it was encoded, unless it is unchanged, and makes it read-only,
    // then shows the next note waiting; on failure says why, stays writable and returns false. A file
    // that another program changed since it was read keeps its text: the typing goes to a file beside
    // it, which a box names.
    bool SaveClick();
    // Hides the window, writing nothing; the next note waiting shows now.
    void CloseIt();
    // Snoozes the event that showed the note by the length of the clicked snooze item, writing nothing,
    // and hides the window; the next note waiting shows now.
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
    void keepReadingCaret();
    void display(const Note& note, const std::string& text);
    void showCount();
    // The user is done with the note shown: the next one waiting takes the window.
    void showNext();
    bool saveTyping();

    std::unique_ptr<Ui::MemoForm> m_ui;
    EventTable& m_table;
    const Clock& m_clock;
    TypingLimit* m_typingLimit = nullptr; // a child of the note's text box
    // The note as its file held it when read, or as Save wrote it (LF line breaks), and how its bytes were read.
    NoteText m_shown;
    NoteQueue m_queue;
    std::string m_timeLabel;
};

} // namespace zeptora
