#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace zeptora {

// A fired note on its way to the one note window. Its text is read from its file when it takes the
// window, so that a note that waited shows what its file holds by then.
struct Note {
    std::string path; // the note file
    std::string timeLabel;

    friend bool operator==(const Note&, const Note&) = default;
};

// The note in the one note window and the notes that fired while it was there: none is shown over
// another that the user has not yet closed, snoozed or saved. They wait in the order they fired, one
// entry per note file, the shown one included: a note repeating every few minutes while nobody looks
// is there once, and a snooze or a close does not bring it straight back.
class NoteQueue {
public:
    // A note fired. Returns it when it takes the window now (none is shown); nullopt when it waits
    // behind the one shown, or is dropped because its file is shown or waits already.
    std::optional<Note> arrive(Note note) {
        if (!m_shown) {
            m_shown = note;
            return note;
        }
        if (holds(note.path))
            return std::nullopt;
        m_waiting.push_back(std::move(note));
        return std::nullopt;
    }

    // The user is done with the note shown: returns the next one waiting, which now takes the window,
    // or nullopt when none waits and the window is free.
    std::optional<Note> finish() {
        m_shown.reset();
        if (m_waiting.empty())
            return std::nullopt;
        m_shown = std::move(m_waiting.front());
        m_waiting.pop_front();
        return m_shown;
    }

    // The note in the window, if any.
    [[nodiscard]] const std::optional<Note>& shown() const { return m_shown; }
    // The notes waiting behind the one shown.
    [[nodiscard]] std::size_t waiting() const { return m_waiting.size(); }
    // True when the note file at path is shown or waits.
    [[nodiscard]] bool holds(const std::string& path) const {
        if (m_shown && m_shown->path == path)
            return true;
        for (const Note& waiting : m_waiting)
            if (waiting.path == path)
                return true;
        return false;
    }

private:
    std::optional<Note> m_shown;
    std::deque<Note> m_waiting;
};

// The note window's time label, with the count of the notes that wait behind the one shown.
[[nodiscard]] inline std::string noteLabel(const std::string& timeLabel, std::size_t waiting) {
    if (waiting == 0)
        return timeLabel;
    return timeLabel + " (" + std::to_string(waiting) + " more)";
}

} // namespace zeptora
