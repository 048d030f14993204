#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace zeptora {

// A fired note on its way to the one note window.
struct Note {
    std::string text; // lines separated by CR LF
    std::string path; // the note file
    std::string timeLabel;

    friend bool operator==(const Note&, const Note&) = default;
};

// The notes that fired while the note window was taken: none is shown over another that the user has not
// yet closed, snoozed or saved. They wait in the order they fired; a note already waiting is not queued
// twice (a note repeating every few minutes while nobody looks).
class NoteQueue {
public:
    // A note fired. busy: the window shows a note the user has not finished with, or holds typing that
    // could not be saved. Returns the note to show now, or nullopt when it waits.
    std::optional<Note> arrive(Note note, bool busy) {
        if (!busy)
            return note;
        for (const Note& waiting : m_waiting)
            if (waiting.path == note.path)
                return std::nullopt;
        m_waiting.push_back(std::move(note));
        return std::nullopt;
    }

    // The user is done with the note shown: the next one waiting, if any.
    std::optional<Note> next() {
        if (m_waiting.empty())
            return std::nullopt;
        Note note = std::move(m_waiting.front());
        m_waiting.pop_front();
        return note;
    }

    [[nodiscard]] std::size_t waiting() const { return m_waiting.size(); }

private:
    std::deque<Note> m_waiting;
};

// The note window's time label, with the count of the notes that wait behind the one shown.
[[nodiscard]] inline std::string noteLabel(const std::string& timeLabel, std::size_t waiting) {
    if (waiting == 0)
        return timeLabel;
    return timeLabel + " (" + std::to_string(waiting) + " more)";
}

} // namespace zeptora
